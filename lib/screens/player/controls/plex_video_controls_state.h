#pragma once
// The state and logic of the player's controls overlay (PlayerControlsOverlay.qml): when the
// control bars show and hide, the skip-intro/credits button with its auto-skip countdown, the
// overlay's keys (its focus handler and its window-wide handler), the playback and window
// actions the bars call, and the gestures on the picture. Every timer runs on an injectable
// clock. The overlay owns no player and no route: it acts on the screen's player and reports
// to the screen through its signals.
#include "focus/back_key.h"
#include "models/plex_metadata.h"
#include "models/plex_playback_extras.h"
#include "screens/player/controls/controls_timers.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class BifThumbnailService;
class Clock;
class DesktopVideoControlsState;
class FocusNode;
class InputModeTracker;
class KeyboardShortcutsService;
class PlexClient;
class Player;
class QWindow;
class ShaderProvider;
class ShaderService;
class VideoPlayerScreenState;
Q_MOC_INCLUDE("focus/focus_node.h")
Q_MOC_INCLUDE("mpv/player.h")
Q_MOC_INCLUDE("screens/player/controls/desktop_video_controls_state.h")
Q_MOC_INCLUDE(<QWindow>)
Q_MOC_INCLUDE("screens/player/video_player_screen.h")

// One key event as the overlay sees it.
struct ControlsKey {
  int key = 0;               // Qt::Key, or a LogicalKeys game button
  quint32 physicalKey = 0;   // USB HID usage
  KeyEventKind kind = KeyEventKind::down;
  Qt::KeyboardModifiers modifiers;
};

class PlexVideoControlsState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // The player screen: when set, every input below follows it and the overlay's requests go
  // to it.
  Q_PROPERTY(VideoPlayerScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
  // Inputs from the screen.
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(bool hasNext READ hasNext WRITE setHasNext NOTIFY inputsChanged)
  Q_PROPERTY(bool hasPrevious READ hasPrevious WRITE setHasPrevious NOTIFY inputsChanged)
  Q_PROPERTY(bool canControl READ canControl WRITE setCanControl NOTIFY inputsChanged)
  Q_PROPERTY(bool hasFirstFrame READ hasFirstFrame WRITE setHasFirstFrame NOTIFY hasFirstFrameChanged)
  Q_PROPERTY(int selectedMediaIndex READ selectedMediaIndex WRITE setSelectedMediaIndex NOTIFY inputsChanged)
  Q_PROPERTY(int versionCount READ versionCount WRITE setVersionCount NOTIFY inputsChanged)
  Q_PROPERTY(qint64 partId READ partId WRITE setPartId NOTIFY inputsChanged)
  Q_PROPERTY(FocusNode* playNextFocusNode READ playNextFocusNode WRITE setPlayNextFocusNode NOTIFY inputsChanged)
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(bool isMobile READ isMobile WRITE setIsMobile NOTIFY inputsChanged)
  Q_PROPERTY(bool pipActive READ pipActive WRITE setPipActive NOTIFY inputsChanged)
  Q_PROPERTY(QString title READ title NOTIFY metadataChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY metadataChanged)
  // The bar reaches the desktop bar's focus requests through this (null: not built).
  Q_PROPERTY(DesktopVideoControlsState* desktopControls READ desktopControls WRITE setDesktopControls NOTIFY
                 inputsChanged)

  // What the player reports, for the bindings of the bars.
  Q_PROPERTY(bool playing READ playing NOTIFY playbackChanged)
  Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
  Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY positionChanged)
  Q_PROPERTY(QVariantList bufferSpans READ bufferSpansList NOTIFY bufferChanged)
  Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY positionChanged)
  Q_PROPERTY(QString remainingText READ remainingText NOTIFY positionChanged)
  Q_PROPERTY(QString remainingWithFinishText READ remainingWithFinishText NOTIFY positionChanged)
  Q_PROPERTY(QString endsAtText READ endsAtText NOTIFY positionChanged)
  Q_PROPERTY(QString previousChapterLabel READ previousChapterLabel NOTIFY positionChanged)
  Q_PROPERTY(QString nextChapterLabel READ nextChapterLabel NOTIFY positionChanged)

  // State.
  Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
  Q_PROPERTY(FocusNode* focusNode READ focusNode CONSTANT)
  Q_PROPERTY(FocusNode* skipMarkerFocusNode READ skipMarkerFocusNode CONSTANT)
  Q_PROPERTY(bool chaptersLoaded READ chaptersLoaded NOTIFY extrasChanged)
  Q_PROPERTY(bool hasChapters READ hasChapters NOTIFY extrasChanged)
  // The chapters for the chapter sheet (ChapterSheetModel's form).
  Q_PROPERTY(QVariantList chapterList READ chapterList NOTIFY extrasChanged)
  Q_PROPERTY(QVariantList chapterTicks READ chapterTicks NOTIFY chapterTicksChanged)
  Q_PROPERTY(bool hasThumbnails READ hasThumbnails NOTIFY extrasChanged)
  Q_PROPERTY(int seekTimeSmall READ seekTimeSmall NOTIFY settingsChanged)
  Q_PROPERTY(int replayIcon READ replayIcon NOTIFY settingsChanged)
  Q_PROPERTY(int forwardIcon READ forwardIcon NOTIFY settingsChanged)
  Q_PROPERTY(int audioSyncOffset READ audioSyncOffset NOTIFY settingsChanged)
  Q_PROPERTY(int subtitleSyncOffset READ subtitleSyncOffset NOTIFY settingsChanged)
  Q_PROPERTY(bool clickVideoTogglesPlayback READ clickVideoTogglesPlayback NOTIFY settingsChanged)
  Q_PROPERTY(bool videoPlayerNavigationEnabled READ videoPlayerNavigationEnabled NOTIFY settingsChanged)
  Q_PROPERTY(bool showPerformanceOverlay READ showPerformanceOverlay NOTIFY settingsChanged)
  Q_PROPERTY(bool isRotationLocked READ isRotationLocked NOTIFY settingsChanged)
  Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY windowStateChanged)
  Q_PROPERTY(bool isAlwaysOnTop READ isAlwaysOnTop NOTIFY windowStateChanged)
  // The skip button.
  Q_PROPERTY(bool hasMarker READ hasMarker NOTIFY markerChanged)
  Q_PROPERTY(bool skipButtonVisible READ skipButtonVisible NOTIFY markerChanged)
  Q_PROPERTY(QString skipButtonLabel READ skipButtonLabel NOTIFY markerChanged)
  Q_PROPERTY(bool skipButtonIsNext READ skipButtonIsNext NOTIFY markerChanged)
  Q_PROPERTY(bool autoSkipRunning READ autoSkipRunning NOTIFY markerChanged)
  Q_PROPERTY(double autoSkipProgress READ autoSkipProgress NOTIFY markerChanged)
  // Gestures.
  Q_PROPERTY(bool showSpeedIndicator READ showSpeedIndicator NOTIFY gestureChanged)
  Q_PROPERTY(bool showDoubleTapFeedback READ showDoubleTapFeedback NOTIFY gestureChanged)
  Q_PROPERTY(double doubleTapFeedbackOpacity READ doubleTapFeedbackOpacity NOTIFY gestureChanged)
  Q_PROPERTY(bool doubleTapFeedbackForward READ doubleTapFeedbackForward NOTIFY gestureChanged)
  Q_PROPERTY(int accumulatedSkipSeconds READ accumulatedSkipSeconds NOTIFY gestureChanged)

 public:
  explicit PlexVideoControlsState(QObject* parent = nullptr);
  ~PlexVideoControlsState() override;

  // Test and screen wiring (before the player is set).
  // A clock of the caller's; without one the overlay follows its screen's clock.
  void setClock(Clock* clock);
  void setKeyboardService(KeyboardShortcutsService* service);
  void setShaderService(ShaderService* service);
  void setShaderProvider(ShaderProvider* provider);
  void setInputModeTracker(InputModeTracker* tracker);
  // Finds the server client of a server id; throws when there is none.
  void setClientResolver(std::function<std::shared_ptr<PlexClient>(const QString&)> resolver) {
    clientResolver_ = std::move(resolver);
  }
  void setMetadata(const PlexMetadata& metadata);
  const PlexMetadata& metadata() const { return metadata_; }
  // Chapters and markers given by the screen; no load from the server follows.
  void setPlaybackExtras(const PlaybackExtras& extras);
  const QList<PlexChapter>& chapters() const { return chapters_; }

  // Starts the overlay's life: the loads, the first auto-hide, the key service. The QML view
  // calls it once it is complete; without a view a test calls it.
  Q_INVOKABLE void start();

  VideoPlayerScreenState* screen() const;
  void setScreen(VideoPlayerScreenState* screen);
  Player* player() const;
  void setPlayer(Player* player);
  bool hasNext() const { return hasNext_; }
  void setHasNext(bool value);
  bool hasPrevious() const { return hasPrevious_; }
  void setHasPrevious(bool value);
  bool canControl() const { return canControl_; }
  void setCanControl(bool value);
  bool hasFirstFrame() const { return hasFirstFrame_; }
  void setHasFirstFrame(bool value);
  int selectedMediaIndex() const { return selectedMediaIndex_; }
  void setSelectedMediaIndex(int value);
  int versionCount() const { return versionCount_; }
  void setVersionCount(int value);
  qint64 partId() const { return partId_; }
  void setPartId(qint64 value);
  FocusNode* playNextFocusNode() const;
  void setPlayNextFocusNode(FocusNode* node);
  QWindow* window() const;
  void setWindow(QWindow* window);
  bool isMobile() const { return isMobile_; }
  void setIsMobile(bool value);
  bool pipActive() const { return pipActive_; }
  void setPipActive(bool value);
  DesktopVideoControlsState* desktopControls() const;
  void setDesktopControls(DesktopVideoControlsState* bar);
  QString title() const;
  QString subtitle() const;

  bool playing() const;
  qint64 positionMs() const;
  qint64 durationMs() const;
  QVariantList bufferSpansList() const;
  double volume() const;
  QString elapsedText() const;
  QString remainingText() const;
  QString remainingWithFinishText() const;
  QString endsAtText() const;

  bool showControls() const { return showControls_; }
  FocusNode* focusNode() const { return focusNode_; }
  FocusNode* skipMarkerFocusNode() const { return skipMarkerFocusNode_; }
  bool chaptersLoaded() const { return chaptersLoaded_; }
  bool hasChapters() const { return !chapters_.isEmpty(); }
  QVariantList chapterList() const;
  QVariantList chapterTicks() const;
  bool hasThumbnails() const;
  int seekTimeSmall() const { return seekTimeSmall_; }
  int replayIcon() const;
  int forwardIcon() const;
  int audioSyncOffset() const { return audioSyncOffset_; }
  int subtitleSyncOffset() const { return subtitleSyncOffset_; }
  bool clickVideoTogglesPlayback() const { return clickVideoTogglesPlayback_; }
  bool videoPlayerNavigationEnabled() const { return videoPlayerNavigationEnabled_; }
  bool showPerformanceOverlay() const { return showPerformanceOverlay_; }
  bool isRotationLocked() const { return isRotationLocked_; }
  bool isFullscreen() const { return isFullscreen_; }
  bool isAlwaysOnTop() const { return isAlwaysOnTop_; }
  bool autoSkipIntro() const { return autoSkipIntro_; }
  bool autoSkipCredits() const { return autoSkipCredits_; }
  int autoSkipDelay() const { return autoSkipDelay_; }
  bool settingsLoaded() const { return settingsLoaded_; }
  bool keyboardServiceReady() const { return keyboardService_ != nullptr; }

  bool hasMarker() const { return currentMarker_.has_value(); }
  const std::optional<PlexMarker>& currentMarker() const { return currentMarker_; }
  bool skipButtonVisible() const { return currentMarker_ && (!skipButtonDismissed_ || showControls_); }
  QString skipButtonLabel() const;
  bool skipButtonIsNext() const { return currentMarker_ && currentMarker_->isCredits() && hasNext_; }
  bool autoSkipRunning() const { return autoSkipTimer_.isActive(); }
  double autoSkipProgress() const { return autoSkipProgress_; }
  bool skipButtonDismissed() const { return skipButtonDismissed_; }
  bool hideTimerActive() const { return hideTimer_.isActive(); }

  bool showSpeedIndicator() const { return showSpeedIndicator_; }
  bool isLongPressing() const { return isLongPressing_; }
  bool showDoubleTapFeedback() const { return showDoubleTapFeedback_; }
  double doubleTapFeedbackOpacity() const { return doubleTapFeedbackOpacity_; }
  bool doubleTapFeedbackForward() const { return doubleTapFeedbackForward_; }
  int accumulatedSkipSeconds() const { return accumulatedSkipSeconds_; }

  // Visibility.
  Q_INVOKABLE void startHideTimer();
  Q_INVOKABLE void cancelHideTimer() { hideTimer_.cancel(); }
  Q_INVOKABLE void restartHideTimerIfPlaying();
  Q_INVOKABLE void toggleControls();
  Q_INVOKABLE void showControlsWithFocus(bool requestFocus = true);
  Q_INVOKABLE void showControlsWithTimelineFocus();
  Q_INVOKABLE void showControlsFromPointerActivity();
  Q_INVOKABLE void hideControlsFromKeyboard();
  // Settings the overlay reads (again after the settings sheet closed).
  Q_INVOKABLE void loadSeekTimes();
  // A bar asks for a sheet: the controls stay while it is open.
  Q_INVOKABLE void requestSheet(const QString& name);
  // A sheet of the bars opened: until it has closed the controls stay up and the window-wide
  // handler leaves the keys to it (its arrows move within it, its back key-up closes it).
  Q_INVOKABLE void sheetOpened();
  bool sheetOpen() const { return openSheets_ > 0; }
  // The screen closed a sheet (the settings sheet: `settings` true, the settings are read again).
  Q_INVOKABLE void sheetClosed(bool settings = false);

  // Actions.
  Q_INVOKABLE void throttledSeek(qint64 positionMs);
  Q_INVOKABLE void finalizeSeek(qint64 positionMs);
  Q_INVOKABLE void seekToPosition(qint64 positionMs);
  Q_INVOKABLE void seekByTime(bool forward);
  Q_INVOKABLE void seekToChapter(bool forward);
  Q_INVOKABLE void seekToNextChapter() { seekToChapter(true); }
  Q_INVOKABLE void seekToPreviousChapter() { seekToChapter(false); }
  Q_INVOKABLE void nextChapter();
  Q_INVOKABLE void previousChapter();
  Q_INVOKABLE void toggleFullscreen();
  Q_INVOKABLE void toggleAlwaysOnTop();
  Q_INVOKABLE void toggleRotationLock();
  Q_INVOKABLE void toggleShader();
  Q_INVOKABLE void switchMediaVersion(int index);
  Q_INVOKABLE void playOrPause();
  // The touch layout's play/pause: pausing keeps the controls up, resuming starts auto-hide.
  Q_INVOKABLE void touchPlayPause();
  // The labels of the chapter buttons: the chapter a step would reach, or the fixed text.
  QString previousChapterLabel() const;
  QString nextChapterLabel() const;
  // The trick-play still at a time as an image address for the views ("" when none).
  Q_INVOKABLE QString thumbnailUrl(qint64 positionMs) const;
  std::optional<QByteArray> thumbnailForPosition(qint64 positionMs) const;
  void setThumbnailService(BifThumbnailService* service);

  // Skip markers.
  Q_INVOKABLE void skipMarkerPressed();
  void performAutoSkip();

  // Keys: the overlay's focus handler (a QML KeyEvent) and its window-wide handler.
  Q_INVOKABLE bool handleKeyEvent(QObject* keyEvent, bool released);
  KeyEventResult onFocusKey(const ControlsKey& key);
  bool handleGlobalKeyEvent(const ControlsKey& key);
  // The skip button's own keys: Arrow Down moves to play/pause.
  Q_INVOKABLE bool handleSkipButtonKey(QObject* keyEvent, bool released);

  // Gestures.
  Q_INVOKABLE void handleControlsOverlayTap(double x, double y, double width, double height);
  Q_INVOKABLE void handleTapInSkipZoneDesktop();
  // A tap on the desktop tap band: a second one within the double-tap window toggles full
  // screen instead, the first is acted on once that window has passed.
  Q_INVOKABLE void handleDesktopBandTap();
  Q_INVOKABLE void handleTapInSkipZone(bool forward);
  Q_INVOKABLE void handleLongPressStart();
  Q_INVOKABLE void handleLongPressEnd();

  // Flutter-like double tap window of the tap band.
  static constexpr int kDoubleTapTimeoutMs = 300;

 signals:
  void screenChanged();
  void playerChanged();
  void inputsChanged();
  void hasFirstFrameChanged();
  void windowChanged();
  void metadataChanged();
  void playbackChanged();
  void positionChanged();
  void bufferChanged();
  void volumeChanged();
  void showControlsChanged();
  void extrasChanged();
  void chapterTicksChanged();
  void settingsChanged();
  void windowStateChanged();
  void markerChanged();
  void gestureChanged();

  // To the screen.
  void controlsVisibleChanged(bool visible);
  void backRequested();
  void nextRequested();
  void previousRequested();
  void seekCompleted(qint64 positionMs);
  void cycleBoxFitModeRequested();
  void toggleAmbientLightingRequested();
  void shaderChanged();
  // The user chose another media version; its preference is stored. The screen replaces
  // itself with a player of that version from `positionMs`.
  void mediaVersionSwitchRequested(int index, qint64 positionMs);
  // A sheet the bars ask for by name ("audio", "subtitles", "chapters", "versions", "settings").
  void sheetRequested(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void useClock(Clock* clock);
  void connectPlayer();
  void syncFromScreen();
  QCoro::Task<> loadThumbnails(std::shared_ptr<PlexClient> client, qint64 partId);
  void hideControls(bool checked);
  void setShown(bool shown);
  void focusOverlay();
  void focusOverlayAfterFrame();
  // False once the screen has begun to leave: focus asked for a frame earlier (a key just
  // before Back) must not be taken from the screen coming back, nor end on the navigator once
  // this one is gone.
  bool mayTakeFocus() const;
  void focusPlayPauseIfKeyboardMode();
  // The subtitle on/off, next subtitle and next audio track hot keys.
  enum class TrackKey { subtitleToggle, subtitleNext, audioNext };
  void switchTrackByKey(TrackKey which);
  void onPlaying(bool playing);
  void onCompleted(bool completed);
  void onPosition(qint64 positionMs);
  QCoro::Task<> loadPlaybackExtras();
  QCoro::Task<> loadSeekTimesTask();
  QCoro::Task<> initKeyboardService();
  QCoro::Task<> toggleShaderTask();
  QCoro::Task<> switchMediaVersionTask(int index);
  void applyExtras(const PlaybackExtras& extras);

  // Skip markers.
  bool shouldAutoSkipForMarker(const PlexMarker& marker) const;
  bool shouldShowAutoSkip() const;
  void startAutoSkipTimer(const PlexMarker& marker);
  void cancelAutoSkipTimer();
  void startSkipButtonDismissTimer();
  void skipMarker();

  // Keys.
  bool isPlayPauseKey(const ControlsKey& key) const;
  KeyEventResult dispatchHotkey(const ControlsKey& key);
  void backAction();
  bool focusInsideOverlay() const;

  // Gestures.
  void handleDoubleTapSkip(bool forward, bool stacking);
  void showSkipFeedback(bool forward);

  Clock* clock_;
  QPointer<VideoPlayerScreenState> screen_;
  QString lastSubtitleId_;  // the subtitle track on last, for the on/off hot key
  QList<QMetaObject::Connection> screenConnections_;
  std::shared_ptr<PlexClient> extrasClient_;
  QPointer<Player> player_;
  QList<QMetaObject::Connection> playerConnections_;
  PlexMetadata metadata_;
  bool hasNext_ = false;
  bool hasPrevious_ = false;
  bool canControl_ = true;
  bool hasFirstFrame_ = false;
  int selectedMediaIndex_ = 0;
  int versionCount_ = 0;
  qint64 partId_ = -1;
  QPointer<FocusNode> playNextFocusNode_;
  QPointer<QWindow> window_;
  bool isMobile_;
  bool pipActive_ = false;
  QPointer<DesktopVideoControlsState> desktopControls_;
  QPointer<ShaderService> shaderService_;
  QPointer<ShaderProvider> shaderProvider_;
  QPointer<InputModeTracker> inputModeTracker_;
  KeyboardShortcutsService* keyboardService_ = nullptr;
  bool keyboardServiceInjected_ = false;
  bool clockInjected_ = false;
  std::function<std::shared_ptr<PlexClient>(const QString&)> clientResolver_;
  bool started_ = false;

  bool showControls_ = true;
  int openSheets_ = 0;
  ClockOneShot hideTimer_;
  FocusNode* focusNode_;
  FocusNode* skipMarkerFocusNode_;
  QList<PlexChapter> chapters_;
  bool chaptersLoaded_ = false;
  QList<PlexMarker> markers_;
  bool markersLoaded_ = false;
  bool extrasGiven_ = false;
  QPointer<BifThumbnailService> thumbnails_;
  bool thumbnailsReady_ = false;
  std::unique_ptr<SeekThrottle> seekThrottle_;
  int seekTimeSmall_ = 10;
  int audioSyncOffset_ = 0;
  int subtitleSyncOffset_ = 0;
  bool isRotationLocked_ = true;
  bool clickVideoTogglesPlayback_ = false;
  bool autoSkipIntro_ = false;
  bool autoSkipCredits_ = false;
  int autoSkipDelay_ = 5;
  bool videoPlayerNavigationEnabled_ = false;
  bool showPerformanceOverlay_ = false;
  bool settingsLoaded_ = false;
  bool isFullscreen_ = false;
  bool isAlwaysOnTop_ = false;

  std::optional<PlexMarker> currentMarker_;
  ClockTicker autoSkipTimer_;
  double autoSkipProgress_ = 0;
  bool skipButtonDismissed_ = false;
  ClockOneShot skipButtonDismissTimer_;

  bool isLongPressing_ = false;
  std::optional<double> rateBeforeLongPress_;
  bool showSpeedIndicator_ = false;
  bool showDoubleTapFeedback_ = false;
  double doubleTapFeedbackOpacity_ = 0;
  bool doubleTapFeedbackForward_ = true;
  ClockOneShot doubleTapFeedbackTimer_;
  int accumulatedSkipSeconds_ = 0;
  std::optional<qint64> lastTapTime_;
  bool lastTapWasForward_ = true;
  std::optional<qint64> lastSkipTime_;
  ClockOneShot singleTapTimer_;
  ClockOneShot bandTapTimer_;
};
