/*
 * Runs one playback from the moment the player page starts until it is left or replaced by another
 * item. start() freezes the inputs and launches initializePlayer(), which creates the player, sets
 * its properties, opens the media, subscribes to its signals, starts progress reports and then
 * looks up the neighbouring episodes; later steps use what earlier ones made. Player signals then
 * drive the end-of-item card, the wake lock and the error messages. Much of this happens in
 * coroutines that can outlast the page, so they check a QPointer and mounted() after waiting.
 * Leaving goes through handleBack() or a replacement path, and teardown() releases what is left.
 */
#include "screens/player/video_player_screen.h"

#include "screens/player/player_os_hooks.h"

#include "database/app_database.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "mpv/player_options.h"
#include "providers/download_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/playback_state_provider.h"
#include "providers/shader_provider.h"
#include "providers/user_profile_provider.h"
#include "services/ambient_lighting_service.h"
#include "services/download_storage_service.h"
#include "services/episode_navigation_service.h"
#include "services/fullscreen_state_manager.h"
#include "services/offline_watch_sync_service.h"
#include "services/pip_service.h"
#include "services/playback_initialization_service.h"
#include "services/playback_progress_tracker.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/screen_wake_lock.h"
#include "services/settings_service.h"
#include "services/shader_service.h"
#include "services/sleep_timer_service.h"
#include "services/track_matching.h"
#include "services/track_selection_service.h"
#include "services/video_filter_manager.h"
#include "main/video_player_navigation.h"
#include "main/app_shutdown.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/dialogs.h"
#include "services/error_message_mapper.h"
#include "utils/failure_text.h"
#include "utils/language_codes.h"
#include "providers/provider_extensions.h"
#include "utils/snackbar_helper.h"
#include "watch_together/watch_together_provider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;

namespace {
// The item now playing, shared by all player screens. start() writes these values together and
// releaseActiveItem() clears them together, so they must not be changed one by one.
std::optional<QString> g_activeRatingKey;
std::optional<QString> g_activeServerId;
std::optional<int> g_activeMediaIndex;
// Says which screen wrote the values above. It is compared by address and not dereferenced, so it
// does not keep the screen alive.
const VideoPlayerScreenState* g_activeOwner = nullptr;
// Null means the system clock. The pointer is not owned, so a clock set for a test must outlive
// the screens and timers that use it.
Clock* g_clock = nullptr;

Clock& screenClock() { return g_clock ? *g_clock : Clock::system(); }

// A missing or empty title falls back to the track id and a missing or empty language to
// "unknown": an untitled track with id 2 and no language reads "2 (unknown)".
QString trackLogName(const std::optional<QString>& title, const QString& id, const std::optional<QString>& language) {
  return (title && !title->isEmpty() ? *title : id) + QStringLiteral(" (") +
         (language && !language->isEmpty() ? *language : QStringLiteral("unknown")) + QStringLiteral(")");
}

// Seconds of a millisecond offset as the shortest decimal text ("0.25", "-0.1", "1.0").
QString secondsText(int ms) { return playerDecimalText(ms / 1000.0); }

// "#" + the opacity as two upper-case hex digits + the colour without its first "#".
QString subtitleBackColor(int opacityPercent, QString color) {
  // The fraction is cut off, not rounded: 50 percent gives 127.5, so 127, and "#000000" becomes
  // "#7F000000".
  const int alpha = int(opacityPercent * 255 / 100.0);
  if (color.startsWith(QLatin1Char('#'))) color.remove(0, 1);
  // The clamp keeps the opacity at two digits even for a percentage outside 0 to 100, and the zero
  // fill does so for small ones: 5 percent gives 12, written "0C". Upper-casing touches the
  // opacity digits only; the colour keeps its case.
  return QStringLiteral("#") + QStringLiteral("%1").arg(std::clamp(alpha, 0, 255), 2, 16, QLatin1Char('0')).toUpper() +
         color;
}

// Null until the app state exists. Checking exists() first lets the screen run without the app
// around it, with overrides or with no session at all.
WatchTogetherProvider* appWatchTogether() {
  return MainAppState::exists() ? MainAppState::instance().watchTogetherProvider() : nullptr;
}
PlaybackStateProvider* appPlaybackState() {
  return MainAppState::exists() ? MainAppState::instance().playbackStateProvider() : nullptr;
}
}  // namespace

// What the streaming start and the offline start both hand to startPlayback(). The offline start
// fills only videoUrl, so it leaves no media info, and canSaveTrackSelection() then refuses to
// store track choices.
struct VideoPlayerScreenState::PlaybackResult {
  QList<PlexMediaVersion> availableVersions;
  QString videoUrl;
  std::optional<PlexMediaInfo> mediaInfo;
  QList<SubtitleTrack> externalSubtitles;
};

// Makes no player and touches no shared state; that waits for start(), so the inputs can still be
// set after construction.
VideoPlayerScreenState::VideoPlayerScreenState(QObject* parent)
    : QObject(parent), episodeNavigation_(std::make_unique<EpisodeNavigationService>()) {}

// teardown() returns at once when it has already run, so calling it earlier as well does no harm.
VideoPlayerScreenState::~VideoPlayerScreenState() { teardown(); }

std::optional<QString> VideoPlayerScreenState::activeRatingKey() { return g_activeRatingKey; }
std::optional<QString> VideoPlayerScreenState::activeServerId() { return g_activeServerId; }
std::optional<int> VideoPlayerScreenState::activeMediaIndex() { return g_activeMediaIndex; }
void VideoPlayerScreenState::setClockForTesting(Clock* clock) { g_clock = clock; }
Clock& VideoPlayerScreenState::clock() { return screenClock(); }

// --- Inputs

QVariant VideoPlayerScreenState::metadataValue() const { return QVariant::fromValue(metadata_); }
void VideoPlayerScreenState::setMetadataValue(const QVariant& value) {
  // Inputs are frozen once start() has run, because the active item and the running requests were
  // built from them. A value of another type is ignored and the old item stays.
  if (started_ || !value.canConvert<PlexMetadata>()) return;
  metadata_ = value.value<PlexMetadata>();
  emit inputsChanged();
}
QVariant VideoPlayerScreenState::preferredAudioTrackValue() const {
  return preferredAudioTrack_ ? QVariant::fromValue(*preferredAudioTrack_) : QVariant();
}
void VideoPlayerScreenState::setPreferredAudioTrackValue(const QVariant& value) {
  if (started_) return;
  // Unlike the item itself, a value that is not a track clears the preference, so the view can
  // pass an undefined value to mean "no preference".
  preferredAudioTrack_ = value.canConvert<AudioTrack>() ? std::optional(value.value<AudioTrack>()) : std::nullopt;
  emit inputsChanged();
}
QVariant VideoPlayerScreenState::preferredSubtitleTrackValue() const {
  return preferredSubtitleTrack_ ? QVariant::fromValue(*preferredSubtitleTrack_) : QVariant();
}
void VideoPlayerScreenState::setPreferredSubtitleTrackValue(const QVariant& value) {
  if (started_) return;
  preferredSubtitleTrack_ =
      value.canConvert<SubtitleTrack>() ? std::optional(value.value<SubtitleTrack>()) : std::nullopt;
  emit inputsChanged();
}
void VideoPlayerScreenState::setSelectedMediaIndex(int index) {
  if (started_ || index == selectedMediaIndex_) return;
  selectedMediaIndex_ = index;
  emit inputsChanged();
}
void VideoPlayerScreenState::setIsOffline(bool offline) {
  if (started_ || offline == isOffline_) return;
  isOffline_ = offline;
  emit inputsChanged();
}
// The view is not frozen by start(), unlike the other inputs. It should still be set before it:
// followOwnRoute() looks at the view once, at start, and does nothing without one.
void VideoPlayerScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit inputsChanged();
}

// Overrides win over the app's own providers. They are held weakly, so once an override is
// destroyed the lookup goes back to the app's provider.
void VideoPlayerScreenState::setWatchTogether(WatchTogetherProvider* provider) { watchTogetherOverride_ = provider; }
void VideoPlayerScreenState::setPlaybackState(PlaybackStateProvider* provider) { playbackStateOverride_ = provider; }

// Looks the provider up afresh on each call. watchTogetherProvider_ is different: it is the
// provider remembered by attachToWatchTogetherSession(), and stays null before that.
WatchTogetherProvider* VideoPlayerScreenState::watchTogether() const {
  return watchTogetherOverride_ ? watchTogetherOverride_.data() : appWatchTogether();
}
PlaybackStateProvider* VideoPlayerScreenState::playbackState() const {
  return playbackStateOverride_ ? playbackStateOverride_.data() : appPlaybackState();
}

// --- Mounting

bool VideoPlayerScreenState::mounted() const {
  // After teardown the screen counts as gone whatever its route says, which stops coroutines that
  // resume late.
  if (tornDown_) return false;
  // Without a view there is no route to ask, so the screen counts as mounted until it is torn
  // down.
  if (!view_) return true;
  PageRoute* route = AppNavigator::instance().routeFor(view_);
  if (route) {
    // Remembering that a route was seen separates "not on its route yet" from "route already
    // gone". Both find no route here, but the first must count as mounted and the second must not.
    hadRoute_ = true;
    return route->isActive();
  }
  return !hadRoute_;
}

// --- Start-up

void VideoPlayerScreenState::start() {
  // Runs once per screen. A second call would create a second player and connect the signals
  // twice.
  if (started_) return;
  started_ = true;
  // The active item is published before any waiting, so other code can see at once what is being
  // opened. The owner is stored with it so that a later screen can take over without being cleared
  // by this one.
  g_activeRatingKey = metadata_.ratingKey;
  g_activeServerId = metadata_.serverId;
  g_activeMediaIndex = selectedMediaIndex_;
  g_activeOwner = this;
  followOwnRoute();
  appLogger().d(QStringLiteral("VideoPlayerScreen initialized for: ") + metadata_.title);
  if (preferredAudioTrack_)
    appLogger().d(QStringLiteral("Preferred audio track: ") +
                  trackLogName(preferredAudioTrack_->title, preferredAudioTrack_->id, preferredAudioTrack_->language));
  if (preferredSubtitleTrack_)
    appLogger().d(QStringLiteral("Preferred subtitle track: ") +
                  (preferredSubtitleTrack_->id == QStringLiteral("no")
                       ? QStringLiteral("OFF")
                       : trackLogName(preferredSubtitleTrack_->title, preferredSubtitleTrack_->id,
                                      preferredSubtitleTrack_->language)));
  // After the first frame: the play-queue state learns which item plays.
  QTimer::singleShot(0, this, [this] { reportItemToPlaybackState(); });
  if (qGuiApp)
    lifecycleConnection_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                   &VideoPlayerScreenState::didChangeAppLifecycleState);
  // Started without waiting. Failures are caught inside, so nothing has to look at the returned
  // task.
  initializePlayer();
}

void VideoPlayerScreenState::reportItemToPlaybackState() {
  PlaybackStateProvider* state = playbackState();
  if (!state) {
    appLogger().d(QStringLiteral("Deferred playback state update (provider not ready)"));
    return;
  }
  // An item without a play queue id was opened on its own, so a shuffle left from earlier playback
  // must end. An item with one moves the queue's position to itself.
  if (!metadata_.playQueueItemID)
    state->clearShuffle();
  else
    state->setCurrentItem(metadata_);
}

// Throws when no client can be named, instead of returning null. The callers run inside a try
// block, their own or that of initializePlayer(), which shows or logs the failure. An override
// skips the lookup and needs no server id.
std::shared_ptr<PlexClient> VideoPlayerScreenState::resolveClient() const {
  if (clientOverride_) return clientOverride_;
  if (!metadata_.serverId) throw NoClientAvailableError();
  if (!MainAppState::exists()) throw NoClientAvailableError();
  return ProviderExtensions::getClientForServer(*MainAppState::instance().multiServerProvider(), *metadata_.serverId);
}

PlexClient* VideoPlayerScreenState::client() const { return client_.get(); }

// Brings the playback up step by step. After each wait it checks that the screen still exists and
// is still shown, since the page can be left at any of these points; going on would use freed
// members or start work for a closed page.
QCoro::Task<> VideoPlayerScreenState::initializePlayer() {
  QPointer<VideoPlayerScreenState> self(this);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    if (!self || tornDown_) co_return;
    settings_ = settings;
    // The player exists from here, but isPlayerInitialized_ stays false until its properties are
    // set. playerChanged is therefore sent twice: once for the new player and once when it is
    // ready.
    player_ = Player::create();
    // The first picture and buffering are followed from the start: libmpv may restart
    // playback before the remaining subscriptions are made, and a missed restart would keep
    // the buffering indicator up for good.
    playerConnections_ << connect(player_.get(), &Player::bufferingChanged, this, &VideoPlayerScreenState::setBuffering);
    playerConnections_ << connect(player_.get(), &Player::playbackRestart, this, [this] {
      setHasFirstFrame(true);
      // Set by startPlayback() when external subtitles are added. Clearing the flag before the
      // choice keeps a later restart, such as one after a seek, from starting it again.
      if (awaitingTrackSelection_) {
        awaitingTrackSelection_ = false;
        applyTrackSelection();
      }
    });
    emit playerChanged();
    // Must finish before startPlayback() opens the media, so that the first frame already has the
    // user's decoding, buffer and subtitle settings.
    co_await setStartupProperties(player_.get(), settings);
    if (!self || !mounted()) co_return;
    isPlayerInitialized_ = true;
    emit playerChanged();
    setWakeLock(true);
    appLogger().d(QStringLiteral("Wakelock enabled for video playback"));

    co_await startPlayback();
    if (!self || !mounted()) co_return;
    // Subscribed after the media is opened, so completion, error and position signals sent during
    // the opening do not reach the handlers for a running item.
    subscribeToPlayer();
    co_await initializeServices();
    if (!self || !mounted()) co_return;
    co_await ensurePlayQueue();
    if (!self || !mounted()) co_return;
    // Comes after ensurePlayQueue() because the search for neighbours is given the playback state
    // that the queue was just stored in.
    loadAdjacentEpisodes();
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to initialize player"), currentFailureText());
    if (self && mounted()) {
      isPlayerInitialized_ = false;
      emit playerChanged();
    }
  }
}

// The player is passed as a weak pointer and checked before each use, because the screen can be
// left while a property is being set. The steps then simply stop.
QCoro::Task<> VideoPlayerScreenState::setStartupProperties(QPointer<Player> player, SettingsService* settings) {
  const QList<std::pair<QString, QString>> fixed = startupProperties(*settings);
  for (const auto& [name, value] : fixed) {
    if (!player) co_return;
    co_await player->setProperty(name, value);
  }
  if (!player) co_return;
  // The user's own entries come after the fixed properties, so they can replace them, and before
  // the volume limit.
  co_await applyUserPlayerOptions(*player, settings->getEnabledMpvConfigEntries());
  if (!player) co_return;
  const int maxVolume = settings->getMaxVolume();
  co_await player->setProperty(QStringLiteral("volume-max"), QString::number(maxVolume));
  // The upper bound is raised to at least 0 because std::clamp needs its lower bound not to exceed
  // the upper one. With a maximum of 130 a stored 150 becomes 130; with a negative maximum the
  // result is 0.
  const double volume = std::clamp(settings->getVolume(), 0.0, double(std::max(maxVolume, 0)));
  // Not awaited.
  [](QPointer<Player> player, double volume) -> QCoro::Task<> {
    try {
      if (player) co_await player->setVolume(volume);
    } catch (...) {
      appLogger().w(QStringLiteral("Failed to set the volume"), currentFailureText());
    }
  }(player, volume);
}

// Builds the list without touching a player, so it can be checked by itself. The order of the list
// is the order in which the properties are set.
QList<std::pair<QString, QString>> VideoPlayerScreenState::startupProperties(const SettingsService& settings) {
  QList<std::pair<QString, QString>> p;
  auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
  p.append({QStringLiteral("sub-ass"), QStringLiteral("yes")});
  p.append({QStringLiteral("sub-ass-video-aspect-override"), QStringLiteral("1")});
  // The setting is in MiB and the property in bytes: 150 becomes 157286400. The cast comes before
  // the multiplication because from 2048 on the product no longer fits a 32-bit int.
  p.append({QStringLiteral("demuxer-max-bytes"), QString::number(qint64(settings.getBufferSize()) * 1048576)});
  p.append({QStringLiteral("msg-level"),
            settings.getEnableDebugLogging() ? QStringLiteral("all=debug") : QStringLiteral("all=error")});
  p.append({QStringLiteral("hwdec"), settings.getEnableHardwareDecoding() ? QStringLiteral("auto") : QStringLiteral("no")});
  p.append({QStringLiteral("sub-font-size"), QString::number(settings.getSubtitleFontSize())});
  p.append({QStringLiteral("sub-color"), settings.getSubtitleTextColor()});
  p.append({QStringLiteral("sub-border-size"), QString::number(settings.getSubtitleBorderSize())});
  p.append({QStringLiteral("sub-border-color"), settings.getSubtitleBorderColor()});
  p.append({QStringLiteral("sub-back-color"),
            subtitleBackColor(settings.getSubtitleBackgroundOpacity(), settings.getSubtitleBackgroundColor())});
  p.append({QStringLiteral("sub-ass-override"), QStringLiteral("no")});
  p.append({QStringLiteral("hdr-enabled"), yesNo(settings.getEnableHDR())});
  // The position and the two delays are sent only when they differ from their neutral value, so an
  // untouched setting leaves the player's default in place.
  if (settings.getSubtitlePosition() != 100)
    p.append({QStringLiteral("sub-pos"), QString::number(settings.getSubtitlePosition())});
  if (settings.getAudioSyncOffset() != 0)
    p.append({QStringLiteral("audio-delay"), secondsText(settings.getAudioSyncOffset())});
  if (settings.getSubtitleSyncOffset() != 0)
    p.append({QStringLiteral("sub-delay"), secondsText(settings.getSubtitleSyncOffset())});
  if (settings.getAudioNormalization()) p.append({QStringLiteral("af"), QStringLiteral("loudnorm=I=-14:TP=-3:LRA=4")});
  return p;
}

// Gets the address to play, opens it, builds the picture services and arranges the track choice.
// Failures are shown to the user here and not passed on, so initializePlayer() continues with its
// next step afterwards.
QCoro::Task<> VideoPlayerScreenState::startPlayback() {
  QPointer<VideoPlayerScreenState> self(this);
  if (!mounted()) co_return;
  PlaybackResult result;
  QList<std::pair<QString, QString>> headers;
  try {
    if (isOffline_) {
      result = startOfflinePlayback();
    } else {
      client_ = resolveClient();
      // The player fetches the stream itself, outside the client, so it needs the client's request
      // headers handed over with the address.
      for (const auto& header : client_->config().headers()) headers.append({header.first, header.second});
      AppDatabase* db = database();
      if (!db) throw std::runtime_error("The response cache is not ready");
      PlaybackInitializationService service(*client_, *db);
      PlaybackInitializationResult data = co_await service.getPlaybackData(metadata_, selectedMediaIndex_);
      if (!self) co_return;
      result = PlaybackResult{data.availableVersions, data.videoUrl, data.mediaInfo, data.externalSubtitles};
    }
    // An empty address opens nothing, but the picture services below are still created as long as
    // there is a player.
    if (!result.videoUrl.isEmpty() && player_) {
      QPointer<Player> player = player_.get();
      // A restart seen before this item was opened must not count as its first picture.
      setHasFirstFrame(false);
      co_await player->requestAudioFocus();
      if (!self || !player) co_return;
      std::optional<PlayerDuration> start;
      // Offline, progress stored on this device wins over the offset in the item. A local value of
      // 0 or none falls through: local 0 with an item offset of 60000 starts at 60000 ms, local
      // 90000 starts at 90000 ms.
      if (isOffline_) {
        const std::optional<qint64> local = localViewOffset();
        if (local && *local > 0) {
          appLogger().d(QStringLiteral("Resuming offline playback from local progress: %1ms").arg(*local));
          start = PlayerDuration(*local);
        }
      }
      if (!start && metadata_.viewOffset) start = PlayerDuration(*metadata_.viewOffset);
      Media media{result.videoUrl, headers, start};
      // The second argument lets playback begin at once only when there are no external subtitles.
      // Otherwise the player stays paused until they are added, and play() is called further down.
      co_await player->open(media, result.externalSubtitles.isEmpty());
      if (!self) co_return;
      // The session is joined once the media is open, so it is handed a player that already has
      // something to control. Offline playback does not take part.
      if (mounted() && !isOffline_) {
        attachToWatchTogetherSession();
        notifyWatchTogetherMediaChange();
      }
    }
    if (!self || !mounted()) co_return;
    availableVersions_ = result.availableVersions;
    mediaInfo_ = result.mediaInfo;
    emit mediaChanged();
    if (player_) {
      Player* player = player_.get();
      // The managers made here are children of the screen and go with it. They are created after
      // the media is opened; before that their pointers are null, which is why the other methods
      // test them.
      videoFilterManager_ = new VideoFilterManager(player, &screenClock(), this);
      [](QPointer<VideoFilterManager> manager) -> QCoro::Task<> {
        if (manager) co_await manager->updateVideoFilter();
      }(videoFilterManager_);
      videoPIPManager_ = new VideoPIPManager(player, &PipService::instance(), this);
      // The callback holds the manager weakly, because the two managers are separate objects and
      // either may be destroyed first.
      QPointer<VideoFilterManager> filter = videoFilterManager_;
      videoPIPManager_->setOnBeforeEnterPip([filter] {
        if (filter) filter->enterPipMode();
      });
      pipConnection_ = connect(videoPIPManager_->pipService(), &PipService::isPipActiveChanged, this,
                               &VideoPlayerScreenState::onPipStateChanged);
      // Made before the shader service, which takes it as an argument, and then handed to the
      // filter manager as well.
      ambientLightingService_ = new AmbientLightingService(player, QString(), this);
      shaderService_ = new ShaderService(player, ambientLightingService_, ShaderAssetLoader(), this);
      videoFilterManager_->setAmbientLighting(ambientLightingService_);
      emit fitChanged();
      co_await applySavedShaderPreset();
      if (!self) co_return;
      if (!result.externalSubtitles.isEmpty()) {
        setHasFirstFrame(false);
        // Set before the subtitles are added, so that the next playback restart chooses the tracks
        // from a list that includes them.
        awaitingTrackSelection_ = true;
        co_await addExternalSubtitles(result.externalSubtitles);
        if (!self) co_return;
        if (player_ && mounted()) {
          QPointer<Player> player = player_.get();
          co_await player->play();
          if (!self || !player) co_return;
          try {
            // Seeking to the place where the player already is makes it restart playback, and that
            // signal triggers the track choice. The position is held at 0 or above. A failed seek
            // does no lasting harm because the timer below also leads to the choice.
            const PlayerDuration position = std::max(player->state().position, PlayerDuration(0));
            co_await player->seek(position);
          } catch (...) {
            appLogger().w(QStringLiteral("Non-critical seek after subtitle load failed"), currentFailureText());
          }
          if (!self) co_return;
          // The first playback restart usually starts the track choice; this is the fallback.
          subtitleFallbackTimer_ = screenClock().startPeriodic(3s, [this] {
            subtitleFallbackTimer_.reset();
            // The flag is shared with the restart handler, so whichever comes first makes the
            // choice and the other finds nothing to do.
            if (awaitingTrackSelection_ && mounted()) {
              awaitingTrackSelection_ = false;
              applyTrackSelection();
            }
          });
        }
      } else {
        QObject::disconnect(trackLoadingConnection_);
        trackLoadingConnection_ = connect(player, &Player::tracksChanged, this, [this](const Tracks& tracks) {
          // An empty list is not the final word: tracks are reported as the file is read. The
          // subscription stays until a list has at least one audio or subtitle track, then ends so
          // that later changes do not choose again.
          if (tracks.audio.isEmpty() && tracks.subtitle.isEmpty()) return;
          QObject::disconnect(trackLoadingConnection_);
          applyTrackSelection();
        });
        // Tracks that arrived before the subscription count too.
        const Tracks& known = player->state().tracks;
        if (!known.audio.isEmpty() || !known.subtitle.isEmpty()) {
          QObject::disconnect(trackLoadingConnection_);
          applyTrackSelection();
        }
      }
    }
  } catch (const PlaybackException& failure) {
    // These failures already carry a text meant for the user. Other failures are described and
    // wrapped in a general loading message.
    if (self && mounted()) showError(failure.message());
  } catch (...) {
    if (self && mounted()) showError(t().messages().errorLoading(describeCurrentFailure()));
  }
}

VideoPlayerScreenState::PlaybackResult VideoPlayerScreenState::startOfflinePlayback() {
  // The key is the server id, a colon and the item key, such as "abc:123". It has to match the key
  // the download was stored under, or the file is not found.
  const QString globalKey = metadata_.serverId.value_or(QString()) + QStringLiteral(":") + metadata_.ratingKey;
  appLogger().d(QStringLiteral("Offline playback: serverId=%1 ratingKey=%2 globalKey=%3")
                    .arg(metadata_.serverId.value_or(QString()), metadata_.ratingKey, globalKey));
  std::optional<QString> path = offlineVideoPath(globalKey);
  if (!path) {
    appLogger().e(QStringLiteral("Video file path not found for globalKey: ") + globalKey);
    // Caught by startPlayback(), which shows this text.
    throw PlaybackException(t().messages().fileInfoNotAvailable());
  }
  PlaybackResult result;
  // The plain path, as the streaming start hands it: libmpv would read "%41" in a "file://"
  // form of a file name as "A".
  result.videoUrl = *path;
  return result;
}

AppDatabase* VideoPlayerScreenState::database() const {
  if (databaseOverride_) return databaseOverride_;
  return MainAppState::exists() ? &MainAppState::instance().appDatabase() : nullptr;
}

// Gives a path only for a download that is marked completed and has a file path. A missing row, a
// running or failed download and an empty path all end in the same "not available" message.
std::optional<QString> VideoPlayerScreenState::offlineVideoPath(const QString& globalKey) const {
  AppDatabase* db = database();
  if (!db) return std::nullopt;
  const auto row = db->downloadedMedia().selectFirst(QStringLiteral("WHERE global_key = ?"), {globalKey});
  if (!row || downloadStatusFromIndex(row->status) != DownloadStatus::completed || !row->videoFilePath ||
      row->videoFilePath->isEmpty())
    return std::nullopt;
  return DownloadStorageService::instance().getReadablePath(*row->videoFilePath);
}

// Looks at the latest stored action alone. If that is something other than progress, older
// progress is ignored and the offset from the item decides.
std::optional<qint64> VideoPlayerScreenState::localViewOffset() const {
  AppDatabase* db = database();
  if (!db) return std::nullopt;
  const auto action = db->getLatestWatchAction(metadata_.globalKey());
  if (!action || action->actionType != QStringLiteral("progress")) return std::nullopt;
  return action->viewOffset;
}

QCoro::Task<> VideoPlayerScreenState::addExternalSubtitles(QList<SubtitleTrack> tracks) {
  if (!player_ || tracks.isEmpty()) co_return;
  QPointer<VideoPlayerScreenState> self(this);
  appLogger().d(QStringLiteral("Adding %1 external subtitle(s)").arg(tracks.size()));
  // Each subtitle has its own try block, so one that fails to load is logged and the rest are
  // still added. A track without a file name has nothing to load and is skipped.
  for (const SubtitleTrack& track : tracks) {
    if (!track.externalFilename) continue;
    const QString name = track.title.value_or(*track.externalFilename);
    try {
      if (!self || !player_) co_return;
      QPointer<Player> player = player_.get();
      co_await player->addSubtitleTrack(*track.externalFilename, track.title, track.language);
      appLogger().d(QStringLiteral("Added external subtitle: ") + name);
    } catch (...) {
      appLogger().w(QStringLiteral("Failed to add external subtitle: ") + name, currentFailureText());
    }
  }
}

// Applies the preferred tracks and the default speed, once per screen. It may be reached from a
// restart, the fallback timer or the arrival of tracks.
QCoro::Task<> VideoPlayerScreenState::applyTrackSelection() {
  if (!mounted() || !player_ || trackSelectionApplied_) co_return;
  // Set before the first wait, so a second trigger during the selection returns at once and cannot
  // undo a track the user has picked meanwhile.
  trackSelectionApplied_ = true;
  QPointer<VideoPlayerScreenState> self(this);
  std::optional<PlexUserProfile> profile;
  if (MainAppState::exists()) profile = MainAppState::instance().userProfileProvider()->profileSettings();
  const double speed = settings_ ? settings_->getDefaultPlaybackSpeed() : 1.0;
  // Lives in this coroutine until the selection has finished. mediaInfo_ must be set before this
  // point, which is why startPlayback() stores it before it arranges the track choice.
  TrackSelectionService service(player_.get(), profile, metadata_, mediaInfo_);
  try {
    // Named before they are awaited: GCC 12 destroys capturing lambdas inside co_await twice.
    auto audioChanged = [self](const AudioTrack& track) {
      if (self) self->onAudioTrackChanged(track);
    };
    auto subtitleChanged = [self](const SubtitleTrack& track) {
      if (self) self->onSubtitleTrackChanged(track);
    };
    co_await service.selectAndApplyTracks(audioChanged, subtitleChanged, preferredAudioTrack_, preferredSubtitleTrack_,
                                          speed);
  } catch (...) {
    appLogger().w(QStringLiteral("Track selection failed"), currentFailureText());
  }
}

QCoro::Task<> VideoPlayerScreenState::applySavedShaderPreset() {
  if (!shaderService_) co_return;
  try {
    ShaderProvider* provider = MainAppState::exists() ? MainAppState::instance().shaderProvider() : nullptr;
    if (!provider) co_return;
    const ShaderPreset preset = provider->savedPreset();
    QPointer<ShaderService> shader = shaderService_;
    co_await shader->applyPreset(preset);
    // Recorded as current after it was applied. If applying fails, the provider keeps its earlier
    // value, and playback goes on without the preset.
    if (provider) provider->setCurrentPreset(preset);
  } catch (...) {
    appLogger().d(QStringLiteral("Could not apply shader preset"), currentFailureText());
  }
}

// The signals that matter once the item is open. They are collected in playerConnections_, so that
// disposal and teardown can cut them in one loop.
void VideoPlayerScreenState::subscribeToPlayer() {
  Player* player = player_.get();
  if (!player) return;
  playerConnections_ << connect(player, &Player::playingChanged, this, &VideoPlayerScreenState::onPlayingStateChanged);
  playerConnections_ << connect(player, &Player::completedChanged, this, &VideoPlayerScreenState::onVideoCompleted);
  // The prompt comes from a service shared by the whole app, not from the player, so its
  // connection is kept apart and is cut by teardown().
  sleepTimerConnection_ = connect(&SleepTimerService::instance(), &SleepTimerService::prompt, this, [this] {
    if (mounted()) showStillWatchingDialog();
  });
  // Paired with unregisterPlayer() in the disposal and in teardown(). The service must not keep a
  // player that is about to go.
  SleepTimerService::instance().registerPlayer(player);
  playerConnections_ << connect(player, &Player::errorOccurred, this, &VideoPlayerScreenState::onPlayerError);
  playerConnections_ << connect(player, &Player::positionChanged, this, &VideoPlayerScreenState::onPositionChanged);
}

QCoro::Task<> VideoPlayerScreenState::initializeServices() {
  if (!mounted() || !player_) co_return;
  PlexClient* client = nullptr;
  // Offline the client stays null, and the tracker and the OS hooks receive that null. The tracker
  // is given the offline sync service instead.
  if (!isOffline_) {
    if (!client_) client_ = resolveClient();
    client = client_.get();
  }
  OfflineWatchSyncService* offline =
      isOffline_ && MainAppState::exists() ? MainAppState::instance().offlineWatchSyncServiceHolder() : nullptr;
  if (isOffline_ || client) {
    progressTracker_ =
        new PlaybackProgressTracker(client, metadata_, player_.get(), isOffline_, offline, progressClock_, this);
    progressTracker_->startTracking();
    // Closing the window during playback waits (within its bound) for the "stopped" report,
    // which also writes the offline queue; the step goes with this screen.
    AppShutdown::instance().removeSteps(this);
    AppShutdown::instance().addStep(this, QStringLiteral("player"),
                                    [self = QPointer<VideoPlayerScreenState>(this)] { return stopForShutdown(self); });
  }
  // OS media overlay and presence; they end with the screen's stopPresence.
  osHooks_ = new PlayerOsHooks(player_.get(), {[this] { return hasNext(); }, [this] { return hasPrevious(); },
                                               [this] { playNext(); }, [this] { playPrevious(); }}, nullptr, nullptr, this);
  // The hooks are the receiver of this connection, so it ends by itself if they are destroyed
  // before the signal is sent.
  connect(this, &VideoPlayerScreenState::stopPresence, osHooks_, [hooks = osHooks_] { hooks->dispose(); });
  QPointer<PlaybackStateProvider> queue = playbackState();
  co_await osHooks_->start(client, metadata_, queue && queue->isPlayQueueMode());
}

// --- Play queue and neighbours

QCoro::Task<> VideoPlayerScreenState::ensurePlayQueue() {
  // A queue is made for streamed episodes; films and offline playback have none.
  if (!mounted() || isOffline_ || !metadata_.isEpisode()) co_return;
  QPointer<VideoPlayerScreenState> self(this);
  try {
    if (!client_) client_ = resolveClient();
    std::shared_ptr<PlexClient> client = client_;
    QPointer<PlaybackStateProvider> state = playbackState();
    if (!state) co_return;
    if (!metadata_.grandparentRatingKey) {
      appLogger().d(QStringLiteral("Episode missing grandparentRatingKey, skipping play queue creation"));
      co_return;
    }
    // A queue that is already running, a shuffled one for example, is kept and merely moved to
    // this item. Building a new one would lose its order.
    if (state->playQueueId() && state->isPlayQueueMode()) {
      state->setCurrentItem(metadata_);
      appLogger().d(QStringLiteral("Using existing play queue (context: %1)")
                        .arg(state->contextRatingKey().value_or(QStringLiteral("null"))));
      co_return;
    }
    const QString showKey = *metadata_.grandparentRatingKey;
    appLogger().d(QStringLiteral("Creating sequential play queue for show ") + showKey);
    auto queue = co_await client->createShowPlayQueue(showKey, false, metadata_.ratingKey);
    // The state is checked apart from the screen, since either can be gone after the request. An
    // empty answer leaves the state as it was.
    if (!self || !state) co_return;
    if (queue && queue->metadata && !queue->metadata->isEmpty()) {
      co_await state->setPlaybackFromPlayQueue(*queue, showKey);
      if (!state) co_return;
      state->setClient(client.get());
      appLogger().d(QStringLiteral("Sequential play queue created with %1 items").arg(queue->metadata->size()));
    }
  } catch (...) {
    appLogger().d(QStringLiteral("Could not create play queue for sequential playback"), currentFailureText());
  }
}

QCoro::Task<> VideoPlayerScreenState::loadAdjacentEpisodes() {
  if (!mounted()) co_return;
  if (isOffline_) {
    co_await loadAdjacentEpisodesOffline();
    co_return;
  }
  QPointer<VideoPlayerScreenState> self(this);
  try {
    if (!client_) client_ = resolveClient();
    AdjacentEpisodes adjacent = co_await episodeNavigation_->loadAdjacentEpisodes(playbackState(), metadata_);
    if (!self || !mounted()) co_return;
    nextEpisode_ = adjacent.next;
    previousEpisode_ = adjacent.previous;
    emit neighboursChanged();
  } catch (...) {
    // Not shown to the user: playback works without neighbours, and hasNext() and hasPrevious()
    // then stay false.
    appLogger().d(QStringLiteral("Could not load adjacent episodes"), currentFailureText());
  }
}

// Finds the neighbours among the downloaded episodes of the same show, since there is no server to
// ask.
QCoro::Task<> VideoPlayerScreenState::loadAdjacentEpisodesOffline() {
  if (!metadata_.isEpisode() || !metadata_.grandparentRatingKey) co_return;
  QPointer<VideoPlayerScreenState> self(this);
  try {
    QList<PlexMetadata> episodes = co_await downloadedEpisodesForShow(*metadata_.grandparentRatingKey);
    if (!self || episodes.isEmpty()) co_return;
    // Orders by season, then by episode, so season 1 episode 9 comes before season 2 episode 1. A
    // missing number counts as 0 and sorts first. The stable sort keeps episodes with equal
    // numbers in the order the database gave them.
    std::stable_sort(episodes.begin(), episodes.end(), [](const PlexMetadata& a, const PlexMetadata& b) {
      const qint64 sa = a.parentIndex.value_or(0), sb = b.parentIndex.value_or(0);
      if (sa != sb) return sa < sb;
      return a.index.value_or(0) < b.index.value_or(0);
    });
    const auto it = std::find_if(episodes.begin(), episodes.end(),
                                 [this](const PlexMetadata& e) { return e.ratingKey == metadata_.ratingKey; });
    // If the playing episode is not in the list, its position is unknown, so the neighbours are
    // left untouched rather than guessed.
    if (it == episodes.end() || !mounted()) co_return;
    const int at = int(it - episodes.begin());
    // At the ends one side is empty: with three episodes, position 0 has no previous one and
    // position 2 has no next one.
    previousEpisode_ = at > 0 ? std::optional(episodes[at - 1]) : std::nullopt;
    nextEpisode_ = at + 1 < episodes.size() ? std::optional(episodes[at + 1]) : std::nullopt;
    emit neighboursChanged();
  } catch (...) {
    appLogger().d(QStringLiteral("Could not load offline adjacent episodes"), currentFailureText());
  }
}

// Needs both a completed download and details in the cache. An episode without cached details is
// left out, so if episode 2 has none, episode 3 follows episode 1.
QCoro::Task<QList<PlexMetadata>> VideoPlayerScreenState::downloadedEpisodesForShow(QString showKey) const {
  QList<PlexMetadata> episodes;
  AppDatabase* db = database();
  if (!db || !PlexApiCache::isInitialized()) co_return episodes;
  const auto rows = db->downloadedMedia().select(QStringLiteral("WHERE grandparent_rating_key = ?"), {showKey});
  for (const DownloadedMediaItem& row : rows) {
    if (downloadStatusFromIndex(row.status) != DownloadStatus::completed) continue;
    auto item = co_await PlexApiCache::instance().getMetadata(row.serverId, row.ratingKey);
    if (item) episodes.append(std::move(*item));
  }
  co_return episodes;
}

// A guest in a watch-together session gets false here even when a neighbour is known, because the
// host decides what plays.
bool VideoPlayerScreenState::hasNext() const { return nextEpisode_ && canNavigateEpisodes(); }
bool VideoPlayerScreenState::hasPrevious() const { return previousEpisode_ && canNavigateEpisodes(); }

// Gives "S1 E2 · Title" when both numbers are known and the bare title otherwise. The title is
// filled in last, so a "%1" inside it is not taken for a placeholder.
QString VideoPlayerScreenState::episodeLabel(const PlexMetadata& item) {
  if (item.parentIndex && item.index)
    return QStringLiteral("S%1 E%2 · %3").arg(*item.parentIndex).arg(*item.index).arg(item.title);
  return item.title;
}

QString VideoPlayerScreenState::nextEpisodeLabel() const { return nextEpisode_ ? episodeLabel(*nextEpisode_) : QString(); }

bool VideoPlayerScreenState::isShuffleActive() const {
  PlaybackStateProvider* state = playbackState();
  return state && state->isShuffleActive();
}

QObject* VideoPlayerScreenState::shaderServiceObject() const { return shaderService_; }

// The index is the position in availableVersions_, so it stays valid until that list is replaced.
QVariantList VideoPlayerScreenState::availableVersionsValue() const {
  QVariantList list;
  for (int i = 0; i < availableVersions_.size(); ++i)
    list.append(QVariantMap{{QStringLiteral("index"), i}, {QStringLiteral("label"), availableVersions_[i].displayLabel()}});
  return list;
}

std::optional<qint64> VideoPlayerScreenState::partId() const { return mediaInfo_ ? mediaInfo_->partId : std::nullopt; }
QVariant VideoPlayerScreenState::partIdValue() const {
  const auto id = partId();
  return id ? QVariant(*id) : QVariant();
}

// --- End of item and the play-next card

void VideoPlayerScreenState::onPositionChanged(PlayerDuration position) {
  if (!player_) return;
  // A duration of 0 means it is not known yet. Without this test every position would count as
  // near the end.
  const qint64 duration = player_->state().duration.count();
  // Shows the card a little before the real end, but only when an episode follows. A last item
  // plays to its end and is handled by the completed signal.
  if (duration > 0 && position.count() >= duration - kNearEndMs && !showPlayNextDialog_ && !completionTriggered_ &&
      nextEpisode_)
    onVideoCompleted(true);
}

void VideoPlayerScreenState::onVideoCompleted(bool completed) {
  // Both the position and the completed signal lead here. completionTriggered_ lets the first one
  // through and holds back the others, also while the next item is loading and the card is already
  // hidden.
  if (!completed || showPlayNextDialog_ || completionTriggered_) return;
  if (!nextEpisode_) {
    // Nothing follows: the player is left as with back, unless a watch-together session
    // holds it (the host decides what plays next there).
    if (watchTogetherProvider_ && watchTogetherProvider_->hasLiveSession()) return;
    completionTriggered_ = true;
    appLogger().d(QStringLiteral("End of the last item, leaving the player"));
    handleBack();
    return;
  }
  completionTriggered_ = true;
  const bool autoPlay = settings_ ? settings_->getAutoPlayNextEpisode() : true;
  showPlayNextDialog_ = true;
  // -1 stands for "no countdown": the card is shown and waits for the user.
  autoPlayCountdown_ = autoPlay ? kAutoPlaySeconds : -1;
  emit playNextChanged();
  emit focusRequested(QStringLiteral("playNextConfirm"));
  if (autoPlay) startAutoPlayTimer();
}

void VideoPlayerScreenState::startAutoPlayTimer() {
  autoPlayTimer_.reset();
  autoPlayTimer_ = screenClock().startPeriodic(1s, [this] {
    if (!mounted()) {
      autoPlayTimer_.reset();
      return;
    }
    // Counting from 3, the ticks show 2, 1 and 0, and the tick that reaches 0 starts the next
    // episode.
    --autoPlayCountdown_;
    emit playNextChanged();
    if (autoPlayCountdown_ < 1) {
      // Dropping the timer from inside its own tick: deferred to after the tick.
      QTimer::singleShot(0, this, [this] { autoPlayTimer_.reset(); });
      // Tells playNextTask() that it is being called from inside the tick, so that it leaves the
      // timer alone.
      autoPlayTimerDone_ = true;
      playNext();
    }
  });
  autoPlayTimerDone_ = false;
}

void VideoPlayerScreenState::cancelAutoPlay() {
  autoPlayTimer_.reset();
  completionTriggered_ = false;
  showPlayNextDialog_ = false;
  emit playNextChanged();
}

// Starts the task without waiting, for callers such as the view, the OS hooks and the countdown.
void VideoPlayerScreenState::playNext() { playNextTask(); }
void VideoPlayerScreenState::playPrevious() { playPreviousTask(); }

QCoro::Task<> VideoPlayerScreenState::playNextTask() {
  // isLoadingNext_ is not cleared again in this file, because the screen is replaced once the task
  // is done. A second press or a late tick therefore does nothing.
  if (!nextEpisode_ || isLoadingNext_) co_return;
  if (!autoPlayTimerDone_) autoPlayTimer_.reset();
  // Copied, because nextEpisode_ can be replaced while this task waits.
  const PlexMetadata next = *nextEpisode_;
  // A host tells the session first, so that guests can begin their own switch while this player is
  // still closing.
  notifyWatchTogetherMediaChange(next);
  isLoadingNext_ = true;
  showPlayNextDialog_ = false;
  emit playNextChanged();
  co_await navigateToEpisode(next);
}

QCoro::Task<> VideoPlayerScreenState::playPreviousTask() {
  // The same guard as for next: a double press must not start two replacements.
  if (!previousEpisode_ || isLoadingPrevious_) co_return;
  const PlexMetadata previous = *previousEpisode_;
  notifyWatchTogetherMediaChange(previous);
  isLoadingPrevious_ = true;
  co_await navigateToEpisode(previous);
}

// Closes this player and opens the item on a new screen in its place. Reading the tracks,
// reporting the progress and disposing the player come before the navigation, so two players do
// not run at the same time.
QCoro::Task<> VideoPlayerScreenState::navigateToEpisode(PlexMetadata item) {
  QPointer<VideoPlayerScreenState> self(this);
  // Makes teardown() skip the message that the host has left the player, since another player
  // screen follows.
  isReplacingWithVideo_ = true;
  emit stopPresence();
  VideoPlayerOptions options;
  options.isOffline = isOffline_;
  options.usePushReplacement = true;
  if (player_) {
    QPointer<Player> player = player_.get();
    // Read before the player is disposed. The next screen receives them as preferences, so the
    // language and subtitle choice carries over from episode to episode.
    options.preferredAudioTrack = player->state().track.audio;
    options.preferredSubtitleTrack = player->state().track.subtitle;
    try {
      co_await player->pause();
    } catch (...) {
      appLogger().d(QStringLiteral("Pause before the next item failed"), currentFailureText());
    }
    if (!self) co_return;
    if (progressTracker_) {
      QPointer<PlaybackProgressTracker> tracker = progressTracker_;
      co_await tracker->sendProgress(QStringLiteral("stopped"));
      if (!self) co_return;
      if (tracker) tracker->stopTracking();
    }
    co_await disposePlayerForNavigation();
    if (!self) co_return;
  }
  // The waits above give the user time to leave. Opening the next item from a closed page would
  // bring the player back unasked.
  if (!mounted()) co_return;
  emit leaving();
  navigateToVideoPlayer(view_, std::move(item), options);
}

// --- Still-watching prompt

void VideoPlayerScreenState::showStillWatchingDialog() {
  // A second prompt must not restart the countdown of the one already on screen.
  if (showStillWatchingPrompt_) return;
  appLogger().d(QStringLiteral("Showing still watching prompt"));
  showStillWatchingPrompt_ = true;
  stillWatchingCountdown_ = kStillWatchingSeconds;
  emit stillWatchingChanged();
  emit focusRequested(QStringLiteral("stillWatchingContinue"));
  stillWatchingTimer_.reset();
  stillWatchingTimer_ = screenClock().startPeriodic(1s, [this] {
    if (!mounted()) {
      QTimer::singleShot(0, this, [this] { stillWatchingTimer_.reset(); });
      return;
    }
    --stillWatchingCountdown_;
    emit stillWatchingChanged();
    if (stillWatchingCountdown_ < 1) {
      appLogger().d(QStringLiteral("Still watching prompt expired"));
      // No answer counts as "not watching": the pending action of the sleep timer runs just as if
      // pause had been chosen.
      runSleepTimerAction();
      // The dismissal drops the timer, so it is put off until this tick is over. The flag is
      // cleared right away so that the prompt disappears without delay.
      QTimer::singleShot(0, this, [this] { dismissStillWatchingPrompt(); });
      showStillWatchingPrompt_ = false;
      emit stillWatchingChanged();
    }
  });
}

void VideoPlayerScreenState::runSleepTimerAction() { SleepTimerService::instance().executePendingCallback(); }

void VideoPlayerScreenState::stillWatchingPause() {
  appLogger().d(QStringLiteral("User chose to pause from still watching prompt"));
  runSleepTimerAction();
  dismissStillWatchingPrompt();
}

// Closes the prompt without running the pending action, which is the whole difference from
// choosing to pause.
void VideoPlayerScreenState::stillWatchingContinue() {
  appLogger().d(QStringLiteral("User chose to continue watching"));
  dismissStillWatchingPrompt();
}

void VideoPlayerScreenState::dismissStillWatchingPrompt() {
  // Dropped even when the screen is no longer shown, so that the ticks end in every case. The
  // state is reset for the view only while there is one.
  stillWatchingTimer_.reset();
  if (!mounted()) return;
  showStillWatchingPrompt_ = false;
  stillWatchingCountdown_ = kStillWatchingSeconds;
  emit stillWatchingChanged();
}

// --- Playing state, errors, lifecycle

void VideoPlayerScreenState::onPlayingStateChanged(bool playing) {
  // The screen may sleep while the video is paused, so the lock follows the playing state.
  setWakeLock(playing);
  if (osHooks_) osHooks_->onPlayingChanged(playing);
  if (playing && player_) {
    [](QPointer<Player> player) -> QCoro::Task<> {
      // Redrawing is a convenience after playback resumes. A failure here must not disturb
      // playback, so it is dropped.
      try {
        if (player) co_await player->updateFrame();
      } catch (...) {
      }
    }(player_.get());
  }
  if (progressTracker_) progressTracker_->sendProgress(playing ? QStringLiteral("playing") : QStringLiteral("paused"));
}

void VideoPlayerScreenState::onPlayerError(const QString& message) {
  // The engine's own words ("loading failed") go to the log; the person reads what to do.
  appLogger().e(QStringLiteral("[Player ERROR] ") + message);
  if (mounted()) showError(t().errors().playbackFailed());
}

void VideoPlayerScreenState::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (osHooks_ && isPlayerInitialized_) osHooks_->onApplicationStateChanged(state);
  // The lock is given up in the background and taken again on return, but only if the video is
  // still playing then.
  if (state == Qt::ApplicationSuspended) {
    setWakeLock(false);
    appLogger().d(QStringLiteral("Wakelock disabled due to app being paused/backgrounded"));
  } else if (state == Qt::ApplicationActive && isPlayerInitialized_ && mounted()) {
    if (player_ && player_->state().playing) setWakeLock(true);
  }
}

void VideoPlayerScreenState::setWakeLock(bool on) {
  // Created on first use, so a screen that never got as far as playing does not have one.
  // isWakeLockHeld() and teardown() test for that.
  if (!wakeLock_) wakeLock_ = std::make_unique<ScreenWakeLock>();
  if (on)
    wakeLock_->enable();
  else
    wakeLock_->disable();
}

bool VideoPlayerScreenState::isWakeLockHeld() const { return wakeLock_ && wakeLock_->isEnabled(); }

void VideoPlayerScreenState::showError(const QString& message) {
  // The message bar needs a view to appear in. The signal is sent either way, so listeners learn
  // of the error without one.
  if (view_) showErrorSnackBar(view_, message);
  emit errorShown(message);
}

// --- Value notifiers

void VideoPlayerScreenState::setExiting(bool exiting) {
  if (isExiting_ == exiting) return;
  isExiting_ = exiting;
  emit isExitingChanged();
}
// This and the setters around it signal only real changes, so repeated reports from the player do
// not make the view update for nothing.
void VideoPlayerScreenState::setHasFirstFrame(bool value) {
  if (hasFirstFrame_ == value) return;
  hasFirstFrame_ = value;
  emit hasFirstFrameChanged();
}
void VideoPlayerScreenState::setBuffering(bool value) {
  if (isBuffering_ == value) return;
  isBuffering_ = value;
  emit isBufferingChanged();
}
void VideoPlayerScreenState::setControlsVisible(bool visible) {
  if (controlsVisible_ == visible) return;
  controlsVisible_ = visible;
  emit controlsVisibleChanged();
}

// --- Picture fit, ambient lighting, picture-in-picture

int VideoPlayerScreenState::boxFitMode() const { return videoFilterManager_ ? videoFilterManager_->boxFitMode() : 0; }
bool VideoPlayerScreenState::ambientLightingEnabled() const {
  return ambientLightingService_ && ambientLightingService_->isEnabled();
}
bool VideoPlayerScreenState::isPipActive() const { return videoPIPManager_ && videoPIPManager_->isPipActive(); }

void VideoPlayerScreenState::cycleBoxFitMode() {
  // Ambient lighting is turned off before the picture fit changes.
  if (ambientLightingService_) ambientLightingService_->disable();
  if (videoFilterManager_) videoFilterManager_->cycleBoxFitMode();
  emit fitChanged();
}

void VideoPlayerScreenState::toggleContainCover() {
  if (videoFilterManager_) videoFilterManager_->toggleContainCover();
  emit fitChanged();
}

void VideoPlayerScreenState::toggleAmbientLighting() {
  // The lambda captures nothing and takes the screen as a parameter. Its closure is gone at the
  // end of the statement, while the coroutine may still be waiting; parameters are copied into the
  // coroutine and survive.
  [](QPointer<VideoPlayerScreenState> self) -> QCoro::Task<> {
    if (!self || !self->ambientLightingService_) co_return;
    QPointer<AmbientLightingService> ambient = self->ambientLightingService_;
    if (ambient->isEnabled()) {
      co_await ambient->disable();
    } else {
      // The picture is set back to contain before lighting is turned on, so that an earlier fit
      // does not remain underneath it.
      if (self->videoFilterManager_) self->videoFilterManager_->resetToContain();
      const auto size = self->videoFilterManager_ ? self->videoFilterManager_->playerSize() : std::nullopt;
      // Without a laid-out size there is no aspect ratio to pass on, and a height of 0 would
      // divide by zero. Lighting then stays off.
      if (!size || size->height() <= 0 || !self->player_) co_return;
      co_await ambient->enable(size->width() / size->height());
    }
    if (self && self->mounted()) emit self->fitChanged();
  }(this);
}

void VideoPlayerScreenState::onPipStateChanged(bool active) {
  emit pipChanged();
  // Entering needs only the signal, because the callback set in startPlayback() has already
  // prepared the picture. The rest restores it after leaving.
  if (active || !videoFilterManager_ || !videoPIPManager_) return;
  // Read before exitPipMode() and kept in a local, so the answer does not depend on what that call
  // does to the stored value. It is cleared before the lighting is switched on again, so one exit
  // restores it once.
  const bool wasOn = videoFilterManager_->ambientLightingBeforePip.value_or(false);
  videoFilterManager_->exitPipMode();
  if (wasOn) {
    videoFilterManager_->ambientLightingBeforePip.reset();
    toggleAmbientLighting();
  }
  emit fitChanged();
}

void VideoPlayerScreenState::videoAreaLaidOut(qreal width, qreal height) {
  // A layout can pass through a size of 0 while the page is built. Such sizes are ignored, which
  // also protects the division below.
  if (!mounted() || !player_ || width <= 0 || height <= 0) return;
  const QSizeF size(width, height);
  if (videoFilterManager_) videoFilterManager_->updatePlayerSize(size);
  if (videoPIPManager_) videoPIPManager_->setVideoSize(size);
  // The aspect is width by height: an area of 1600 by 900 gives about 1.78. It has to follow each
  // resize while lighting is on.
  if (ambientLightingService_ && ambientLightingService_->isEnabled())
    ambientLightingService_->updateOutputAspect(width / height);
  [](QPointer<Player> player) -> QCoro::Task<> {
    try {
      if (player) co_await player->updateFrame();
    } catch (...) {
    }
  }(player_.get());
}

// --- Watch together

bool VideoPlayerScreenState::canControl() const {
  // Without a live session the user controls the player freely; within one the provider decides.
  WatchTogetherProvider* provider = watchTogether();
  if (!provider || !provider->hasLiveSession()) return true;
  return provider->canControl();
}

// Blocks guests of a live session only. It asks the provider remembered when attaching, so before
// that, and in offline playback, moving between episodes is allowed.
bool VideoPlayerScreenState::canNavigateEpisodes() const {
  WatchTogetherProvider* provider = watchTogetherProvider_;
  return !(provider && provider->hasLiveSession() && !provider->isHost());
}

void VideoPlayerScreenState::attachToWatchTogetherSession() {
  WatchTogetherProvider* provider = watchTogether();
  // Remembered even when no session is live, so the later checks for host or guest ask the same
  // provider.
  watchTogetherProvider_ = provider;
  if (!provider || !provider->hasLiveSession() || !player_) return;
  provider->attachPlayer(player_.get());
  appLogger().d(QStringLiteral("WatchTogether: Player attached for sync"));
  // Cutting the old connection first keeps a second attach from delivering every change twice.
  QObject::disconnect(watchTogetherChanges_);
  watchTogetherChanges_ = connect(provider, &WatchTogetherProvider::changed, this, &VideoPlayerScreenState::watchTogetherChanged);
  // A guest follows the host's choice of media, while a host makes it and needs no callback. The
  // callback belongs to the provider, which can outlive this screen, hence the weak pointer.
  if (!provider->isHost()) {
    QPointer<VideoPlayerScreenState> self(this);
    provider->onPlayerMediaSwitch = [self](const QString& ratingKey, const QString& serverId, const QString& title) {
      if (self) self->handlePlayerMediaSwitch(ratingKey, serverId, title);
    };
  }
  emit sessionChanged();
  // hasNext() and hasPrevious() depend on the role in the session, so they may have changed
  // although the neighbours have not.
  emit neighboursChanged();
}

void VideoPlayerScreenState::watchTogetherChanged() {
  emit sessionChanged();
  // A session that fails while the player is open (the relay lost for good) is told here too,
  // once, not only on the watch-together page.
  const QString notice = watchTogetherProvider_ ? watchTogetherProvider_->failureNotice() : QString();
  if (!notice.isEmpty() && !sessionFailureShown_) showAppSnackBar(this, notice);
  // The flag follows the notice: the first change with a notice shows it, further changes with it
  // do not, and a change without one clears the flag so that a new failure is shown again.
  sessionFailureShown_ = !notice.isEmpty();
}

// Speaks for a host of a live session and does nothing for anyone else. Without an item it
// announces the one this screen plays.
void VideoPlayerScreenState::notifyWatchTogetherMediaChange(const std::optional<PlexMetadata>& item) {
  WatchTogetherProvider* provider = watchTogether();
  if (!provider || !provider->isHost() || !provider->hasLiveSession()) return;
  const PlexMetadata& target = item ? *item : metadata_;
  if (!target.serverId) {
    appLogger().d(QStringLiteral("Could not notify watch together of media change"),
                  QStringLiteral("The item has no server"));
    return;
  }
  provider->setCurrentMedia(target.title, target.ratingKey, *target.serverId);
}

// Cuts the change signal first, so that detaching does not come back to this screen as a change.
// It can run more than once, in the disposal and again in teardown().
void VideoPlayerScreenState::detachFromWatchTogetherSession() {
  QObject::disconnect(watchTogetherChanges_);
  WatchTogetherProvider* provider = watchTogetherProvider_ ? watchTogetherProvider_.data() : watchTogether();
  if (!provider) return;
  if (provider->hasLiveSession()) {
    provider->detachPlayer();
    appLogger().d(QStringLiteral("WatchTogether: Player detached"));
  }
  // Cleared even when the session has already ended, so that no callback to this screen stays
  // behind in the provider.
  provider->onPlayerMediaSwitch = nullptr;
}

void VideoPlayerScreenState::seekCompleted(qint64 positionMs) {
  WatchTogetherProvider* provider = watchTogether();
  if (provider && provider->hasLiveSession()) provider->onLocalSeek(positionMs);
}

// A guest follows the host to another item. The texts are taken by value, since the caller's
// strings may be gone when the coroutine resumes.
QCoro::Task<> VideoPlayerScreenState::handlePlayerMediaSwitch(QString ratingKey, QString serverId, QString title) {
  if (!mounted()) co_return;
  QPointer<VideoPlayerScreenState> self(this);
  appLogger().d(QStringLiteral("WatchTogether: Guest handling media switch to ") + title);
  std::shared_ptr<PlexClient> client;
  try {
    client = clientOverride_ ? clientOverride_
                             : (MainAppState::exists()
                                    ? MainAppState::instance().multiServerProvider()->getClientForServer(serverId)
                                    : nullptr);
  } catch (...) {
  }
  // The guest may have no access to the host's server. The current video then keeps playing.
  if (!client) {
    appLogger().w(QStringLiteral("WatchTogether: Server ") + serverId + QStringLiteral(" not found for media switch"));
    co_return;
  }
  std::optional<PlexMetadata> item;
  try {
    // Fetched before the player is disposed, so a failed request leaves the guest with a working
    // player instead of an empty page.
    item = co_await client->getMetadataWithImages(ratingKey);
  } catch (...) {
  }
  if (!self || !item || !mounted()) {
    appLogger().w(QStringLiteral("WatchTogether: Could not fetch metadata for ") + ratingKey);
    co_return;
  }
  co_await disposePlayerForNavigation();
  if (!self || !mounted()) co_return;
  isReplacingWithVideo_ = true;
  emit leaving();
  // No track preferences are passed on here, unlike in navigateToEpisode(), so the new screen
  // chooses the tracks afresh.
  VideoPlayerOptions options;
  options.usePushReplacement = true;
  navigateToVideoPlayer(view_, std::move(*item), options);
}

// --- Remembered track choices

std::optional<QString> VideoPlayerScreenState::iso6391ToPlex6392(const std::optional<QString>& code) {
  if (!code || code->isEmpty()) return std::nullopt;
  try {
    // Only the part before the first hyphen counts, in lower case: "pt-BR" is looked up as "pt".
    // The first variation with three letters is returned, and none if there is no such variation.
    const QString base = code->section(QLatin1Char('-'), 0, 0).toLower();
    for (const QString& variation : LanguageCodes::getVariations(base))
      if (variation.size() == 3) return variation;
  } catch (...) {
  }
  return std::nullopt;
}

// Looks the id up in the player's current tracks. An id that is no longer there is ignored, so
// nothing is stored for it.
void VideoPlayerScreenState::audioTrackChosen(const QString& trackId) {
  if (!player_) return;
  for (const AudioTrack& track : player_->state().tracks.audio)
    if (track.id == trackId) {
      onAudioTrackChanged(track);
      return;
    }
}

void VideoPlayerScreenState::subtitleTrackChosen(const QString& trackId) {
  // Handled before the player is asked, because "off" is not in the list of tracks.
  if (trackId == QStringLiteral("no")) {
    onSubtitleTrackChanged(SubtitleTrack::off());
    return;
  }
  if (!player_) return;
  for (const SubtitleTrack& track : player_->state().tracks.subtitle)
    if (track.id == trackId) {
      onSubtitleTrackChanged(track);
      return;
    }
}

namespace {
bool titleMatches(const std::optional<QString>& trackTitle, const std::optional<QString>& displayTitle,
                  const std::optional<QString>& title) {
  // A player track without a title cannot contradict a stream, so the language alone decides. With
  // a title, it must equal one of the stream's two titles exactly.
  if (!trackTitle || trackTitle->isEmpty()) return true;
  return displayTitle == trackTitle || title == trackTitle;
}

// The server stream a player track is: same language and title first, then by its properties.
template <typename Track, typename Stream, typename ByProperties>
std::optional<qint64> matchServerStream(const Track& track, const QList<Stream>& streams,
                                        ByProperties byProperties, const QString& kind) {
  const std::optional<QString> normalized = VideoPlayerScreenState::iso6391ToPlex6392(track.language);
  // The first fitting stream wins. For an untitled track with two streams in its language, that is
  // the one listed first.
  for (const Stream& stream : streams) {
    if (stream.languageCode == normalized && titleMatches(track.title, stream.displayTitle, stream.title)) {
      appLogger().d(QStringLiteral("Matched %1 by lang/title: streamID %2").arg(kind).arg(stream.id));
      return stream.id;
    }
  }
  if (auto match = byProperties(track, streams)) {
    appLogger().d(QStringLiteral("Matched %1 by properties: streamID %2").arg(kind).arg(match->id));
    return match->id;
  }
  appLogger().e(QStringLiteral("Could not match %1 track to any Plex track").arg(kind));
  return std::nullopt;
}
}  // namespace

// Stream choices are stored per part, so without media info and its part id there is nowhere to
// store them. saveTrackPreference() reads the part id without testing it and relies on this check.
bool VideoPlayerScreenState::canSaveTrackSelection() const {
  if (!mediaInfo_) {
    appLogger().w(QStringLiteral("No media info available, cannot save stream selection"));
    return false;
  }
  if (!mediaInfo_->partId) {
    appLogger().w(QStringLiteral("No part ID available, cannot save stream selection"));
    return false;
  }
  return true;
}

// Reached from the automatic selection as well as from a choice by the user. Nothing is sent when
// the user does not want choices remembered.
QCoro::Task<> VideoPlayerScreenState::onAudioTrackChanged(AudioTrack track) {
  if (!rememberTrackSelections() || !canSaveTrackSelection()) co_return;
  const std::optional<qint64> streamId = matchServerStream(
      track, mediaInfo_->audioTracks,
      [](const AudioTrack& t, const QList<PlexAudioTrack>& s) { return findPlexTrackForMpvAudio(t, s); },
      QStringLiteral("audio"));
  // A track without a matching stream still has its language stored; only the stream selection is
  // left out.
  co_await saveTrackPreference(true, track.language, streamId);
}

QCoro::Task<> VideoPlayerScreenState::onSubtitleTrackChanged(SubtitleTrack track) {
  if (!rememberTrackSelections() || !canSaveTrackSelection()) co_return;
  std::optional<QString> language;
  std::optional<qint64> streamId;
  if (track.id == QStringLiteral("no")) {
    appLogger().i(QStringLiteral("User turned subtitles off, saving preference"));
    // Off is a choice of its own, stored as language "none" and stream 0. Leaving the values empty
    // would send nothing and keep the earlier subtitle.
    language = QStringLiteral("none");
    streamId = 0;
  } else {
    language = track.language;
    streamId = matchServerStream(
        track, mediaInfo_->subtitleTracks,
        [](const SubtitleTrack& t, const QList<PlexSubtitleTrack>& s) { return findPlexTrackForMpvSubtitle(t, s); },
        QStringLiteral("subtitle"));
  }
  co_await saveTrackPreference(false, language, streamId);
}

bool VideoPlayerScreenState::rememberTrackSelections() const {
  return settings_ ? settings_->getRememberTrackSelections() : true;
}

QCoro::Task<> VideoPlayerScreenState::saveTrackPreference(bool audio, std::optional<QString> language,
                                                          std::optional<qint64> streamId) {
  // For an episode the language is stored on the show, so that it holds for the other episodes
  // too. An episode without a show key falls back to its own.
  const QString key = metadata_.isEpisode() ? metadata_.grandparentRatingKey.value_or(metadata_.ratingKey)
                                            : metadata_.ratingKey;
  const qint64 part = *mediaInfo_->partId;
  const QString kind = audio ? QStringLiteral("audio") : QStringLiteral("subtitle");
  if (!audio)
    appLogger().i(QStringLiteral("Saving subtitle preference: language=%1 key=%2 stream=%3 part=%4")
                      .arg(language.value_or(QStringLiteral("null")), key,
                           streamId ? QString::number(*streamId) : QStringLiteral("null"))
                      .arg(part));
  if (!mounted()) co_return;
  try {
    if (!client_) client_ = resolveClient();
    // This copy keeps the client alive until both requests are done, even if the screen goes away
    // meanwhile.
    std::shared_ptr<PlexClient> client = client_;
    // Both requests start when they are created, before either is awaited, so they run side by
    // side. The optionals are needed because either one may be left out.
    std::optional<QCoro::Task<bool>> preferences;
    std::optional<QCoro::Task<bool>> streams;
    // Audio sends only a language it has; subtitles send any language they have, even empty.
    const bool sendLanguage = language && (audio ? !language->isEmpty() : true);
    if (sendLanguage)
      preferences.emplace(audio ? client->setMetadataPreferences(key, language, std::nullopt)
                                : client->setMetadataPreferences(key, std::nullopt, language));
    if (streamId)
      streams.emplace(audio ? client->selectStreams(part, streamId, std::nullopt)
                            : client->selectStreams(part, std::nullopt, streamId));
    if (preferences) co_await std::move(*preferences);
    if (streams) co_await std::move(*streams);
    appLogger().d(QStringLiteral("Successfully saved %1 preferences (language + stream)").arg(kind));
  } catch (...) {
    // Logged only: the track has already changed in the player, and only the memory of it is lost.
    appLogger().e(QStringLiteral("Failed to save %1 preferences").arg(kind), currentFailureText());
  }
}

// --- Back and teardown

void VideoPlayerScreenState::handleBackButton() { handleBack(); }

QCoro::Task<> VideoPlayerScreenState::handleBack() {
  // The dialog and the wait for the window leave time for more presses of back. They are ignored,
  // or they would open a second dialog or close a second page.
  if (isHandlingBack_) co_return;
  isHandlingBack_ = true;
  QPointer<VideoPlayerScreenState> self(this);
  // Clears the flag on every way out of the coroutine, including the user's decision to stay, so
  // that back works again. The pointer is weak because the screen may be gone by then.
  struct Clear {
    QPointer<VideoPlayerScreenState> self;
    ~Clear() {
      if (self) self->isHandlingBack_ = false;
    }
  } clear{self};
  WatchTogetherProvider* provider = watchTogetherProvider_;
  // Only a guest of a live session is asked, since leaving the player also takes a guest out of
  // the session.
  if (provider && provider->hasLiveSession() && !provider->isHost()) {
    auto* request = new DialogRequest();
    request->title = t().watchTogether().leaveSessionQuestion();
    request->message = t().watchTogether().leaveSessionConfirm();
    const QVariant answer = co_await openDialog(view_, QStringLiteral("LeaveSessionDialog"), request);
    if (!self) co_return;
    // A dialog closed without an answer returns something other than a bool, and that counts as
    // staying.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
    if (!mounted()) co_return;
    QPointer<WatchTogetherProvider> guard(provider);
    co_await guard->leaveSession();
    if (!self || !mounted()) co_return;
  }
  if (FullscreenStateManager::instance().isFullscreen()) {
    QWindow* window = view_ && view_->window() ? static_cast<QWindow*>(view_->window()) : nullptr;
    if (window) window->showNormal();
    // The window gets 100 ms to leave full screen before the page is removed. The timer lives in
    // the coroutine, so it lasts through the wait.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(100ms);
    co_await wait;
    if (!self || !mounted()) co_return;
  }
  if (!mounted()) co_return;
  // The view learns that the page is leaving before the route is removed, so it can change what it
  // shows during the transition.
  setExiting(true);
  emit leaving();
  if (view_)
    AppNavigator::instance().popRouteOf(view_, true);
}

// Uses the same steps as a change of item: the "stopped" report first, then the player. It takes
// the screen weakly because the shutdown step may run after the screen is gone.
QCoro::Task<> VideoPlayerScreenState::stopForShutdown(QPointer<VideoPlayerScreenState> self) {
  if (!self) co_return;
  auto disposing = self->disposePlayerForNavigation();
  co_await disposing;
}

QCoro::Task<> VideoPlayerScreenState::disposePlayerForNavigation() {
  // Runs once. A second caller returns immediately and does not wait for the first run to finish.
  if (isDisposingForNavigation_) co_return;
  isDisposingForNavigation_ = true;
  setExiting(true);
  QPointer<VideoPlayerScreenState> self(this);
  try {
    detachFromWatchTogetherSession();
    if (progressTracker_) {
      QPointer<PlaybackProgressTracker> tracker = progressTracker_;
      // Reported while the player still exists, before it is disposed. Tracking ends afterwards,
      // so no later tick can follow the "stopped" report.
      co_await tracker->sendProgress(QStringLiteral("stopped"));
      if (tracker) tracker->stopTracking();
    }
    if (self && player_) {
      QPointer<Player> player = player_.get();
      SleepTimerService::instance().unregisterPlayer(player);
      co_await player->dispose();
    }
  } catch (...) {
    appLogger().d(QStringLiteral("Error disposing player before navigation"), currentFailureText());
  }
  if (!self) co_return;
  for (const auto& connection : std::as_const(playerConnections_)) QObject::disconnect(connection);
  playerConnections_.clear();
  QObject::disconnect(trackLoadingConnection_);
  // The player is moved aside and not destroyed here. player_ becomes null, so methods that test
  // it do nothing from now on and teardown() does not dispose the player a second time.
  disposedPlayers_.push_back(std::move(player_));
  isPlayerInitialized_ = false;
}

// Releases everything the screen holds, without waiting for anything. The steps depend on their
// order: the session and the progress report need the player, which therefore goes near the end.
void VideoPlayerScreenState::teardown() {
  if (tornDown_) return;
  // Set first, because it makes mounted() false: coroutines and timers that run from here on stop
  // at their next check.
  tornDown_ = true;
  // 1. Lifecycle.
  QObject::disconnect(lifecycleConnection_);
  // 2. A host leaving the player tells the session (not when another player screen follows).
  WatchTogetherProvider* provider = watchTogetherProvider_;
  if (!isReplacingWithVideo_ && provider && provider->isHost() && provider->hasLiveSession())
    provider->notifyHostExitedPlayer();
  // 3.
  detachFromWatchTogetherSession();
  // 5. The last report, then no more ticks.
  if (progressTracker_) {
    // As a child the tracker would be deleted together with the screen, before its report was
    // sent.
    progressTracker_->setParent(nullptr);
    QPointer<PlaybackProgressTracker> tracker = progressTracker_;
    progressTracker_ = nullptr;
    // The report outlives the screen; the tracker goes once it has been sent.
    [](QPointer<PlaybackProgressTracker> tracker) -> QCoro::Task<> {
      if (!tracker) co_return;
      co_await tracker->sendProgress(QStringLiteral("stopped"));
      if (tracker) tracker->deleteLater();
    }(tracker);
    // The report has been started above, so the regular ticks can end now without cutting it off.
    if (tracker) tracker->stopTracking();
  }
  // 6. Picture-in-picture.
  QObject::disconnect(pipConnection_);
  if (videoPIPManager_) {
    // The player page may be on its way out when picture-in-picture is requested. Removing the
    // callback and the automatic entry keeps the managers from acting for it.
    videoPIPManager_->setOnBeforeEnterPip({});
    videoPIPManager_->disableAutoPip();
  }
  // 7.
  if (videoFilterManager_) videoFilterManager_->dispose();
  // 8. Subscriptions and timers.
  for (const auto& connection : std::as_const(playerConnections_)) QObject::disconnect(connection);
  playerConnections_.clear();
  QObject::disconnect(trackLoadingConnection_);
  QObject::disconnect(sleepTimerConnection_);
  autoPlayTimer_.reset();
  stillWatchingTimer_.reset();
  subtitleFallbackTimer_.reset();
  // 10, 11. OS media controls and presence.
  emit stopPresence();
  // 12.
  if (wakeLock_) wakeLock_->disable();
  appLogger().d(QStringLiteral("Wakelock disabled"));
  // 14. A player not disposed for navigation goes now; its end is not awaited.
  if (player_) {
    SleepTimerService::instance().unregisterPlayer(player_.get());
    // Ownership is given up and the parent removed, so that neither the member nor the screen
    // deletes the player while its disposal is still running. The coroutine below deletes it
    // afterwards.
    Player* player = player_.release();
    player->setParent(nullptr);
    [](Player* player) -> QCoro::Task<> {
      QPointer<Player> guard(player);
      try {
        co_await player->dispose();
      } catch (...) {
      }
      // The player could have been deleted by other means during the wait; the guard is null then.
      if (guard) guard->deleteLater();
    }(player);
  }
  // 15. Only the screen that set the active item clears it: a late teardown of a replaced
  // screen must not clear the guard of the screen that replaced it.
  releaseActiveItem();
}

// The page outlives its route by its exit transition: the item is free again as soon as the
// route leaves the stack, or opening it again at once would be refused. The navigator puts
// the page on its route only once the page is made (after this screen has started), so the
// route is taken when the navigator announces it.
void VideoPlayerScreenState::followOwnRoute() {
  if (!view_) return;
  auto follow = [this](PageRoute* route) {
    hadRoute_ = true;
    // One route is enough. Without cutting both announcements, a later one could connect to the
    // same route again.
    QObject::disconnect(routeAnnounced_[0]);
    QObject::disconnect(routeAnnounced_[1]);
    connect(route, &PageRoute::activeChanged, this, [this, route] {
      // Frees the item before teardown() does, which may run later. When teardown() calls
      // releaseActiveItem() again, the owner test makes that harmless.
      if (!route->isActive()) releaseActiveItem();
    });
  };
  if (PageRoute* route = AppNavigator::instance().routeFor(view_)) {
    follow(route);
    return;
  }
  auto announced = [this, follow](PageRoute* route) {
    // Every page announces itself here, so the route is taken only if it belongs to this view.
    if (route && view_ && AppNavigator::instance().routeFor(view_) == route) follow(route);
  };
  // Both ways are followed because a player page can be pushed on top of another page or can
  // replace an earlier player.
  routeAnnounced_[0] = connect(&routeObserver(), &RouteObserver::pushed, this, announced);
  routeAnnounced_[1] = connect(&routeObserver(), &RouteObserver::replaced, this, announced);
}

void VideoPlayerScreenState::releaseActiveItem() {
  // Leaves the values alone if another screen has taken over. If A is replaced by B, B has made
  // itself the owner, and the late end of A changes nothing.
  if (g_activeOwner != this) return;
  g_activeOwner = nullptr;
  g_activeRatingKey.reset();
  g_activeServerId.reset();
  g_activeMediaIndex.reset();
}
