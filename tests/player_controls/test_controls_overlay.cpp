// The controls overlay's logic against a scripted native player, on a manual clock: when the
// controls show and hide, the skip-marker button and its countdown, the gestures, the keys of
// both handlers (with the hot-key service over the real settings store) and the seeks it
// reports. Player commands are read from what the scripted host received.
#include "../player/player_test_host.h"
#include "../playback/bif_fixture.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "models/hotkey.h"
#include "mpv/player_native.h"
#include "screens/player/controls/desktop_video_controls_state.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "screens/player/controls/timeline_slider_state.h"
#include "screens/player/controls/volume_control_state.h"
#include "services/bif_thumbnail_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/settings_service.h"
#include "wait_task.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using player_testing::ScriptedPlayerHost;
using testing_support::ManualClock;

namespace {

constexpr int kWait = 5000;

SettingsService* settings() {
  static SettingsService* s = [] {
    auto outcome = runTask(SettingsService::getInstance(), kWait);
    return outcome.value.value_or(nullptr);
  }();
  return s;
}

PlexMarker marker(const char* type, qint64 start, qint64 end) { return PlexMarker{QString::fromLatin1(type), start, end}; }

struct Overlay {
  ScriptedPlayerHost host;
  ManualClock clock;
  ManualClock playerClock;
  std::unique_ptr<PlayerNative> player;
  std::unique_ptr<PlexVideoControlsState> controls;

  explicit Overlay(PlaybackExtras extras = {}, KeyboardShortcutsService* keys = nullptr) {
    player = std::make_unique<PlayerNative>(host.messenger(), &playerClock);
    player->setSubtitleFontSource(QString(), QStringLiteral("/nonexistent/font.ttf"));
    controls = std::make_unique<PlexVideoControlsState>();
    controls->setClock(&clock);
    controls->setKeyboardService(keys);
    controls->setPlaybackExtras(extras);
    controls->setPlayer(player.get());
    player->handlePropertyChange("duration", 600.0);
    controls->start();
    if (!QTest::qWaitFor([this] { return controls->settingsLoaded(); }, testing_support::scaledWaitMs(kWait)))
      qWarning("settings not loaded");
  }
  void play(bool playing = true) { player->handlePropertyChange("pause", !playing); }
  void firstFrame() { controls->setHasFirstFrame(true); }
  void at(qint64 ms) {
    playerClock.advance(1s);  // past the position throttle
    player->handlePropertyChange("time-pos", double(ms) / 1000.0);
  }
  // The seek commands the player sent, as "seek|<seconds>|absolute".
  QStringList seeks() const {
    QStringList out;
    for (const QString& line : host.lines())
      if (line.startsWith("command seek")) out << line.mid(8);
    return out;
  }
  QStringList propertySets(const QString& name) const {
    QStringList out;
    for (const QString& line : host.lines())
      if (line.startsWith("setProperty " + name + "=")) out << line.mid(13 + name.size());
    return out;
  }
};

ControlsKey keyDown(int key, quint32 physical = 0, Qt::KeyboardModifiers mods = {}) {
  return ControlsKey{key, physical, KeyEventKind::down, mods};
}
ControlsKey keyOf(int key, KeyEventKind kind, quint32 physical = 0) { return ControlsKey{key, physical, kind, {}}; }

}  // namespace

class TestControlsOverlay : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void autoHideFollowsPlaybackAndTheFirstFrame();
  void completionShowsTheControlsAndEndsALongPress();
  void pointerActivityShowsTheControls();
  void autoSkipCountsDownAndSkips();
  void creditsGoToTheNextItemOnlyWhenThereIsOne();
  void skipButtonWithoutAutoSkip();
  void countdownStopsOnTapAndMarkerChanges();
  void markerRulesAtTheEdges_data();
  void markerRulesAtTheEdges();
  void desktopClickAndDoubleClick();
  void touchDoubleTapSkips();
  void longPressPlaysAtDoubleSpeed();
  void chapterKeysAndActions();
  void keysOfBothHandlers();
  void escapeKeyDownNeverLeavesThroughTheWindowHandler();
  void anOpenSheetKeepsTheControlsAndTheKeys();
  void hotKeySeekIsReported();
  void aGuestWithoutControlLeavesPlaybackAlone();
  void backKeyLeavesFullScreenFirst();
  void timelineKeysAndDragSeeks();
  void volumeControlSteps();
  void timelineShowsTheThumbnailAtAPosition();
  void extrasWithoutServerAreLoggedAndEmpty();
};

void TestControlsOverlay::init() {
  SettingsService* s = settings();
  QVERIFY(s);
  wait(s->setAutoSkipIntro(false));
  wait(s->setAutoSkipCredits(false));
  wait(s->setAutoSkipDelay(5));
  wait(s->setSeekTimeSmall(10));
  wait(s->setClickVideoTogglesPlayback(false));
  wait(s->setVideoPlayerNavigationEnabled(false));
  wait(s->setMaxVolume(100));
}

void TestControlsOverlay::autoHideFollowsPlaybackAndTheFirstFrame() {
  Overlay o;
  QSignalSpy visible(o.controls.get(), &PlexVideoControlsState::controlsVisibleChanged);
  o.play();
  // Before the first frame nothing hides the controls.
  o.clock.advance(10s);
  QVERIFY(o.controls->showControls());
  o.firstFrame();
  o.clock.advance(2999ms);
  QVERIFY(o.controls->showControls());
  o.clock.advance(1ms);
  QVERIFY(!o.controls->showControls());
  QCOMPARE(visible.size(), 1);
  QCOMPARE(visible[0][0].toBool(), false);
  // Shown again while paused: they stay; pausing cancels a running timer.
  o.controls->toggleControls();
  QVERIFY(o.controls->showControls());
  o.clock.advance(1s);
  o.play(false);
  o.clock.advance(10s);
  QVERIFY(o.controls->showControls());
  // Resuming restarts the 3 s.
  o.play(true);
  o.clock.advance(3s);
  QVERIFY(!o.controls->showControls());
}

void TestControlsOverlay::completionShowsTheControlsAndEndsALongPress() {
  Overlay o;
  o.play();
  o.firstFrame();
  o.player->handlePropertyChange("speed", 1.5);
  o.controls->handleLongPressStart();
  o.clock.advance(3s);
  QVERIFY(!o.controls->showControls());
  o.player->handlePropertyChange("eof-reached", true);
  QVERIFY(o.controls->showControls());
  QVERIFY(!o.controls->isLongPressing());
  QTRY_COMPARE(o.propertySets("speed"), (QStringList{"2.0", "1.5"}));
  o.clock.advance(10s);
  QVERIFY(o.controls->showControls());
}

void TestControlsOverlay::pointerActivityShowsTheControls() {
  Overlay o;
  o.firstFrame();
  o.controls->toggleControls();
  QVERIFY(!o.controls->showControls());
  // Paused: shown, no auto-hide.
  o.controls->showControlsFromPointerActivity();
  QVERIFY(o.controls->showControls());
  QVERIFY(!o.controls->hideTimerActive());
  o.play();
  o.clock.advance(2s);
  o.controls->showControlsFromPointerActivity();  // restarts the 3 s
  o.clock.advance(2s);
  QVERIFY(o.controls->showControls());
  o.clock.advance(1s);
  QVERIFY(!o.controls->showControls());
}

void TestControlsOverlay::autoSkipCountsDownAndSkips() {
  wait(settings()->setAutoSkipIntro(true));
  Overlay o(PlaybackExtras{{}, {marker("intro", 10000, 70000)}});
  QSignalSpy seeks(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  o.at(5000);
  QVERIFY(!o.controls->hasMarker());
  o.at(10000);
  QVERIFY(o.controls->skipButtonVisible());
  QCOMPARE(o.controls->skipButtonLabel(), QString("Skip Intro (5)"));
  QStringList labels;
  for (int tick = 1; tick <= 24; ++tick) {
    o.clock.advance(200ms);
    if (tick % 5 == 0) labels << o.controls->skipButtonLabel();
  }
  QCOMPARE(labels, (QStringList{"Skip Intro (4)", "Skip Intro (3)", "Skip Intro (2)", "Skip Intro (1)"}));
  QVERIFY(seeks.isEmpty());
  o.clock.advance(200ms);  // the 25th tick: 5 s after entering
  QCOMPARE(seeks.size(), 1);
  QCOMPARE(seeks[0][0].toLongLong(), 70000);
  QTRY_COMPARE(o.seeks(), (QStringList{"seek|70.0|absolute"}));
  QVERIFY(!o.controls->hasMarker());
  QVERIFY(!o.controls->autoSkipRunning());
}

void TestControlsOverlay::creditsGoToTheNextItemOnlyWhenThereIsOne() {
  wait(settings()->setAutoSkipCredits(true));
  wait(settings()->setAutoSkipDelay(2));
  for (const bool hasNext : {true, false}) {
    Overlay o(PlaybackExtras{{}, {marker("credits", 500000, 590000)}});
    o.controls->setHasNext(hasNext);
    QSignalSpy next(o.controls.get(), &PlexVideoControlsState::nextRequested);
    o.at(500000);
    QCOMPARE(o.controls->skipButtonLabel(), hasNext ? QString("Next Episode (2)") : QString("Skip Credits (2)"));
    o.clock.advance(2s);
    QCOMPARE(next.size(), hasNext ? 1 : 0);
    if (!hasNext) QTRY_COMPARE(o.seeks(), (QStringList{"seek|590.0|absolute"}));
  }
}

void TestControlsOverlay::skipButtonWithoutAutoSkip() {
  Overlay o(PlaybackExtras{{}, {marker("intro", 10000, 70000)}});
  o.play();
  o.firstFrame();
  o.clock.advance(3s);
  QVERIFY(!o.controls->showControls());
  o.at(10000);
  QVERIFY(o.controls->skipButtonVisible());
  QCOMPARE(o.controls->skipButtonLabel(), QString("Skip Intro"));
  // Hidden controls: the button goes 7 s after it appeared...
  o.clock.advance(6999ms);
  QVERIFY(o.controls->skipButtonVisible());
  o.clock.advance(1ms);
  QVERIFY(!o.controls->skipButtonVisible());
  // ...and comes back with the controls while the playhead is in the marker.
  o.controls->toggleControls();
  QVERIFY(o.controls->skipButtonVisible());
  o.clock.advance(3s);  // the next auto-hide takes it along
  QVERIFY(!o.controls->skipButtonVisible());
  // The button still skips; a guest may press it too.
  o.controls->setCanControl(false);
  QSignalSpy seeks(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  o.controls->skipMarkerPressed();
  QCOMPARE(seeks.size(), 1);
  QCOMPARE(seeks[0][0].toLongLong(), 70000);
}

void TestControlsOverlay::countdownStopsOnTapAndMarkerChanges() {
  wait(settings()->setAutoSkipIntro(true));
  Overlay o(PlaybackExtras{{}, {marker("intro", 10000, 20000), marker("intro", 30000, 40000)}});
  QSignalSpy seeks(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  o.at(10000);
  o.clock.advance(1s);
  QVERIFY(o.controls->autoSkipRunning());
  // A tap on the picture stops the countdown; the button stays, without a count.
  o.controls->toggleControls();
  QVERIFY(!o.controls->autoSkipRunning());
  QCOMPARE(o.controls->skipButtonLabel(), QString("Skip Intro"));
  o.clock.advance(10s);
  QVERIFY(seeks.isEmpty());
  // Seeking out removes the button; into another marker restarts the countdown.
  o.at(25000);
  QVERIFY(!o.controls->hasMarker());
  o.at(30000);
  QVERIFY(o.controls->autoSkipRunning());
  QCOMPARE(o.controls->skipButtonLabel(), QString("Skip Intro (5)"));
  o.at(45000);
  QVERIFY(!o.controls->autoSkipRunning());
  o.clock.advance(10s);
  QVERIFY(seeks.isEmpty());
}

void TestControlsOverlay::markerRulesAtTheEdges_data() {
  QTest::addColumn<int>("delay");
  QTest::addColumn<qint64>("position");
  QTest::addColumn<bool>("withMarkers");
  QTest::addColumn<QString>("label");     // "": no button
  QTest::addColumn<bool>("countdown");
  QTest::newRow("delay 0: no countdown") << 0 << qint64(15000) << true << "Skip Intro" << false;
  QTest::newRow("an end is outside its marker") << 5 << qint64(30000) << true << "" << false;
  QTest::newRow("the next marker of another type") << 5 << qint64(20000) << true << "Skip Credits" << false;
  QTest::newRow("overlap: the first wins") << 5 << qint64(16000) << true << "Skip Intro (5)" << true;
  QTest::newRow("no markers") << 5 << qint64(15000) << false << "" << false;
}

void TestControlsOverlay::markerRulesAtTheEdges() {
  QFETCH(int, delay);
  QFETCH(qint64, position);
  QFETCH(bool, withMarkers);
  QFETCH(QString, label);
  QFETCH(bool, countdown);
  wait(settings()->setAutoSkipIntro(true));
  wait(settings()->setAutoSkipDelay(delay));
  Overlay o(withMarkers ? PlaybackExtras{{}, {marker("intro", 10000, 20000), marker("credits", 15000, 30000)}}
                   : PlaybackExtras{});
  o.at(position);
  QCOMPARE(o.controls->skipButtonLabel(), label);
  QCOMPARE(o.controls->autoSkipRunning(), countdown);
  if (delay == 0) {
    o.clock.advance(60s);  // no automatic skip and no 7-s dismissal
    QVERIFY(o.controls->skipButtonVisible());
    QVERIFY(o.seeks().isEmpty());
  }
}

void TestControlsOverlay::desktopClickAndDoubleClick() {
  Overlay o;
  o.play();
  o.firstFrame();
  QSignalSpy visible(o.controls.get(), &PlexVideoControlsState::controlsVisibleChanged);
  // Shown: a click toggles the controls; a second within 250 ms toggles full screen too
  // (no window here, so the full-screen request is only counted through its clicks).
  o.controls->handleControlsOverlayTap(100, 100, 1280, 720);
  QVERIFY(!o.controls->showControls());
  // With click-to-play on, the click only toggles playback and leaves the controls.
  wait(settings()->setClickVideoTogglesPlayback(true));
  o.controls->loadSeekTimes();
  QTRY_VERIFY(o.controls->clickVideoTogglesPlayback());
  o.controls->toggleControls();
  o.clock.advance(300ms);
  o.controls->handleControlsOverlayTap(100, 100, 1280, 720);
  QVERIFY(o.controls->showControls());
  QTRY_COMPARE(o.propertySets("pause"), (QStringList{"yes"}));
  // A guest's click toggles the controls instead.
  o.controls->setCanControl(false);
  o.clock.advance(300ms);
  o.controls->handleControlsOverlayTap(100, 100, 1280, 720);
  QVERIFY(!o.controls->showControls());

  // The tap band (controls hidden): its single tap waits out the double-tap window.
  o.controls->setCanControl(true);
  o.play(true);
  o.controls->handleDesktopBandTap();
  QVERIFY(!o.controls->showControls());
  o.clock.advance(std::chrono::milliseconds(PlexVideoControlsState::kDoubleTapTimeoutMs));
  QVERIFY(o.controls->showControls());  // shown and playback paused
  QTRY_COMPARE(o.propertySets("pause"), (QStringList{"yes", "yes"}));
  o.controls->toggleControls();
  // Two taps in the window: no toggle at all (the full-screen toggle takes them).
  o.controls->handleDesktopBandTap();
  o.clock.advance(100ms);
  o.controls->handleDesktopBandTap();
  o.clock.advance(1s);
  QVERIFY(!o.controls->showControls());
  QCOMPARE(o.propertySets("pause").size(), 2);
}

void TestControlsOverlay::touchDoubleTapSkips() {
  Overlay o;
  o.controls->setIsMobile(true);
  o.at(300000);
  QSignalSpy seeks(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  // Two taps on different sides: two first taps, the controls toggle once 250 ms later.
  o.controls->handleTapInSkipZone(true);
  o.clock.advance(100ms);
  o.controls->handleTapInSkipZone(false);
  o.clock.advance(249ms);
  QVERIFY(o.controls->showControls());
  o.clock.advance(1ms);
  QVERIFY(!o.controls->showControls());
  QVERIFY(seeks.isEmpty());
  // A double tap on one side skips and shows the bubble.
  o.clock.advance(1s);
  o.controls->handleTapInSkipZone(true);
  o.clock.advance(100ms);
  o.controls->handleTapInSkipZone(true);
  QCOMPARE(seeks.size(), 1);
  QCOMPARE(seeks[0][0].toLongLong(), 310000);
  QCOMPARE(o.controls->accumulatedSkipSeconds(), 10);
  // A tap within 200 ms after the skip is ignored.
  o.clock.advance(150ms);
  o.controls->handleTapInSkipZone(true);
  o.clock.advance(300ms);
  QVERIFY(!o.controls->showControls());
  // Another double tap while the bubble shows stacks: 20s.
  o.controls->handleTapInSkipZone(true);
  o.clock.advance(100ms);
  o.controls->handleTapInSkipZone(true);
  QCOMPARE(seeks.size(), 2);
  QCOMPARE(o.controls->accumulatedSkipSeconds(), 20);
  QCOMPARE(o.controls->doubleTapFeedbackOpacity(), 1.0);
  o.clock.advance(1200ms);
  QCOMPARE(o.controls->doubleTapFeedbackOpacity(), 0.0);
  o.clock.advance(300ms);
  QVERIFY(!o.controls->showDoubleTapFeedback());
  QCOMPARE(o.controls->accumulatedSkipSeconds(), 0);
  // A guest's double tap skips nothing, and the pairing consumed both taps.
  o.controls->setCanControl(false);
  o.clock.advance(1s);
  o.controls->handleTapInSkipZone(false);
  o.clock.advance(100ms);
  o.controls->handleTapInSkipZone(false);
  o.clock.advance(1s);
  QCOMPARE(seeks.size(), 2);
  QVERIFY(!o.controls->showDoubleTapFeedback());
  QVERIFY(!o.controls->showControls());
  // On the shown layer: the top band toggles at once, a side zone pairs taps.
  o.controls->toggleControls();
  o.controls->handleControlsOverlayTap(500, 10, 1000, 100);
  QVERIFY(!o.controls->showControls());
}

void TestControlsOverlay::longPressPlaysAtDoubleSpeed() {
  {
    Overlay o;
    o.player->handlePropertyChange("speed", 1.5);
    o.controls->handleLongPressStart();
    QVERIFY(o.controls->showSpeedIndicator());
    o.controls->handleLongPressEnd();
    QVERIFY(!o.controls->showSpeedIndicator());
    QTRY_COMPARE(o.propertySets("speed"), (QStringList{"2.0", "1.5"}));
    // A guest's long press does nothing.
    o.controls->setCanControl(false);
    o.controls->handleLongPressStart();
    QVERIFY(!o.controls->showSpeedIndicator());
  }
  // Leaving the player during a long press restores the rate.
  Overlay o;
  o.controls->handleLongPressStart();
  o.controls.reset();
  QTRY_COMPARE(o.propertySets("speed"), (QStringList{"2.0", "1.0"}));
}

void TestControlsOverlay::chapterKeysAndActions() {
  PlexChapter c0, c1;
  c0.startTimeOffset = 0;
  c1.startTimeOffset = 100000;
  c1.title = QStringLiteral("Act Two");
  {
    Overlay o(PlaybackExtras{{c0, c1}, {}});
    QSignalSpy seeks(o.controls.get(), &PlexVideoControlsState::seekCompleted);
    o.at(50000);
    QCOMPARE(o.controls->nextChapterLabel(), QString("Act Two"));
    QCOMPARE(o.controls->previousChapterLabel(), QString("Chapter 1"));
    QCOMPARE(o.controls->onFocusKey(keyDown(Qt::Key_AudioForward)), KeyEventResult::handled);
    QCOMPARE(seeks.last()[0].toLongLong(), 100000);
    o.controls->onFocusKey(keyDown(Qt::Key_MediaPrevious));
    QCOMPARE(seeks.last()[0].toLongLong(), 0);
    // A guest's media keys only show the controls.
    o.controls->setCanControl(false);
    o.controls->toggleControls();
    o.controls->onFocusKey(keyDown(Qt::Key_MediaNext));
    QCOMPARE(seeks.size(), 2);
    QVERIFY(o.controls->showControls());
    // Choosing the version that plays does nothing.
    QSignalSpy versions(o.controls.get(), &PlexVideoControlsState::mediaVersionSwitchRequested);
    o.controls->switchMediaVersion(0);
    o.controls->switchMediaVersion(1);
    QTRY_COMPARE(versions.size(), 1);
    QCOMPARE(versions[0][0].toInt(), 1);
    QCOMPARE(versions[0][1].toLongLong(), 50000);
  }
  // Without chapters the chapter keys skip by the small step, clamped.
  Overlay o;
  QSignalSpy seeks(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  o.at(4000);
  o.controls->onFocusKey(keyDown(Qt::Key_AudioRewind));
  QCOMPARE(seeks.last()[0].toLongLong(), 0);
  o.at(595000);
  o.controls->seekToNextChapter();
  QCOMPARE(seeks.last()[0].toLongLong(), 600000);
  QTRY_COMPARE(o.seeks(), (QStringList{"seek|0.0|absolute", "seek|600.0|absolute"}));
}

void TestControlsOverlay::keysOfBothHandlers() {
  KeyboardShortcutsService keys(settings());
  wait(keys.load());
  Overlay o({}, &keys);
  QSignalSpy next(o.controls.get(), &PlexVideoControlsState::nextRequested);
  o.controls->setHasNext(true);
  // Navigation off, desktop: Space acts once, through the window handler; the focus handler
  // takes it without acting.
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_Space, PhysicalKeys::space)));
  QCOMPARE(o.controls->onFocusKey(keyDown(Qt::Key_Space, PhysicalKeys::space)), KeyEventResult::handled);
  QTRY_COMPARE(o.propertySets("pause"), (QStringList{"no"}));
  // Holding a hot key acts once: repeats are consumed without action.
  o.at(100000);
  o.controls->onFocusKey(keyDown(Qt::Key_Right, PhysicalKeys::arrowRight));
  o.controls->onFocusKey(keyOf(Qt::Key_Right, KeyEventKind::repeat, PhysicalKeys::arrowRight));
  o.controls->onFocusKey(keyOf(Qt::Key_Right, KeyEventKind::up, PhysicalKeys::arrowRight));
  QTRY_COMPARE(o.seeks(), (QStringList{"seek|110.0|absolute"}));
  // Chapter hot keys play the next item; a guest may use them (the screen gives none then).
  o.controls->onFocusKey(keyDown(Qt::Key_N, PhysicalKeys::letter('N')));
  QCOMPARE(next.size(), 1);
  // The skip-marker hot key without a marker: nothing.
  QCOMPARE(o.controls->onFocusKey(keyDown(Qt::Key_Return, PhysicalKeys::enter)), KeyEventResult::handled);
  // Navigation on: arrows on hidden controls only show them.
  wait(settings()->setVideoPlayerNavigationEnabled(true));
  o.controls->loadSeekTimes();
  QTRY_VERIFY(o.controls->videoPlayerNavigationEnabled());
  o.controls->toggleControls();
  QVERIFY(!o.controls->showControls());
  o.controls->onFocusKey(keyDown(Qt::Key_Left, PhysicalKeys::arrowLeft));
  QVERIFY(o.controls->showControls());
  QCOMPARE(o.seeks().size(), 1);
  // ...and the window handler stays out of it.
  QVERIFY(!o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_Space, PhysicalKeys::space)));
}

void TestControlsOverlay::escapeKeyDownNeverLeavesThroughTheWindowHandler() {
  KeyboardShortcutsService keys(settings());
  wait(keys.load());
  Overlay o({}, &keys);
  QSignalSpy back(o.controls.get(), &PlexVideoControlsState::backRequested);
  // Focus outside the overlay (a sheet): Escape's down, repeat and up pass the window handler.
  for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::up})
    QVERIFY(!o.controls->handleGlobalKeyEvent(keyOf(Qt::Key_Escape, kind, PhysicalKeys::escape)));
  QVERIFY(!o.controls->handleGlobalKeyEvent(keyOf(Qt::Key_Back, KeyEventKind::down)));
  QCOMPARE(back.size(), 0);
  // Other hot keys still work from outside the overlay.
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_M, PhysicalKeys::letter('M'))));
  QTRY_COMPARE(o.propertySets("volume"), (QStringList{"0.0"}));
  // Through the overlay's own node, back acts on the key-up.
  QCOMPARE(o.controls->onFocusKey(keyOf(Qt::Key_Escape, KeyEventKind::down)), KeyEventResult::handled);
  QCOMPARE(back.size(), 0);
  o.controls->onFocusKey(keyOf(Qt::Key_Escape, KeyEventKind::up));
  QCOMPARE(back.size(), 1);
}

// While a sheet of the bars shows, the controls stay up and the window handler leaves the keys
// to the sheet (its arrows move within it), play/pause alone still acting; once it has closed,
// auto-hide and the hot keys are back.
void TestControlsOverlay::anOpenSheetKeepsTheControlsAndTheKeys() {
  KeyboardShortcutsService keys(settings());
  wait(keys.load());
  Overlay o({}, &keys);
  o.firstFrame();
  o.play();
  o.controls->sheetOpened();
  o.clock.advance(10s);
  QVERIFY(o.controls->showControls());
  for (const auto& [key, physical] : {std::pair{Qt::Key_Down, PhysicalKeys::arrowDown},
                                      std::pair{Qt::Key_Right, PhysicalKeys::arrowRight},
                                      std::pair{Qt::Key_M, PhysicalKeys::letter('M')}})
    QVERIFY(!o.controls->handleGlobalKeyEvent(keyDown(key, physical)));
  QVERIFY(!o.controls->handleGlobalKeyEvent(keyOf(Qt::Key_Space, KeyEventKind::up, PhysicalKeys::space)));
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_Space, PhysicalKeys::space)));
  QTRY_COMPARE(o.propertySets("pause"), (QStringList{"yes"}));
  QVERIFY(o.propertySets("volume").isEmpty());
  QVERIFY(o.seeks().isEmpty());
  // Playing on while it shows: still no auto-hide.
  o.play();
  o.clock.advance(10s);
  QVERIFY(o.controls->showControls());

  o.controls->sheetClosed();
  QVERIFY(!o.controls->sheetOpen());
  o.clock.advance(3s);
  QVERIFY(!o.controls->showControls());
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_M, PhysicalKeys::letter('M'))));
  QTRY_COMPARE(o.propertySets("volume"), (QStringList{"0.0"}));
}

// A seek by hot key is reported as the controls' own seeks are: a watch-together session passes
// it on to the other peers.
void TestControlsOverlay::hotKeySeekIsReported() {
  KeyboardShortcutsService keys(settings());
  wait(keys.load());
  Overlay o({}, &keys);
  o.firstFrame();
  o.play();
  QSignalSpy reported(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_Right, PhysicalKeys::arrowRight)));
  QTRY_COMPARE(o.seeks().size(), 1);
  QCOMPARE(reported.size(), 1);
  QCOMPARE(o.seeks().first(),
           QStringLiteral("seek|%1|absolute").arg(double(reported[0][0].toLongLong()) / 1000.0, 0, 'f', 1));
}

// A guest of a host-only watch-together session: neither the keys nor the hot keys play,
// pause, seek or change the speed (the buttons are disabled already); volume still acts.
void TestControlsOverlay::aGuestWithoutControlLeavesPlaybackAlone() {
  KeyboardShortcutsService keys(settings());
  wait(keys.load());
  Overlay o({}, &keys);
  o.firstFrame();
  o.play();
  o.at(100000);
  o.controls->setCanControl(false);
  QSignalSpy reported(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  const QList<ControlsKey> playbackKeys{keyDown(Qt::Key_Space, PhysicalKeys::space),
                                        keyDown(Qt::Key_MediaTogglePlayPause),
                                        keyDown(Qt::Key_Right, PhysicalKeys::arrowRight),
                                        keyDown(Qt::Key_Left, PhysicalKeys::arrowLeft, Qt::ShiftModifier),
                                        keyDown(Qt::Key_Right, PhysicalKeys::arrowRight, Qt::ControlModifier),
                                        keyDown(Qt::Key_Equal, PhysicalKeys::equal),
                                        keyDown(Qt::Key_R, PhysicalKeys::letter('R')),
                                        keyDown(Qt::Key_AudioForward)};
  for (const ControlsKey& key : playbackKeys) {
    o.controls->handleGlobalKeyEvent(key);
    o.controls->onFocusKey(key);
  }
  // Select on the video with the controls hidden.
  o.clock.advance(3s);
  o.controls->onFocusKey(keyDown(Qt::Key_Return, PhysicalKeys::enter));
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_M, PhysicalKeys::letter('M'))));
  QTRY_COMPARE(o.propertySets("volume"), (QStringList{"0.0"}));
  QVERIFY(o.propertySets("pause").isEmpty());
  QVERIFY(o.propertySets("speed").isEmpty());
  QVERIFY(o.seeks().isEmpty());
  QCOMPARE(reported.size(), 0);
  // Given control, the same Space acts.
  o.controls->setCanControl(true);
  QVERIFY(o.controls->handleGlobalKeyEvent(keyDown(Qt::Key_Space, PhysicalKeys::space)));
  QTRY_COMPARE(o.propertySets("pause"), (QStringList{"yes"}));
}

void TestControlsOverlay::backKeyLeavesFullScreenFirst() {
  Overlay o;
  QSignalSpy back(o.controls.get(), &PlexVideoControlsState::backRequested);
  o.firstFrame();
  o.play();
  o.clock.advance(3s);
  QVERIFY(!o.controls->showControls());
  // Hidden controls: back shows them; shown: back leaves.
  o.controls->onFocusKey(keyOf(Qt::Key_Escape, KeyEventKind::down));
  o.controls->onFocusKey(keyOf(Qt::Key_Escape, KeyEventKind::up));
  QVERIFY(o.controls->showControls());
  QCOMPARE(back.size(), 0);
  o.controls->onFocusKey(keyOf(LogicalKeys::gameButtonB, KeyEventKind::down));
  o.controls->onFocusKey(keyOf(LogicalKeys::gameButtonB, KeyEventKind::up));
  QCOMPARE(back.size(), 1);
}

void TestControlsOverlay::timelineKeysAndDragSeeks() {
  Overlay o;
  DesktopVideoControlsState bar;
  bar.setControls(o.controls.get());
  o.player->handlePropertyChange("duration", 7200.0);
  o.at(3600000);
  // Arrow right on the focused timeline: 15 s, then 22.5 s per repeat, through the throttle.
  QCOMPARE(bar.timelineKey(Qt::Key_Right, KeyEventKind::down), KeyEventResult::handled);
  QTRY_COMPARE(o.seeks(), (QStringList{"seek|3615.0|absolute"}));
  bar.timelineKey(Qt::Key_Right, KeyEventKind::repeat);
  o.clock.advance(200ms);
  QTRY_COMPARE(o.seeks().size(), 2);
  QCOMPARE(o.seeks()[1], QString("seek|3622.5|absolute"));
  bar.timelineKey(Qt::Key_Right, KeyEventKind::up);
  QCOMPARE(bar.timelineRepeatCount(), 0);
  // A guest: consumed, nothing sought.
  o.controls->setCanControl(false);
  o.clock.advance(1s);
  QCOMPARE(bar.timelineKey(Qt::Key_Left, KeyEventKind::down), KeyEventResult::handled);
  o.clock.advance(1s);
  QCOMPARE(o.seeks().size(), 2);
  // A drag: throttled steps, then the final seek is reported.
  o.controls->setCanControl(true);
  QSignalSpy reported(o.controls.get(), &PlexVideoControlsState::seekCompleted);
  TimelineSliderState slider;
  slider.setClock(&o.clock);
  slider.setControls(o.controls.get());
  slider.setWidth(448);
  slider.drag(1000000);
  slider.drag(1100000);
  slider.dragEnd(1200000.7);
  QCOMPARE(reported.size(), 1);
  QCOMPARE(reported[0][0].toLongLong(), 1200000);
  QTRY_COMPARE(o.seeks().mid(2), (QStringList{"seek|1000.0|absolute", "seek|1200.0|absolute"}));
}

void TestControlsOverlay::volumeControlSteps() {
  wait(settings()->setMaxVolume(200));
  Overlay o;
  DesktopVideoControlsState bar;
  bar.setControls(o.controls.get());
  VolumeControlState volume;
  volume.setControls(o.controls.get());
  volume.setBar(&bar);
  volume.load();
  QTRY_COMPARE(volume.maxVolume(), 200);
  QCOMPARE(volume.markLeft(), 49.0);
  o.player->handlePropertyChange("volume", 60.0);
  // Mute, then unmute to 100 (not 60).
  volume.toggleMute();
  QTRY_COMPARE(o.propertySets("volume"), (QStringList{"0.0"}));
  o.player->handlePropertyChange("volume", 0.0);
  QVERIFY(volume.muted());
  volume.toggleMute();
  QTRY_COMPARE(o.propertySets("volume").last(), QString("100.0"));
  QTRY_COMPARE(settings()->getVolume(), 100.0);
  // A drag sends every value and stores only the last.
  volume.drag(40);
  volume.drag(55);
  volume.dragEnd(70);
  QTRY_COMPARE(o.propertySets("volume").mid(2), (QStringList{"40.0", "55.0", "70.0"}));
  QTRY_COMPARE(settings()->getVolume(), 70.0);
  o.player->handlePropertyChange("volume", 198.0);
  // Adjust mode: arrows step by 5 up to the maximum; letters are dropped; up leaves.
  // Not adjusting: the arrow is the bar's (a focus move), the volume stays.
  const int sent = o.propertySets("volume").size();
  QCOMPARE(volume.onKey(Qt::Key_Right, KeyEventKind::down), KeyEventResult::handled);
  QCOMPARE(o.propertySets("volume").size(), sent);
  volume.enterAdjustMode();
  QCOMPARE(volume.onKey(Qt::Key_Right, KeyEventKind::down), KeyEventResult::handled);
  QTRY_COMPARE(o.propertySets("volume").last(), QString("200.0"));
  QCOMPARE(volume.onKey(Qt::Key_A, KeyEventKind::down), KeyEventResult::handled);
  QVERIFY(volume.adjustMode());
  QCOMPARE(volume.onKey(Qt::Key_Up, KeyEventKind::down), KeyEventResult::handled);
  QVERIFY(!volume.adjustMode());
  // The wheel: one notch down is 5 points.
  o.player->handlePropertyChange("volume", 50.0);
  volume.wheel(-120, 0);
  QTRY_COMPARE(o.propertySets("volume").last(), QString("45.0"));
}

void TestControlsOverlay::timelineShowsTheThumbnailAtAPosition() {
  Overlay o;
  BifThumbnailService service;
  wait(service.loadBytes(bif_fixture::build({0, 10, 20, 30})));
  QVERIFY(service.isAvailable());
  o.controls->setThumbnailService(&service);
  TimelineSliderState slider;
  slider.setClock(&o.clock);
  slider.setControls(o.controls.get());
  slider.setWidth(648);  // track 600 px for 600 s
  // Hovering at 25 s shows the still of 20 s in a 160-px box.
  slider.hover(24 + 25);
  QCOMPARE(slider.labelText(), QString("0:25"));
  QCOMPARE(QByteArray::fromBase64(slider.thumbnailUrl().mid(23).toLatin1()), bif_fixture::image(2));
  QCOMPARE(slider.labelBoxLeft(), 0.0);
  slider.hover(24 + 600);
  QCOMPARE(slider.labelBoxLeft(), 648.0 - 160);
  slider.hoverExit();
  QVERIFY(!slider.labelVisible());
  // Key seeks on the focused timeline show the label for 800 ms after the last jump; normal
  // playback does not.
  o.at(100000);
  slider.setKeyboardFocused(true);
  o.at(100400);
  QVERIFY(!slider.keyPreview());
  o.at(110400);
  QVERIFY(slider.keyPreview());
  o.clock.advance(300ms);
  o.at(120400);
  o.clock.advance(799ms);
  QVERIFY(slider.keyPreview());
  QCOMPARE(slider.labelText(), QString("2:00"));
  o.clock.advance(1ms);
  QVERIFY(!slider.labelVisible());
}

void TestControlsOverlay::extrasWithoutServerAreLoggedAndEmpty() {
  ScriptedPlayerHost host;
  PlayerNative player(host.messenger(), nullptr);
  PlexVideoControlsState controls;
  PlexMetadata item;
  item.ratingKey = QStringLiteral("42");
  controls.setMetadata(item);
  controls.setKeyboardService(nullptr);
  controls.setPlayer(&player);
  controls.start();
  QTRY_VERIFY(logged("_loadPlaybackExtras failed"));
  QVERIFY(!controls.chaptersLoaded());
  QVERIFY(controls.chapterTicks().isEmpty());
}

QTEST_MAIN(TestControlsOverlay)
#include "test_controls_overlay.moc"
