#pragma once
// What an artwork view asks for at a given size: the URL to load (plain or transcoded, from
// PlexImageHelper), the physical and decode sizes, and the memory cache key. The key is built
// from the URL with the access token taken out, so neither the key nor anything derived from
// it (the disk cache's file names) carries the token.
#include <QSize>
#include <QString>

#include "widgets/plex_image_helper.h"

class PlexClient;

struct ArtworkRequest {
  QString url;       // empty: nothing to load (draw the fallback)
  QSize physical;    // the shown size in physical pixels
  QSize decode;      // getMemCacheDimensions of the physical size
  QString cacheKey;  // "plex_optimized_<w>x<h>_<hash>"
  bool isServerUrl = false;  // built for the client's server (carries its token)
};

class ArtworkRequests {
 public:
  // The request for `path` shown at w x h logical pixels.
  static ArtworkRequest plan(const PlexClient* client, ImageType type, const QString& path, double width,
                             double height, double devicePixelRatio);
  // "plex_optimized_" + decode width + "x" + decode height + "_" + the URL's stable hash.
  static QString cacheKey(QSize decode, const QString& tokenFreeUrl);
  // The URL with every form of the token (as is, percent-encoded once and twice) removed.
  static QString withoutToken(const QString& url, const QString& token);
  // 64-bit FNV-1a of the UTF-8 text: the same in every run and on every machine.
  static quint64 stableHash(const QString& text);
};
