#include "screens/lists/list_navigation.h"

#include "main/app_navigator.h"
#include "main/route_names.h"
#include "models/plex_hub.h"
#include "widgets/media_item_model.h"

QCoro::Task<bool> openListItem(MediaCardItem item) {
  QString route;
  QVariantMap args;
  if (const auto* playlist = std::get_if<PlexPlaylist>(&item)) {
    route = Routes::kPlaylistDetail;
    args.insert(QStringLiteral("playlist"), QVariant::fromValue(*playlist));
  } else {
    const PlexMetadata& metadata = std::get<PlexMetadata>(item);
    const QString type = metadata.type.toLower();
    if (type == QLatin1String("collection")) {
      route = Routes::kCollectionDetail;
    } else if (type == QLatin1String("playlist")) {
      route = Routes::kPlaylistDetail;
    } else if (type == QLatin1String("season")) {
      route = Routes::kSeasonDetail;
    } else {
      route = Routes::kMediaDetail;
    }
    if (route == Routes::kPlaylistDetail) {
      PlexPlaylist playlist;
      playlist.ratingKey = metadata.ratingKey;
      playlist.key = metadata.key;
      playlist.type = metadata.type;
      playlist.title = metadata.title;
      playlist.serverId = metadata.serverId;
      playlist.serverName = metadata.serverName;
      args.insert(QStringLiteral("playlist"), QVariant::fromValue(playlist));
    } else {
      args.insert(QStringLiteral("item"), QVariant::fromValue(metadata));
      if (route != Routes::kCollectionDetail) args.insert(QStringLiteral("isOffline"), false);
    }
  }
  auto pushing = AppNavigator::instance().pushNamed(route, args);
  const QVariant result = co_await pushing;
  co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QCoro::QmlTask ListNavigation::openItem(MediaItemModel* model, int index) {
  if (!model || index < 0 || index >= model->count())
    return [] () -> QCoro::Task<bool> { co_return false; }();
  return openListItem(model->items().at(index));
}

void ListNavigation::openHub(const QVariantMap& hubMap, MediaItemModel* model) {
  PlexHub hub;
  hub.key = hubMap.value(QStringLiteral("key")).toString();
  hub.title = hubMap.value(QStringLiteral("title")).toString();
  hub.more = hubMap.value(QStringLiteral("more")).toBool();
  const QString serverId = hubMap.value(QStringLiteral("serverId")).toString();
  const QString serverName = hubMap.value(QStringLiteral("serverName")).toString();
  if (!serverId.isEmpty()) hub.serverId = serverId;
  if (!serverName.isEmpty()) hub.serverName = serverName;
  if (model) {
    for (const MediaCardItem& item : model->items())
      if (const auto* metadata = std::get_if<PlexMetadata>(&item)) hub.items.append(*metadata);
  }
  // A row without its server's id names it through its items.
  if (!hub.serverId && !hub.items.isEmpty()) hub.serverId = hub.items.first().serverId;
  hub.size = hub.items.size();
  AppNavigator::instance().pushNamed(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(hub)}});
}
