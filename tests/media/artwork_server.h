#pragma once
// A loopback server of artwork for the view tests and the grid benchmark: every GET under
// "/library/metadata/<key>/thumb/..." and "/photo/:/transcode" answers a small JPEG whose colour
// follows the key, and the server counts requests by path and query. Like a media server it
// answers 401 to a request without its token.
#include <QHash>
#include <QString>

#include "fake_plex_server.h"

class ArtworkServer {
 public:
  explicit ArtworkServer(const QString& token);
  bool start() { return server_.start(); }
  QString baseUrl() const { return server_.baseUrl(); }
  testing_support::FakePlexServer& server() { return server_; }
  // Requests that were answered, by path with query.
  int requestCount() const { return int(server_.requests().size()); }
  QHash<QString, int> requestsByTarget() const;
  void clear() { server_.clearRequests(); }

  // A poster JPEG of the given size.
  static QByteArray jpeg(int seed, int width, int height);

 private:
  testing_support::FakePlexServer server_;
};
