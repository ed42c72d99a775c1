// The overlay's keys: the handler of its own focus node, which sees what nothing deeper in
// the controls took, and the window-wide handler, which sees every key event of the window
// before focus dispatch (neither stops the other). Keys the overlay does not read itself go
// to the hot-key service with the overlay's actions.
#include "screens/player/controls/plex_video_controls_state.h"

#include "focus/focus_node.h"
#include "focus/physical_key.h"
#include "models/hotkey.h"
#include "mpv/player.h"
#include "screens/player/controls/controls_rules.h"
#include "screens/player/controls/desktop_video_controls_state.h"
#include "screens/player/sheets/track_sheet_helpers.h"
#include "screens/player/video_player_screen.h"
#include "services/keyboard_shortcuts_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QWindow>

namespace {

// The hot-key service's view of the player: its calls start without waiting.
class PlayerHotkeyAdapter : public HotkeyPlayer {
 public:
  // `onSeek` hears every seek a key makes, as the controls' own seeks are heard (a
  // watch-together session passes them on).
  // Without `canControl` (a guest of a host-only watch-together session) the keys that would
  // change playback (play/pause, seeks, speed) do nothing; volume and the rest still act.
  PlayerHotkeyAdapter(Player* player, bool canControl, std::function<void(qint64)> onSeek)
      : player_(player), canControl_(canControl), onSeek_(std::move(onSeek)) {}
  double volume() const override { return player_ ? player_->state().volume : 100.0; }
  double rate() const override { return player_ ? player_->state().rate : 1.0; }
  qint64 positionMs() const override { return player_ ? player_->state().position.count() : 0; }
  qint64 durationMs() const override { return player_ ? player_->state().duration.count() : 0; }
  void playOrPause() override {
    if (canControl_) run([](Player& p) { return p.playOrPause(); });
  }
  void setVolume(double volume) override {
    run([volume](Player& p) { return p.setVolume(volume); });
  }
  void setRate(double rate) override {
    if (canControl_) run([rate](Player& p) { return p.setRate(rate); });
  }
  void seekTo(qint64 positionMs) override {
    if (!canControl_) return;
    run([positionMs](Player& p) { return p.seek(PlayerDuration(positionMs)); });
    if (onSeek_) onSeek_(positionMs);
  }
  void command(const QStringList& args) override {
    // The commands of the hot keys move playback (to the next or previous subtitle).
    if (canControl_) run([args](Player& p) { return p.command(args); });
  }

 private:
  void run(std::function<QCoro::Task<>(Player&)> call) {
    [](QPointer<Player> player, std::function<QCoro::Task<>(Player&)> call) -> QCoro::Task<> {
      try {
        if (player && !player->isDisposed()) co_await call(*player);
      } catch (...) {
        appLogger().w(QStringLiteral("Hot-key action failed"), currentFailureText());
      }
    }(player_, std::move(call));
  }
  QPointer<Player> player_;
  bool canControl_;
  std::function<void(qint64)> onSeek_;
};

constexpr quint32 kConsumerPlayPause = 0x000C00CDu;

bool isMediaPlayPauseKey(int key) {
  return key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay || key == Qt::Key_MediaPause;
}

// The media seek keys (fast-forward, rewind) and track keys (next, previous): +1 forward,
// -1 backward, 0 for any other key.
int mediaStepDirection(int key) {
  if (key == Qt::Key_AudioForward || key == Qt::Key_MediaNext) return 1;
  if (key == Qt::Key_AudioRewind || key == Qt::Key_MediaPrevious) return -1;
  return 0;
}

bool isDirectionalKey(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

}  // namespace

bool PlexVideoControlsState::isPlayPauseKey(const ControlsKey& key) const {
  if (isMediaPlayPauseKey(key.key)) return true;
  if (keyboardService_) {
    const auto bound = keyboardService_->hotkeys().value(QStringLiteral("play_pause"));
    return key.physicalKey != 0 && key.physicalKey == bound.physicalKey;
  }
  return key.physicalKey == PhysicalKeys::space || key.physicalKey == kConsumerPlayPause;
}

KeyEventResult PlexVideoControlsState::dispatchHotkey(const ControlsKey& key) {
  if (!keyboardService_) return KeyEventResult::handled;
  PlayerHotkeyAdapter adapter(player_, canControl_, [this](qint64 positionMs) { emit seekCompleted(positionMs); });
  HotkeyActions actions;
  actions.fullscreenToggle = [this] { toggleFullscreen(); };
  actions.subtitleToggle = [this] { switchTrackByKey(TrackKey::subtitleToggle); };
  actions.audioTrackNext = [this] { switchTrackByKey(TrackKey::audioNext); };
  actions.subtitleTrackNext = [this] { switchTrackByKey(TrackKey::subtitleNext); };
  actions.chapterNext = [this] { nextChapter(); };
  actions.chapterPrevious = [this] { previousChapter(); };
  actions.back = [this] { emit backRequested(); };
  actions.skipMarker = [this] {
    if (canControl_) skipMarkerPressed();
  };
  actions.shaderToggle = [this] { toggleShader(); };
  return keyboardService_->handleVideoPlayerKeyEvent(
      HotkeyKeyEvent{key.key, key.physicalKey, key.kind, key.modifiers}, adapter, actions);
}

// The track hot keys choose as the track sheets do: the player switches, and the screen
// remembers the choice for the next item and tells the server.
void PlexVideoControlsState::switchTrackByKey(TrackKey which) {
  if (!player_) return;
  const PlayerState& state = player_->state();
  if (which == TrackKey::audioNext) {
    const QList<AudioTrack> tracks = TrackFilterHelper::filterTracks(state.tracks.audio);
    QStringList ids;
    for (const AudioTrack& track : tracks) ids << track.id;
    const QString target = controls::nextTrackId(ids, state.track.audio ? state.track.audio->id : QString(), false);
    if (target.isEmpty()) return;
    player_->selectAudioTrack(tracks[ids.indexOf(target)]);
    if (screen_) screen_->audioTrackChosen(target);
    return;
  }
  const QList<SubtitleTrack> tracks = TrackFilterHelper::filterTracks(state.tracks.subtitle);
  QStringList ids;
  for (const SubtitleTrack& track : tracks) ids << track.id;
  const QString current = state.track.subtitle ? state.track.subtitle->id : QStringLiteral("no");
  if (ids.contains(current)) lastSubtitleId_ = current;
  const QString target = which == TrackKey::subtitleNext ? controls::nextTrackId(ids, current, true)
                                                         : controls::toggledSubtitleId(ids, current, lastSubtitleId_);
  if (target.isEmpty()) return;
  player_->selectSubtitleTrack(target == QLatin1String("no") ? SubtitleTrack::off() : tracks[ids.indexOf(target)]);
  if (screen_) screen_->subtitleTrackChosen(target);
}

void PlexVideoControlsState::backAction() {
  if (!videoPlayerNavigationEnabled_ && isFullscreen_)
    toggleFullscreen();  // the back key leaves full screen first
  else if (showControls_)
    emit backRequested();
  else
    showControlsWithFocus();
}

bool PlexVideoControlsState::focusInsideOverlay() const { return focusNode_->hasFocus(); }

KeyEventResult PlexVideoControlsState::onFocusKey(const ControlsKey& key) {
  if (DpadKeyExtension::isBackKey(key.key))
    return handleBackKeyAction(key.key, key.kind, [this] { backAction(); });
  if (key.kind == KeyEventKind::up) return KeyEventResult::handled;
  if (showControls_) restartHideTimerIfPlaying();

  if (isPlayPauseKey(key)) {
    if (!isMobile_ && !videoPlayerNavigationEnabled_) return KeyEventResult::handled;  // the window handler acts
    if (key.kind == KeyEventKind::down) {
      playOrPause();
      showControlsWithFocus(videoPlayerNavigationEnabled_);
    }
    return KeyEventResult::handled;
  }
  if (const int step = mediaStepDirection(key.key); step != 0 && key.kind == KeyEventKind::down) {
    if (canControl_) seekToChapter(step > 0);
    showControlsWithFocus(videoPlayerNavigationEnabled_);
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isSelectKey(key.key) && !showControls_ && focusNode_->item() &&
      focusNode_->item()->hasActiveFocus()) {
    playOrPause();
    showControlsWithFocus();
    return KeyEventResult::handled;
  }
  if (!isMobile_ && videoPlayerNavigationEnabled_ && isDirectionalKey(key.key)) {
    if (!showControls_) {
      if (key.key == Qt::Key_Left || key.key == Qt::Key_Right)
        showControlsWithTimelineFocus();
      else
        showControlsWithFocus();
    }
    return KeyEventResult::handled;
  }
  dispatchHotkey(key);
  return KeyEventResult::handled;  // the overlay consumes every key that reaches its node
}

bool PlexVideoControlsState::handleGlobalKeyEvent(const ControlsKey& key) {
  if (videoPlayerNavigationEnabled_ || isMobile_) return false;
  // Back keys follow the key-up protocol of whatever holds the focus (an open sheet closes on
  // its key-up); acting on the key-down here would leave the player under the sheet.
  if (DpadKeyExtension::isBackKey(key.key)) return false;
  // An open sheet owns the other keys (its arrows move within it); only play/pause still acts,
  // leaving the focus in the sheet.
  if (openSheets_ > 0) {
    if (key.kind != KeyEventKind::down || !isPlayPauseKey(key)) return false;
    playOrPause();
    return true;
  }
  if (key.kind == KeyEventKind::down && isPlayPauseKey(key)) {
    playOrPause();
    showControlsWithFocus(false);
    return true;
  }
  if (focusInsideOverlay()) return true;  // the focus handler deals with it
  if (!keyboardService_) return true;
  // The overlay takes the focus once this event has been delivered: the key itself still
  // belongs to whatever held the focus (Enter on a card's button presses that button). A
  // control of the overlay that took the focus meanwhile keeps it.
  if (dispatchHotkey(key) == KeyEventResult::handled)
    QMetaObject::invokeMethod(this, [this] { if (!focusInsideOverlay()) focusOverlay(); }, Qt::QueuedConnection);
  return true;
}

bool PlexVideoControlsState::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool release = event->type() == QEvent::KeyRelease;
    // X11 sends a release before every auto-repeat press; it is not a key-up.
    if (!(release && key->isAutoRepeat())) {
      const KeyEventKind kind =
          release ? KeyEventKind::up : key->isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down;
      handleGlobalKeyEvent(ControlsKey{key->key(), physicalKeyOf(*key), kind, key->modifiers()});
    }
  }
  return false;  // never stops the event: the focus tree sees it too
}

namespace {
ControlsKey controlsKeyOf(QObject* keyEvent, bool released) {
  const int key = keyEvent->property("key").toInt();
  const quint32 scan = keyEvent->property("nativeScanCode").toUInt();
  quint32 physical = scan > 8 ? physicalKeyFromEvdev(scan - 8) : 0;
  if (physical == 0) physical = physicalKeyFromQtKey(key);
  const auto modifiers = Qt::KeyboardModifiers(keyEvent->property("modifiers").toInt());
  return ControlsKey{key, physical, keyEventKind(keyEvent, released), modifiers};
}
}  // namespace

bool PlexVideoControlsState::handleKeyEvent(QObject* keyEvent, bool released) {
  if (!keyEvent) return false;
  if (released && keyEvent->property("isAutoRepeat").toBool()) {
    keyEvent->setProperty("accepted", true);
    return true;
  }
  const bool handled = onFocusKey(controlsKeyOf(keyEvent, released)) == KeyEventResult::handled;
  keyEvent->setProperty("accepted", handled);
  return handled;
}

bool PlexVideoControlsState::handleSkipButtonKey(QObject* keyEvent, bool released) {
  if (!keyEvent || released || keyEvent->property("isAutoRepeat").toBool()) return false;
  if (keyEvent->property("key").toInt() != Qt::Key_Down) return false;
  if (desktopControls_) desktopControls_->requestPlayPauseFocus();
  keyEvent->setProperty("accepted", true);
  return true;
}

QCoro::Task<> PlexVideoControlsState::initKeyboardService() {
  QPointer<PlexVideoControlsState> self(this);
  KeyboardShortcutsService* service = co_await KeyboardShortcutsService::getInstance();
  if (self && !keyboardServiceInjected_) keyboardService_ = service;
}
