/*
 * Feeds a profile picker from a UserProfileProvider and carries out the chosen switch. The
 * provider's changes are passed on as changed(), after which the state, rows and focus index can
 * be read again; they are computed from the provider on each call, with nothing cached here.
 * switchToUser() takes an index into the same user list that rows() walks, so the two agree only
 * while that list is unchanged.
 */
#include "screens/profile/profile_switch_screen.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "providers/user_profile_provider.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QCoro/QCoroTask>

ProfileSwitchController::ProfileSwitchController(QObject* parent) : QObject(parent) {}

void ProfileSwitchController::setProvider(UserProfileProvider* provider) {
  if (provider_ == provider) return;
  // Without this, a replaced provider would go on triggering changed().
  QObject::disconnect(providerConnection_);
  provider_ = provider;
  if (provider_)
    providerConnection_ = connect(provider_, &UserProfileProvider::changed, this, &ProfileSwitchController::changed);
  emit changed();
}

void ProfileSwitchController::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit changed();
}

QString ProfileSwitchController::contentState() const {
  if (!provider_) return QStringLiteral("empty");
  // A switch in progress (the PIN dialog may be up) keeps the known users in view.
  const bool usersKnown = provider_->home() && !provider_->home()->users.isEmpty();
  if (provider_->isLoading() && !usersKnown) return QStringLiteral("loading");
  // Tested before the list, so an error hides users that are already known.
  if (provider_->error()) return QStringLiteral("error");
  if (!provider_->home() || provider_->home()->users.isEmpty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

QList<UserAttribute> ProfileSwitchController::userAttributes(const PlexHomeUser& user) {
  QList<UserAttribute> attributes;
  if (user.admin) attributes.append(UserAttribute::admin);
  // Admin wins: a user flagged both admin and restricted gets only the admin attribute.
  if (user.restricted && !user.admin) attributes.append(UserAttribute::restricted);
  if (user.isProtected) attributes.append(UserAttribute::protected_);
  return attributes;
}

QVariantList ProfileSwitchController::rows() const {
  QVariantList rows;
  if (!provider_ || !provider_->home()) return rows;
  const QString current = provider_->currentUserUuid();
  for (const PlexHomeUser& user : provider_->home()->users) {
    QVariantMap row = UserProfileProvider::userForViews(user);
    row.insert(QStringLiteral("isCurrent"), provider_->currentUser().has_value() && user.uuid == current);
    QStringList names;
    for (UserAttribute attribute : userAttributes(user)) {
      switch (attribute) {
        case UserAttribute::admin: names.append(QStringLiteral("admin")); break;
        case UserAttribute::restricted: names.append(QStringLiteral("restricted")); break;
        case UserAttribute::protected_: names.append(QStringLiteral("protected")); break;
      }
    }
    row.insert(QStringLiteral("attributes"), names);
    rows.append(row);
  }
  return rows;
}

int ProfileSwitchController::initialFocusIndex() const {
  if (!provider_ || !provider_->home()) return -1;
  const auto& users = provider_->home()->users;
  for (int i = 0; i < users.size(); ++i) {
    // The first user who is not current: with A current in [A, B] this gives 1, with no current
    // user 0, and with A alone -1.
    if (!provider_->currentUser() || users[i].uuid != provider_->currentUser()->uuid) return i;
  }
  return -1;
}

void ProfileSwitchController::switchToUser(int index) {
  if (!provider_ || !provider_->home() || index < 0 || index >= provider_->home()->users.size()) return;
  const PlexHomeUser user = provider_->home()->users.at(index);
  // The lambda captures nothing because captures would die with the temporary at the first
  // suspension; parameters are copied into the coroutine frame.
  [](QPointer<UserProfileProvider> provider, QPointer<QQuickItem> view, PlexHomeUser user) -> QCoro::Task<> {
    bool switched = false;
    try {
      auto switching = provider->switchToUser(user, view.data());
      switched = co_await switching;
    } catch (...) {
      appLogger().e(QStringLiteral("Profile switch failed"), currentFailureText());
    }
    // The view can be destroyed during the wait, which leaves its QPointer null.
    if (!view) co_return;
    if (switched) {
      AppNavigator::instance().popRouteOf(view);
      co_return;
    }
    // Reached by a false result and by an exception alike.
    if (view->window()) showErrorSnackBar(view, t().errors().failedToSwitchProfile(user.displayName()));
  }(provider_, view_, user);
}

void ProfileSwitchController::retry() {
  if (provider_) provider_->startRefreshCurrentUser();
}
