#pragma once
// Presence on the Discord desktop client. initialize, once, connects only when the setting
// enable_discord_rpc is on and the build carries a client id (a deployment setting).
#include <QObject>
#include <QCoro/QCoroTask>

class DiscordRPCService : public QObject {
  Q_OBJECT
 public:
  static DiscordRPCService& instance();
  static QString clientId() { return QStringLiteral(ORBEL_DISCORD_CLIENT_ID); }

  QCoro::Task<> initialize();
  bool isInitialized() const { return initialized_; }
  bool isEnabled() const { return enabled_; }
  bool isConnected() const { return connected_; }

 private:
  DiscordRPCService() = default;
  // Opens the client's local socket; the presence protocol comes with the player engine.
  QCoro::Task<> connectToClient();

  bool initialized_ = false;
  bool enabled_ = false;
  bool connected_ = false;
};
