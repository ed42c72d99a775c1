#include "screens/home/home_navigation.h"

#include "main/app_navigator.h"
#include "main/route_names.h"

#include <QVariant>

namespace home_navigation {

QCoro::Task<bool> openItem(PlexMetadata item) {
  auto pushing = AppNavigator::instance().pushNamed(
      Routes::kMediaDetail, {{QStringLiteral("item"), QVariant::fromValue(item)}, {QStringLiteral("isOffline"), false}});
  const QVariant result = co_await pushing;
  co_return result.typeId() == QMetaType::Bool && result.toBool();
}

void playItem(const PlexMetadata& item) {
  AppNavigator::instance().pushNamed(Routes::kVideoPlayer, {{QStringLiteral("metadata"), QVariant::fromValue(item)},
                                                            {QStringLiteral("isOffline"), false}});
}

void openHub(const PlexHub& hub) {
  AppNavigator::instance().pushNamed(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(hub)}});
}

void openProfiles() { AppNavigator::instance().pushNamed(QStringLiteral("/profiles")); }

void openWatchTogether() { AppNavigator::instance().pushNamed(QStringLiteral("/watch_together")); }

void showSignIn() { AppNavigator::instance().resetTo(QStringLiteral("/auth")); }

}  // namespace home_navigation
