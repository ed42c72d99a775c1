#pragma once
// Whether the application is offline: no network, or no server online. Counts as having network
// until its first check; takes its server flag from the server manager. Notifies when the
// offline state flips (and once when initialised).
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>

class MultiServerManager;

class OfflineModeProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isOffline READ isOffline NOTIFY changed)
  Q_PROPERTY(bool hasNetworkConnection READ hasNetworkConnection NOTIFY changed)
  Q_PROPERTY(bool hasServerConnection READ hasServerConnection NOTIFY changed)

 public:
  explicit OfflineModeProvider(MultiServerManager& serverManager, QObject* parent = nullptr);

  // Acts once (later calls return at once): checks the network, follows its changes and the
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
  void takeKinds(const QStringList& kinds);

  MultiServerManager& serverManager_;
  bool hasNetwork_ = true;
  bool hasServer_ = false;
  bool initialized_ = false;
};
