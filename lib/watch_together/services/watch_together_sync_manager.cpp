/*
 * Keeps the attached player in step with the other peers of a room. Player signals become
 * broadcast sync messages, and received messages become seeks, rate changes, plays and pauses on
 * the player; applyingRemote_ and the last known values stop an applied command from being
 * announced again. A play has to pass a gate built from peerReady_, peerBuffering_ and the local
 * player's buffering; if it is held, pendingPlay_ remembers it until autoResumeCheck() finds the
 * gate open. The host broadcasts its position at intervals, while a guest measures the host's
 * clock with pings and seeks when it has drifted too far. Message handling starts with
 * attachPlayer() and ends with detachPlayer().
 */
#include "watch_together/services/watch_together_sync_manager.h"

#include "mpv/player.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "watch_together/services/watch_together_peer_service.h"

#include <cmath>

using namespace std::chrono_literals;

namespace {
constexpr auto kPositionInterval = 3s;
constexpr auto kClockPingInterval = 5s;
constexpr auto kBurstInterval = 200ms;
// With the 200 ms interval the pings leave at about 200, 400 and 600 ms; the fourth tick ends the
// burst.
constexpr int kBurstPings = 3;
// A peer's stall shorter than this does not pause the others.
constexpr auto kBufferingDebounce = 500ms;
// A drift of exactly 2000 ms is still left alone; correction starts above it.
constexpr qint64 kDriftThresholdMs = 2000;
// Above this the seek is the same, but it is logged as a warning and the syncing state lasts 500
// ms instead of 300.
constexpr qint64 kExcessiveDriftMs = 10000;
// Caps how far a host position is carried forward, so an odd timestamp adds at most 5 s times the
// playback rate.
constexpr qint64 kMaxLatencyMs = 5000;
constexpr qint64 kMaxRttMs = 10000;
// How close to the end of the item a stop counts as reaching it (the last position a player
// reports is a little below the duration; peers in step are within a second of each other).
constexpr qint64 kEndMarginMs = 1000;

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Whether `table` may take an entry for `id`: one it has, or a new one while it holds fewer
// than a room's peers (any sender id is a stranger's word).
bool admits(const QHash<QString, bool>& table, const QString& id) {
  // With 64 entries a known id can still be updated, while a 65th id is refused, so made-up sender
  // ids cannot grow the tables without end.
  return table.contains(id) || table.size() < WatchTogetherPeerService::kMaxPeers;
}
}  // namespace

// A null clock falls back to Clock::current(); timers and message stamps use the same clock, which
// must outlive this object.
WatchTogetherSyncManager::WatchTogetherSyncManager(QString displayName, WatchTogetherPeerService* peerService,
                                                   WatchSession session, Clock* clock, QObject* parent)
    : QObject(parent),
      displayName_(std::move(displayName)),
      peerService_(peerService),
      session_(std::move(session)),
      clock_(clock ? clock : &Clock::current()) {}

// Cuts the signal connections before the members they use are destroyed, earlier than the QObject
// base would do it.
WatchTogetherSyncManager::~WatchTogetherSyncManager() {
  for (const auto& c : std::as_const(subscriptions_)) QObject::disconnect(c);
}

// Empty without a service and also while the service has no id yet, so senders must test it before
// building a message.
std::optional<QString> WatchTogetherSyncManager::ownId() const {
  return peerService_ ? peerService_->peerId() : std::nullopt;
}

// Both the id written in the message and the relay's word on the sending socket must name the
// host. A guest that writes the host's id into its message fails on `from`, and a guest's command
// passed on by the host fails on message.peerId. With no known host the answer is false.
bool WatchTogetherSyncManager::isFromHost(const SyncMessage& message, const QString& from) const {
  return session_.hostPeerId && message.peerId == session_.hostPeerId && from == *session_.hostPeerId;
}

bool WatchTogetherSyncManager::acceptsCommand(const SyncMessage& message, const QString& from) const {
  return session_.controlMode == ControlMode::anyone || isFromHost(message, from);
}

void WatchTogetherSyncManager::updateSession(const WatchSession& session) {
  session_ = session;
  appLogger().d(QStringLiteral("WatchTogether: Sync manager session updated, controlMode: ") +
                controlModeText(session.controlMode));
}

// Seeds both tables for peers already in the room, overwriting entries they may have. On the host
// a peer starts as buffering and not ready, so a play is held until that peer has reported both
// playerReady(true) and buffering(false).
void WatchTogetherSyncManager::initializeParticipants(const QStringList& peerIds) {
  const auto own = ownId();
  int count = 0;
  for (const QString& id : peerIds) {
    // This peer gets no entry of its own: isAnyBuffering() reads the local player directly.
    if (own && id == *own) continue;
    ++count;
    // The host waits for every guest to report; guests trust the others.
    peerBuffering_[id] = isHost();
    peerReady_[id] = !isHost();
  }
  appLogger().d(QStringLiteral("WatchTogether: Initialized %1 existing participants (host=%2)")
                    .arg(count)
                    .arg(yesNo(isHost())));
}

// Walks the keys of peerBuffering_, not of peerReady_, so a peer needs an entry in the first to
// count at all and a true entry in the second to pass. With buffering {A: false, B: false} and
// ready {A: true}, B counts as not ready and the result is false. An empty table gives true, which
// lets a peer alone in the room play.
bool WatchTogetherSyncManager::isAllReady() const {
  for (auto it = peerBuffering_.cbegin(); it != peerBuffering_.cend(); ++it)
    if (!peerReady_.value(it.key(), false)) return false;
  return true;
}

bool WatchTogetherSyncManager::isAnyBuffering() const {
  for (bool buffering : peerBuffering_)
    if (buffering) return true;
  // The local player holds the gate as well; with no player attached only the peers count.
  return player_ && player_->state().buffering;
}

// The player must not be null. An earlier one is detached first, since its connections and timers
// would otherwise run beside the new ones.
void WatchTogetherSyncManager::attachPlayer(Player* player) {
  if (player_) detachPlayer();
  player_ = player;
  // Taken before the signals are connected, so that the first signal is compared with the player's
  // real state and not with that of an earlier player.
  lastKnownPlaying_ = player->state().playing;
  lastKnownRate_ = player->state().rate;
  subscriptions_ << connect(player, &Player::playingChanged, this, &WatchTogetherSyncManager::handlePlayingChanged);
  subscriptions_ << connect(player, &Player::bufferingChanged, this, &WatchTogetherSyncManager::handleBufferingChanged);
  subscriptions_ << connect(player, &Player::rateChanged, this, &WatchTogetherSyncManager::handleRateChanged);
  // Kept with the player's connections, so detachPlayer() also stops the listening to peers. The
  // task handleMessage() returns is dropped here, but the coroutine runs on by itself.
  if (peerService_)
    subscriptions_ << connect(peerService_, &WatchTogetherPeerService::onMessageReceived, this,
                              [this](const SyncMessage& message, const QString& from) { handleMessage(message, from); });
  if (isHost()) {
    positionTimer_ = clock_->startPeriodic(kPositionInterval, [this] {
      // Tested at each tick, because the timer outlives this call and the id or the service may be
      // missing by then.
      const auto own = ownId();
      if (!player_ || !isHost() || !own || !peerService_) return;
      peerService_->broadcast(
          SyncMessage::positionSync(player_->state().position, player_->state().playing, *own, clock_));
    });
  } else {
    // The host's clock is the reference, so a guest alone has an offset to measure.
    startClockSync();
  }
  appLogger().d(QStringLiteral("WatchTogether: Player attached, isHost: ") + yesNo(isHost()));
}

// Tells the peers first that this one is not ready, which closes their gate, and then stops the
// timers and connections. The peer tables and a pending play are kept. It may be called with no
// player attached, as dispose() can do.
void WatchTogetherSyncManager::detachPlayer() {
  if (const auto own = ownId()) {
    if (peerService_) peerService_->broadcast(SyncMessage::playerReady(false, *own, clock_));
    peerReady_[*own] = false;
  }
  localReady_ = false;
  clockPingTimer_.reset();
  burstTimer_.reset();
  // The offset is dropped with the player; until a new one is measured, correctDrift() takes host
  // positions without adding any latency.
  clockOffset_ = 0;
  hasOffset_ = false;
  pendingPing_.reset();
  for (const auto& c : std::as_const(subscriptions_)) QObject::disconnect(c);
  subscriptions_.clear();
  positionTimer_.reset();
  debounceTimer_.reset();
  pendingBuffering_.clear();
  player_ = nullptr;
  appLogger().d(QStringLiteral("WatchTogether: Player detached"));
}

// detachPlayer() has to run before the tables are cleared, because it writes an entry for the own
// id into peerReady_. syncingTimer_ is stopped here and not in detachPlayer(), so after a plain
// detach it still ends the syncing state.
void WatchTogetherSyncManager::dispose() {
  clockPingTimer_.reset();
  detachPlayer();
  peerBuffering_.clear();
  peerReady_.clear();
  pendingBuffering_.clear();
  localReady_ = false;
  syncingTimer_.reset();
}

// --- What the local user does

bool WatchTogetherSyncManager::isAtEnd(std::optional<qint64> positionMs) const {
  if (!player_) return false;
  const PlayerState& state = player_->state();
  // A position passed in belongs to another peer, so this player's own completed flag says nothing
  // about it.
  if (state.completed && !positionMs) return true;
  const qint64 duration = state.duration.count();
  // With a duration of 60000 ms, a position of 59200 counts as the end (59200 >= 59000) and 58900
  // does not. A duration of 0 means it is not known, and then no position counts as the end.
  return duration > 0 && positionMs.value_or(state.position.count()) >= duration - kEndMarginMs;
}

// Changes caused by a remote command, and repeats of the known state, stop here; without this two
// peers would send the same command back and forth.
void WatchTogetherSyncManager::handlePlayingChanged(bool playing) {
  if (applyingRemote_ || playing == lastKnownPlaying_) return;
  // Stored before the end-of-item check, so that a restart after an unannounced stop is still seen
  // as a change.
  lastKnownPlaying_ = playing;
  // The player stopping at the end of the item is no user's pause: the peers a little behind
  // play on to their own end.
  if (!playing && isAtEnd()) {
    appLogger().d(QStringLiteral("WatchTogether: Reached the end, not announcing the pause"));
    return;
  }
  // The player is already running at this point, so holding the play back means pausing it again.
  if (playing && (!isAllReady() || isAnyBuffering())) {
    deferLocalPlay();
    return;
  }
  announcePlaying(playing);
}

// Takes back a play the user has just started, notes it as pending with its position, and still
// announces it. autoResumeCheck() starts the player once the gate opens.
QCoro::Task<> WatchTogetherSyncManager::deferLocalPlay() {
  appLogger().d(QStringLiteral("WatchTogether: Deferring local play - waiting for all peers to be ready"));
  // The object or the player may be destroyed while the pause is awaited, so members are touched
  // afterwards only if self still holds.
  QPointer<WatchTogetherSyncManager> self(this);
  QPointer<Player> player = player_;
  pendingPlay_ = true;
  pendingPlayPosition_ = player->state().position;
  // Set before the pause, or the resulting playingChanged(false) would be announced to the room as
  // a user's pause.
  applyingRemote_ = true;
  try {
    co_await player->pause();
  } catch (...) {
    if (self) applyingRemote_ = false;
    throw;
  }
  if (!self) co_return;
  // Updated by hand, because handlePlayingChanged() returns early while the flag is up and so did
  // not record the pause.
  lastKnownPlaying_ = false;
  applyingRemote_ = false;
  // The others learn of the wish and hold it back the same way.
  announcePlaying(true);
}

void WatchTogetherSyncManager::announcePlaying(bool playing) {
  const auto own = ownId();
  if (!mayControl()) {
    appLogger().d(QStringLiteral("WatchTogether: Cannot control playback in hostOnly mode"));
    return;
  }
  if (!own || !peerService_) return;
  if (playing)
    peerService_->broadcast(SyncMessage::play(player_ ? player_->state().position : 0ms, *own, clock_));
  else
    peerService_->broadcast(SyncMessage::pause(*own, clock_));
}

void WatchTogetherSyncManager::handleBufferingChanged(bool buffering) {
  // A buffering report is the player's condition, not a command to echo: the video finishing
  // its load while a remote play is applied still makes this peer ready, and the end of its
  // buffering still reaches the peers, or every peer would wait for it for good. Only the
  // brief buffering a remote seek itself causes goes unreported.
  if (applyingRemote_ && buffering) return;
  const auto own = ownId();
  // The first end of buffering after an attach counts as the video being loaded; detachPlayer()
  // resets localReady_, so each new attach announces readiness again.
  if (!buffering && !localReady_) {
    localReady_ = true;
    if (own) peerReady_[*own] = true;
    if (own && peerService_) peerService_->broadcast(SyncMessage::playerReady(true, *own, clock_));
    appLogger().d(QStringLiteral("WatchTogether: Video loaded, announcing player ready"));
    // Peers that joined before the host had loaded got no config from handlePeerJoin(), so it goes
    // to all of them now.
    if (isHost()) sendSessionConfig();
  }
  if (own && peerService_) peerService_->broadcast(SyncMessage::buffering(buffering, *own, clock_));
  // The local player may have been the last one holding a pending play.
  if (!buffering) autoResumeCheck();
}

void WatchTogetherSyncManager::handleRateChanged(double rate) {
  if (applyingRemote_ || rate == lastKnownRate_) return;
  // Recorded even if this peer may not control playback, so the next signal is compared with the
  // player's real rate.
  lastKnownRate_ = rate;
  const auto own = ownId();
  if (mayControl() && own && peerService_) peerService_->broadcast(SyncMessage::rateChange(rate, *own, clock_));
}

// Tells the peers about a seek and does not move the player itself. Seeks reach the room through
// this call, as no player signal is connected for them.
void WatchTogetherSyncManager::onLocalSeek(Ms position) {
  if (!mayControl()) {
    appLogger().d(QStringLiteral("WatchTogether: Cannot control playback in hostOnly mode"));
    return;
  }
  const auto own = ownId();
  if (own && peerService_) peerService_->broadcast(SyncMessage::seek(position, *own, clock_));
}

void WatchTogetherSyncManager::announceJoin(const QString& displayName) {
  const auto own = ownId();
  if (own && peerService_) peerService_->broadcast(SyncMessage::join(displayName, isHost(), *own, clock_));
}

void WatchTogetherSyncManager::announceLeave() {
  const auto own = ownId();
  if (own && peerService_) peerService_->broadcast(SyncMessage::leave(*own, clock_));
}

// Without its entries the peer no longer holds the gate. If it was the last one buffering while a
// play was pending, playback resumes here.
void WatchTogetherSyncManager::peerGone(const QString& peerId) {
  peerBuffering_.remove(peerId);
  peerReady_.remove(peerId);
  pendingBuffering_.remove(peerId);
  autoResumeCheck();
}

// Sends this peer's readiness and buffering again, which refills the entries of peers that have
// dropped them. Both are needed, as each fills a different table on the receiving side.
void WatchTogetherSyncManager::reannounceState() {
  const auto own = ownId();
  if (!own || !peerService_) return;
  if (localReady_) peerService_->broadcast(SyncMessage::playerReady(true, *own, clock_));
  if (player_) peerService_->broadcast(SyncMessage::buffering(player_->state().buffering, *own, clock_));
}

// --- What the peers send

QCoro::Task<> WatchTogetherSyncManager::handleMessage(SyncMessage message, QString from) {
  // The message and sender are taken by value because this coroutine can outlive the signal whose
  // arguments they were.
  const auto own = ownId();
  // A command the host passes on keeps its author's id and can come back to that author, who must
  // not apply it a second time.
  if (own && message.peerId == own) co_return;
  const QString sender = message.peerId.value_or(QString());
  const bool command = message.type == SyncMessageType::play || message.type == SyncMessageType::pause ||
                       message.type == SyncMessageType::seek || message.type == SyncMessageType::rate;
  // The message goes out unchanged: peerId stays the author's, while the relay names the host as
  // sender. Receivers accept it through the anyone mode and not through isFromHost().
  if (isHost() && session_.controlMode == ControlMode::anyone && command && peerService_) {
    appLogger().d(QStringLiteral("WatchTogether: Host relaying %1 from %2").arg(syncMessageTypeText(message.type), sender));
    peerService_->broadcast(message);
  }
  if (!isHost() && session_.controlMode == ControlMode::hostOnly && !isFromHost(message, from)) {
    // Readiness is no command: every peer's player report gates playback, so a guest must hear
    // the other guests' ready reports as it hears their buffering.
    static const QList<SyncMessageType> open{SyncMessageType::join,          SyncMessageType::leave,
                                             SyncMessageType::sessionConfig, SyncMessageType::buffering,
                                             SyncMessageType::ping,          SyncMessageType::pong,
                                             SyncMessageType::mediaSwitch,   SyncMessageType::playerReady};
    if (!open.contains(message.type)) {
      appLogger().d(QStringLiteral("WatchTogether: Ignoring non-host message in hostOnly mode"));
      co_return;
    }
  }
  // On a guest in hostOnly mode the filter above has already dropped foreign commands, so a
  // refusal here concerns the host receiving a guest's command.
  const bool accepted = acceptsCommand(message, from);
  switch (message.type) {
    case SyncMessageType::play:
      if (accepted) co_await remotePlay(message.position());
      else appLogger().d(QStringLiteral("WatchTogether: Ignoring play from non-host in hostOnly mode"));
      break;
    case SyncMessageType::pause:
      if (accepted) {
        // A play held earlier must not start by itself after someone has paused.
        pendingPlay_ = false;
        co_await remotePause();
      } else {
        appLogger().d(QStringLiteral("WatchTogether: Ignoring pause from non-host in hostOnly mode"));
      }
      break;
    case SyncMessageType::seek:
      if (!accepted) appLogger().d(QStringLiteral("WatchTogether: Ignoring seek from non-host in hostOnly mode"));
      else if (message.position()) co_await remoteSeek(*message.position());
      break;
    case SyncMessageType::rate:
      if (!accepted) appLogger().d(QStringLiteral("WatchTogether: Ignoring rate from non-host in hostOnly mode"));
      else if (message.rate) co_await remoteRate(*message.rate);
      break;
    case SyncMessageType::buffering: handlePeerBuffering(message); break;
    case SyncMessageType::positionSync:
      // Only the host reports the position to follow, in either control mode.
      if (isFromHost(message, from)) handlePositionSync(message);
      break;
    case SyncMessageType::join: handlePeerJoin(message); break;
    case SyncMessageType::leave:
      if (message.peerId) {
        peerBuffering_.remove(*message.peerId);
        peerReady_.remove(*message.peerId);
      }
      break;
    case SyncMessageType::sessionConfig:
      if (!isHost() && isFromHost(message, from)) co_await applySessionConfig(message);
      break;
    case SyncMessageType::ping:
      // The pong repeats the ping's own timestamp, which lets the asker match it to its pending
      // ping. A ping without an author id is answered to the whole room.
      if (message.pingTimestamp && own && peerService_) {
        const auto pong = SyncMessage::pong(*message.pingTimestamp, *own, clock_);
        if (message.peerId) peerService_->sendTo(*message.peerId, pong);
        else peerService_->broadcast(pong);
      }
      break;
    case SyncMessageType::pong:
      // Only the host's clock counts.
      if (!isHost() && message.pingTimestamp && isFromHost(message, from)) handlePong(message);
      break;
    case SyncMessageType::playerReady:
      if (message.peerId && admits(peerReady_, *message.peerId)) {
        // For this message type bufferingState carries the ready flag; if it is absent the peer
        // counts as not ready.
        const bool ready = message.bufferingState.value_or(false);
        peerReady_[*message.peerId] = ready;
        appLogger().d(QStringLiteral("WatchTogether: Peer %1 player ready: %2").arg(*message.peerId, yesNo(ready)));
        autoResumeCheck();
      }
      break;
    case SyncMessageType::mediaSwitch:
    case SyncMessageType::hostExitedPlayer: break;
  }
}

void WatchTogetherSyncManager::handlePeerBuffering(const SyncMessage& message) {
  if (!player_) {
    appLogger().d(QStringLiteral("WatchTogether: Ignoring buffering message, player not attached"));
    return;
  }
  if (!message.peerId || !message.bufferingState) return;
  const QString sender = *message.peerId;
  // Both tables are checked before either is written, so a refused peer leaves no partial entry.
  if (!admits(peerBuffering_, sender) || !admits(pendingBuffering_, sender)) return;
  if (*message.bufferingState) {
    // A start of buffering is held for the debounce time, an end takes effect at once. If true
    // arrives at 0 ms and false at 300 ms, the timer at 500 ms finds nothing pending and playback
    // was not interrupted.
    pendingBuffering_[sender] = true;
    debounceTimer_ = clock_->startSingleShot(kBufferingDebounce, [this, sender] {
      if (!pendingBuffering_.value(sender, false)) return;
      peerBuffering_[sender] = true;
      pendingBuffering_.remove(sender);
      if (isAnyBuffering() && player_ && player_->state().playing) {
        // Marks the pause as temporary, so that autoResumeCheck() lifts it when the peer recovers.
        // remotePause() leaves this flag alone; a pause message clears it.
        pendingPlay_ = true;
        appLogger().d(QStringLiteral("WatchTogether: Peer buffering (sustained), pausing playback"));
        remotePause();
      }
    });
  } else {
    pendingBuffering_.remove(sender);
    peerBuffering_[sender] = false;
    // A guest first hearing of a peer through its buffering trusts it as it trusts a joining
    // one; without an entry the peer would count as never ready and hold playback for good.
    if (!isHost() && !peerReady_.contains(sender)) peerReady_[sender] = true;
    autoResumeCheck();
  }
}

void WatchTogetherSyncManager::handlePeerJoin(const SyncMessage& message) {
  appLogger().d(QStringLiteral("WatchTogether: Peer joined: ") + message.displayName.value_or(QStringLiteral("null")));
  if (!message.peerId) return;
  const QString sender = *message.peerId;
  if (!admits(peerBuffering_, sender) || !admits(peerReady_, sender)) return;
  if (isHost()) {
    // Closes both parts of the gate for the newcomer until it reports. A player already running is
    // not paused by this; the entry holds back the next play.
    peerBuffering_[sender] = true;
    peerReady_[sender] = false;
  } else if (!peerBuffering_.contains(sender)) {
    // Filled in only for an unknown peer, so a repeated join, or the join the host sends as a
    // reply, does not overwrite a state already reported.
    peerBuffering_[sender] = false;
    peerReady_[sender] = true;
  }
  const auto own = ownId();
  if (!isHost() || !own || !peerService_) return;
  // If the host has not loaded yet, the config is left out here and handleBufferingChanged()
  // broadcasts it later.
  if (localReady_) {
    sendSessionConfig(sender);
    peerService_->sendTo(sender, SyncMessage::playerReady(true, *own, clock_));
  }
  if (player_) peerService_->sendTo(sender, SyncMessage::buffering(player_->state().buffering, *own, clock_));
  peerService_->sendTo(sender, SyncMessage::join(displayName_, true, *own, clock_));
}

// Goes to one peer if a target is given, else to the room. Without a player it describes position
// 0, not playing, rate 1.0.
void WatchTogetherSyncManager::sendSessionConfig(std::optional<QString> target) {
  const auto own = ownId();
  if (!isHost() || !own || !peerService_) return;
  const auto message = SyncMessage::sessionConfig(
      session_.controlMode, player_ ? player_->state().position : 0ms, player_ ? player_->state().playing : false,
      player_ ? player_->state().rate : 1.0, *own, clock_);
  if (target) peerService_->sendTo(*target, message);
  else peerService_->broadcast(message);
}

// Brings a guest to the host's state in the order position, rate, then play or pause. The host
// counts as ready and not buffering from here on, since it sends its config once loaded.
QCoro::Task<> WatchTogetherSyncManager::applySessionConfig(SyncMessage message) {
  appLogger().d(QStringLiteral("WatchTogether: Received session config"));
  if (message.peerId && admits(peerReady_, *message.peerId) && admits(peerBuffering_, *message.peerId)) {
    peerReady_[*message.peerId] = true;
    peerBuffering_[*message.peerId] = false;
  }
  QPointer<WatchTogetherSyncManager> self(this);
  // The callback runs foreign code that may destroy this object or detach the player, so both are
  // tested right after it.
  if (message.controlMode && onControlModeChanged) onControlModeChanged(*message.controlMode);
  if (!self || !player_) co_return;
  QPointer<Player> player = player_;
  applyingRemote_ = true;
  try {
    if (message.position()) co_await player->seek(*message.position());
    if (message.rate && player) {
      co_await player->setRate(*message.rate);
      if (self) lastKnownRate_ = *message.rate;
    }
    // A bufferingState of false stands for a playing host; true or an absent value leads to the
    // pause below. The play is noted as pending before the gate is tested, so a held one can be
    // resumed later.
    if (self && player && message.bufferingState == false) {
      pendingPlay_ = true;
      pendingPlayPosition_ = message.position();
      if (isAllReady() && !isAnyBuffering()) co_await remotePlay(message.position());
      else appLogger().d(QStringLiteral("WatchTogether: Host was playing but deferring until all ready"));
    } else if (self && player) {
      co_await player->pause();
      if (self) lastKnownPlaying_ = false;
    }
  } catch (const PlayerDisposedError&) {
    if (self) {
      appLogger().w(QStringLiteral("WatchTogether: Player disposed during session config apply"));
      // Lowered before the detach, or the flag would stay up and the next player's changes would
      // be ignored.
      applyingRemote_ = false;
      detachPlayer();
    }
    co_return;
  } catch (...) {
    if (self) applyingRemote_ = false;
    throw;
  }
  if (self) applyingRemote_ = false;
}

void WatchTogetherSyncManager::handlePositionSync(const SyncMessage& message) {
  // Position is corrected first and on its own; a message without isPlaying ends after this step.
  if (message.positionMs) correctDrift(*message.positionMs, message.timestamp);
  if (!message.isPlaying || !player_ || isHost()) return;
  const bool localPlaying = player_->state().playing;
  // The gate applies here too, so a periodic report cannot start this player while a peer is still
  // loading.
  if (*message.isPlaying && !localPlaying && !isAnyBuffering() && isAllReady()) {
    appLogger().d(QStringLiteral("WatchTogether: Play/pause state diverged, syncing to host (playing)"));
    remotePlay(message.position());
  } else if (!*message.isPlaying && localPlaying && !isAtEnd(message.positionMs)) {
    // (A host stopped at its end is not paused: this player plays on to its own end.)
    appLogger().d(QStringLiteral("WatchTogether: Play/pause state diverged, syncing to host (paused)"));
    remotePause();
  }
}

// Compares the local position with where the host should be now. Take a host position of 60000 ms,
// a latency of 300 ms and rate 2: expected is 60600. A local position of 58000 gives a drift of
// 2600, above 2000, so the player seeks to 60600.
void WatchTogetherSyncManager::correctDrift(qint64 hostPosition, qint64 timestamp) {
  if (isHost() || !player_) return;
  const qint64 local = player_->state().position.count();
  qint64 latency = 0;
  // Adding the offset turns local time into host time, so the difference to the host's timestamp
  // is the message's age. Negative ages become 0. Without a measured offset the two clocks cannot
  // be compared and the latency stays 0.
  if (hasOffset_) latency = std::clamp(clock_->nowMs() + clockOffset_ - timestamp, qint64(0), kMaxLatencyMs);
  qint64 expected = hostPosition;
  // A paused position does not move on, so the latency is added only while playing.
  if (player_->state().playing && latency > 0) expected += std::llround(double(latency) * player_->state().rate);
  const qint64 drift = std::abs(local - expected);
  if (drift > kExcessiveDriftMs) {
    appLogger().w(QStringLiteral("WatchTogether: Excessive drift (%1s), force syncing").arg(drift / 1000));
  } else if (drift > kDriftThresholdMs) {
    appLogger().d(QStringLiteral("WatchTogether: Drift correction (%1ms)").arg(drift));
  } else {
    return;
  }
  setSyncing(true);
  remoteSeek(Ms(expected));
  // Ends the syncing state after a fixed time, not when the seek is done. A new correction
  // replaces the timer and so prolongs the state.
  syncingTimer_ = clock_->startSingleShot(drift > kExcessiveDriftMs ? 500ms : 300ms, [this] { setSyncing(false); });
}

void WatchTogetherSyncManager::setSyncing(bool syncing) {
  // The callback fires on a change only, so repeated corrections do not report the same state
  // again.
  if (syncing_ == syncing) return;
  syncing_ = syncing;
  if (onSyncingChanged) onSyncingChanged(syncing);
}

// --- Clock

void WatchTogetherSyncManager::startClockSync() {
  // Starts from nothing: a pending ping or offset from an earlier run must not mix with new
  // samples. The burst gives a first offset quickly, and the slower timer then keeps it current.
  clockPingTimer_.reset();
  hasOffset_ = false;
  clockOffset_ = 0;
  pendingPing_.reset();
  burstTicks_ = 0;
  burstTimer_ = clock_->startPeriodic(kBurstInterval, [this] {
    if (++burstTicks_ <= kBurstPings && player_) {
      sendPing();
      return;
    }
    // Stopped from outside its own tick.
    QMetaObject::invokeMethod(this, [this] { burstTimer_.reset(); }, Qt::QueuedConnection);
  });
  clockPingTimer_ = clock_->startPeriodic(kClockPingInterval, [this] {
    if (player_) sendPing();
  });
}

void WatchTogetherSyncManager::sendPing() {
  const auto own = ownId();
  if (!own || !peerService_ || !session_.hostPeerId) return;
  const qint64 now = clock_->nowMs();
  // One ping is tracked at a time; a pong that arrives after the next ping was sent no longer
  // matches and is dropped.
  pendingPing_ = now;
  auto ping = SyncMessage::ping(*own, clock_);
  // Both stamps get the value stored in pendingPing_, as handlePong() compares for exact equality.
  ping.timestamp = now;
  ping.pingTimestamp = now;
  // The clock to follow is the host's: ask it alone.
  peerService_->sendTo(*session_.hostPeerId, ping);
}

// Expects pingTimestamp to be set, which handleMessage() checks before calling.
void WatchTogetherSyncManager::handlePong(const SyncMessage& message) {
  if (!pendingPing_ || *message.pingTimestamp != *pendingPing_) return;
  // Cleared before the sample is judged, so a duplicate of this pong is ignored even if the sample
  // is discarded.
  pendingPing_.reset();
  const qint64 pingTime = *message.pingTimestamp;
  const qint64 rtt = clock_->nowMs() - pingTime;
  // A negative round trip appears when the local clock was set back in between; a very long one
  // makes the halved delay too uncertain.
  if (rtt < 0 || rtt > kMaxRttMs) {
    appLogger().w(QStringLiteral("WatchTogether: Discarding clock sample with RTT=%1ms").arg(rtt));
    return;
  }
  // Assumes both directions took equally long. For a ping at 1000, a host stamp of 1600 and
  // arrival at 1200, the round trip is 200 and the sample is 600 - 100 = 500: the host's clock is
  // 500 ms ahead.
  const qint64 sample = (message.timestamp - pingTime) - rtt / 2;
  if (!hasOffset_) {
    clockOffset_ = sample;
    hasOffset_ = true;
    appLogger().d(QStringLiteral("WatchTogether: Initial clock offset: %1ms (RTT: %2ms)").arg(clockOffset_).arg(rtt));
    return;
  }
  // Moves three tenths of the way to the new sample, so one slow reply shifts it little. From 500
  // with a sample of 600 it becomes 530. A difference of 1 ms rounds to no change.
  clockOffset_ += std::lround(double(sample - clockOffset_) * 0.3);
  appLogger().d(QStringLiteral("WatchTogether: Clock offset updated: %1ms (sample: %2ms, RTT: %3ms)")
                    .arg(clockOffset_)
                    .arg(sample)
                    .arg(rtt));
}

// --- Applying

void WatchTogetherSyncManager::autoResumeCheck() {
  // Called after changes that may open the gate. It acts only on a pending play, so a player
  // paused on purpose stays paused.
  if (!player_ || !isAllReady() || isAnyBuffering() || player_->state().playing || !pendingPlay_) return;
  pendingPlay_ = false;
  appLogger().d(QStringLiteral("WatchTogether: All conditions met, auto-resuming playback"));
  const auto position = pendingPlayPosition_;
  // Used once; left in place, it would make a later resume jump back to this old position.
  pendingPlayPosition_.reset();
  remotePlay(position);
}

namespace {
// Runs one remote command on the player with the applying-remote flag set, turning a disposed
// player into a warning and a detach.
using RemoteBody = std::function<QCoro::Task<>()>;
// `flag` refers to a member of the manager and `detach` captures it as a raw pointer, so after the
// await both are used only while self holds. `body` is taken by value because its lambda is a
// coroutine whose captures live in the closure, which must exist until the body has finished.
QCoro::Task<> applyRemote(QPointer<WatchTogetherSyncManager> self, bool& flag, QString name, RemoteBody body,
                          std::function<void()> detach) {
  flag = true;
  try {
    co_await body();
  } catch (const PlayerDisposedError&) {
    if (self) {
      flag = false;
      appLogger().w(QStringLiteral("WatchTogether: Player disposed during remote ") + name);
      detach();
    }
    co_return;
  } catch (...) {
    if (self) flag = false;
    // Other failures go on to whoever awaits the command, with the flag already lowered so that
    // local changes are announced again.
    throw;
  }
  if (self) flag = false;
}
}  // namespace

QCoro::Task<> WatchTogetherSyncManager::remotePlay(std::optional<Ms> position) {
  if (!player_) co_return;
  // A held play is stored, not dropped. A play without a position keeps the one already pending.
  if (!isAllReady() || isAnyBuffering()) {
    appLogger().d(!isAllReady() ? QStringLiteral("WatchTogether: Deferring play - waiting for all players to be ready")
                                : QStringLiteral("WatchTogether: Deferring play - waiting for all peers to stop buffering"));
    pendingPlay_ = true;
    if (position) pendingPlayPosition_ = position;
    co_return;
  }
  appLogger().d(QStringLiteral("WatchTogether: Applying remote PLAY") +
                (position ? QStringLiteral(" at %1s").arg(position->count() / 1000) : QString()));
  QPointer<WatchTogetherSyncManager> self(this);
  QPointer<Player> player = player_;
  RemoteBody body = [player, position]() -> QCoro::Task<> {
    // The player can vanish during the seek, hence the second test before play.
    if (position) co_await player->seek(*position);
    if (player) co_await player->play();
  };
  std::function<void()> detach = [this] { detachPlayer(); };
  co_await applyRemote(self, applyingRemote_, QStringLiteral("PLAY"), std::move(body), std::move(detach));
  // A disposed player makes applyRemote() return normally after a detach, so player_ is tested
  // too. The value is set by hand because the signal was ignored while the flag was up.
  if (self && player_) lastKnownPlaying_ = true;
}

// Not subject to the gate: a pause applies at once whatever the peers report.
QCoro::Task<> WatchTogetherSyncManager::remotePause() {
  if (!player_) co_return;
  appLogger().d(QStringLiteral("WatchTogether: Applying remote PAUSE"));
  QPointer<WatchTogetherSyncManager> self(this);
  QPointer<Player> player = player_;
  RemoteBody body = [player]() -> QCoro::Task<> {
    co_await player->pause();
  };
  std::function<void()> detach = [this] { detachPlayer(); };
  co_await applyRemote(self, applyingRemote_, QStringLiteral("PAUSE"), std::move(body), std::move(detach));
  if (self && player_) lastKnownPlaying_ = false;
}

// Has no last known value to update, since local seeks are reported by a call and not by comparing
// player signals.
QCoro::Task<> WatchTogetherSyncManager::remoteSeek(Ms position) {
  if (!player_) co_return;
  appLogger().d(QStringLiteral("WatchTogether: Applying remote SEEK to %1s").arg(position.count() / 1000));
  QPointer<WatchTogetherSyncManager> self(this);
  QPointer<Player> player = player_;
  RemoteBody body = [player, position]() -> QCoro::Task<> {
    co_await player->seek(position);
  };
  std::function<void()> detach = [this] { detachPlayer(); };
  co_await applyRemote(self, applyingRemote_, QStringLiteral("SEEK"), std::move(body), std::move(detach));
}

QCoro::Task<> WatchTogetherSyncManager::remoteRate(double rate) {
  if (!player_) co_return;
  appLogger().d(QStringLiteral("WatchTogether: Applying remote RATE: %1").arg(rate));
  QPointer<WatchTogetherSyncManager> self(this);
  QPointer<Player> player = player_;
  RemoteBody body = [player, rate]() -> QCoro::Task<> {
    co_await player->setRate(rate);
  };
  std::function<void()> detach = [this] { detachPlayer(); };
  co_await applyRemote(self, applyingRemote_, QStringLiteral("RATE"), std::move(body), std::move(detach));
  // A rateChanged signal that arrives after the flag is lowered then equals the known rate and is
  // not sent back to the room.
  if (self && player_) lastKnownRate_ = rate;
}
