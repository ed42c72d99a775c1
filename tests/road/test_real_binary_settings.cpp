// The settings page of the real program (build/bin/orbel, a process of its own), driven by X
// key events alone against loopback fakes: an account service and one media server whose movie
// streams a generated clip with a subtitle track. One walk, in steps: sign in, the rail to
// Settings; every card down to About and back up; the dark theme, which the whole window takes
// at once; German and back, each restarting at the home; the small skip; play/pause moved to K;
// a yellow subtitle colour; an mpv option that turns the picture; the log viewer's export copied.
// Then the movie plays: turned, its subtitle yellow, K pauses it, the statistics panel over it.
// Each step waits for what the window shows or the settings file holds; the pictures are kept.
// A step run alone, or after one that failed, starts from a restart signed in, with what the
// steps before it stored, on the settings page.
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <xcb/xcb.h>

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "home_fixture.h"
#include "real_program.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "test_clip.h"
#include "wait_task.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;

using namespace real_program;

namespace {

// The rows of the settings page, top to bottom, and the first row of each card.
constexpr int kThemeRow = 0, kLanguageRow = 1, kSubtitleStylingRow = 13, kMpvRow = 14, kSmallSkipRow = 15,
              kShortcutsRow = 27, kLogsRow = 30, kResetRow = 32, kAboutRow = 33;
const QList<std::pair<int, QString>> kCards{{0, "appearance"}, {11, "video"},    {25, "downloads"},
                                            {27, "shortcuts"}, {29, "advanced"}, {33, "about"}};

// A dialog over `before`: the page under it dimmed, nearly every pixel changed.
Wanted dimmed(const QImage& before) {
  return [before](const QImage& image) { return difference(image, before) > 0.5; };
}

// The settings page beside the collapsed rail, whose Settings entry is marked (not the rail
// opened over the home, nor the home, whose rail marks Home).
bool settingsShown(const QImage& image) {
  const int bottom = image.height() - 20;
  const QRgb rail = image.pixel(20, bottom);
  return image.pixel(40, bottom) == rail && image.pixel(150, bottom) != rail && image.pixel(20, 254) != rail;
}

bool darkBackground(const QImage& image) { return qGray(image.pixel(image.width() - 60, image.height() - 30)) < 60; }

// Pixels of the subtitle's yellow (nothing else on the screen is yellow).
int yellowPixels(const QImage& image) {
  int found = 0;
  for (int y = image.height() / 2; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) found += near(image.pixel(x, y), QColor(255, 255, 0), 70);
  return found;
}

}  // namespace

class TestRealBinarySettings : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();
  void signInThenSettingsFromTheRail();
  void everyCardDownAndBack();
  void darkThemeForTheWholeWindow();
  void germanAndBack();
  void smallSkipAndPlayPauseKey();
  void subtitleColourAndMpvOption();
  void logExportCopied();
  void changesActInThePlayer();
  void resetSettingsToTheStoreDefaults();

 private:
  std::optional<QString> stored(const QString& key) const {
    return PreferencesStore(dir_.filePath("home/config/Orbel/preferences.ini")).getString(key);
  }
  // From the home: the rail, down to its last entry, Settings, select: the page, its row
  // `row_` focused.
  bool settingsFromHome();
  // Moves the focus to `row` of the page and waits for the picture.
  bool toRow(int row);
  // The home after a start or restart at the root: the rail shown whole, the carousel.
  bool awaitHome(const RailLook& look = kDarkRail);
  // Stops the program, stores what the steps before `step` stored, and starts it again signed
  // in: its settings page, the theme row focused.
  bool restartOnSettings(int step);

  QTemporaryDir dir_;
  FakeAccountService account_;
  FakePlexServer server_{QStringLiteral("token-srv-a")};
  Program orbel_;
  int row_ = 0;
  QImage last_;
  QImage englishTop_;  // the page in English, the theme row focused
  int passed_ = -1;    // the step that passed last, when the one after it runs next
};

void TestRealBinarySettings::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "ffmpeg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
  QVERIFY(dir_.isValid());
  const QString clipPath = player_testing::makeTestClip(dir_.path(), 60, "Subtitle");
  QVERIFY(!clipPath.isEmpty());
  QFile clip(clipPath);
  QVERIFY(clip.open(QIODevice::ReadOnly));

  QVERIFY(account_.start());
  QVERIFY(server_.start());
  server_.setMachineIdentifier(QStringLiteral("srv-a"));
  HomeFixture::serveServerA(server_);
  json movie = HomeFixture::movie("100", "Alpha Movie", 11, 300);
  movie["duration"] = 60000;
  movie["Media"] = json::array({FakePlexServer::media(1100, 2100, json::array({FakePlexServer::subtitleStream(3, "eng")}))});
  movie["Media"][0]["duration"] = 60000;
  server_.addItem(movie);
  server_.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array({movie})}}));
  player_testing::serveClipParts(server_, clip.readAll());
  server_.route("POST", "/playQueues", FakePlexServer::playQueue(7, json::array({movie}), 0));
  server_.route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, json::array({movie}), 0));
  server_.route("GET", "/photo/:/transcode", HomeFixture::artwork);
  account_.setResources(json::array({serverResource(QStringLiteral("Alpha"), QStringLiteral("srv-a"), server_)}));
  // The PIN is claimed at its first check.
  account_.setPinClaim(1, account_.accountToken());

  QVERIFY(keyRepeatOff());

  // The light theme to start from, and the player's statistics panel switched on (the player's
  // own settings sheet is another screen's walk).
  QVERIFY(storeStartSettings(dir_.filePath("home"), ThemeMode::light, [](SettingsService& settings, PreferencesStore&) {
    wait(settings.setShowPerformanceOverlay(true));
    return true;
  }));
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
  // The pointer rests outside the window: a row under it would show its hover as the page
  // scrolls, and pictures of one place would differ.
  runTool("xdotool", {"mousemove", "1910", "1070"});
}

void TestRealBinarySettings::init() {
  const int step = currentStep(*this);
  if (step > 0 && passed_ != step - 1) QVERIFY(restartOnSettings(step));
}

void TestRealBinarySettings::cleanup() { passed_ = QTest::currentTestFailed() ? -1 : currentStep(*this); }

void TestRealBinarySettings::cleanupTestCase() { QVERIFY(orbel_.stop()); }

bool TestRealBinarySettings::awaitHome(const RailLook& look) {
  last_ = orbel_.await([&](const QImage& image) { return railShownWhole(image, look) && carouselShown(image); });
  return !last_.isNull();
}

bool TestRealBinarySettings::restartOnSettings(int step) {
  // The steps' places in the walk (the sign-in is 0).
  enum { everyCard = 1, darkTheme, german, smallSkip, subtitleAndMpv, logExport, player, reset };
  // A program that failed a step may have ended badly; that step has said so.
  (void)orbel_.stop();
  const bool dark = step > darkTheme;
  const bool stored = storeStartSettings(
      dir_.filePath("home"), dark ? ThemeMode::dark : ThemeMode::light,
      [step](SettingsService& settings, PreferencesStore&) {
        wait(settings.setShowPerformanceOverlay(true));
        wait(settings.setAppLocale(AppLocale::en));
        const bool keys = step > smallSkip, styled = step > subtitleAndMpv;
        wait(settings.setSeekTimeSmall(keys ? 15 : 10));
        HotKey playPause{keys ? PhysicalKeys::letter('K') : PhysicalKeys::space, {}};
        wait(settings.setKeyboardHotkey(QStringLiteral("play_pause"), playPause));
        const QString colour = styled ? QStringLiteral("#FFFF00") : QStringLiteral("#FFFFFF");
        wait(settings.setSubtitleTextColor(colour));
        QList<MpvConfigEntry> options;
        if (styled) options.append({QStringLiteral("video-rotate"), QStringLiteral("90")});
        wait(settings.setMpvConfigEntries(options));
        // The reset starts from German and another poster style.
        if (step == reset) {
          wait(settings.setAppLocale(AppLocale::de));
          wait(settings.setEpisodePosterMode(EpisodePosterMode::seasonPoster));
        }
        return true;
      });
  if (!stored) return false;
  storeSignedIn(account_);
  if (!orbel_.start(dir_.filePath("home"), account_) || !awaitHome(dark ? kDarkRail : kLightRail)) return false;
  orbel_.save("settings_restarted", last_);
  row_ = kThemeRow;
  if (!settingsFromHome()) return false;
  if (step == german) englishTop_ = last_;
  return true;
}

bool TestRealBinarySettings::settingsFromHome() {
  const QImage rail = orbel_.press({"Escape"}, last_);
  if (rail.isNull()) return false;
  orbel_.keys(QStringList(20, QStringLiteral("Down")) << QStringLiteral("Return"));
  // Kept to compare with later: a longer stillness (a busy machine can stall the page's fade).
  last_ = orbel_.await(settingsShown, 4 * kQuietMs);
  return !last_.isNull();
}

bool TestRealBinarySettings::toRow(int row) {
  // One key at a time, each answered before the next: a busy program can stand still halfway
  // through a batch long enough to look settled, and the rest of the batch then overshoots.
  while (row_ != row) {
    const bool down = row_ < row;
    last_ = orbel_.press({down ? QStringLiteral("Down") : QStringLiteral("Up")}, last_);
    if (last_.isNull()) return false;
    row_ += down ? 1 : -1;
  }
  return true;
}

void TestRealBinarySettings::signInThenSettingsFromTheRail() {
  // "Sign in with Plex", its PIN claimed at once: the home in the light theme.
  const QImage signIn = orbel_.await(signInShown);
  QVERIFY(!signIn.isNull());
  orbel_.keys({"Down", "Return"});
  last_ = orbel_.await([](const QImage& image) { return railShownWhole(image, kLightRail) && carouselShown(image); });
  QVERIFY(!last_.isNull());
  // The rail's last entry: the settings page, its first row (the theme) focused.
  QVERIFY(settingsFromHome());
  QVERIFY(!darkBackground(last_));
  orbel_.save("settings_1_page_light", last_);
}

void TestRealBinarySettings::everyCardDownAndBack() {
  // Down, card by card, to About; each card's first row is a picture of its own.
  const QImage top = last_;
  for (const auto& [row, name] : kCards) {
    QVERIFY2(toRow(row), qPrintable(name));
    orbel_.save("settings_card_" + name, last_);
  }
  // Down on the last row stays; select there opens About, Back returns to the row.
  const QImage bottom = last_;
  orbel_.keys({"Down"});
  const QImage about =
      orbel_.press({"Return"}, bottom, [&](const QImage& image) { return difference(image, bottom) > 0.2; });
  QVERIFY(!about.isNull());
  orbel_.save("settings_about", about);
  // (The page may come back scrolled a little otherwise, the row still in view.)
  last_ = orbel_.press({"Escape"}, about, [&](const QImage& image) { return difference(image, bottom) < 0.2; });
  QVERIFY(!last_.isNull());
  // Up, every row, back to the theme row: the page as it was at first.
  QVERIFY(toRow(kThemeRow));
  const QImage atTop = orbel_.await([&](const QImage& image) { return difference(image, top) < 0.01; });
  QVERIFY2(!atTop.isNull(), qPrintable(orbel_.save("settings_back_at_top", orbel_.shot())));
  last_ = atTop;
}

void TestRealBinarySettings::darkThemeForTheWholeWindow() {
  // The theme dialog opens on Light; down to Dark, select: the page and the rail beside it turn
  // dark at once, and the choice is stored.
  const QImage dialog = orbel_.press({"Return"}, last_, dimmed(last_));
  QVERIFY(!dialog.isNull());
  orbel_.save("settings_theme_dialog", dialog);
  orbel_.keys({"Down", "Return"});
  // Kept to compare with later: a longer stillness (the dialog's fade can stall).
  last_ = orbel_.await(
      [](const QImage& image) {
        return darkBackground(image) && image.pixel(20, image.height() - 20) == kDarkRail.background;
      },
      4 * kQuietMs);
  QVERIFY(!last_.isNull());
  QCOMPARE(stored(SettingsService::kThemeMode), std::optional<QString>("dark"));
  orbel_.save("settings_2_page_dark", last_);
  englishTop_ = last_;
}

void TestRealBinarySettings::germanAndBack() {
  // The language dialog, down from English to German: the program starts again at the home,
  // and the settings page comes in German, its first row focused.
  QVERIFY(toRow(kLanguageRow));
  const QImage dialog = orbel_.press({"Return"}, last_, dimmed(last_));
  QVERIFY(!dialog.isNull());
  orbel_.save("settings_language_dialog", dialog);
  orbel_.keys({"Down", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(stored(SettingsService::kAppLocale), std::optional<QString>("de"), kWait);
  QVERIFY(awaitHome());
  orbel_.save("settings_home_german", last_);
  row_ = kThemeRow;
  QVERIFY(settingsFromHome());
  orbel_.save("settings_3_page_german", last_);
  QVERIFY2(difference(last_, englishTop_) > 0.005, "the page did not change its texts");

  // Back to English the same way (English is above German): the page is as before.
  QVERIFY(toRow(kLanguageRow));
  QVERIFY(!orbel_.press({"Return"}, last_, dimmed(last_)).isNull());
  orbel_.keys({"Up", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(stored(SettingsService::kAppLocale), std::optional<QString>("en"), kWait);
  QVERIFY(awaitHome());
  row_ = kThemeRow;
  QVERIFY(settingsFromHome());
  const QImage again = orbel_.await([&](const QImage& image) { return difference(image, englishTop_) < 0.01; });
  QVERIFY2(!again.isNull(), qPrintable(orbel_.save("settings_english_again", orbel_.shot())));
  last_ = again;
}

void TestRealBinarySettings::smallSkipAndPlayPauseKey() {
  // The small skip: its dialog holds 10 selected; 15, Enter to Save, Enter stores it.
  QVERIFY(toRow(kSmallSkipRow));
  const QImage dialog = orbel_.press({"Return"}, last_, dimmed(last_));
  QVERIFY(!dialog.isNull());
  orbel_.type(QStringLiteral("15"));
  orbel_.keys({"Return", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(stored(SettingsService::kSeekTimeSmall), std::optional<QString>("15"), kWait);
  last_ = orbel_.await([&](const QImage& image) { return difference(image, dialog) > 0.01; });
  QVERIFY(!last_.isNull());

  // The shortcut editor, Play/Pause first (its seek rows now say 15 s); its dialog records K,
  // Save stores it and the row
  // shows it; Back returns to the page.
  QVERIFY(toRow(kShortcutsRow));
  const QImage page = last_;
  // Kept to compare with after the new key is saved: a longer stillness (a busy machine can
  // stall the page's slide).
  const QImage editor =
      orbel_.press({"Return"}, page, [&](const QImage& image) { return difference(image, page) > 0.2; }, 4 * kQuietMs);
  QVERIFY(!editor.isNull());
  const QImage hotkey = orbel_.press({"Return"}, editor, dimmed(editor));
  QVERIFY(!hotkey.isNull());
  // The dialog records from the start: K is the new combination, and Save takes the focus.
  orbel_.keys({"k"});
  const QImage recorded = orbel_.await([&](const QImage& image) { return difference(image, hotkey) > 0.001; });
  QVERIFY(!recorded.isNull());
  orbel_.save("settings_hotkey_recorded", recorded);
  const QImage saved = orbel_.press({"Return"}, recorded, [&](const QImage& image) {
    return difference(image, editor) < 0.05;
  });
  QVERIFY(!saved.isNull());
  orbel_.save("settings_shortcuts_k", saved);
  QVERIFY2(difference(saved, editor) > 0.0005, "the row did not show the new key");
  // The row kept the focus: down moves it to the next one.
  const QImage next = orbel_.press({"Down"}, saved);
  QVERIFY(!next.isNull());
  last_ = orbel_.press({"Escape"}, next, [&](const QImage& image) { return difference(image, page) < 0.2; });
  QVERIFY(!last_.isNull());
}

void TestRealBinarySettings::subtitleColourAndMpvOption() {
  // Subtitle styling opens on its font size; down to the text colour, select: the picker.
  QVERIFY(toRow(kSubtitleStylingRow));
  const QImage page = last_;
  const QImage styling = orbel_.press({"Return"}, page, [&](const QImage& image) { return difference(image, page) > 0.2; });
  QVERIFY(!styling.isNull());
  orbel_.save("settings_subtitle_styling", styling);
  const QImage row = orbel_.press({"Down"}, styling);
  QVERIFY(!row.isNull());
  const QImage picker = orbel_.press({"Return"}, row, dimmed(row));
  QVERIFY(!picker.isNull());
  orbel_.save("settings_colour_picker", picker);
  // White, the current colour, has the focus; right six times to yellow, select stores it.
  orbel_.keys({"Right", "Right", "Right", "Right", "Right", "Right", "Return"});
  QTRY_COMPARE_WITH_TIMEOUT(stored(SettingsService::kSubtitleTextColor), std::optional<QString>("#FFFF00"), kWait);
  const QImage yellow = orbel_.await([&](const QImage& image) { return difference(image, row) < 0.05; });
  QVERIFY(!yellow.isNull());
  orbel_.save("settings_subtitle_yellow", yellow);
  last_ = orbel_.press({"Escape"}, yellow, [&](const QImage& image) { return difference(image, page) < 0.2; });
  QVERIFY(!last_.isNull());

  // Player options: Add Property has the focus; its dialog takes the name, Enter, the value,
  // Enter to Save, Enter stores it.
  QVERIFY(toRow(kMpvRow));
  const QImage options = orbel_.press({"Return"}, last_, [&](const QImage& image) { return difference(image, last_) > 0.2; });
  QVERIFY(!options.isNull());
  const QImage entry = orbel_.press({"Return"}, options, dimmed(options));
  QVERIFY(!entry.isNull());
  orbel_.type(QStringLiteral("video-rotate"));
  orbel_.keys({"Return"});
  orbel_.type(QStringLiteral("90"));
  orbel_.save("settings_mpv_entry", orbel_.shot());
  orbel_.keys({"Return", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(stored(SettingsService::kMpvConfigEntries).value_or(QString()).contains("video-rotate"), kWait);
  const QImage added = orbel_.await([&](const QImage& image) { return difference(image, options) > 0.005 && difference(image, entry) > 0.3; });
  QVERIFY(!added.isNull());
  orbel_.save("settings_mpv_added", added);
  const QImage settingsPage = last_;
  last_ = orbel_.press({"Escape"}, added, [&](const QImage& image) { return difference(image, settingsPage) < 0.2; });
  QVERIFY(!last_.isNull());
}

void TestRealBinarySettings::logExportCopied() {
  // The log viewer opens on its newest entry; up to Refresh, right to Copy, select: the
  // clipboard holds the export, its header first and one line per entry, with no token.
  QVERIFY(toRow(kLogsRow));
  const QImage page = last_;
  const QImage logs = orbel_.press({"Return"}, page, [&](const QImage& image) { return difference(image, page) > 0.2; });
  QVERIFY(!logs.isNull());
  orbel_.save("settings_logs", logs);
  QGuiApplication::clipboard()->clear();
  orbel_.keys({"Up", "Right", "Return"});
  QString text;
  QTRY_VERIFY_WITH_TIMEOUT(!(text = QGuiApplication::clipboard()->text()).isEmpty(), kWait);
  QVERIFY2(text.startsWith(QStringLiteral("Orbel v")), qPrintable(text.left(200)));
  const QStringList lines = text.section(QStringLiteral("\n---\n"), 1).split('\n');
  QVERIFY(!lines.isEmpty());
  static const QRegularExpression entry(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d{3}\] \[(DEBUG|INFO|WARNING|ERROR)\] )"));
  QVERIFY2(entry.match(lines.first()).hasMatch(), qPrintable(lines.first()));
  QVERIFY(!text.contains(account_.accountToken()));
  QVERIFY(!text.contains(QStringLiteral("token-srv-a")));
  last_ = orbel_.await([&](const QImage& image) { return difference(image, logs) > 0.0005; });
  orbel_.save("settings_logs_copied", last_);
  last_ = orbel_.press({"Escape"}, last_, [&](const QImage& image) { return difference(image, page) < 0.2; });
  QVERIFY(!last_.isNull());
}

void TestRealBinarySettings::changesActInThePlayer() {
  // Left to the rail, up to Home, select; down to Continue Watching, select the movie, play it.
  orbel_.keys({"Left"});
  orbel_.keys(QStringList(20, QStringLiteral("Up")) << QStringLiteral("Return"));
  QVERIFY(awaitHome());
  server_.clearRequests();
  orbel_.keys({"Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!server_.requestsTo("/library/metadata/100").isEmpty(), kWait);
  const QImage home = last_;
  last_ = orbel_.await([&](const QImage& image) { return difference(image, home) > 0.3; });
  QVERIFY(!last_.isNull());
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!server_.requestsTo("/library/parts/2100/file.mkv").isEmpty(), kWait);
  // The option turned the picture a quarter clockwise: its red top is on the right now, its
  // blue bottom on the left.
  QImage video;
  const auto turned = [&] {
    video = orbel_.shot();
    const int x = video.width() / 2;
    const int y = video.height() / 2;
    const int d = video.width() / 40;
    return near(video.pixel(x + d, y), Qt::red) && near(video.pixel(x - d, y), Qt::blue);
  };
  // (The player's start, on two cores shared with other work, has taken a whole minute.)
  QTRY_VERIFY_WITH_TIMEOUT(turned(), 2 * kWait);
  orbel_.save("settings_player_turned", video);
  // Shift+S turns the subtitle track on; once the controls and their shade at the bottom have
  // gone, its text is yellow.
  orbel_.keys({"shift+s"});
  QImage subtitled;
  QTRY_VERIFY_WITH_TIMEOUT(yellowPixels(subtitled = orbel_.shot()) > 100, kWait);
  orbel_.save("settings_player_yellow_subtitle", subtitled);
  // K, no longer Space, pauses.
  orbel_.keys({"k"});
  QTRY_VERIFY_WITH_TIMEOUT(
      count(server_.requests(), [](const HttpRequest& r) { return isTimeline(r, "100", "paused"); }) > 0, kWait);
}

void TestRealBinarySettings::resetSettingsToTheStoreDefaults() {
  // Always from a restart in German with the steps' settings stored (the player's step ends in
  // the player).
  if (passed_ == currentStep(*this) - 1) QVERIFY(restartOnSettings(currentStep(*this)));
  // Down to Reset Settings, select: the confirmation; right to Reset, select. The store holds
  // its defaults (the poster style's default is the episode thumbnail), the interface is English.
  QVERIFY(toRow(kResetRow));
  const QImage dialog = orbel_.press({"Return"}, last_, dimmed(last_));
  QVERIFY(!dialog.isNull());
  orbel_.save("settings_reset_dialog", dialog);
  const QImage chosen = orbel_.press({"Right"}, dialog);
  QVERIFY(!chosen.isNull());
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!stored(SettingsService::kSeekTimeSmall), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!stored(SettingsService::kAppLocale), kWait);
  const auto poster = [&] { return stored(SettingsService::kEpisodePosterMode).value_or(QStringLiteral("episodeThumbnail")); };
  QTRY_COMPARE_WITH_TIMEOUT(poster(), QStringLiteral("episodeThumbnail"), kWait);
  last_ = orbel_.await([&](const QImage& image) { return difference(image, dialog) > 0.3; }, 4 * kQuietMs);
  QVERIFY(!last_.isNull());
  orbel_.save("settings_reset_done", last_);
  // Up to the top: the page as a fresh start in English draws it, its language row naming
  // English and its poster row the episode thumbnail.
  QVERIFY(toRow(kThemeRow));
  const QImage afterReset = orbel_.await([](const QImage& image) { return settingsShown(image); }, 4 * kQuietMs);
  QVERIFY(!afterReset.isNull());
  orbel_.save("settings_reset_top", afterReset);
  QVERIFY(orbel_.stop());
  storeSignedIn(account_);
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));
  last_ = orbel_.await([](const QImage& image) {
    return (railShownWhole(image, kLightRail) || railShownWhole(image, kDarkRail)) && carouselShown(image);
  });
  QVERIFY(!last_.isNull());
  row_ = kThemeRow;
  QVERIFY(settingsFromHome());
  const QImage fresh = orbel_.await([](const QImage& image) { return settingsShown(image); }, 4 * kQuietMs);
  QVERIFY(!fresh.isNull());
  orbel_.save("settings_reset_fresh_start", fresh);
  // The rows' texts right of the rail (the language row is the second, the poster style the
  // fifth): one word in another language would differ here. (The glyphs' edges may be drawn a
  // shade apart after the interface font was switched back: only clear differences count.)
  const QRect rows(100, 0, fresh.width() - 100, fresh.height() / 2);
  int apart = 0;
  for (int y = rows.top(); y <= rows.bottom(); ++y)
    for (int x = rows.left(); x <= rows.right(); ++x)
      apart += !near(afterReset.pixel(x, y), QColor::fromRgb(fresh.pixel(x, y)), 40);
  QVERIFY2(apart < 20, qPrintable(QStringLiteral("the page after the reset differs from a fresh start (%1 pixels)").arg(apart)));
}

QTEST_MAIN(TestRealBinarySettings)
#include "test_real_binary_settings.moc"
