#pragma once
// The shared-playback session that player screens attach their players to. Starts outside any
// session, with no participants and the display name "User".
#include <QObject>
#include <QStringList>

class WatchTogetherProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isInSession READ isInSession NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

 public:
  using QObject::QObject;

  bool isInSession() const { return inSession_; }
  QString displayName() const { return displayName_; }
  QStringList participants() const { return participants_; }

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
