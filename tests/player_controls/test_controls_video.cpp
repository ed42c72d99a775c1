// The controls overlay over real video in a real window (needs an X server and OpenGL): every
// action of the default hot-key map driven by key events on a real libmpv player, the
// controls showing on a key and hiding after their time, a keys-only walk over the bar, the
// skip button on a clip with an intro marker, the timeline's still and the volume control,
// with screenshots of each under the test artefacts folder.
#include "engine/plugin_registrar.h"
#include "focus/back_key.h"
#include "focus/focus_node.h"
#include "focus/input_mode_tracker.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "main/main_app_state.h"
#include "manual_clock.h"
#include "mpv/player.h"
#include "screens/player/controls/desktop_video_controls_state.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "services/bif_thumbnail_service.h"
#include "services/settings_service.h"
#include "services/shader_service.h"
#include "next_frame.h"
#include "wait_task.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace std::chrono_literals;
using testing_support::ManualClock;

namespace {

constexpr int kWait = 20000;
constexpr qint64 kClipMs = 60000;

// 60 s of a moving test picture, and beside it (under another name, so it is not loaded by
// itself) a subtitle file with lines starting at 5, 25 and 45 s.
QString makeClip(const QString& dir) {
  const QString srt = QDir(dir).filePath("lines.srt");
  QFile subtitles(srt);
  if (!subtitles.open(QIODevice::WriteOnly)) return {};
  subtitles.write("1\n00:00:05,000 --> 00:00:08,000\nOne\n\n2\n00:00:25,000 --> 00:00:28,000\nTwo\n\n"
                  "3\n00:00:45,000 --> 00:00:48,000\nThree\n");
  subtitles.close();
  const QString clip = QDir(dir).filePath("controls.mkv");
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:duration=60",
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10", clip});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
    qWarning("ffmpeg failed: %s", ffmpeg.readAll().constData());
    return {};
  }
  return clip;
}

// A trick-play index of real JPEG stills, one every 10 s, each showing its time.
QByteArray makeBif() {
  QList<QByteArray> images;
  for (int i = 0; i < 6; ++i) {
    QImage still(160, 90, QImage::Format_RGB32);
    still.fill(QColor::fromHsv(i * 50, 200, 200));
    QPainter painter(&still);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20, QFont::Bold));
    painter.drawText(still.rect(), Qt::AlignCenter, QStringLiteral("%1 s").arg(i * 10));
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    still.save(&buffer, "JPEG");
    images << buffer.data();
  }
  QByteArray bytes(64 + 8 * (images.size() + 1), '\0');
  const char magic[] = {'\x89', 'B', 'I', 'F', '\r', '\n', '\x1a', '\n'};
  for (int i = 0; i < 8; ++i) bytes[i] = magic[i];
  qToLittleEndian<quint32>(quint32(images.size()), bytes.data() + 12);
  qToLittleEndian<quint32>(1000, bytes.data() + 16);
  quint32 offset = quint32(bytes.size());
  for (int i = 0; i <= images.size(); ++i) {
    qToLittleEndian<quint32>(i < images.size() ? quint32(i * 10) : 0xffffffffu, bytes.data() + 64 + 8 * i);
    qToLittleEndian<quint32>(offset, bytes.data() + 68 + 8 * i);
    if (i < images.size()) offset += quint32(images[i].size());
  }
  for (const QByteArray& image : images) bytes += image;
  return bytes;
}

const QByteArray kScene = R"(
import QtQuick
import Orbel
Item {
    id: scene
    property alias overlay: overlay
    property alias video: video
    property bool sheetOpen: false
    property int sheetClosed: 0
    Video { id: video; anchors.fill: parent }
    PlayerControlsOverlay {
        id: overlay
        objectName: "overlay"
        anchors.fill: parent
        player: video.player
        hasFirstFrame: video.firstPicture
    }
    // Stands for a sheet of the screen: focus outside the overlay, closed on the back key-up.
    FocusScope {
        id: sheet
        objectName: "sheet"
        visible: scene.sheetOpen
        focus: scene.sheetOpen
        width: 300; height: 200; anchors.centerIn: parent
        Rectangle { anchors.fill: parent; color: "#303030" }
        Keys.onPressed: (event) => BackKeys.handleBackKeyAction(event, false, close)
        Keys.onReleased: (event) => BackKeys.handleBackKeyAction(event, true, close)
        function close() { scene.sheetOpen = false; scene.sheetClosed++; overlay.forceActiveFocus() }
    }
}
)";

}  // namespace

class TestControlsVideo : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void hotkeysOfTheDefaultMapDriveTheRealPlayer();
  void escapeInASheetClosesOnlyTheSheet();
  void controlsShowOnAKeyAndHideAfterTheirTime();
  void escapeWhileHiddenShowsThenLeaves_data();
  void escapeWhileHiddenShowsThenLeaves();
  void keysOnlyWalkOverTheBar();
  void skipIntroOnAClipWithAnIntroMarker();
  void timelineStillAndVolumeScreenshots();

 private:
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window_.get(), Qt::Key(key), mods); }
  QQuickItem* find(const QString& name) { return findItem(window_->contentItem(), name); }
  // Walks the visual tree (Repeater and Loader items have no object parent to search).
  static QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
  }
  QString shot(const QString& name);
  // Lets one frame pass, so focus moves the overlay makes after a frame have run, with what
  // that frame posted to this thread.
  void settle() {
    QVERIFY(nextFrame(window_.get()));
    QCoreApplication::sendPostedEvents();
  }
  // A pointer move without buttons, delivered to the window as the platform would.
  void hoverAt(QPointF scenePoint) {
    QMouseEvent move(QEvent::MouseMove, scenePoint, window_->mapToGlobal(scenePoint), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &move);
  }
  void openClip(qint64 startMs, const PlaybackExtras& extras = {});

  QTemporaryDir dir_;
  QString clip_;
  std::unique_ptr<host::MainWindow> window_;
  QQuickItem* scene_ = nullptr;
  PlexVideoControlsState* controls_ = nullptr;
  std::unique_ptr<Player> player_;
  ManualClock clock_;
};

QString TestControlsVideo::shot(const QString& name) {
  QDir().mkpath(QStringLiteral(ORBEL_ARTIFACT_DIR));
  const QString path = QDir(QStringLiteral(ORBEL_ARTIFACT_DIR)).filePath(name + ".png");
  window_->grabWindow().save(path);
  return path;
}

void TestControlsVideo::initTestCase() {
  QVERIFY(dir_.isValid());
  clip_ = makeClip(dir_.path());
  QVERIFY(!clip_.isEmpty());
  window_ = std::make_unique<host::MainWindow>(nullptr);
  host::registerPlugins(*window_->plugins());
  window_->qmlEngine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  window_->resize(1280, 720);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  window_->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void TestControlsVideo::init() {
  if (scene_) {
    delete scene_;
    scene_ = nullptr;
  }
  if (player_) wait(player_->dispose());
  player_.reset();
  SettingsService* settings = runTask(SettingsService::getInstance(), kWait).value.value_or(nullptr);
  QVERIFY(settings);
  wait(settings->setVideoPlayerNavigationEnabled(false));
  wait(settings->setAutoSkipIntro(false));
  wait(settings->setSeekTimeSmall(10));
  wait(settings->setSeekTimeLarge(30));
  wait(settings->setMaxVolume(200));
  BackKeyUpSuppressor::reset();
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void TestControlsVideo::openClip(qint64 startMs, const PlaybackExtras& extras) {
  QQmlComponent component(window_->qmlEngine());
  component.setData(kScene, QUrl(QStringLiteral("file:///controls_scene.qml")));
  scene_ = qobject_cast<QQuickItem*>(component.beginCreate(window_->qmlEngine()->rootContext()));
  QVERIFY2(scene_, qPrintable(component.errorString()));
  player_ = Player::create();
  auto* overlay = findItem(scene_, "overlay");
  controls_ = qvariant_cast<PlexVideoControlsState*>(overlay->property("controls"));
  QVERIFY(controls_);
  controls_->setClock(&clock_);
  controls_->setPlaybackExtras(extras);
  PlexMetadata item;
  item.ratingKey = QStringLiteral("1");
  item.title = QStringLiteral("The Pilot");
  item.grandparentTitle = QStringLiteral("Test Pattern");
  item.parentIndex = 1;
  item.index = 2;
  item.duration = kClipMs;
  controls_->setMetadata(item);
  QObject* video = qvariant_cast<QObject*>(scene_->property("video"));
  video->setProperty("player", QVariant::fromValue(player_.get()));
  component.completeCreate();
  scene_->setParentItem(window_->contentItem());
  scene_->setSize(window_->contentItem()->size());
  overlay->forceActiveFocus();
  wait(player_->setProperty("ao", "null"));
  wait(player_->open(Media{clip_, {}, PlayerDuration(startMs)}, false));
  QTRY_VERIFY_WITH_TIMEOUT(video->property("firstPicture").toBool(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().duration > 50s, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(controls_->keyboardServiceReady(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(controls_->settingsLoaded(), kWait);
}

void TestControlsVideo::cleanupTestCase() {
  delete scene_;
  if (player_) wait(player_->dispose());
  player_.reset();
  window_.reset();
}

void TestControlsVideo::hotkeysOfTheDefaultMapDriveTheRealPlayer() {
  openClip(20000);
  const auto position = [this] { return player_->state().position.count(); };
  const auto near = [](qint64 a, qint64 b) { return qAbs(a - b) < 400; };
  const PlayerState& state = player_->state();

  // play_pause: Space.
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(state.playing, kWait);
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!state.playing, kWait);
  wait(player_->seek(20000ms));
  QTRY_VERIFY_WITH_TIMEOUT(near(position(), 20000), kWait);

  // Seeks: the small step (10 s) and the large one (30 s), clamped at the start.
  const QList<std::tuple<int, Qt::KeyboardModifiers, qint64>> seeks = {
      {Qt::Key_Right, Qt::NoModifier, 30000}, {Qt::Key_Left, Qt::NoModifier, 20000},
      {Qt::Key_Right, Qt::ShiftModifier, 50000}, {Qt::Key_Left, Qt::ShiftModifier, 20000},
      {Qt::Key_Left, Qt::ShiftModifier, 0}};
  for (const auto& [key, mods, target] : seeks) {
    press(key, mods);
    QTRY_VERIFY2_WITH_TIMEOUT(near(position(), target), qPrintable(QString::number(position())), kWait);
  }

  // Volume up and down by 10, mute and unmute (to 100).
  wait(player_->setVolume(50));
  QTRY_COMPARE_WITH_TIMEOUT(state.volume, 50.0, kWait);
  const QList<std::pair<int, double>> volumes = {{Qt::Key_Up, 60}, {Qt::Key_Down, 50}, {Qt::Key_M, 0}, {Qt::Key_M, 100}};
  for (const auto& [key, volume] : volumes) {
    press(key);
    QTRY_COMPARE_WITH_TIMEOUT(state.volume, volume, kWait);
  }

  // Speed: up and down by 0.1, reset.
  const QList<std::pair<int, double>> rates = {{Qt::Key_Equal, 1.1}, {Qt::Key_Equal, 1.2}, {Qt::Key_Minus, 1.1},
                                               {Qt::Key_R, 1.0}};
  for (const auto& [key, rate] : rates) {
    press(key);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(state.rate - rate) < 1e-6, kWait);
  }

  // Subtitle seek: to the next and the previous line's start (of an external file, which the
  // player reads whole).
  wait(player_->addSubtitleTrack(QDir(dir_.path()).filePath("lines.srt")));
  QTRY_VERIFY_WITH_TIMEOUT(!state.tracks.subtitle.isEmpty(), kWait);
  wait(player_->selectSubtitleTrack(state.tracks.subtitle.first()));
  QTRY_VERIFY_WITH_TIMEOUT(state.track.subtitle && state.track.subtitle->id != "no", kWait);
  wait(player_->seek(20000ms));
  QTRY_VERIFY_WITH_TIMEOUT(near(position(), 20000), kWait);
  press(Qt::Key_Right, Qt::ControlModifier);
  QTRY_VERIFY2_WITH_TIMEOUT(near(position(), 25000), qPrintable(QString::number(position())), kWait);
  press(Qt::Key_Left, Qt::ControlModifier);
  QTRY_VERIFY2_WITH_TIMEOUT(near(position(), 5000), qPrintable(QString::number(position())), kWait);

  // The track keys: S turns the subtitles off and back on to the same track, Shift+S moves to
  // the next subtitle track (off after the last), A to the next audio track (the table of
  // test_controls_rules has the choices).
  const QString subtitleOn = state.track.subtitle->id;
  const auto subtitle = [&] { return state.track.subtitle ? state.track.subtitle->id : QStringLiteral("no"); };
  press(Qt::Key_S);
  QTRY_COMPARE_WITH_TIMEOUT(subtitle(), QStringLiteral("no"), kWait);
  press(Qt::Key_S);
  QTRY_COMPARE_WITH_TIMEOUT(subtitle(), subtitleOn, kWait);
  // (The one track here: after it the subtitles go off, then it comes again.)
  press(Qt::Key_S, Qt::ShiftModifier);
  QTRY_COMPARE_WITH_TIMEOUT(subtitle(), QStringLiteral("no"), kWait);
  press(Qt::Key_S, Qt::ShiftModifier);
  QTRY_COMPARE_WITH_TIMEOUT(subtitle(), subtitleOn, kWait);
  // This clip has no sound: A has no track to go to and changes nothing.
  const TrackSelection tracks = state.track;
  press(Qt::Key_A);
  wait(player_->getProperty("aid"));  // a round trip after anything the key could have sent
  QCOMPARE(state.track, tracks);

  // Chapter keys play the next and previous item.
  controls_->setHasNext(true);
  controls_->setHasPrevious(true);
  QSignalSpy next(controls_, &PlexVideoControlsState::nextRequested);
  QSignalSpy previous(controls_, &PlexVideoControlsState::previousRequested);
  press(Qt::Key_N);
  press(Qt::Key_P);
  QCOMPARE(next.size(), 1);
  QCOMPARE(previous.size(), 1);

  // The shader toggle: on (the first preset after Off), then off again.
  ShaderService shaders(player_.get(), nullptr);
  controls_->setShaderService(&shaders);
  QSignalSpy shaderChanged(controls_, &PlexVideoControlsState::shaderChanged);
  press(Qt::Key_G);
  QTRY_COMPARE_WITH_TIMEOUT(shaderChanged.size(), 1, kWait);
  QCOMPARE(shaders.currentPreset().type, ShaderPresetType::nvscaler);
  press(Qt::Key_G);
  QTRY_COMPARE_WITH_TIMEOUT(shaderChanged.size(), 2, kWait);
  QVERIFY(shaders.currentPreset().isOff());
  controls_->setShaderService(nullptr);

  // Full screen: F on and off.
  press(Qt::Key_F);
  QTRY_VERIFY_WITH_TIMEOUT(controls_->isFullscreen(), kWait);
  press(Qt::Key_F);
  QTRY_VERIFY_WITH_TIMEOUT(!controls_->isFullscreen(), kWait);
}

void TestControlsVideo::escapeInASheetClosesOnlyTheSheet() {
  openClip(10000);
  QSignalSpy back(controls_, &PlexVideoControlsState::backRequested);
  scene_->setProperty("sheetOpen", true);
  QTRY_VERIFY(find("sheet")->hasActiveFocus());
  // Space still toggles playback once from outside the overlay.
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().playing, kWait);
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!player_->state().playing, kWait);
  settle();  // the overlay takes the focus after the frame
  QVERIFY(find("overlay")->hasActiveFocus());
  find("sheet")->forceActiveFocus();
  QVERIFY(find("sheet")->hasActiveFocus());
  QTest::keyPress(window_.get(), Qt::Key_Escape);
  QCOMPARE(back.size(), 0);  // the key-down leaves the player alone
  QCOMPARE(scene_->property("sheetClosed").toInt(), 0);
  QTest::keyRelease(window_.get(), Qt::Key_Escape);
  QCOMPARE(scene_->property("sheetClosed").toInt(), 1);
  QCOMPARE(back.size(), 0);
  // Back in the overlay with the controls shown: the next Escape leaves the player.
  QTRY_VERIFY(find("overlay")->hasActiveFocus());
  press(Qt::Key_Escape);
  QCOMPARE(back.size(), 1);
}

void TestControlsVideo::controlsShowOnAKeyAndHideAfterTheirTime() {
  openClip(0);
  auto* layer = find("controlLayer");
  QVERIFY(layer);
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().playing, kWait);
  clock_.advance(3s);
  QVERIFY(!controls_->showControls());
  QTRY_COMPARE(layer->opacity(), 0.0);
  shot("controls_hidden");
  // Space pauses and brings them back.
  press(Qt::Key_Space);
  QVERIFY(controls_->showControls());
  QTRY_COMPARE(layer->opacity(), 1.0);
  QTRY_VERIFY_WITH_TIMEOUT(!player_->state().playing, kWait);
  clock_.advance(10s);
  QVERIFY(controls_->showControls());
}

void TestControlsVideo::escapeWhileHiddenShowsThenLeaves_data() {
  QTest::addColumn<int>("secondAfterMs");
  QTest::addColumn<bool>("leaves");
  QTest::newRow("0.6 s later") << 600 << true;
  QTest::newRow("2.5 s later") << 2500 << true;
  // The controls have hidden again by then: that Escape shows them once more.
  QTest::newRow("3.5 s later") << 3500 << false;
}

// While playing with the controls hidden, Escape shows them (and their 3-s time starts there);
// an Escape while they show leaves the player, however long after the first within that time.
void TestControlsVideo::escapeWhileHiddenShowsThenLeaves() {
  QFETCH(int, secondAfterMs);
  QFETCH(bool, leaves);
  openClip(0);
  QSignalSpy back(controls_, &PlexVideoControlsState::backRequested);
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().playing, kWait);
  clock_.advance(3s);
  QVERIFY(!controls_->showControls());
  settle();
  press(Qt::Key_Escape);
  QVERIFY(controls_->showControls());
  QCOMPARE(back.size(), 0);
  settle();  // the focus goes to the bar's play/pause button after the frame
  clock_.advance(std::chrono::milliseconds(secondAfterMs));
  settle();
  QCOMPARE(controls_->showControls(), leaves);
  press(Qt::Key_Escape);
  QCOMPARE(back.size(), leaves ? 1 : 0);
  QVERIFY(controls_->showControls());
}

void TestControlsVideo::keysOnlyWalkOverTheBar() {
  SettingsService* settings = runTask(SettingsService::getInstance(), kWait).value.value_or(nullptr);
  wait(settings->setVideoPlayerNavigationEnabled(true));
  PlexChapter c0, c1;
  c0.startTimeOffset = 0;
  c1.startTimeOffset = 30000;
  c1.title = QStringLiteral("Act Two");
  openClip(12000, PlaybackExtras{{c0, c1}, {}});
  press(Qt::Key_Space);  // navigation on: playback and the focus on play/pause
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().playing, kWait);
  QTRY_VERIFY(find("transport3")->hasActiveFocus());
  press(Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!player_->state().playing, kWait);
  // The pause puts the focus on play/pause after the frame being drawn: two frames later it
  // has, and the walk starts from there.
  settle();
  settle();
  QVERIFY(find("transport3")->hasActiveFocus());
  // Right over the transport buttons to the volume and the track buttons; left back.
  const QStringList walk = {"transport4", "transport5", "transport6", "muteButton", "trackControl0", "trackControl1"};
  for (const QString& name : walk) {
    press(Qt::Key_Right);
    QTRY_VERIFY2(find(name)->hasActiveFocus(), qPrintable(name));
  }
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  QTRY_VERIFY(find("muteButton")->hasActiveFocus());
  press(Qt::Key_Left);
  QTRY_VERIFY(find("transport6")->hasActiveFocus());
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  QTRY_VERIFY(find("transport4")->hasActiveFocus());
  // The focus look shows in keyboard mode.
  QVERIFY(MainAppState::instance().inputModeTracker().isKeyboardMode());
  QVERIFY(find("transport4")->property("keyboardFocused").toBool());
  QQuickItem* ring = findItem(find("transport4"), "focusDecoration");
  QTRY_COMPARE(QQmlProperty::read(ring, "color").value<QColor>().alpha(), 51);  // the fill has faded in
  shot("bar_focus_walk");
  // Up to the timeline; right seeks by 0.5 % of the item (the 500 ms floor).
  press(Qt::Key_Up);
  QTRY_VERIFY(controls_->desktopControls()->timelineFocusNode()->hasFocus());
  const qint64 before = player_->state().position.count();
  press(Qt::Key_Right);
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(player_->state().position.count() - (before + 500)) < 150, kWait);
  // Down to play/pause; Enter toggles playback there.
  press(Qt::Key_Down);
  QTRY_VERIFY(find("transport3")->hasActiveFocus());
  press(Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(player_->state().playing, kWait);
  press(Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!player_->state().playing, kWait);
}

void TestControlsVideo::skipIntroOnAClipWithAnIntroMarker() {
  openClip(4000, PlaybackExtras{{}, {PlexMarker{QStringLiteral("intro"), 5000, 40000}}});
  auto* button = find("skipMarkerButton");
  QVERIFY(button);
  QVERIFY(!button->isVisible());
  // Playing into the intro brings the button.
  wait(player_->play());
  QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), kWait);
  wait(player_->pause());
  QCOMPARE(controls_->skipButtonLabel(), QString("Skip Intro"));
  QTRY_COMPARE(button->y(), window_->height() - button->height() - 115);  // clear of the bar
  shot("skip_intro_button");
  // Clicking it seeks to the intro's end.
  QSignalSpy seeks(controls_, &PlexVideoControlsState::seekCompleted);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                    button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  QCOMPARE(seeks.size(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(player_->state().position.count() - 40000) < 400, kWait);
  QTRY_VERIFY(!button->isVisible());
}

void TestControlsVideo::timelineStillAndVolumeScreenshots() {
  openClip(22000);
  BifThumbnailService stills;
  wait(stills.loadBytes(makeBif()));
  QVERIFY(stills.isAvailable());
  controls_->setThumbnailService(&stills);
  // Hover over the timeline at about 35 s: the still of 30 s with the time under it.
  auto* timeline = find("timeline");
  QVERIFY(timeline);
  auto* slider = findItem(timeline, "timelineLabel")->parentItem();
  const double x = 24 + (slider->width() - 48) * 35.0 / 60.0;
  hoverAt(slider->mapToScene(QPointF(x, slider->height() / 2)));
  auto* label = find("timelineLabelText");
  QTRY_VERIFY(label->isVisible());
  QCOMPARE(label->property("text").toString(), QString("0:35"));
  auto* still = find("timelineThumbnail");
  QTRY_COMPARE(still->property("status").toInt(), 1);  // Image.Ready
  QCOMPARE(still->property("sourceSize").toSize(), QSize(160, 90));
  shot("timeline_thumbnail");
  // The volume: focused in adjust mode at 150 of 200, with its 100 % mark.
  hoverAt(QPointF(640, 300));
  wait(player_->setVolume(150));
  QTRY_COMPARE_WITH_TIMEOUT(player_->state().volume, 150.0, kWait);
  find("muteButton")->forceActiveFocus();
  press(Qt::Key_Return);
  press(Qt::Key_Right);
  QTRY_COMPARE_WITH_TIMEOUT(player_->state().volume, 155.0, kWait);
  QVERIFY(find("volumeMark")->isVisible());
  QCOMPARE(find("volumeMark")->x(), 49.0);
  QQuickItem* fill = findItem(find("muteButton"), "focusDecoration");
  QTRY_COMPARE(QQmlProperty::read(fill, "color").value<QColor>().alpha(), 51);
  shot("volume_adjust");
}

int main(int argc, char** argv) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestControlsVideo test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_controls_video.moc"
