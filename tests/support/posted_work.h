#pragma once
// The flush before checking that in-process work did not happen (a timer on a manual clock, a
// queued notice): everything posted to the event loop before the call has run, and what that
// posted in turn, `hops` deep. Turns of the loop, never time: a marker posted after the work
// runs after it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <memory>

#include "test_time.h"

// False when a marker never ran (the loop is blocked).
inline bool postedWorkDone(int hops = 3) {
  for (int i = 0; i < hops; ++i) {
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&reached] { return *reached; }, testing_support::scaledWaitMs(5000))) return false;
  }
  return true;
}
