#pragma once
// One time bound for every wait of the suite. A wait ends on what it waits for; its bound only
// stops a broken run, and a slow machine (a sanitizer build, a CI runner with two cores) raises
// every bound at once with ORBEL_TEST_TIME_SCALE, a whole factor (default 1). Included ahead of
// every test source, so the QTRY_* checks use it too.
#include <QTest>
#include <QtGlobal>

namespace testing_support {

inline int timeScale() {
  static const int scale = [] {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("ORBEL_TEST_TIME_SCALE", &ok);
    return ok && value > 0 ? value : 1;
  }();
  return scale;
}

// A wait bound in milliseconds, raised by the suite's factor.
inline int scaledWaitMs(int ms) { return ms * timeScale(); }

}  // namespace testing_support

// Every QTRY_* check goes through this one: its bound is raised by the factor.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                            \
  const int qt_test_timeoutValue = testing_support::scaledWaitMs(timeout);                 \
  const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
  { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }                             \
  QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
