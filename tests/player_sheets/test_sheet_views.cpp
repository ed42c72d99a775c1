// The player sheets and the statistics panel in the host's window over real video: libmpv
// plays a generated clip (two audio tracks, one subtitle track) below the views; the control
// row opens the sheets; keys alone pick a track, a speed and a delay, and the player takes
// them. Screenshots of every sheet and of the panel go to the test artifacts.
#include <QDir>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include "host/main_window.h"
#include "host/plugins.h"
#include "focus/back_key.h"
#include "focus/input_mode_tracker.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "providers/theme_provider.h"
#include "services/settings_service.h"
#include "services/sleep_timer_service.h"
#include "test_clip.h"
#include "wait_task.h"

using namespace std::chrono_literals;

namespace {

// Milliseconds, so 20 s at most. The QTRY macros poll and go on as soon as the condition holds, so
// a large limit costs time only when a case fails.
constexpr int kWait = 20000;

// Each handler assigns a new array from concat, so the cases can compare the order of callbacks as
// a list. Chapter offsets are in milliseconds. The statistics panel holds the player only while
// showStats is true.
const QByteArray kScene = R"(
import QtQuick
import Orbel
Item {
    id: root
    property Player player: null
    property bool showStats: false
    property var events: []
    property var chapterList: [
        { index: 0, startTimeOffset: 0, title: "Opening" },
        { index: 1, startTimeOffset: 3000, title: "The Chase" },
        { index: 2, startTimeOffset: 6000, title: "Finale" }
    ]
    function openSheet(name) { controls.openSheet(name) }

    PlayerPerformanceOverlay {
        objectName: "stats"
        x: 16
        y: 16
        visible: root.showStats
        player: root.showStats ? root.player : null
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 64
        color: Qt.rgba(0, 0, 0, 0.55)
        TrackChapterControls {
            id: controls
            objectName: "controls"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            player: root.player
            chapters: root.chapterList
            availableVersions: ["1080p H.264", "4K HEVC"]
            selectedMediaIndex: 0
            serverId: "srv"
            onCycleBoxFitMode: function() {}
            onToggleFullscreen: function() {}
            onToggleAlwaysOnTop: function() {}
            onAudioTrackChanged: function(track) { root.events = root.events.concat(["audio " + track.id]) }
            onSubtitleTrackChanged: function(track) { root.events = root.events.concat(["subtitle " + track.id]) }
            onSwitchVersion: function(index) { root.events = root.events.concat(["version " + index]) }
            onSheetOpened: function() { root.events = root.events.concat(["opened"]) }
            onSheetClosed: function() { root.events = root.events.concat(["closed"]) }
            onSettingsClosed: function() { root.events = root.events.concat(["settings closed"]) }
        }
    }
}
)";

// Walks the visual tree depth first, parents before children, and takes hidden items too; findItem
// chooses among them.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>* found) {
  if (root->objectName() == name) found->append(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, found);
}

// The first visible match wins, otherwise the first hidden one. A non-null result therefore proves
// that the item exists, not that it shows.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> found;
  collect(root, name, &found);
  for (QQuickItem* item : found)
    if (item->isVisible()) return item;
  // On an empty list value(0) gives a null pointer, so callers poll or test the result before they
  // use it.
  return found.value(0);
}

QStringList texts(QQuickItem* root) {
  QStringList out;
  if (root->isVisible() && root->property("text").isValid() && root->metaObject()->indexOfProperty("text") >= 0)
    out << root->property("text").toString();
  for (QQuickItem* child : root->childItems()) out << texts(child);
  return out;
}

}  // namespace

// Qt Test runs the private slots in declaration order on one shared window, player and scene, so
// what a case leaves behind reaches the next. The chapter case relies on the seek made in
// initTestCase, and the case that enlarges the window stands last.
class TestSheetViews : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<host::MainWindow> window_;
  std::unique_ptr<Player> player_;
  // Owned by this class: setParentItem makes the window's content item the visual parent only, so
  // cleanupTestCase deletes the scene itself.
  QQuickItem* scene_ = nullptr;

  QQuickItem* overlay() const { return window_->contentItem(); }
  // Starts one level above the content item when it has a parent, so that items beside the content
  // item are found as well.
  QQuickItem* item(const QString& name) const { return findItem(window_->contentItem()->parentItem() ? window_->contentItem()->parentItem() : window_->contentItem(), name); }
  // Sends a press and a release to the window, which passes them to whatever has the focus. That
  // is why the cases wait for a row's focus before the next key.
  void key(int k) { QTest::keyClick(window_.get(), Qt::Key(k)); }
  // A failed check in here returns from this helper only: the running case is marked as failed but
  // continues.
  void screenshot(const QString& name) {
    // An open sheet has finished its fade-in.
    if (QQuickItem* frame = item(QStringLiteral("sheetFrame")); frame && frame->isVisible() && frame->parentItem())
      QTRY_COMPARE(frame->parentItem()->opacity(), 1.0);
    QDir().mkpath(QStringLiteral(ORBEL_ARTIFACT_DIR));
    QVERIFY(window_->grabWindow().save(QStringLiteral(ORBEL_ARTIFACT_DIR "/%1.png").arg(name)));
  }
  QStringList events() const { return scene_->property("events").toStringList(); }
  QString property(const QString& name) { return wait(player_->getProperty(name)).value_or(QString()); }

 private slots:
  // Runs once before the cases; if a check fails here, Qt Test runs none of them.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QString clip = player_testing::makeTestClip(dir_.path());
    QVERIFY(!clip.isEmpty());
    // The root's input-mode tracker and theme back the views.
    MainAppState::start();
    window_ = std::make_unique<host::MainWindow>(nullptr);
    host::registerPlugins(*window_->plugins());
    // Has to come before the component is given its source, because the scene's import of Orbel is
    // looked up along the engine's import paths.
    window_->qmlEngine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
    QQmlComponent component(window_->qmlEngine());
    component.setData(kScene, QUrl::fromLocalFile(dir_.filePath("scene.qml")));
    scene_ = qobject_cast<QQuickItem*>(component.create());
    // The pointer is null when the QML doesn't compile and also when its root is not an Item; the
    // component's error text is shown with the failure.
    QVERIFY2(scene_, qPrintable(component.errorString()));
    scene_->setParentItem(window_->contentItem());
    // The size is copied once, not bound, so a later window resize has to set it again, as
    // performanceOverlay does.
    scene_->setSize(window_->contentItem()->size());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(window_->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    player_ = Player::create();
    scene_->setProperty("player", QVariant::fromValue(player_.get()));
    // mpv's null output plays without a sound device. It is set before the clip is opened, so the
    // audio never tries a real one.
    wait(player_->setProperty("ao", "null"));
    QVERIFY(wait(player_->setVisible()));
    const qreal ratio = window_->effectiveDevicePixelRatio();
    // The rectangle is in device pixels: a 1280 x 720 window at ratio 1.5 would give 1920 x 1080.
    player_->setVideoRect(0, 0, int(window_->width() * ratio), int(window_->height() * ratio), ratio);
    wait(player_->open(Media{clip, {}, {}}, false));
    QTRY_COMPARE_WITH_TIMEOUT(player_->state().tracks.audio.size(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state().tracks.subtitle.size(), 1, kWait);
    // libmpv refuses a seek until the file's playback has begun, a moment after its tracks are
    // known (a long moment on a busy machine): asked again until taken.
    const auto seekTaken = [this] {
      try {
        wait(player_->seek(2s));
        return true;
      } catch (const PlayerPlatformError&) {
        // Only this exception type counts as a refusal and leads to another try; any other leaves
        // the lambda.
        return false;
      }
    };
    // The macro evaluates its expression on each poll, so each one sends a new seek. The position
    // reached, 2000 ms, lies between the chapters at 0 and 3000, which chapterAndVersionSheets
    // counts on.
    QTRY_VERIFY_WITH_TIMEOUT(seekTaken(), kWait);
  }

  // Every case drives the sheets by keys from a window that has the keys, whatever ran before.
  void init() {
    MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
    window_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    // Several cases compare the whole list, so entries left by the case before would break them.
    scene_->setProperty("events", QStringList());
  }

  // Also runs after a failed initTestCase, hence the null check. The player is disposed of before
  // it is freed, and the scene goes before the window whose engine made it.
  void cleanupTestCase() {
    if (player_) wait(player_->dispose());
    player_.reset();
    delete scene_;
    window_.reset();
  }

  // The audio sheet lists the clip's two tracks; keys alone pick the second, which the
  // player takes and the screen is told of.
  void audioSheetByKeys() {
    scene_->setProperty("events", QStringList());
    // An untyped QML parameter is a QVariant to C++, so the name must be passed as one for the
    // call to find the function.
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "audio"));
    // Rows exist only some time after the call. The lines below use the pointers unchecked, so
    // this wait must come first.
    QTRY_VERIFY(item("trackRow_1"));
    QCOMPARE(item("trackRow_0")->property("title").toString(), QStringLiteral("ENG \u00b7 AAC \u00b7 1ch"));
    QCOMPARE(item("trackRow_1")->property("title").toString(), QStringLiteral("GER \u00b7 AAC \u00b7 1ch"));
    QVERIFY(item("trackRow_0")->property("selected").toBool());
    key(Qt::Key_Down);
    QTRY_VERIFY(item("trackRow_0")->hasActiveFocus() || item("trackRow_1")->hasActiveFocus());
    screenshot("audio_sheet");
    // The first Down may land on either row, depending on whether the sheet had already focused
    // one. This extra step makes Return hit the second row in both cases.
    if (item("trackRow_0")->hasActiveFocus()) key(Qt::Key_Down);
    key(Qt::Key_Return);
    // mpv numbers tracks from 1 within each type, so trackRow_1 is id 2. The empty default covers
    // polls made while no track is selected.
    QTRY_COMPARE_WITH_TIMEOUT(player_->state().track.audio.value_or(AudioTrack{}).id, QStringLiteral("2"), kWait);
    QTRY_COMPARE(events(), (QStringList{"opened", "audio 2", "closed"}));
  }

  void subtitleSheet() {
    scene_->setProperty("events", QStringList());
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "subtitles"));
    QTRY_VERIFY(item("trackRow_1"));
    QCOMPARE(item("trackRow_0")->property("title").toString(), QStringLiteral("Off"));
    // "Off" takes row 0, so the clip's only subtitle track moves to row 1.
    QCOMPARE(item("trackRow_1")->property("title").toString(), QStringLiteral("ENG \u00b7 SRT"));
    screenshot("subtitle_sheet");
    key(Qt::Key_Escape);
    // No subtitle entry may appear between the two: Escape closes the sheet without choosing.
    QTRY_COMPARE(events(), (QStringList{"opened", "closed"}));
  }

  // Keys alone: the speed page from the menu, 2.0 chosen, stored and taken by libmpv; then the
  // audio delay stepped once.
  void settingsSheetByKeys() {
    scene_->setProperty("events", QStringList());
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "settings"));
    // The left side guards against null while the page is still being built; the pair is evaluated
    // again on each poll.
    QTRY_VERIFY(item("speedRow") && item("speedRow")->hasActiveFocus());
    screenshot("settings_menu");
    key(Qt::Key_Return);
    QTRY_VERIFY(item("speed_2.00x"));
    QTRY_VERIFY(item("speed_0.50x")->hasActiveFocus());
    // Focus starts on 0.50x and 2.00x is the sixth entry, so five steps reach it. Adding or
    // removing a speed between them changes this count.
    for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
    QTRY_VERIFY(item("speed_2.00x")->hasActiveFocus());
    screenshot("settings_speed");
    key(Qt::Key_Return);
    QTRY_COMPARE(events(), (QStringList{"opened", "closed", "settings closed"}));
    QTRY_COMPARE_WITH_TIMEOUT(property("speed").toDouble(), 2.0, kWait);
    QCOMPARE(wait(SettingsService::getInstance())->getDefaultPlaybackSpeed(), 2.0);

    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "settings"));
    QTRY_VERIFY(item("speedRow") && item("speedRow")->hasActiveFocus());
    key(Qt::Key_Down);
    QTRY_VERIFY(item("sleepRow")->hasActiveFocus());
    key(Qt::Key_Down);
    QTRY_VERIFY(item("audioSyncRow")->hasActiveFocus());
    key(Qt::Key_Return);
    QTRY_VERIFY(item("offsetText"));
    // The minus button holds the page's first focus.
    QTRY_VERIFY(item("minusStep") && item("minusStep")->hasActiveFocus());
    key(Qt::Key_Return);
    QTRY_COMPARE(item("offsetText")->property("text").toString(), QStringLiteral("-100ms"));
    // The page and the setting count in milliseconds, mpv's audio-delay in seconds: one step of
    // -100 ms reads as -0.1.
    QTRY_COMPARE_WITH_TIMEOUT(property("audio-delay").toDouble(), -0.1, kWait);
    QTRY_COMPARE(wait(SettingsService::getInstance())->getAudioSyncOffset(), -100);
    screenshot("settings_audio_sync");
    // Down the page to its reset button, which gamepad A presses as Enter would.
    for (int i = 0; i < 4 && !item("resetButton")->hasActiveFocus(); ++i) key(Qt::Key_Down);
    QVERIFY(item("resetButton")->hasActiveFocus());
    // sendEvent delivers at once, so the event can live on the stack, and the press is handled
    // before the release is sent.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent a(type, LogicalKeys::gameButtonA, Qt::NoModifier);
      QCoreApplication::sendEvent(window_.get(), &a);
    }
    QTRY_COMPARE(wait(SettingsService::getInstance())->getAudioSyncOffset(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(property("audio-delay").toDouble(), 0.0, kWait);
    key(Qt::Key_Escape);
    // The list was not cleared between the two visits to the sheet, so the speed choice left one
    // "closed" and this Escape adds the second.
    QTRY_VERIFY(events().endsWith("settings closed") && events().count("closed") == 2);
    // The inner wait fetches the service, the outer one waits for the write. Delay and rate go
    // back to neutral because later cases use the same player.
    wait(wait(SettingsService::getInstance())->setAudioSyncOffset(0));
    wait(player_->setProperty("audio-delay", "0"));
    wait(player_->setRate(1.0));
  }

  void sleepTimerPage() {
    SleepTimerService::instance().startTimer(45min, [] {});
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "settings"));
    QTRY_VERIFY(item("sleepRow"));
    QVERIFY(item("sleepRow")->property("value").toString().startsWith("Active ("));
    item("sleepRow")->setProperty("focus", true);
    // Goes straight to the row instead of walking there by arrows; forceActiveFocus also gives the
    // focus to the scopes around it.
    QMetaObject::invokeMethod(item("sleepRow"), "forceActiveFocus");
    key(Qt::Key_Return);
    QTRY_VERIFY(item("sleepTimerActiveStatus") && item("sleepTimerActiveStatus")->isVisible());
    // A moment after the start slightly less than 45 minutes remain, so the text begins with
    // 44min. This holds only during the timer's first minute.
    QVERIFY(item("sleepTimerRemaining")->property("text").toString().startsWith("Playback will pause in 44min"));
    screenshot("settings_sleep_timer");
    // The service is a singleton and would keep the timer running into the following cases.
    SleepTimerService::instance().cancelTimer();
    key(Qt::Key_Escape);
    // The page may be destroyed or merely hidden, and findItem also returns hidden items, so both
    // outcomes are accepted.
    QTRY_VERIFY(!item("sleepTimerActiveStatus") || !item("sleepTimerActiveStatus")->isVisible());
  }

  void chapterAndVersionSheets() {
    scene_->setProperty("events", QStringList());
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "chapters"));
    QTRY_VERIFY(item("chapter_2"));
    QTRY_VERIFY(item("chapter_0")->property("selected").toBool());  // at 2 s: the first chapter
    screenshot("chapter_sheet");
    QTRY_VERIFY(item("chapter_0")->hasActiveFocus());
    key(Qt::Key_Down);
    QTRY_VERIFY(item("chapter_1")->hasActiveFocus());
    key(Qt::Key_Down);
    QTRY_VERIFY(item("chapter_2")->hasActiveFocus());
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(player_->state().position.count() >= 3000, true, kWait);

    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "versions"));
    QTRY_VERIFY(item("version_1"));
    screenshot("version_sheet");
    QTRY_VERIFY(item("version_0")->hasActiveFocus());
    key(Qt::Key_Down);
    QTRY_VERIFY(item("version_1")->hasActiveFocus());
    key(Qt::Key_Return);
    // Looks for the entry instead of comparing the list, which also holds what the chapter sheet
    // reported.
    QTRY_VERIFY(events().contains("version 1"));
  }

  // The statistics panel filled from the real player; in light and dark, at two sizes.
  void performanceOverlay() {
    scene_->setProperty("showStats", true);
    QTRY_VERIFY_WITH_TIMEOUT(item("stat_Codec") && item("stat_Codec")->property("text").toString().contains("H.264"),
                             kWait);
    QTRY_VERIFY(item("stat_Resolution")->property("text").toString().contains("160x120"));
    QTRY_VERIFY(item("stat_Memory")->property("text").toString().contains(" MB"));
    QVERIFY(item("stat_Player")->property("text").toString().contains("MPV"));
    for (const char* mode : {"dark", "light"}) {
      MainAppState::instance().themeProvider()->setThemeModeByName(QString::fromLatin1(mode));
      screenshot(QStringLiteral("performance_overlay_%1").arg(QString::fromLatin1(mode)));
    }
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "settings"));
    QTRY_VERIFY(item("speedRow") && item("speedRow")->hasActiveFocus());
    screenshot("settings_menu_light");
    key(Qt::Key_Escape);
    MainAppState::instance().themeProvider()->setThemeModeByName(QStringLiteral("dark"));
    window_->resize(1920, 1080);
    // The resize may take effect later, so the new size is awaited before it is copied to the
    // scene and the video rectangle.
    QTRY_COMPARE(window_->contentItem()->size(), QSizeF(1920, 1080));
    scene_->setSize(window_->contentItem()->size());
    const qreal ratio = window_->effectiveDevicePixelRatio();
    player_->setVideoRect(0, 0, int(1920 * ratio), int(1080 * ratio), ratio);
    QMetaObject::invokeMethod(scene_, "openSheet", Q_ARG(QVariant, "settings"));
    QTRY_VERIFY(item("speedRow") && item("speedRow")->hasActiveFocus());
    screenshot("settings_menu_1080p");
    key(Qt::Key_Escape);
    scene_->setProperty("showStats", false);
  }
};

QTEST_MAIN(TestSheetViews)
#include "test_sheet_views.moc"
