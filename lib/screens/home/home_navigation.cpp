/*
 * Sends the application's navigator to pages by route name; the watch-together route is looked up
 * first, so that the caller can react when it is absent.
 */
#include "screens/home/home_navigation.h"

#include "main/app_navigator.h"
#include "main/route_names.h"

namespace home_navigation {

void openProfiles() { AppNavigator::instance().pushNamed(QStringLiteral("/profiles")); }

bool openWatchTogether() {
  AppNavigator& navigator = AppNavigator::instance();
  if (!navigator.hasRoute(Routes::kWatchTogether)) return false;
  navigator.pushNamed(Routes::kWatchTogether);
  return true;
}

void showSignIn() { AppNavigator::instance().resetTo(QStringLiteral("/auth")); }

}  // namespace home_navigation
