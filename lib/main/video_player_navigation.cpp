/*
 * Turns an item and its options into a player route and waits for that route's result. The
 * remembered version is read first, because both the duplicate check and the route arguments need
 * it. A push is awaited directly; a replacement is awaited through the new route's completed
 * signal. The QML launcher and the refreshing variant both go through navigateToVideoPlayer.
 */
#include "main/video_player_navigation.h"

#include "main/app_navigator.h"
#include "main/route_names.h"
#include "screens/player/video_player_screen.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"

#include <QCoro/QCoroSignal>

namespace {
// The remembered version of the show (for an episode) or of the item itself; 0 when none
// or the settings cannot be read.
QCoro::Task<int> rememberedMediaIndex(const PlexMetadata& item) {
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    // An episode with key 12 in a show with key 5 looks up 5, so its episodes share one choice; an
    // item without a grandparent uses its own key.
    const QString key = item.grandparentRatingKey.value_or(item.ratingKey);
    co_return settings ? settings->getMediaVersionPreference(key).value_or(0) : 0;
  } catch (...) {
    co_return 0;
  }
}

// Accepts a real bool only: a number or string that toBool could convert still counts as no
// result.
std::optional<bool> routeResult(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  return std::nullopt;
}
}  // namespace

QVariantMap videoPlayerArguments(const PlexMetadata& item, int mediaIndex, const VideoPlayerOptions& options) {
  QVariantMap args{{QStringLiteral("metadata"), QVariant::fromValue(item)},
                   {QStringLiteral("selectedMediaIndex"), mediaIndex},
                   {QStringLiteral("isOffline"), options.isOffline}};
  // An unset track leaves its key out of the map altogether.
  if (options.preferredAudioTrack)
    args.insert(QStringLiteral("preferredAudioTrack"), QVariant::fromValue(*options.preferredAudioTrack));
  if (options.preferredSubtitleTrack)
    args.insert(QStringLiteral("preferredSubtitleTrack"), QVariant::fromValue(*options.preferredSubtitleTrack));
  return args;
}

// The item and options are taken by value because they must outlive the suspensions below.
QCoro::Task<std::optional<bool>> navigateToVideoPlayer(QObject*, PlexMetadata item, VideoPlayerOptions options) {
  const int mediaIndex = co_await rememberedMediaIndex(item);
  // The same item is the same rating key on the same server: two servers may use one key.
  if (!options.usePushReplacement && VideoPlayerScreenState::activeRatingKey() == item.ratingKey &&
      VideoPlayerScreenState::activeServerId() == item.serverId &&
      VideoPlayerScreenState::activeMediaIndex() == mediaIndex) {
    appLogger().d(QStringLiteral("Video player already active for %1 (mediaIndex=%2), skipping duplicate navigation")
                      .arg(item.ratingKey)
                      .arg(mediaIndex));
    co_return std::nullopt;
  }
  AppNavigator& navigator = AppNavigator::instance();
  const QVariantMap args = videoPlayerArguments(item, mediaIndex, options);
  if (!options.usePushReplacement) co_return routeResult(co_await navigator.pushNamed(Routes::kVideoPlayer, args));

  // No result is awaited from this call, so the new route is picked up from the navigator right
  // after it.
  navigator.pushReplacementNamed(Routes::kVideoPlayer, args);
  QPointer<PageRoute> route = navigator.currentRoute();
  // A route that has already completed will not emit the signal again, so waiting for it would not
  // end.
  if (!route || route->name() != Routes::kVideoPlayer || route->isCompleted()) co_return std::nullopt;
  const QVariant result = co_await qCoro(route.data(), &PageRoute::completed);
  co_return routeResult(result);
}

QCoro::Task<std::optional<bool>> navigateToVideoPlayerWithRefresh(QObject* context, bool isOffline, PlexMetadata item,
                                                                  std::function<void()> refresh) {
  VideoPlayerOptions options;
  options.isOffline = isOffline;
  const std::optional<bool> result = co_await navigateToVideoPlayer(context, std::move(item), options);
  appLogger().d(QStringLiteral("Returned from playback, refreshing metadata"));
  // The result is not consulted, and an empty refresh is allowed.
  if (!isOffline && refresh) refresh();
  co_return result;
}

void VideoPlayerLauncher::open(const QVariant& item, bool isOffline) {
  // Without this check value() would yield a default-constructed item.
  if (!item.canConvert<PlexMetadata>()) {
    appLogger().w(QStringLiteral("The player was asked to open something that is not an item"));
    return;
  }
  VideoPlayerOptions options;
  options.isOffline = isOffline;
  // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
  navigateToVideoPlayer(this, item.value<PlexMetadata>(), options);
}
