/*
 * Finds a Discord socket in the runtime folder, shakes hands on it and then exchanges
 * length-prefixed JSON frames. initialize() stores the connected socket in socket_; from then on
 * onReadyRead gathers bytes in buffer_ and passes whole frames to handleFrame, whose READY wakes
 * the waiting initialize() through the shared handshake. A socket lost before READY surfaces as an
 * exception from initialize(), one lost later as the disconnected signal. dispose() sets
 * disposed_, which is not reset, so each connection takes a new client.
 */
#include "services/discord_ipc_client.h"

#include "utils/async_event.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>
#include <QCoro/QCoroLocalSocket>
#include <sys/stat.h>

using namespace std::chrono_literals;

struct DiscordIpcClient::Handshake {
  AsyncEvent answered;
  bool ok = false;
};

DiscordIpcClient::DiscordIpcClient(QString clientId, QString runtimeDir, uid_t ownerUid, QObject* parent)
    : QObject(parent), clientId_(std::move(clientId)), runtimeDir_(std::move(runtimeDir)), ownerUid_(ownerUid) {}

DiscordIpcClient::~DiscordIpcClient() { dispose(); }

QStringList DiscordIpcClient::candidateSockets() const {
  QStringList out;
  if (runtimeDir_.isEmpty()) return out;
  for (int i = 0; i < 10; ++i) {
    const QString path = QDir(runtimeDir_).filePath(QStringLiteral("discord-ipc-%1").arg(i));
    struct stat info {};
    // lstat: a link is refused, wherever it points.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ownerUid_) continue;
    out << path;
  }
  return out;
}

QCoro::Task<> DiscordIpcClient::initialize() {
  QPointer<DiscordIpcClient> self(this);
  for (const QString& path : candidateSockets()) {
    // Owned by the client only once connected: the wait rests on the socket's own signals, so
    // it must outlive a client that goes meanwhile.
    auto* socket = new QLocalSocket();
    // Each candidate gets 2 s, so ten that never accept would hold the caller for about 20 s.
    const bool connected = co_await qCoro(socket).connectToServer(path, QIODevice::ReadWrite, 2s);
    if (!self || !connected) {
      socket->deleteLater();
      if (!self) co_return;
      continue;
    }
    socket->setParent(this);
    socket_ = socket;
    buffer_.clear();
    connect(socket, &QLocalSocket::readyRead, this, &DiscordIpcClient::onReadyRead);
    connect(socket, &QLocalSocket::disconnected, this, &DiscordIpcClient::onSocketGone);
    const auto waiting = std::make_shared<Handshake>();
    handshake_ = waiting;
    send(handshake, {{"v", 1}, {"client_id", clientId_.toStdString()}});
    const bool answered = co_await waiting->answered.wait(10s);
    if (!self) co_return;
    // dispose() or a lost socket may already have taken handshake_, so only this call's own one is
    // cleared.
    if (handshake_ == waiting) handshake_.reset();
    if (answered && waiting->ok) co_return;
    // A socket that connects but gives no READY within 10 s ends the search; later candidates are
    // not tried.
    dispose();
    throw std::runtime_error("Discord did not answer the handshake");
  }
  throw std::runtime_error("Discord is not running");
}

void DiscordIpcClient::finishHandshake(bool ok) {
  // Taking the pointer out first turns a second call, such as dispose() after READY, into a no-op.
  const std::shared_ptr<Handshake> waiting = std::exchange(handshake_, nullptr);
  if (!waiting) return;
  // Written before the event is set, because the waiter reads it once it wakes.
  waiting->ok = ok;
  waiting->answered.set();
}

void DiscordIpcClient::send(quint32 opcode, const nlohmann::json& payload) {
  if (!socket_ || socket_->state() != QLocalSocket::ConnectedState) throw std::runtime_error("Not connected to Discord");
  const std::string body = payload.dump();
  // The length counts the JSON bytes only: opcode 1 with a 20-byte body gives 01 00 00 00 14 00 00
  // 00 and then the body, 28 bytes in all.
  QByteArray frame(8, 0);
  qToLittleEndian<quint32>(opcode, frame.data());
  qToLittleEndian<quint32>(quint32(body.size()), frame.data() + 4);
  frame.append(body.data(), qsizetype(body.size()));
  socket_->write(frame);
  socket_->flush();
}

QCoro::Task<> DiscordIpcClient::setActivity(nlohmann::json activity) {
  nlohmann::json args = {{"pid", QCoreApplication::applicationPid()}};
  // A null activity leaves the key out of the arguments, which is how clearActivity() removes the
  // presence.
  if (!activity.is_null()) args["activity"] = std::move(activity);
  send(frame, {{"cmd", "SET_ACTIVITY"},
               {"args", std::move(args)},
               {"nonce", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}});
  co_return;
}

QCoro::Task<> DiscordIpcClient::clearActivity() { return setActivity(nullptr); }

void DiscordIpcClient::dispose() {
  disposed_ = true;
  ready_ = false;
  // A handshake still waiting ends now, unanswered.
  finishHandshake(false);
  if (socket_) {
    // Cut before abort(), whose disconnected signal would otherwise call onSocketGone.
    socket_->disconnect(this);
    if (socket_->state() == QLocalSocket::ConnectedState) {
      try {
        // send() flushes, so the close frame is handed over before abort() drops what is still
        // queued. The destructor runs this too, so nothing may be thrown out of it.
        send(close, nlohmann::json::object());
      } catch (...) {
      }
    }
    socket_->abort();
    socket_->deleteLater();
  }
  socket_.clear();
}

void DiscordIpcClient::onReadyRead() {
  if (!socket_) return;
  buffer_.append(socket_->readAll());
  // One read may bring several frames or part of one; an incomplete frame stays in buffer_ for the
  // next readyRead.
  while (buffer_.size() >= 8) {
    const quint32 opcode = qFromLittleEndian<quint32>(buffer_.constData());
    const quint32 length = qFromLittleEndian<quint32>(buffer_.constData() + 4);
    // Checked before waiting for the body, so a bogus length cannot make the buffer grow; it also
    // keeps 8 + length far from overflowing.
    if (length > quint32(kMaxFrameBytes)) {
      emit error(QStringLiteral("Discord sent an oversized frame"));
      onSocketGone();
      return;
    }
    if (buffer_.size() < qsizetype(8 + length)) return;
    const QByteArray payload = buffer_.mid(8, length);
    buffer_.remove(0, 8 + length);
    handleFrame(opcode, payload);
    // The frame may have closed the socket, directly or through a slot, and the bytes left belong
    // to that dead connection.
    if (!socket_) return;
  }
}

void DiscordIpcClient::handleFrame(quint32 opcode, const QByteArray& payload) {
  // With exceptions off, malformed JSON yields a discarded value, which fails the is_object() test
  // below.
  const nlohmann::json body = nlohmann::json::parse(payload.constData(), payload.constData() + payload.size(), nullptr,
                                                    false);
  switch (opcode) {
    case frame: {
      if (!body.is_object()) return;
      const auto evtField = body.find("evt");
      const std::string evt = evtField != body.end() && evtField->is_string() ? evtField->get<std::string>() : std::string();
      // A repeated READY is ignored, so readyReceived fires once per connection.
      if (evt == "READY" && !ready_) {
        ready_ = true;
        finishHandshake(true);
        emit readyReceived();
      } else if (evt == "ERROR") {
        const auto data = body.find("data");
        std::string message = "error";
        if (data != body.end() && data->is_object() && data->contains("message") && (*data)["message"].is_string())
          message = (*data)["message"].get<std::string>();
        emit error(QString::fromStdString(message));
      }
      return;
    }
    case ping:
      try {
        send(pong, body.is_discarded() ? nlohmann::json::object() : body);
      } catch (...) {
      }
      return;
    case close:
      onSocketGone();
      return;
    default:
      return;
  }
}

void DiscordIpcClient::onSocketGone() {
  if (disposed_) return;
  // Remembered before the reset, since it decides between failing the handshake and emitting
  // disconnected.
  const bool wasReady = ready_;
  ready_ = false;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_.clear();
  }
  if (!wasReady) {
    finishHandshake(false);
    return;
  }
  emit disconnected();
}
