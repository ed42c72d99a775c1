#pragma once
// Platform and form-factor checks. This is a desktop build: never mobile, always the side
// rail. The tablet check depends on the view's logical size alone.
#include <QSizeF>

class PlatformDetector {
 public:
  static constexpr bool isMobile() { return false; }
  static constexpr bool isDesktop() { return !isMobile(); }
  static constexpr bool shouldUseSideNavigation() { return isDesktop(); }
  // The view's diagonal in inches (160 logical pixels per 2.54 cm at ratio 1) is 7 or more.
  static bool isTablet(const QSizeF& logicalSize, qreal devicePixelRatio);
  static bool isPhone(const QSizeF& logicalSize, qreal devicePixelRatio) {
    return isMobile() && !isTablet(logicalSize, devicePixelRatio);
  }
};

// Orientation and system-UI requests. A desktop window has no orientation or system UI
// to change, so each request is accepted and has no effect.
class OrientationHelper {
 public:
  static void restoreDefaultOrientations() {}
  static void setLandscapeOrientation() {}
  static void restoreSystemUI() {}
};
