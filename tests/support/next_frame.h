#pragma once
// The flush before checking that something did not happen in a window: waits for a frame
// drawn after the call, so what was posted before it has been handled and drawn.
#include <QDeadlineTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include "test_time.h"

// False when no frame came.
inline bool nextFrame(QQuickWindow* window) {
  QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
  // The window's own update: a frame comes even when no item has changed.
  window->update();
  return swapped.wait(testing_support::scaledWaitMs(5000));
}

// The wait before a picture: frames until two in a row look the same, so what was moving (a
// focus ring growing, a dialog or page coming in) has stopped. False when it never stops.
inline bool settledPicture(QQuickWindow* window) {
  QDeadlineTimer deadline(testing_support::scaledWaitMs(5000));
  QImage last = window->grabWindow();
  while (!deadline.hasExpired()) {
    if (!nextFrame(window)) return false;
    QImage now = window->grabWindow();
    if (now == last) return true;
    last = std::move(now);
  }
  return false;
}
