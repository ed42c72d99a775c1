#pragma once
// The image provider "image://orbel/...", asynchronous: every load goes through ImageLoader
// (memory cache, disk cache, network) and never blocks the GUI thread.
//
// Ids:
//   "artwork/<cache key>"  artwork planned by ArtworkSources (the token-bearing URL stays in
//                          C++; the id holds only the token-free key)
//   "<url>"                an http(s) address, a local file ("file:" or a path) or a resource
//                          ("qrc:"), scaled down to the requested size
//   "round/<id>"           either of the above, its middle square cut to a circle
#include <QQuickAsyncImageProvider>
#include <QString>
#include <optional>

#include "widgets/artwork_request.h"

class OrbelImageProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr const char* kProviderId = "orbel";
  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
  // Responses not yet deleted, of every provider (tests: none is left once the views are gone).
  static int liveResponses();
};

// The planned artwork requests by cache key, so that an image id needs no URL.
class ArtworkSources {
 public:
  // The most requests remembered; the least recently planned go first.
  static constexpr int kMaxPlanned = 2000;
  // Remembers the request and answers its source ("image://orbel/artwork/<key>"); the empty
  // text when the request has no URL.
  static QString sourceFor(const ArtworkRequest& request);
  static std::optional<ArtworkRequest> lookup(const QString& cacheKey);
  // Forgets every planned request.
  static void clear();
};
