#pragma once
// The flush before checking that something did not happen in a window: waits for a frame
// drawn after the call, so what was posted before it has been handled and drawn.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include "test_time.h"

// False when no frame came.
inline bool nextFrame(QQuickWindow* window) {
  QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
  window->contentItem()->update();
  return swapped.wait(testing_support::scaledWaitMs(5000));
}
