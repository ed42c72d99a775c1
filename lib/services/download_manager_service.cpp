/*
 * Runs the life of a download around the two tables. The queue operations write an item's rows,
 * send progress signals and start a single worker, which repeatedly takes the first queued item
 * whose server has a remembered client and awaits its transfer. Pausing and cancelling reach a
 * running transfer through the cancel token kept under its key. The worker stops when it finds
 * nothing it can serve or when mobile data is not allowed, and a connectivity listener can start
 * it again. PlexApiCache must be initialized before construction, and start-up recovery has to run
 * before the worker does, because it removes partial files.
 */
#include "services/download_manager_service.h"

#include "database/app_database.h"
#include "services/base_shared_preferences_service.h"
#include "services/connectivity_monitor.h"
#include "services/download_storage_service.h"
#include "services/file_download_client.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/clock.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {
bool hasKind(const QStringList& kinds, const char* kind) { return kinds.contains(QLatin1String(kind)); }
}  // namespace

DownloadManagerService::DownloadManagerService(AppDatabase& database, DownloadStorageService& storage,
                                               QObject* parent)
    : QObject(parent), database_(database), storage_(storage), ops_(database), clock_(&Clock::system()) {
  // Fails at construction instead of in the middle of an operation, since queueing and deletion
  // use the shared cache without asking whether it exists.
  if (!PlexApiCache::isInitialized())
    throw std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.");
  http_ = new FileDownloadClient(*clock_, this);
}

DownloadManagerService::~DownloadManagerService() {
  // Running transfers end as cancels; their coroutines see the service gone and stop.
  for (const auto& token : std::as_const(cancelTokens_)) token->cancel(QStringLiteral("Shutting down"));
}

void DownloadManagerService::setClock(Clock* clock) {
  // Null brings back the system clock. The service keeps only the pointer, so the clock must
  // outlive it.
  clock_ = clock ? clock : &Clock::system();
  const auto timeout = FileDownloadClient::kDefaultInactivityTimeout;
  // The file client was built with the old clock and has to be replaced. This takes it away from
  // any running transfer, so the clock is to be set before downloads start.
  delete http_;
  http_ = new FileDownloadClient(*clock_, this);
  // The new client starts with the default timeout. A value given earlier through
  // setInactivityTimeout is not carried over, so that call belongs after this one.
  http_->setInactivityTimeout(timeout);
}

// Null falls back to the shared monitor. The listener is connected when the worker starts, so a
// new monitor takes effect for it at the next start.
void DownloadManagerService::setConnectivity(ConnectivityMonitor* connectivity) { connectivity_ = connectivity; }

void DownloadManagerService::setSettings(SettingsService* settings) { settings_ = settings; }

void DownloadManagerService::setInactivityTimeout(std::chrono::milliseconds timeout) {
  http_->setInactivityTimeout(timeout);
}

QList<DownloadedMediaItem> DownloadManagerService::getAllDownloads() { return ops_.getAllDownloads(); }

std::optional<DownloadedMediaItem> DownloadManagerService::getDownloadedMedia(const QString& globalKey) {
  return ops_.getDownloadedMedia(globalKey);
}

// ---- events

void DownloadManagerService::emitProgress(const QString& globalKey, DownloadStatus status, int progress,
                                          std::optional<QString> currentFile) {
  DownloadProgress event;
  event.globalKey = globalKey;
  event.status = status;
  event.progress = progress;
  event.currentFile = std::move(currentFile);
  emit progressChanged(event);
}

void DownloadManagerService::emitProgressWithArtwork(const QString& globalKey,
                                                     const std::optional<QString>& thumbPath) {
  // Sets no progress figure, since the event announces a picture and not a step of the transfer.
  DownloadProgress event;
  event.globalKey = globalKey;
  event.status = DownloadStatus::downloading;
  event.currentFile = QStringLiteral("artwork");
  event.thumbPath = thumbPath;
  emit progressChanged(event);
}

void DownloadManagerService::transitionStatus(const QString& globalKey, DownloadStatus status) {
  // The row is written before the signal, so a listener that reads it back sees the new status.
  // The event's figure is just 100 or 0, and the stored progress is untouched: an item paused at
  // 60 sends 0 while its row keeps 60.
  ops_.updateDownloadStatus(globalKey, status);
  emitProgress(globalKey, status, status == DownloadStatus::completed ? 100 : 0);
}

// Reads the row afresh, because a pause, cancel or delete can happen while a coroutine is
// suspended. A deleted row counts as no longer downloading.
bool DownloadManagerService::stillDownloading(const QString& globalKey) {
  const std::optional<DownloadedMediaItem> row = ops_.getDownloadedMedia(globalKey);
  return row && row->status == qint64(DownloadStatus::downloading);
}

void DownloadManagerService::cancelTransfer(const QString& globalKey, const QString& reason) {
  // take removes the token before it is cancelled, so a second call for the same key finds none
  // and does nothing.
  if (const std::shared_ptr<DownloadCancelToken> token = cancelTokens_.take(globalKey)) token->cancel(reason);
}

// ---- clients

void DownloadManagerService::rememberClient(const std::shared_ptr<PlexClient>& client) {
  // The client is stored under its server id, so one without an id could not be found again. A
  // later client for the same server replaces the earlier one.
  if (client && !client->serverId().isEmpty()) clients_.insert(client->serverId(), client);
}

std::shared_ptr<PlexClient> DownloadManagerService::clientForServer(const QString& serverId) const {
  return clients_.value(serverId);
}

// ---- queue operations

QCoro::Task<> DownloadManagerService::queueDownload(std::shared_ptr<PlexClient> client, PlexMetadata metadata) {
  const QString serverId = metadata.serverId.value_or(QString());
  const QString key = buildGlobalKey(serverId, metadata.ratingKey);
  // Only a running or finished download turns the request away. A row with another status, such as
  // paused or failed, is written afresh below and starts over.
  if (const std::optional<DownloadedMediaItem> row = ops_.getDownloadedMedia(key);
      row && (row->status == qint64(DownloadStatus::downloading) || row->status == qint64(DownloadStatus::completed))) {
    appLogger().i(QStringLiteral("Download already exists for %1 with status %2").arg(key).arg(row->status));
    co_return;
  }
  // Checked before the first write, so a refused request leaves no rows behind.
  if (serverId.isEmpty()) throw std::invalid_argument("Cannot queue a download without a server id");
  // The media row comes before the queue row, because the queue reads join it and would not see a
  // queue row on its own.
  ops_.insertDownload(key, metadata.grandparentRatingKey, metadata.parentRatingKey, metadata.ratingKey, serverId,
                      DownloadStatus::queued, metadata.type);
  PlexApiCache::instance().pinForOffline(serverId, metadata.ratingKey);
  ops_.addToQueue(key);
  emitProgress(key, DownloadStatus::queued, 0);
  // Stored before processQueue because that call returns at once when a worker is already running.
  // The running loop then finds this client in the map on its next pass.
  rememberClient(client);
  // Not awaited: the worker runs on by itself, and the caller gets control back without waiting
  // for the transfer to finish.
  processQueue(std::move(client));
}

QCoro::Task<> DownloadManagerService::pauseDownload(QString globalKey) {
  cancelTransfer(globalKey, QStringLiteral("Paused by user"));
  transitionStatus(globalKey, DownloadStatus::paused);
  // The queue reads skip paused items anyway; resumeDownload adds the row again with a new time,
  // so the item queues behind others of equal priority.
  ops_.removeFromQueue(globalKey);
  co_return;
}

QCoro::Task<> DownloadManagerService::cancelDownload(QString globalKey) {
  cancelTransfer(globalKey, QStringLiteral("Cancelled by user"));
  transitionStatus(globalKey, DownloadStatus::cancelled);
  // Needed to keep the item from running again: the queue reads filter out paused items only, not
  // cancelled ones.
  ops_.removeFromQueue(globalKey);
  co_return;
}

QCoro::Task<> DownloadManagerService::resumeDownload(QString globalKey, std::shared_ptr<PlexClient> client) {
  // Unlike queueDownload this keeps the media row, with its error text and retry count.
  transitionStatus(globalKey, DownloadStatus::queued);
  ops_.addToQueue(globalKey);
  rememberClient(client);
  processQueue(std::move(client));
  co_return;
}

QCoro::Task<> DownloadManagerService::retryDownload(QString globalKey, std::shared_ptr<PlexClient> client) {
  // The difference from resuming: the error text and the retry count start over.
  ops_.clearDownloadError(globalKey);
  transitionStatus(globalKey, DownloadStatus::queued);
  ops_.addToQueue(globalKey);
  rememberClient(client);
  processQueue(std::move(client));
  co_return;
}

// ---- worker

QCoro::Task<bool> DownloadManagerService::shouldBlockDownloadOnCellular(ConnectivityMonitor* connectivity,
                                                                        SettingsService* settings) {
  if (!settings) settings = co_await SettingsService::getInstance();
  if (!settings || !settings->getDownloadOnWifiOnly()) co_return false;
  const QStringList kinds = (connectivity ? connectivity : ConnectivityMonitor::instance())->currentKinds();
  // Blocks only when mobile is the sole one of these three connections: mobile alone blocks,
  // mobile with wifi does not, and neither does an empty list.
  co_return hasKind(kinds, "mobile") && !hasKind(kinds, "wifi") && !hasKind(kinds, "ethernet");
}

QCoro::Task<bool> DownloadManagerService::shouldBlockDownload() {
  // Settings given to the service win over those of the storage. If both are null, the check asks
  // for the shared instance.
  SettingsService* settings = settings_ ? settings_ : storage_.settings();
  co_return co_await shouldBlockDownloadOnCellular(connectivity_, settings);
}

void DownloadManagerService::setupConnectivityListener() {
  // Each start of the worker comes through here. Dropping the old connection first keeps it at one
  // listener, so a change is handled once.
  QObject::disconnect(connectivitySubscription_);
  ConnectivityMonitor* monitor = connectivity_ ? connectivity_ : ConnectivityMonitor::instance();
  connectivitySubscription_ = connect(monitor, &ConnectivityMonitor::kindsChanged, this, [this](const QStringList& kinds) {
    if (!hasKind(kinds, "wifi") && !hasKind(kinds, "ethernet")) return;
    try {
      // lastClient_ is null until the worker has been started once, so without an earlier start
      // there is nothing to resume with.
      if (ops_.getNextQueueItem() && !isProcessing_ && lastClient_) {
        appLogger().i(QStringLiteral("WiFi available - resuming downloads"));
        processQueue(lastClient_);
      }
    } catch (const std::exception& e) {
      appLogger().e(QStringLiteral("Could not resume downloads"), failureText(e));
    }
  });
}

QCoro::Task<> DownloadManagerService::processQueue(std::shared_ptr<PlexClient> client) {
  // One worker at a time. An item added meanwhile is not missed, since the running loop reads the
  // queue again on each pass.
  if (isProcessing_) {
    appLogger().d(QStringLiteral("Queue processing already in progress"));
    co_return;
  }
  QPointer<DownloadManagerService> self(this);
  // Set before the first co_await, so that a second call arriving during the suspension is turned
  // away.
  isProcessing_ = true;
  lastClient_ = client;
  rememberClient(client);
  setupConnectivityListener();
  try {
    for (;;) {
      // Asked before each item, so a change to mobile data takes effect between two transfers and
      // does not stop the running one here.
      const bool blocked = co_await shouldBlockDownload();
      if (!self) co_return;
      if (blocked) {
        appLogger().i(QStringLiteral("Pausing downloads - on cellular data with WiFi-only enabled"));
        break;
      }
      // The next item whose server has handed over a client: an item's requests go only to
      // its own server, so items of other servers wait for a call that brings their client.
      std::optional<DownloadQueueItem> next;
      std::shared_ptr<PlexClient> itemClient;
      // With A of a server without a client ahead of B of a known server, B is chosen and A stays
      // queued.
      for (const DownloadQueueItem& item : ops_.getQueueInOrder()) {
        const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(item.mediaGlobalKey);
        itemClient = parsed ? clientForServer(parsed->serverId) : std::shared_ptr<PlexClient>();
        // A key that cannot be parsed goes to the transfer, which fails it.
        if (itemClient || !parsed) {
          next = item;
          if (!itemClient) itemClient = client;
          break;
        }
      }
      if (!next) {
        appLogger().d(QStringLiteral("No more items in queue"));
        break;
      }
      // An item that is still queued and not paused after this can be picked again on the next
      // pass.
      const DownloadResult result = co_await startDownload(next->mediaGlobalKey, itemClient, *next);
      if (!self) co_return;
      if (result == DownloadResult::networkError) {
        appLogger().i(QStringLiteral("Network error - waiting 5 seconds before processing next item"));
        // Nothing sets this event, so the wait ends by its timeout and serves as a delay. It is
        // measured by clock_, so a replaced clock governs it too.
        auto never = std::make_shared<AsyncEvent>();
        co_await never->wait(std::chrono::seconds(5), clock_);
        if (!self) co_return;
      }
    }
  } catch (const std::exception& e) {
    if (self) appLogger().e(QStringLiteral("Download queue stopped"), failureText(e));
  }
  // Reached after a normal end and after an exception alike. Were the flag left set, no later call
  // could start a worker.
  if (self) isProcessing_ = false;
}

// ---- start-up recovery

int DownloadManagerService::recoverInterruptedDownloads() {
  try {
    SettingsService* settings = settings_ ? settings_ : storage_.settings();
    PreferencesStore* prefs = settings ? settings->prefs() : nullptr;
    const qint64 version = prefs ? prefs->getInt(kPathsNormalizedVersionKey).value_or(0) : 0;
    // Without a preferences store the version reads as 0 and cannot be saved, so the pass then
    // runs at each start.
    if (version < 2) {
      int normalized = 0;
      auto normal = [](const QString& path) {
        QString out = DownloadStorageService::toRelativePath(path);
        // The fallback for a path that toRelativePath leaves unchanged:
        // "/old/app/downloads/Movies/a.mkv" becomes "downloads/Movies/a.mkv". Position 0 means
        // that the path is already relative and -1 that the folder is not in it; both leave the
        // path alone.
        if (out == path) {
          const qsizetype at = path.indexOf(QLatin1String("downloads/"));
          if (at > 0) out = path.mid(at);
        }
        return out;
      };
      for (const DownloadedMediaItem& row : ops_.getAllDownloads()) {
        if (row.videoFilePath) {
          const QString updated = normal(*row.videoFilePath);
          // Written only on a real change, because updateVideoFilePath also sets the download
          // time.
          if (updated != *row.videoFilePath) {
            ops_.updateVideoFilePath(row.globalKey, updated);
            ++normalized;
          }
        }
        if (row.thumbPath) {
          const QString updated = normal(*row.thumbPath);
          if (updated != *row.thumbPath) ops_.updateArtworkPaths(row.globalKey, updated);
        }
      }
      if (normalized > 0) appLogger().i(QStringLiteral("Normalized %1 corrupted download path(s)").arg(normalized));
      // Saved after the loop, so a pass that fails midway is repeated at the next start. Paths
      // already cut are then left as they are.
      if (prefs) prefs->setInt(kPathsNormalizedVersionKey, 2);
    }

    int count = 0;
    for (const DownloadedMediaItem& row : ops_.getAllDownloads()) {
      // Just this status shows a transfer cut off by the end of the program; queued and paused
      // rows are already in a state that can be continued.
      if (row.status != qint64(DownloadStatus::downloading)) continue;
      // A stored path is written only once the whole file is in place; a file that is gone
      // since is fetched again rather than reported complete.
      const bool videoThere = row.videoFilePath && !row.videoFilePath->isEmpty() &&
                              QFileInfo(DownloadStorageService::ensureAbsolutePath(*row.videoFilePath)).isFile();
      if (videoThere) {
        appLogger().i(QStringLiteral("Recovering interrupted download as completed (video exists): %1").arg(row.globalKey));
        ops_.updateDownloadStatus(row.globalKey, DownloadStatus::completed);
        ops_.removeFromQueue(row.globalKey);
        emitProgress(row.globalKey, DownloadStatus::completed, 100);
      } else {
        appLogger().i(QStringLiteral("Recovering interrupted download (no video file): %1").arg(row.globalKey));
        ops_.updateDownloadStatus(row.globalKey, DownloadStatus::queued);
        ops_.addToQueue(row.globalKey);
        emitProgress(row.globalKey, DownloadStatus::queued, 0);
      }
      ++count;
    }
    if (count > 0) {
      // The interrupted transfer left its ".part" file; nothing else is running yet.
      for (const QString& root : {storage_.getDownloadsDirectory(), storage_.getArtworkDirectory()}) {
        QDirIterator it(root, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
          const QString part = it.next();
          if (storage_.isInsideRoots(part) && QFile::remove(part))
            appLogger().i(QStringLiteral("Removed unfinished file: %1").arg(part));
        }
      }
      appLogger().i(QStringLiteral("Recovered %1 interrupted downloads").arg(count));
    }
    // No transfer is started here. Items put back in the queue wait for a call that brings a
    // client.
    return count;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to recover interrupted downloads"), failureText(e));
    return 0;
  }
}

// ---- metadata

QCoro::Task<std::optional<qint64>> DownloadManagerService::cachedYear(QString serverId,
                                                                     std::optional<QString> ratingKey) {
  // No key, no cached record and a record without a year all give an empty result, which callers
  // pass on to the layout functions.
  if (!ratingKey) co_return std::nullopt;
  const std::optional<PlexMetadata> item = co_await PlexApiCache::instance().getMetadata(serverId, *ratingKey);
  co_return item ? item->year : std::nullopt;
}

QCoro::Task<> DownloadManagerService::cacheMetadataForOffline(QString serverId, QString ratingKey,
                                                              PlexMetadata metadata) {
  // Writing the model's JSON as text and parsing it again yields a plain nlohmann::json value,
  // whichever JSON type toJson returns.
  nlohmann::json entry = nlohmann::json::parse(metadata.toJson().dump());
  // Wraps the single record in the shape of a server answer, a MediaContainer with a one-element
  // Metadata list, and stores it under the path that getChapterThumbPaths also reads.
  nlohmann::json answer = {{"MediaContainer", {{"Metadata", nlohmann::json::array({entry})}}}};
  co_await PlexApiCache::instance().put(serverId, QStringLiteral("/library/metadata/") + ratingKey, answer);
  PlexApiCache::instance().pinForOffline(serverId, ratingKey);
}

QCoro::Task<> DownloadManagerService::saveMetadata(PlexMetadata metadata) {
  if (!metadata.serverId) {
    appLogger().w(QStringLiteral("Cannot save metadata without serverId"));
    co_return;
  }
  co_await cacheMetadataForOffline(*metadata.serverId, metadata.ratingKey, metadata);
}

QCoro::Task<> DownloadManagerService::downloadArtworkForMetadata(PlexMetadata metadata,
                                                                 std::shared_ptr<PlexClient> client) {
  if (!metadata.serverId) co_return;
  QPointer<DownloadManagerService> self(this);
  const QList<std::optional<QString>> paths{metadata.thumb, metadata.clearLogo, metadata.art};
  for (const std::optional<QString>& path : paths) {
    // The pictures are fetched one after another. The service may have gone during the previous
    // fetch, so it is checked before each call, and a picture the item lacks is skipped.
    if (!path || !self) continue;
    co_await downloadSingleArtwork(*metadata.serverId, *path, client);
  }
}
