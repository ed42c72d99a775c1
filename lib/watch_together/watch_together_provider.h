#pragma once
// The one watch-together state holder of the process: owns the session's relay connection and
// sync engine (replaced on every create, join or leave), keeps the session record and the
// participants for the views, names this peer, and is the only door through which the player
// screen, the main screen and the views reach watch together.
#include "watch_together/models/peer_error.h"
#include "watch_together/models/sync_message.h"
#include "watch_together/models/watch_session.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class Clock;
class ClockTimer;
class Player;
class WatchTogetherPeerService;
class WatchTogetherSyncManager;

class WatchTogetherProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isInSession READ isInSession NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
  // What the home's watch-together button shows: a live session and its participants.
  Q_PROPERTY(bool hasLiveSession READ hasLiveSession NOTIFY changed)
  Q_PROPERTY(int participantCount READ participantCount NOTIFY changed)
  // A guest's host whose socket dropped, while its reconnect attempts may still bring it back.
  Q_PROPERTY(bool hostReconnecting READ hostReconnecting NOTIFY changed)

 public:
  using AddressSource = std::function<QString()>;

  explicit WatchTogetherProvider(QObject* parent = nullptr);
  // Tests name the relay and the clock; the default reads the configured relay address.
  WatchTogetherProvider(AddressSource relayAddress, Clock* clock, QObject* parent = nullptr);
  ~WatchTogetherProvider() override;

  const std::optional<WatchSession>& session() const { return session_; }
  QList<Participant> participants() const { return participants_; }
  int participantCount() const { return int(participants_.size()); }
  QString displayName() const { return displayName_; }
  bool isHost() const { return session_ && session_->role == SessionRole::host; }
  // A session whose state is not disconnected (an error state still counts).
  bool isInSession() const { return session_ && session_->state != SessionState::disconnected; }
  bool hasLiveSession() const { return isInSession(); }
  // Whether this user may drive playback under the session's control mode.
  bool canControl() const { return !session_ || session_->controlMode == ControlMode::anyone || isHost(); }
  bool isSyncing() const;
  bool hostReconnecting() const { return hostGrace_ != nullptr; }
  // The session's failure as the interface says it (the host leaving, the connection lost for
  // good); empty while the session has not failed.
  QString failureNotice() const;

  QCoro::Task<QString> createSession(ControlMode controlMode);
  QCoro::Task<> joinSession(QString code);
  QCoro::Task<> leaveSession();
  void dispose();

  // The player screen's hooks.
  void attachPlayer(Player* player);
  void detachPlayer();
  void setCurrentMedia(const QString& title, const QString& ratingKey, const QString& serverId);
  void onLocalSeek(qint64 positionMs);
  void notifyHostExitedPlayer();

  WatchTogetherPeerService* peerService() const;
  WatchTogetherSyncManager* syncManager() const;

  // A guest's player screen takes the host's media switches here while it is set (ratingKey,
  // serverId, title); otherwise the main screen does through onMediaSwitched.
  std::function<void(const QString&, const QString&, const QString&)> onPlayerMediaSwitch;
  std::function<void(const QString&, const QString&, const QString&)> onMediaSwitched;
  std::function<void()> onHostExitedPlayer;
  // What a guest's session runs on those messages; an unset action is skipped (the host's
  // exit with a warning).
  void callMediaSwitched(const QString& ratingKey, const QString& serverId, const QString& title) {
    if (onMediaSwitched) onMediaSwitched(ratingKey, serverId, title);
  }
  void callHostExitedPlayer();

  // "Happy Panda" and the like.
  static QString generateDisplayName();

 signals:
  void changed();

 private:
  WatchTogetherPeerService* newConnection();
  void handlePeerConnected(const QString& peerId);
  void handlePeerDisconnected(const QString& peerId);
  void handleError(const PeerError& error);
  void handleReconnected();
  // The guest's host is gone for good: its session ends in "Host left the session".
  void hostLeft();
  void handleMessage(const SyncMessage& message, const QString& from);
  void handleMediaSwitch(const SyncMessage& message);
  // A guest takes the host's control mode (from its session config or its answer to our join).
  void takeControlMode(ControlMode mode);
  bool isFromHost(const SyncMessage& message, const QString& from) const;
  void setSession(const WatchSession& session) { session_ = session; }

  AddressSource relayAddress_;
  Clock* clock_ = nullptr;
  std::optional<WatchSession> session_;
  QList<Participant> participants_;
  QString displayName_ = QStringLiteral("User");
  QPointer<WatchTogetherPeerService> peerService_;
  QPointer<WatchTogetherSyncManager> syncManager_;
  QList<QMetaObject::Connection> subscriptions_;
  // Runs while the host's socket is away and its reconnect attempts are not yet spent.
  std::unique_ptr<ClockTimer> hostGrace_;
};
