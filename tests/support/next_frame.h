#pragma once
// The flush before checking that something did not happen in a window: waits for a frame
// drawn after the call, so what was posted before it has been handled and drawn.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include "test_time.h"

// False when no frame came. The window reports its frames from the render thread: the wait
// hears of them through its own thread's queue (a signal spy is called on the render thread,
// and may still be called there while it goes out of scope).
inline bool nextFrame(QQuickWindow* window) {
  QEventLoop loop;
  bool swapped = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
    swapped = true;
    loop.quit();
  }, Qt::QueuedConnection);
  QTimer::singleShot(testing_support::scaledWaitMs(5000), &loop, &QEventLoop::quit);
  // The window's own update: a frame comes even when no item has changed.
  window->update();
  loop.exec();
  return swapped;
}

// The wait before a picture: frames until two in a row look the same, so what was moving (a
// focus ring growing, a dialog or page coming in) has stopped. False when it never stops.
// With a region (in the window's coordinates), only that part must stand still: something
// elsewhere may keep moving (a carousel's timer under a dialog).
inline bool settledPicture(QQuickWindow* window, const QRectF& region = QRectF()) {
  const qreal scale = window->devicePixelRatio();
  const QRect pixels = region.isNull() ? QRect()
                                       : QRectF(region.topLeft() * scale, region.size() * scale).toAlignedRect();
  const auto grab = [&] {
    QImage image = window->grabWindow();
    return pixels.isNull() ? image : image.copy(pixels);
  };
  QDeadlineTimer deadline(testing_support::scaledWaitMs(5000));
  QImage last = grab();
  while (!deadline.hasExpired()) {
    if (!nextFrame(window)) return false;
    QImage now = grab();
    if (now == last) return true;
    last = std::move(now);
  }
  return false;
}
