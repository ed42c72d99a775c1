/*
 * Limits malloc's arenas through mallopt under glibc, and does nothing elsewhere.
 */
#include "host/heap_arenas.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace host {

void limitHeapArenas() {
#ifdef __GLIBC__
  if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace host
