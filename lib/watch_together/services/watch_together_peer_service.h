#pragma once
// One peer's WebSocket connection to the watch-together relay: creates or joins a room, sends
// and receives sync messages inside relay frames, keeps the socket alive and restores the
// room after the socket is lost (three attempts, 2, 4 and 6 s apart).
#include "watch_together/models/peer_error.h"
#include "watch_together/models/sync_message.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class Clock;
class ClockTimer;
class QWebSocket;
class QUrl;

class WatchTogetherPeerService : public QObject {
  Q_OBJECT
 public:
  // Gives the relay's address each time a socket opens; the default reads the stored setting
  // "watch_together_relay_url", else the address the build was configured with.
  using AddressSource = std::function<QString()>;

  explicit WatchTogetherPeerService(AddressSource address = {}, Clock* clock = nullptr, QObject* parent = nullptr);
  ~WatchTogetherPeerService() override;

  static QString configuredRelayAddress();
  // The address as a URL the connection may use: wss://, or ws:// to a loopback host only.
  static std::optional<QUrl> usableRelayUrl(const QString& address);
  // Whether the deployment names a usable relay at all.
  static bool isRelayConfigured();

  // The longest a peer's reconnect attempts take before they are spent: their delays (2, 4 and
  // 6 s) and a set-up bound for each.
  static constexpr std::chrono::milliseconds kReconnectWindow{(2 + 4 + 6 + 3 * 10) * 1000};

  // The incoming frame size the connection accepts; larger ones close the socket.
  static constexpr qint64 kMaxIncomingFrameBytes = 64 * 1024;

  QCoro::Task<QString> createSession();
  QCoro::Task<> joinSession(QString code);
  void broadcast(const SyncMessage& message);
  void sendTo(const QString& peerId, const SyncMessage& message);
  QCoro::Task<> disconnect();
  void dispose();

  // One text frame as the relay sent it, handled as the socket's listener handles it: what
  // strangers who know a code can make arrive (a fuzz target feeds it any bytes).
  void receiveFrame(const QString& text);
  // At most this many other peers are kept; a room announcing more is not believed.
  static constexpr int kMaxPeers = 64;

  std::optional<QString> peerId() const { return peerId_; }
  std::optional<QString> sessionId() const { return sessionId_; }
  QStringList peers() const { return peers_; }
  // Whether the socket of a set-up session is lost and its room is being restored: the peers
  // it reports gone meanwhile have not left, and its errors do not end the session.
  bool isReconnecting() const { return reconnecting_; }

 signals:
  void onPeerConnected(const QString& peerId);
  void onPeerDisconnected(const QString& peerId);
  // `from` is the relay's word on the sending socket; empty when the frame named nobody.
  void onMessageReceived(const SyncMessage& message, const QString& from);
  void onError(const PeerError& error);
  // The room is restored after a lost socket, with the same ids.
  void onReconnected();

 private:
  class SetupSignal;
  class OpenWait;

  QCoro::Task<QWebSocket*> openSocket();
  QCoro::Task<> awaitSetup(std::shared_ptr<SetupSignal> setup, QString timeoutMessage);
  QCoro::Task<> setUp(QString frameType, QString timeoutMessage);
  void listen(QWebSocket* socket, const std::shared_ptr<SetupSignal>& setup);
  void cancelSubscription();
  void startKeepAlive();
  void restartPongTimer();
  void handleFrame(const QString& text, const std::shared_ptr<SetupSignal>& setup);
  void handleSocketError(QWebSocket* socket, const std::shared_ptr<SetupSignal>& setup);
  void handleSocketClosed(const std::shared_ptr<SetupSignal>& setup);
  void closedSocketHandling();
  void scheduleReconnect();
  QCoro::Task<> runReconnect(int generation);
  void sendFrame(const QString& text);
  void addPeer(const QString& id);
  QString hostPeerId() const;

  AddressSource address_;
  Clock* clock_;
  QPointer<QWebSocket> socket_;
  QList<QMetaObject::Connection> subscription_;
  QStringList peers_;
  std::optional<QString> sessionId_;
  std::optional<QString> peerId_;
  bool createdHere_ = false;
  bool established_ = false;
  bool reconnecting_ = false;
  int reconnectCount_ = 0;
  int generation_ = 0;
  std::unique_ptr<ClockTimer> reconnectTimer_;
  std::unique_ptr<ClockTimer> pingTimer_;
  std::unique_ptr<ClockTimer> pongTimer_;
  std::shared_ptr<SetupSignal> setup_;
};
