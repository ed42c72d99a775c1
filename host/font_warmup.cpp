#include "host/font_warmup.h"

#include <QFontDatabase>

namespace host {

FontWarmup::FontWarmup()
    // The font database is safe to use from any thread: the GUI thread's first use waits for
    // this one to finish reading, and finds everything read.
    : thread_(QThread::create([] { QFontDatabase::families(); })) {
  thread_->setObjectName(QStringLiteral("font warm-up"));
  thread_->start();
}

FontWarmup::~FontWarmup() { thread_->wait(); }

bool FontWarmup::finished() const { return thread_->isFinished(); }

}  // namespace host
