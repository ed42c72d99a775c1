#include "providers/offline_mode_provider.h"

#include "services/connectivity_monitor.h"
#include "services/multi_server_manager.h"

OfflineModeProvider::OfflineModeProvider(MultiServerManager& serverManager, QObject* parent)
    : QObject(parent), serverManager_(serverManager), hasServer_(!serverManager.onlineServerIds().isEmpty()) {}

QCoro::Task<> OfflineModeProvider::initialize() {
  if (initialized_) co_return;
  initialized_ = true;
  ConnectivityMonitor* monitor = ConnectivityMonitor::instance();
  connect(monitor, &ConnectivityMonitor::kindsChanged, this, &OfflineModeProvider::takeKinds);
  connect(&serverManager_, &MultiServerManager::statusChanged, this, [this](const ServerStatusMap&) {
    update(hasNetwork_, !serverManager_.onlineServerIds().isEmpty());
  });
  hasNetwork_ = !monitor->currentKinds().contains(QStringLiteral("none"));
  hasServer_ = !serverManager_.onlineServerIds().isEmpty();
  emit changed();
}

void OfflineModeProvider::takeKinds(const QStringList& kinds) {
  update(!kinds.contains(QStringLiteral("none")), hasServer_);
}

void OfflineModeProvider::update(bool hasNetwork, bool hasServer) {
  const bool wasOffline = isOffline();
  hasNetwork_ = hasNetwork;
  hasServer_ = hasServer;
  if (wasOffline != isOffline()) emit changed();
}
