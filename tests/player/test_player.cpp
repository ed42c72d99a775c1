// The application's player handle: what it sends for each operation (against a scripted
// host), how it turns event maps into state and signals, and whole playback through the
// real player plug-in and libmpv on generated clips (no window, no audio, untimed).
#include "engine/plugin_registrar.h"
#include "fake_http_server.h"
#include "host/player/mpv_player_plugin.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "mpv/player.h"
#include "mpv/player_native.h"
#include "mpv/player_options.h"
#include "mpv/subtitle_font_loader.h"
#include "player_test_host.h"
#include "test_clip.h"
#include "wait_task.h"

#include <QDir>
#include <QFile>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using player_testing::ScriptedPlayerHost;
using testing_support::FakeHttpServer;
using testing_support::ManualClock;
using namespace std::chrono_literals;

namespace {

// Upper limit in milliseconds, so 15 s, for waits on real playback and on tasks expected to fail.
// The QTRY macros return as soon as their condition holds, so a passing run doesn't spend this
// time.
constexpr int kWait = 15000;

// The order is part of the check: a line's index is the id its observation must carry, so
// "time-pos" is 0 and "track-list" is 4. afterInit cuts the recorded calls after the last entry,
// so that entry must stay the final observation the player sends.
const QStringList kObservationLines = {
    "observeProperty time-pos",     "observeProperty duration",          "observeProperty pause",
    "observeProperty paused-for-cache", "observeProperty track-list",    "observeProperty eof-reached",
    "observeProperty volume",       "observeProperty speed",             "observeProperty aid",
    "observeProperty sid",          "observeProperty audio-device-list", "observeProperty audio-device",
    "observeProperty demuxer-cache-state"};

// The failure text of a task that must fail.
template <class T>
QString failureOf(QCoro::Task<T> task) {
  // runTask hands back the outcome instead of throwing, so an unfinished task, a success and a
  // failure can be told apart. The first two become bracketed texts, which show up as such in a
  // failed comparison.
  auto outcome = runTask(std::move(task), kWait);
  if (!outcome.done) return QStringLiteral("(not finished)");
  if (!outcome.error) return QStringLiteral("(no failure)");
  try {
    // An exception_ptr can't be read directly; rethrowing it is the way to reach what(). An
    // exception not derived from std::exception passes through to the caller.
    std::rethrow_exception(outcome.error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  // Never reached, because rethrow_exception doesn't return; it is there to give the function a
  // return on its closing path.
  return {};
}

// Builds a player on the host's messenger, with an optional clock for tests that control time.
// Tests declare the host before the player, so the player is destroyed first and doesn't outlive
// the messenger it was given.
std::unique_ptr<PlayerNative> scriptedPlayer(ScriptedPlayerHost& host, Clock* clock = nullptr) {
  auto player = std::make_unique<PlayerNative>(host.messenger(), clock);
  // No packaged font here unless a test gives one, nor a copy left in the system's temporary
  // folder by an earlier player (it would be reused).
  static QTemporaryDir emptyTemp;
  // With an empty folder and a font path that doesn't exist, the start sends no font options. That
  // keeps the expected call lists the same for the tests that don't deal with fonts.
  player->setSubtitleFontSource(emptyTemp.path(), QStringLiteral("/nonexistent/font.ttf"));
  return player;
}

// The scripted calls after initialisation (initialize and the thirteen observations).
// The lines after initialisation (initialize, the subtitle font, the observations).
QStringList afterInit(const ScriptedPlayerHost& host) {
  const QStringList lines = host.lines();
  return lines.mid(lines.indexOf(kObservationLines.last()) + 1);
}

}  // namespace

// Qt Test runs the private slots in the order declared, after initTestCase, and calls a slot once
// per row when a matching _data slot exists. The scripted tests each build their own host and
// player and share nothing through the members; the libmpv tests share the clip and the plug-in
// registration. The in-memory app log is common to the whole process, so tests that search it for
// particular lines clear it first or look for a text of their own.
class TestPlayer : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();

  // What is sent
  void firstOperationInitialisesOnce();
  void concurrentFirstOperationsStartOnce();
  void subtitleFontIsConfiguredWhenPackaged();
  void openSendsItsSteps_data();
  void openSendsItsSteps();
  void valueTexts_data();
  void valueTexts();
  void initialisationFailures();
  void visibilityFailureIsReportedAndOpeningGoesOn();
  void seekWithClampingStaysInsideTheItem_data();
  void seekWithClampingStaysInsideTheItem();
  void disposedPlayerRefusesAndIgnores();
  void callsInFlightEndWithTheirPlayer_data();
  void callsInFlightEndWithTheirPlayer();
  void lateDisposeLeavesTheNewerPlayer();
  void userOptionsAreSetInOrderSkippingFailures();

  // What is heard
  void positionSignalIsThrottled();
  void structuredValuesAndTracks();
  void trackSelectionFollowsAidAndSid();
  void audioDevicesAndBufferRanges();
  void playerEventsAndStreamErrors();
  void logLinesReachTheAppLogAtTheirLevel();

  // Real libmpv
  void clipPlaysWithStateAndTracks();
  void audioTrackStaysWhenNoSoundDeviceOpens();
  void streamWithCommaHeaderPlays();
  void localFileNamedWithPercentHexPlays();
  void streamTokenNeverReachesTheLog();
  void packagedSubtitleFontDrawsTheSubtitles();

 private:
  // A player on the real plug-in, set up headless.
  std::unique_ptr<Player> realPlayer();

  // Holds the generated clip and the files some tests add beside it; the folder is removed when
  // the test object goes.
  QTemporaryDir dir_;
  // Empty until initTestCase has generated the clip; the libmpv tests open it or copy it, and
  // don't change it.
  QString clip_;
  // Kept as a member so that the registration lasts for the whole run and not just for
  // initTestCase.
  std::unique_ptr<engine::PluginRegistry> registry_;
};

void TestPlayer::initTestCase() {
  // A failed check in initTestCase makes Qt Test skip the other slots, so none of them has to test
  // for a missing folder or clip.
  QVERIFY(dir_.isValid());
  clip_ = player_testing::makeTestClip(dir_.path());
  QVERIFY(!clip_.isEmpty());
  registry_ = std::make_unique<engine::PluginRegistry>();
  // Registered once, before the first Player::create() whose calls need the plug-in to answer
  // them.
  mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry_->registrarForPlugin(QStringLiteral("MpvPlayerPlugin")));
}

std::unique_ptr<Player> TestPlayer::realPlayer() {
  auto player = Player::create();
  // The options go in before a file is opened, so they hold from its first frame. The null output
  // needs no sound device, and the untimed options let playback run faster than the clock. The
  // first pair is spelled out to give the list its element type.
  for (const auto& [name, value] : {std::pair{"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}})
    wait(player->setProperty(name, value));
  return player;
}

// ---------------------------------------------------------------------------------------
// What is sent

void TestPlayer::firstOperationInitialisesOnce() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QCOMPARE(host.calls.size(), 0);  // construction sends nothing on the method channel
  // This setProperty is the first operation, so it brings the player up before its own line is
  // sent; the play() after it must add just its own line.
  wait(player->setProperty("volume-max", "150"));
  wait(player->play());
  // Without the packaged font the subtitle options stay libmpv's own.
  QCOMPARE(host.lines(), (QStringList{"initialize"} + kObservationLines +
                          QStringList{"setProperty volume-max=150", "setProperty pause=no"}));
  // Ids count from 0 in the order sent. The comparison above has already proved that the thirteen
  // calls are there, so the loop can't pass by having nothing to check.
  const auto observations = host.argsOf("observeProperty");
  for (int i = 0; i < observations.size(); ++i) QCOMPARE(observations[i].value("id"), QVariant(i));
  // Position is asked for as a number, while the track list is asked for as text and arrives as
  // JSON, which the player parses itself.
  QCOMPARE(observations[0].value("format"), QVariant("double"));
  QCOMPARE(observations[4].value("format"), QVariant("string"));
}

void TestPlayer::concurrentFirstOperationsStartOnce() {
  // Two calls made before the player has started: the second waits for the first's start
  // instead of starting again (fonts set and every property observed twice).
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  // A QCoro task runs as soon as it is called, up to its first suspension, so this one is already
  // inside the start when the second call is made.
  auto first = player->setProperty("aid", "1");
  auto second = player->setProperty("sid", "no");
  wait(std::move(first));
  wait(std::move(second));
  // One "initialize" and one set of observations, followed by the two properties in the order they
  // were called.
  QCOMPARE(host.lines(), (QStringList{"initialize"} + kObservationLines +
                          QStringList{"setProperty aid=1", "setProperty sid=no"}));
}

namespace {
// The names a TrueType font answers to (family, full and PostScript names of its name table).
QStringList fontNames(const QByteArray& font) {
  // The pixel size plays no part here, since just the raw table is read. Bytes that aren't a
  // usable font give an empty table, a count of 0 and so an empty list.
  QRawFont raw(font, 12);
  const QByteArray table = raw.fontTable("name");
  // Reads a big-endian 16-bit number: the bytes 0x01 0x2C give 1 * 256 + 44 = 300. An offset past
  // the end of the table reads as 0, so a truncated table can't cause a read outside it.
  const auto u16 = [&](int at) { return at + 2 <= table.size() ? quint16(quint8(table[at]) << 8 | quint8(table[at + 1])) : 0; };
  QStringList names;
  // The table's header holds the number of records at byte 2 and the start of the string storage
  // at byte 4; string offsets in the records count from that start.
  const int count = u16(2), strings = u16(4);
  for (int i = 0; i < count; ++i) {
    // Records follow the 6-byte header and take 12 bytes each, so record 2 begins at 6 + 2 * 12 =
    // 30.
    const int record = 6 + i * 12;
    const int platform = u16(record), id = u16(record + 6), length = u16(record + 8), offset = u16(record + 10);
    // Platform 3 is the Windows platform, whose strings are stored in two-byte units; the ids 1, 4
    // and 6 are the family, full and PostScript names. Records of other platforms may use other
    // encodings, which the loop below would misread.
    if (platform != 3 || (id != 1 && id != 4 && id != 6)) continue;
    QString text;
    // The length is in bytes, so each step of 2 yields one UTF-16 unit: a length of 10 gives 5
    // characters. A stray odd byte at the end is dropped.
    for (int c = 0; c + 1 < length; c += 2) text += QChar(u16(strings + offset + c));
    names << text;
  }
  return names;
}
}  // namespace

// The packaged font is copied once into "subtitle_fonts" under the temporary folder and the
// options name it by a name it answers to; a missing asset or folder sets nothing, and the
// player starts all the same.
void TestPlayer::subtitleFontIsConfiguredWhenPackaged() {
  QTemporaryDir temp;
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  // Replaces the empty source set by scriptedPlayer. It has to come before the first operation,
  // because the font options are sent as part of the start.
  player->setSubtitleFontSource(temp.path(), SubtitleFontLoader::kAssetPath);
  wait(player->play());
  const QString folder = QDir(temp.path()).filePath("subtitle_fonts");
  // Index 0 is "initialize", so these are the three lines straight after it: the font options go
  // out before the observations.
  QCOMPARE(host.lines().mid(1, 3), (QStringList{"setProperty config=yes", "setProperty sub-fonts-dir=" + folder,
                                                "setProperty sub-font=Go Noto Current-Regular"}));
  QFile asset(SubtitleFontLoader::kAssetPath), copy(folder + "/go-noto-current-regular.ttf");
  QVERIFY(asset.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
  const QByteArray bytes = asset.readAll();
  QCOMPARE(copy.readAll(), bytes);
  // Ties the name sent in "sub-font" to the font file itself. If the asset were replaced by a font
  // with other names, the option would name a font that isn't there, and this check shows the
  // names it does have.
  QVERIFY2(fontNames(bytes).contains(QStringLiteral("Go Noto Current-Regular")), qPrintable(fontNames(bytes).join(", ")));

  // A second player reuses the copy.
  ScriptedPlayerHost again;
  auto second = scriptedPlayer(again);
  // The source path is missing this time, so the font options can be sent only if the copy left by
  // the first player is found and used.
  second->setSubtitleFontSource(temp.path(), QStringLiteral("/nonexistent/font.ttf"));
  wait(second->play());
  QCOMPARE(again.lines().mid(1, 3).last(), QStringLiteral("setProperty sub-font=Go Noto Current-Regular"));

  // No temporary folder: nothing set, the player starts.
  ScriptedPlayerHost none;
  auto third = scriptedPlayer(none);
  // The asset exists but the folder to copy it into doesn't; the case separates a failing copy
  // from a missing font.
  third->setSubtitleFontSource(temp.filePath("missing"), SubtitleFontLoader::kAssetPath);
  wait(third->play());
  QCOMPARE(none.lines(), (QStringList{"initialize"} + kObservationLines + QStringList{"setProperty pause=no"}));
}

void TestPlayer::openSendsItsSteps_data() {
  QTest::addColumn<Media>("media");
  QTest::addColumn<bool>("play");
  QTest::addColumn<QStringList>("expected");
  // The scripted host just records the load, so nothing connects to this address.
  const QString uri = "http://127.0.0.1:1/library/parts/1/file.mkv";
  const QString load = "command loadfile|" + uri + "|replace";
  QTest::newRow("no start, playing") << Media{uri, {}, std::nullopt} << true
                                     << QStringList{"setVisible", "setProperty start=none", load};
  // The start is cut to whole seconds, so 900 ms becomes 0, and a start of 0 is sent as "none".
  QTest::newRow("0.9 s start is none") << Media{uri, {}, 900ms} << true
                                       << QStringList{"setVisible", "setProperty start=none", load};
  // 61.7 s is cut to 61, not rounded to 62. The pause goes out before loadfile, so the item is
  // already paused when it loads and doesn't play for a moment first.
  QTest::newRow("61.7 s start, paused") << Media{uri, {}, 61700ms} << false
                                        << QStringList{"setVisible", "setProperty start=61", "setProperty pause=yes",
                                                       load};
  // The header list is cleared before the first append, so entries from an earlier item don't stay
  // in it. Each header is appended by a command of its own, which keeps the comma in "en-GB,
  // en;q=0.8" inside one value instead of splitting it into two list entries.
  QTest::newRow("headers one entry each")
      << Media{uri, {{"X-Plex-Token", "abc"}, {"Accept-Language", "en-GB, en;q=0.8"}}, std::nullopt} << true
      << QStringList{"setVisible",
                     "command change-list|http-header-fields|clr|",
                     "command change-list|http-header-fields|append|X-Plex-Token: abc",
                     "command change-list|http-header-fields|append|Accept-Language: en-GB, en;q=0.8",
                     "setProperty start=none",
                     load};
}

void TestPlayer::openSendsItsSteps() {
  QFETCH(Media, media);
  QFETCH(bool, play);
  QFETCH(QStringList, expected);
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  wait(player->open(media, play));
  // The whole list is compared, so an extra, missing or reordered step fails as well as a wrong
  // value.
  QCOMPARE(afterInit(host), expected);
  // The recorded line for setVisible doesn't show its argument, so that is checked here. value(0)
  // gives an empty map if the call was never made, which fails the comparison without an
  // out-of-range access.
  QCOMPARE(host.argsOf("setVisible").value(0).value("visible"), QVariant(true));
}

// The number in "op" selects the call made by the switch in valueTexts, so rows and cases must be
// kept in step. Whole numbers are expected with a decimal, such as 3600.0 and 100.0.
void TestPlayer::valueTexts_data() {
  QTest::addColumn<int>("op");
  QTest::addColumn<QString>("expected");
  QTest::newRow("seek 1 h") << 0 << "command seek|3600.0|absolute";
  // The call passes 1234 ms, the finest step a PlayerDuration can hold, and the text must keep all
  // three decimals.
  QTest::newRow("seek 1.2345 s") << 1 << "command seek|1.234|absolute";
  QTest::newRow("seek 90.5 s") << 2 << "command seek|90.5|absolute";
  QTest::newRow("rate 1.25") << 3 << "setProperty speed=1.25";
  QTest::newRow("volume 100") << 4 << "setProperty volume=100.0";
  QTest::newRow("sub-add bare") << 5 << "command sub-add|s.srt|auto";
  QTest::newRow("sub-add title and language") << 6 << "command sub-add|s.srt|auto|English SDH|en";
  // The command's arguments are positional, so a language without a title needs an empty title to
  // hold its place. Without it "de" would be taken as the title.
  QTest::newRow("sub-add language only") << 7 << "command sub-add|s.srt|auto||de";
  QTest::newRow("subtitles off") << 8 << "setProperty sid=no";
  // Just the device's name is sent; the description "Speakers" is for display and must not appear
  // in the line.
  QTest::newRow("audio device") << 9 << "setProperty audio-device=pulse/sink";
}

void TestPlayer::valueTexts() {
  QFETCH(int, op);
  QFETCH(QString, expected);
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  // A row without a matching case would start nothing: the host's list stays empty and the
  // comparison below fails instead of passing unnoticed.
  switch (op) {
    case 0: wait(player->seek(1h)); break;
    case 1: wait(player->seek(PlayerDuration(1234))); break;
    case 2: wait(player->seek(90500ms)); break;
    case 3: wait(player->setRate(1.25)); break;
    case 4: wait(player->setVolume(100)); break;
    case 5: wait(player->addSubtitleTrack("s.srt")); break;
    case 6: wait(player->addSubtitleTrack("s.srt", QString("English SDH"), QString("en"))); break;
    case 7: wait(player->addSubtitleTrack("s.srt", std::nullopt, QString("de"))); break;
    case 8: wait(player->selectSubtitleTrack(SubtitleTrack::off())); break;
    case 9: wait(player->setAudioDevice({"pulse/sink", "Speakers"})); break;
  }
  QCOMPARE(afterInit(host), QStringList{expected});
}

void TestPlayer::initialisationFailures() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QSignalSpy errors(player.get(), &Player::errorOccurred);

  // "initialize" answering false: the operation fails, and the next one tries again.
  host.answers.insert("initialize", false);
  // The caller gets the bare text, while errorOccurred carries the same text behind
  // "Initialization failed: ". The start stops there, so no observation is sent.
  QCOMPARE(failureOf(player->play()), QString("Failed to initialize player"));
  QCOMPARE(errors.size(), 1);
  QCOMPARE(errors[0][0].toString(), QString("Initialization failed: Failed to initialize player"));
  QCOMPARE(host.lines(), QStringList{"initialize"});

  // Answered true but an observation fails: one error text, the flag stays set.
  host.answers.remove("initialize");
  // The error is keyed by the method name, so it strikes the first observation. It is left in
  // place for the rest of the test.
  host.errors.insert("observeProperty", "no such property");
  QVERIFY(failureOf(player->play()).contains("no such property"));
  QCOMPARE(errors.size(), 2);
  QVERIFY(errors[1][0].toString().startsWith("Initialization failed: "));
  host.calls.clear();
  // observeProperty would still fail here, so this play() can succeed only if the start isn't run
  // again. The calls were cleared first so that the list shows this operation alone.
  wait(player->play());
  QCOMPARE(host.lines(), QStringList{"setProperty pause=no"});

  // A native error of an ordinary operation reaches the caller only.
  host.errors.insert("command", "MPV command failed: seek (error -12)");
  QVERIFY(failureOf(player->seek(1s)).contains("MPV command failed: seek (error -12)"));
  // The count is still 2 from the failed starts: the failed seek threw to its caller and emitted
  // nothing.
  QCOMPARE(errors.size(), 2);
}

void TestPlayer::visibilityFailureIsReportedAndOpeningGoesOn() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QSignalSpy errors(player.get(), &Player::errorOccurred);
  host.errors.insert("setVisible", "no surface");
  // The host's failure is turned into a false result and a signal, not thrown. open() takes the
  // same path, which is why the spy counts two errors after it.
  QCOMPARE(wait(player->setVisible()), false);
  wait(player->open(Media{"/tmp/x.mkv", {}, {}}));
  QCOMPARE(errors.size(), 2);
  QVERIFY(errors[0][0].toString().startsWith("Failed to set visibility: "));
  QVERIFY(host.lines().last().startsWith("command loadfile|/tmp/x.mkv"));
}

// Positions and durations are in seconds, as libmpv reports them; offsets and targets are in
// milliseconds.
void TestPlayer::seekWithClampingStaysInsideTheItem_data() {
  QTest::addColumn<double>("position");
  QTest::addColumn<double>("duration");
  QTest::addColumn<int>("offsetMs");
  QTest::addColumn<int>("targetMs");
  // 5 s - 10 s is -5 s, raised to 0; in the next row 100 s + 30 s is 130 s, lowered to the
  // duration of 110 s.
  QTest::newRow("back past the start") << 5.0 << 110.0 << -10000 << 0;
  QTest::newRow("forward past the end") << 100.0 << 110.0 << 30000 << 110000;
  // An unknown duration is 0 and still acts as the upper limit, so 0 s + 10 s comes back to 0 and
  // a jump forward doesn't leave the start.
  QTest::newRow("duration unknown") << 0.0 << 0.0 << 10000 << 0;
  QTest::newRow("inside") << 50.0 << 110.0 << 15000 << 65000;
}

void TestPlayer::seekWithClampingStaysInsideTheItem() {
  QFETCH(double, position);
  QFETCH(double, duration);
  QFETCH(int, offsetMs);
  QFETCH(int, targetMs);
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  // Feeds the state directly, as if libmpv had reported the values, so no event has to travel
  // through the host.
  player->handlePropertyChange("time-pos", position);
  player->handlePropertyChange("duration", duration);
  // The target is returned at once, while the seek is still being sent; that is why the command is
  // looked for with a QTRY below. For a target of 65000 the line is "command seek|65.0|absolute".
  QCOMPARE(seekWithClamping(*player, PlayerDuration(offsetMs)).count(), qint64(targetMs));
  const QString expected = "command seek|" + playerDecimalText(targetMs / 1000.0) + "|absolute";
  QTRY_VERIFY(host.lines().contains(expected));
}

void TestPlayer::disposedPlayerRefusesAndIgnores() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  wait(player->play());
  QVERIFY(host.listening());
  wait(player->dispose());
  QCOMPARE(host.argsOf("dispose").size(), 1);
  // Disposing also ends the subscription to the event channel, not just the native player.
  QVERIFY(!host.listening());

  QCOMPARE(failureOf(player->play()), QString("Player has been disposed"));
  QCOMPARE(failureOf(player->setVisible()), QString("Player has been disposed"));
  // On a live player this value would set playing to true; a disposed one has to drop it and keep
  // its state.
  player->handlePropertyChange("pause", false);
  QVERIFY(!player->state().playing);
  wait(player->dispose());
  QCOMPARE(host.argsOf("dispose").size(), 1);
  // Observations and the rectangle carry no check.
  wait(player->observeProperty("chapter", "int64"));
  player->setVideoRect(0, 0, 10, 10, 1.0);
  // setVideoRect gives nothing to wait for, so the call is awaited by watching the host.
  QTRY_COMPARE(host.argsOf("setVideoRect").size(), 1);
}

void TestPlayer::callsInFlightEndWithTheirPlayer_data() {
  QTest::addColumn<bool>("hostGoesToo");
  QTest::newRow("answered after the player went") << false;
  QTest::newRow("the messenger goes before delivering") << true;
}

// A player disposed and destroyed while a seek and its dispose are still on their way to the
// host: the seek's caller resumes with the disposed error, the dispose ends quietly, and once
// the messenger that held the calls is gone nothing is left waiting on it.
void TestPlayer::callsInFlightEndWithTheirPlayer() {
  QFETCH(bool, hostGoesToo);
  // Held by pointer so that one row can destroy the messenger while calls are still waiting in it.
  auto host = std::make_unique<ScriptedPlayerHost>();
  auto player = scriptedPlayer(*host);
  // Starts the player first, so that the seek below is held up by its own call and not by the
  // start.
  wait(player->play());
  const auto seek = startTask(player->seek(5s));
  const auto dispose = startTask(player->dispose());
  // Both must still be open here; had either been answered already, the rest of the test would
  // prove nothing about calls in flight.
  QVERIFY(!seek->done && !dispose->done);
  player.reset();
  if (hostGoesToo) {
    host.reset();
    // Destroying the messenger has to finish its waiting calls itself, since after it nobody is
    // left to answer them. In the other row the host lives on and the event loop delivers the
    // answers.
    QVERIFY(seek->done && dispose->done);  // at once, with no turn of the event loop
  }
  QTRY_VERIFY(seek->done && dispose->done);
  // The type matters, not just the fact of a failure: callers can then tell a player that has gone
  // from a command that failed.
  QVERIFY(seek->error);
  try {
    std::rethrow_exception(seek->error);
  } catch (const PlayerDisposedError&) {
  } catch (...) {
    QFAIL("the seek failed with another error");
  }
  QVERIFY(!dispose->error);
}

void TestPlayer::lateDisposeLeavesTheNewerPlayer() {
  ScriptedPlayerHost host;
  auto older = scriptedPlayer(host);
  wait(older->play());
  // Both players use the same messenger, and starting the second one makes it the current owner of
  // the native side.
  auto newer = scriptedPlayer(host);
  QSignalSpy newerPlaying(newer.get(), &Player::playingChanged);
  wait(newer->play());
  QCOMPARE(host.argsOf("initialize").size(), 2);

  wait(older->dispose());
  // The older player no longer owns the native side, so its dispose sends nothing and leaves the
  // event subscription alone. Otherwise it would shut down the player that replaced it.
  QCOMPARE(host.argsOf("dispose").size(), 0);
  QVERIFY(host.listening());
  host.sendEvent({{"type", "property"}, {"name", "pause"}, {"value", false}});
  // The single change comes from the event: play() on its own only sends "pause=no" and leaves the
  // playing state to what is reported back.
  QTRY_COMPARE(newerPlaying.size(), 1);

  wait(newer->dispose());
  QCOMPARE(host.argsOf("dispose").size(), 1);
  // The message names the generation of the player it is meant for, which is the newer one's.
  QCOMPARE(host.argsOf("dispose")[0].value("generation").toULongLong(), newer->generation());
}

void TestPlayer::userOptionsAreSetInOrderSkippingFailures() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  // Keyed by method and property, so the options before and after this one succeed.
  host.errors.insert("setProperty no-such-option", "refused");
  wait(applyUserPlayerOptions(*player, {{"hwdec", "no"}, {"no-such-option", "1"}, {"deband", "yes"}}));
  // The refused option is listed too, because the host records a call whether or not it answers
  // with an error. "deband" after it shows that the loop went on.
  QCOMPARE(afterInit(host), (QStringList{"setProperty hwdec=no", "setProperty no-such-option=1",
                                         "setProperty deband=yes"}));
  QVERIFY(logged("Failed to set player option no-such-option"));
}

// ---------------------------------------------------------------------------------------
// What is heard

void TestPlayer::positionSignalIsThrottled() {
  ScriptedPlayerHost host;
  ManualClock clock;
  auto player = scriptedPlayer(host, &clock);
  QSignalSpy positions(player.get(), &Player::positionChanged);
  player->handlePropertyChange("time-pos", 1.0);  // the first value always goes out
  clock.advance(100ms);
  player->handlePropertyChange("time-pos", 1.1);
  // The state takes each value at once; the throttle holds back the signal alone. A caller that
  // needs the current position should therefore read the state and not the last signal.
  QCOMPARE(player->state().position, PlayerDuration(1100));
  QCOMPARE(positions.size(), 1);
  QCOMPARE(positions[0][0].value<PlayerDuration>(), PlayerDuration(1000));
  clock.advance(150ms);  // 250 ms since the last emission
  player->handlePropertyChange("time-pos", 1.3456);
  QCOMPARE(positions.size(), 2);
  // 1.3456 s is cut to 1345 ms, not rounded to 1346.
  QCOMPARE(positions[1][0].value<PlayerDuration>(), PlayerDuration(1345));
  player->handlePropertyChange("time-pos", QVariant());  // nothing loaded: unchanged
  QCOMPARE(player->state().position, PlayerDuration(1345));
}

void TestPlayer::structuredValuesAndTracks() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QSignalSpy tracks(player.get(), &Player::tracksChanged);
  // One list with the awkward cases: a video track, an entry that isn't a map, and a subtitle
  // without an id.
  const QString list = R"([{"id":1,"type":"video","codec":"h264"},
    {"id":1,"type":"audio","lang":"eng","title":"Main","codec":"aac","demux-channel-count":2,"default":true},
    "not a map",
    {"type":"sub","lang":"ger","codec":"subrip","external":true,"external-filename":"/x/de.srt"}])";
  player->handlePropertyChange("track-list", list);
  QCOMPARE(tracks.size(), 1);
  const Tracks parsed = player->state().tracks;
  // The video entry and the bare string are left out without spoiling the rest of the list.
  QCOMPARE(parsed.audio.size(), 1);
  QCOMPARE(parsed.subtitle.size(), 1);
  const AudioTrack audio = parsed.audio[0];
  // libmpv's ids are numbers; the player keeps them as text, which can also hold "no" for
  // subtitles turned off. The missing id of the subtitle becomes an empty text.
  QCOMPARE(audio.id, QString("1"));
  QCOMPARE(audio.channels, std::optional<int>(2));
  QVERIFY(audio.isDefault);
  // The title wins over the language "eng"; the subtitle, which has no title, falls back to "ger",
  // and a track with neither is named after its id, as "Track 2" at the end of the test.
  QCOMPARE(audio.displayName(), QString("Main"));
  const SubtitleTrack sub = parsed.subtitle[0];
  QCOMPARE(sub.id, QString());
  QVERIFY(sub.isExternal);
  QCOMPARE(sub.externalFilename, std::optional<QString>("/x/de.srt"));
  QCOMPARE(sub.displayName(), QString("ger"));

  // Empty text, broken JSON and an object in place of a list change nothing.
  for (const QVariant& bad : {QVariant(""), QVariant("[{"), QVariant("{}"), QVariant(3)})
    player->handlePropertyChange("track-list", bad);
  QCOMPARE(tracks.size(), 1);
  QCOMPARE(player->state().tracks, parsed);
  // The structure itself is taken as well.
  player->handlePropertyChange("track-list", QVariantList{QVariantMap{{"id", 2}, {"type", "audio"}}});
  QCOMPARE(player->state().tracks.audio.value(0).displayName(), QString("Track 2"));
}

void TestPlayer::trackSelectionFollowsAidAndSid() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QSignalSpy selections(player.get(), &Player::trackChanged);
  // The list comes first because a selection is looked up in it by id.
  player->handlePropertyChange(
      "track-list", R"([{"id":1,"type":"audio"},{"id":2,"type":"audio"},{"id":3,"type":"sub","lang":"en"}])");
  player->handlePropertyChange("aid", "2");
  player->handlePropertyChange("sid", "3");
  QCOMPARE(player->state().track.audio->id, QString("2"));
  QCOMPARE(player->state().track.subtitle->id, QString("3"));
  // The two kinds of track treat "no" differently below: for audio the last choice stays, for
  // subtitles it becomes the off track.
  player->handlePropertyChange("sid", "7");  // not listed: keeps the choice
  QCOMPARE(player->state().track.subtitle->id, QString("3"));
  player->handlePropertyChange("aid", "no");  // keeps the audio choice
  QCOMPARE(player->state().track.audio->id, QString("2"));
  player->handlePropertyChange("sid", "no");
  QCOMPARE(player->state().track.subtitle->id, QString("no"));
  QCOMPARE(player->state().track.subtitle->displayName(), QString("Off"));
  player->handlePropertyChange("sid", QVariant());
  QCOMPARE(player->state().track.subtitle->id, QString("no"));
  // Six aid and sid values were handed in, so the signal goes out for those that kept the old
  // choice as well. A listener can't take it as proof that the track changed.
  QCOMPARE(selections.size(), 6);
}

void TestPlayer::audioDevicesAndBufferRanges() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QCOMPARE(player->state().audioDevice.description, QString("Auto"));
  player->handlePropertyChange("audio-device-list",
                               R"([{"name":"auto","description":"Autoselect"},{"name":"pulse","description":"Pulse"}])");
  player->handlePropertyChange("audio-device", "pulse");
  QCOMPARE(player->state().audioDevice.description, QString("Pulse"));
  // A device missing from the list is still taken by name, with an empty description, so the state
  // follows what libmpv uses.
  player->handlePropertyChange("audio-device", "alsa/hw0");
  QCOMPARE(player->state().audioDevice.name, QString("alsa/hw0"));
  QCOMPARE(player->state().audioDevice.description, QString());
  QSignalSpy devices(player.get(), &Player::audioDeviceChanged);
  // An empty name is ignored; the spy was created after the earlier changes so that it counts this
  // value alone.
  player->handlePropertyChange("audio-device", "");
  QCOMPARE(devices.size(), 0);

  QSignalSpy ranges(player.get(), &Player::bufferRangesChanged);
  // The range whose start is the text "x" is dropped and the other two stay. The start 20.0001 s
  // is cut to 20000 ms.
  player->handlePropertyChange("demuxer-cache-state",
                               R"({"seekable-ranges":[{"start":0,"end":12.5},{"start":"x","end":1},{"start":20.0001,"end":30}]})");
  QCOMPARE(player->state().bufferRanges,
           (QList<BufferRange>{{0ms, 12500ms}, {PlayerDuration(20000), PlayerDuration(30000)}}));
  player->handlePropertyChange("demuxer-cache-state", R"({"cache-end":3})");  // no ranges: unchanged
  QCOMPARE(player->state().bufferRanges.size(), 2);
  QSignalSpy restarts(player.get(), &Player::playbackRestart);
  player->handlePlayerEvent("playback-restart", {});
  QVERIFY(player->state().bufferRanges.isEmpty());
  QCOMPARE(restarts.size(), 1);
  // The restart emptied the ranges without a signal of its own, so the count is still 1 from the
  // first report.
  QCOMPARE(ranges.size(), 1);
  player->handlePropertyChange("demuxer-cache-state", QVariantMap{{"seekable-ranges", QVariantList{}}});
  // An empty list is a valid report, unlike a map without "seekable-ranges", and is signalled even
  // though the state was empty already.
  QCOMPARE(ranges.size(), 2);
}

void TestPlayer::playerEventsAndStreamErrors() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  QSignalSpy completed(player.get(), &Player::completedChanged);
  QSignalSpy errors(player.get(), &Player::errorOccurred);
  // In libmpv's numbering 0 is the end of the file, 2 a stop and 4 an error. The first completes
  // the item, the last reports an error, and the stop does neither, hence one signal of each kind
  // below.
  player->handlePlayerEvent("end-file", {{"reason", 0}});
  player->handlePlayerEvent("end-file", {{"reason", 2}});
  player->handlePlayerEvent("end-file", {{"reason", 4}, {"error", -13}});
  QCOMPARE(completed.size(), 1);
  QVERIFY(player->state().completed);
  QCOMPARE(errors.size(), 1);
  // The text is fixed; the native code -13 isn't part of it.
  QCOMPARE(errors[0][0].toString(), QString("Playback error"));
  player->handlePlayerEvent("file-loaded", {});
  QVERIFY(!player->state().completed);
  // Flags: only true or false count; a missing value is not "paused".
  player->handlePropertyChange("pause", false);
  QVERIFY(player->state().playing);
  player->handlePropertyChange("pause", QVariant());
  QVERIFY(!player->state().playing);
  player->handlePropertyChange("eof-reached", 1);
  QVERIFY(!player->state().completed);
  // The second emission is the reset by "file-loaded".
  QCOMPARE(completed[1][0].toBool(), false);

  // Through the channel: unknown shapes are ignored, the channel's own errors are reported.
  QTRY_VERIFY(host.listening());
  // The first event has no name and the second an unknown type. The valid one is sent last, so
  // once buffering turns true the odd ones before it haven't stopped the channel.
  host.sendEvent({{"type", "property"}, {"value", true}});
  host.sendEvent({{"type", "other"}, {"name", "pause"}});
  host.sendEvent({{"type", "property"}, {"name", "paused-for-cache"}, {"value", true}});
  QTRY_VERIFY(player->state().buffering);
  host.sendStreamError("SINK", "sink broke");
  QTRY_COMPARE(errors.size(), 2);
  QCOMPARE(errors[1][0].toString(), QString("sink broke"));
}

void TestPlayer::logLinesReachTheAppLogAtTheirLevel() {
  ScriptedPlayerHost host;
  auto player = scriptedPlayer(host);
  // The level in the log differs from libmpv's in places: "v" counts as info, "trace" as debug and
  // "fatal" as error. An empty level here means that the key is left out of the event altogether.
  const QList<std::tuple<QString, QString, LogLevel>> cases = {
      {"", "no level given", LogLevel::info},  {"v", "verbose line", LogLevel::info},
      {"trace", "trace line", LogLevel::debug}, {"fatal", "fatal line", LogLevel::error},
      {"warn", "warn line", LogLevel::warning}, {"debug", "debug line", LogLevel::debug}};
  for (const auto& [level, text, expected] : cases) {
    // libmpv ends its log texts with a newline; the expected message below has none, so it must be
    // stripped.
    QVariantMap data{{"prefix", "demux"}, {"text", text + "\n"}};
    if (!level.isEmpty()) data.insert("level", level);
    player->handlePlayerEvent("log-message", data);
    // getLogs() lists the newest entry first, so this is the line just handed in.
    const LogEntry entry = MemoryLogOutput::getLogs().first();
    QCOMPARE(entry.message, "[MPV:demux] " + text);
    QCOMPARE(entry.level, expected);
  }
}

// ---------------------------------------------------------------------------------------
// Real libmpv

void TestPlayer::clipPlaysWithStateAndTracks() {
  auto player = realPlayer();
  QSignalSpy restarts(player.get(), &Player::playbackRestart);
  QSignalSpy durations(player.get(), &Player::durationChanged);
  QSignalSpy playing(player.get(), &Player::playingChanged);
  QSignalSpy completed(player.get(), &Player::completedChanged);

  // Opened paused, as the player screen does while external subtitles are still to come.
  wait(player->open(Media{clip_, {}, 2000ms}, false));
  // Opening returns before the file is ready; the restart signal marks the point where playback
  // stands at the requested start.
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() >= 1, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(player->state().tracks.audio.size() == 2, kWait);
  QVERIFY(!player->state().playing);
  QVERIFY(durations.size() >= 1);
  // The clip is about 10 s long. The tolerance of 100 ms allows for a container length that
  // doesn't fall exactly on it.
  QVERIFY(qAbs(player->state().duration.count() - 10000) < 100);
  QVERIFY(player->state().position >= 2000ms);
  const Tracks tracks = player->state().tracks;
  QCOMPARE(tracks.audio[0].language, std::optional<QString>("eng"));
  QCOMPARE(tracks.audio[1].language, std::optional<QString>("ger"));
  QCOMPARE(tracks.subtitle.size(), 1);
  QVERIFY(!tracks.subtitle[0].isExternal);

  // An external subtitle keeps its title and language as given.
  const QString srt = QDir(dir_.path()).filePath("external.srt");
  QFile file(srt);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("1\n00:00:01,000 --> 00:00:03,000\nHallo\n");
  // Closed before the path is handed over, so that the text is on disk when libmpv reads it.
  file.close();
  wait(player->addSubtitleTrack(srt, QString("German (SDH)"), QString("de")));
  QTRY_VERIFY_WITH_TIMEOUT(player->state().tracks.subtitle.size() == 2, kWait);
  const SubtitleTrack external = player->state().tracks.subtitle[1];
  QVERIFY(external.isExternal);
  QCOMPARE(external.title, std::optional<QString>("German (SDH)"));
  QCOMPARE(external.language, std::optional<QString>("de"));
  QCOMPARE(external.externalFilename, std::optional<QString>(srt));

  wait(player->selectAudioTrack(tracks.audio[1]));
  // The selection is empty until libmpv reports it, so value_or supplies a blank track to compare
  // with while waiting.
  QTRY_COMPARE_WITH_TIMEOUT(player->state().track.audio.value_or(AudioTrack{}).id, tracks.audio[1].id, kWait);
  wait(player->selectSubtitleTrack(SubtitleTrack::off()));
  QTRY_COMPARE_WITH_TIMEOUT(player->state().track.subtitle.value_or(SubtitleTrack{}).id, QString("no"), kWait);

  // Seek, then play to the end.
  const int before = restarts.size();
  wait(player->seek(8000ms));
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() > before, kWait);
  QVERIFY(player->state().position >= 8000ms);
  // The clip was opened paused, so the toggle starts it, and the last two seconds run untimed to
  // the end.
  wait(player->playOrPause());
  QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty() && completed.last()[0].toBool(), kWait);
  // Looks through all the emissions, because the last one need not be true once the clip has
  // ended.
  QVERIFY(std::any_of(playing.begin(), playing.end(), [](const QList<QVariant>& args) { return args[0].toBool(); }));
  QVERIFY(player->state().completed);
  wait(player->dispose());
}

// A sound device that does not open: the audio track stays selected, so choosing it again (as
// the remembered choice does after every open) changes nothing and playback runs on.
void TestPlayer::audioTrackStaysWhenNoSoundDeviceOpens() {
  // Not realPlayer(): its null output would open without trouble, and its untimed options would
  // take away the normal pace.
  auto player = Player::create();
  wait(player->setProperty("ao", "alsa"));
  wait(player->setProperty("audio-device", "alsa/orbel-no-such-device"));
  QSignalSpy restarts(player.get(), &Player::playbackRestart);
  wait(player->open(Media{clip_, {}, std::nullopt}, true));
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() >= 1 && player->state().tracks.audio.size() == 2, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(player->state().position > 0ms, kWait);
  QCOMPARE(wait(player->getProperty("current-tracks/audio/id")), std::optional<QString>("1"));
  // Selects the track that is already playing. The id read before and after must be the same "1".
  wait(player->selectAudioTrack(player->state().tracks.audio[0]));
  QCOMPARE(wait(player->getProperty("current-tracks/audio/id")), std::optional<QString>("1"));
  const PlayerDuration before = player->state().position;
  // Half a second of further progress shows that playback moves on by itself and hasn't stalled on
  // the missing device.
  QTRY_VERIFY_WITH_TIMEOUT(player->state().position > before + 500ms, kWait);
  QVERIFY(!player->state().buffering);
  wait(player->dispose());
}

void TestPlayer::streamWithCommaHeaderPlays() {
  QFile file(clip_);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  FakeHttpServer server;
  QVERIFY(server.start());
  const QByteArray language = "de-DE, en;q=0.5";
  server.setFallback([&](const testing_support::HttpRequest& request) {
    // Only the headers exactly as given open the file.
    if (request.header("x-plex-token") != "t0k" || request.header("accept-language") != language)
      return testing_support::HttpResponse::text("forbidden", 403);
    // The whole clip goes out from memory in a single reply with status 200, whatever part was
    // asked for.
    return testing_support::HttpResponse{200, bytes, "video/x-matroska", {}};
  });
  auto player = realPlayer();
  QSignalSpy restarts(player.get(), &Player::playbackRestart);
  QSignalSpy errors(player.get(), &Player::errorOccurred);
  const QString url = server.baseUrl().toString() + "/library/parts/5/file.mkv";
  wait(player->open(Media{url, {{"X-Plex-Token", "t0k"}, {"Accept-Language", QString::fromLatin1(language)}}, {}}));
  // Stops on either signal, so a refused file shows up at once as an error and not as a timeout.
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() >= 1 || errors.size() >= 1, kWait);
  QCOMPARE(errors.size(), 0);
  QCOMPARE(server.requests().first().header("accept-language"), language);
  wait(player->dispose());
}

void TestPlayer::localFileNamedWithPercentHexPlays() {
  // "%41" is the percent form of "A". If the path were decoded like a URL, libmpv would look for
  // "Movie A (2020).mkv", which doesn't exist.
  const QString named = QDir(dir_.path()).filePath("Movie %41 (2020).mkv");
  QVERIFY(QFile::copy(clip_, named));
  auto player = realPlayer();
  QSignalSpy restarts(player.get(), &Player::playbackRestart);
  QSignalSpy errors(player.get(), &Player::errorOccurred);
  wait(player->open(Media{named, {}, {}}));
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() >= 1 || errors.size() >= 1, kWait);
  QCOMPARE(errors.size(), 0);
  QTRY_VERIFY(qAbs(player->state().duration.count() - 10000) < 100);
  wait(player->dispose());
}

void TestPlayer::streamTokenNeverReachesTheLog() {
  const QString token = "tok-9f3e-app-side";
  FakeHttpServer server;
  QVERIFY(server.start());
  // The failing reply is wanted: an open that goes wrong makes libmpv write log lines about the
  // stream, which is where the address could turn up.
  server.setMode(FakeHttpServer::Mode::Fail);
  // Leaves just this test's lines to search, with nothing from earlier players.
  MemoryLogOutput::clearLogs();
  auto player = realPlayer();
  QSignalSpy errors(player.get(), &Player::errorOccurred);
  // The token rides in the query, as in the server client's stream addresses.
  wait(player->open(Media{server.baseUrl().toString() + "/library/parts/1/file.mkv?X-Plex-Token=" + token, {}, {}}));
  QTRY_VERIFY_WITH_TIMEOUT(errors.size() >= 1, kWait);
  QCOMPARE(errors[0][0].toString(), QString("Playback error"));
  wait(player->dispose());
  bool mpvLines = false;
  for (const LogEntry& entry : MemoryLogOutput::getLogs()) {
    mpvLines = mpvLines || entry.message.startsWith("[MPV:");
    QVERIFY2(!entry.message.contains(token), qPrintable(entry.message));
  }
  // Without libmpv's own lines in the log the search above would pass with nothing to look at.
  QVERIFY(mpvLines);
}

// The packaged font reaches libass: drawing the clip's subtitles selects it by the name the
// options give, from the copy in the font folder (not a system font of another name).
void TestPlayer::packagedSubtitleFontDrawsTheSubtitles() {
  QTemporaryDir temp;
  MemoryLogOutput::clearLogs();
  auto player = Player::create();
  // Player::create() returns the general type, while the font source is set on PlayerNative.
  auto* native = dynamic_cast<PlayerNative*>(player.get());
  QVERIFY(native);
  // Must come before the properties below, because the first of them starts the player and the
  // font is configured during the start.
  native->setSubtitleFontSource(temp.path(), SubtitleFontLoader::kAssetPath);
  for (const auto& [name, value] : {std::pair{"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}})
    wait(player->setProperty(name, value));
  QSignalSpy restarts(player.get(), &Player::playbackRestart);
  wait(player->open(Media{clip_, {}, 1000ms}, false));
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() >= 1 && player->state().tracks.subtitle.size() == 1, kWait);
  wait(player->selectSubtitleTrack(player->state().tracks.subtitle[0]));
  // Read again from a point inside the first line, so the line is there to draw.
  const int before = restarts.size();
  wait(player->seek(1500ms));
  QTRY_VERIFY_WITH_TIMEOUT(restarts.size() > before, kWait);
  // Reads the property anew on each try until the line is on, so the frame isn't taken before
  // there is a subtitle to draw.
  QTRY_VERIFY_WITH_TIMEOUT(wait(player->getProperty("sub-text")).value_or(QString()).contains("First line"), kWait);
  // There is no window to draw in, so a screenshot with subtitles makes libass render the line and
  // choose its font.
  wait(player->command({"screenshot-to-file", QDir(temp.path()).filePath("frame.png"), "subtitles"}));
  // Finds libass's own report of the choice: the name asked for stands in the brackets, the font
  // picked after the arrow. An empty result means it hasn't been logged yet, so the caller polls.
  const auto selection = [] {
    for (const LogEntry& entry : MemoryLogOutput::getLogs())
      if (entry.message.contains("fontselect: (Go Noto Current-Regular")) return entry.message;
    return QString();
  };
  QTRY_VERIFY_WITH_TIMEOUT(!selection().isEmpty(), kWait);
  // The right-hand side is the font actually used. A fallback would leave the requested name on
  // the left and show another font here.
  QVERIFY2(selection().contains("-> GoNotoCurrent-Regular"), qPrintable(selection()));
  wait(player->dispose());
}

// Supplies main() with the Qt application object and event loop that the waits and QRawFont rely
// on. The moc file is included below because a class with Q_OBJECT is defined in this .cpp and not
// in a header.
QTEST_MAIN(TestPlayer)
#include "test_player.moc"
