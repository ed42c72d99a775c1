#pragma once
// glibc gives each thread that allocates while the others hold the heap a heap of its own, up to
// eight per core. The program's threads (the renderer's, its rasterisers, the decoders and the
// pool's workers) each kept one, and each kept the freed memory of its busiest moment: with
// the home scrolled through, several MiB more than with two heaps. Small allocations are served
// from each thread's own cache either way, so the threads seldom wait on the shared heap.

namespace host {

// Caps the heaps at two (the GUI thread's and one for all others). Call first thing in main,
// before any thread starts; an environment that sets MALLOC_ARENA_MAX keeps its own value.
void limitHeapArenas();

}  // namespace host
