#pragma once
// One request on every online server at once, the answers merged: continue watching,
// search, the libraries and the home screen's hub rows. A server whose request fails is
// marked offline and contributes nothing; the others still deliver. The result order is the
// status-map order of the servers taken at the start, never the order of their answers.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/plex_hub.h"
#include "models/plex_library.h"
#include "models/plex_metadata.h"
#include "utils/ordered_map.h"

class MultiServerManager;

class DataAggregationService {
 public:
  static constexpr int kOnDeckLimit = 20;

  explicit DataAggregationService(MultiServerManager* serverManager);

  MultiServerManager* serverManager() const;

  // `hiddenLibraryKeys` are global keys of libraries ("server id:section key").
  // Up to 20 items, the most recently viewed (else updated, else added) first; items of
  // hidden libraries are left out.
  QCoro::Task<QList<PlexMetadata>> getOnDeckFromAllServers(QSet<QString> hiddenLibraryKeys = {});
  // Server by server; a blank query asks nothing.
  QCoro::Task<QList<PlexMetadata>> searchAcrossServers(QString query);
  // Server by server, each in its server's order.
  QCoro::Task<QList<PlexLibrary>> getLibrariesFromAllServers();
  // The global hubs of every server (recently-added hubs split by library), or the hubs of
  // every movie and show library.
  QCoro::Task<QList<PlexHub>> getHubsFromAllServers(QSet<QString> hiddenLibraryKeys, bool useGlobalHubs);

  // Server id to that server's libraries, servers in order of first occurrence; libraries
  // without a server id are left out.
  static OrderedMap<QList<PlexLibrary>> groupLibrariesByServer(const QList<PlexLibrary>& libraries);
  // Recently-added hubs whose items come from several libraries become one hub per library.
  static QList<PlexHub> splitRecentlyAddedHubs(const QList<PlexHub>& hubs);

 private:
  QCoro::Task<QList<PlexHub>> fetchLibraryHubs_(QSet<QString> hiddenLibraryKeys);
  QCoro::Task<QList<PlexHub>> fetchGlobalHubs_(QSet<QString> hiddenLibraryKeys);

  QPointer<MultiServerManager> serverManager_;
};
