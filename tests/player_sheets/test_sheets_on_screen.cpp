// The track row and its sheets on the real player screen: the application in the host's
// window with real libmpv, an episode with chapters and two versions from a fake media server
// streaming a generated clip. The row stands in the desktop bar; each button opens its sheet
// by keys, by gamepad and by pointer; the sheet takes the keys, Escape's key-up closes only
// the sheet and the focus comes back; choices act on the playing clip. Screenshots of every
// sheet and of the statistics panel over the video, dark and light, at two window sizes.
#include "focus/back_key.h"
#include "focus/input_mode_tracker.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "providers/theme_provider.h"
#include "screens/player/controls/desktop_video_controls_state.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "screens/player/video_player_screen.h"
#include "services/gamepad_service.h"
#include "services/settings_service.h"

#include "player_screen_app.h"
#include "next_frame.h"
#include "wait_task.h"

#include <QDir>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>

using player_testing::findItem;
using player_testing::PlayerScreenApp;
using testing_support::FakePlexServer;
using namespace std::chrono_literals;

namespace {
constexpr int kWait = PlayerScreenApp::kWait;
const QString kShots = QStringLiteral(ORBEL_ARTIFACT_DIR);

nlohmann::json episodeJson() {
  auto e = FakePlexServer::episode(QStringLiteral("61"), "20", "10", 1);
  e["title"] = "Pilot";
  e["grandparentTitle"] = "Show";
  e["duration"] = 10000;
  // The clip's tracks as the server lists them: English audio chosen, subtitles off.
  const auto streams = nlohmann::json::array({FakePlexServer::audioStream(1, "eng", true),
                                              FakePlexServer::audioStream(2, "ger"),
                                              FakePlexServer::subtitleStream(3, "eng")});
  e["Media"] = nlohmann::json::array({FakePlexServer::media(1061, 2061, streams), FakePlexServer::media(1062, 2062, streams)});
  e["Media"][0]["videoResolution"] = "1080";
  e["Media"][1]["videoResolution"] = "4k";
  e["Chapter"] = nlohmann::json::array({FakePlexServer::chapter(1, 1, 0, 3000, "Opening"),
                                        FakePlexServer::chapter(2, 2, 3000, 6000, "The Chase"),
                                        FakePlexServer::chapter(3, 3, 6000, 10000, "Finale")});
  return e;
}

// The row's sheets and the row of each that takes the first focus.
const QList<std::pair<QString, QString>> kSheets{{"settings", "speedRow"},
                                                 {"audio", "trackRow_0"},
                                                 {"subtitles", "trackRow_0"},
                                                 {"chapters", "chapter_0"},
                                                 {"versions", "version_0"}};

bool isInside(QQuickItem* item, QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}
}  // namespace

class TestSheetsOnScreen : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void rowInTheBarOpensEachSheetByKeys();
  void audioSheetByGamepad();
  void subtitleSheetByPointerKeepsTheHotKeysOut();
  void settingsActOnPlaybackAndShowTheStatistics();
  void chapterAndVersionSheets();
  void backKeyAroundTheSheets();
  void screenshots();

 private:
  // The page's tree, then the window's (where the sheets rise).
  QQuickItem* item(const QString& name) const {
    if (QQuickItem* found = findItem(app_.page(), name)) return found;
    return findItem(root(), name);
  }
  QQuickItem* root() const {
    QQuickItem* top = app_.window()->contentItem();
    while (top->parentItem()) top = top->parentItem();
    return top;
  }
  QQuickItem* button(const QString& kind) const { return item(QStringLiteral("trackControl_") + kind); }
  // The frame of the open sheet, or null.
  QQuickItem* openSheet() const;
  bool sheetHasFocus() const {
    QQuickItem* frame = openSheet();
    return frame && isInside(app_.window()->activeFocusItem(), frame);
  }
  void key(int k) { QTest::keyClick(app_.window(), Qt::Key(k)); }
  // One key event to the window as the platform sends it (a held key's presses are repeats).
  void send(QEvent::Type type, int k, bool autoRepeat = false) {
    QKeyEvent event(type, k, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(app_.window(), &event);
  }
  // With the controls hidden, a back key that reaches them shows them (and does nothing else).
  // Hidden, and still hidden two frames later: a sheet that has just closed hands the focus
  // back to its opener a frame or two late on a busy machine, and a focused control shows the
  // controls again.
  void hideControls() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      controls_->hideControlsFromKeyboard();
      QTRY_VERIFY(!controls_->showControls());
      QVERIFY(nextFrame(app_.window()) && nextFrame(app_.window()));
      if (!controls_->showControls()) return;
      qInfo("the controls came back after being hidden; hiding them again");
    }
    QFAIL("the controls keep coming back after being hidden");
  }
  void click(QQuickItem* target) {
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(app_.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Keyboard focus on a button of the row, walked to from play/pause by arrow keys.
  void focusButtonByKeys(const QString& kind);
  // Escape's key-down leaves the sheet open and the player in place; its key-up closes the
  // sheet alone.
  void closeByEscape();
  void setNavigation(bool on);
  QString property(const QString& name) { return wait(player_->getProperty(name)).value_or(QString()); }
  void shoot(const QString& name);

  PlayerScreenApp app_;
  VideoPlayerScreenState* screen_ = nullptr;
  PlexVideoControlsState* controls_ = nullptr;
  Player* player_ = nullptr;
};

QQuickItem* TestSheetsOnScreen::openSheet() const {
  QList<QQuickItem*> frames;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
    if (at->objectName() == QLatin1String("sheetFrame") && at->isVisible()) frames << at;
    for (QQuickItem* child : at->childItems()) collect(child);
  };
  collect(root());
  return frames.value(0);
}

void TestSheetsOnScreen::initTestCase() {
  QDir().mkpath(kShots);
  app_.start({episodeJson()});
  if (QTest::currentTestFailed()) return;
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setVideoPlayerNavigationEnabled(true));
  wait(settings->setShowPerformanceOverlay(false));
  wait(settings->setDefaultPlaybackSpeed(1.0));

  QVERIFY(app_.open(episodeJson()));
  screen_ = app_.screen();
  player_ = screen_->player();
  QQuickItem* overlay = item(QStringLiteral("playerControlsOverlay"));
  QVERIFY(overlay);
  controls_ = overlay->property("controls").value<PlexVideoControlsState*>();
  QVERIFY(controls_);
  controls_->setClock(&app_.clock());
  // Paused, the controls stay up.
  wait(player_->pause());
  QTRY_VERIFY_WITH_TIMEOUT(controls_->settingsLoaded() && controls_->chaptersLoaded(), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(player_->state().tracks.audio.size(), 2, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(screen_->availableVersions().size() == 2, kWait);
  QVERIFY(controls_->showControls());
}

void TestSheetsOnScreen::cleanupTestCase() { app_.stop(); }

void TestSheetsOnScreen::setNavigation(bool on) {
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setVideoPlayerNavigationEnabled(on));
  controls_->loadSeekTimes();
  QTRY_COMPARE(controls_->videoPlayerNavigationEnabled(), on);
}

void TestSheetsOnScreen::focusButtonByKeys(const QString& kind) {
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  QQuickItem* target = button(kind);
  QVERIFY2(target && target->isVisible(), qPrintable(kind));
  controls_->desktopControls()->requestPlayPauseFocus();
  QTRY_VERIFY(item(QStringLiteral("transport3"))->hasActiveFocus());
  // Right walks the transport buttons, the volume, then the row; it stops at the row's end.
  for (int step = 0; step < 16 && !target->hasActiveFocus(); ++step) key(Qt::Key_Right);
  QVERIFY2(target->hasActiveFocus(), qPrintable(kind));
}

void TestSheetsOnScreen::closeByEscape() {
  QVERIFY(openSheet());
  QTest::keyPress(app_.window(), Qt::Key_Escape);
  QVERIFY(openSheet());
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
  QTest::keyRelease(app_.window(), Qt::Key_Escape);
  QTRY_VERIFY(!openSheet());
  QTRY_VERIFY(!controls_->sheetOpen());
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
  QCOMPARE(app_.screen(), screen_);
}

void TestSheetsOnScreen::shoot(const QString& name) {
  if (QQuickItem* frame = openSheet(); frame && frame->parentItem()) QTRY_COMPARE(frame->parentItem()->opacity(), 1.0);
  QVERIFY(app_.window()->grabWindow().save(kShots + "/" + name + ".png"));
}

// The row stands at the right end of the desktop bar with every button of this item, in
// order; Enter on each opens its sheet with the keys in it; Escape's key-up closes it and the
// focus returns to the button (after the settings sheet, the reloaded settings put it on
// play/pause, as after every settings reload with navigation on).
void TestSheetsOnScreen::rowInTheBarOpensEachSheetByKeys() {
  QQuickItem* row = item(QStringLiteral("trackControls"));
  QVERIFY(row && row->isVisible());
  const QStringList kinds{"settings", "audio", "subtitles", "chapters", "versions", "fit", "alwaysOnTop", "fullscreen"};
  qreal lastX = -1;
  for (const QString& kind : kinds) {
    QQuickItem* b = button(kind);
    QVERIFY2(b && b->isVisible(), qPrintable(kind));
    const qreal x = b->mapToScene(QPointF()).x();
    QVERIFY2(x > lastX, qPrintable(kind));
    lastX = x;
  }
  QVERIFY(lastX > app_.window()->width() * 0.6);

  for (const auto& [kind, firstRow] : kSheets) {
    focusButtonByKeys(kind);
    if (QTest::currentTestFailed()) return;
    const double volume = player_->state().volume;
    key(Qt::Key_Return);
    QTRY_VERIFY2(sheetHasFocus(), qPrintable(kind));
    QVERIFY(controls_->sheetOpen());
    QTRY_VERIFY2(item(firstRow) && item(firstRow)->hasActiveFocus(), qPrintable(kind));
    // Arrows move within the sheet and reach nothing else.
    key(Qt::Key_Down);
    QVERIFY2(sheetHasFocus(), qPrintable(kind));
    QVERIFY2(!item(firstRow)->hasActiveFocus(), qPrintable(kind));
    QCOMPARE(player_->state().volume, volume);
    closeByEscape();
    if (kind == QLatin1String("settings"))
      QTRY_VERIFY(item(QStringLiteral("transport3"))->hasActiveFocus());
    else
      QTRY_VERIFY2(button(kind)->hasActiveFocus(), qPrintable(kind));
    QVERIFY(controls_->showControls());
  }
}

// A gamepad walks the same way: A opens the audio sheet on its button, the d-pad moves to the
// second track, A picks it: the player switches and the screen remembers it on the server.
void TestSheetsOnScreen::audioSheetByGamepad() {
  focusButtonByKeys(QStringLiteral("audio"));
  if (QTest::currentTestFailed()) return;
  GamepadService pad;
  pad.now = [] { return qint64(0); };
  app_.server().clearRequests();
  pad.handleButton(GamepadButton::a, true);
  pad.handleButton(GamepadButton::a, false);
  QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("trackRow_0")) && item(QStringLiteral("trackRow_0"))->hasActiveFocus(), kWait);
  pad.handleButton(GamepadButton::dpadDown, true);
  pad.handleButton(GamepadButton::dpadDown, false);
  QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("trackRow_1"))->hasActiveFocus(), kWait);
  pad.handleButton(GamepadButton::a, true);
  pad.handleButton(GamepadButton::a, false);
  QTRY_VERIFY_WITH_TIMEOUT(!openSheet(), kWait);
  // (Without a sound device here libmpv drops the track again once selected, so the player's
  // own selection and the server's record are what show the choice.)
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().track.audio && player_->state().track.audio->id == QLatin1String("2"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("audio"))->hasActiveFocus(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!app_.server().requestsTo(QStringLiteral("/library/parts/2061")).isEmpty(), kWait);
  QCOMPARE(app_.server().requestsTo(QStringLiteral("/library/parts/2061")).last().query().queryItemValue("audioStreamID"),
           QStringLiteral("2"));

  // B closes an open sheet alone.
  pad.handleButton(GamepadButton::a, true);
  pad.handleButton(GamepadButton::a, false);
  QTRY_VERIFY_WITH_TIMEOUT(sheetHasFocus(), kWait);
  pad.handleButton(GamepadButton::b, true);
  pad.handleButton(GamepadButton::b, false);
  QTRY_VERIFY_WITH_TIMEOUT(!openSheet(), kWait);
  QCOMPARE(app_.screen(), screen_);
  QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("audio"))->hasActiveFocus(), kWait);
}

// With navigation off the arrows are hot keys (volume, seeking); while a sheet opened by the
// pointer shows they belong to the sheet. Space still pauses and resumes without taking the
// focus from the sheet. The "Off" row turns the clip's subtitles off.
void TestSheetsOnScreen::subtitleSheetByPointerKeepsTheHotKeysOut() {
  setNavigation(false);
  const double volume = player_->state().volume;
  click(button(QStringLiteral("subtitles")));
  QTRY_VERIFY(openSheet());
  QVERIFY(controls_->sheetOpen());
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  key(Qt::Key_Down);
  key(Qt::Key_Up);
  QTRY_VERIFY(sheetHasFocus());
  QCOMPARE(player_->state().volume, volume);
  key(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().playing, kWait);
  key(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!player_->state().playing, kWait);
  QVERIFY(sheetHasFocus());
  QVERIFY(controls_->showControls());
  click(item(QStringLiteral("trackRow_0")));  // "Off"
  QTRY_VERIFY(!openSheet());
  QTRY_COMPARE_WITH_TIMEOUT(property(QStringLiteral("sid")), QStringLiteral("no"), kWait);
  // Out of the sheet, the arrows are hot keys again.
  key(Qt::Key_Down);
  QTRY_COMPARE_WITH_TIMEOUT(player_->state().volume, volume - 10, kWait);
  key(Qt::Key_Up);
  QTRY_COMPARE_WITH_TIMEOUT(player_->state().volume, volume, kWait);
  setNavigation(true);
}

// The settings sheet acts on the playing clip and stores its choice: 2.00x by keys sets the
// rate and the default speed and closes; the statistics switch, once the sheet has closed,
// brings the panel filled from the player.
void TestSheetsOnScreen::settingsActOnPlaybackAndShowTheStatistics() {
  SettingsService* settings = wait(SettingsService::getInstance());
  focusButtonByKeys(QStringLiteral("settings"));
  if (QTest::currentTestFailed()) return;
  key(Qt::Key_Return);
  QTRY_VERIFY(item(QStringLiteral("speedRow")) && item(QStringLiteral("speedRow"))->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(item(QStringLiteral("speed_0.50x")) && item(QStringLiteral("speed_0.50x"))->hasActiveFocus());
  QQuickItem* twice = item(QStringLiteral("speed_2.00x"));
  QVERIFY(twice);
  for (int i = 0; i < 8 && !twice->hasActiveFocus(); ++i) key(Qt::Key_Down);
  QVERIFY(twice->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(!openSheet());
  QTRY_COMPARE_WITH_TIMEOUT(player_->state().rate, 2.0, kWait);
  QTRY_COMPARE(settings->getDefaultPlaybackSpeed(), 2.0);
  wait(player_->setRate(1.0));

  QVERIFY(!item(QStringLiteral("stat_Codec")));
  focusButtonByKeys(QStringLiteral("settings"));
  if (QTest::currentTestFailed()) return;
  key(Qt::Key_Return);
  QQuickItem* stats = nullptr;
  QTRY_VERIFY((stats = item(QStringLiteral("performanceOverlayRow"))) && item("speedRow")->hasActiveFocus());
  for (int i = 0; i < 16 && !stats->hasActiveFocus(); ++i) key(Qt::Key_Down);
  QVERIFY(stats->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(settings->getShowPerformanceOverlay());
  QVERIFY(!item(QStringLiteral("stat_Codec")));  // the panel follows once the sheet has closed
  closeByEscape();
  QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("stat_Codec")) &&
                               item(QStringLiteral("stat_Codec"))->property("text").toString().contains("H.264"),
                           kWait);
  QTRY_VERIFY(item(QStringLiteral("stat_Resolution"))->property("text").toString().contains("160x120"));
  // The panel lies below the header: the back button and the title stay clear of it.
  const auto sceneRect = [](QQuickItem* at) { return at->mapRectToScene(QRectF(0, 0, at->width(), at->height())); };
  const QRectF panel = sceneRect(item(QStringLiteral("performanceOverlay")));
  for (const char* name : {"playerBackButton", "headerTitle", "headerSubtitle"}) {
    QQuickItem* part = item(QString::fromLatin1(name));
    QVERIFY2(part && !panel.intersects(sceneRect(part)), name);
  }
  QVERIFY(panel.top() < app_.window()->height() / 2);

  // Reopened, the menu shows its first row again, focused (it was scrolled to the last one).
  focusButtonByKeys(QStringLiteral("settings"));
  if (QTest::currentTestFailed()) return;
  key(Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(item("speedRow")->hasActiveFocus(), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("settingsMenu"))->property("contentY").toReal(), 0.0, kWait);
  closeByEscape();
}

// A chapter seeks to its start and closes; the playing version closes and changes nothing.
void TestSheetsOnScreen::chapterAndVersionSheets() {
  focusButtonByKeys(QStringLiteral("chapters"));
  if (QTest::currentTestFailed()) return;
  key(Qt::Key_Return);
  QTRY_VERIFY(item(QStringLiteral("chapter_0")) && item(QStringLiteral("chapter_0"))->hasActiveFocus());
  key(Qt::Key_Down);
  QTRY_VERIFY(item(QStringLiteral("chapter_1"))->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(!openSheet());
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(player_->state().position.count() - 3000) < 300, kWait);
  QTRY_VERIFY(button(QStringLiteral("chapters"))->hasActiveFocus());

  focusButtonByKeys(QStringLiteral("versions"));
  if (QTest::currentTestFailed()) return;
  key(Qt::Key_Return);
  QTRY_VERIFY(item(QStringLiteral("version_0")) && item(QStringLiteral("version_0"))->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(!openSheet());
  QCoreApplication::processEvents();
  QCOMPARE(app_.screen(), screen_);
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
}

// The back key around the sheets: held, it closes a sheet once at its release and goes no
// further. A sheet closed by a selection or by the pointer leaves the next back press to act
// at once (a pointer user has no dead press); only a back key still held as it closed has its
// release swallowed, and that release ends the swallowing.
void TestSheetsOnScreen::backKeyAroundTheSheets() {
  const auto stillHere = [this] {
    return app_.screen() == screen_ && AppNavigator::instance().currentRouteName() == QLatin1String("/player") &&
           !screen_->isExiting();
  };
  focusButtonByKeys(QStringLiteral("audio"));
  if (QTest::currentTestFailed()) return;
  key(Qt::Key_Return);
  QTRY_VERIFY(item(QStringLiteral("trackRow_0")) && item(QStringLiteral("trackRow_0"))->hasActiveFocus());
  send(QEvent::KeyPress, Qt::Key_Escape);
  for (int i = 0; i < 5; ++i) send(QEvent::KeyPress, Qt::Key_Escape, true);
  QVERIFY(sheetHasFocus());
  send(QEvent::KeyRelease, Qt::Key_Escape);
  QTRY_VERIFY(!openSheet());
  QTRY_VERIFY(button(QStringLiteral("audio"))->hasActiveFocus());
  QVERIFY(stillHere());
  QVERIFY(controls_->showControls());

  // Closed by a selection (the chosen track, by Enter): the next Escape reaches the controls.
  key(Qt::Key_Return);
  QTRY_VERIFY(item(QStringLiteral("trackRow_0")) && item(QStringLiteral("trackRow_0"))->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(!openSheet());
  QTRY_VERIFY(!controls_->sheetOpen());
  hideControls();
  key(Qt::Key_Escape);
  QTRY_VERIFY(controls_->showControls());
  QVERIFY(stillHere());

  // Closed by a click on its close button, nothing held: the same.
  click(button(QStringLiteral("subtitles")));
  QTRY_VERIFY(openSheet());
  click(findItem(openSheet(), QStringLiteral("sheetCloseButton")));
  QTRY_VERIFY(!openSheet());
  QTRY_VERIFY(!controls_->sheetOpen());
  hideControls();
  key(Qt::Key_Escape);
  QTRY_VERIFY(controls_->showControls());
  QVERIFY(stillHere());

  // Closed by the pointer while Escape is held: that release goes nowhere; the next press acts.
  click(button(QStringLiteral("subtitles")));
  QTRY_VERIFY(openSheet());
  send(QEvent::KeyPress, Qt::Key_Escape);
  click(findItem(openSheet(), QStringLiteral("sheetCloseButton")));
  QTRY_VERIFY(!openSheet());
  QTRY_VERIFY(!controls_->sheetOpen());
  hideControls();
  send(QEvent::KeyRelease, Qt::Key_Escape);
  QVERIFY(!controls_->showControls());
  QVERIFY(stillHere());
  // That release ended the swallowing: the next press acts.
  QVERIFY(!BackKeyUpSuppressor::suppressing);
  controls_->showControlsWithFocus();
}

// Every sheet over the video with the statistics panel beside it, dark and light, at
// 1280 x 720 and 1920 x 1080.
void TestSheetsOnScreen::screenshots() {
  ThemeProvider* theme = MainAppState::instance().themeProvider();
  for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
    app_.window()->resize(size);
    QTRY_COMPARE(app_.window()->contentItem()->size(), QSizeF(size));
    for (const char* mode : {"dark", "light"}) {
      theme->setThemeModeByName(QString::fromLatin1(mode));
      for (const auto& [kind, firstRow] : kSheets) {
        focusButtonByKeys(kind);
        if (QTest::currentTestFailed()) return;
        key(Qt::Key_Return);
        QTRY_VERIFY(item(firstRow) && item(firstRow)->hasActiveFocus());
        shoot(QStringLiteral("%1_%2_%3").arg(kind, QString::fromLatin1(mode)).arg(size.width()));
        closeByEscape();
      }
    }
  }
  theme->setThemeModeByName(QStringLiteral("dark"));
  app_.window()->resize(1280, 720);
}

QTEST_MAIN(TestSheetsOnScreen)
#include "test_sheets_on_screen.moc"
