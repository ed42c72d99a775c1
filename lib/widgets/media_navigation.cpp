/*
 * Picks a route from the kind of item, pushes it on the navigator and waits until that page
 * closes. What the page returns then decides whether the refresh callback runs or the caller is
 * told to reload its list. The QML service wraps this path: it turns a model row or a QVariant
 * into an item, awaits the navigation, shows the notice for unsupported items and resolves to the
 * result's name. The helpers in between find server clients and carry records through QVariant
 * page arguments.
 */
#include "widgets/media_navigation.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "main/route_names.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/snackbar_helper.h"
#include "widgets/media_item_model.h"

#include <QJSEngine>
#include <QPointer>
#include <QCoro/QCoroQml>

namespace {

QVariantMap pageArguments(const PlexMetadata& item, bool isOffline) {
  return {{QStringLiteral("item"), metadataArgument(item)}, {QStringLiteral("isOffline"), isOffline}};
}

// The type is tested because toBool() also converts numbers and strings: an int 1 would count as
// true without it. A page closed without a result gives an invalid QVariant, which is false here.
bool isTrue(const QVariant& result) { return result.typeId() == QMetaType::Bool && result.toBool(); }

// The first episode of an online season, stamped with the season's server; nothing when the
// lookup or the request fails or the season is empty.
QCoro::Task<std::optional<PlexMetadata>> firstEpisodeOf(PlexMetadata season) {
  // The client lookup can throw as well, so it sits inside the try. A failure is only logged, and
  // the caller falls back to the season page.
  try {
    std::shared_ptr<PlexClient> client = itemClientWithFallback(season.serverId);
    const QList<PlexMetadata> episodes = co_await client->getChildren(season.ratingKey);
    if (episodes.isEmpty()) co_return std::nullopt;
    co_return episodes.first().withServer(season.serverId, season.serverName);
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("Opening the season page: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// Null, undefined or another value that cannot be called gives an empty std::function, which
// navigateToMediaItem tests before each call.
RatingKeyCallback jsCallback(const QJSValue& function) {
  if (!function.isCallable()) return {};
  return [function](const QString& ratingKey) mutable { function.call({QJSValue(ratingKey)}); };
}

// Called at the start of both invokable methods, so the task type is registered before a task
// reaches QML; the flag limits this to one registration.
void registerQmlTask() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    QCoro::Qml::registerTypes();
  }
}
}  // namespace

QString mediaNavigationResultName(MediaNavigationResult result) {
  switch (result) {
    case MediaNavigationResult::navigated: return QStringLiteral("navigated");
    case MediaNavigationResult::listRefreshNeeded: return QStringLiteral("listRefreshNeeded");
    case MediaNavigationResult::unsupported: return QStringLiteral("unsupported");
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new result has no name.
  return QString();
}

void showNavigationNotice(QObject* context, MediaNavigationResult result) {
  if (result == MediaNavigationResult::unsupported && context) showAppSnackBar(context, t().messages().musicNotSupported());
}

std::shared_ptr<PlexClient> itemClientWithFallback(const std::optional<QString>& serverId) {
  // A missing application state is reported with the same exception as a missing client, so
  // callers have one case to handle.
  if (!MainAppState::exists()) throw NoClientAvailableError();
  return ProviderExtensions::getClientWithFallback(*MainAppState::instance().multiServerProvider(), serverId);
}

std::shared_ptr<PlexClient> itemClientForServer(const QString& serverId) {
  if (!MainAppState::exists()) throw NoClientAvailableError();
  return ProviderExtensions::getClientForServer(*MainAppState::instance().multiServerProvider(), serverId);
}

QVariant metadataArgument(const PlexMetadata& item) { return QVariant::fromValue(item); }
QVariant playlistArgument(const PlexPlaylist& playlist) { return QVariant::fromValue(playlist); }

std::optional<PlexMetadata> metadataFromArgument(const QVariant& value) {
  // The exact type is compared because value<PlexMetadata>() on another type would return a
  // default-constructed record instead of reporting the mismatch.
  if (value.metaType() != QMetaType::fromType<PlexMetadata>()) return std::nullopt;
  return value.value<PlexMetadata>();
}

std::optional<PlexPlaylist> playlistFromArgument(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<PlexPlaylist>()) return std::nullopt;
  return value.value<PlexPlaylist>();
}

QCoro::Task<MediaNavigationResult> navigateToMediaItem(QObject* context, MediaNavigationItem item,
                                                       RatingKeyCallback onRefresh, bool isOffline) {
  Q_UNUSED(context);
  AppNavigator& navigator = AppNavigator::instance();
  // Playlists are dealt with first: std::get<PlexMetadata> below would throw for one.
  if (const auto* playlist = std::get_if<PlexPlaylist>(&item)) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("playlist"), playlistArgument(*playlist));
    co_await navigator.pushNamed(Routes::kPlaylistDetail, arguments);
    co_return MediaNavigationResult::navigated;
  }
  const PlexMetadata metadata = std::get<PlexMetadata>(item);
  switch (metadata.mediaType()) {
    case PlexMediaType::artist:
    case PlexMediaType::album:
    case PlexMediaType::track:
      co_return MediaNavigationResult::unsupported;
    case PlexMediaType::collection: {
      QVariantMap arguments;
      arguments.insert(QStringLiteral("item"), metadataArgument(metadata));
      const QVariant result = co_await navigator.pushNamed(Routes::kCollectionDetail, arguments);
      // A collection reports its change through the result and does not call onRefresh: the list
      // that showed it is what needs reloading.
      co_return isTrue(result) ? MediaNavigationResult::listRefreshNeeded : MediaNavigationResult::navigated;
    }
    // Two pages are possible: the first episode's detail page when online and an episode was
    // found, otherwise the season page.
    case PlexMediaType::season: {
      if (!isOffline) {
        // Online a season opens straight on its first episode.
        if (std::optional<PlexMetadata> first = co_await firstEpisodeOf(metadata)) {
          const QVariant result = co_await navigator.pushNamed(Routes::kMediaDetail, pageArguments(*first, false));
          // The callback gets the season's key, not the episode's, since the season is what the
          // caller shows. If season 20 opened on episode 21, onRefresh receives 20.
          if (isTrue(result) && onRefresh) onRefresh(metadata.ratingKey);
          co_return MediaNavigationResult::navigated;
        }
      }
      co_await navigator.pushNamed(Routes::kSeasonDetail, pageArguments(metadata, isOffline));
      // Unlike the detail page, the season page triggers the refresh whenever it closes, whatever
      // it returned.
      if (onRefresh) onRefresh(metadata.ratingKey);
      co_return MediaNavigationResult::navigated;
    }
    // Every type not named above opens the detail page, and the callback runs only if that page
    // returned true.
    default: {
      const QVariant result = co_await navigator.pushNamed(Routes::kMediaDetail, pageArguments(metadata, isOffline));
      if (isTrue(result) && onRefresh) onRefresh(metadata.ratingKey);
      co_return MediaNavigationResult::navigated;
    }
  }
}

MediaNavigationService* MediaNavigationService::create(QQmlEngine*, QJSEngine*) {
  static auto* service = new MediaNavigationService();
  // The QML engine would otherwise take ownership of the object and delete it, leaving the static
  // pointer dangling for the next call.
  QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
  return service;
}

QCoro::QmlTask MediaNavigationService::open(QObject* context, QObject* model, int index, bool isOffline,
                                            const QJSValue& onRefresh) {
  registerQmlTask();
  auto* items = qobject_cast<MediaItemModel*>(model);
  // With three items, indexes 0 to 2 pass. A wrong model or index still returns a task, resolved
  // to an invalid QVariant, so a then() in the view runs.
  if (!items || index < 0 || index >= items->count()) {
    return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
  }
  // Copied out of the model now, so rows that change while the page is open do not affect this
  // navigation.
  const MediaCardItem item = items->item(index);
  // Everything is passed as a parameter, not captured: parameters are moved into the coroutine's
  // frame, while captures would die with the temporary lambda at the end of this statement. The
  // weak pointer turns null if the view is destroyed, and the notice is then skipped.
  return [](QPointer<QObject> c, MediaNavigationItem i, RatingKeyCallback refresh, bool offline) -> QCoro::Task<QVariant> {
    const MediaNavigationResult result = co_await navigateToMediaItem(c, std::move(i), std::move(refresh), offline);
    showNavigationNotice(c, result);
    co_return mediaNavigationResultName(result);
  }(context, item, jsCallback(onRefresh), isOffline);
}

QCoro::QmlTask MediaNavigationService::openItem(QObject* context, const QVariant& item, bool isOffline,
                                                const QJSValue& onRefresh) {
  registerQmlTask();
  std::optional<MediaNavigationItem> chosen;
  // The exact type checks let at most one of the two match; any other value leaves chosen empty
  // and resolves to an invalid QVariant.
  if (auto metadata = metadataFromArgument(item)) chosen = *metadata;
  else if (auto playlist = playlistFromArgument(item)) chosen = *playlist;
  if (!chosen) return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
  // Parameters instead of captures here too, because the lambda object is gone by the time the
  // coroutine resumes.
  return [](QPointer<QObject> c, MediaNavigationItem i, RatingKeyCallback refresh, bool offline) -> QCoro::Task<QVariant> {
    const MediaNavigationResult result = co_await navigateToMediaItem(c, std::move(i), std::move(refresh), offline);
    showNavigationNotice(c, result);
    co_return mediaNavigationResultName(result);
  }(context, *chosen, jsCallback(onRefresh), isOffline);
}
