/*
 * Picks the address an image is loaded from: an absolute web address unchanged, the server's plain
 * thumbnail URL, or a photo transcoder request for a scaled copy. The plain URL is worked out
 * before any scaling and is the fallback when scaling is off, not worthwhile or throws. The
 * requested size is the shown size times the pixel ratio, shaped by image type and rounded to a
 * grid, so nearby layout sizes share one URL. Nothing here keeps state between calls.
 */
#include "plex_image_helper.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "services/plex_client.h"
#include "utils/plex_url_extension.h"

namespace {
bool isAbsoluteHttpUrl(const QString& path) {
  return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}
}  // namespace

QString PlexImageHelper::getOptimizedImageUrl(const PlexClient* client, ImageType type, const QString& path,
                                              double devicePixelRatio, double displayHeight, double displayWidth,
                                              bool enableTranscoding) {
  if (path.isEmpty()) return QString();
  if (isAbsoluteHttpUrl(path)) return path;
  if (!client) return QString();
  // Anything else must be a path on the server; getThumbnailUrl gives the empty text for
  // other paths, and the transcoder would fetch them with the token.
  if (!isServerPath(path)) return QString();
  const QString plain = client->getThumbnailUrl(path);
  if (!enableTranscoding || !shouldTranscode(path)) return plain;
  // These limits are logical pixels, before the pixel ratio. An infinite or not-a-number size
  // passes both tests and gets its default in calculateOptimalDimensions.
  if (displayWidth < 80) return plain;
  if (displayHeight < 120) return plain;
  const QSize size = calculateOptimalDimensions(type, devicePixelRatio, displayHeight, displayWidth);
  // On the rounding grid only the smallest size, 160 by 240, passes this test: a 100 by 150 poster
  // at ratio 1 stays plain, at ratio 2 it asks for 200 by 300.
  if (size.width() <= 192 && size.height() <= 288) return plain;
  try {
    return buildTranscodeUrl(*client, size.height(), path, size.width());
  } catch (...) {
    return plain;
  }
}

bool PlexImageHelper::shouldTranscode(const QString& path) {
  if (path.isEmpty()) return false;
  if (path.contains(QLatin1String("/photo/:/transcode"))) return false;
  return !isAbsoluteHttpUrl(path);
}

QSize PlexImageHelper::calculateOptimalDimensions(ImageType type, double devicePixelRatio, double displayHeight,
                                                  double displayWidth) {
  const double w = (std::isfinite(displayWidth) ? displayWidth : 300.0) * devicePixelRatio;
  const double h = (std::isfinite(displayHeight) ? displayHeight : 450.0) * devicePixelRatio;
  double width = w;
  double height = h;
  switch (type) {
    case ImageType::poster:
      // The largest 2:3 box that fits: 300 by 300 becomes 200 by 300.
      width = std::min(w, h * 2 / 3);
      height = 1.5 * width;
      break;
    case ImageType::art:
      width = w * 1.1;
      height = h * 1.1;
      break;
    case ImageType::thumb:
      // Only the width is held to 16:9; 1000 by 360 becomes 640 by 360.
      width = std::min(w, h * 16 / 9);
      height = h;
      break;
    case ImageType::logo:
      break;
  }
  return roundDimensions(width, height);
}

namespace {
// Rounds up to the next multiple of `step` (a multiple stays) and holds it within bounds.
int roundUpWithin(double value, int step, int low, int high) {
  // A not-a-number value would pass through std::clamp, and its conversion to int is undefined.
  if (std::isnan(value)) return low;
  return int(std::clamp(std::ceil(value / step) * step, double(low), double(high)));
}
}  // namespace

QSize PlexImageHelper::roundDimensions(double width, double height) {
  return QSize(roundUpWithin(width, 40, 160, 1920), roundUpWithin(height, 60, 240, 1080));
}

QString PlexImageHelper::buildTranscodeUrl(const PlexClient& client, std::optional<int> height, const QString& path,
                                           int width) {
  const QString& token = client.config().token;
  // The token joins the path before encoding, so the path's own "?" and "&" stay inside the outer
  // url parameter.
  const QString inner =
      QString::fromLatin1(QUrl::toPercentEncoding(withPlexToken(path, token), QByteArrayLiteral("!~*'()")));
  QString query = QStringLiteral("width=") + QString::number(width);
  if (height) query += QStringLiteral("&height=") + QString::number(*height);
  query += QStringLiteral("&minSize=1&upscale=1&url=") + inner;
  query += QStringLiteral("&X-Plex-Token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
  return client.config().baseUrl + QStringLiteral("/photo/:/transcode?") + query;
}

double PlexImageHelper::effectiveDevicePixelRatio(const QQuickItem* item) {
  const QQuickWindow* window = item ? item->window() : nullptr;
  if (!window) return 1.0;
  const double ratio = window->effectiveDevicePixelRatio();
  const QScreen* screen = window->screen();
  if (!screen) return ratio;
  // Screen geometry is in logical pixels, hence the factor; 3840 physical pixels give 2.
  const double physicalWidth = screen->geometry().width() * screen->devicePixelRatio();
  return std::max(ratio, std::clamp(physicalWidth / 1920.0, 1.0, 3.0));
}

// Height comes first in the arguments but second in the QSize. Each side is clamped on its own, so
// 100 by 100 becomes 120 by 180.
QSize PlexImageHelper::getMemCacheDimensions(int displayHeight, int displayWidth) {
  return QSize(std::clamp(displayWidth, 120, 1200), std::clamp(displayHeight, 180, 1800));
}
