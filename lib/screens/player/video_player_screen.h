#pragma once
// The logic of the player screen (VideoPlayerScreen.qml): it owns the screen's one Player from
// start-up to teardown, configures it from the settings, resolves and opens the item at its
// resume position, applies the automatic track choice, wires the per-screen playback services,
// finds the neighbouring items of the play queue, shows the play-next and still-watching cards,
// replaces itself with the next or previous item, and takes everything down in a fixed order.
//
// The controls overlay and the player sheets read what they need from here: the player, the
// item, next/previous availability and actions, the media versions and the chosen part, the
// picture-fit and shader services, and the screen's value notifiers (buffering, first frame,
// exiting, controls visible).
#include "models/plex_media_info.h"
#include "models/plex_media_version.h"
#include "models/plex_metadata.h"
#include "mpv/player_state.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <functional>
#include <vector>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

class AmbientLightingService;
class AppDatabase;
class Clock;
class ClockTimer;
class EpisodeNavigationService;
class PageMount;
class PlaybackProgressTracker;
class PlaybackStateProvider;
class Player;
class PlayerOsHooks;
class PlexClient;
class ScreenWakeLock;
class SettingsService;
class ShaderService;
class VideoFilterManager;
class VideoPIPManager;
class WatchTogetherProvider;

class VideoPlayerScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // --- Inputs (the route's arguments, fixed for the life of the screen)
  Q_PROPERTY(QVariant metadata READ metadataValue WRITE setMetadataValue NOTIFY inputsChanged)
  Q_PROPERTY(QVariant preferredAudioTrack READ preferredAudioTrackValue WRITE setPreferredAudioTrackValue NOTIFY inputsChanged)
  Q_PROPERTY(QVariant preferredSubtitleTrack READ preferredSubtitleTrackValue WRITE setPreferredSubtitleTrackValue NOTIFY inputsChanged)
  Q_PROPERTY(int selectedMediaIndex READ selectedMediaIndex WRITE setSelectedMediaIndex NOTIFY inputsChanged)
  Q_PROPERTY(bool isOffline READ isOffline WRITE setIsOffline NOTIFY inputsChanged)
  // The screen's page (notices are shown over it; its route is what back pops).
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY inputsChanged)

  // --- What the layers, the controls overlay and the sheets read
  Q_PROPERTY(Player* player READ player NOTIFY playerChanged)
  Q_PROPERTY(bool isPlayerInitialized READ isPlayerInitialized NOTIFY playerChanged)
  Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
  Q_PROPERTY(QString ratingKey READ ratingKey NOTIFY inputsChanged)
  Q_PROPERTY(QString serverId READ serverId NOTIFY inputsChanged)
  // onNext / onPrevious of the controls: the neighbour exists and the user may navigate.
  Q_PROPERTY(bool hasNext READ hasNext NOTIFY neighboursChanged)
  Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY neighboursChanged)
  // The next item's line on the play-next card ("S1 E2 · Title", else the title).
  Q_PROPERTY(QString nextEpisodeLabel READ nextEpisodeLabel NOTIFY neighboursChanged)
  Q_PROPERTY(bool isShuffleActive READ isShuffleActive NOTIFY neighboursChanged)
  // The media versions of the item (maps: index, label) and the part id of the chosen one
  // (null without media info; trick-play stills and stream choices use it).
  Q_PROPERTY(QVariantList availableVersions READ availableVersionsValue NOTIFY mediaChanged)
  Q_PROPERTY(QVariant partId READ partIdValue NOTIFY mediaChanged)
  Q_PROPERTY(bool canControl READ canControl NOTIFY sessionChanged)
  Q_PROPERTY(int boxFitMode READ boxFitMode NOTIFY fitChanged)
  Q_PROPERTY(bool ambientLightingEnabled READ ambientLightingEnabled NOTIFY fitChanged)
  // The shader service of the running playback, for the settings sheet (null before start).
  Q_PROPERTY(QObject* shaderService READ shaderServiceObject NOTIFY fitChanged)
  Q_PROPERTY(bool isPipActive READ isPipActive NOTIFY pipChanged)

  // --- Value notifiers: each is followed by the one layer that shows it
  Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
  Q_PROPERTY(bool hasFirstFrame READ hasFirstFrame NOTIFY hasFirstFrameChanged)
  Q_PROPERTY(bool isExiting READ isExiting NOTIFY isExitingChanged)
  // Written by the controls overlay; the play-next card follows it.
  Q_PROPERTY(bool controlsVisible READ controlsVisible WRITE setControlsVisible NOTIFY controlsVisibleChanged)

  // --- The cards
  Q_PROPERTY(bool showPlayNextDialog READ showPlayNextDialog NOTIFY playNextChanged)
  // Seconds left on the play-next card; -1 when auto-play is off, 0 when it just ran out.
  Q_PROPERTY(int autoPlayCountdown READ autoPlayCountdown NOTIFY playNextChanged)
  Q_PROPERTY(bool showStillWatchingPrompt READ showStillWatchingPrompt NOTIFY stillWatchingChanged)
  Q_PROPERTY(int stillWatchingCountdown READ stillWatchingCountdown NOTIFY stillWatchingChanged)

 public:
  static constexpr int kAutoPlaySeconds = 5;
  static constexpr int kStillWatchingSeconds = 30;
  static constexpr qint64 kNearEndMs = 1000;

  explicit VideoPlayerScreenState(QObject* parent = nullptr);
  ~VideoPlayerScreenState() override;

  // The item (its server and rating key) and version of the player screen that is open, for
  // navigateToVideoPlayer's duplicate check. Set by start(); cleared by the teardown only when
  // they still name the disposing screen's own item.
  static std::optional<QString> activeRatingKey();
  static std::optional<QString> activeServerId();
  static std::optional<int> activeMediaIndex();

  // The clock the countdowns tick on (tests inject one); the system clock when null. The
  // controls overlay mounted on a screen times its own rules on the same clock.
  static void setClockForTesting(Clock* clock);
  static Clock& clock();

  // Inputs.
  const PlexMetadata& metadata() const { return metadata_; }
  QVariant metadataValue() const;
  void setMetadataValue(const QVariant& value);
  const std::optional<AudioTrack>& preferredAudioTrack() const { return preferredAudioTrack_; }
  QVariant preferredAudioTrackValue() const;
  void setPreferredAudioTrackValue(const QVariant& value);
  const std::optional<SubtitleTrack>& preferredSubtitleTrack() const { return preferredSubtitleTrack_; }
  QVariant preferredSubtitleTrackValue() const;
  void setPreferredSubtitleTrackValue(const QVariant& value);
  int selectedMediaIndex() const { return selectedMediaIndex_; }
  void setSelectedMediaIndex(int index);
  bool isOffline() const { return isOffline_; }
  void setIsOffline(bool offline);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);

  // The holders the screen works with: the application's unless set before start (tests).
  WatchTogetherProvider* watchTogether() const;
  void setWatchTogether(WatchTogetherProvider* provider);
  PlaybackStateProvider* playbackState() const;
  void setPlaybackState(PlaybackStateProvider* provider);
  void setClient(std::shared_ptr<PlexClient> client) { clientOverride_ = std::move(client); }
  void setDatabase(AppDatabase* database) { databaseOverride_ = database; }
  void setProgressClock(Clock* clock) { progressClock_ = clock; }

  // Start-up, once the inputs are set (the view calls it when it is complete).
  Q_INVOKABLE void start();

  // The player properties set at start-up from the settings, in order (before the user's own
  // options, "volume-max" and the volume).
  static QList<std::pair<QString, QString>> startupProperties(const SettingsService& settings);

  // Whether the screen holds the keep-awake inhibition now.
  bool isWakeLockHeld() const;

  Player* player() const { return player_.get(); }
  bool isPlayerInitialized() const { return isPlayerInitialized_; }
  QString title() const { return metadata_.title; }
  QString ratingKey() const { return metadata_.ratingKey; }
  QString serverId() const { return metadata_.serverId.value_or(QString()); }
  const std::optional<PlexMetadata>& nextEpisode() const { return nextEpisode_; }
  const std::optional<PlexMetadata>& previousEpisode() const { return previousEpisode_; }
  bool hasNext() const;
  bool hasPrevious() const;
  QString nextEpisodeLabel() const;
  bool isShuffleActive() const;
  const QList<PlexMediaVersion>& availableVersions() const { return availableVersions_; }
  QVariantList availableVersionsValue() const;
  const std::optional<PlexMediaInfo>& mediaInfo() const { return mediaInfo_; }
  std::optional<qint64> partId() const;
  QVariant partIdValue() const;
  bool canControl() const;
  bool canNavigateEpisodes() const;
  int boxFitMode() const;
  bool ambientLightingEnabled() const;
  bool isPipActive() const;
  bool isBuffering() const { return isBuffering_; }
  bool hasFirstFrame() const { return hasFirstFrame_; }
  bool isExiting() const { return isExiting_; }
  bool controlsVisible() const { return controlsVisible_; }
  void setControlsVisible(bool visible);
  bool showPlayNextDialog() const { return showPlayNextDialog_; }
  int autoPlayCountdown() const { return autoPlayCountdown_; }
  bool showStillWatchingPrompt() const { return showStillWatchingPrompt_; }
  int stillWatchingCountdown() const { return stillWatchingCountdown_; }
  bool isLoadingNext() const { return isLoadingNext_; }
  bool completionTriggered() const { return completionTriggered_; }

  // The services the screen owns (null before playback start or without a player).
  PlexClient* client() const;
  PlaybackProgressTracker* progressTracker() const { return progressTracker_; }
  VideoFilterManager* videoFilterManager() const { return videoFilterManager_; }
  ShaderService* shaderService() const { return shaderService_; }
  QObject* shaderServiceObject() const;
  AmbientLightingService* ambientLightingService() const { return ambientLightingService_; }
  VideoPIPManager* videoPIPManager() const { return videoPIPManager_; }

  // --- Actions (controls, cards, OS media controls)
  // Leaves the player: asks a watch-together guest first, leaves full screen, then pops the
  // route with true. A second call while the first runs does nothing.
  Q_INVOKABLE void handleBackButton();
  QCoro::Task<> handleBack();
  Q_INVOKABLE void playNext();
  Q_INVOKABLE void playPrevious();
  QCoro::Task<> playNextTask();
  QCoro::Task<> playPreviousTask();
  Q_INVOKABLE void cancelAutoPlay();
  Q_INVOKABLE void stillWatchingPause();
  Q_INVOKABLE void stillWatchingContinue();
  Q_INVOKABLE void cycleBoxFitMode();
  Q_INVOKABLE void toggleContainCover();
  Q_INVOKABLE void toggleAmbientLighting();
  // A seek made in the controls ended at `positionMs` (told to a live watch-together session).
  Q_INVOKABLE void seekCompleted(qint64 positionMs);
  // The user picked a track in the track sheets (by the player's track id); the choice is
  // remembered on the server when that setting is on.
  Q_INVOKABLE void audioTrackChosen(const QString& trackId);
  Q_INVOKABLE void subtitleTrackChosen(const QString& trackId);
  QCoro::Task<> onAudioTrackChanged(AudioTrack track);
  QCoro::Task<> onSubtitleTrackChanged(SubtitleTrack track);
  // The video area's laid-out size (logical pixels), after every layout.
  Q_INVOKABLE void videoAreaLaidOut(qreal width, qreal height);

  // --- Replacement by another player screen (next item, version switch, watch-together switch)
  void setReplacingWithVideo(bool replacing) { isReplacingWithVideo_ = replacing; }
  bool isReplacingWithVideo() const { return isReplacingWithVideo_; }
  // Final "stopped" report, watch-together detach, player disposed; runs once per screen.
  QCoro::Task<> disposePlayerForNavigation();
  // The window's close: the "stopped" report and the player's end.
  static QCoro::Task<> stopForShutdown(QPointer<VideoPlayerScreenState> self);
  // A watch-together host moved to another item: this (guest) screen follows.
  QCoro::Task<> handlePlayerMediaSwitch(QString ratingKey, QString serverId, QString title);

  // Called by the sleep timer's prompt; shows the still-watching card.
  void showStillWatchingDialog();
  // The player reports the end (or the position reached the near end with a next item).
  void onVideoCompleted(bool completed);

  // ISO 639-1 (or a region form such as "en-US") to the three-letter code the server keeps.
  static std::optional<QString> iso6391ToPlex6392(const std::optional<QString>& code);
  // "S1 E2 · Title" when both numbers are known, else the title.
  static QString episodeLabel(const PlexMetadata& item);

 signals:
  void inputsChanged();
  void playerChanged();
  void neighboursChanged();
  void mediaChanged();
  void sessionChanged();
  void fitChanged();
  void pipChanged();
  void isBufferingChanged();
  void hasFirstFrameChanged();
  void isExitingChanged();
  void controlsVisibleChanged();
  void playNextChanged();
  void stillWatchingChanged();
  // Focus requests for the cards' buttons ("playNextConfirm", "stillWatchingContinue", ...).
  void focusRequested(const QString& target);
  // The screen popped itself or is being replaced (tests and the view listen).
  void leaving();
  // An error notice was shown (its text).
  void errorShown(const QString& message);
  // Playback on this screen ended for the presence and the OS media controls.
  void stopPresence();

 private:
  // Media info with a part to save a track choice on (logged when missing).
  bool canSaveTrackSelection() const;
  struct PlaybackResult;
  bool mounted() const;
  QCoro::Task<> initializePlayer();
  QCoro::Task<> setStartupProperties(QPointer<Player> player, SettingsService* settings);
  QCoro::Task<> startPlayback();
  PlaybackResult startOfflinePlayback();
  AppDatabase* database() const;
  std::optional<QString> offlineVideoPath(const QString& globalKey) const;
  std::optional<qint64> localViewOffset() const;
  QCoro::Task<> addExternalSubtitles(QList<SubtitleTrack> tracks);
  QCoro::Task<> applyTrackSelection();
  QCoro::Task<> applySavedShaderPreset();
  QCoro::Task<> initializeServices();
  QCoro::Task<> ensurePlayQueue();
  QCoro::Task<> loadAdjacentEpisodes();
  QCoro::Task<> loadAdjacentEpisodesOffline();
  QCoro::Task<QList<PlexMetadata>> downloadedEpisodesForShow(QString showKey) const;
  QCoro::Task<> navigateToEpisode(PlexMetadata item);
  QCoro::Task<> saveTrackPreference(bool audio, std::optional<QString> language, std::optional<qint64> streamId);
  bool rememberTrackSelections() const;
  void reportItemToPlaybackState();
  void subscribeToPlayer();
  void onPlayingStateChanged(bool playing);
  void onPositionChanged(PlayerDuration position);
  void onPlayerError(const QString& message);
  void onPipStateChanged(bool active);
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  void startAutoPlayTimer();
  void dismissStillWatchingPrompt();
  void runSleepTimerAction();
  void attachToWatchTogetherSession();
  void notifyWatchTogetherMediaChange(const std::optional<PlexMetadata>& item = std::nullopt);
  void detachFromWatchTogetherSession();
  void watchTogetherChanged();
  void setExiting(bool exiting);
  void setHasFirstFrame(bool value);
  void setBuffering(bool value);
  void setWakeLock(bool on);
  void showError(const QString& message);
  std::shared_ptr<PlexClient> resolveClient() const;
  void teardown();
  // Frees the item for a new player, if this screen holds it.
  void releaseActiveItem();
  // Frees the item when the page's route leaves the stack.
  void followOwnRoute();

  // Inputs.
  PlexMetadata metadata_;
  std::optional<AudioTrack> preferredAudioTrack_;
  std::optional<SubtitleTrack> preferredSubtitleTrack_;
  int selectedMediaIndex_ = 0;
  bool isOffline_ = false;
  QPointer<QQuickItem> view_;
  mutable bool hadRoute_ = false;
  bool started_ = false;
  bool tornDown_ = false;
  QPointer<WatchTogetherProvider> watchTogetherOverride_;
  QPointer<PlaybackStateProvider> playbackStateOverride_;
  std::shared_ptr<PlexClient> clientOverride_;
  AppDatabase* databaseOverride_ = nullptr;
  Clock* progressClock_ = nullptr;
  SettingsService* settings_ = nullptr;
  QMetaObject::Connection lifecycleConnection_;
  QMetaObject::Connection routeAnnounced_[2];  // pushed, replaced: until the page's route is known
  QPointer<PlayerOsHooks> osHooks_;  // media overlay and presence while playing

  std::unique_ptr<Player> player_;
  // Disposed players stay until the screen goes: late queued signals may still name them.
  std::vector<std::unique_ptr<Player>> disposedPlayers_;
  bool isPlayerInitialized_ = false;
  std::optional<PlexMetadata> nextEpisode_;
  std::optional<PlexMetadata> previousEpisode_;
  bool isLoadingNext_ = false;
  bool isLoadingPrevious_ = false;
  bool showPlayNextDialog_ = false;
  QList<PlexMediaVersion> availableVersions_;
  std::optional<PlexMediaInfo> mediaInfo_;
  std::shared_ptr<PlexClient> client_;
  QList<QMetaObject::Connection> playerConnections_;
  QMetaObject::Connection trackLoadingConnection_;
  QMetaObject::Connection sleepTimerConnection_;
  QMetaObject::Connection pipConnection_;
  bool isReplacingWithVideo_ = false;
  bool isDisposingForNavigation_ = false;
  bool awaitingTrackSelection_ = false;
  bool trackSelectionApplied_ = false;
  bool isHandlingBack_ = false;
  std::unique_ptr<ClockTimer> autoPlayTimer_;
  bool autoPlayTimerDone_ = false;
  int autoPlayCountdown_ = kAutoPlaySeconds;
  bool completionTriggered_ = false;
  bool showStillWatchingPrompt_ = false;
  int stillWatchingCountdown_ = kStillWatchingSeconds;
  std::unique_ptr<ClockTimer> stillWatchingTimer_;
  std::unique_ptr<ClockTimer> subtitleFallbackTimer_;
  PlaybackProgressTracker* progressTracker_ = nullptr;
  VideoFilterManager* videoFilterManager_ = nullptr;
  VideoPIPManager* videoPIPManager_ = nullptr;
  ShaderService* shaderService_ = nullptr;
  AmbientLightingService* ambientLightingService_ = nullptr;
  std::unique_ptr<EpisodeNavigationService> episodeNavigation_;
  QPointer<WatchTogetherProvider> watchTogetherProvider_;
  // The session's changes (a guest learning the control mode) reach canControl.
  QMetaObject::Connection watchTogetherChanges_;
  bool sessionFailureShown_ = false;
  std::unique_ptr<ScreenWakeLock> wakeLock_;
  bool isBuffering_ = false;
  bool hasFirstFrame_ = false;
  bool isExiting_ = false;
  bool controlsVisible_ = true;
};
