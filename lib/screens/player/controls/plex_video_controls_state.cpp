// The overlay's life, what it shows and when, and what it loads: chapters, markers,
// thumbnails and its settings.
#include "screens/player/controls/plex_video_controls_state.h"

#include "focus/focus_node.h"
#include "focus/input_mode_tracker.h"
#include "focus/post_frame.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "screens/player/controls/controls_rules.h"
#include "screens/player/controls/desktop_video_controls_state.h"
#include "screens/player/sheets/chapter_sheet.h"
#include "screens/player/video_player_screen.h"
#include "services/bif_thumbnail_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "services/shader_service.h"
#include "providers/shader_provider.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/formatters.h"
#include "utils/platform_detector.h"
#include "providers/provider_extensions.h"

#include <QGuiApplication>
#include <QWindow>

using namespace std::chrono_literals;

PlexVideoControlsState::PlexVideoControlsState(QObject* parent)
    : QObject(parent),
      clock_(&Clock::system()),
      isMobile_(PlatformDetector::isMobile()),
      focusNode_(new FocusNode(QStringLiteral("PlexVideoControls"), this)),
      skipMarkerFocusNode_(new FocusNode(QStringLiteral("SkipMarkerButton"), this)) {
  seekThrottle_ = std::make_unique<SeekThrottle>(
      [this](qint64 position) {
        // The throttle may run a held seek after the player was taken away by setPlayer(nullptr).
        if (!player_) return;
        // Player and position are parameters, not captures: a coroutine copies its parameters into
        // its own frame, while the captures of this temporary lambda would be gone once it
        // suspends.
        [](QPointer<Player> player, qint64 position) -> QCoro::Task<> {
          try {
            if (player) co_await player->seek(PlayerDuration(position));
          } catch (...) {
            appLogger().w(QStringLiteral("Seek failed"), currentFailureText());
          }
        }(player_, position);
      },
      clock_);
  // Back in the foreground: the settings may have changed meanwhile.
  if (qGuiApp)
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // Before start() nothing is loaded here, because start() loads the settings itself.
      if (started_ && state == Qt::ApplicationActive) loadSeekTimes();
    });
  clientResolver_ = [](const QString& serverId) {
    return ProviderExtensions::getClientForServer(*MainAppState::instance().multiServerProvider(), serverId);
  };
}

PlexVideoControlsState::~PlexVideoControlsState() {
  if (window_) window_->removeEventFilter(this);
  hideTimer_.cancel();
  doubleTapFeedbackTimer_.cancel();
  autoSkipTimer_.cancel();
  skipButtonDismissTimer_.cancel();
  singleTapTimer_.cancel();
  bandTapTimer_.cancel();
  seekThrottle_->cancel();  // a held trailing seek is dropped
  for (const auto& c : playerConnections_) disconnect(c);
  // Leaving during a long press gives the player its rate back.
  if (isLongPressing_ && rateBeforeLongPress_ && player_ && !player_->isDisposed()) {
    // This coroutine can outlive the overlay, so it holds only a guarded player pointer and a copy
    // of the rate. An exception must not leave it, as nobody is left to handle one.
    [](QPointer<Player> player, double rate) -> QCoro::Task<> {
      try {
        if (player) co_await player->setRate(rate);
      } catch (...) {
      }
    }(player_, *rateBeforeLongPress_);
  }
}

void PlexVideoControlsState::setClock(Clock* clock) {
  clockInjected_ = true;
  useClock(clock);
}

// Puts all timers and the throttle on one clock, null meaning the system clock. A timer already
// running stays on the clock it was started with; the new one counts from its next start.
void PlexVideoControlsState::useClock(Clock* clock) {
  clock_ = clock ? clock : &Clock::system();
  for (ClockOneShot* timer :
       {&hideTimer_, &skipButtonDismissTimer_, &doubleTapFeedbackTimer_, &singleTapTimer_, &bandTapTimer_})
    timer->setClock(clock_);
  autoSkipTimer_.setClock(clock_);
  seekThrottle_->setClock(clock_);
}

// Call this before start(), which otherwise sets up a service of its own. A null service also
// counts as given.
void PlexVideoControlsState::setKeyboardService(KeyboardShortcutsService* service) {
  keyboardService_ = service;
  keyboardServiceInjected_ = true;
}

void PlexVideoControlsState::setShaderService(ShaderService* service) { shaderService_ = service; }
void PlexVideoControlsState::setShaderProvider(ShaderProvider* provider) { shaderProvider_ = provider; }
void PlexVideoControlsState::setInputModeTracker(InputModeTracker* tracker) { inputModeTracker_ = tracker; }
bool PlexVideoControlsState::hasThumbnails() const { return thumbnails_ && thumbnailsReady_; }

Player* PlexVideoControlsState::player() const { return player_; }
FocusNode* PlexVideoControlsState::playNextFocusNode() const { return playNextFocusNode_; }
QWindow* PlexVideoControlsState::window() const { return window_; }

// The old player's connections are cut first, so its late signals cannot reach the overlay. All
// the playback signals then fire even for a null player, since the getters fall back to position
// 0, duration 0 and volume 100.
void PlexVideoControlsState::setPlayer(Player* player) {
  if (player_ == player) return;
  for (const auto& c : playerConnections_) disconnect(c);
  playerConnections_.clear();
  player_ = player;
  connectPlayer();
  emit playerChanged();
  emit playbackChanged();
  emit positionChanged();
  emit bufferChanged();
  emit volumeChanged();
}

void PlexVideoControlsState::connectPlayer() {
  if (!player_) return;
  // The overlay's own state is brought up to date before the signal goes out, so bindings that
  // read it see the new state. The position handler below keeps the same order.
  playerConnections_ << connect(player_, &Player::playingChanged, this, [this](bool playing) {
    onPlaying(playing);
    emit playbackChanged();
  });
  playerConnections_ << connect(player_, &Player::completedChanged, this, &PlexVideoControlsState::onCompleted);
  playerConnections_ << connect(player_, &Player::positionChanged, this, [this](PlayerDuration position) {
    onPosition(position.count());
    emit positionChanged();
  });
  // Chapter ticks and buffer spans are fractions of the duration, so they move when it changes: a
  // chapter at 600000 ms sits at 0.5 of a 1200000 ms item but at 0.25 of a 2400000 ms one.
  playerConnections_ << connect(player_, &Player::durationChanged, this, [this] {
    emit positionChanged();
    emit chapterTicksChanged();
    emit bufferChanged();
  });
  playerConnections_ << connect(player_, &Player::bufferRangesChanged, this, &PlexVideoControlsState::bufferChanged);
  playerConnections_ << connect(player_, &Player::volumeChanged, this, &PlexVideoControlsState::volumeChanged);
}

// Runs once. Metadata, given extras and an injected keyboard service must be set beforehand,
// because this call decides from them what to load. Focus waits for the next frame.
void PlexVideoControlsState::start() {
  if (started_) return;
  started_ = true;
  if (!extrasGiven_) loadPlaybackExtras();
  loadSeekTimes();
  startHideTimer();
  if (!keyboardServiceInjected_) initKeyboardService();
  afterNextFrame(this, [this] { focusPlayPauseIfKeyboardMode(); });
}

// ---------------------------------------------------------------------------------------
// Inputs

void PlexVideoControlsState::setHasNext(bool value) {
  if (hasNext_ == value) return;
  hasNext_ = value;
  emit inputsChanged();
  // The skip button's label takes hasNext into account, so the marker's bindings need a refresh as
  // well.
  emit markerChanged();
}

void PlexVideoControlsState::setHasPrevious(bool value) {
  if (hasPrevious_ == value) return;
  hasPrevious_ = value;
  emit inputsChanged();
}

void PlexVideoControlsState::setCanControl(bool value) {
  if (canControl_ == value) return;
  canControl_ = value;
  emit inputsChanged();
}

void PlexVideoControlsState::setHasFirstFrame(bool value) {
  if (hasFirstFrame_ == value) return;
  hasFirstFrame_ = value;
  emit hasFirstFrameChanged();
  // startHideTimer() does nothing before the first frame, so the call in start() usually leaves
  // the controls up and this one begins the countdown.
  if (value) startHideTimer();
}

void PlexVideoControlsState::setSelectedMediaIndex(int value) {
  if (selectedMediaIndex_ == value) return;
  selectedMediaIndex_ = value;
  emit inputsChanged();
}

void PlexVideoControlsState::setVersionCount(int value) {
  if (versionCount_ == value) return;
  versionCount_ = value;
  emit inputsChanged();
}

void PlexVideoControlsState::setPartId(qint64 value) {
  if (partId_ == value) return;
  partId_ = value;
  emit inputsChanged();
  // A part known only after the extras arrived still gets its stills.
  if (extrasClient_ && partId_ >= 0) loadThumbnails(extrasClient_, partId_);
}

void PlexVideoControlsState::setPlayNextFocusNode(FocusNode* node) {
  if (playNextFocusNode_ == node) return;
  playNextFocusNode_ = node;
  emit inputsChanged();
}

void PlexVideoControlsState::setIsMobile(bool value) {
  if (isMobile_ == value) return;
  isMobile_ = value;
  emit inputsChanged();
}

void PlexVideoControlsState::setPipActive(bool value) {
  if (pipActive_ == value) return;
  pipActive_ = value;
  emit inputsChanged();
}

DesktopVideoControlsState* PlexVideoControlsState::desktopControls() const { return desktopControls_; }

void PlexVideoControlsState::setDesktopControls(DesktopVideoControlsState* bar) {
  if (desktopControls_ == bar) return;
  desktopControls_ = bar;
  emit inputsChanged();
}

void PlexVideoControlsState::setWindow(QWindow* window) {
  if (window_ == window) return;
  // The old window must lose both the event filter and the connections, or its keys and visibility
  // changes would still be handled here.
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(window_, nullptr, this, nullptr);
  }
  window_ = window;
  if (window_) {
    // The window-wide key handler: every key event of the window, before focus dispatch.
    window_->installEventFilter(this);
    // The visibility signal reports only later changes, so the present state is read once by hand.
    isFullscreen_ = window_->visibility() == QWindow::FullScreen;
    isAlwaysOnTop_ = window_->flags().testFlag(Qt::WindowStaysOnTopHint);
    connect(window_, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
      const bool fullscreen = visibility == QWindow::FullScreen;
      // Changes such as windowed to maximised leave the fullscreen flag as it is and are not
      // announced.
      if (fullscreen == isFullscreen_) return;
      isFullscreen_ = fullscreen;
      emit windowStateChanged();
    });
  }
  emit windowChanged();
  emit windowStateChanged();
}

// Setting it after start() does not load the extras again: loadPlaybackExtras() copies the rating
// key and server id when it begins.
void PlexVideoControlsState::setMetadata(const PlexMetadata& metadata) {
  metadata_ = metadata;
  emit metadataChanged();
}

QString PlexVideoControlsState::title() const { return metadata_.grandparentTitle.value_or(metadata_.title); }

// Season 2, episode 5 with the title "Pilot" gives the parts S2, E5 and Pilot, followed by the
// duration. If either index is absent, only the duration is left, as title() then serves for the
// name.
QString PlexVideoControlsState::subtitle() const {
  QStringList parts;
  if (metadata_.parentIndex && metadata_.index)
    parts << QStringLiteral("S%1").arg(*metadata_.parentIndex) << QStringLiteral("E%1").arg(*metadata_.index)
          << metadata_.title;
  if (metadata_.duration) parts << formatDurationTextual(*metadata_.duration);
  return toBulletedString(parts);
}

bool PlexVideoControlsState::playing() const { return player_ && player_->state().playing; }
qint64 PlexVideoControlsState::positionMs() const { return player_ ? player_->state().position.count() : 0; }
qint64 PlexVideoControlsState::durationMs() const { return player_ ? player_->state().duration.count() : 0; }
double PlexVideoControlsState::volume() const { return player_ ? player_->state().volume : 100.0; }

QString PlexVideoControlsState::elapsedText() const {
  return formatDurationTimestamp(std::chrono::milliseconds(positionMs()));
}

QString PlexVideoControlsState::remainingText() const {
  return controls::remainingText(positionMs(), durationMs(), false);
}

QString PlexVideoControlsState::remainingWithFinishText() const {
  return controls::remainingText(positionMs(), durationMs(), true);
}

QString PlexVideoControlsState::endsAtText() const { return controls::endsAtText(positionMs(), durationMs()); }

QVariantList PlexVideoControlsState::bufferSpansList() const {
  QVariantList out;
  if (!player_) return out;
  for (const controls::Span& span : controls::bufferSpans(player_->state().bufferRanges, durationMs()))
    out << QVariantMap{{QStringLiteral("start"), span.start}, {QStringLiteral("end"), span.end}};
  return out;
}

QVariantList PlexVideoControlsState::chapterTicks() const {
  QVariantList out;
  // Without a duration a fraction of the item has no meaning, so no ticks are given until it is
  // known.
  if (!chaptersLoaded_ || durationMs() <= 0) return out;
  for (double f : controls::chapterTickFractions(chapters_, durationMs())) out << f;
  return out;
}

// ---------------------------------------------------------------------------------------
// Visibility

void PlexVideoControlsState::setShown(bool shown) {
  if (showControls_ == shown) return;
  showControls_ = shown;
  emit showControlsChanged();
  emit markerChanged();
  emit controlsVisibleChanged(shown);
}

// The old countdown is dropped before the checks, so a call while paused, before the first frame
// or under an open sheet leaves the controls up for good, not for the rest of an earlier 3 s.
void PlexVideoControlsState::startHideTimer() {
  hideTimer_.cancel();
  if (!hasFirstFrame_ || !playing() || openSheets_ > 0) return;
  hideTimer_.start(3s, [this] {
    // Playback may have stopped during the 3 s, so the conditions are checked again.
    if (playing() && hasFirstFrame_) hideControls(true);
  });
}

// The timer passes true and toggleControls() false, but both hide in the same way. Hiding during a
// marker also dismisses its skip button.
void PlexVideoControlsState::hideControls(bool) {
  if (currentMarker_) skipButtonDismissed_ = true;
  skipButtonDismissTimer_.cancel();
  setShown(false);
  // Sent again because setShown() stays silent when the controls were already hidden, although the
  // dismissal flag may just have changed.
  emit markerChanged();
  focusOverlayAfterFrame();
}

// Once the screen is exiting, a late focus request must not pull focus back here. An overlay
// without a screen may take it.
bool PlexVideoControlsState::mayTakeFocus() const { return !screen_ || !screen_->isExiting(); }

// A Qt focus scope hands active focus to the item it remembers inside, which is why that item is
// cleared before the scope is activated. Nothing happens while the node has no item.
void PlexVideoControlsState::focusOverlay() {
  QQuickItem* item = focusNode_->item();
  if (!item || !mayTakeFocus()) return;
  // The overlay's own node, not the control it last held inside.
  if (QQuickItem* inner = item->scopedFocusItem()) inner->setFocus(false);
  item->forceActiveFocus(Qt::OtherFocusReason);
}

void PlexVideoControlsState::focusOverlayAfterFrame() {
  afterNextFrame(this, [this] {
    if (!focusNode_->hasFocus()) focusOverlay();
  });
}

void PlexVideoControlsState::restartHideTimerIfPlaying() {
  if (playing()) startHideTimer();
}

void PlexVideoControlsState::toggleControls() {
  if (showControls_) {
    hideControls(false);
  } else {
    setShown(true);
    startHideTimer();
  }
  // Toggling in either direction stops a running auto-skip countdown.
  cancelAutoSkipTimer();
}

void PlexVideoControlsState::showControlsWithFocus(bool requestFocus) {
  setShown(true);
  startHideTimer();
  // The bar has just been made visible, so focus moves a frame later. Whether focus may be taken
  // is asked inside the callback, as the screen can start exiting in between.
  afterNextFrame(this, [this, requestFocus] {
    if (requestFocus) {
      if (desktopControls_ && mayTakeFocus()) desktopControls_->requestPlayPauseFocus();
    } else if (!focusNode_->hasFocus()) {
      focusOverlay();
    }
  });
}

void PlexVideoControlsState::showControlsWithTimelineFocus() {
  setShown(true);
  startHideTimer();
  afterNextFrame(this, [this] {
    if (desktopControls_ && mayTakeFocus()) desktopControls_->requestTimelineFocus();
  });
}

void PlexVideoControlsState::showControlsFromPointerActivity() {
  setShown(true);
  restartHideTimerIfPlaying();
}

// Reached by arrow-up on the timeline. A current marker's button comes first, then the play-next
// button; in both cases only focus moves and the controls stay up. With neither, the controls hide
// and the overlay takes focus at once.
void PlexVideoControlsState::hideControlsFromKeyboard() {
  if (currentMarker_) {
    skipMarkerFocusNode_->requestFocus();
  } else if (playNextFocusNode_) {
    playNextFocusNode_->requestFocus();
  } else if (showControls_) {
    setShown(false);
    focusOverlay();
  }
}

void PlexVideoControlsState::onPlaying(bool playing) {
  if (playing) {
    // While the controls are hidden the timer must stay off: its hideControls() would otherwise
    // dismiss the skip button of a marker the user has not acted on.
    if (showControls_) startHideTimer();
  } else {
    // The controls stay while paused.
    hideTimer_.cancel();
  }
}

void PlexVideoControlsState::onCompleted(bool completed) {
  if (!completed) return;
  // A long press still held at the end of the item is finished first. The hide timer is stopped
  // last, so the controls remain on screen.
  handleLongPressEnd();
  setShown(true);
  hideTimer_.cancel();
}

// An injected tracker wins over the app's own. exists() is asked before instance(), so the overlay
// also works without the app state and then counts as not in keyboard mode.
void PlexVideoControlsState::focusPlayPauseIfKeyboardMode() {
  const bool keyboard = inputModeTracker_ ? inputModeTracker_->isKeyboardMode()
                                          : MainAppState::exists() &&
                                                MainAppState::instance().inputModeTracker().isKeyboardMode();
  if (videoPlayerNavigationEnabled_ && !isMobile_ && keyboard && desktopControls_)
    desktopControls_->requestPlayPauseFocus();
}

// ---------------------------------------------------------------------------------------
// Settings

void PlexVideoControlsState::loadSeekTimes() { loadSeekTimesTask(); }

int PlexVideoControlsState::replayIcon() const { return controls::getReplayIcon(seekTimeSmall_); }
int PlexVideoControlsState::forwardIcon() const { return controls::getForwardIcon(seekTimeSmall_); }

void PlexVideoControlsState::requestSheet(const QString& name) {
  // The sheet is counted only in sheetOpened(), so the timer stops here already; otherwise the
  // controls could hide between the request and the opening.
  hideTimer_.cancel();
  emit sheetRequested(name);
}

void PlexVideoControlsState::sheetOpened() {
  ++openSheets_;
  hideTimer_.cancel();
}

// Sheets are counted because they can overlap: with two open, closing one leaves 1, and
// startHideTimer() still refuses to run. An unmatched close cannot take the count below zero.
void PlexVideoControlsState::sheetClosed(bool settings) {
  if (openSheets_ > 0) --openSheets_;
  if (settings) loadSeekTimes();
  startHideTimer();
}

QCoro::Task<> PlexVideoControlsState::loadSeekTimesTask() {
  QPointer<PlexVideoControlsState> self(this);
  SettingsService* settings = co_await SettingsService::getInstance();
  // The overlay may be destroyed while the settings load, so no member is touched before this
  // check.
  if (!self) co_return;
  seekTimeSmall_ = settings->getSeekTimeSmall();
  audioSyncOffset_ = settings->getAudioSyncOffset();
  subtitleSyncOffset_ = settings->getSubtitleSyncOffset();
  isRotationLocked_ = settings->getRotationLocked();
  autoSkipIntro_ = settings->getAutoSkipIntro();
  autoSkipCredits_ = settings->getAutoSkipCredits();
  autoSkipDelay_ = settings->getAutoSkipDelay();
  videoPlayerNavigationEnabled_ = settings->getVideoPlayerNavigationEnabled();
  showPerformanceOverlay_ = settings->getShowPerformanceOverlay();
  clickVideoTogglesPlayback_ = settings->getClickVideoTogglesPlayback();
  settingsLoaded_ = true;
  emit settingsChanged();
  emit markerChanged();
  // The attempt made by start() may have run before this setting was known, so it is repeated. It
  // also happens on later loads, after a settings sheet closes or the app returns to the
  // foreground, but never while the controls are hidden.
  if (videoPlayerNavigationEnabled_ && showControls_) focusPlayPauseIfKeyboardMode();
}

// ---------------------------------------------------------------------------------------
// Chapters, markers and thumbnails

void PlexVideoControlsState::setPlaybackExtras(const PlaybackExtras& extras) {
  // Keeps start() from loading extras itself, so given extras must arrive before it.
  extrasGiven_ = true;
  applyExtras(extras);
}

void PlexVideoControlsState::applyExtras(const PlaybackExtras& extras) {
  chapters_ = extras.chapters;
  markers_ = extras.markers;
  // The flags are set for empty lists too, which tells "no chapters" from "not loaded yet".
  chaptersLoaded_ = true;
  markersLoaded_ = true;
  emit extrasChanged();
  emit chapterTicksChanged();
  // Playback may already stand inside a marker when the markers arrive, and a paused player sends
  // no position change, so the current position is evaluated now.
  if (player_) onPosition(player_->state().position.count());
}

QVariantList PlexVideoControlsState::chapterList() const { return ChapterSheetController::chaptersToVariant(chapters_); }

void PlexVideoControlsState::setThumbnailService(BifThumbnailService* service) {
  thumbnails_ = service;
  thumbnailsReady_ = service && service->isAvailable();
  emit extrasChanged();
}

QCoro::Task<> PlexVideoControlsState::loadPlaybackExtras() {
  QPointer<PlexVideoControlsState> self(this);
  // Key and server id are copied before the first suspension, so the cache lookup asks for the
  // same item even if the metadata changes or the overlay goes away meanwhile.
  const QString ratingKey = metadata_.ratingKey;
  const std::optional<QString> serverId = metadata_.serverId;
  appLogger().d(QStringLiteral("_loadPlaybackExtras: starting for ") + ratingKey);
  try {
    if (!serverId || serverId->isEmpty()) throw std::runtime_error("The item has no server id");
    std::shared_ptr<PlexClient> client = clientResolver_(*serverId);
    if (!client) throw std::runtime_error("No client for the item's server");
    const PlaybackExtras extras = co_await client->getPlaybackExtras(ratingKey);
    appLogger().d(QStringLiteral("_loadPlaybackExtras: %1 chapters").arg(extras.chapters.size()));
    if (!self) co_return;
    applyExtras(extras);
    // Remembering the client lets setPartId() fetch stills later. If the part is known by now, the
    // next line fetches them; if not, setPartId() does.
    extrasClient_ = client;
    if (partId_ >= 0) co_await loadThumbnails(client, partId_);
    co_return;
  } catch (...) {
    appLogger().d(QStringLiteral("_loadPlaybackExtras: client unavailable, trying cache fallback"));
  }
  // C++ does not allow co_await inside a catch handler, so the cache lookup stands after it. It is
  // reached only by failure, as the server path leaves through co_return.
  std::exception_ptr failure;
  try {
    if (!serverId || serverId->isEmpty() || !PlexApiCache::isInitialized())
      throw std::runtime_error("No cached item");
    const std::optional<nlohmann::json> cached =
        co_await PlexApiCache::instance().get(*serverId, QStringLiteral("/library/metadata/") + ratingKey);
    if (!cached) throw std::runtime_error("No cached item");
    const PlaybackExtras extras = PlaybackExtras::fromMetadataJson(PlexCacheParser::extractFirstMetadata(&*cached));
    appLogger().d(QStringLiteral("_loadPlaybackExtras: loaded %1 chapters from cache").arg(extras.chapters.size()));
    if (self) applyExtras(extras);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  appLogger().e(QStringLiteral("_loadPlaybackExtras failed"), failureText(failure));
}

// The client is taken by value, so this coroutine's share keeps it alive while the load is
// suspended. The service is a child of the overlay and dies with it, which the guarded pointers
// reveal afterwards.
QCoro::Task<> PlexVideoControlsState::loadThumbnails(std::shared_ptr<PlexClient> client, qint64 partId) {
  QPointer<PlexVideoControlsState> self(this);
  QPointer<BifThumbnailService> service = new BifThumbnailService(this);
  co_await service->load(*client, partId);
  if (!self || !service) co_return;
  // The part may change during the load: if part 7 is loading when 9 is set, the late result for 7
  // is discarded and cannot replace the stills of 9.
  if (service->isAvailable() && partId == partId_)
    setThumbnailService(service);
  else
    service->deleteLater();
}

std::optional<QByteArray> PlexVideoControlsState::thumbnailForPosition(qint64 positionMs) const {
  if (!hasThumbnails()) return std::nullopt;
  return thumbnails_->getThumbnail(std::chrono::milliseconds(positionMs));
}

// The image travels inside the URL itself, so a view can show it without a file or a request.
// Base64 turns 3 bytes into 4 characters, so a 30000-byte still becomes 40000. Without a still the
// URL is empty.
QString PlexVideoControlsState::thumbnailUrl(qint64 positionMs) const {
  const std::optional<QByteArray> bytes = thumbnailForPosition(positionMs);
  if (!bytes) return {};
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes->toBase64());
}
