// The subtitle style chosen in Settings, seen on the real player screen: the application in the
// host's window with real libmpv plays a generated clip whose subtitle track the server has
// chosen, and the text is drawn in the stored colours (the default white; yellow on an opaque
// magenta background), not merely sent to libmpv.
#include "main/app_navigator.h"
#include "mpv/player.h"
#include "screens/player/controls/plex_video_controls_state.h"
#include "screens/player/video_player_screen.h"
#include "services/settings_service.h"

#include "player_screen_app.h"
#include "wait_task.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QTest>

using player_testing::findItem;
using player_testing::PlayerScreenApp;
using testing_support::FakePlexServer;
using namespace std::chrono_literals;

namespace {
constexpr int kWait = PlayerScreenApp::kWait;
const QString kShots = QStringLiteral(ORBEL_BIN_DIR "/../screenshots");

// A movie whose one subtitle track the server lists as chosen, as it does for a user who
// turned subtitles on.
nlohmann::json movieJson(int key) {
  auto movie = FakePlexServer::movie(QString::number(key), QStringLiteral("Subtitled"));
  movie["duration"] = 10000;
  movie["Media"] = nlohmann::json::array({FakePlexServer::media(
      1000 + key, 2000 + key,
      nlohmann::json::array({FakePlexServer::audioStream(1, "eng", true), FakePlexServer::subtitleStream(3, "eng", true)}))});
  movie["Media"][0]["duration"] = 10000;
  return movie;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `colour` in the lower fifth of the picture (where the subtitle is drawn; the clip
// itself there is pure blue, the bars beside it black).
int pixelsOf(const QImage& image, const QColor& colour) {
  int found = 0;
  for (int y = image.height() * 4 / 5; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) found += near(image.pixelColor(x, y), colour, 40);
  return found;
}
}  // namespace

class TestSubtitleStyleOnScreen : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void subtitleDrawnInTheStoredColours_data();
  void subtitleDrawnInTheStoredColours();

 private:
  PlayerScreenApp app_;
};

void TestSubtitleStyleOnScreen::initTestCase() {
  QDir().mkpath(kShots);
  app_.start({movieJson(71), movieJson(72)});
}

void TestSubtitleStyleOnScreen::cleanupTestCase() { app_.stop(); }

void TestSubtitleStyleOnScreen::subtitleDrawnInTheStoredColours_data() {
  QTest::addColumn<int>("item");  // one item per row: a player just left may linger a moment
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("background");
  QTest::addColumn<int>("opacity");
  QTest::addColumn<QColor>("absent");  // a colour the style must not show
  QTest::newRow("default white") << 71 << "#FFFFFF" << "#000000" << 0 << QColor(Qt::yellow);
  QTest::newRow("yellow on magenta") << 72 << "#FFFF00" << "#FF00FF" << 100 << QColor(Qt::white);
}

void TestSubtitleStyleOnScreen::subtitleDrawnInTheStoredColours() {
  QFETCH(int, item);
  QFETCH(QString, text);
  QFETCH(QString, background);
  QFETCH(int, opacity);
  QFETCH(QColor, absent);
  // Stored as the styling page stores them; the player reads them as it starts.
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setSubtitleTextColor(text));
  wait(settings->setSubtitleBackgroundColor(background));
  wait(settings->setSubtitleBackgroundOpacity(opacity));

  QVERIFY(app_.open(movieJson(item)));
  VideoPlayerScreenState* screen = app_.screen();
  Player* player = screen->player();
  QTRY_VERIFY_WITH_TIMEOUT(player->state().track.subtitle && player->state().track.subtitle->id != "no", kWait);
  // Still at 2 s, inside "First line", with the controls (and their bottom shade) hidden.
  wait(player->pause());
  wait(player->seek(2000ms));
  QQuickItem* overlay = findItem(app_.page(), QStringLiteral("playerControlsOverlay"));
  QVERIFY(overlay);
  auto* controls = overlay->property("controls").value<PlexVideoControlsState*>();
  QVERIFY(controls);
  QQuickItem* layer = findItem(overlay, QStringLiteral("controlLayer"));
  QVERIFY(layer);
  QImage image;
  const auto shows = [&](const QColor& colour) {
    // (The seek's events may bring the controls back; they fade out.)
    if (controls->showControls()) controls->hideControlsFromKeyboard();
    if (controls->showControls() || layer->opacity() > 0) return false;
    image = app_.window()->grabWindow();
    return pixelsOf(image, colour) > 100;
  };
  QTRY_VERIFY_WITH_TIMEOUT(shows(QColor(text)), kWait);
  image.save(kShots + QStringLiteral("/subtitle_%1.png").arg(text.mid(1)));
  if (opacity == 100) QVERIFY2(pixelsOf(image, QColor(background)) > 1000, "no background box");
  QVERIFY2(pixelsOf(image, absent) == 0, qPrintable(absent.name()));

  // Back to the main screen: Escape shows the controls, the next one leaves.
  QTest::keyClick(app_.window(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(controls->showControls(), kWait);
  QTest::keyClick(app_.window(), Qt::Key_Escape);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
}

QTEST_MAIN(TestSubtitleStyleOnScreen)
#include "test_subtitle_style_on_screen.moc"
