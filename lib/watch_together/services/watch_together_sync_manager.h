#pragma once
// Ties the local player to a watch-together session: tells the peers what the local user does
// to playback when the control mode allows it, applies what they send without echoing it,
// keeps a guest within 2 s of the host against an estimate of the clock difference, and holds
// playback until every peer's player is ready and none buffers.
#include "watch_together/models/sync_message.h"
#include "watch_together/models/watch_session.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class Clock;
class ClockTimer;
class Player;
class WatchTogetherPeerService;

class WatchTogetherSyncManager : public QObject {
  Q_OBJECT
 public:
  using Ms = std::chrono::milliseconds;

  WatchTogetherSyncManager(QString displayName, WatchTogetherPeerService* peerService, WatchSession session,
                           Clock* clock = nullptr, QObject* parent = nullptr);
  ~WatchTogetherSyncManager() override;

  void updateSession(const WatchSession& session);
  void initializeParticipants(const QStringList& peerIds);
  void attachPlayer(Player* player);
  void detachPlayer();
  void onLocalSeek(Ms position);
  void announceJoin(const QString& displayName);
  void announceLeave();
  // A peer whose socket went: it no longer holds playback back, until it reports again.
  void peerGone(const QString& peerId);
  // After this peer's socket came back: tells the others again whether its player is ready
  // and buffering, which they may have forgotten meanwhile.
  void reannounceState();
  bool isAllReady() const;
  bool isAnyBuffering() const;
  void dispose();

  bool isSyncing() const { return syncing_; }
  std::optional<qint64> clockOffset() const { return hasOffset_ ? std::optional<qint64>(clockOffset_) : std::nullopt; }
  const WatchSession& session() const { return session_; }
  Player* player() const { return player_; }

  std::function<void(ControlMode)> onControlModeChanged;
  std::function<void(bool)> onSyncingChanged;

 private:
  bool isHost() const { return session_.role == SessionRole::host; }
  bool mayControl() const { return session_.controlMode == ControlMode::anyone || isHost(); }
  // The host's word needs both the message's sender and the relay's proof of the socket.
  bool isFromHost(const SyncMessage& message, const QString& from) const;
  bool acceptsCommand(const SyncMessage& message, const QString& from) const;
  std::optional<QString> ownId() const;

  // Whether the player has reached (or `positionMs` lies within a second of) the item's end.
  bool isAtEnd(std::optional<qint64> positionMs = std::nullopt) const;
  void handlePlayingChanged(bool playing);
  QCoro::Task<> deferLocalPlay();
  void announcePlaying(bool playing);
  void handleBufferingChanged(bool buffering);
  void handleRateChanged(double rate);
  QCoro::Task<> handleMessage(SyncMessage message, QString from);
  void handlePeerBuffering(const SyncMessage& message);
  void handlePeerJoin(const SyncMessage& message);
  QCoro::Task<> applySessionConfig(SyncMessage message);
  void handlePositionSync(const SyncMessage& message);
  void correctDrift(qint64 hostPosition, qint64 timestamp);
  void handlePong(const SyncMessage& message);
  void sendSessionConfig(std::optional<QString> target = std::nullopt);
  void startClockSync();
  void sendPing();
  void autoResumeCheck();
  void setSyncing(bool syncing);

  QCoro::Task<> remotePlay(std::optional<Ms> position);
  QCoro::Task<> remotePause();
  QCoro::Task<> remoteSeek(Ms position);
  QCoro::Task<> remoteRate(double rate);

  QString displayName_;
  QPointer<WatchTogetherPeerService> peerService_;
  WatchSession session_;
  Clock* clock_;
  QPointer<Player> player_;

  bool applyingRemote_ = false;
  bool syncing_ = false;
  bool localReady_ = false;
  bool pendingPlay_ = false;
  std::optional<Ms> pendingPlayPosition_;
  bool lastKnownPlaying_ = false;
  double lastKnownRate_ = 1.0;
  qint64 clockOffset_ = 0;
  bool hasOffset_ = false;
  std::optional<qint64> pendingPing_;

  QHash<QString, bool> peerBuffering_;
  QHash<QString, bool> peerReady_;
  QHash<QString, bool> pendingBuffering_;

  std::unique_ptr<ClockTimer> positionTimer_;
  std::unique_ptr<ClockTimer> clockPingTimer_;
  std::unique_ptr<ClockTimer> burstTimer_;
  int burstTicks_ = 0;
  std::unique_ptr<ClockTimer> debounceTimer_;
  std::unique_ptr<ClockTimer> syncingTimer_;
  QList<QMetaObject::Connection> subscriptions_;
};
