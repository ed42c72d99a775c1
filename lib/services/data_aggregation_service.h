#pragma once
// One request on every online server at once, the answers merged: continue watching,
// search, the libraries and the home screen's hub rows. A server whose request fails is
// marked offline and contributes nothing; the others still deliver. The result order is the
// status-map order of the servers taken at the start, never the order of their answers.
// A stalled server never holds a caller back: the result holds the servers that answered
// within the patience (counted once at least one answered), and a server answering later is
// handed to the caller's late handler, when it gave one.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "models/plex_hub.h"
#include "models/plex_library.h"
#include "models/plex_metadata.h"
#include "utils/ordered_map.h"

class Clock;
class MultiServerManager;

class DataAggregationService {
 public:
  static constexpr int kOnDeckLimit = 20;
  static constexpr std::chrono::milliseconds kServerPatience{4000};

  // A server's answer that came after the patience, with the server's id, in the form the
  // operation returns (continue watching filtered and sorted, hubs split).
  template <typename T>
  using Late = std::function<void(const QString& serverId, QList<T> items)>;

  explicit DataAggregationService(MultiServerManager* serverManager);

  MultiServerManager* serverManager() const;

  // `hiddenLibraryKeys` are global keys of libraries ("server id:section key").
  // Up to 20 items, the most recently viewed (else updated, else added) first; items of
  // hidden libraries are left out.
  QCoro::Task<QList<PlexMetadata>> getOnDeckFromAllServers(QSet<QString> hiddenLibraryKeys = {},
                                                           Late<PlexMetadata> onLate = {});
  // Server by server; a blank query asks nothing.
  QCoro::Task<QList<PlexMetadata>> searchAcrossServers(QString query, Late<PlexMetadata> onLate = {});
  // Server by server, each in its server's order.
  QCoro::Task<QList<PlexLibrary>> getLibrariesFromAllServers(Late<PlexLibrary> onLate = {});
  // The global hubs of every server (recently-added hubs split by library), or the hubs of
  // every movie and show library.
  QCoro::Task<QList<PlexHub>> getHubsFromAllServers(QSet<QString> hiddenLibraryKeys, bool useGlobalHubs,
                                                    Late<PlexHub> onLate = {});

  // Continue-watching items without hidden libraries, newest first, at most 20.
  static QList<PlexMetadata> newestOnDeck(QList<PlexMetadata> items, const QSet<QString>& hiddenLibraryKeys);

  // Tests: another patience and the clock that counts it.
  void setServerPatience(std::chrono::milliseconds patience, Clock* clock = nullptr) {
    patience_ = patience;
    clock_ = clock;
  }

  // Server id to that server's libraries, servers in order of first occurrence; libraries
  // without a server id are left out.
  static OrderedMap<QList<PlexLibrary>> groupLibrariesByServer(const QList<PlexLibrary>& libraries);
  // Recently-added hubs whose items come from several libraries become one hub per library.
  static QList<PlexHub> splitRecentlyAddedHubs(const QList<PlexHub>& hubs);
  // The library a hub made by that split stands for (it keeps the whole hub's key, whose full
  // list holds every library's items), or nothing for any other hub.
  static std::optional<QString> splitHubLibrary(const PlexHub& hub);
  // The library name an item is grouped under by the split.
  static QString libraryNameOf(const PlexMetadata& item);
  // One server's home hubs may list the same additions twice: in the server's own
  // recently-added rows ("home.movies.recent", "home.television.recent") and again in a
  // library's recently-added row promoted to the home ("movie.recentlyadded.1"). The library's
  // row is left out where a home row holds the same kind of items (movies, or shows with their
  // seasons and episodes); every other hub stays, in order.
  static QList<PlexHub> withoutRepeatedRecentlyAdded(const QList<PlexHub>& hubs);

 private:
  QCoro::Task<QList<PlexHub>> fetchLibraryHubs_(QSet<QString> hiddenLibraryKeys, Late<PlexHub> onLate);
  QCoro::Task<QList<PlexHub>> fetchGlobalHubs_(QSet<QString> hiddenLibraryKeys, Late<PlexHub> onLate);

  QPointer<MultiServerManager> serverManager_;
  std::chrono::milliseconds patience_ = kServerPatience;
  Clock* clock_ = nullptr;
};
