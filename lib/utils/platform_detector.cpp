/*
 * Compares the view's diagonal, taken from its width and height, with a limit that grows with the
 * device pixel ratio.
 */
#include "utils/platform_detector.h"

#include <cmath>

bool PlatformDetector::isTablet(const QSizeF& logicalSize, qreal devicePixelRatio) {
  const double diagonal = std::sqrt(logicalSize.width() * logicalSize.width() +
                                    logicalSize.height() * logicalSize.height());
  return diagonal / (devicePixelRatio * 160.0 / 2.54) >= 7.0;
}
