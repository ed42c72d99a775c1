/*
 * Keeps one WebSocket to a relay and runs a watch-together session over it. Creating or joining
 * opens the socket, attaches the listeners, sends a request frame and waits on a one-shot signal
 * that the relay's answer, an error, a close or a timer settles. Later frames update the peer list
 * and come out as signals. When the socket is lost, the same session id and peer id are used for a
 * limited number of spaced attempts. Coroutines may resume after a disconnect or a newer session,
 * so they compare a generation number before they touch shared state.
 */
#include "watch_together/services/watch_together_peer_service.h"

#include "services/preferences_store.h"
#include "utils/app_logger.h"
#include "utils/clock.h"

#include <QHostAddress>
#include <QUrl>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroWebSocket>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {
constexpr int kMaxReconnectAttempts = 3;
constexpr auto kSetupTimeout = 10s;
constexpr auto kPingInterval = 15s;
// Twice the ping interval, so one unanswered ping does not end the connection.
constexpr auto kPongTimeout = 30s;
const QString kRelayAddressKey = QStringLiteral("watch_together_relay_url");

QString frameText(const nlohmann::ordered_json& frame) { return QString::fromStdString(frame.dump()); }

}  // namespace

// The one-shot answer to a create or join: completed or failed only while pending, so a
// late frame or a close after a time-out changes nothing.
class WatchTogetherPeerService::SetupSignal : public QObject {
  Q_OBJECT
 public:
  // Cleared before settled is emitted, so a slot that calls back in finds the answer already
  // given.
  bool pending = true;
  std::exception_ptr error;
  void complete() {
    if (!pending) return;
    pending = false;
    emit settled();
  }
  void fail(std::exception_ptr e) {
    if (!pending) return;
    pending = false;
    // Stored before the signal, because awaitSetup reads it as soon as it resumes.
    error = std::move(e);
    emit settled();
  }
 signals:
  void settled();
};

// The address source is kept, not its result: openSocket calls it for each connection, so a
// changed setting is picked up by the next attempt. An empty source falls back to the configured
// address.
WatchTogetherPeerService::WatchTogetherPeerService(AddressSource address, Clock* clock, QObject* parent)
    : QObject(parent), address_(std::move(address)), clock_(clock ? clock : &Clock::current()) {
  if (!address_) address_ = &WatchTogetherPeerService::configuredRelayAddress;
}

WatchTogetherPeerService::~WatchTogetherPeerService() {
  // A set-up or reconnect still on its way ends with its service: its wait is failed here (and
  // a socket still opening goes with the service, its child), and the generation tells it
  // that nothing of its own is left to touch.
  ++generation_;
  reconnectTimer_.reset();
  pingTimer_.reset();
  pongTimer_.reset();
  // Must come before the abort below, whose disconnected signal would otherwise reach
  // handleSocketClosed and plan a reconnect for an object being destroyed.
  cancelSubscription();
  if (setup_)
    setup_->fail(std::make_exception_ptr(
        PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"))));
  if (socket_) socket_->abort();
}

// A stored address wins unless it is blank; spaces alone count as not set and give the built-in
// address.
QString WatchTogetherPeerService::configuredRelayAddress() {
  const auto stored = PreferencesStore::shared().getString(kRelayAddressKey);
  if (stored && !stored->trimmed().isEmpty()) return stored->trimmed();
  return QStringLiteral(ORBEL_RELAY_URL);
}

// Accepts wss to a named host, and ws only to this machine; other schemes, a missing host and text
// that strict parsing refuses give nullopt.
std::optional<QUrl> WatchTogetherPeerService::usableRelayUrl(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (address.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("wss")) return url;
  if (scheme != QLatin1String("ws")) return std::nullopt;
  // Plain WebSockets carry the session in the clear: only to this machine.
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return url;
  // Parses a literal IP address and looks nothing up, so a host name other than localhost is
  // refused for ws even if it would resolve to this machine.
  const QHostAddress ip(host);
  if (!ip.isNull() && ip.isLoopback()) return url;
  return std::nullopt;
}

bool WatchTogetherPeerService::isRelayConfigured() { return usableRelayUrl(configuredRelayAddress()).has_value(); }

// Built from the session id by the same rule createSession uses for the host's own id, so a guest
// knows the host's id from the code alone: session 3F2A9C1E has host wt-3F2A9C1E.
QString WatchTogetherPeerService::hostPeerId() const {
  return sessionId_ ? QStringLiteral("wt-") + *sessionId_ : QString();
}

// The first answer of a socket being opened: connected, closed, an error, or none in time.
class WatchTogetherPeerService::OpenWait : public QObject {
  Q_OBJECT
 public:
  enum class Outcome { pending, open, closed, failed };
  Outcome outcome = Outcome::pending;
  QString errorText;
  void settle(Outcome o, const QString& text = {}) {
    // Only the first outcome counts. A refused connection may report both an error and a close,
    // and the second must not overwrite the first.
    if (outcome != Outcome::pending) return;
    outcome = o;
    errorText = text;
    emit settled();
  }
 signals:
  void settled();
};

// Returns a connected socket or throws a PeerError. The wait object is the context of the
// connections below, so they vanish with it when the coroutine ends, and a socket handed out no
// longer reports here.
QCoro::Task<QWebSocket*> WatchTogetherPeerService::openSocket() {
  const auto url = usableRelayUrl(address_());
  if (!url)
    throw PeerError(PeerErrorType::connectionFailed, QStringLiteral("No usable relay address is configured"));
  // Owned by the service, so a socket still opening goes with it and its wait ends.
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  // Both limits are needed, since a message may be split over several frames, each within the
  // frame limit.
  socket->setMaxAllowedIncomingFrameSize(kMaxIncomingFrameBytes);
  socket->setMaxAllowedIncomingMessageSize(kMaxIncomingFrameBytes);
  // The service may be destroyed during the wait and take the socket with it; the guard then turns
  // null and the clean-up below is skipped.
  QPointer<QWebSocket> guard(socket);
  // A relay that closes the socket before it is open fails the attempt at once, not after
  // the time-out.
  auto wait = std::make_shared<OpenWait>();
  QObject::connect(socket, &QWebSocket::connected, wait.get(), [w = wait.get()] { w->settle(OpenWait::Outcome::open); });
  // A socket that could not connect at all (refused, no route) may say so by closing: its
  // error then tells it apart from a relay that closed it.
  QObject::connect(socket, &QWebSocket::disconnected, wait.get(), [w = wait.get(), socket] {
    const auto error = socket->error();
    if (error == QAbstractSocket::UnknownSocketError || error == QAbstractSocket::RemoteHostClosedError)
      w->settle(OpenWait::Outcome::closed);
    else
      w->settle(OpenWait::Outcome::failed, socket->errorString());
  });
  QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), wait.get(),
                   [w = wait.get(), socket](QAbstractSocket::SocketError error) {
                     if (error == QAbstractSocket::RemoteHostClosedError) w->settle(OpenWait::Outcome::closed);
                     else w->settle(OpenWait::Outcome::failed, socket->errorString());
                   });
  // Ends the wait if the socket is deleted before it answers, which would otherwise leave the
  // coroutine suspended.
  QObject::connect(socket, &QObject::destroyed, wait.get(), [w = wait.get()] { w->settle(OpenWait::Outcome::closed); });
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, wait.get(), [w = wait.get()] {
    w->settle(OpenWait::Outcome::failed, QStringLiteral("Connection timed out"));
  });
  timeout.start(kSetupTimeout);
  socket->open(*url);
  // Opening may already have settled the wait; waiting then would be for a signal that has gone
  // by.
  if (wait->outcome == OpenWait::Outcome::pending) co_await qCoro(wait.get(), &OpenWait::settled);
  if (wait->outcome == OpenWait::Outcome::open && guard) co_return socket;
  if (guard) {
    // Cut first, so the abort does not report back to the wait.
    QObject::disconnect(socket, nullptr, wait.get(), nullptr);
    socket->abort();
    socket->deleteLater();
  }
  // A time-out of the opening is settled as failed, so it is reported as a serverError whose cause
  // is "Connection timed out"; the timeout kind comes from awaitSetup, when the relay is connected
  // but does not answer.
  if (wait->outcome == OpenWait::Outcome::failed)
    throw PeerError(PeerErrorType::serverError, QStringLiteral("WebSocket error: ") + wait->errorText, wait->errorText);
  throw PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"));
}

// Waits until the signal is settled and rethrows its error, if there is one. The shared pointer
// taken by value keeps the signal alive even when setup_ is replaced meanwhile. A timer that fires
// after the answer does nothing, as fail ignores a settled signal.
QCoro::Task<> WatchTogetherPeerService::awaitSetup(std::shared_ptr<SetupSignal> setup, QString timeoutMessage) {
  const auto timer = clock_->startSingleShot(kSetupTimeout, [setup, timeoutMessage] {
    setup->fail(std::make_exception_ptr(PeerError(PeerErrorType::timeout, timeoutMessage)));
  });
  if (setup->pending) co_await qCoro(setup.get(), &SetupSignal::settled);
  if (setup->error) std::rethrow_exception(setup->error);
}

// Opens the socket, listens, starts the keep-alive, sends the create or join and waits for
// the relay's answer.
QCoro::Task<> WatchTogetherPeerService::setUp(QString frameType, QString timeoutMessage) {
  // Remembered before the wait: disconnect and a newer create or join raise the number, which
  // shows that this attempt no longer owns the shared state.
  const int generation = generation_;
  QPointer<WatchTogetherPeerService> self(this);
  QWebSocket* socket = co_await openSocket();
  // A socket opened for a session that has since ended is closed here and never stored in socket_.
  if (!self || generation != generation_) {
    socket->abort();
    socket->deleteLater();
    throw PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"));
  }
  socket_ = socket;
  setup_ = std::make_shared<SetupSignal>();
  // Listening starts before the request is sent, so the answer cannot arrive unheard. The signal
  // must exist by then, because the listeners capture it.
  listen(socket, setup_);
  startKeepAlive();
  nlohmann::ordered_json frame;
  frame["type"] = frameType.toStdString();
  frame["sessionId"] = sessionId_->toStdString();
  frame["peerId"] = peerId_->toStdString();
  sendFrame(frameText(frame));
  co_await awaitSetup(setup_, timeoutMessage);
}

QCoro::Task<QString> WatchTogetherPeerService::createSession() {
  QPointer<WatchTogetherPeerService> self(this);
  // Ends an earlier session first. Its disconnect clears the ids, so they are set only after this
  // wait.
  if (socket_) co_await disconnect();
  if (!self) throw PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"));
  // Also turns away a reconnect already planned for an earlier session, since runReconnect
  // compares this number.
  const int generation = ++generation_;
  createdHere_ = true;
  // The first eight hex digits of a random UUID, in capitals: 3f2a9c1e followed by the rest gives
  // 3F2A9C1E.
  const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
  sessionId_ = code;
  peerId_ = QStringLiteral("wt-") + code;
  reconnectCount_ = 0;
  // The error is carried out of the handler because co_await is not allowed inside a catch block,
  // and the clean-up below has to wait.
  std::exception_ptr failure;
  try {
    co_await setUp(QStringLiteral("create"), QStringLiteral("Timed out creating session"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // From here on a lost socket counts as a session being restored; before this, it is a failed
    // set-up.
    established_ = true;
    appLogger().d(QStringLiteral("WatchTogether: Session created: ") + code);
    co_return code;
  }
  appLogger().e(QStringLiteral("WatchTogether: Failed to create session"), failureTextOf(failure));
  // Skipped when the generation moved on: the caller has already disconnected or started another
  // session, which this clean-up would tear down.
  if (self && generation == generation_) co_await disconnect();
  std::rethrow_exception(failure);
}

QCoro::Task<> WatchTogetherPeerService::joinSession(QString code) {
  QPointer<WatchTogetherPeerService> self(this);
  if (socket_) co_await disconnect();
  if (!self) throw PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"));
  const int generation = ++generation_;
  createdHere_ = false;
  // Codes are made in capitals, so one typed in small letters still matches, and hostPeerId gives
  // the host's exact id.
  sessionId_ = code.toUpper();
  // A guest gets a random id of its own. It is kept until disconnect, so a reconnect presents the
  // same member to the relay.
  peerId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  reconnectCount_ = 0;
  std::exception_ptr failure;
  try {
    co_await setUp(QStringLiteral("join"), QStringLiteral("Timed out joining session"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    established_ = true;
    appLogger().d(QStringLiteral("WatchTogether: Joined session: ") + code.toUpper());
    co_return;
  }
  appLogger().e(QStringLiteral("WatchTogether: Failed to join session"), failureTextOf(failure));
  if (self && generation == generation_) co_await disconnect();
  std::rethrow_exception(failure);
}

void WatchTogetherPeerService::broadcast(const SyncMessage& message) {
  appLogger().d(QStringLiteral("WatchTogether: Broadcasting %1 to %2 peers")
                    .arg(syncMessageTypeText(message.type))
                    .arg(peers_.size()));
  nlohmann::ordered_json frame;
  frame["type"] = "broadcast";
  // The message goes in as a JSON text inside the frame's JSON, not as a nested object;
  // handleFrame accepts both forms.
  frame["payload"] = message.toJson().toStdString();
  sendFrame(frameText(frame));
}

void WatchTogetherPeerService::sendTo(const QString& peerId, const SyncMessage& message) {
  appLogger().d(QStringLiteral("WatchTogether: Sending %1 to %2").arg(syncMessageTypeText(message.type), peerId));
  nlohmann::ordered_json frame;
  frame["type"] = "sendTo";
  frame["to"] = peerId.toStdString();
  frame["payload"] = message.toJson().toStdString();
  sendFrame(frameText(frame));
}

void WatchTogetherPeerService::sendFrame(const QString& text) {
  // Without an open socket (lost, closing, reconnecting) the frame is dropped without a word.
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  // The socket counts UTF-8 bytes, so the text's length in QChars would be the wrong measure: "é"
  // is one QChar but two bytes.
  const QByteArray bytes = text.toUtf8();
  if (socket_->sendTextMessage(text) < bytes.size())
    appLogger().e(QStringLiteral("WatchTogether: Failed to send message"), socket_->errorString());
}

// Replaces the listeners of an earlier socket, so one socket at a time feeds the service. Each set
// of listeners keeps the signal of its own attempt.
void WatchTogetherPeerService::listen(QWebSocket* socket, const std::shared_ptr<SetupSignal>& setup) {
  cancelSubscription();
  subscription_ << connect(socket, &QWebSocket::textMessageReceived, this, [this, setup](const QString& text) {
    // Done for each text frame before it is read, so any traffic proves the relay alive and a pong
    // frame needs no further handling.
    restartPongTimer();
    handleFrame(text, setup);
  });
  subscription_ << connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                           [this, socket, setup](QAbstractSocket::SocketError) { handleSocketError(socket, setup); });
  subscription_ << connect(socket, &QWebSocket::disconnected, this, [this, setup] { handleSocketClosed(setup); });
}

// The class has its own disconnect, which hides QObject's, so cutting connections needs the
// QObject prefix.
void WatchTogetherPeerService::cancelSubscription() {
  for (const auto& c : std::as_const(subscription_)) QObject::disconnect(c);
  subscription_.clear();
}

void WatchTogetherPeerService::startKeepAlive() {
  pingTimer_ = clock_->startPeriodic(kPingInterval, [this] { sendFrame(QStringLiteral("{\"type\":\"ping\"}")); });
  restartPongTimer();
}

void WatchTogetherPeerService::restartPongTimer() {
  // Replaces the running countdown. When it runs out, closing the socket leads through its
  // disconnected signal to handleSocketClosed, the same path as a close by the relay.
  pongTimer_ = clock_->startSingleShot(kPongTimeout, [this] {
    appLogger().w(QStringLiteral("WatchTogether: Pong timeout — closing WebSocket"));
    if (socket_) socket_->close();
  });
}

// Adds an id once, but announces it each time, so listeners must cope with a repeated id. An id
// beyond the limit is neither stored nor announced.
void WatchTogetherPeerService::addPeer(const QString& id) {
  if (!peers_.contains(id)) {
    if (peers_.size() >= kMaxPeers) {
      appLogger().w(QStringLiteral("WatchTogether: Ignoring peer beyond %1: ").arg(kMaxPeers) + id);
      return;
    }
    peers_.append(id);
  }
  emit onPeerConnected(id);
}

void WatchTogetherPeerService::receiveFrame(const QString& text) {
  // Without a set-up under way or past, a throwaway signal takes the place of the real one, so the
  // frame is handled the same way.
  handleFrame(text, setup_ ? setup_ : std::make_shared<SetupSignal>());
}

// Reads one relay frame and acts on its type. Text that does not parse or a field of the wrong
// kind throws, which is logged below; the frame is dropped, the connection stays and a pending
// set-up goes on waiting.
void WatchTogetherPeerService::handleFrame(const QString& text, const std::shared_ptr<SetupSignal>& setup) {
  QPointer<WatchTogetherPeerService> self(this);
  try {
    const auto frame = nlohmann::json::parse(text.toStdString());
    if (!frame.is_object()) throw std::runtime_error("not an object");
    std::optional<QString> type;
    if (const auto it = frame.find("type"); it != frame.end() && !it->is_null())
      type = QString::fromStdString(it->get<std::string>());
    // Missing and null both read as absent; another kind of value throws and drops the frame.
    const auto optionalText = [&](const char* key) -> std::optional<QString> {
      const auto it = frame.find(key);
      if (it == frame.end() || it->is_null()) return std::nullopt;
      return QString::fromStdString(it->get<std::string>());
    };
    if (type == QLatin1String("created")) {
      appLogger().d(QStringLiteral("WatchTogether: Room created: ") + optionalText("sessionId").value_or(QString()));
      setup->complete();
    } else if (type == QLatin1String("joined")) {
      QStringList list;
      if (const auto it = frame.find("peers"); it != frame.end() && !it->is_null())
        for (const auto& id : *it) list << QString::fromStdString(id.get<std::string>());
      appLogger().d(QStringLiteral("WatchTogether: Joined room %1 with peers: %2")
                        .arg(optionalText("sessionId").value_or(QString()), list.join(QStringLiteral(", "))));
      // Members are announced before the set-up completes, so the peer list is filled by the time
      // joinSession returns. A slot may delete the service, hence the check after each one.
      for (const QString& id : std::as_const(list)) {
        addPeer(id);
        if (!self) return;
      }
      setup->complete();
    } else if (type == QLatin1String("peerJoined")) {
      const QString id = QString::fromStdString(frame.at("peerId").get<std::string>());
      appLogger().d(QStringLiteral("WatchTogether: Peer joined: ") + id);
      addPeer(id);
    } else if (type == QLatin1String("peerLeft")) {
      const QString id = QString::fromStdString(frame.at("peerId").get<std::string>());
      appLogger().d(QStringLiteral("WatchTogether: Peer left: ") + id);
      // The disconnect is announced even if the id was not in the list, as for a peer ignored
      // beyond the limit.
      peers_.removeAll(id);
      emit onPeerDisconnected(id);
    } else if (type == QLatin1String("message")) {
      const auto from = optionalText("from");
      appLogger().d(QStringLiteral("WatchTogether: Received %1 from %2")
                        .arg(*type, from.value_or(QStringLiteral("null"))));
      const auto payload = frame.find("payload");
      if (payload == frame.end()) return;
      const QString payloadText = payload->is_string() ? QString::fromStdString(payload->get<std::string>())
                                                       : QString::fromStdString(payload->dump());
      SyncMessage message;
      try {
        message = SyncMessage::fromJson(payloadText);
      } catch (const std::exception& e) {
        appLogger().e(QStringLiteral("WatchTogether: Failed to parse sync message payload"), QString::fromUtf8(e.what()));
        return;
      }
      // The relay names the sending socket; only the host passes on others' commands.
      if (from && message.peerId != *from && *from != hostPeerId()) return;
      emit onMessageReceived(message, from.value_or(QString()));
    } else if (type == QLatin1String("error")) {
      const QString code = optionalText("code").value_or(QStringLiteral("unknown"));
      const auto given = optionalText("message");
      const QString message = given.value_or(QStringLiteral("Unknown error"));
      appLogger().e(QStringLiteral("WatchTogether: Server error: %1 - %2").arg(code, message));
      std::optional<QString> reason;
      // A blank reason is left out, so relayMessage is either empty or real text. With no code and
      // the message "Room is full", the error reads "unknown: Room is full" and relayMessage holds
      // "Room is full".
      if (given && !given->trimmed().isEmpty()) reason = given->trimmed();
      const PeerError error =
          PeerError(PeerErrorType::serverError, code + QStringLiteral(": ") + message).withRelayMessage(reason);
      emit onError(error);
      setup->fail(std::make_exception_ptr(error));
    } else if (type == QLatin1String("pong")) {
    } else {
      appLogger().w(QStringLiteral("WatchTogether: Unknown server message type: ") + type.value_or(QStringLiteral("null")));
    }
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("WatchTogether: Failed to parse server message"), QString::fromUtf8(e.what()));
  }
}

void WatchTogetherPeerService::handleSocketError(QWebSocket* socket, const std::shared_ptr<SetupSignal>& setup) {
  // Marked before the error is published: its listeners learn that the room is being restored.
  if (sessionId_ && established_) reconnecting_ = true;
  const QString text = socket->errorString();
  appLogger().e(QStringLiteral("WatchTogether: WebSocket error"), text);
  const PeerError error(PeerErrorType::serverError, QStringLiteral("WebSocket error: ") + text, text);
  // A listener of onError may delete the service, so nothing of it is touched after the signal
  // without this check.
  QPointer<WatchTogetherPeerService> self(this);
  emit onError(error);
  if (!self) return;
  // Fails a create or join that is still waiting; for a session already set up it changes nothing.
  setup->fail(std::make_exception_ptr(error));
  closedSocketHandling();
}

// Reached when the socket closes without an error handled first: closedSocketHandling cuts the
// listeners, so an error followed by a close is handled once.
void WatchTogetherPeerService::handleSocketClosed(const std::shared_ptr<SetupSignal>& setup) {
  appLogger().w(QStringLiteral("WatchTogether: WebSocket closed"));
  setup->fail(std::make_exception_ptr(
      PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"))));
  closedSocketHandling();
}

// Shared end of a lost connection: stops the timers, drops the socket, reports the peers as gone
// and plans the next attempt. During a first set-up it plans one too, which the disconnect in the
// failing createSession or joinSession then cancels.
void WatchTogetherPeerService::closedSocketHandling() {
  pingTimer_.reset();
  pongTimer_.reset();
  // Before the abort, or the disconnected signal it causes would lead back into this function.
  cancelSubscription();
  if (socket_) {
    socket_->abort();
    socket_->deleteLater();
  }
  socket_ = nullptr;
  if (sessionId_ && established_) reconnecting_ = true;
  QPointer<WatchTogetherPeerService> self(this);
  // The list is copied and emptied first, so listeners already see no peers and a change made by a
  // slot cannot disturb the loop.
  const QStringList gone = peers_;
  peers_.clear();
  for (const QString& id : gone) {
    emit onPeerDisconnected(id);
    if (!self) return;
  }
  // Asked after the signals, because a listener may have called disconnect, which clears the
  // session id and so stops the reconnecting.
  if (sessionId_) scheduleReconnect();
}

// Waits longer each time: 2, 4 and 6 seconds for the three attempts. The count goes back to zero
// on success, so a later loss gets the full number again.
void WatchTogetherPeerService::scheduleReconnect() {
  if (reconnectCount_ >= kMaxReconnectAttempts) {
    // Cleared before the error is published, so listeners can tell this final loss from one still
    // being repaired.
    reconnecting_ = false;
    appLogger().e(QStringLiteral("WatchTogether: Max reconnect attempts reached"));
    emit onError(PeerError(PeerErrorType::connectionFailed,
                           QStringLiteral("Lost connection to relay after multiple reconnect attempts")));
    return;
  }
  ++reconnectCount_;
  const auto delay = std::chrono::seconds(2 * reconnectCount_);
  appLogger().d(QStringLiteral("WatchTogether: Reconnect attempt %1/%2 in %3s")
                    .arg(reconnectCount_)
                    .arg(kMaxReconnectAttempts)
                    .arg(delay.count()));
  // Captured now, so an attempt planned for this session does nothing if the session has ended by
  // the time it runs.
  const int generation = generation_;
  // Queued: the attempt may plan the next one, which replaces this timer.
  reconnectTimer_ = clock_->startSingleShot(delay, [this, generation] {
    QMetaObject::invokeMethod(this, [this, generation] { runReconnect(generation); }, Qt::QueuedConnection);
  });
}

QCoro::Task<> WatchTogetherPeerService::runReconnect(int generation) {
  QPointer<WatchTogetherPeerService> self(this);
  // The call was queued, so a disconnect may have come between the timer and this point.
  if (generation != generation_ || !sessionId_) co_return;
  QPointer<QWebSocket> opened;
  std::exception_ptr failure;
  try {
    QWebSocket* socket = co_await openSocket();
    if (!self || generation != generation_) {
      socket->abort();
      socket->deleteLater();
      co_return;
    }
    opened = socket;
    socket_ = socket;
    setup_ = std::make_shared<SetupSignal>();
    listen(socket, setup_);
    startKeepAlive();
    nlohmann::ordered_json frame;
    // The host asks to create its room again under the same code, a guest to join it; both reuse
    // their ids, unlike createSession and joinSession, which make new ones.
    frame["type"] = createdHere_ ? "create" : "join";
    frame["sessionId"] = sessionId_->toStdString();
    frame["peerId"] = peerId_->toStdString();
    sendFrame(frameText(frame));
    const QString timeoutText =
        createdHere_ ? QStringLiteral("Timed out creating session") : QStringLiteral("Timed out joining session");
    co_await awaitSetup(setup_, timeoutText);
  } catch (...) {
    failure = std::current_exception();
  }
  // Also covers the wait for the answer: disconnect fails that wait, and the resumed attempt must
  // not report or retry for a session that was ended on purpose.
  if (!self || generation != generation_) co_return;
  if (!failure) {
    reconnectCount_ = 0;
    reconnecting_ = false;
    appLogger().d(QStringLiteral("WatchTogether: Reconnected successfully"));
    emit onReconnected();
    co_return;
  }
  appLogger().e(QStringLiteral("WatchTogether: Reconnect failed"), failureTextOf(failure));
  // A close seen by the listener has already been handled (and the next attempt planned).
  if (opened && socket_ != opened) co_return;
  closedSocketHandling();
}

// Clears the session at once and waits only for the socket's close. The generation is raised
// before the pending set-up is failed, so the coroutines woken by that see that they are outdated.
QCoro::Task<> WatchTogetherPeerService::disconnect() {
  appLogger().d(QStringLiteral("WatchTogether: Disconnecting..."));
  ++generation_;
  reconnectTimer_.reset();
  pingTimer_.reset();
  pongTimer_.reset();
  cancelSubscription();
  if (setup_)
    setup_->fail(std::make_exception_ptr(
        PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed"))));
  // The socket moves to a local guard and the state is reset before the wait, so the service
  // already counts as disconnected while the close is under way.
  QPointer<QWebSocket> socket = socket_;
  socket_ = nullptr;
  peers_.clear();
  sessionId_.reset();
  peerId_.reset();
  createdHere_ = false;
  established_ = false;
  reconnecting_ = false;
  reconnectCount_ = 0;
  if (socket) {
    // Its close may outlast the service; it deletes itself once closed.
    socket->setParent(nullptr);
    if (socket->state() != QAbstractSocket::UnconnectedState) {
      socket->close();
      // Waits at most two seconds for the closing handshake. After it only the local guard is
      // used, so the service itself may be gone by then.
      if (socket && socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket.data(), &QWebSocket::disconnected, 2s);
    }
    if (socket) socket->deleteLater();
  }
}

void WatchTogetherPeerService::dispose() {
  // Not awaited: the task runs at once up to its first wait, by which point the session state is
  // cleared, and the socket finishes closing without the service.
  disconnect();
  // The four streams end with the object; nothing is sent after this.
  QObject::disconnect(this, nullptr, nullptr, nullptr);
}

#include "watch_together_peer_service.moc"
