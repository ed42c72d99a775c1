#pragma once
// A client of the Discord desktop client's local rich-presence socket
// ($XDG_RUNTIME_DIR/discord-ipc-N): frames of a little-endian opcode and length followed by
// JSON. It connects only to a socket directly inside the given runtime folder that is a
// socket (not a link) and belongs to this user, so another local user cannot pose as
// Discord and collect what we send.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <qcoro/qcorotask.h>

class QLocalSocket;

class DiscordIpcClient : public QObject {
  Q_OBJECT
 public:
  enum Opcode : quint32 { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

  // `ownerUid` is the user the socket must belong to (this process's user).
  DiscordIpcClient(QString clientId, QString runtimeDir, uid_t ownerUid, QObject* parent = nullptr);
  ~DiscordIpcClient() override;

  // Opens the first usable socket, sends the handshake (protocol version 1) and waits until
  // Discord answers READY. Throws when no Discord answers.
  QCoro::Task<> initialize();
  // SET_ACTIVITY with this process's id; a null activity clears it.
  QCoro::Task<> setActivity(nlohmann::json activity);
  QCoro::Task<> clearActivity();
  // Closes the socket; no signals afterwards.
  void dispose();

  bool isReady() const { return ready_; }
  // The socket `initialize` may use: discord-ipc-0..9 in the runtime folder that pass the
  // ownership checks, in that order.
  QStringList candidateSockets() const;

  static constexpr int kMaxFrameBytes = 64 * 1024;

 signals:
  void readyReceived();
  void disconnected();
  void error(const QString& message);

 private:
  // The handshake in progress, shared with the initialize() that waits for it: that wait may
  // outlive the client, so it rests on the handshake's own event, not on a signal of the client.
  struct Handshake;
  // Ends the handshake in progress: true on READY, false when the socket or the client goes.
  void finishHandshake(bool ok);

  void send(quint32 opcode, const nlohmann::json& payload);
  void onReadyRead();
  void handleFrame(quint32 opcode, const QByteArray& payload);
  void onSocketGone();

  QString clientId_;
  QString runtimeDir_;
  uid_t ownerUid_;
  QPointer<QLocalSocket> socket_;
  QByteArray buffer_;
  bool ready_ = false;
  std::shared_ptr<Handshake> handshake_;
  bool disposed_ = false;
};
