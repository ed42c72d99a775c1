#include "widgets/media_menu/item_downloads.h"

#include "database/app_database.h"
#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "services/connectivity_monitor.h"
#include "services/download_storage_service.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"
#include "utils/provider_extensions.h"
#include "utils/watch_state_notifier.h"

#include <QFile>
#include <QPointer>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace {
QPointer<ItemDownloads>& injected() {
  static QPointer<ItemDownloads> downloads;
  return downloads;
}

bool isEpisodeOf(const DownloadedMediaItem& row, const QString& serverId, const QString& ratingKey) {
  return row.serverId == serverId && row.type == QLatin1String("episode") &&
         (row.parentRatingKey == ratingKey || row.grandparentRatingKey == ratingKey);
}

// Whether an episode counts as watched once the pending offline action is applied.
bool watchedWithPending(const PlexMetadata& episode, const std::optional<OfflineWatchProgressItem>& pending) {
  if (pending) {
    if (pending->actionType == QLatin1String("watched")) return true;
    if (pending->actionType == QLatin1String("unwatched")) return false;
    if (pending->shouldMarkWatched) return true;
  }
  if (episode.leafCount && episode.viewedLeafCount) return *episode.viewedLeafCount >= *episode.leafCount;
  return episode.viewCount && *episode.viewCount > 0;
}

// The kept form of an item record: the answer the server gives for the item alone.
nlohmann::json keptAnswer(const PlexMetadata& item) {
  nlohmann::json entry = nlohmann::json::parse(item.toJson().dump());
  return {{"MediaContainer", {{"size", 1}, {"Metadata", nlohmann::json::array({entry})}}}};
}
}  // namespace

ItemDownloads::ItemDownloads(QObject* parent) : QObject(parent) {
  if (DownloadProvider* provider = holders().downloads) {
    connect(provider, &DownloadProvider::changed, this, [this] {
      emit changed();
      loadRecords();
    });
    loadRecords();
  }
}

ItemDownloads::~ItemDownloads() = default;

ItemDownloads& ItemDownloads::instance() {
  if (injected()) return *injected();
  static ItemDownloads* root = new ItemDownloads();
  return *root;
}

void ItemDownloads::setInstance(ItemDownloads* downloads) { injected() = downloads; }

ItemDownloads::Holders ItemDownloads::holders() const {
  if (!MainAppState::exists()) return {};
  MainAppState& app = MainAppState::instance();
  return {app.downloadProvider(), &app.appDatabase(), &app.offlineWatchSyncService()};
}

QList<DownloadedMediaItem> ItemDownloads::rowsFor(const QString& globalKey) const {
  DownloadProvider* provider = holders().downloads;
  if (!provider) return {};
  const auto own = provider->downloads().constFind(globalKey);
  if (own != provider->downloads().constEnd()) return {*own};
  const std::optional<ParsedGlobalKey> key = parseGlobalKey(globalKey);
  if (!key) return {};
  QList<DownloadedMediaItem> episodes;
  for (const DownloadedMediaItem& row : provider->downloads())
    if (isEpisodeOf(row, key->serverId, key->ratingKey)) episodes << row;
  return episodes;
}

bool ItemDownloads::isDownloaded(const QString& globalKey) const {
  const std::optional<DownloadProgress> p = progress(globalKey);
  return p && p->status == DownloadStatus::completed;
}

std::optional<DownloadProgress> ItemDownloads::progress(const QString& globalKey) const {
  DownloadProvider* provider = holders().downloads;
  if (!provider) return std::nullopt;
  auto status = [](const DownloadedMediaItem& row) {
    return downloadStatusFromIndex(row.status).value_or(DownloadStatus::queued);
  };
  const auto own = provider->downloads().constFind(globalKey);
  if (own != provider->downloads().constEnd()) {
    DownloadProgress p;
    p.globalKey = globalKey;
    p.status = status(*own);
    p.progress = int(own->progress);
    p.downloadedBytes = own->downloadedBytes;
    p.totalBytes = own->totalBytes.value_or(0);
    p.errorMessage = own->errorMessage;
    return p;
  }
  // A show or season without a row of its own: the sum of its episodes.
  const QList<DownloadedMediaItem> episodes = rowsFor(globalKey);
  if (episodes.isEmpty()) return std::nullopt;
  int done = 0, running = 0, waiting = 0, failed = 0;
  for (const DownloadedMediaItem& row : episodes) {
    switch (status(row)) {
      case DownloadStatus::completed: ++done; break;
      case DownloadStatus::downloading: ++running; break;
      case DownloadStatus::queued: ++waiting; break;
      case DownloadStatus::failed: ++failed; break;
      default: break;
    }
  }
  const int total = int(episodes.size());
  DownloadProgress p;
  p.globalKey = globalKey;
  p.progress = done * 100 / total;
  p.currentFile = t().downloads().episodesDone(done, total);
  if (done == total) p.status = DownloadStatus::completed;
  else if (running > 0) p.status = DownloadStatus::downloading;
  else if (waiting > 0) p.status = DownloadStatus::queued;
  else if (done > 0) p.status = DownloadStatus::partial;
  else if (failed > 0) p.status = DownloadStatus::failed;
  else p.status = status(episodes.first());
  return p;
}

bool ItemDownloads::isQueueing(const QString& globalKey) const { return queueing_.contains(globalKey); }

QCoro::Task<bool> ItemDownloads::cellularBlocked() const {
  SettingsService* settings = co_await SettingsService::getInstance();
  if (!settings || !settings->getDownloadOnWifiOnly()) co_return false;
  const QStringList kinds = ConnectivityMonitor::instance()->currentKinds();
  co_return kinds.contains(QStringLiteral("mobile")) && !kinds.contains(QStringLiteral("wifi")) &&
      !kinds.contains(QStringLiteral("ethernet"));
}

QCoro::Task<QList<PlexMetadata>> ItemDownloads::episodesToQueue(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  if (item.isMovie() || item.isEpisode()) co_return QList<PlexMetadata>{item};
  if (!item.isShow() && !item.isSeason())
    throw std::runtime_error(("Cannot download " + item.type).toStdString());
  if (!client) throw NoClientAvailableError();
  QList<PlexMetadata> seasons{item};
  if (item.isShow()) seasons = co_await client->getChildren(item.ratingKey);
  QList<PlexMetadata> episodes;
  for (const PlexMetadata& season : seasons) {
    if (!season.isSeason()) continue;
    for (const PlexMetadata& e : co_await client->getChildren(season.ratingKey))
      if (e.isEpisode()) episodes << e.withServer(item.serverId, item.serverName);
  }
  co_return episodes;
}

QCoro::Task<int> ItemDownloads::queueDownload(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  co_return co_await queue(std::move(item), std::move(client), false);
}

QCoro::Task<int> ItemDownloads::queueMissingEpisodes(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  if (!item.isShow() && !item.isSeason()) throw std::runtime_error("queueMissingEpisodes only supports shows/seasons");
  co_return co_await queue(std::move(item), std::move(client), true);
}

QCoro::Task<> ItemDownloads::resumeDownload(QString globalKey, std::shared_ptr<PlexClient>) {
  const Holders h = holders();
  if (!h.downloads || !h.database) co_return;
  bool resumed = false;
  for (const DownloadedMediaItem& row : rowsFor(globalKey)) {
    if (downloadStatusFromIndex(row.status) != DownloadStatus::paused) continue;
    DownloadedMediaCompanion change;
    change.status = qint64(DownloadStatus::queued);
    h.database->transaction([&] {
      h.database->downloadedMedia().update(change, QStringLiteral("global_key = ?"), {row.globalKey});
      h.database->downloadQueue().insert(DownloadQueueCompanion::insert(row.globalKey, h.database->nowMs()),
                                         InsertMode::insertOrReplace);
    });
    resumed = true;
  }
  if (resumed) h.downloads->reloadRows();
}

QCoro::Task<int> ItemDownloads::queue(PlexMetadata item, std::shared_ptr<PlexClient> client, bool missingOnly) {
  const Holders h = holders();
  if (!h.downloads || !h.database) throw std::runtime_error("Downloads are not ready");
  if (co_await cellularBlocked()) throw CellularDownloadBlockedException();
  const QString serverId = item.serverId.value_or(QString());
  if (serverId.isEmpty()) throw std::runtime_error("The item has no server");
  const QString key = buildGlobalKey(serverId, item.ratingKey);
  QPointer<ItemDownloads> self(this);
  queueing_.insert(key);
  emit changed();
  struct Done {
    QPointer<ItemDownloads> self;
    QString key;
    ~Done() {
      if (self && self->queueing_.remove(key)) emit self->changed();
    }
  } done{self, key};

  const QList<PlexMetadata> episodes = co_await episodesToQueue(item, client);
  if (!self) co_return 0;
  int queued = 0;
  for (const PlexMetadata& e : episodes) {
    if (!self) co_return 0;
    const QString episodeKey = buildGlobalKey(serverId, e.ratingKey);
    const auto existing = h.downloads->downloads().constFind(episodeKey);
    // What is stored and not given up stays as it is; a failed or cancelled one starts over.
    if (existing != h.downloads->downloads().constEnd()) {
      const auto status = downloadStatusFromIndex(existing->status);
      if (status != DownloadStatus::failed && status != DownloadStatus::cancelled) continue;
      h.database->downloadedMedia().deleteWhere(QStringLiteral("global_key = ?"), {episodeKey});
    }
    DownloadedMediaCompanion row = DownloadedMediaCompanion::insert(serverId, e.ratingKey, episodeKey, e.type,
                                                                    qint64(DownloadStatus::queued));
    if (e.parentRatingKey) row.parentRatingKey = *e.parentRatingKey;
    if (e.grandparentRatingKey) row.grandparentRatingKey = *e.grandparentRatingKey;
    if (e.thumb) row.thumbPath = *e.thumb;
    h.database->transaction([&] {
      h.database->downloadedMedia().insert(row);
      h.database->downloadQueue().insert(DownloadQueueCompanion::insert(episodeKey, h.database->nowMs()),
                                         InsertMode::insertOrReplace);
    });
    records_.insert(episodeKey, e);
    // The record stays readable offline once the file is there.
    if (PlexApiCache::isInitialized()) {
      co_await PlexApiCache::instance().put(serverId, QStringLiteral("/library/metadata/") + e.ratingKey, keptAnswer(e));
      PlexApiCache::instance().pinForOffline(serverId, e.ratingKey);
    }
    ++queued;
  }
  if (self && h.downloads) h.downloads->reloadRows();
  co_return missingOnly ? queued : int(episodes.size());
}

QCoro::Task<> ItemDownloads::deleteDownload(QString globalKey) {
  const Holders h = holders();
  if (!h.downloads || !h.database) throw std::runtime_error("Downloads are not ready");
  const QList<DownloadedMediaItem> rows = rowsFor(globalKey);
  if (rows.isEmpty()) co_return;
  QPointer<ItemDownloads> self(this);
  DeletionProgress progress;
  progress.globalKey = globalKey;
  progress.itemTitle = records_.contains(globalKey) ? records_.value(globalKey).title
                       : rows.size() == 1 && records_.contains(rows.first().globalKey)
                           ? records_.value(rows.first().globalKey).title
                           : parseGlobalKey(globalKey).value_or(ParsedGlobalKey{}).ratingKey;
  progress.totalItems = int(rows.size());
  deletions_.insert(globalKey, progress);
  emit changed();
  struct Done {
    QPointer<ItemDownloads> self;
    QString key;
    ~Done() {
      if (self && self->deletions_.remove(key)) emit self->changed();
    }
  } done{self, globalKey};

  for (const DownloadedMediaItem& row : rows) {
    if (row.videoFilePath) {
      const QString path = DownloadStorageService::instance().getReadablePath(*row.videoFilePath);
      if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error(("Could not delete " + path).toStdString());
    }
    if (row.thumbPath && DownloadStorageService::instance().isInitialized()) {
      try {
        QFile::remove(DownloadStorageService::instance().getArtworkPathSync(row.serverId, *row.thumbPath));
      } catch (const std::exception&) {
        // No artwork folder yet: nothing was stored there.
      }
    }
    h.database->transaction([&] {
      h.database->downloadQueue().deleteWhere(QStringLiteral("media_global_key = ?"), {row.globalKey});
      h.database->downloadedMedia().deleteWhere(QStringLiteral("global_key = ?"), {row.globalKey});
    });
    if (PlexApiCache::isInitialized()) PlexApiCache::instance().deleteForItem(row.serverId, row.ratingKey);
    records_.remove(row.globalKey);
    if (!self) co_return;
    ++deletions_[globalKey].currentItem;
    emit changed();
    // One turn of the event loop per item, so the progress dialog can follow.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) co_return;
  }
  if (h.downloads) h.downloads->reloadRows();
}

std::optional<DeletionProgress> ItemDownloads::deletionProgress(const QString& globalKey) const {
  const auto it = deletions_.constFind(globalKey);
  if (it == deletions_.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<> ItemDownloads::loadRecords() {
  DownloadProvider* provider = holders().downloads;
  if (!provider || !PlexApiCache::isInitialized()) co_return;
  QPointer<ItemDownloads> self(this);
  QList<DownloadedMediaItem> missing;
  for (const DownloadedMediaItem& row : provider->downloads())
    if (!records_.contains(row.globalKey) && !recordsLoading_.contains(row.globalKey)) missing << row;
  if (missing.isEmpty()) co_return;
  for (const DownloadedMediaItem& row : missing) recordsLoading_.insert(row.globalKey);
  bool found = false;
  for (const DownloadedMediaItem& row : missing) {
    try {
      std::optional<PlexMetadata> record = co_await PlexApiCache::instance().getMetadata(row.serverId, row.ratingKey);
      if (!self) co_return;
      if (record) {
        records_.insert(row.globalKey, *record);
        found = true;
      }
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Kept record of %1 unreadable: %2").arg(row.globalKey, failureText(e)));
    }
    if (self) recordsLoading_.remove(row.globalKey);
  }
  if (self && found) emit changed();
}

QList<PlexMetadata> ItemDownloads::downloadedEpisodesForShow(const QString& showRatingKey) const {
  DownloadProvider* provider = holders().downloads;
  if (!provider) return {};
  QList<PlexMetadata> episodes;
  for (const DownloadedMediaItem& row : provider->downloads()) {
    if (row.type != QLatin1String("episode") || row.grandparentRatingKey != showRatingKey) continue;
    if (downloadStatusFromIndex(row.status) != DownloadStatus::completed) continue;
    const auto record = records_.constFind(row.globalKey);
    if (record != records_.constEnd()) episodes << *record;
  }
  return episodes;
}

QString ItemDownloads::artworkLocalPath(const QString& serverId, const QString& path) const {
  if (path.isEmpty()) return QString();
  try {
    return DownloadStorageService::instance().getArtworkPathSync(serverId, path);
  } catch (const std::exception&) {
    return QString();  // the artwork folder is not resolved yet
  }
}

QCoro::Task<> ItemDownloads::markWatchedOffline(QString ratingKey, QString serverId, bool watched) {
  const Holders h = holders();
  if (!h.watchSync) throw std::runtime_error("Offline watch states are not ready");
  h.watchSync->queueWatchAction(watched ? QStringLiteral("watched") : QStringLiteral("unwatched"), ratingKey, serverId);
  // Announced with the kept record when there is one, so pages showing its parents hear it.
  std::optional<PlexMetadata> record;
  const QString key = buildGlobalKey(serverId, ratingKey);
  if (records_.contains(key)) record = records_.value(key);
  else if (PlexApiCache::isInitialized()) {
    try {
      record = co_await PlexApiCache::instance().getMetadata(serverId, ratingKey);
    } catch (const std::exception&) {
    }
  }
  if (record) WatchStateNotifier::instance().notifyWatched(record->withServer(serverId, record->serverName), watched);
  else
    WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(
        watched ? WatchStateChangeType::watched : WatchStateChangeType::unwatched, ratingKey, serverId, {}));
  emit changed();
}

QCoro::Task<std::optional<PlexMetadata>> ItemDownloads::nextUnwatchedEpisode(QString showRatingKey) {
  QList<PlexMetadata> episodes = downloadedEpisodesForShow(showRatingKey);
  if (episodes.isEmpty()) co_return std::nullopt;
  std::stable_sort(episodes.begin(), episodes.end(), [](const PlexMetadata& a, const PlexMetadata& b) {
    return std::pair(a.parentIndex.value_or(0), a.index.value_or(0)) <
           std::pair(b.parentIndex.value_or(0), b.index.value_or(0));
  });
  QHash<QString, OfflineWatchProgressItem> pending;
  if (AppDatabase* database = holders().database) {
    QSet<QString> keys;
    for (const PlexMetadata& e : episodes) keys.insert(buildGlobalKey(e.serverId.value_or(QString()), e.ratingKey));
    pending = database->getLatestWatchActionsForKeys(keys);
  }
  for (const PlexMetadata& e : episodes) {
    const QString key = buildGlobalKey(e.serverId.value_or(QString()), e.ratingKey);
    const auto action = pending.constFind(key);
    if (!watchedWithPending(e, action != pending.constEnd() ? std::optional(*action) : std::nullopt)) co_return e;
  }
  co_return episodes.first();
}

ItemDownloadsView::ItemDownloadsView(QObject* parent) : QObject(parent) {
  connect(&ItemDownloads::instance(), &ItemDownloads::changed, this, &ItemDownloadsView::changed);
}

QVariantMap ItemDownloadsView::deletionProgress(const QString& globalKey) const {
  const std::optional<DeletionProgress> p = ItemDownloads::instance().deletionProgress(globalKey);
  if (!p) return {};
  return {{QStringLiteral("title"), p->itemTitle},
          {QStringLiteral("current"), p->currentItem},
          {QStringLiteral("total"), p->totalItems}};
}
