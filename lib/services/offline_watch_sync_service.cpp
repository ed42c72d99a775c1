#include "services/offline_watch_sync_service.h"

#include "providers/offline_mode_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "database/app_database.h"
#include "utils/app_logger.h"

#include <QDateTime>
#include <QPointer>

OfflineWatchSyncService::OfflineWatchSyncService(AppDatabase& database, MultiServerManager& serverManager,
                                                 QObject* parent)
    : QObject(parent), database_(database), serverManager_(serverManager) {}

void OfflineWatchSyncService::startConnectivityMonitoring(OfflineModeProvider* holder) {
  if (offlineModeListener_) disconnect(offlineModeListener_);
  offlineMode_ = holder;
  if (holder)
    offlineModeListener_ =
        connect(holder, &OfflineModeProvider::changed, this, &OfflineWatchSyncService::onConnectivityChanged);
}

void OfflineWatchSyncService::onConnectivityChanged() {
  if (!offlineMode_ || !offlineMode_->hasNetworkConnection() || !offlineMode_->hasServerConnection()) return;
  appLogger().i(QStringLiteral("Connectivity restored - starting bidirectional watch sync"));
  startSync();
}

void OfflineWatchSyncService::onAppResumed() {
  if (offlineMode_ && offlineMode_->isOffline()) return;
  appLogger().d(QStringLiteral("App resumed - checking sync"));
  startSync();
}

void OfflineWatchSyncService::onServersConnected() {
  if (serversConnectedSeen_) return;
  serversConnectedSeen_ = true;
  if (offlineMode_ && (!offlineMode_->hasNetworkConnection() || !offlineMode_->hasServerConnection())) return;
  appLogger().i(QStringLiteral("Servers connected - performing startup sync"));
  startSync();
}

void OfflineWatchSyncService::startSync(bool forcePull) {
  if (syncing_) return;
  bidirectionalSync(forcePull);
}

QCoro::Task<> OfflineWatchSyncService::bidirectionalSync(bool forcePull) {
  syncing_ = true;
  emit syncStarted();
  // The push of queued actions and the pull of watch states come with the offline queue; the
  // pull interval is kept here already.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const bool pullDue = forcePull || now - lastPullMs_ >= std::chrono::milliseconds(kPullInterval).count();
  if (pullDue) lastPullMs_ = now;
  syncing_ = false;
  co_return;
}

void OfflineWatchSyncService::queueWatchAction(const QString& actionType, const QString& ratingKey,
                                               const QString& serverId) {
  database_.insertWatchAction(actionType, ratingKey, serverId);
  appLogger().d(QStringLiteral("Queued offline %1: %2:%3").arg(actionType, serverId, ratingKey));
  emit changed();
}

void OfflineWatchSyncService::queueProgressUpdate(qint64 duration, const QString& ratingKey, const QString& serverId,
                                                  qint64 viewOffset) {
  const double fraction = duration != 0 ? double(viewOffset) / double(duration) : 0.0;
  database_.upsertProgressAction(serverId, ratingKey, viewOffset, duration, duration != 0 && fraction >= 0.9);
  appLogger().d(QStringLiteral("Queued offline progress: %1:%2 at %3s / %4s (%5%)")
                    .arg(serverId, ratingKey)
                    .arg(qRound64(viewOffset / 1000.0))
                    .arg(qRound64(duration / 1000.0))
                    .arg(fraction * 100.0, 0, 'f', 1));
  emit changed();
}
