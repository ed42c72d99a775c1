/*
 * Runs a WebSocket relay inside the test process: tcp_ accepts a connection and hands it to
 * server_, which does the handshake and passes the socket on to onConnection(). From there
 * onText() records the incoming frame, then sets the peer up in a room, forwards a payload through
 * deliver() or answers a ping. Rooms have no storage of their own: a room is the set of clients_
 * entries with a live socket and its code. Entries stay in clients_ after their socket is gone, so
 * a disconnect during a loop over the list does not disturb it.
 */
#include "fake_relay_server.h"

#include "lib/utils/clock.h"

#include "posted_work.h"

#include <QHostAddress>
#include <QSignalSpy>

namespace testing_support {

namespace {
constexpr auto kProbePath = QLatin1String("/flush-probe");
}

FakeRelayServer::FakeRelayServer(QObject* parent)
    : QObject(parent), server_(QStringLiteral("fake-relay"), QWebSocketServer::NonSecureMode) {
  // server_ never listens itself; it gets its sockets through handleConnection() below, and this
  // signal comes once the handshake is complete.
  connect(&server_, &QWebSocketServer::newConnection, this, &FakeRelayServer::onConnection);
  // Connections come in here first, so one can be closed before its handshake.
  connect(&tcp_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
      if (closeBeforeHandshake) {
        ++connections_;
        socket->abort();
        socket->deleteLater();
        continue;
      }
      server_.handleConnection(socket);
    }
  });
}

FakeRelayServer::~FakeRelayServer() {
  // Timers go first, because their callbacks capture this and would write to the sockets deleted
  // below.
  delayed_.clear();
  for (auto& c : clients_)
    if (c.socket) {
      // Without this, abort() would trigger onGone(), which writes peerLeft to the remaining peers
      // and schedules a second delete.
      c.socket->disconnect(this);
      c.socket->abort();
      delete c.socket;
    }
  server_.close();
  tcp_.close();
}

bool FakeRelayServer::start() { return tcp_.listen(QHostAddress::LocalHost, 0); }
quint16 FakeRelayServer::port() const { return tcp_.serverPort(); }
QString FakeRelayServer::address() const { return QStringLiteral("ws://127.0.0.1:%1/relay").arg(port()); }

void FakeRelayServer::onConnection() {
  while (QWebSocket* socket = server_.nextPendingConnection()) {
    // The probe is sorted out before the counter and dropNewSockets, so flush() works under that
    // knob and under silent; its pong comes from this lambda, not from onText().
    if (socket->requestUrl().path() == kProbePath) {
      connect(socket, &QWebSocket::textMessageReceived, socket,
              [socket] { socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}")); });
      connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      continue;
    }
    ++connections_;
    if (dropNewSockets) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    clients_.append(Client{socket, {}, {}});
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onGone(socket); });
  }
}

FakeRelayServer::Client* FakeRelayServer::clientOf(QWebSocket* socket) {
  for (auto& c : clients_)
    if (c.socket == socket) return &c;
  return nullptr;
}

QWebSocket* FakeRelayServer::socketOf(const QString& room, const QString& peerId) const {
  for (const auto& c : clients_)
    if (c.socket && c.room == room && c.peerId == peerId) return c.socket;
  return nullptr;
}

QStringList FakeRelayServer::roomMembers(const QString& code) const {
  QStringList out;
  for (const auto& c : clients_)
    if (c.socket && c.room == code) out << c.peerId;
  return out;
}

// A closing socket stays in clients_ until its disconnected signal, so its state is checked as
// well as the pointer.
int FakeRelayServer::socketCount() const {
  int n = 0;
  for (const auto& c : clients_)
    if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

void FakeRelayServer::write(QWebSocket* socket, const nlohmann::json& frame) {
  if (socket) socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

void FakeRelayServer::onText(QWebSocket* socket, const QString& text) {
  Client* client = clientOf(socket);
  if (!client) return;
  nlohmann::json frame;
  try {
    frame = nlohmann::json::parse(text.toStdString());
  } catch (...) {
    // Text that is not JSON is kept as a JSON string, so it is still recorded, then ignored for
    // not being an object.
    frame = nlohmann::json(text.toStdString());
  }
  frames_.append(RelayFrame{client->peerId, frame, text});
  emit frameReceived();
  if (silent || !frame.is_object() || !frame.contains("type")) return;
  const std::string type = frame.value("type", "");
  if (type == "create" || type == "join") {
    setUp(*client, frame, type == "create");
  } else if (type == "broadcast" && !client->room.isEmpty()) {
    for (const auto& other : clients_)
      if (other.socket && other.room == client->room && other.socket != socket)
        deliver(client->room, other.peerId, client->peerId, frame.value("payload", nlohmann::json()));
  } else if (type == "sendTo" && !client->room.isEmpty()) {
    deliver(client->room, QString::fromStdString(frame.value("to", "")), client->peerId,
            frame.value("payload", nlohmann::json()));
  } else if (type == "ping" && !ignorePings) {
    write(socket, {{"type", "pong"}});
  }
}

// Checks run in order: refuseSetup, an empty room on a join, a taken id. A refusal sends an error
// frame and leaves the socket open with its room unchanged. A create for a room that has members
// simply adds one more.
void FakeRelayServer::setUp(Client& client, const nlohmann::json& frame, bool create) {
  const QString room = QString::fromStdString(frame.value("sessionId", ""));
  const QString peerId = QString::fromStdString(frame.value("peerId", ""));
  const auto refuse = [&](const QString& code, const QString& message) {
    nlohmann::json error{{"type", "error"}};
    if (!code.isEmpty()) error["code"] = code.toStdString();
    if (!message.isEmpty()) error["message"] = message.toStdString();
    write(client.socket, error);
  };
  if (refuseSetup) return refuse(errorCode, errorMessage);
  const QStringList members = roomMembers(room);
  if (!create && members.isEmpty()) return refuse(QStringLiteral("room_not_found"), QStringLiteral("Session not found"));
  if (members.contains(peerId)) {
    if (refuseDuplicateIds) return refuse(QStringLiteral("duplicate_peer"), QStringLiteral("Peer id already in use"));
    // The newer socket takes the id over.
    for (auto& c : clients_)
      if (c.socket && c.room == room && c.peerId == peerId && c.socket != client.socket) {
        // Clearing the room and disconnecting keeps onGone() from announcing the old socket's end:
        // with A and B present, a second A makes B see peerJoined for A with no peerLeft before
        // it.
        c.room.clear();
        c.socket->disconnect(this);
        c.socket->abort();
      }
  }
  client.room = room;
  client.peerId = peerId;
  QStringList others = roomMembers(room);
  others.removeAll(peerId);
  if (create) {
    write(client.socket, {{"type", "created"}, {"sessionId", room.toStdString()}});
  } else {
    nlohmann::json peers = nlohmann::json::array();
    for (const auto& id : others) peers.push_back(id.toStdString());
    write(client.socket, {{"type", "joined"}, {"sessionId", room.toStdString()}, {"peers", peers}});
  }
  for (const auto& id : others) write(socketOf(room, id), {{"type", "peerJoined"}, {"peerId", peerId.toStdString()}});
}

void FakeRelayServer::deliver(const QString& room, const QString& to, const QString& from,
                              const nlohmann::json& payload) {
  // Logged before any delay and whether or not the target exists, so payloadsTo() can run ahead of
  // deliveredMessages().
  sent_.append({to, payload});
  auto done = std::make_shared<bool>(false);
  // The socket is looked up when the frame goes out: a peer that rejoined the room under the same
  // id meanwhile gets it on the new socket, and one that left gets nothing.
  const auto send = [this, room, to, from, payload, done] {
    *done = true;
    ++delivered_;
    if (pending_ > 0) --pending_;
    write(socketOf(room, to), {{"type", "message"}, {"from", from.toStdString()}, {"payload", payload}});
  };
  if (!forwardDelay || !clock) return send();
  // Spent timers are removed on a later call, since erasing one inside its own callback would
  // destroy the timer that is running it.
  std::erase_if(delayed_, [](const auto& entry) { return *entry.first; });
  ++pending_;
  const qint64 now = clock->nowMs();
  // A frame may not overtake an earlier one to the same peer. With one due at 1050, a second sent
  // at 1010 with a delay of 10 would be due at 1020 but is held to 1050, so its timer runs 40 ms.
  const qint64 due = std::max(now + forwardDelay(), lastDue_.value(to, 0));
  lastDue_[to] = due;
  delayed_.emplace_back(done, clock->startSingleShot(std::chrono::milliseconds(due - now), send));
}

QList<nlohmann::json> FakeRelayServer::framesOfType(const QString& type) const {
  QList<nlohmann::json> out;
  for (const auto& f : frames_)
    if (f.frame.is_object() && f.frame.value("type", "") == type.toStdString()) out << f.frame;
  return out;
}

// A string payload is parsed, so the text {"a":1} comes back as an object; one that does not parse
// is returned as the string it was.
QList<nlohmann::json> FakeRelayServer::payloadsTo(const QString& peerId) const {
  QList<nlohmann::json> out;
  for (const auto& [to, payload] : sent_)
    if (to == peerId) {
      try {
        out << (payload.is_string() ? nlohmann::json::parse(payload.get<std::string>()) : payload);
      } catch (...) {
        out << payload;
      }
    }
  return out;
}

// A payload that was not a string is dumped again with sorted keys and no whitespace, so its text
// can differ from the wire.
QStringList FakeRelayServer::payloadTextsTo(const QString& peerId) const {
  QStringList out;
  for (const auto& [to, payload] : sent_)
    if (to == peerId) out << QString::fromStdString(payload.is_string() ? payload.get<std::string>() : payload.dump());
  return out;
}

void FakeRelayServer::onGone(QWebSocket* socket) {
  Client* client = clientOf(socket);
  if (!client) return;
  const QString room = client->room, peerId = client->peerId;
  // Cleared before the loop below, so that roomMembers() lists just the peers who stay.
  client->room.clear();
  client->socket = nullptr;
  socket->deleteLater();
  if (room.isEmpty()) return;
  for (const auto& id : roomMembers(room)) write(socketOf(room, id), {{"type", "peerLeft"}, {"peerId", peerId.toStdString()}});
}

void FakeRelayServer::dropAll() {
  for (auto& c : clients_)
    if (c.socket) c.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void FakeRelayServer::drop(const QString& peerId, bool reset) {
  for (auto& c : clients_)
    if (c.socket && c.peerId == peerId) {
      if (reset) c.socket->abort();
      else c.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}

bool FakeRelayServer::flush() {
  if (!postedWorkDone()) return false;
  QWebSocket probe;
  // The spies are set up before their signals can fire, and wait() spins the event loop that also
  // drives the server side. With closeBeforeHandshake set the probe is cut off too, and the result
  // is false.
  QSignalSpy connected(&probe, &QWebSocket::connected);
  QSignalSpy answered(&probe, &QWebSocket::textMessageReceived);
  probe.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()) + kProbePath));
  if (!connected.wait(scaledWaitMs(5000))) return false;
  probe.sendTextMessage(QStringLiteral("{\"type\":\"ping\"}"));
  const bool came = answered.wait(scaledWaitMs(5000));
  probe.abort();
  return came;
}

// Bypasses deliver(), so neither sent_ nor the counters change; an empty id also reaches sockets
// that are in no room yet.
void FakeRelayServer::sendRaw(const QString& peerId, const nlohmann::json& frame) {
  for (const auto& c : clients_)
    if (c.socket && (peerId.isEmpty() || c.peerId == peerId)) write(c.socket, frame);
}

}  // namespace testing_support
