#include "services/offline_watch_sync_service.h"

#include "providers/offline_mode_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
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
