#pragma once
// A stand-in for the watch-together relay on 127.0.0.1: rooms keyed by session code, "create"
// and "join" answered with "created" / "joined", "broadcast" to every other socket of the room
// and "sendTo" one named peer as "message" frames naming the sender in "from", "peerJoined" /
// "peerLeft" to the others, and "pong" for "ping". Knobs make it silent, refuse set-ups, drop
// its sockets, ignore pings, answer unknown rooms, refuse duplicate ids, delay forwarding on a
// test clock and inject frames; every frame it gets is recorded.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class Clock;
class ClockTimer;

namespace testing_support {

struct RelayFrame {
  QString peerId;  // the socket's peer id, empty before its create or join
  nlohmann::json frame;
  QString text;  // as it arrived
};

class FakeRelayServer : public QObject {
  Q_OBJECT
 public:
  explicit FakeRelayServer(QObject* parent = nullptr);
  ~FakeRelayServer() override;

  bool start();
  quint16 port() const;
  // "ws://127.0.0.1:<port>/relay".
  QString address() const;

  // Accept sockets but answer nothing at all.
  bool silent = false;
  // Answer every create and join with an "error" frame; code or message left out when empty.
  bool refuseSetup = false;
  QString errorCode = QStringLiteral("refused");
  QString errorMessage = QStringLiteral("Set-up refused");
  // Close every new socket as soon as it is accepted.
  bool dropNewSockets = false;
  // Close every new connection before its WebSocket handshake is answered.
  bool closeBeforeHandshake = false;
  bool ignorePings = false;
  // Refuse a join or create whose peer id is already in the room (else the newer socket wins).
  bool refuseDuplicateIds = false;
  // Forward "message" frames after this many ms on `clock` (null: at once); frames to one
  // peer keep their order, as one socket delivers them.
  std::function<qint64()> forwardDelay;
  Clock* clock = nullptr;

  // Closes every open socket (the relay going away).
  void dropAll();
  // Ends the socket of `peerId`: closed in order, or cut off (`reset`) without a close frame.
  void drop(const QString& peerId, bool reset);
  // Sends a raw frame to the socket of `peerId` (every socket when empty).
  void sendRaw(const QString& peerId, const nlohmann::json& frame);

  // The flush before checking that no peer did something: what the caller's code has queued
  // runs, then a probe socket of the relay's own (neither counted nor in any room, answered even
  // when silent) pings and waits for the pong, so what reached the relay before it has been
  // handled. False when no answer came.
  bool flush();

  const QList<RelayFrame>& frames() const { return frames_; }
  QList<nlohmann::json> framesOfType(const QString& type) const;
  // The sync-message payloads (as JSON) forwarded to `peerId`, in order.
  QList<nlohmann::json> payloadsTo(const QString& peerId) const;
  // The same payloads as the texts the sender wrote.
  QStringList payloadTextsTo(const QString& peerId) const;
  int socketCount() const;
  int connectionCount() const { return connections_; }
  // "message" frames written to sockets so far; frames still held by a delay are not counted.
  int deliveredMessages() const { return delivered_; }
  int pendingMessages() const { return pending_; }
  QStringList roomMembers(const QString& code) const;

 signals:
  void frameReceived();

 private:
  struct Client {
    QPointer<QWebSocket> socket;
    QString peerId;
    QString room;
  };
  void onConnection();
  void onText(QWebSocket* socket, const QString& text);
  void onGone(QWebSocket* socket);
  void setUp(Client& client, const nlohmann::json& frame, bool create);
  void deliver(const QString& room, const QString& to, const QString& from, const nlohmann::json& payload);
  static void write(QWebSocket* socket, const nlohmann::json& frame);
  Client* clientOf(QWebSocket* socket);
  QWebSocket* socketOf(const QString& room, const QString& peerId) const;

  QTcpServer tcp_;
  QWebSocketServer server_;
  QList<Client> clients_;
  QList<RelayFrame> frames_;
  QList<std::pair<QString, nlohmann::json>> sent_;  // (to, payload)
  std::vector<std::pair<std::shared_ptr<bool>, std::unique_ptr<ClockTimer>>> delayed_;  // (sent, timer)
  QHash<QString, qint64> lastDue_;  // per target: when its latest delayed frame goes
  int connections_ = 0;
  int delivered_ = 0;
  int pending_ = 0;
};

}  // namespace testing_support
