/*
 * Accepts local socket clients, cuts their byte stream into frames, logs them and answers
 * handshakes and commands. onConnection ties each new socket to onReadyRead, which gathers bytes
 * in a buffer per socket and replies through write. activities and lastHandshake read the shared
 * log, which dropClients and stop leave as it is, so frames from before a reconnect can still be
 * checked.
 */
#include "fake_discord_server.h"

#include <QFile>
#include <QtEndian>

namespace testing_support {

FakeDiscordServer::FakeDiscordServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QLocalServer::newConnection, this, &FakeDiscordServer::onConnection);
}

FakeDiscordServer::~FakeDiscordServer() { stop(); }

bool FakeDiscordServer::start(const QString& path) {
  // On Unix a socket file left by an earlier run would make listen fail.
  QFile::remove(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(path);
}

void FakeDiscordServer::stop() {
  dropClients();
  server_.close();
}

void FakeDiscordServer::dropClients() {
  for (const auto& client : clients_)
    if (client) client->abort();
  clients_.clear();
}

QList<nlohmann::json> FakeDiscordServer::activities() const {
  QList<nlohmann::json> out;
  for (const auto& frame : frames_)
    if (frame.opcode == 1 && frame.body.value("cmd", "") == "SET_ACTIVITY")
      out << frame.body["args"].value("activity", nlohmann::json());
  return out;
}

nlohmann::json FakeDiscordServer::lastHandshake() const {
  // Searches from the newest frame back, so after a reconnect the latest handshake wins. The
  // result is null when none arrived.
  for (auto it = frames_.crbegin(); it != frames_.crend(); ++it)
    if (it->opcode == 0) return it->body;
  return {};
}

void FakeDiscordServer::onConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    ++connections_;
    clients_ << socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void FakeDiscordServer::write(QLocalSocket* socket, quint32 opcode, const nlohmann::json& body) {
  const std::string text = body.dump();
  // Eight header bytes, then the JSON. The length counts only the JSON bytes: a body of {} gives
  // length 2 and a frame of 10 bytes.
  QByteArray frame(8, 0);
  qToLittleEndian<quint32>(opcode, frame.data());
  qToLittleEndian<quint32>(quint32(text.size()), frame.data() + 4);
  frame.append(text.data(), qsizetype(text.size()));
  socket->write(frame);
}

void FakeDiscordServer::onReadyRead(QLocalSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer.append(socket->readAll());
  while (buffer.size() >= 8) {
    const quint32 opcode = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
    // A partial frame stays buffered for the next readyRead: with length 20, nothing is consumed
    // until 28 bytes are there.
    if (buffer.size() < qsizetype(8 + length)) return;
    DiscordFrame frame{opcode, nlohmann::json::parse(buffer.mid(8, length).toStdString(), nullptr, false)};
    buffer.remove(0, 8 + length);
    frames_ << frame;
    if (opcode == 0 && answerReady)
      write(socket, 1, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}});
    if (opcode == 1)
      write(socket, 1, {{"cmd", frame.body.value("cmd", "")}, {"evt", nullptr}, {"nonce", frame.body.value("nonce", "")}});
    emit frameReceived();
  }
}

}  // namespace testing_support
