#pragma once
// The one rule for which page opens when the user selects an item (a card, a hub row, the hero
// carousel), and what the caller has to do once that page has closed again.
#include <QObject>
#include <QString>
#include <QJSValue>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <variant>

#include "models/plex_metadata.h"
#include "models/plex_playlist.h"

class PlexClient;
class QJSEngine;
class QQmlEngine;

enum class MediaNavigationResult {
  navigated,          // a page was opened and has been closed again
  listRefreshNeeded,  // the page reported a change that affects the list the item came from
  unsupported,        // an item the application cannot open; nothing was opened
};

// "navigated", "listRefreshNeeded", "unsupported".
QString mediaNavigationResultName(MediaNavigationResult result);

using MediaNavigationItem = std::variant<PlexMetadata, PlexPlaylist>;
using RatingKeyCallback = std::function<void(const QString& ratingKey)>;

// Opens the page that fits `item` on the application's navigator and completes once that page
// has been closed (at once for unsupported items). `context` is an object of the calling view.
// `onRefresh` is called with a rating key when the opened page asks for the item to be
// reloaded; `isOffline` opens the item and season pages on downloaded data.
QCoro::Task<MediaNavigationResult> navigateToMediaItem(QObject* context, MediaNavigationItem item,
                                                       RatingKeyCallback onRefresh = {}, bool isOffline = false);

// What the user is told about a result: for `unsupported` (music) the notice that it cannot be
// played yet, on the window of `context`; nothing for the others. Every place that opens an item
// for the user passes its result here, so a chosen item never does nothing.
void showNavigationNotice(QObject* context, MediaNavigationResult result);

// The client of an item's server from the root's servers: that server's, or the first online
// one for an item without a server id. Throws NoClientAvailableError when there is none.
std::shared_ptr<PlexClient> itemClientWithFallback(const std::optional<QString>& serverId);
// The client of exactly that server; throws NoClientAvailableError when it has none.
std::shared_ptr<PlexClient> itemClientForServer(const QString& serverId);

// Page arguments as the item pages take them (a QVariant holding the record).
QVariant metadataArgument(const PlexMetadata& item);
QVariant playlistArgument(const PlexPlaylist& playlist);
// The record in a page argument: a PlexMetadata / PlexPlaylist held by the QVariant.
std::optional<PlexMetadata> metadataFromArgument(const QVariant& value);
std::optional<PlexPlaylist> playlistFromArgument(const QVariant& value);

// QML singleton MediaNavigation: the same rule for views.
//   MediaNavigation.open(view, model, index, isOffline, onRefresh).then(result => ...)
// opens row `index` of a MediaItemModel; `onRefresh` (a function taking a rating key, or null)
// is called as above. The task resolves to the result's name.
class MediaNavigationService : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MediaNavigation)
  QML_SINGLETON

 public:
  using QObject::QObject;
  static MediaNavigationService* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE QCoro::QmlTask open(QObject* context, QObject* model, int index, bool isOffline = false,
                                  const QJSValue& onRefresh = QJSValue());
  // The same for an item held in a QVariant (a page argument).
  Q_INVOKABLE QCoro::QmlTask openItem(QObject* context, const QVariant& item, bool isOffline = false,
                                      const QJSValue& onRefresh = QJSValue());
};
