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
};
