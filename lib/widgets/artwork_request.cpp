/*
 * Plans one artwork load: the URL comes first, then the physical and decode sizes, and last the
 * cache key, which depends on both the decode size and the URL. The key is hashed only after the
 * token has been cut from a server URL.
 */
#include "widgets/artwork_request.h"

#include <QUrl>
#include <cmath>

#include "services/plex_client.h"

namespace {
bool isWebUrl(const QString& path) {
  return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

bool usable(double value) { return std::isfinite(value) && value > 0; }

// A product that is not finite or not above 0 counts as 0.
int physicalSide(double logical, double ratio) {
  const double value = logical * ratio;
  // 100.3 logical pixels at ratio 1.5 make 150.45, so 150; NaN and infinity give 0.
  return usable(value) ? int(std::lround(value)) : 0;
}
}  // namespace

ArtworkRequest ArtworkRequests::plan(const PlexClient* client, ImageType type, const QString& path, double width,
                                     double height, double devicePixelRatio) {
  ArtworkRequest request;
  // The helper calls take height before width, the reverse of this method's parameters.
  request.url = PlexImageHelper::getOptimizedImageUrl(client, type, path, devicePixelRatio, height, width,
                                                      PlexImageHelper::shouldTranscode(path));
  // The sizes and the key keep their defaults here, so callers test the URL first.
  if (request.url.isEmpty()) return request;
  request.physical = QSize(physicalSide(width, devicePixelRatio), physicalSide(height, devicePixelRatio));
  request.decode = PlexImageHelper::getMemCacheDimensions(request.physical.height(), request.physical.width());
  request.isServerUrl = client && !isWebUrl(path);
  const QString token = request.isServerUrl ? client->config().token : QString();
  request.cacheKey = cacheKey(request.decode, withoutToken(request.url, token));
  return request;
}

QString ArtworkRequests::cacheKey(QSize decode, const QString& tokenFreeUrl) {
  return QStringLiteral("plex_optimized_%1x%2_%3")
      .arg(decode.width())
      .arg(decode.height())
      .arg(stableHash(tokenFreeUrl));
}

QString ArtworkRequests::withoutToken(const QString& url, const QString& token) {
  if (token.isEmpty()) return url;
  QString result = url;
  const QString once = QString::fromLatin1(QUrl::toPercentEncoding(token));
  const QString twice = QString::fromLatin1(QUrl::toPercentEncoding(once));
  // A token "a/b" is looked for as "a%252Fb", "a%2Fb" and "a/b". A token without reserved
  // characters has three equal forms, and the first pass removes it.
  for (const QString& form : {twice, once, token}) result.remove(form);
  return result;
}

quint64 ArtworkRequests::stableHash(const QString& text) {
  quint64 hash = 14695981039346656037ULL;
  for (const char byte : text.toUtf8()) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the hash between platforms.
    hash ^= quint8(byte);
    hash *= 1099511628211ULL;
  }
  return hash;
}
