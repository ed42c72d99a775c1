#include "utils/heap_trim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace heap_trim {

namespace {
std::function<void()>& beforeTrim() {
  static std::function<void()> step;
  return step;
}
}  // namespace

void setBeforeTrim(std::function<void()> step) { beforeTrim() = std::move(step); }

void soon() {
  static QPointer<QTimer> timer;
  if (!timer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(kDelayMs);
    QObject::connect(timer, &QTimer::timeout, app, [] {
      if (beforeTrim()) beforeTrim()();
#ifdef __GLIBC__
      QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    });
  }
  timer->start();
}

}  // namespace heap_trim
