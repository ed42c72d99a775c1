// The settings pages' rules against the real preferences store, offscreen: each number row
// accepts exactly its range and writes its own key, the number dialog's error texts, every
// switch's key, the buffer sizes, a taken shortcut named by its holder, presets saved, loaded
// and deleted, colours as "#RRGGBB", the log export, the licence grouping, the reset (every
// default back, the sign-in kept), the language change and the download folder picker's checks.
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "main/route_names.h"
#include "providers/settings_provider.h"
#include "providers/theme_provider.h"
#include "screens/settings/keyboard_shortcuts_screen.h"
#include "screens/settings/licenses_screen.h"
#include "screens/settings/logs_screen.h"
#include "screens/settings/mpv_config_screen.h"
#include "screens/settings/settings_dialog_request.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/subtitle_styling_screen.h"
#include "services/download_storage_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "settings_fixture.h"
#include "signin_test_util.h"
#include "utils/log_redaction.h"
#include "wait_task.h"

namespace {

// Reads the raw store past SettingsService, so a test can tell a key that is absent from one that
// holds its default value.
PreferencesStore& prefs() { return PreferencesStore::shared(); }
// The service is created asynchronously, so each call waits for it and hands back the shared
// instance.
SettingsService* settings() { return wait(SettingsService::getInstance()); }

// Without modifiers the field is left as HotKey sets it up, rather than being assigned an empty
// list.
HotKey key(quint32 physical, QList<HotKeyModifier> modifiers = {}) {
  HotKey hotkey;
  hotkey.physicalKey = physical;
  if (!modifiers.isEmpty()) hotkey.modifiers = modifiers;
  return hotkey;
}

// The date is fixed because the screen and the export show only the time of day. Error and trace
// stay unset unless given.
LogEntry entry(const QTime& time, LogLevel level, const QString& message, std::optional<QString> error = {},
               std::optional<QString> trace = {}) {
  return {QDateTime(QDate(2026, 1, 2), time), level, message, error, trace};
}

}  // namespace

class TestSettingsLogic : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void numberRowsAcceptTheirRangeOnly_data();
  void numberRowsAcceptTheirRangeOnly();
  void numberDialogTexts_data();
  void numberDialogTexts();
  void switchesWriteTheirKeys_data();
  void switchesWriteTheirKeys();
  void bufferSizes();
  void takenShortcutNamesItsHolder();
  void presetsSaveLoadDelete();
  void entryEditsKeepTheirSwitch();
  void coloursRoundTripAsHex_data();
  void coloursRoundTripAsHex();
  void stylingStoresWhenSettled();
  void logExport();
  void licencesGroupedByPackage();
  void resetRestoresDefaultsAndKeepsSignIn();
  void languageChangeRestartsAtTheRoot();
  void downloadFolderPicker();

 private:
  // One window serves all tests, since the notice host belongs to a window. Each test that checks
  // notices makes its own NoticeLog on it, so it starts with an empty list.
  std::unique_ptr<QQuickView> view_;
  // Null until initTestCase has shown the view. The screen states receive this item so that their
  // notices appear in the window being watched.
  QQuickItem* page() const { return view_->rootObject(); }
};

void TestSettingsLogic::initTestCase() {
  // Both routes open a plain Item, so the language test can push and reset pages without loading
  // real screens.
  AppNavigator::instance().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Item"), QStringLiteral("QtQuick"));
  AppNavigator::instance().registerRoute(Routes::kMediaDetail, QStringLiteral("Item"), QStringLiteral("QtQuick"));
  view_ = showView(kShellQml);
  QVERIFY(view_);
  // The folder picker test needs the storage service to be initialized, and once is enough because
  // it is a shared instance.
  wait(DownloadStorageService::instance().initialize(settings()));
}

// Runs before each test and also before each data row. Checks that a key is absent rely on it,
// because the row before may have stored that same key.
void TestSettingsLogic::init() { resetStoreToDefaults(); }

// The row's id and its store key are separate names: small_skip_duration writes seek_time_small,
// while max_volume uses one name for both.
void TestSettingsLogic::numberRowsAcceptTheirRangeOnly_data() {
  QTest::addColumn<QString>("row");
  QTest::addColumn<QString>("storeKey");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::newRow("small skip") << "small_skip_duration" << "seek_time_small" << 1 << 120;
  QTest::newRow("large skip") << "large_skip_duration" << "seek_time_large" << 1 << 120;
  QTest::newRow("sleep timer") << "default_sleep_timer" << "sleep_timer_duration" << 5 << 240;
  QTest::newRow("maximum volume") << "max_volume" << "max_volume" << 100 << 300;
  QTest::newRow("auto-skip delay") << "auto_skip_delay" << "auto_skip_delay" << 1 << 30;
}

void TestSettingsLogic::numberRowsAcceptTheirRangeOnly() {
  QFETCH(QString, row);
  QFETCH(QString, storeKey);
  QFETCH(int, minimum);
  QFETCH(int, maximum);
  SettingsScreenState state;
  wait(state.loaded());
  const auto setting = SettingsScreenState::numberSetting(row);
  QVERIFY(setting);
  QCOMPARE(setting->storeKey, storeKey);
  // The values outside come first, while the key is still absent, so a missing key proves that
  // nothing was written. For 1 to 120 these are 0 and 121.
  for (int outside : {minimum - 1, maximum + 1}) {
    QVERIFY(!wait(state.saveNumber(row, outside)));
    QVERIFY(!prefs().containsKey(storeKey));
  }
  // Both ends belong to the range. The maximum is saved last, so it is the value still in force
  // after the loop.
  for (int inside : {minimum, maximum}) {
    QVERIFY(wait(state.saveNumber(row, inside)));
    // The store and the screen's own values are checked separately, since either could be left
    // behind by the other.
    QCOMPARE(prefs().getInt(storeKey), std::optional<qint64>(inside));
    QCOMPARE(state.values().value(storeKey).toInt(), inside);
  }
  // The seek steps reach the shortcut names at once.
  if (storeKey.startsWith(QLatin1String("seek_time"))) {
    KeyboardShortcutsService* shortcuts = wait(KeyboardShortcutsService::getInstance());
    const QString action = storeKey.endsWith(QLatin1String("small")) ? "seek_forward" : "seek_forward_large";
    // The loop ended on the maximum, so for the small step the name reads "Seek Forward (120s)".
    // The shortcut service needs no reload for this.
    QCOMPARE(shortcuts->getActionDisplayName(action), QStringLiteral("Seek Forward (%1s)").arg(maximum));
  }
}

// An accepted value of -1 means that the text was refused. It cannot be mistaken for a result,
// because each range used here starts at 1 or higher. An empty error text means valid.
void TestSettingsLogic::numberDialogTexts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("error");
  QTest::addColumn<int>("accepted");
  const QString seconds = "Seconds", volume = "Allow volume boost above 100% for quiet media";
  QTest::newRow("zero seconds") << "0" << 1 << 120 << seconds << "Duration must be between 1 and 120 seconds" << -1;
  QTest::newRow("letters") << "abc" << 1 << 120 << seconds << "Please enter a valid number" << -1;
  QTest::newRow("empty") << "" << 1 << 120 << seconds << "Please enter a valid number" << -1;
  // Only whole numbers count, so a decimal gets the same message as letters and is not cut down to
  // 1.
  QTest::newRow("decimal") << "1.5" << 1 << 120 << seconds << "Please enter a valid number" << -1;
  // Blanks around the number are dropped and a plus sign is allowed.
  QTest::newRow("blanks and sign") << " +7 " << 1 << 120 << seconds << "" << 7;
  // The 0x prefix is read as base 16: 1 × 16 + 14 is 30, which lies within the range.
  QTest::newRow("hexadecimal") << "0x1E" << 1 << 120 << seconds << "" << 30;
  QTest::newRow("negative") << "-5" << 1 << 120 << seconds << "Duration must be between 1 and 120 seconds" << -1;
  // Digits past the largest whole number are a number out of range, not "no number".
  QTest::newRow("above the largest whole number") << "2147483648" << 1 << 120 << seconds
                                                  << "Duration must be between 1 and 120 seconds" << -1;
  // Too long even for a 64-bit integer, so a failed conversion alone cannot decide between the two
  // messages; the text has to be recognised as digits.
  QTest::newRow("far above 64 bits") << "123456789012345678901234567890" << 1 << 120 << seconds
                                     << "Duration must be between 1 and 120 seconds" << -1;
  QTest::newRow("far below") << "-99999999999" << 1 << 120 << seconds << "Duration must be between 1 and 120 seconds"
                             << -1;
  QTest::newRow("hexadecimal past the largest") << "0xFFFFFFFFF" << 1 << 120 << seconds
                                                << "Duration must be between 1 and 120 seconds" << -1;
  QTest::newRow("volume 300") << "300" << 100 << 300 << volume << "" << 300;
  // The label becomes part of the sentence in lower case, so "Allow volume boost" appears as
  // "allow volume boost". The text around it stays the same for every label.
  QTest::newRow("volume 301") << "301" << 100 << 300 << volume
                              << "Duration must be between 100 and 300 allow volume boost above 100% for quiet media"
                              << -1;
}

void TestSettingsLogic::numberDialogTexts() {
  QFETCH(QString, text);
  QFETCH(int, minimum);
  QFETCH(int, maximum);
  QFETCH(QString, label);
  QFETCH(QString, error);
  QFETCH(int, accepted);
  SettingsDialogRequest request;
  request.minimum = minimum;
  request.maximum = maximum;
  request.labelText = label;
  // The dialog shows the text from validate and uses the number from accepted, so each row checks
  // that the two agree.
  QCOMPARE(request.validate(text), error);
  QCOMPARE(request.accepted(text), accepted);
}

// The second column is the default that a switch shows while its key is not stored, as is the case
// after init.
void TestSettingsLogic::switchesWriteTheirKeys_data() {
  QTest::addColumn<QString>("storeKey");
  QTest::addColumn<bool>("initial");
  for (const auto& [k, initial] : std::initializer_list<std::pair<const char*, bool>>{
           {"enable_debug_logging", false},
           {"enable_hardware_decoding", true},
           {"remember_track_selections", true},
           {"click_video_toggles_playback", false},
           {"auto_skip_intro", false},
           {"auto_skip_credits", false},
           {"download_on_wifi_only", false},
           {"video_player_navigation_enabled", false},
           {"enable_discord_rpc", false}})
    QTest::newRow(k) << QString(k) << initial;
}

void TestSettingsLogic::switchesWriteTheirKeys() {
  QFETCH(QString, storeKey);
  QFETCH(bool, initial);
  SettingsScreenState state;
  wait(state.loaded());
  QCOMPARE(state.values().value(storeKey).toBool(), initial);
  // Switches away from the default first, so that the stored value can only come from this call
  // and not from a fallback.
  wait(state.applySwitch(storeKey, !initial));
  QCOMPARE(prefs().getBool(storeKey), std::optional<bool>(!initial));
  QCOMPARE(state.values().value(storeKey).toBool(), !initial);
  // This switch also acts at once: the logger's minimum level drops to debug with no restart.
  if (storeKey == QLatin1String("enable_debug_logging")) QCOMPARE(loggerMinimumLevel(), LogLevel::debug);
  // Switching back stores the default explicitly; the key is kept, not removed.
  wait(state.applySwitch(storeKey, initial));
  QCOMPARE(prefs().getBool(storeKey), std::optional<bool>(initial));
}

void TestSettingsLogic::bufferSizes() {
  SettingsScreenState state;
  wait(state.loaded());
  // The order counts as well, since the screen offers the sizes in this sequence.
  QCOMPARE(SettingsScreenState::bufferSizeOptions(), (QList<int>{64, 128, 256, 512, 1024}));
  for (int mb : SettingsScreenState::bufferSizeOptions()) {
    // The choice returns without a task to wait for. The screen's value changes at once while the
    // write follows later, which is why only the store check retries.
    state.chooseBufferSize(mb);
    QCOMPARE(state.values().value("buffer_size").toInt(), mb);
    QTRY_COMPARE(prefs().getInt("buffer_size"), std::optional<qint64>(mb));
  }
}

void TestSettingsLogic::takenShortcutNamesItsHolder() {
  NoticeLog notices(view_.get());
  KeyboardShortcutsService* service = wait(KeyboardShortcutsService::getInstance());
  KeyboardShortcutsScreenState editor;
  editor.setView(page());
  wait(editor.loadHotkeys());
  // One row for each action that can have a shortcut, with play_pause first; the binding checks
  // below rely on that position.
  QCOMPARE(editor.rows().size(), 21);
  QCOMPARE(editor.rows().first().toMap().value("binding").toString(), QStringLiteral("Space"));
  // After a reset the key may be absent, so an absent key and an empty text are treated alike in
  // the comparison below.
  const QString before = prefs().getString("keyboard_hotkeys").value_or(QString());

  // Shift + S belongs to the next subtitle track: refused, nothing changes.
  QVERIFY(!wait(editor.chooseHotkey("play_pause", key(PhysicalKeys::letter('S'), {HotKeyModifier::shift}))));
  // Notices may be shown in a later turn of the loop, so the check retries instead of reading
  // once.
  QTRY_COMPARE(notices.last(), QStringLiteral("Shortcut already assigned to Next Subtitle Track"));
  QCOMPARE(notices.types.last(), QStringLiteral("error"));
  // A refusal must leave both the running service and the stored text alone, or the two would
  // differ after a restart.
  QCOMPARE(service->hotkeys().value("play_pause"), key(PhysicalKeys::space));
  QCOMPARE(prefs().getString("keyboard_hotkeys").value_or(QString()), before);

  // Its own binding again is stored again; a free key is taken, at once by the player's service.
  QVERIFY(wait(editor.chooseHotkey("play_pause", key(PhysicalKeys::space))));
  // Choosing the action's own current key is not a conflict with itself, so it succeeds and gives
  // the usual notice.
  QTRY_COMPARE(notices.last(), QStringLiteral("Shortcut updated for Play/Pause"));
  QVERIFY(wait(editor.chooseHotkey("play_pause", key(PhysicalKeys::letter('K'), {HotKeyModifier::control}))));
  // The running service, the editor's row and the stored map are checked in turn, because a new
  // binding has to reach all three.
  QCOMPARE(service->hotkeys().value("play_pause"), key(PhysicalKeys::letter('K'), {HotKeyModifier::control}));
  QCOMPARE(editor.rows().first().toMap().value("binding").toString(), QStringLiteral("Ctrl + K"));
  QCOMPARE(wait(settings()->getKeyboardHotkeys()).value("play_pause"),
           key(PhysicalKeys::letter('K'), {HotKeyModifier::control}));

  wait(editor.resetToDefaults());
  QTRY_COMPARE(notices.last(), QStringLiteral("Shortcuts reset to defaults"));
  // The reset goes through the editor, yet the service holds Space again and the row shows it
  // without another loadHotkeys.
  QCOMPARE(service->hotkeys().value("play_pause"), key(PhysicalKeys::space));
  QCOMPARE(editor.rows().first().toMap().value("binding").toString(), QStringLiteral("Space"));
}

void TestSettingsLogic::presetsSaveLoadDelete() {
  NoticeLog notices(view_.get());
  MpvConfigScreenState screen;
  screen.setView(page());
  wait(screen.loadSettings());
  QVERIFY(screen.entries().isEmpty());
  // Nothing to save while there are no entries.
  wait(screen.savePreset("empty"));
  // No preset came into being, so an empty list cannot be saved even under a valid name.
  QVERIFY(settings()->getMpvPresets().isEmpty());

  // Index -1 adds an entry at the end. Blanks around the key and the value are dropped, and a new
  // entry starts switched on.
  screen.applyEntry(-1, "  hwdec ", " auto-safe ");
  screen.applyEntry(-1, "demuxer-max-bytes", "256000000");
  // Switches the second entry off, so that the presets below hold one entry in each state.
  screen.toggleEntry(1);
  // Adding and switching return before the store is written, so the comparison retries until both
  // changes have arrived.
  QTRY_COMPARE(settings()->getMpvConfigEntries(),
               (QList<MpvConfigEntry>{{"hwdec", "auto-safe", true}, {"demuxer-max-bytes", "256000000", false}}));
  // The name is trimmed as well; otherwise the later save as "night" would add a third preset
  // instead of replacing this one.
  wait(screen.savePreset(" night "));
  wait(screen.savePreset("day"));
  QCOMPARE(screen.presetRows().size(), 2);
  QCOMPARE(screen.presetRows()[0].toMap().value("name").toString(), QStringLiteral("night"));
  // The count includes the entry that is switched off.
  QCOMPARE(screen.presetRows()[0].toMap().value("count").toInt(), 2);

  // Saving under an existing name replaces it and moves it last.
  screen.deleteEntry(0);
  wait(screen.savePreset("night"));
  // The list goes from night, day to day, night. The new night holds only the entry left after the
  // deletion, while day keeps both.
  QCOMPARE(screen.presets().size(), 2);
  QCOMPARE(screen.presets()[1].name, QStringLiteral("night"));
  QCOMPARE(screen.presets()[1].entries.size(), 1);
  // Three saves succeeded: night, day and night again. The attempt with no entries gave no such
  // notice.
  QCOMPARE(notices.messages.count(QStringLiteral("Preset saved")), 3);

  // Loading replaces every entry with the preset's, switches as recorded.
  wait(screen.loadPreset("day"));
  QCOMPARE(screen.entries(),
           (QList<MpvConfigEntry>{{"hwdec", "auto-safe", true}, {"demuxer-max-bytes", "256000000", false}}));
  // Only enabled entries are in the map for the player; the one that is off is kept in the list
  // but left out here.
  QCOMPARE(settings()->getEnabledMpvConfigEntries().value("hwdec"), QStringLiteral("auto-safe"));
  QVERIFY(!settings()->getEnabledMpvConfigEntries().contains("demuxer-max-bytes"));
  QTRY_VERIFY(notices.messages.contains(QStringLiteral("Preset loaded")));

  // Deleting a preset removes it from the screen's list and from the store, and leaves night as
  // the only one.
  wait(screen.deletePreset("day"));
  QCOMPARE(screen.presets().size(), 1);
  QCOMPARE(settings()->getMpvPresets().size(), 1);
  QTRY_COMPARE(notices.last(), QStringLiteral("Preset deleted"));
}

void TestSettingsLogic::entryEditsKeepTheirSwitch() {
  MpvConfigScreenState screen;
  wait(screen.loadSettings());
  screen.applyEntry(-1, "sub-font-size", "40");
  // Switched off before the edit, because a new entry is on by default and an edit that reset the
  // switch would otherwise go unnoticed.
  screen.toggleEntry(0);
  // An index of 0 or more edits that entry in place: the text is trimmed and replaced, the
  // position and the switch stay.
  screen.applyEntry(0, " sub-font-size ", " 44 ");
  // Two entries may share a key; the later enabled one wins for the player.
  screen.applyEntry(-1, "sub-font-size", "50");
  QCOMPARE(screen.entries(), (QList<MpvConfigEntry>{{"sub-font-size", "44", false}, {"sub-font-size", "50", true}}));
  // Now both entries are on, with 44 and 50. Before this the result would be 50 simply because the
  // first was off.
  screen.toggleEntry(0);
  QTRY_COMPARE(settings()->getEnabledMpvConfigEntries().value("sub-font-size"), QStringLiteral("50"));
}

void TestSettingsLogic::coloursRoundTripAsHex_data() {
  QTest::addColumn<QColor>("color");
  QTest::addColumn<QString>("hex");
  QTest::newRow("white") << QColor(Qt::white) << "#FFFFFF";
  // The blue part 0x0c needs its leading zero and capital letters, giving 0C.
  QTest::newRow("orange, lower case digits") << QColor(0xff, 0x8a, 0x0c) << "#FF8A0C";
  // The text has no place for alpha, so a nearly transparent colour gives the same six digits as
  // an opaque one.
  QTest::newRow("alpha ignored") << QColor(0x12, 0x34, 0x56, 0x20) << "#123456";
  // 0.5 × 255 is 127.5 and rounds to 128, hex 80; 0.2 gives 51, hex 33; 0.9986 gives about 254.6
  // and rounds to FF. Cutting off the fraction would give 7F and FE instead.
  QTest::newRow("rounded per component") << QColor::fromRgbF(0.5, 0.2, 0.9986f) << "#8033FF";
}

void TestSettingsLogic::coloursRoundTripAsHex() {
  QFETCH(QColor, color);
  QFETCH(QString, hex);
  QCOMPARE(SubtitleStylingScreenState::colorToHex(color), hex);
  const QColor back = SubtitleStylingScreenState::hexToColor(hex);
  // Six digits give a fully opaque colour. The round trip is compared as text, since alpha and
  // fractions of the first colour are lost on the way.
  QCOMPARE(back.alpha(), 255);
  QCOMPARE(SubtitleStylingScreenState::colorToHex(back), hex);
  // Eight digits keep their own alpha; anything else is no colour.
  QCOMPARE(SubtitleStylingScreenState::hexToColor("#80FF0000"), QColor(255, 0, 0, 0x80));
  // Unreadable text gives an invalid QColor rather than black, so callers can tell the two apart.
  QVERIFY(!SubtitleStylingScreenState::hexToColor("#zzzzzz").isValid());
}

void TestSettingsLogic::stylingStoresWhenSettled() {
  // Stored in lower case on purpose, so that the later write in upper case can be seen.
  wait(settings()->setSubtitleBorderColor("#abcdef"));
  SubtitleStylingScreenState screen;
  wait(screen.loadSettings());
  QCOMPARE(screen.property("fontSize").toInt(), 55);
  // Dragging shows the whole value without storing it; letting go stores the value shown.
  screen.slide("fontSize", 42.7);
  // The fraction is cut off, not rounded: 42.7 shows as 42.
  QCOMPARE(screen.property("fontSize").toInt(), 42);
  QVERIFY(!prefs().containsKey("subtitle_font_size"));
  screen.slideEnded("fontSize");
  // The end of a drag starts a write without returning a task, so the test waits for the screen's
  // pending writes before it reads the store.
  wait(screen.writesSettled());
  QCOMPARE(prefs().getInt("subtitle_font_size"), std::optional<qint64>(42));
  screen.slide("backgroundOpacity", 35);
  screen.slideEnded("backgroundOpacity");
  // A cancelled picker stores the colour it opened with, in upper case.
  screen.chooseColor("borderColor", SubtitleStylingScreenState::hexToColor(screen.property("borderColor").toString()));
  screen.chooseColor("textColor", QColor(0xff, 0xee, 0x00));
  // One wait covers the opacity and both colours, which were started one after another.
  wait(screen.writesSettled());
  QCOMPARE(settings()->getSubtitleBackgroundOpacity(), 35);
  QCOMPARE(settings()->getSubtitleBorderColor(), QStringLiteral("#ABCDEF"));
  QCOMPARE(settings()->getSubtitleTextColor(), QStringLiteral("#FFEE00"));
}

void TestSettingsLogic::logExport() {
  // The log is shared by the whole process, so whatever was logged earlier would upset the counts
  // below.
  MemoryLogOutput::clearLogs();
  // The same text stands in the stack trace below, and the export must not contain it anywhere.
  LogRedactionManager::registerToken(QStringLiteral("tok-SECRET-123"));
  // The small numbers check the padding: two digits for hours, minutes and seconds, three for
  // milliseconds, giving 09:05:03.007.
  MemoryLogOutput::add(entry(QTime(9, 5, 3, 7), LogLevel::info, "Started"));
  MemoryLogOutput::add(entry(QTime(9, 5, 4, 120), LogLevel::error, "Request failed", QString("HTTP 500"),
                             QString("at fetch?X-Plex-Token=tok-SECRET-123\nat main")));
  MemoryLogOutput::add(entry(QTime(23, 59, 59, 999), LogLevel::warning, "Slow"));

  LogsScreenState screen;
  QCOMPARE(screen.count(), 3);
  // The screen lists newest first, the export oldest first.
  QCOMPARE(screen.logRows().first().toMap().value("message").toString(), QStringLiteral("Slow"));
  QCOMPARE(screen.logRows().first().toMap().value("time").toString(), QStringLiteral("23:59:59.999"));
  // The version is split at the plus sign: what follows it is the build number and goes into
  // brackets.
  const QString header = LogsScreenState::headerText("2.0.0+39");
  QCOMPARE(header, QStringLiteral("Orbel v2.0.0 (39)"));
  const QString text = LogsScreenState::exportText(header, MemoryLogOutput::getLogs());
  const QStringList lines = text.split('\n');
  // The header is followed by a line of dashes, then each entry starts a line with its time and
  // level in square brackets.
  QCOMPARE(lines.mid(0, 4), (QStringList{"Orbel v2.0.0 (39)", "---", "[09:05:03.007] [INFO] Started",
                                         "[09:05:04.120] [ERROR] Request failed"}));
  // Error and trace come on lines of their own below the entry, and only where they are set; the
  // entry before has neither.
  QCOMPARE(lines[4], QStringLiteral("Error: HTTP 500"));
  QCOMPARE(lines[5], QStringLiteral("Stack trace:"));
  QVERIFY(!text.contains("tok-SECRET-123"));
  // Taken from the end because the trace above spans more than one line. It is also the last line
  // of all, as the text does not end in a line break.
  QCOMPARE(lines.last(), QStringLiteral("[23:59:59.999] [WARNING] Slow"));
  QVERIFY(!text.endsWith('\n'));
  // Without a header the export starts with the oldest entry.
  QVERIFY(LogsScreenState::exportText({}, MemoryLogOutput::getLogs()).startsWith("[09:05:03.007] [INFO] Started\n"));

  // Later entries wait for a refresh; clearing empties the log itself.
  MemoryLogOutput::add(entry(QTime(10, 0), LogLevel::debug, "Later"));
  // The screen shows a copy taken when it was created, so a new entry does not shift the rows
  // while someone reads them.
  QCOMPARE(screen.count(), 3);
  screen.loadLogs();
  QCOMPARE(screen.count(), 4);
  screen.clearLogs();
  QCOMPARE(screen.count(), 0);
  // The shared log is emptied, not just the screen's copy, so a refresh would not bring the
  // entries back.
  QVERIFY(MemoryLogOutput::getLogs().isEmpty());
  QVERIFY(!screen.header().isEmpty());
}

void TestSettingsLogic::licencesGroupedByPackage() {
  // The second entry names two packages and therefore has to show up under both. The packages are
  // out of order here so that the sorting is tested too.
  const QList<LicenseEntry> entries{
      {{"zlib"}, {"Z1"}},
      {{"qt", "QtBase"}, {"Q1", "    indented"}},
      {{"qt"}, {"Q2"}},
      {{"qt"}, {"Q3"}},
  };
  const QList<MergedLicenseEntry> merged = LicensesScreenState::mergeLicenses(entries);
  QStringList names;
  for (const auto& m : merged) names << m.packageName;
  // Upper case sorts before lower case.
  QCOMPARE(names, (QStringList{"QtBase", "qt", "zlib"}));
  // qt collects the entry it shares with QtBase and its own two, Q2 and Q3.
  QCOMPARE(merged[1].licenses.size(), 3);
  QCOMPARE(merged[1].relatedPackages, (QStringList{"qt", "QtBase"}));
  // QtBase has a single licence, but it is the shared one, so qt is listed as related here as
  // well. The package's own name is part of the list.
  QCOMPARE(merged[0].relatedPackages, (QStringList{"qt", "QtBase"}));
  QCOMPARE(merged[2].licenses.size(), 1);
  QCOMPARE(merged[2].relatedPackages, QStringList{"zlib"});
  // Four leading spaces count as one level of indentation, and text without any as none.
  QCOMPARE(LicensesScreenState::paragraphIndent("    indented"), 1);
  QCOMPARE(LicensesScreenState::paragraphIndent("plain"), 0);
  // The registry's own licences arrive, grouped.
  LicensesScreenState screen;
  screen.loadLicenses();
  // Loading is complete when the call returns, so the rows can be checked without waiting.
  QVERIFY(!screen.loading());
  QVERIFY(!screen.packageRows().isEmpty());
}

void TestSettingsLogic::resetRestoresDefaultsAndKeepsSignIn() {
  NoticeLog notices(view_.get());
  // These three keys are written straight to the store. They belong to the sign-in and the library
  // choice, not to the settings, and a reset that emptied the whole store would lose them.
  wait(prefs().setString("client_identifier", "client-1"));
  wait(prefs().setString("current_user_uuid", "user-1"));
  wait(prefs().setString("selected_library_key", "srv:1"));
  SettingsService* s = settings();
  // Each value set from here on differs from its default, so a setting that the reset skips cannot
  // pass by chance.
  wait(s->setBufferSize(512));
  wait(s->setSeekTimeSmall(20));
  wait(s->setSubtitleTextColor("#FF0000"));
  wait(s->setMpvConfigEntries({{"hwdec", "no", true}}));
  // Theme and spoilers are changed through the running providers, so their values in memory differ
  // from the defaults as well as the stored ones.
  MainAppState::instance().themeProvider()->setThemeModeByName("dark");
  wait(MainAppState::instance().settingsProvider()->setHideSpoilers(true));
  KeyboardShortcutsService* shortcuts = wait(KeyboardShortcutsService::getInstance());
  // The default for this action is M, which the check after the reset expects to find again.
  wait(shortcuts->setHotkey("mute_toggle", key(PhysicalKeys::letter('X'))));

  SettingsScreenState state;
  state.setView(page());
  wait(state.loaded());
  // Confirms that this screen state took in the changed value, since the same object must show 128
  // after the reset.
  QCOMPARE(state.values().value("buffer_size").toInt(), 512);
  wait(state.resetSettings());
  QTRY_COMPARE(notices.last(), QStringLiteral("Settings reset successfully"));

  // Keys the running holders write back (with their default values) may be present again.
  const QStringList writtenBack{SettingsService::kThemeMode,         SettingsService::kLibraryDensity,
                                SettingsService::kViewMode,          SettingsService::kEpisodePosterMode,
                                SettingsService::kShowHeroSection,   SettingsService::kUseGlobalHubs,
                                SettingsService::kShowServerNameOnHubs, SettingsService::kAlwaysKeepSidebarOpen,
                                SettingsService::kShowUnwatchedCount, SettingsService::kHideSpoilers,
                                SettingsService::kKeyboardHotkeys,   SettingsService::kKeyboardShortcuts};
  // Goes through the service's own list of keys, so a setting added there is covered without a
  // change here. The failure message names the key that was left over.
  for (const QString& k : SettingsService::allKeys())
    if (!writtenBack.contains(k)) QVERIFY2(!prefs().containsKey(k), qPrintable(k));
  // The store's own default poster style, also in what the running holder shows.
  QCOMPARE(s->getEpisodePosterMode(), EpisodePosterMode::episodeThumbnail);
  QCOMPARE(MainAppState::instance().settingsProvider()->episodePosterMode(), EpisodePosterMode::episodeThumbnail);
  // With the key gone, the getter falls back to its default.
  QCOMPARE(s->getBufferSize(), 128);
  QCOMPARE(s->getSeekTimeSmall(), 10);
  QCOMPARE(s->getSubtitleTextColor(), QStringLiteral("#FFFFFF"));
  QVERIFY(s->getMpvConfigEntries().isEmpty());
  // The open screen shows the default as well, with no new load by the test.
  QCOMPARE(state.values().value("buffer_size").toInt(), 128);
  QCOMPARE(shortcuts->hotkeys().value("mute_toggle"), key(PhysicalKeys::letter('M')));
  // The running holders follow at once.
  QTRY_COMPARE(MainAppState::instance().themeProvider()->themeModeName(), QStringLiteral("system"));
  QTRY_VERIFY(!MainAppState::instance().settingsProvider()->hideSpoilers());
  // The theme key may be in the store again at this point, so the value is compared instead of the
  // key's absence.
  QCOMPARE(s->getThemeMode(), ThemeMode::system);
  QVERIFY(!s->getHideSpoilers());
  // The sign-in and the library state stay.
  QCOMPARE(prefs().getString("client_identifier"), std::optional<QString>("client-1"));
  QCOMPARE(prefs().getString("current_user_uuid"), std::optional<QString>("user-1"));
  QCOMPARE(prefs().getString("selected_library_key"), std::optional<QString>("srv:1"));
}

void TestSettingsLogic::languageChangeRestartsAtTheRoot() {
  // Puts a second page on the stack; without it, a depth of 1 after the change would prove
  // nothing.
  AppNavigator::instance().pushNamed(Routes::kMediaDetail);
  SettingsScreenState state;
  wait(state.loaded());
  wait(state.chooseLanguage(AppLocale::de));
  QCOMPARE(prefs().getString("app_locale"), std::optional<QString>("de"));
  // The stored choice and the language in use are separate, so both are checked.
  QTRY_COMPARE(LocaleSettings::instance().currentLocale(), AppLocale::de);
  QCOMPARE(AppNavigator::instance().depth(), 1);
  // Texts are asked for anew through t(), which must already give the German ones.
  QCOMPARE(t().settings().title(), QStringLiteral("Einstellungen"));
  // Back to English, because the language is shared by the whole process and other tests compare
  // English notices.
  wait(state.chooseLanguage(AppLocale::en));
  QTRY_COMPARE(LocaleSettings::instance().currentLocale(), AppLocale::en);
  QCOMPARE(t().settings().title(), QStringLiteral("Settings"));
}

void TestSettingsLogic::downloadFolderPicker() {
  NoticeLog notices(view_.get());
  SettingsScreenState state;
  state.setView(page());
  wait(state.loaded());
  QTemporaryDir dir;
  // A plain file as the parent makes creating the folder fail whatever rights the user has, which
  // a folder with its write permission removed would not do for an administrator.
  QFile file(dir.filePath("plain-file"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  // A folder below a plain file can be neither made nor written.
  QVERIFY(!wait(state.selectDownloadLocation(dir.filePath("plain-file/downloads"))));
  QTRY_COMPARE(notices.last(), QStringLiteral("Selected folder is not writable"));
  // The refused path must not be stored, or later downloads would be sent to a place that cannot
  // hold them.
  QVERIFY(!prefs().containsKey("custom_download_path"));
  QVERIFY(!state.hasCustomDownloadPath());

  const QString folder = dir.filePath("mine");
  // The test does not create this folder, so a path that does not exist yet is accepted as long as
  // it can be made.
  QVERIFY(wait(state.selectDownloadLocation(folder)));
  QTRY_COMPARE(notices.last(), QStringLiteral("Download location changed"));
  QCOMPARE(prefs().getString("custom_download_path"), std::optional<QString>(folder));
  // The kind of location is stored beside the path; a path in the file system has the type "file".
  QCOMPARE(prefs().getString("custom_download_path_type"), std::optional<QString>("file"));
  QVERIFY(state.hasCustomDownloadPath());
  QCOMPARE(state.downloadPathDisplay(), folder);

  wait(state.resetDownloadLocation());
  QTRY_COMPARE(notices.last(), QStringLiteral("Download location reset to default"));
  // The reset removes the key instead of storing the default path, so the displayed path comes
  // from the default again.
  QVERIFY(!prefs().containsKey("custom_download_path"));
  QVERIFY(!state.hasCustomDownloadPath());
  QVERIFY(state.downloadPathDisplay().endsWith("/downloads"));
}

// Tests reach the app's shared providers through MainAppState, so it is started before the tests
// run, and the QGuiApplication has to exist before either of them.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestSettingsLogic test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_settings_logic.moc"
