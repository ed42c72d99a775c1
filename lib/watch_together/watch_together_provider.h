#pragma once
// The shared-playback session that player screens attach their players to. Starts outside any
// session, with no participants and the display name "User". Until sessions are built the
// holder never has one: the player screen's hooks below then do nothing.
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class Player;

enum class WatchSessionState { connecting, connected, disconnected, error };

class WatchTogetherProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isInSession READ isInSession NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
  // What the home's watch-together button shows: a live session and its participants.
  Q_PROPERTY(bool hasLiveSession READ hasLiveSession NOTIFY changed)
  Q_PROPERTY(int participantCount READ participantCount NOTIFY changed)

 public:
  using QObject::QObject;

  bool isInSession() const { return inSession_; }
  QString displayName() const { return displayName_; }
  QStringList participants() const { return participants_; }
  int participantCount() const { return int(participants_.size()); }

  // The session's state, nothing without a session.
  virtual std::optional<WatchSessionState> sessionState() const { return std::nullopt; }
  // A session whose state is not disconnected (an error state still counts).
  bool hasLiveSession() const {
    const auto state = sessionState();
    return state && *state != WatchSessionState::disconnected;
  }
  virtual bool isHost() const { return false; }
  // Whether this user may drive playback under the session's control mode.
  virtual bool canControl() const { return true; }

  // The player screen's hooks.
  virtual void attachPlayer(Player*) {}
  virtual void detachPlayer() {}
  virtual void setCurrentMedia(const QString& /*title*/, const QString& /*ratingKey*/, const QString& /*serverId*/) {}
  virtual void onLocalSeek(qint64 /*positionMs*/) {}
  virtual void notifyHostExitedPlayer() {}
  virtual QCoro::Task<> leaveSession() { co_return; }

  // A guest's player screen takes the host's media switches here while it is set (ratingKey,
  // serverId, title); otherwise the navigation shell does.
  std::function<void(const QString&, const QString&, const QString&)> onPlayerMediaSwitch;

 signals:
  void changed();

 private:
  bool inSession_ = false;
  QString displayName_ = QStringLiteral("User");
  QStringList participants_;

 public:
  // Set by the main screen for a guest: the host switched to another item that no player
  // screen took (rating key, server id, title), and the host left the player.
  std::function<void(const QString&, const QString&, const QString&)> onMediaSwitched;
  std::function<void()> onHostExitedPlayer;
  // What a guest's session runs on those messages; an unset action is skipped (the host's
  // exit with a warning).
  void callMediaSwitched(const QString& ratingKey, const QString& serverId, const QString& title) {
    if (onMediaSwitched) onMediaSwitched(ratingKey, serverId, title);
  }
  void callHostExitedPlayer();
};
