// The player sheets' rules against a scripted native player that records every call: track
// lists without "auto"/"no" and their "Off" row, the sheet size limits, the delay editor's
// taps, holds and slider, the settings sheet's rows acting on the player and stored, the
// sleep-timer views on an injected clock, the current chapter, the control row's buttons and
// keys, and the statistics' text forms.
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "log_test_util.h"
#include "manual_clock.h"
#include "mpv/player.h"
#include "player_test_host.h"
#include "providers/shader_provider.h"
#include "screens/player/overlay/performance_stats.h"
#include "screens/player/overlay/performance_stats_service.h"
#include "screens/player/overlay/player_performance_overlay.h"
#include "screens/player/sheets/chapter_sheet.h"
#include "screens/player/sheets/sleep_timer_views.h"
#include "screens/player/sheets/sync_offset_control.h"
#include "screens/player/sheets/track_chapter_controls.h"
#include "screens/player/sheets/track_selection_sheet.h"
#include "screens/player/sheets/track_sheet_helpers.h"
#include "screens/player/sheets/video_settings_sheet.h"
#include "services/settings_service.h"
#include "services/sleep_timer_service.h"
#include "utils/formatters.h"
#include "wait_task.h"

using namespace std::chrono_literals;
using player_testing::ScriptedPlayerHost;
using testing_support::ManualClock;

namespace {

QVariantMap property(const QString& name, const QVariant& value) {
  return {{"type", "property"}, {"name", name}, {"value", value}};
}

// Entries in extra replace those of the same key, so audio(0, {{"id", "auto"}}) yields the id
// "auto" and not 0.
QVariantMap audio(int id, const QVariantMap& extra = {}) {
  QVariantMap track{{"id", id}, {"type", "audio"}};
  track.insert(extra);
  return track;
}

QVariantMap subtitle(int id, const QString& title) { return {{"id", id}, {"type", "sub"}, {"title", title}}; }

// A player on a scripted native side whose state the test sets through property events.
struct ScriptedPlayer {
  // Declared before the player, so it exists when the messenger is passed on and is destroyed
  // after the player.
  ScriptedPlayerHost host;
  std::unique_ptr<Player> player = Player::create(host.messenger());

  // Events reach the player once it listens.
  ScriptedPlayer() {
    if (!QTest::qWaitFor([this] { return host.listening(); }, testing_support::scaledWaitMs(5000)))
      qWarning("The player never listened");
  }

  // Delivers one property event and runs the event loop once; tests still wait with QTRY where the
  // player or a sheet may need further turns.
  void set(const QString& name, const QVariant& value) {
    host.sendEvent(property(name, value));
    QCoreApplication::processEvents();
  }
  // "setProperty <name>=<value>" lines sent since `from`.
  QStringList sentProperties(int from = 0) const {
    QStringList out;
    // Cuts the 12 characters of "setProperty " from each line, so "setProperty aid=1" becomes
    // "aid=1". Passing the number of calls made so far as from leaves out everything sent earlier.
    for (const QString& line : host.lines().mid(from))
      // The player's own start sets the subtitle font (config, its folder, its name); no sheet does.
      if (line.startsWith("setProperty") && !line.startsWith("setProperty sub-font") &&
          !line.startsWith("setProperty config="))
        out << line.mid(12);
    return out;
  }
};

// Reads one text field from every row in order; controlRow passes "kind" to compare buttons by
// their identity.
QStringList labels(const QVariantList& rows, const char* key = "label") {
  QStringList out;
  for (const QVariant& row : rows) out << row.toMap().value(key).toString();
  return out;
}

QStringList selectedLabels(const QVariantList& rows) {
  QStringList out;
  for (const QVariant& row : rows)
    if (row.toMap().value("selected").toBool()) out << row.toMap().value("label").toString();
  return out;
}

// One shared instance, so a value stored by one test is still there for the next.
SettingsService* settings() { return wait(SettingsService::getInstance()); }

}  // namespace

// Each test that needs a player builds its own. The settings, the log and the formatter language
// are shared by the process, so tests set, clear or restore the ones they rely on.
class TestSheetLogic : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function and data row, so log entries counted in a test are its own.
  void init() { MemoryLogOutput::clearLogs(); }

  // "auto" and "no" are never listed; positions count the filtered list; the subtitle sheet
  // has "Off", marked with no selection or the "no" track; choosing acts without waiting.
  void trackSheets() {
    ScriptedPlayer p;
    p.set("track-list", QVariantList{audio(0, {{"id", "auto"}}), audio(1), audio(2, {{"lang", "ger"}, {"codec", "aac"},
                                                                                   {"demux-channel-count", 6}}),
                                     subtitle(3, "English"), QVariantMap{{"id", "no"}, {"type", "sub"}}});
    // The player's state keeps the "auto" entry, which makes three audio tracks; leaving it out is
    // the sheet's work, and its rows below are two.
    QTRY_COMPARE(p.player->state().tracks.audio.size(), 3);
    p.set("aid", 2);

    TrackSelectionSheetController audioSheet;
    audioSheet.setPlayer(p.player.get());
    // Track 1 has neither title nor language and is named by its position in the filtered list.
    // Track 2 is named by its upper-case language, its codec and its channel count.
    QCOMPARE(labels(audioSheet.rows()), (QStringList{"Audio Track 1", QString::fromUtf8("GER · AAC · 6ch")}));
    QCOMPARE(selectedLabels(audioSheet.rows()), QStringList{QString::fromUtf8("GER · AAC · 6ch")});
    QCOMPARE(audioSheet.title(), QStringLiteral("Audio"));
    QCOMPARE(audioSheet.icon(), 0xE405);

    TrackSelectionSheetController subtitleSheet;
    subtitleSheet.setKind("subtitle");
    subtitleSheet.setPlayer(p.player.get());
    QCOMPARE(labels(subtitleSheet.rows()), (QStringList{"Off", "English"}));
    QCOMPARE(selectedLabels(subtitleSheet.rows()), QStringList{"Off"});  // nothing selected yet
    p.set("sid", 3);
    QTRY_COMPARE(selectedLabels(subtitleSheet.rows()), QStringList{"English"});  // follows the player
    p.set("sid", "no");
    QTRY_COMPARE(selectedLabels(subtitleSheet.rows()), QStringList{"Off"});

    QSignalSpy chosen(&audioSheet, &TrackSelectionSheetController::trackChosen);
    QSignalSpy closed(&audioSheet, &TrackSelectionSheetController::closeRequested);
    const int before = int(p.host.calls.size());
    // Row 0 is the track with id 1, although "auto" stands first in the player's list; an index
    // into the unfiltered list would send the wrong id.
    audioSheet.choose(0);
    QCOMPARE(closed.size(), 1);  // before the player answered
    QCOMPARE(chosen[0][0].toMap().value("id"), QVariant("1"));
    QSignalSpy offChosen(&subtitleSheet, &TrackSelectionSheetController::trackChosen);
    // In the subtitle sheet row 0 is "Off", which is sent to the player as the track "no".
    subtitleSheet.choose(0);
    QCOMPARE(offChosen[0][0].toMap().value("id"), QVariant("no"));
    // Both choices reach the player later, in the order they were made.
    QTRY_COMPARE(p.sentProperties(before), (QStringList{"aid=1", "sid=no"}));
  }

  void emptyTrackSheet() {
    ScriptedPlayer p;
    p.set("track-list", QVariantList{audio(1), QVariantMap{{"id", "no"}, {"type", "sub"}}});
    // The player does count the "no" entry as a subtitle track, so the sheet must judge emptiness
    // by its filtered list.
    QTRY_COMPARE(p.player->state().tracks.subtitle.size(), 1);
    TrackSelectionSheetController sheet;
    sheet.setKind("subtitle");
    sheet.setPlayer(p.player.get());
    QVERIFY(sheet.empty());
    QVERIFY(sheet.rows().isEmpty());  // no "Off" row either
    QCOMPARE(sheet.emptyMessage(), QStringLiteral("No subtitles available"));
  }

  void sheetConstraints_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("maxWidth");
    QTest::addColumn<double>("minHeight");
    QTest::addColumn<double>("maxHeight");
    QTest::addColumn<double>("frameHeight");
    // 600 is the narrowest width that gets the wide limits; the last row, one less, falls on the
    // other side.
    QTest::newRow("600 wide") << QSizeF(600, 800) << 700.0 << 300.0 << 400.0 << 400.0;
    // In a window 360 high the frame shrinks from the 400 maximum to the 300 minimum, while the
    // limits themselves stay as they are.
    QTest::newRow("wide and low") << QSizeF(1280, 360) << 700.0 << 300.0 << 400.0 << 300.0;
    // Below 600 the sheet may take the full window width and the height limits rise to 400 and
    // 600.
    QTest::newRow("599 wide") << QSizeF(599, 800) << 599.0 << 400.0 << 600.0 << 600.0;
  }
  void sheetConstraints() {
    QFETCH(QSizeF, window);
    QFETCH(double, maxWidth);
    QFETCH(double, minHeight);
    QFETCH(double, maxHeight);
    QFETCH(double, frameHeight);
    const SheetConstraints c = getBottomSheetConstraints(window);
    QCOMPARE(c.maxWidth, maxWidth);
    QCOMPARE(c.minHeight, minHeight);
    QCOMPARE(c.maxHeight, maxHeight);
    QCOMPARE(c.frameHeight, frameHeight);
  }

  // Three taps from 0: +300ms, 0.1, 0.2 and 0.3 sent in turn, each reported after the player
  // took it; a failed player call is not reported.
  void syncOffsetTaps() {
    ScriptedPlayer p;
    SyncOffsetController control;
    control.setPlayer(p.player.get());
    control.setProperty("propertyName", "audio-delay");
    control.setProperty("label", "Audio");
    QVERIFY(!control.canReset());
    QCOMPARE(control.description(), QStringLiteral("No offset"));
    QSignalSpy applied(&control, &SyncOffsetController::offsetApplied);
    // No events are processed between the taps, so the shown offset reaches 300 before the player
    // has answered any of them.
    for (int i = 0; i < 3; ++i) control.increment();
    QCOMPARE(control.offsetText(), QStringLiteral("+300ms"));
    QCOMPARE(control.description(), QStringLiteral("Audio plays later"));
    QTRY_COMPARE(applied.size(), 3);
    QCOMPARE(applied[2][0].toInt(), 300);
    // Each tap sends its own value in seconds: 100, 200 and 300 ms become 0.1, 0.2 and 0.3, with
    // none merged or skipped.
    QCOMPARE(p.sentProperties().filter("audio-delay"),
             (QStringList{"audio-delay=0.1", "audio-delay=0.2", "audio-delay=0.3"}));

    // From here on every attempt to set audio-delay fails on the native side, though the call is
    // still recorded.
    p.host.errors.insert("setProperty audio-delay", "refused");
    control.decrement();
    QTRY_VERIFY(p.sentProperties().filter("audio-delay").size() == 4);
    // Gives the refusal time to come back, so a wrongly reported offset would show in the count
    // below.
    QCoreApplication::processEvents();
    QCOMPARE(applied.size(), 3);
    // One step down from 300, kept even though the player refused it.
    QCOMPARE(control.currentOffset(), 200.0);  // the shown value stays
  }

  // Held minus from -59 500: -60 000 on the first tick and every tick after; the slider
  // rests at its end beyond ±5 s; dragging sends nothing until release.
  void syncOffsetHoldAndSlider() {
    ScriptedPlayer p;
    ManualClock clock;
    SyncOffsetController control;
    // Hold ticks now come from advance(), so their number is exact.
    control.setClock(&clock);
    control.setPlayer(p.player.get());
    control.setProperty("propertyName", "sub-delay");
    control.setInitialOffset(-59500);
    QSignalSpy applied(&control, &SyncOffsetController::offsetApplied);
    control.startLongPressDecrement();
    // The first tick is due at 200 ms; one millisecond earlier nothing has been applied.
    clock.advance(199ms);
    QCOMPARE(applied.size(), 0);
    clock.advance(1ms);
    QCOMPARE(control.currentOffset(), -60000.0);
    // Two more ticks, at 400 and 600 ms. The second after stopLongPress adds none, which makes
    // three reports in all.
    clock.advance(400ms);
    control.stopLongPress();
    clock.advance(1s);
    QTRY_COMPARE(applied.size(), 3);
    // Ticks at the limit are still sent and reported, with the value unchanged.
    for (const auto& args : applied) QCOMPARE(args[0].toInt(), -60000);
    QCOMPARE(control.sliderValue(), -5000.0);

    // The offset may lie outside the slider's range: the text shows the true 7000 while the slider
    // stops at 5000.
    control.setInitialOffset(7000);
    QCOMPARE(control.offsetText(), QStringLiteral("+7000ms"));
    QCOMPARE(control.sliderValue(), 5000.0);

    const int before = int(p.host.calls.size());
    control.drag(-1250);
    QCOMPARE(control.offsetText(), QStringLiteral("-1250ms"));
    // No label was set on this control, so the text starts with the space that would follow it.
    QCOMPARE(control.description(), QStringLiteral(" plays earlier"));
    QCoreApplication::processEvents();
    QCOMPARE(p.sentProperties(before), QStringList());
    // Only now is the dragged value sent: -1250 ms becomes -1.25 seconds.
    control.release();
    QTRY_COMPARE(p.sentProperties(before), QStringList{"sub-delay=-1.25"});
    control.reset();
    QTRY_COMPARE(p.sentProperties(before).last(), QStringLiteral("sub-delay=0.0"));
    QVERIFY(!control.canReset());
  }

  // The settings sheet: rows by input, speed shown and chosen, the header marking.
  void settingsSpeedAndRows() {
    ScriptedPlayer p;
    SleepTimerService timer;
    VideoSettingsSheetController sheet;
    sheet.setSleepTimerService(&timer);
    sheet.setPlayer(p.player.get());
    wait(sheet.loadSettings());
    QCOMPARE(sheet.speedText(), QStringLiteral("Normal"));
    // Without control of playback the speed row is hidden, but the speed text below still follows
    // the player.
    sheet.setProperty("canControl", false);
    QVERIFY(!sheet.property("showSpeedRow").toBool());
    QVERIFY(!sheet.hasShaderService());
    p.set("speed", 1.1);
    QTRY_COMPARE(sheet.speedText(), QStringLiteral("1.10x"));
    // 1.1 is not among the eight offered speeds, so no option is marked.
    QCOMPARE(selectedLabels(sheet.speedOptions()), QStringList());
    QCOMPARE(labels(sheet.speedOptions()),
             (QStringList{"0.50x", "0.75x", "Normal", "1.25x", "1.50x", "2.00x", "2.50x", "3.00x"}));
    {
      // The rate's decimals follow the interface language.
      setFormatterLanguage("de");
      // The formatter language is global; the guard restores it even when a failed comparison
      // leaves the block early.
      const auto english = qScopeGuard([] { setFormatterLanguage("en"); });
      QCOMPARE(VideoSettingsSheetController::formatSpeed(1.25), QStringLiteral("1,25x"));
      QCOMPARE(sheet.speedText(), QStringLiteral("1,10x"));
    }

    QSignalSpy close(&sheet, &VideoSettingsSheetController::closeRequested);
    // Choosing a speed does three things, checked in turn: it closes the sheet, sets the player
    // and stores the value as the default.
    wait(sheet.chooseSpeedAsync(2.0));
    QCOMPARE(close.size(), 1);
    QTRY_VERIFY(p.sentProperties().contains("speed=2.0"));
    QCOMPARE(settings()->getDefaultPlaybackSpeed(), 2.0);

    // The header is marked while a sync offset is not zero or a sleep timer runs. Each cause is
    // tried alone, which is why the offset goes back to 0 before the timer starts.
    QVERIFY(!sheet.headerHighlighted());
    sheet.setSubtitleSyncOffset(-100);
    QVERIFY(sheet.headerHighlighted());
    QCOMPARE(sheet.subtitleSyncText(), QStringLiteral("-100ms"));
    sheet.setSubtitleSyncOffset(0);
    timer.startTimer(30min, [] {});
    QVERIFY(sheet.headerHighlighted());
    QVERIFY(sheet.sleepText().startsWith("Active ("));
    // The mark belongs to the menu view: on the speed page it is gone although the timer still
    // runs.
    sheet.navigateTo("speed");
    QVERIFY(!sheet.headerHighlighted());
    QCOMPARE(sheet.title(), QStringLiteral("Playback Speed"));
    sheet.navigateBack();
    QCOMPARE(sheet.currentView(), QStringLiteral("menu"));
  }

  // Switches store first, then act on the player; the subtitle position acts, then stores.
  void settingsSwitchesAndPosition() {
    ScriptedPlayer p;
    VideoSettingsSheetController sheet;
    sheet.setPlayer(p.player.get());
    // Known starting values, since the toggles below invert whatever is stored.
    wait(settings()->setAudioNormalization(false));
    wait(settings()->setEnableHDR(true));
    wait(sheet.loadSettings());
    wait(sheet.toggleAudioNormalizationAsync());
    QVERIFY(sheet.audioNormalization());
    QVERIFY(settings()->getAudioNormalization());
    wait(sheet.toggleAudioNormalizationAsync());
    wait(sheet.toggleHDRAsync());
    QVERIFY(!settings()->getEnableHDR());
    wait(sheet.togglePerformanceOverlayAsync());
    // The starting value is not set here, so the test only asks that the sheet and the store
    // agree.
    QCOMPARE(settings()->getShowPerformanceOverlay(), sheet.showPerformanceOverlay());
    // Turning normalization off sends an empty filter list. The overlay switch adds no line, as it
    // sends nothing to the player.
    QCOMPARE(p.sentProperties(), (QStringList{"af=loudnorm=I=-14:TP=-3:LRA=4", "af=", "hdr-enabled=no"}));

    wait(sheet.setSubtitlePositionAsync(5));
    QCOMPARE(sheet.subtitlePositionText(), QStringLiteral("5%"));
    // The ends of the range have names, 0 being "Top" and 100 "Bottom"; values between them show
    // as a percentage.
    wait(sheet.setSubtitlePositionAsync(0));
    QCOMPARE(sheet.subtitlePositionText(), QStringLiteral("Top"));
    QCOMPARE(settings()->getSubtitlePosition(), 0);
    // The refusal leaves the stored position at 0, but the attempt with 40 still appears among the
    // sent lines compared below.
    p.host.errors.insert("setProperty sub-pos", "refused");
    wait(sheet.setSubtitlePositionAsync(40));
    QCOMPARE(settings()->getSubtitlePosition(), 0);  // a failed player call skips the store
    p.host.errors.clear();
    sheet.resetSubtitlePosition();
    // The reset is not awaited, so the stored value is polled until it arrives.
    QTRY_COMPARE(settings()->getSubtitlePosition(), 100);
    QCOMPARE(sheet.subtitlePositionText(), QStringLiteral("Bottom"));
    QCOMPARE(p.sentProperties().filter("sub-pos"), (QStringList{"sub-pos=5", "sub-pos=0", "sub-pos=40", "sub-pos=100"}));

    // With true the value goes to the audio offset, in milliseconds.
    wait(sheet.storeSyncOffsetAsync(true, 250));
    QCOMPARE(settings()->getAudioSyncOffset(), 250);
    QCOMPARE(sheet.audioSyncText(), QStringLiteral("+250ms"));
    // The settings outlive this test, so the audio offset is put back to zero.
    wait(settings()->setAudioSyncOffset(0));
  }

  void audioDeviceGroups_data() {
    QTest::addColumn<QList<AudioDevice>>("devices");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("rows");
    // Two devices share a description, so the list is grouped by the part of the name before the
    // slash. "auto" has no slash and forms its own group.
    QTest::newRow("same descriptions by backend")
        << QList<AudioDevice>{{"auto", "Autoselect device"}, {"wasapi/{a}", "Speakers"}, {"wasapi/{b}", "Speakers"}}
        << QStringList{"auto", "WASAPI"} << QStringList{"Autoselect device", "Speakers", "Speakers"};
    // When the descriptions already tell the devices apart there is one group with an empty
    // heading.
    QTest::newRow("distinct descriptions flat")
        << QList<AudioDevice>{{"pulse/a", "Speakers"}, {"pulse/b", "Headphones"}} << QStringList{""}
        << QStringList{"Speakers", "Headphones"};
    // Two empty descriptions count as equal and cause grouping. Such a device is labelled with its
    // name, and "/odd", with nothing before its slash, uses the whole name as its heading.
    QTest::newRow("two empty descriptions group")
        << QList<AudioDevice>{{"pulse/a", ""}, {"alsa/b", ""}, {"/odd", "Odd"}} << QStringList{"PulseAudio", "ALSA", "/odd"}
        << QStringList{"pulse/a", "alsa/b", "Odd"};
  }
  void audioDeviceGroups() {
    QFETCH(QList<AudioDevice>, devices);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, rows);
    // The last device is passed as the selected one, so every data row also checks the marking.
    const QVariantList groups = VideoSettingsSheetController::groupAudioDevices(devices, devices.last().name);
    QStringList gotHeadings, gotRows, marked;
    for (const QVariant& group : groups) {
      gotHeadings << group.toMap().value("heading").toString();
      for (const QVariant& device : group.toMap().value("devices").toList()) {
        gotRows << device.toMap().value("label").toString();
        if (device.toMap().value("selected").toBool()) marked << device.toMap().value("name").toString();
      }
    }
    QCOMPARE(gotHeadings, headings);
    QCOMPARE(gotRows, rows);
    // Exactly one device is marked, found by name: in the first data row two devices are called
    // "Speakers" and only wasapi/{b} may be selected.
    QCOMPARE(marked, QStringList{devices.last().name});
  }

  // The sleep page on an injected clock: choose, extend, replace, cancel; expiry pauses.
  void sleepTimerViews() {
    ScriptedPlayer p;
    ManualClock clock;
    // The service runs on the same manual clock, so remaining times can be compared exactly.
    SleepTimerService timer(&clock);
    SleepTimerViewController view;
    view.setService(&timer);
    view.setPlayer(p.player.get());
    QVERIFY(!view.active());
    QCOMPARE(labels(view.durations()).size(), 8);
    QSignalSpy close(&view, &SleepTimerViewController::closeRequested);

    view.chooseDuration(30);
    QCOMPARE(close.size(), 1);
    QVERIFY(view.active());
    QCOMPARE(*timer.remainingTime(), 30min);
    QCOMPARE(SleepTimerViewController::formatSleepTimer(timer), QStringLiteral("Active (30min)"));
    clock.advance(28min);
    view.extend();
    // Of 30 minutes 28 have passed, which leaves 2, and extending adds 15.
    QCOMPARE(*timer.remainingTime(), 17min);
    QCOMPARE(close.size(), 1);  // extending keeps the sheet open
    view.chooseDuration(5);
    QCOMPARE(*timer.remainingTime(), 5min);  // replaced, not extended
    view.cancel();
    QVERIFY(!view.active());
    // Two choices and one cancel each closed the sheet; the extension did not.
    QCOMPARE(close.size(), 3);
    QCOMPARE(SleepTimerViewController::formatSleepTimer(timer), QStringLiteral("Off"));

    // The player must count as playing, so that the pause at expiry is a real change.
    p.set("pause", false);
    view.chooseDuration(5);
    // Only what is sent after this point can come from the expiry.
    const int before = int(p.host.calls.size());
    clock.advance(5min);
    QTRY_VERIFY(p.sentProperties(before).contains("pause=yes"));
    QVERIFY(!view.active());
  }

  void currentChapter_data() {
    QTest::addColumn<QList<PlexChapter>>("chapters");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("current");  // -1: none
    // Builds a chapter with optional times in milliseconds; leaving out the end gives a chapter
    // whose end must be derived.
    auto at = [](std::optional<qint64> start, std::optional<qint64> end = std::nullopt) {
      PlexChapter c;
      c.startTimeOffset = start;
      c.endTimeOffset = end;
      return c;
    };
    // Without ends a chapter lasts until the next one starts and the last has no limit, so 450000
    // falls into index 1 and 900000 into index 2.
    const QList<PlexChapter> open{at(0), at(300000), at(600000)};
    QTest::newRow("between starts") << open << qint64(450000) << 1;
    QTest::newRow("last chapter") << open << qint64(900000) << 2;
    // A start belongs to its own chapter and not to the one before it.
    QTest::newRow("at a start") << open << qint64(300000) << 1;
    // Given ends are respected: 250000 lies after the first end at 200000 and before the next
    // start at 300000, so no chapter is current.
    const QList<PlexChapter> gap{at(0, 200000), at(300000, 500000)};
    QTest::newRow("in a gap") << gap << qint64(250000) << -1;
    QTest::newRow("after the last end") << gap << qint64(600000) << -1;
    // A chapter without a start counts from 0, so 50000, before the next start at 100000, belongs
    // to index 0.
    QTest::newRow("missing start is 0") << QList<PlexChapter>{at(std::nullopt), at(100000)} << qint64(50000) << 0;
  }
  void currentChapter() {
    QFETCH(QList<PlexChapter>, chapters);
    QFETCH(qint64, position);
    QFETCH(int, current);
    // An empty result is turned into -1 to match the data column.
    QCOMPARE(ChapterSheetController::currentChapterIndex(chapters, position).value_or(-1), current);
  }

  // Choosing a chapter seeks to its start, then closes.
  void chapterChoice() {
    ScriptedPlayer p;
    ChapterSheetController sheet;
    sheet.setPlayer(p.player.get());
    PlexChapter first, second;
    first.startTimeOffset = 0;
    second.startTimeOffset = 125000;
    second.title = QStringLiteral("Heist");
    sheet.setChapters({first, second});
    // A chapter without a title is named by its position, counted from 1.
    QCOMPARE(labels(sheet.rows()), (QStringList{"Chapter 1", "Heist"}));
    // 125000 ms are 125 seconds, shown as 2:05.
    QCOMPARE(sheet.rows()[1].toMap().value("startText"), QVariant("2:05"));
    QSignalSpy close(&sheet, &ChapterSheetController::closeRequested);
    sheet.choose(1);
    QCOMPARE(close.size(), 1);
    QTRY_VERIFY(p.host.lines().filter("command seek").size() == 1);
    // The seek carries seconds, so the start of 125000 ms appears as 125.
    QVERIFY(p.host.lines().filter("command seek").first().contains("125"));
  }

  void controlRow_data() {
    QTest::addColumn<QVariantList>("tracks");
    QTest::addColumn<int>("chapters");
    QTest::addColumn<int>("versions");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QStringList>("buttons");
    // The "auto" entry does not count, which leaves a single real audio track and therefore no
    // audio button.
    const QVariantList oneAudio{audio(0, {{"id", "auto"}}), audio(1)};
    QTest::newRow("one audio track, no subtitles")
        << oneAudio << 0 << 1 << false << QStringList{"settings", "alwaysOnTop", "fullscreen"};
    // Two audio tracks bring the audio button, while a single subtitle track is enough for its
    // own. The expected list also fixes the order of the buttons.
    QTest::newRow("every button")
        << QVariantList{audio(1), audio(2), subtitle(3, "English")} << 4 << 2 << true
        << QStringList{"settings", "audio", "subtitles", "chapters", "versions", "fit", "alwaysOnTop", "fullscreen"};
  }
  void controlRow() {
    QFETCH(QVariantList, tracks);
    QFETCH(int, chapters);
    QFETCH(int, versions);
    QFETCH(bool, fit);
    QFETCH(QStringList, buttons);
    ScriptedPlayer p;
    p.set("track-list", tracks);
    TrackChapterControlsController row;
    row.setPlayer(p.player.get());
    row.setProperty("chapterCount", chapters);
    row.setProperty("versionCount", versions);
    row.setProperty("hasFitControl", fit);
    // Switched on for both data rows, so alwaysOnTop is in each expected list.
    row.setProperty("hasAlwaysOnTopControl", true);
    QTRY_COMPARE(labels(row.buttons(), "kind"), buttons);
  }

  void controlRowMarks() {
    SleepTimerService timer;
    TrackChapterControlsController row;
    row.setSleepTimerService(&timer);
    row.setProperty("hasFitControl", true);
    row.setProperty("boxFitMode", 5);
    // Asks for the buttons anew on every call, so each check sees the current state; a missing
    // button gives an empty map.
    auto button = [&](const QString& kind) {
      for (const QVariant& b : row.buttons())
        if (b.toMap().value("kind") == kind) return b.toMap();
      return QVariantMap();
    };
    QCOMPARE(button("fit").value("tooltip"), QVariant("Letterbox"));
    QCOMPARE(button("fit").value("label"), QVariant("Aspect ratio"));
    // Only the tooltip follows the fit mode; the label names the button whatever the mode.
    row.setProperty("boxFitMode", 2);
    QCOMPARE(button("fit").value("tooltip"), QVariant("Stretch"));
    QVERIFY(!button("settings").value("active").toBool());
    row.setProperty("subtitleSyncOffset", -100);
    QVERIFY(button("settings").value("active").toBool());
    // Back to zero, so that the mark seen after the timer starts can only come from the timer.
    row.setProperty("subtitleSyncOffset", 0);
    // The row must announce the change when the timer starts, otherwise a view bound to the
    // buttons would keep the old mark.
    QSignalSpy rebuilt(&row, &TrackChapterControlsController::buttonsChanged);
    timer.startTimer(10min, [] {});
    QVERIFY(rebuilt.size() > 0);
    QVERIFY(button("settings").value("active").toBool());
    row.setProperty("isFullscreen", true);
    QCOMPARE(button("fullscreen").value("tooltip"), QVariant("Exit fullscreen"));
  }

  void controlRowKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("volume");
    QTest::addColumn<int>("target");
    // Targets from 0 up are button positions. Of the negative ones -1 means stay, -2 go to the
    // volume control and -3 leave the key to others.
    QTest::newRow("left on settings goes to volume") << int(Qt::Key_Left) << 0 << true << -2;
    QTest::newRow("left on settings without volume stays") << int(Qt::Key_Left) << 0 << false << -1;
    QTest::newRow("left moves back") << int(Qt::Key_Left) << 3 << true << 2;
    QTest::newRow("right moves on") << int(Qt::Key_Right) << 3 << true << 4;
    // The row is tested with 8 buttons, so position 7 is the last and there is no wrap to the
    // first.
    QTest::newRow("right on fullscreen stays") << int(Qt::Key_Right) << 7 << true << -1;
    QTest::newRow("up is passed on") << int(Qt::Key_Up) << 3 << true << -3;
  }
  void controlRowKeys() {
    QFETCH(int, key);
    QFETCH(int, position);
    QFETCH(bool, volume);
    QFETCH(int, target);
    QCOMPARE(TrackChapterControlsController::keyTarget(key, position, 8, volume), target);
  }

  void statsFormats_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    // Written as row@section, because a row name such as Codec occurs in more than one section.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");  // "" : the row is absent
    QTest::addColumn<QString>("language");
    QTest::newRow("eac3") << "audio-codec-name" << "eac3" << "Codec@Audio" << "EAC3" << "en";
    QTest::newRow("ac3") << "audio-codec-name" << "ac3" << "Codec@Audio" << "AC3" << "en";
    // A codec name without a known display form passes through as it is.
    QTest::newRow("no hit unchanged") << "audio-codec-name" << "pcm_s16le" << "Codec@Audio" << "pcm_s16le" << "en";
    QTest::newRow("hevc") << "video-codec" << "hevc" << "Codec@Video" << "HEVC" << "en";
    QTest::newRow("h264 long name") << "video-codec" << "h264 (High)" << "Codec@Video" << "H.264" << "en";
    // 8500000 bits per second divided by 1000000 give 8.5.
    QTest::newRow("bitrate") << "video-bitrate" << "8500000" << "Bitrate@Video" << "8.5 Mbps" << "en";
    // A bitrate of 0 drops the row altogether.
    QTest::newRow("bitrate 0 hidden") << "video-bitrate" << "0" << "Bitrate@Video" << "" << "en";
    // The value is in seconds: 0.0004 is 0.4 ms, which rounds to 0 and takes no sign, while 0.012
    // becomes +12ms.
    QTest::newRow("sync below a ms") << "total-avsync-change" << "0.0004" << "A/V Sync@Performance" << "0ms" << "en";
    QTest::newRow("sync ahead") << "total-avsync-change" << "0.012" << "A/V Sync@Performance" << "+12ms" << "en";
    QTest::newRow("sync behind") << "total-avsync-change" << "-0.003" << "A/V Sync@Performance" << "-3ms" << "en";
    // 52428800 bytes divided by 1048576 are exactly 50.
    QTest::newRow("cache used") << "cache-used" << "52428800" << "Cache Used@Buffer" << "50.0 MB" << "en";
    QTest::newRow("hardware decoder") << "hwdec-current" << "vaapi" << "Decoder@Video" << "vaapi" << "en";
    QTest::newRow("software decoder") << "hwdec-current" << "no" << "Decoder@Video" << "Software" << "en";
    QTest::newRow("fps") << "container-fps" << "23.976" << "FPS@Video" << "23.98" << "en";
    // Equal to the plain pixel format that statsFormats puts in for every data row, so it adds
    // nothing and is hidden; nv12 in the next row differs and is shown.
    QTest::newRow("hw format equal hidden") << "video-params/hw-pixelformat" << "yuv420p" << "HW Fmt@Color" << "" << "en";
    QTest::newRow("hw format shown") << "video-params/hw-pixelformat" << "nv12" << "HW Fmt@Color" << "nv12" << "en";
    QTest::newRow("max cll alone") << "video-params/max-cll" << "1000" << "MaxCLL@HDR" << QString::fromUtf8("1000 cd/m²") << "en";
    QTest::newRow("rotation") << "video-params/rotate" << "90" << "Rotation@Video" << QString::fromUtf8("90°") << "en";
    QTest::newRow("rotation 0 hidden") << "video-params/rotate" << "0" << "Rotation@Video" << "" << "en";
    // Decimals take the interface language's separator.
    QTest::newRow("bitrate in German") << "video-bitrate" << "8500000" << "Bitrate@Video" << "8,5 Mbps" << "de";
    QTest::newRow("fps in German") << "container-fps" << "23.976" << "FPS@Video" << "23,98" << "de";
    QTest::newRow("cache in French") << "cache-used" << "52428800" << "Cache Used@Buffer" << "50,0 MB" << "fr";
  }
  void statsFormats() {
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QFETCH(QString, language);
    setFormatterLanguage(language);
    // Restores English at every exit, including a failed comparison, so the language of one data
    // row does not reach the next.
    const auto english = qScopeGuard([] { setFormatterLanguage("en"); });
    // Every data row starts from this one property and adds its own; all others are absent.
    QHash<QString, std::optional<QString>> values{{"video-params/pixelformat", QStringLiteral("yuv420p")}};
    values.insert(property, value);
    const PerformanceStats stats = PerformanceStats::fromProperties(values, std::nullopt, std::nullopt);
    // Splits "Codec@Audio" into the row "Codec" and the section "Audio".
    const QString rowLabel = label.section('@', 0, 0);
    const QString sectionTitle = label.section('@', 1);
    QString found;
    bool present = false;
    // Both columns are searched, so the test does not depend on which side a section is placed.
    for (const QVariantList& column : {PlayerPerformanceOverlayController::leftSections(stats),
                                       PlayerPerformanceOverlayController::rightSections(stats)})
      for (const QVariant& section : column) {
        if (section.toMap().value("title") != sectionTitle) continue;
        for (const QVariant& row : section.toMap().value("rows").toList())
          if (row.toMap().value("label") == rowLabel) {
            present = true;
            found = row.toMap().value("value").toString();
          }
      }
    // Presence is checked first: an empty expected text means that the row must not exist, not
    // that it is blank.
    QCOMPARE(present, !shown.isEmpty());
    if (present) QCOMPARE(found, shown);
  }

  // Before the first sample: N/A, Software, 0 dropped, "unknown", and no colour section.
  void statsBeforeFirstSample() {
    // Default-constructed, as the overlay has it before any property was read.
    const PerformanceStats empty;
    QStringList sections;
    QHash<QString, QString> values;
    for (const QVariantList& column : {PlayerPerformanceOverlayController::leftSections(empty),
                                       PlayerPerformanceOverlayController::rightSections(empty)})
      for (const QVariant& section : column) {
        sections << section.toMap().value("title").toString();
        for (const QVariant& row : section.toMap().value("rows").toList())
          values.insert(section.toMap().value("title").toString() + "/" + row.toMap().value("label").toString(),
                        row.toMap().value("value").toString());
      }
    // Left column first, then right. Sections without any value, such as Color and HDR, are left
    // out, while these five stay and show placeholders.
    QCOMPARE(sections, (QStringList{"Video", "Audio", "Performance", "Buffer", "App"}));
    QCOMPARE(values.value("Video/Codec"), QStringLiteral("N/A"));
    QCOMPARE(values.value("Video/Resolution"), QStringLiteral("N/A"));
    QCOMPARE(values.value("Video/Decoder"), QStringLiteral("Software"));
    QCOMPARE(values.value("Performance/Dropped"), QStringLiteral("0"));
    QCOMPARE(values.value("App/Player"), QStringLiteral("unknown"));
    QCOMPARE(values.value("App/Memory"), QStringLiteral("N/A"));
    QCOMPARE(values.value("App/UI FPS"), QStringLiteral("N/A"));
  }

  // Samples every 500 ms with all 29 properties; a disposed player logs one warning a tick and
  // sends no sample.
  void statsPolling() {
    ScriptedPlayer p;
    ManualClock clock;
    // The same answer serves every property read, so a sample completes whatever it asks for.
    p.host.answers.insert("getProperty", QStringLiteral("h264"));
    PerformanceStatsService service(p.player.get(), &clock);
    QSignalSpy samples(&service, &PerformanceStatsService::statsStream);
    service.startPolling();
    // The first sample comes as soon as polling starts, before the clock has moved.
    QTRY_COMPARE(samples.size(), 1);
    QCOMPARE(p.host.argsOf("getProperty").size(), 29);
    QCOMPARE(samples[0][0].value<PerformanceStats>().playerType, QStringLiteral("mpv"));
    clock.advance(500ms);
    QTRY_COMPARE(samples.size(), 2);
    // The service still holds the disposed player, so later ticks run and fail instead of
    // stopping.
    wait(p.player->dispose());
    // Advanced in two steps of one interval each, which gives two separate ticks and so two
    // warnings.
    clock.advance(500ms);
    clock.advance(500ms);
    QTRY_COMPARE(MemoryLogOutput::getLogs().size() >= 2, true);
    int warnings = 0;
    // Only this message is counted, since other entries may be in the log as well.
    for (const LogEntry& entry : MemoryLogOutput::getLogs())
      if (entry.message == QLatin1String("Failed to fetch performance stats")) ++warnings;
    QCOMPARE(warnings, 2);
    // Still the two samples from before the player was disposed: a failed tick emits nothing.
    QCOMPARE(samples.size(), 2);
    service.dispose();
    QVERIFY(!service.isPolling());
  }

  // The UI frame rate over whole-second windows; no frames keep the last rate.
  void uiFrameRate() {
    ManualClock clock;
    // Frame counting needs no player, so none is given.
    PerformanceStatsService service(nullptr, &clock);
    // There is no rate before the first window is complete, which differs from a rate of 0.
    QVERIFY(!service.uiFps());
    for (int i = 0; i < 30; ++i) {
      // The integer division gives 33, so each frame takes 34 ms and 30 frames take 1020 ms, just
      // over one window. Counted as 30 frames or as 30 / 1.02 = 29.4 per second, the result stays
      // within the tolerance of 1.5.
      clock.advance(std::chrono::milliseconds(1000 / 30 + 1));
      service.onFrame();
    }
    QVERIFY(service.uiFps().has_value());
    QVERIFY(std::abs(*service.uiFps() - 30.0) < 1.5);
    // Five seconds without a frame must not pull the rate towards zero.
    clock.advance(5s);
    QVERIFY(std::abs(*service.uiFps() - 30.0) < 1.5);
  }
};

// The controllers are tested without any window, so a core application is enough.
QTEST_GUILESS_MAIN(TestSheetLogic)
#include "test_sheet_logic.moc"
