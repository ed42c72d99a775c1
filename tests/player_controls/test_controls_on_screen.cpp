// The controls overlay on the real player screen, in the application's window with real
// libmpv, against a fake account service and a fake media server on 127.0.0.1 that streams a
// generated clip with an intro marker: the default hot keys reach the screen's player, the
// skip-intro button shows and the skip-marker key skips, and Escape leaves the player. What the
// settings page changes (a hot key, the subtitle colour, an mpv option) acts in the next player.
#include "main/app_navigator.h"
#include "mpv/player.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "screens/player/video_player_screen.h"
#include "models/hotkey.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/settings_service.h"

#include "player_screen_app.h"
#include "wait_task.h"

#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>

using player_testing::findItem;
using player_testing::PlayerScreenApp;
using testing_support::FakePlexServer;
using namespace std::chrono_literals;

namespace {
constexpr int kWait = PlayerScreenApp::kWait;

nlohmann::json episodeJson() {
  auto e = FakePlexServer::episode(QStringLiteral("41"), "20", "10", 1);
  e["title"] = "Pilot";
  e["grandparentTitle"] = "Show";
  e["duration"] = 10000;
  e["viewOffset"] = 3000;
  e["Media"] = nlohmann::json::array({FakePlexServer::media(1041, 2041)});
  e["Media"][0]["duration"] = 10000;
  e["Marker"] = nlohmann::json::array({FakePlexServer::marker(1, "intro", 2000, 9000)});
  return e;
}
}  // namespace

class TestControlsOnScreen : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void hotKeysSkipAndBackOnThePlayerScreen();
  void changedSettingsActInThePlayer();

 private:
  PlayerScreenApp app_;
};

void TestControlsOnScreen::initTestCase() {
  app_.start({episodeJson()});
  if (QTest::currentTestFailed()) return;
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setVideoPlayerNavigationEnabled(false));
  wait(settings->setAutoSkipIntro(false));
}

void TestControlsOnScreen::cleanupTestCase() { app_.stop(); }

void TestControlsOnScreen::hotKeysSkipAndBackOnThePlayerScreen() {
  QVERIFY(app_.open(episodeJson()));
  VideoPlayerScreenState* state = app_.screen();
  Player* player = state->player();
  // The clip loops, so it still plays however long the steps below take.
  wait(player->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf")));

  // The overlay is mounted on the screen and follows it.
  QQuickItem* overlay = findItem(app_.page(), QStringLiteral("playerControlsOverlay"));
  QVERIFY(overlay);
  auto* controls = overlay->property("controls").value<PlexVideoControlsState*>();
  QVERIFY(controls);
  QCOMPARE(controls->screen(), state);
  QCOMPARE(controls->player(), player);
  QCOMPARE(controls->title(), QStringLiteral("Show"));
  QTRY_VERIFY_WITH_TIMEOUT(controls->keyboardServiceReady(), kWait);
  auto focusName = [this] {
    QQuickItem* item = app_.window()->activeFocusItem();
    QString chain;
    for (; item; item = item->parentItem()) chain += item->objectName() + "/" + item->metaObject()->className() + " < ";
    return chain;
  };
  QTRY_VERIFY2_WITH_TIMEOUT(overlay->hasActiveFocus(), qPrintable(focusName()), kWait);

  // Hot keys reach the screen's player: Space pauses, M mutes and unmutes, Left skips back.
  QTRY_VERIFY_WITH_TIMEOUT(player->state().playing, kWait);
  QTest::keyClick(app_.window(), Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!player->state().playing, kWait);
  QVERIFY(state->controlsVisible());
  QTest::keyClick(app_.window(), Qt::Key_M);
  QTRY_COMPARE_WITH_TIMEOUT(player->state().volume, 0.0, kWait);
  QTest::keyClick(app_.window(), Qt::Key_M);
  QTRY_COMPARE_WITH_TIMEOUT(player->state().volume, 100.0, kWait);

  // Inside the intro marker (loaded from the server) the skip button shows; the skip-marker
  // key (Enter) jumps to the intro's end.
  wait(player->seek(4000ms));
  QTRY_VERIFY_WITH_TIMEOUT(controls->chaptersLoaded(), kWait);
  QTest::keyClick(app_.window(), Qt::Key_Left);  // back by 10 s: the start
  QTRY_VERIFY_WITH_TIMEOUT(player->state().position < 500ms, kWait);
  // The position stream reports at most every 250 ms and drops what comes sooner, so the
  // new place is awaited while playing (more reports follow), then playback pauses again.
  wait(player->seek(3000ms));
  wait(player->play());
  QTRY_VERIFY_WITH_TIMEOUT(controls->hasMarker(), kWait);
  wait(player->pause());
  QQuickItem* button = findItem(overlay, QStringLiteral("skipMarkerButton"));
  QTRY_VERIFY_WITH_TIMEOUT(button && button->isVisible(), kWait);
  QCOMPARE(controls->skipButtonLabel(), QStringLiteral("Skip Intro"));
  QTest::keyClick(app_.window(), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->state().position.count() - 9000) < 300, kWait);

  // Escape with the controls shown leaves the player (on its key-up), here right after Space
  // (which has the overlay take the focus once a frame is drawn, by then while the screen
  // leaves): the focus goes to the screen below and stays there once the player is gone.
  QVERIFY(controls->showControls());
  QPointer<QQuickItem> playerPage = app_.page();
  QTest::keyClick(app_.window(), Qt::Key_Space);
  QTest::keyPress(app_.window(), Qt::Key_Escape);
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/player"));
  QTest::keyRelease(app_.window(), Qt::Key_Escape);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!playerPage, kWait);
  QQuickItem* mainScreen = findItem(app_.window()->contentItem(), QStringLiteral("mainScreen"));
  QVERIFY(mainScreen);
  QTRY_VERIFY2_WITH_TIMEOUT(mainScreen->hasActiveFocus(), qPrintable(focusName()), kWait);
}

// The settings page writes through these services; a player opened afterwards follows them: a
// play/pause key moved to K, yellow subtitles, and a user's mpv option.
void TestControlsOnScreen::changedSettingsActInThePlayer() {
  SettingsService* settings = wait(SettingsService::getInstance());
  KeyboardShortcutsService* keys = wait(KeyboardShortcutsService::getInstance());
  const QList<MpvConfigEntry> baseOptions = settings->getMpvConfigEntries();
  const QString baseColor = settings->getSubtitleTextColor();
  const bool baseStatistics = settings->getShowPerformanceOverlay();
  const auto restore = qScopeGuard([&] {
    wait(keys->resetToDefaults());
    wait(settings->setSubtitleTextColor(baseColor));
    wait(settings->setMpvConfigEntries(baseOptions));
    wait(settings->setShowPerformanceOverlay(baseStatistics));
  });
  wait(keys->setHotkey(QStringLiteral("play_pause"), HotKey{PhysicalKeys::letter('K'), std::nullopt}));
  wait(settings->setSubtitleTextColor(QStringLiteral("#FFFF00")));
  QList<MpvConfigEntry> options = baseOptions;
  options.append(MpvConfigEntry{QStringLiteral("sub-scale"), QStringLiteral("1.5")});
  options.append(MpvConfigEntry{QStringLiteral("sub-gauss"), QStringLiteral("0.75"), false});  // switched off
  options.append(MpvConfigEntry{QStringLiteral("video-rotate"), QStringLiteral("90")});
  wait(settings->setMpvConfigEntries(options));
  wait(settings->setShowPerformanceOverlay(true));

  // A player left just before is gone once its screen is (the same item would not open twice).
  QTRY_VERIFY_WITH_TIMEOUT(!VideoPlayerScreenState::activeRatingKey(), kWait);
  QVERIFY(app_.open(episodeJson()));
  Player* player = app_.screen()->player();
  wait(player->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf")));

  QQuickItem* overlay = findItem(app_.page(), QStringLiteral("playerControlsOverlay"));
  QVERIFY(overlay);
  auto* controls = overlay->property("controls").value<PlexVideoControlsState*>();
  QTRY_VERIFY_WITH_TIMEOUT(controls->keyboardServiceReady(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(overlay->hasActiveFocus(), kWait);
  // The file is opened only after the start-up properties are set, so once it is open (its
  // length known) they are in place; the playing flag alone came before it on a busy machine.
  QTRY_VERIFY_WITH_TIMEOUT(player->state().playing && player->state().duration > PlayerDuration{0}, kWait);
  // libmpv writes colours as #AARRGGBB.
  QCOMPARE(wait(player->getProperty(QStringLiteral("sub-color"))), std::optional<QString>("#FFFFFF00"));
  QCOMPARE(wait(player->getProperty(QStringLiteral("sub-scale"))), std::optional<QString>("1.500000"));
  QCOMPARE(wait(player->getProperty(QStringLiteral("sub-gauss"))), std::optional<QString>("0.000000"));
  // The statistics panel shows what the turning option did to the picture.
  QQuickItem* rotation = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((rotation = findItem(overlay, QStringLiteral("stat_Rotation"))), kWait);
  QVERIFY2(rotation->property("text").toString().contains(QStringLiteral("90°")),
           qPrintable(rotation->property("text").toString()));
  QTest::keyClick(app_.window(), Qt::Key_K);
  QTRY_VERIFY_WITH_TIMEOUT(!player->state().playing, kWait);
  QTest::keyClick(app_.window(), Qt::Key_K);
  QTRY_VERIFY_WITH_TIMEOUT(player->state().playing, kWait);

  QVERIFY(controls->showControls());
  QTest::keyPress(app_.window(), Qt::Key_Escape);
  QTest::keyRelease(app_.window(), Qt::Key_Escape);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
}

QTEST_MAIN(TestControlsOnScreen)
#include "test_controls_on_screen.moc"
