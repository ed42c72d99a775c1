/*
 * Combines a network flag and a server flag into one offline answer. The start-up check waits for
 * the monitor's network kinds up to a limit, and only then are both sources connected. From there
 * each event brings one new flag to update, which keeps the other and compares the combined answer
 * before and after.
 */
#include "providers/offline_mode_provider.h"

#include "services/connectivity_monitor.h"
#include "services/multi_server_manager.h"
#include "utils/async_event.h"

#include <QPointer>
#include <memory>

OfflineModeProvider::OfflineModeProvider(MultiServerManager& serverManager, QObject* parent,
                                         ConnectivityMonitor* monitor, Clock* clock)
    : QObject(parent),
      serverManager_(serverManager),
      monitor_(monitor ? monitor : ConnectivityMonitor::instance()),
      clock_(clock),
      hasServer_(!serverManager.onlineServerIds().isEmpty()) {}

bool OfflineModeProvider::hasNetworkIn(const QStringList& kinds) {
  // An empty list and one that contains "none" both mean no network, even if "none" stands beside
  // other kinds.
  return !kinds.isEmpty() && !kinds.contains(QStringLiteral("none"));
}

QCoro::Task<> OfflineModeProvider::initialize() {
  if (initialized_) co_return;
  // Set before the wait, so a second call made during the check cannot connect the signals twice.
  initialized_ = true;
  QPointer<OfflineModeProvider> self(this);

  // The check's answer, if it comes within the limit; a late answer is dropped.
  struct Check {
    AsyncEvent answered;
    QStringList kinds;
  };
  auto check = std::make_shared<Check>();
  if (monitor_) {
    // The weak pointer finds nothing once the coroutine has ended, so a late answer has no kinds
    // to write to.
    monitor_->check([weak = std::weak_ptr<Check>(check)](const QStringList& kinds) {
      if (auto c = weak.lock(); c && !c->answered.isSet()) {
        c->kinds = kinds;
        c->answered.set();
      }
    });
  }
  const bool answered = monitor_ && co_await check->answered.wait(kCheckLimit, clock_);
  if (!self) co_return;
  hasNetwork_ = answered && hasNetworkIn(check->kinds);
  // Read again because statusChanged is not connected yet, and servers may have come or gone
  // during the check.
  hasServer_ = !serverManager_.onlineServerIds().isEmpty();

  if (monitor_)
    connect(monitor_, &ConnectivityMonitor::kindsChanged, this,
            [this](const QStringList& kinds) { update(hasNetworkIn(kinds), hasServer_); });
  connect(&serverManager_, &MultiServerManager::statusChanged, this, [this](const ServerStatusMap& status) {
    bool anyOnline = false;
    for (const auto& entry : status) anyOnline = anyOnline || entry.second;
    update(hasNetwork_, anyOnline);
  });
  emit changed();
}

void OfflineModeProvider::update(bool hasNetwork, bool hasServer) {
  const bool wasOffline = isOffline();
  hasNetwork_ = hasNetwork;
  hasServer_ = hasServer;
  // With no server online, losing the network changes a flag but not the answer, so nothing is
  // emitted.
  if (wasOffline != isOffline()) emit changed();
}
