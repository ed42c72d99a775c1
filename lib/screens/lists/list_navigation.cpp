/*
 * Rebuilds a PlexHub from the map of a hub row and the row's model, then pushes the hub page with
 * it as the route argument.
 */
#include "screens/lists/list_navigation.h"

#include "main/app_navigator.h"
#include "main/route_names.h"
#include "models/plex_hub.h"
#include "widgets/media_item_model.h"

void ListNavigation::openHub(const QVariantMap& hubMap, MediaItemModel* model) {
  PlexHub hub;
  hub.key = hubMap.value(QStringLiteral("key")).toString();
  hub.title = hubMap.value(QStringLiteral("title")).toString();
  hub.more = hubMap.value(QStringLiteral("more")).toBool();
  const QString identifier = hubMap.value(QStringLiteral("hubIdentifier")).toString();
  if (!identifier.isEmpty()) hub.hubIdentifier = identifier;
  const QString serverId = hubMap.value(QStringLiteral("serverId")).toString();
  const QString serverName = hubMap.value(QStringLiteral("serverName")).toString();
  // An empty id stays unset rather than becoming an empty string; the fallback to the first item's
  // server below depends on that.
  if (!serverId.isEmpty()) hub.serverId = serverId;
  if (!serverName.isEmpty()) hub.serverName = serverName;
  if (model) {
    for (const MediaCardItem& item : model->items())
      if (const auto* metadata = std::get_if<PlexMetadata>(&item)) hub.items.append(*metadata);
  }
  // A row without its server's id names it through its items.
  if (!hub.serverId && !hub.items.isEmpty()) hub.serverId = hub.items.first().serverId;
  // Counts only the items copied: cards that hold no PlexMetadata are skipped, so four cards with
  // one such give 3.
  hub.size = hub.items.size();
  AppNavigator::instance().pushNamed(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(hub)}});
}
