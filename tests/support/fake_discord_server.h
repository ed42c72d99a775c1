#pragma once
// A stand-in for the Discord desktop client's rich-presence socket: a local socket server at
// "<folder>/discord-ipc-N" that reads frames (little-endian opcode and length, then JSON),
// answers the handshake with a READY dispatch, records every frame, and can drop its clients.
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <nlohmann/json.hpp>

namespace testing_support {

struct DiscordFrame {
  quint32 opcode = 0;
  nlohmann::json body;
};

class FakeDiscordServer : public QObject {
  Q_OBJECT
 public:
  explicit FakeDiscordServer(QObject* parent = nullptr);
  ~FakeDiscordServer() override;

  // Listens at `path` (a full socket path). False on failure.
  bool start(const QString& path);
  void stop();
  // Closes every open connection (Discord quitting).
  void dropClients();

  bool answerReady = true;

  int connectionCount() const { return connections_; }
  const QList<DiscordFrame>& frames() const { return frames_; }
  // The "activity" of every SET_ACTIVITY frame in order (null for a clear).
  QList<nlohmann::json> activities() const;
  nlohmann::json lastHandshake() const;

 signals:
  void frameReceived();

 private:
  void onConnection();
  void onReadyRead(QLocalSocket* socket);
  static void write(QLocalSocket* socket, quint32 opcode, const nlohmann::json& body);

  QLocalServer server_;
  QList<QPointer<QLocalSocket>> clients_;
  QHash<QLocalSocket*, QByteArray> buffers_;
  QList<DiscordFrame> frames_;
  int connections_ = 0;
};

}  // namespace testing_support
