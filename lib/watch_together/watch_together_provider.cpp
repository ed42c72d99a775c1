/*
 * Creates, joins and leaves watch-together sessions over a relay connection and turns what the
 * relay reports into the session record and participant list that views read through changed().
 * Create and join both leave the old session first, open a new connection, wait for the relay, and
 * only then build the sync manager. Incoming messages update the roster, the control mode and the
 * current media; playback itself is left to the sync manager. Each wait may outlast the provider
 * or its connection, so the coroutines check both again when they resume. A lost host gets a grace
 * period before a guest's session turns to error.
 */
#include "watch_together/watch_together_provider.h"

#include "i18n/translations.h"
#include "mpv/player.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "watch_together/services/watch_together_peer_service.h"
#include "watch_together/services/watch_together_sync_manager.h"

#include <QRandomGenerator>

WatchTogetherProvider::WatchTogetherProvider(QObject* parent) : QObject(parent) {}

WatchTogetherProvider::WatchTogetherProvider(AddressSource relayAddress, Clock* clock, QObject* parent)
    : QObject(parent), relayAddress_(std::move(relayAddress)), clock_(clock) {}

WatchTogetherProvider::~WatchTogetherProvider() {
  // The service and the sync manager are children, so QObject's destructor deletes them after this
  // class's members are gone. Cutting the connections first keeps a late signal from running a
  // handler on destroyed members.
  for (const auto& c : std::as_const(subscriptions_)) QObject::disconnect(c);
}

// Picks one word from each table, so indexes 0 and 0 give "Happy Panda". The bound of 10 must
// equal the length of both tables. With 100 combinations two peers can draw the same name, so it
// cannot serve as an identity; the peer id does that.
QString WatchTogetherProvider::generateDisplayName() {
  static const char* adjectives[] = {"Happy", "Sleepy", "Sunny", "Cozy", "Chill",
                                     "Swift", "Brave",  "Calm",  "Jolly", "Lucky"};
  static const char* animals[] = {"Panda", "Koala", "Fox", "Owl", "Cat", "Dog", "Bear", "Bunny", "Duck", "Penguin"};
  auto* random = QRandomGenerator::global();
  return QStringLiteral("%1 %2").arg(QLatin1String(adjectives[random->bounded(10)]),
                                     QLatin1String(animals[random->bounded(10)]));
}

WatchTogetherPeerService* WatchTogetherProvider::peerService() const { return peerService_; }

// Tells the two failures apart by comparing the stored English text, so this literal must stay
// identical to the one hostLeft() stores and handlePeerDisconnected() tests. Any other message, a
// failed join's included, reads as a lost connection.
QString WatchTogetherProvider::failureNotice() const {
  if (!session_ || session_->state != SessionState::error) return {};
  // The record keeps the English text for the log.
  if (session_->errorMessage == QStringLiteral("Host left the session")) return t().watchTogether().hostLeft();
  return t().watchTogether().connectionLost();
}
WatchTogetherSyncManager* WatchTogetherProvider::syncManager() const { return syncManager_; }

bool WatchTogetherProvider::isSyncing() const { return syncManager_ && syncManager_->isSyncing(); }

// Requires the id written in the message and the id the relay delivered it from to both be the
// host's. Testing hostPeerId for a value first matters: an empty peerId would equal an empty
// hostPeerId, and the last comparison dereferences it.
bool WatchTogetherProvider::isFromHost(const SyncMessage& message, const QString& from) const {
  return session_ && session_->hostPeerId && message.peerId == session_->hostPeerId && from == *session_->hostPeerId;
}

WatchTogetherPeerService* WatchTogetherProvider::newConnection() {
  // The old service lives on until the event loop deletes it, so its handlers are cut first;
  // otherwise its closing signals would be taken for events of the new connection.
  for (const auto& c : std::as_const(subscriptions_)) QObject::disconnect(c);
  subscriptions_.clear();
  // A failed create leaves its service here without a session, and leaveSession() returns early in
  // that case, so this is where such a service is dropped.
  if (peerService_) peerService_->deleteLater();
  auto* service = new WatchTogetherPeerService(relayAddress_, clock_, this);
  peerService_ = service;
  subscriptions_ << connect(service, &WatchTogetherPeerService::onPeerConnected, this,
                            &WatchTogetherProvider::handlePeerConnected);
  subscriptions_ << connect(service, &WatchTogetherPeerService::onPeerDisconnected, this,
                            &WatchTogetherProvider::handlePeerDisconnected);
  subscriptions_ << connect(service, &WatchTogetherPeerService::onError, this, &WatchTogetherProvider::handleError);
  subscriptions_ << connect(service, &WatchTogetherPeerService::onReconnected, this,
                            &WatchTogetherProvider::handleReconnected);
  subscriptions_ << connect(service, &WatchTogetherPeerService::onMessageReceived, this,
                            &WatchTogetherProvider::handleMessage);
  return service;
}

// Sets no session until the relay has answered, so a failed create leaves session_ empty and
// reports through the exception alone. An empty code is returned if the provider is destroyed
// during a wait.
QCoro::Task<QString> WatchTogetherProvider::createSession(ControlMode controlMode) {
  QPointer<WatchTogetherProvider> self(this);
  co_await leaveSession();
  if (!self) co_return QString();
  appLogger().d(QStringLiteral("WatchTogether: Creating session with control mode: ") + controlModeText(controlMode));
  QPointer<WatchTogetherPeerService> service = newConnection();
  QString code;
  std::exception_ptr failure;
  try {
    code = co_await service->createSession();
  } catch (...) {
    // The exception is kept rather than handled here, so the check on self comes before any member
    // is touched and a socket that closed without an exception can share the failure path.
    failure = std::current_exception();
  }
  if (!self) co_return QString();
  // A newer connection may have replaced peerService_ during the wait. This attempt then counts as
  // failed, even if the relay gave it a code, and must not write its session over the newer one.
  if (failure || service != peerService_ || !service->peerId()) {
    if (!failure)
      failure = std::make_exception_ptr(
          PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed")));
    appLogger().e(QStringLiteral("WatchTogether: Failed to create session"), failureTextOf(failure));
    emit changed();
    std::rethrow_exception(failure);
  }
  const QString ownId = *service->peerId();
  session_ = WatchSession::createAsHost(controlMode, ownId, code).copyWith({.state = SessionState::connected});
  displayName_ = generateDisplayName();
  // The local user is listed too, so participantCount is 1 in a room nobody has joined yet.
  participants_.append(Participant{ownId, displayName_, true, {}, false});
  syncManager_ = new WatchTogetherSyncManager(displayName_, service, *session_, clock_, this);
  syncManager_->onSyncingChanged = [this](bool) { emit changed(); };
  emit changed();
  appLogger().d(QStringLiteral("WatchTogether: Session created: ") + code);
  co_return code;
}

// Unlike create, this sets the session before waiting, so views can show the attempt, and a
// failure stays in the record as an error state until the session is left or replaced. The
// exception is rethrown to the caller as well.
QCoro::Task<> WatchTogetherProvider::joinSession(QString code) {
  QPointer<WatchTogetherProvider> self(this);
  co_await leaveSession();
  if (!self) co_return;
  appLogger().d(QStringLiteral("WatchTogether: Joining session: ") + code);
  QPointer<WatchTogetherPeerService> service = newConnection();
  session_ = WatchSession::joinAsGuest(code);
  emit changed();
  std::exception_ptr failure;
  try {
    co_await service->joinSession(code);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure && (service != peerService_ || !service->peerId() || !session_))
    failure = std::make_exception_ptr(
        PeerError(PeerErrorType::connectionFailed, QStringLiteral("WebSocket closed before setup completed")));
  if (failure) {
    appLogger().e(QStringLiteral("WatchTogether: Failed to join session"), failureTextOf(failure));
    // The error is written only while this attempt's connection is still the current one;
    // otherwise session_ may already belong to a later attempt.
    if (session_ && service == peerService_)
      session_ = session_->copyWith({.errorMessage = failureTextOf(failure), .state = SessionState::error});
    emit changed();
    std::rethrow_exception(failure);
  }
  // The host's id is derived from the code, not received: "ab12c" gives "wt-AB12C". Upper-casing
  // lets a code typed in small letters match. isFromHost() and the host's grace period compare
  // against this value, so a different format would make a guest ignore its host.
  session_ = session_->copyWith({.hostPeerId = QStringLiteral("wt-") + code.toUpper(), .state = SessionState::connected});
  displayName_ = generateDisplayName();
  syncManager_ = new WatchTogetherSyncManager(displayName_, service, *session_, clock_, this);
  syncManager_->onControlModeChanged = [this](ControlMode mode) {
    if (!session_) return;
    takeControlMode(mode);
    emit changed();
  };
  syncManager_->onSyncingChanged = [this](bool) { emit changed(); };
  participants_.append(Participant{*service->peerId(), displayName_, false, {}, false});
  // Announced after the manager, its callbacks and the own entry are in place, because the host
  // replies to this join with its own name and control mode.
  syncManager_->announceJoin(displayName_);
  emit changed();
  appLogger().d(QStringLiteral("WatchTogether: Joined session successfully"));
}

// The order matters: the leave is announced while the connection still works, the handlers are cut
// before the socket closes so that our own closing is not reported as an error, and the slow
// disconnect comes last. Without a session it does nothing.
QCoro::Task<> WatchTogetherProvider::leaveSession() {
  if (!session_) co_return;
  QPointer<WatchTogetherProvider> self(this);
  appLogger().d(QStringLiteral("WatchTogether: Leaving session"));
  if (syncManager_) syncManager_->announceLeave();
  for (const auto& c : std::as_const(subscriptions_)) QObject::disconnect(c);
  subscriptions_.clear();
  if (syncManager_) {
    syncManager_->dispose();
    syncManager_->deleteLater();
    syncManager_ = nullptr;
  }
  hostGrace_.reset();
  // The record goes at once, so a second leave started meanwhile finds nothing to do.
  session_.reset();
  participants_.clear();
  // Taken out of the member before the wait, so a session started meanwhile can install its own
  // service without this coroutine closing it. The local pointer is checked again afterwards
  // because the service may be deleted during the wait.
  QPointer<WatchTogetherPeerService> service = peerService_;
  peerService_ = nullptr;
  if (service) {
    co_await service->disconnect();
    if (service) {
      service->dispose();
      service->deleteLater();
    }
  }
  if (!self) co_return;
  emit changed();
  appLogger().d(QStringLiteral("WatchTogether: Session left"));
}

void WatchTogetherProvider::dispose() {
  // Not awaited: the task runs at once up to the disconnect, so the sync manager, session and
  // participants are already cleared when dispose() returns, while the socket finishes closing
  // later.
  leaveSession();
}

void WatchTogetherProvider::handlePeerConnected(const QString& peerId) {
  appLogger().d(QStringLiteral("WatchTogether: Peer connected: ") + peerId);
  // Only the host's return ends the grace period. The participant list is not touched here; a
  // returning guest gets its entry back through its join message.
  if (hostGrace_ && session_ && session_->hostPeerId == peerId) {
    appLogger().d(QStringLiteral("WatchTogether: Host reconnected"));
    hostGrace_.reset();
  }
  emit changed();
}

// An ordinary peer is dropped at once, while a guest's host keeps its entry and the session stays
// connected until the grace period runs out.
void WatchTogetherProvider::handlePeerDisconnected(const QString& peerId) {
  appLogger().d(QStringLiteral("WatchTogether: Peer disconnected: ") + peerId);
  // Our own socket is lost and the room is being restored: the others have not left.
  if (peerService_ && peerService_->isReconnecting()) return;
  const bool isHostOfGuest = session_ && session_->role == SessionRole::guest && session_->hostPeerId == peerId;
  if (isHostOfGuest) {
    // A failed session learns at once that its host is gone (its own leave may have said so).
    if (session_->state == SessionState::error) {
      // The text check keeps hostLeft() from running its callback twice when the host's leave
      // message is followed by the loss of its socket.
      if (session_->errorMessage != QStringLiteral("Host left the session")) hostLeft();
      return;
    }
    // The host's socket may come back within its reconnect attempts; until they are spent it
    // is reconnecting, not gone. Its own leave says so at once.
    if (!hostGrace_) {
      appLogger().d(QStringLiteral("WatchTogether: Host reconnecting"));
      hostGrace_ = (clock_ ? clock_ : &Clock::current())
                       ->startSingleShot(WatchTogetherPeerService::kReconnectWindow, [this] {
                         // hostLeft() destroys the timer that is calling this, so the call is
                         // queued to run after the timer's callback has returned. Using this as
                         // context drops the call if the provider is gone by then.
                         QMetaObject::invokeMethod(this, [this] { hostLeft(); }, Qt::QueuedConnection);
                       });
    }
    emit changed();
    return;
  }
  participants_.removeIf([&](const Participant& p) { return p.peerId == peerId; });
  // A peer gone holds nobody's playback; it is counted afresh if it comes back.
  if (syncManager_) syncManager_->peerGone(peerId);
  emit changed();
}

void WatchTogetherProvider::hostLeft() {
  hostGrace_.reset();
  if (!session_ || session_->role != SessionRole::guest || !session_->hostPeerId) return;
  const QString hostId = *session_->hostPeerId;
  participants_.removeIf([&](const Participant& p) { return p.peerId == hostId; });
  // The error state is stored before the callback, so the player screen already sees a failed
  // session when it reacts. The session is not left here: the record stays until leaveSession().
  session_ = session_->copyWith({.errorMessage = QStringLiteral("Host left the session"), .state = SessionState::error});
  if (onHostExitedPlayer) onHostExitedPlayer();
  emit changed();
}

void WatchTogetherProvider::handleError(const PeerError& error) {
  appLogger().e(QStringLiteral("WatchTogether: Peer error: ") + error.message());
  // Errors on the way back to the room are not the session's end; running out of attempts is.
  if (peerService_ && peerService_->isReconnecting()) return;
  // Only a connected session is failed here. While joining, joinSession() records the failure
  // itself, and a session already in error keeps its first message.
  if (session_ && session_->state == SessionState::connected) {
    session_ = session_->copyWith({.errorMessage = error.message(), .state = SessionState::error});
    emit changed();
  }
}

void WatchTogetherProvider::handleReconnected() {
  if (!session_ || !syncManager_) return;
  appLogger().d(QStringLiteral("WatchTogether: Back in the session after reconnecting"));
  // The others may have counted this peer gone: a guest introduces itself again (the host adds
  // it back and answers with its configuration, which re-syncs the player), and either role
  // restates whether its player is ready.
  if (!isHost()) syncManager_->announceJoin(displayName_);
  syncManager_->reannounceState();
  emit changed();
}

// Handles the roster and session side of each message. Control mode, media switches and the host's
// exit are taken only by guests and only when isFromHost() holds. Types without a case are ignored
// here; the sync manager has its own message handler for playback.
void WatchTogetherProvider::handleMessage(const SyncMessage& message, const QString& from) {
  if (!session_) return;
  const bool guest = session_->role == SessionRole::guest;
  switch (message.type) {
    case SyncMessageType::join: {
      if (!message.peerId || !message.displayName) return;
      // Only the host speaks under the host's id: an unproven join would rename its entry.
      if (message.peerId == session_->hostPeerId && !isFromHost(message, from)) return;
      // The host badge needs the relay's proof that the host sent it.
      Participant entry{*message.peerId, *message.displayName, message.isHost.value_or(false) && isFromHost(message, from),
                        {}, false};
      const auto it = std::find(participants_.begin(), participants_.end(), entry);
      // A known participant is overwritten, so a repeated join after a reconnect adds no second
      // entry. The list may grow to one more than kMaxPeers: with a limit of 4, a list of 4 still
      // accepts a fifth, and a list of 5 refuses. A refused join gets no answer either.
      if (it != participants_.end()) *it = entry;
      else if (participants_.size() <= WatchTogetherPeerService::kMaxPeers) participants_.append(entry);
      else return;  // more than a room holds: not believed
      // Only the host answers, and only to the newcomer, so the exchange ends after one reply.
      // That reply is also what puts the host in the guest's list.
      if (!guest && peerService_ && peerService_->peerId()) {
        // The answer names the control mode: the session config that also carries it comes
        // only once the host's player has loaded, and until then a guest would take the
        // session for host-only.
        SyncMessage answer = SyncMessage::join(displayName_, true, *peerService_->peerId(), clock_);
        answer.controlMode = session_->controlMode;
        peerService_->sendTo(*message.peerId, answer);
      }
      if (guest && message.controlMode && isFromHost(message, from)) takeControlMode(*message.controlMode);
      emit changed();
      return;
    }
    case SyncMessageType::leave:
      if (!message.peerId) return;
      // An announced leave of the host skips the grace period; hostLeft() emits changed() itself.
      if (guest && isFromHost(message, from)) return hostLeft();
      participants_.removeIf([&](const Participant& p) { return p.peerId == *message.peerId; });
      emit changed();
      return;
    case SyncMessageType::positionSync:
      if (!message.peerId || !message.positionMs) return;
      // Positions are stored without changed(), so bound views are not re-evaluated at every
      // report.
      for (auto& p : participants_)
        if (p.peerId == *message.peerId) p = p.copyWith(std::nullopt, *message.position());
      return;
    case SyncMessageType::buffering: {
      if (!message.peerId) return;
      bool found = false;
      for (auto& p : participants_)
        if (p.peerId == *message.peerId) {
          // A message without a buffering state counts as not buffering, and an unknown peer
          // changes nothing.
          p = p.copyWith(message.bufferingState.value_or(false));
          found = true;
        }
      if (found) emit changed();
      return;
    }
    case SyncMessageType::sessionConfig:
      if (!guest || !message.controlMode || !isFromHost(message, from)) return;
      appLogger().d(QStringLiteral("WatchTogether: Received session config, controlMode: ") +
                    controlModeText(*message.controlMode));
      takeControlMode(*message.controlMode);
      emit changed();
      return;
    case SyncMessageType::mediaSwitch:
      if (guest && isFromHost(message, from)) handleMediaSwitch(message);
      return;
    case SyncMessageType::hostExitedPlayer:
      if (!guest || !isFromHost(message, from)) return;
      appLogger().d(QStringLiteral("WatchTogether: Host exited player, callback set: ") +
                    (onHostExitedPlayer ? QStringLiteral("true") : QStringLiteral("false")));
      callHostExitedPlayer();
      return;
    default: return;
  }
}

// Needs a session; the callers check for one. The sync manager keeps its own copy of the record,
// so without the update it would go on judging local and remote commands by the old mode.
void WatchTogetherProvider::takeControlMode(ControlMode mode) {
  session_ = session_->copyWith({.controlMode = mode});
  if (syncManager_) syncManager_->updateSession(*session_);
}

void WatchTogetherProvider::handleMediaSwitch(const SyncMessage& message) {
  // The same key on another server is another item.
  if (message.ratingKey == session_->mediaRatingKey && message.serverId == session_->mediaServerId) {
    appLogger().d(QStringLiteral("WatchTogether: Ignoring duplicate media switch for ") +
                  message.ratingKey.value_or(QStringLiteral("null")));
    return;
  }
  if (!message.ratingKey || !message.serverId || !message.mediaTitle) {
    appLogger().w(QStringLiteral("WatchTogether: Received incomplete media switch message"));
    return;
  }
  appLogger().d(QStringLiteral("WatchTogether: Received media switch: ") + *message.mediaTitle);
  // Recorded before a callback runs, so a repeat of the same message is recognised as a duplicate
  // while the item is still loading.
  session_ = session_->copyWith(
      {.mediaRatingKey = *message.ratingKey, .mediaServerId = *message.serverId, .mediaTitle = *message.mediaTitle});
  emit changed();
  const QString ratingKey = *message.ratingKey, serverId = *message.serverId, title = *message.mediaTitle;
  if (onPlayerMediaSwitch) onPlayerMediaSwitch(ratingKey, serverId, title);
  else if (onMediaSwitched) onMediaSwitched(ratingKey, serverId, title);
}

void WatchTogetherProvider::attachPlayer(Player* player) {
  if (!syncManager_) {
    appLogger().w(QStringLiteral("WatchTogether: Cannot attach player - no sync manager"));
    return;
  }
  QStringList ids;
  for (const auto& p : std::as_const(participants_)) ids << p.peerId;
  // The peers are named before the player is attached, so the manager already knows whose
  // readiness to wait for when the player starts reporting. The ids include this peer's own.
  syncManager_->initializeParticipants(ids);
  syncManager_->attachPlayer(player);
  appLogger().d(QStringLiteral("WatchTogether: Player attached to sync manager"));
}

void WatchTogetherProvider::detachPlayer() {
  if (syncManager_) syncManager_->detachPlayer();
  appLogger().d(QStringLiteral("WatchTogether: Player detached from sync manager"));
}

// The order here is title, ratingKey, serverId, while the media callbacks take ratingKey,
// serverId, title. All are strings, so the compiler will not catch a swap.
void WatchTogetherProvider::setCurrentMedia(const QString& title, const QString& ratingKey, const QString& serverId) {
  if (!isHost() || !peerService_ || !peerService_->peerId()) {
    appLogger().w(QStringLiteral("WatchTogether: Cannot set media - not host or not in session"));
    return;
  }
  appLogger().d(QStringLiteral("WatchTogether: Host setting current media: %1 (ratingKey: %2)").arg(title, ratingKey));
  session_ = session_->copyWith({.mediaRatingKey = ratingKey, .mediaServerId = serverId, .mediaTitle = title});
  // Calling this again with the same media sends again, but guests that already recorded the item
  // drop it as a duplicate.
  peerService_->broadcast(SyncMessage::mediaSwitch(title, ratingKey, serverId, *peerService_->peerId(), clock_));
  emit changed();
}

void WatchTogetherProvider::onLocalSeek(qint64 positionMs) {
  if (syncManager_) syncManager_->onLocalSeek(std::chrono::milliseconds(positionMs));
}

// Leaves the session open: guests run their onHostExitedPlayer callback, and the connection and
// the record stay as they are.
void WatchTogetherProvider::notifyHostExitedPlayer() {
  if (!isHost() || !peerService_ || !peerService_->peerId()) return;
  appLogger().d(QStringLiteral("WatchTogether: Host exiting player, notifying guests"));
  peerService_->broadcast(SyncMessage::hostExitedPlayer(*peerService_->peerId(), clock_));
}

void WatchTogetherProvider::callHostExitedPlayer() {
  if (!onHostExitedPlayer) {
    appLogger().w(QStringLiteral("WatchTogether: onHostExitedPlayer callback not set!"));
    return;
  }
  onHostExitedPlayer();
}
