#pragma once
// One fake media server holding a collection, a playlist that keeps its own order (moves and
// removals change it as a real server does; chosen entries are refused), hubs with sorts and
// search answers, connected as the root's only server. The list pages and search run against it.
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>

#include "fake_plex_server.h"
#include "main/main_app_state.h"
#include "models/plex_hub.h"
#include "models/plex_metadata.h"
#include "models/plex_playlist.h"
#include "models/plex_server.h"
#include "providers/multi_server_provider.h"
#include "wait_task.h"

class ListServer {
 public:
  static inline const QString kServerId = QStringLiteral("srv-lists");

  ListServer();
  // Connects the root's server manager to this server only.
  bool connect();
  static void disconnect();

  testing_support::FakePlexServer& fake() { return fake_; }

  // --- The playlist "pl1": entries with playlistItemIDs 101.. in this order.
  QList<qint64> playlistOrder() const { return order_; }
  void setPlaylistEntries(int count, QSet<int> withoutId = {});
  void refuseMoveOf(qint64 id) { refusedMoves_.insert(id); }
  void refuseRemovalOf(qint64 id) { refusedRemovals_.insert(id); }
  PlexPlaylist playlist(bool smart = false) const;
  static qint64 idOfEntry(int index) { return 101 + index; }

  // --- The collection "c1" (section 3 unless told otherwise).
  void setCollectionItems(int count);
  PlexMetadata collection(std::optional<qint64> section = 3) const;

  // --- A hub of section 7 with these items.
  PlexHub hub(const nlohmann::json& items, bool more, const QString& key = QStringLiteral("/hubs/sections/7/recent")) const;

  // --- Search: the answer's titles for each query ("" items for anything else).
  void setSearchResults(const QString& query, const QStringList& titles);

  static nlohmann::json movie(int key, const QString& title, std::optional<qint64> playlistItemId = std::nullopt);

 private:
  testing_support::FakePlexServer fake_;
  QList<qint64> order_;
  QSet<int> withoutId_;
  QSet<qint64> refusedMoves_;
  QSet<qint64> refusedRemovals_;
  QHash<QString, QStringList> search_;
};
