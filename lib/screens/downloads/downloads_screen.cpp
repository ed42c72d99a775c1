/*
 * Feeds the downloads screen's three models, a tree of all downloads and two lists of shows and
 * movies, from the download, server and watch-mark holders. A change in any of these holders runs
 * rebuild(), which collects server names, applies local watch states and refills the models.
 * Actions chosen in the tree come back through handleAction(), which starts the matching request
 * on the download holder without waiting for it. The screen itself keeps no copy of the downloads
 * outside the models.
 */
#include "screens/downloads/downloads_screen.h"

#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/offline_watch_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "widgets/download_tree_model.h"
#include "widgets/media_item_model.h"

#include <QPointer>

namespace {
// Runs a holder request without waiting; its failure ends in the log (the holder reports it).
void start(QCoro::Task<> task, const QString& what) {
  // Task and text are parameters, so they move into the coroutine frame and outlive this call;
  // captures would be destroyed with the lambda while the request is still running.
  [](QCoro::Task<> task, QString what) -> QCoro::Task<> {
    try {
      co_await task;
    } catch (const std::exception& e) {
      appLogger().w(what, failureText(e));
    }
  }(std::move(task), what);
}
}  // namespace

DownloadsScreenState::DownloadsScreenState(QObject* parent)
    : QObject(parent), tree_(new DownloadTreeModel(this)), shows_(new MediaItemModel(this)),
      movies_(new MediaItemModel(this)) {
  shows_->setOffline(true);
  movies_->setOffline(true);
  shows_->setNamesServersOfSharedTitles(true);
  movies_->setNamesServersOfSharedTitles(true);
  connect(tree_, &DownloadTreeModel::actionRequested, this, &DownloadsScreenState::handleAction);
  // Without a root the models stay empty until setHolders() is called.
  if (MainAppState::exists()) {
    MainAppState& root = MainAppState::instance();
    shows_->setSettingsProvider(root.settingsProvider());
    movies_->setSettingsProvider(root.settingsProvider());
    setHolders(root.downloadProvider(), root.multiServerProvider(), root.offlineWatchProvider());
  }
}

DownloadsScreenState::~DownloadsScreenState() = default;

void DownloadsScreenState::setHolders(DownloadProvider* downloads, MultiServerProvider* servers,
                                      OfflineWatchProvider* watchMarks) {
  // The old connections go first, or a replaced holder would still trigger rebuilds and a holder
  // set twice would trigger two for each change. Disconnecting a connection that was never made
  // does nothing.
  disconnect(downloadsChanged_);
  disconnect(serversChanged_);
  disconnect(marksChanged_);
  downloads_ = downloads;
  servers_ = servers;
  watchMarks_ = watchMarks;
  if (downloads) downloadsChanged_ = connect(downloads, &DownloadProvider::changed, this, &DownloadsScreenState::rebuild);
  if (servers) serversChanged_ = connect(servers, &MultiServerProvider::changed, this, &DownloadsScreenState::rebuild);
  if (watchMarks)
    marksChanged_ = connect(watchMarks, &OfflineWatchProvider::changed, this, &DownloadsScreenState::rebuild);
  // Fills the models at once instead of waiting for the first change signal.
  rebuild();
}

// Needs downloads_ to be set; rebuild() checks that before calling.
QHash<QString, QString> DownloadsScreenState::serverNames() const {
  // A stored record carries its server's id but not always its name.
  QHash<QString, QString> names;
  MultiServerManager* manager = servers_ ? servers_->serverManager() : nullptr;
  for (const auto& [key, item] : downloads_->metadata()) {
    // The first name found for a server is kept. A server still without a name is looked up again
    // at its next record, so a later record can supply what an earlier one lacked.
    if (!item.serverId || names.contains(*item.serverId)) continue;
    if (item.serverName) names.insert(*item.serverId, *item.serverName);
    else if (const std::optional<PlexServer> server = manager ? manager->getServer(*item.serverId) : std::nullopt)
      names.insert(*item.serverId, server->name);
  }
  return names;
}

// Works on its own copy of the list: server names and watch marks are changed for display, not in
// the holder's records.
QList<PlexMetadata> DownloadsScreenState::shownItems(QList<PlexMetadata> items,
                                                     const QHash<QString, QString>& serverNames) const {
  QHash<QString, bool> local;
  try {
    // On failure the map stays empty and the items appear with the watch state stored in them, so
    // unreadable marks do not empty the screen.
    if (watchMarks_) local = watchMarks_->localWatchStates(items);
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Offline watch states could not be read"), failureText(e));
  }
  for (PlexMetadata& item : items) {
    // A server known by no name (gone from the account) is named by its id.
    if (!item.serverName && item.serverId) item.serverName = serverNames.value(*item.serverId, *item.serverId);
    // Only items with a local state are changed; the others keep their stored one.
    if (const auto state = local.constFind(item.globalKey()); state != local.cend())
      item = OfflineWatchProvider::withLocalWatchState(std::move(item), *state);
  }
  return items;
}

void DownloadsScreenState::rebuild() {
  if (!downloads_) return;
  // Collected once per rebuild and shared by the tree and both lists, so a server has the same
  // name in all of them.
  const QHash<QString, QString> names = serverNames();
  tree_->setData(downloads_->downloads(), downloads_->metadata(), names);
  // In place: a card keeps its delegate, and with it the focus, when its mark or state changes.
  shows_->fillPacked(MediaItemModel::packMetadata(shownItems(downloads_->downloadedShows(), names)));
  movies_->fillPacked(MediaItemModel::packMetadata(shownItems(downloads_->downloadedMovies(), names)));
}

// The key names the download in every request; an action that matches none of the names below is
// ignored.
void DownloadsScreenState::handleAction(const QString& action, const QString& globalKey) {
  if (!downloads_) return;
  DownloadProvider& holder = *downloads_;
  if (action == QLatin1String("pause")) {
    // The failure text carries the key, so the log shows which download a late failure belongs to.
    start(holder.pauseDownload(globalKey), QStringLiteral("Pause failed for ") + globalKey);
  } else if (action == QLatin1String("cancel")) {
    start(holder.cancelDownload(globalKey), QStringLiteral("Cancel failed for ") + globalKey);
  } else if (action == QLatin1String("delete")) {
    start(holder.deleteDownload(globalKey), QStringLiteral("Delete failed for ") + globalKey);
  } else if (action == QLatin1String("resume") || action == QLatin1String("retry")) {
    // The download's own server: the text before the first colon (the whole key without one).
    const qsizetype colon = globalKey.indexOf(QLatin1Char(':'));
    // The key "abc:42" gives the server id "abc", and "abc:4:2" gives "abc" as well.
    const QString serverId = colon < 0 ? globalKey : globalKey.left(colon);
    MultiServerManager* manager = servers_ ? servers_->serverManager() : nullptr;
    std::shared_ptr<PlexClient> client = manager ? manager->getClient(serverId) : nullptr;
    // Resume and retry are handed a client of the download's server, unlike pause, cancel and
    // delete, so they are not started when that server has none.
    if (!client) return;
    if (action == QLatin1String("resume"))
      start(holder.resumeDownload(globalKey, client), QStringLiteral("Resume failed for ") + globalKey);
    else
      start(holder.retryDownload(globalKey, client), QStringLiteral("Retry failed for ") + globalKey);
  }
}
