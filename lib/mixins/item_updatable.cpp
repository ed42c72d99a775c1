#include "mixins/item_updatable.h"

#include "services/plex_client.h"

#include <QPointer>
#include <exception>

QCoro::Task<> ItemUpdatable::updateItem(QString ratingKey, QString serverId) {
  // The controller may go while the request runs: `this` is used only while it is alive.
  QPointer<QObject> alive(dynamic_cast<QObject*>(this));
  if (!alive) co_return;
  try {
    std::shared_ptr<PlexClient> client = itemUpdateClient(serverId);
    if (!client) co_return;
    std::optional<PlexMetadata> item = co_await client->getMetadataWithImages(ratingKey);
    if (!item || !alive) co_return;
    updateItemInLists(ratingKey, *item);
  } catch (const std::exception&) {
    // The list keeps its old entry.
  }
}
