#pragma once
// Whether the application is offline: no network, or no server online. Before its start-up
// check it assumes a network and takes the servers' state at construction; the check (which
// counts as no network when it fails or has not answered within 5 s) ends with one
// notification, and afterwards it notifies only when the offline state flips.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>

class Clock;
class ConnectivityMonitor;
class MultiServerManager;

class OfflineModeProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isOffline READ isOffline NOTIFY changed)
  Q_PROPERTY(bool hasNetworkConnection READ hasNetworkConnection NOTIFY changed)
  Q_PROPERTY(bool hasServerConnection READ hasServerConnection NOTIFY changed)

 public:
  static constexpr std::chrono::seconds kCheckLimit{5};

  // `monitor` null means the process's monitor; `clock` (tests) times the check's limit.
  explicit OfflineModeProvider(MultiServerManager& serverManager, QObject* parent = nullptr,
                               ConnectivityMonitor* monitor = nullptr, Clock* clock = nullptr);

  // Acts once (later calls return at once): checks the network, then follows its changes and the
  // servers' online flags, and notifies.
  QCoro::Task<> initialize();
  bool isInitialized() const { return initialized_; }

  bool isOffline() const { return !hasNetwork_ || !hasServer_; }
  bool hasNetworkConnection() const { return hasNetwork_; }
  bool hasServerConnection() const { return hasServer_; }

 signals:
  void changed();

 private:
  void update(bool hasNetwork, bool hasServer);
  static bool hasNetworkIn(const QStringList& kinds);

  MultiServerManager& serverManager_;
  QPointer<ConnectivityMonitor> monitor_;
  Clock* clock_;
  bool hasNetwork_ = true;
  bool hasServer_ = false;
  bool initialized_ = false;
};
