#pragma once
// The logic of the profile screen (ProfileSwitchScreen.qml): what the page shows, which row
// takes the focus first, each row's labels, and the switch to the chosen home user.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class UserProfileProvider;
struct PlexHomeUser;

// The labels a profile row can carry, in this order.
enum class UserAttribute { admin, restricted, protected_ };

class ProfileSwitchController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(UserProfileProvider* provider READ provider WRITE setProvider NOTIFY changed)
  // The page the PIN dialog and the notices are shown over.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
  // "loading" (before the users are known), "error", "empty" or "list", first match in that
  // order; a switch in progress keeps the list.
  Q_PROPERTY(QString contentState READ contentState NOTIFY changed)
  // One map per home user: uuid, displayName, thumb, isCurrent, attributes (names in order).
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // The row that takes the focus when the list is first built: the first one whose user is not
  // the current user; -1 when there is none.
  Q_PROPERTY(int initialFocusIndex READ initialFocusIndex NOTIFY changed)

 public:
  explicit ProfileSwitchController(QObject* parent = nullptr);

  UserProfileProvider* provider() const { return provider_; }
  void setProvider(UserProfileProvider* provider);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);

  QString contentState() const;
  QVariantList rows() const;
  int initialFocusIndex() const;

  static QList<UserAttribute> userAttributes(const PlexHomeUser& user);

  // Switches to the user of row `index`: closes the page on success, else shows the notice.
  Q_INVOKABLE void switchToUser(int index);
  Q_INVOKABLE void retry();

 signals:
  void changed();

 private:
  QPointer<UserProfileProvider> provider_;
  QPointer<QQuickItem> view_;
  QMetaObject::Connection providerConnection_;
};
