/*
 * A single-shot timer, created on first use, hands the trim to the global thread pool; without
 * glibc its timeout does nothing.
 */
#include "utils/heap_trim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace heap_trim {

void soon() {
  // Turns null when the application deletes its child timer.
  static QPointer<QTimer> timer;
  if (!timer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(kDelayMs);
    QObject::connect(timer, &QTimer::timeout, app, [] {
#ifdef __GLIBC__
      QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    });
  }
  timer->start();
}

}  // namespace heap_trim
