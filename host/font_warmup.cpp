#include "host/font_warmup.h"

#include <QFontDatabase>
#include <QThreadPool>

namespace host {

void warmUpFontDatabase() {
  // The font database is safe to use from any thread: the GUI thread's first use waits for this
  // reading to finish, and finds everything read.
  QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
}

}  // namespace host
