// The settings store over a real INI file: defaults, enumerations by name, clamps, the
// earlier forms, reset, reloading from the file, and the JSON-valued settings.
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"

#include "wait_task.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "i18n/app_locale.h"

namespace {

// Builds the HotKey a test expects. An empty modifier list leaves the optional unset instead of
// holding an empty list, and a default binding without modifiers compares equal to that form.
HotKey key(quint32 physical, QList<HotKeyModifier> modifiers = {}) {
  HotKey h;
  h.physicalKey = physical;
  if (!modifiers.isEmpty()) h.modifiers = modifiers;
  return h;
}
}  // namespace

// Qt Test runs each private slot as a test and a slot ending in _data as the source of its rows;
// init() and cleanup() run around every single row, so no row sees what an earlier one stored.
// Most tests write through one of the two objects and check through the other: text put into
// prefs_ and read by a getter of settings_, or a setter's result inspected as stored text.
class TestSettings : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void defaults_data();
  void defaults();
  void enumeratedByName_data();
  void enumeratedByName();
  void seasonPosterMigration_data();
  void seasonPosterMigration();
  void clampedSetters_data();
  void clampedSetters();
  void appLocale();
  void customDownloadPath();
  void debugLoggingSetsTheLogLevel();
  void resetKeepsStorageKeys();
  void valuesSurviveReloadingTheFile();
  void wrongTypeReadsAsDefault();
  void oneInstancePerType();

  void defaultHotkeysInTableOrder();
  void storedHotkeys_data();
  void storedHotkeys();
  void hotkeyWriteAndReadBack();
  void shortcuts();
  void mediaVersionPreferences();
  void playerOptions();
  void presets();

 private:
  // The order of these three matters: members are destroyed in reverse, so the service goes before
  // the store it points to, and the store before the directory that holds its file.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<PreferencesStore> prefs_;
  std::unique_ptr<SettingsService> settings_;
};

// The directory is new, so the store starts without any key and a getter called straight away
// gives its default. The service gets a plain pointer to the store, which must therefore outlive
// it. wait() finishes the initialisation before the first test line runs.
void TestSettings::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  prefs_ = std::make_unique<PreferencesStore>(dir_->filePath("preferences.ini"));
  settings_ = std::make_unique<SettingsService>();
  wait(settings_->initializeWith(prefs_.get()));
}

// Taken down in the reverse of init(): user of the store, then the store, then its directory.
void TestSettings::cleanup() {
  settings_.reset();
  prefs_.reset();
  dir_.reset();
  // The log level belongs to the process and not to the fixture, so a level changed by
  // setEnableDebugLogging() would otherwise carry over into the next test.
  setLoggerLevel(true);
}

void TestSettings::defaults_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QVariant>("expected");
  const QList<std::pair<const char*, QVariant>> rows = {
      {"themeMode", "ThemeMode.system"},
      {"libraryDensity", "LibraryDensity.normal"},
      {"viewMode", "ViewMode.grid"},
      {"episodePosterMode", "EpisodePosterMode.episodeThumbnail"},
      {"showHeroSection", true},
      {"useGlobalHubs", true},
      {"showServerNameOnHubs", false},
      {"alwaysKeepSidebarOpen", false},
      {"showUnwatchedCount", true},
      {"hideSpoilers", false},
      {"appLocale", 0},
      {"enableHardwareDecoding", true},
      {"enableHDR", true},
      {"bufferSize", 128},
      {"seekTimeSmall", 10},
      {"seekTimeLarge", 30},
      {"sleepTimerDuration", 30},
      {"rememberTrackSelections", true},
      {"clickVideoTogglesPlayback", false},
      {"videoPlayerNavigationEnabled", false},
      {"autoSkipIntro", false},
      {"autoSkipCredits", false},
      {"autoSkipDelay", 5},
      {"autoPlayNextEpisode", true},
      {"rotationLocked", true},
      {"showPerformanceOverlay", false},
      {"audioNormalization", false},
      {"volume", 100.0},
      {"maxVolume", 100},
      {"defaultPlaybackSpeed", 1.0},
      {"audioSyncOffset", 0},
      {"subtitleSyncOffset", 0},
      {"globalShaderPreset", "none"},
      {"subtitleFontSize", 55},
      {"subtitleTextColor", "#FFFFFF"},
      {"subtitleBorderSize", 3},
      {"subtitleBorderColor", "#000000"},
      {"subtitleBackgroundColor", "#000000"},
      {"subtitleBackgroundOpacity", 0},
      {"subtitlePosition", 100},
      {"customDownloadPath", "<none>"},
      {"customDownloadPathType", "file"},
      {"downloadOnWifiOnly", false},
      {"enableDebugLogging", false},
      {"enableDiscordRPC", false},
      {"mpvConfigEntries", 0},
      {"mpvPresets", 0},
      {"mediaVersionPreference", "<none>"},
  };
  for (const auto& [name, value] : rows) QTest::newRow(name) << QString(name) << value;
}

// Nothing is stored before the getter runs, so what it returns is the default itself. The getters
// differ in return type, and the table evens them out by wrapping each in a function that gives a
// QVariant.
void TestSettings::defaults() {
  QFETCH(QString, name);
  QFETCH(QVariant, expected);
  SettingsService& s = *settings_;
  const QHash<QString, std::function<QVariant()>> read = {
      {"themeMode", [&] { return enumString(s.getThemeMode()); }},
      {"libraryDensity", [&] { return enumString(s.getLibraryDensity()); }},
      {"viewMode", [&] { return enumString(s.getViewMode()); }},
      {"episodePosterMode", [&] { return enumString(s.getEpisodePosterMode()); }},
      {"showHeroSection", [&] { return s.getShowHeroSection(); }},
      {"useGlobalHubs", [&] { return s.getUseGlobalHubs(); }},
      {"showServerNameOnHubs", [&] { return s.getShowServerNameOnHubs(); }},
      {"alwaysKeepSidebarOpen", [&] { return s.getAlwaysKeepSidebarOpen(); }},
      {"showUnwatchedCount", [&] { return s.getShowUnwatchedCount(); }},
      {"hideSpoilers", [&] { return s.getHideSpoilers(); }},
      {"appLocale", [&] { return int(s.getAppLocale()); }},
      {"enableHardwareDecoding", [&] { return s.getEnableHardwareDecoding(); }},
      {"enableHDR", [&] { return s.getEnableHDR(); }},
      {"bufferSize", [&] { return s.getBufferSize(); }},
      {"seekTimeSmall", [&] { return s.getSeekTimeSmall(); }},
      {"seekTimeLarge", [&] { return s.getSeekTimeLarge(); }},
      {"sleepTimerDuration", [&] { return s.getSleepTimerDuration(); }},
      {"rememberTrackSelections", [&] { return s.getRememberTrackSelections(); }},
      {"clickVideoTogglesPlayback", [&] { return s.getClickVideoTogglesPlayback(); }},
      {"videoPlayerNavigationEnabled", [&] { return s.getVideoPlayerNavigationEnabled(); }},
      {"autoSkipIntro", [&] { return s.getAutoSkipIntro(); }},
      {"autoSkipCredits", [&] { return s.getAutoSkipCredits(); }},
      {"autoSkipDelay", [&] { return s.getAutoSkipDelay(); }},
      {"autoPlayNextEpisode", [&] { return s.getAutoPlayNextEpisode(); }},
      {"rotationLocked", [&] { return s.getRotationLocked(); }},
      {"showPerformanceOverlay", [&] { return s.getShowPerformanceOverlay(); }},
      {"audioNormalization", [&] { return s.getAudioNormalization(); }},
      {"volume", [&] { return s.getVolume(); }},
      {"maxVolume", [&] { return s.getMaxVolume(); }},
      {"defaultPlaybackSpeed", [&] { return s.getDefaultPlaybackSpeed(); }},
      {"audioSyncOffset", [&] { return s.getAudioSyncOffset(); }},
      {"subtitleSyncOffset", [&] { return s.getSubtitleSyncOffset(); }},
      {"globalShaderPreset", [&] { return s.getGlobalShaderPreset(); }},
      {"subtitleFontSize", [&] { return s.getSubtitleFontSize(); }},
      {"subtitleTextColor", [&] { return s.getSubtitleTextColor(); }},
      {"subtitleBorderSize", [&] { return s.getSubtitleBorderSize(); }},
      {"subtitleBorderColor", [&] { return s.getSubtitleBorderColor(); }},
      {"subtitleBackgroundColor", [&] { return s.getSubtitleBackgroundColor(); }},
      {"subtitleBackgroundOpacity", [&] { return s.getSubtitleBackgroundOpacity(); }},
      {"subtitlePosition", [&] { return s.getSubtitlePosition(); }},
      {"customDownloadPath", [&] { return s.getCustomDownloadPath().value_or("<none>"); }},
      {"customDownloadPathType", [&] { return s.getCustomDownloadPathType(); }},
      {"downloadOnWifiOnly", [&] { return s.getDownloadOnWifiOnly(); }},
      {"enableDebugLogging", [&] { return s.getEnableDebugLogging(); }},
      {"enableDiscordRPC", [&] { return s.getEnableDiscordRPC(); }},
      {"mpvConfigEntries", [&] { return int(s.getMpvConfigEntries().size()); }},
      {"mpvPresets", [&] { return int(s.getMpvPresets().size()); }},
      {"mediaVersionPreference",
       [&] { return s.getMediaVersionPreference("1") ? QVariant(*s.getMediaVersionPreference("1")) : "<none>"; }},
  };
  // A row without a reader has to stop here: looking it up in the constant hash would give an
  // empty std::function, and calling that throws std::bad_function_call instead of naming the row.
  QVERIFY2(read.contains(name), qPrintable(name));
  QCOMPARE(read[name](), expected);
}

// The stored form is the bare value name in exact case. "oled" is taken, while "Oled", "sepia" and
// "ThemeMode.dark" all fall back to the default, system. The rows that should succeed expect
// something other than the default, so a getter that ignored the store would fail them.
void TestSettings::enumeratedByName_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("expected");
  QTest::newRow("oled") << "theme_mode" << "oled" << "ThemeMode.oled";
  QTest::newRow("capitalised") << "theme_mode" << "Oled" << "ThemeMode.system";
  QTest::newRow("unknown name") << "theme_mode" << "sepia" << "ThemeMode.system";
  QTest::newRow("text form is not a name") << "theme_mode" << "ThemeMode.dark" << "ThemeMode.system";
  QTest::newRow("density") << "library_density" << "comfortable" << "LibraryDensity.comfortable";
  QTest::newRow("view list") << "view_mode" << "list" << "ViewMode.list";
  QTest::newRow("poster mode") << "episode_poster_mode" << "seriesPoster" << "EpisodePosterMode.seriesPoster";
}

// The text goes in through the store, past the typed setters, which could not produce the misspelt
// names. The service is already initialised by then, so the getter has to pick up a value written
// afterwards.
void TestSettings::enumeratedByName() {
  QFETCH(QString, key);
  QFETCH(QString, stored);
  QFETCH(QString, expected);
  wait(prefs_->setString(key, stored));
  // Stays empty for a key without a branch below, so a row with a new key fails the comparison
  // until its getter is added.
  QString actual;
  if (key == "theme_mode") actual = enumString(settings_->getThemeMode());
  if (key == "library_density") actual = enumString(settings_->getLibraryDensity());
  if (key == "view_mode") actual = enumString(settings_->getViewMode());
  if (key == "episode_poster_mode") actual = enumString(settings_->getEpisodePosterMode());
  QCOMPARE(actual, expected);
}

// The older boolean setting maps to two of the poster modes: true becomes seasonPoster and false
// becomes seriesPoster.
void TestSettings::seasonPosterMigration_data() {
  QTest::addColumn<bool>("useSeasonPoster");
  QTest::addColumn<QString>("expected");
  QTest::newRow("true") << true << "seasonPoster";
  QTest::newRow("false") << false << "seriesPoster";
}

// The mode stored beside the old boolean is deliberately not the expected one: with true it is
// seriesPoster where seasonPoster is expected, with false episodeThumbnail where seriesPoster is
// expected. The test thus shows that the old boolean wins over a mode already present.
void TestSettings::seasonPosterMigration() {
  QFETCH(bool, useSeasonPoster);
  QFETCH(QString, expected);
  wait(prefs_->setBool("use_season_poster", useSeasonPoster));
  wait(prefs_->setString("episode_poster_mode", useSeasonPoster ? "seriesPoster" : "episodeThumbnail"));
  // Reading the mode is what performs the migration, so this call has to come before the checks on
  // the keys: it removes the old key and writes the new one.
  QCOMPARE(enumValueName(settings_->getEpisodePosterMode()), expected);
  QVERIFY(!prefs_->containsKey("use_season_poster"));
  QCOMPARE(prefs_->getString("episode_poster_mode"), std::optional<QString>(expected));
  // Written through to the file as well.
  PreferencesStore reloaded(prefs_->filePath());
  // A second store opened on the same file sees only what was written out. The getter gives no
  // task to wait for, so its changes must be in the file by the time it returns.
  QVERIFY(!reloaded.containsKey("use_season_poster"));
  QCOMPARE(reloaded.getString("episode_poster_mode"), std::optional<QString>(expected));
}

// The rows go past both ends of each range and, for two of the setters, inside it: 50 becomes 100
// and 450 becomes 300 for the maximum volume, -3 becomes 0 and 130 becomes 100 for the subtitle
// position, 0.1 becomes 0.5 and 4.0 becomes 3 for the speed. The value column is a double so that
// one column serves whole and fractional settings.
void TestSettings::clampedSetters_data() {
  QTest::addColumn<QString>("setter");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("stored");
  QTest::newRow("max volume low") << "maxVolume" << 50.0 << "max_volume" << "100";
  QTest::newRow("max volume high") << "maxVolume" << 450.0 << "max_volume" << "300";
  QTest::newRow("max volume inside") << "maxVolume" << 250.0 << "max_volume" << "250";
  QTest::newRow("position low") << "subtitlePosition" << -3.0 << "subtitle_position" << "0";
  QTest::newRow("position high") << "subtitlePosition" << 130.0 << "subtitle_position" << "100";
  QTest::newRow("speed high") << "speed" << 4.0 << "default_playback_speed" << "3";
  QTest::newRow("speed low") << "speed" << 0.1 << "default_playback_speed" << "0.5";
  QTest::newRow("speed inside") << "speed" << 1.25 << "default_playback_speed" << "1.25";
}

void TestSettings::clampedSetters() {
  QFETCH(QString, setter);
  QFETCH(double, value);
  QFETCH(QString, key);
  QFETCH(QString, stored);
  if (setter == "maxVolume") wait(settings_->setMaxVolume(int(value)));
  if (setter == "subtitlePosition") wait(settings_->setSubtitlePosition(int(value)));
  if (setter == "speed") wait(settings_->setDefaultPlaybackSpeed(value));
  // Compared as text, which fixes the written form too: a speed clamped to 3.0 is stored as "3",
  // without a fraction.
  QCOMPARE(prefs_->getString(key), std::optional<QString>(stored));
  // Getters do not clamp what is stored.
  wait(prefs_->setInt("max_volume", 20));
  // 20 is below the 100 that setMaxVolume() would have stored, and still comes back as it is. The
  // limits are kept on writing only, so code that uses the value cannot rely on the range if the
  // file was changed by other means.
  QCOMPARE(settings_->getMaxVolume(), 20);
}

// The locale is stored by name, "sv", not by number. Swedish is set first so that the later en
// results can only come from the fallback: "pt" and "ZH" match no locale name and read as en, not
// as the value that was set before.
void TestSettings::appLocale() {
  QCOMPARE(int(settings_->getAppLocale()), int(AppLocale::en));
  wait(settings_->setAppLocale(AppLocale::sv));
  QCOMPARE(prefs_->getString("app_locale"), std::optional<QString>("sv"));
  QCOMPARE(settings_->getAppLocale(), AppLocale::sv);
  wait(prefs_->setString("app_locale", "pt"));
  QCOMPARE(settings_->getAppLocale(), AppLocale::en);
  wait(prefs_->setString("app_locale", "ZH"));
  QCOMPARE(settings_->getAppLocale(), AppLocale::en);
}

// Setting a path without a type also stores the type "file". Clearing the path removes both keys,
// so no type is left behind without its path, and the type then reads as its default, again
// "file".
void TestSettings::customDownloadPath() {
  wait(settings_->setCustomDownloadPath(QString("/media/downloads")));
  QCOMPARE(settings_->getCustomDownloadPath(), std::optional<QString>("/media/downloads"));
  QCOMPARE(prefs_->getString("custom_download_path_type"), std::optional<QString>("file"));
  wait(settings_->setCustomDownloadPath(std::nullopt));
  QVERIFY(!prefs_->containsKey("custom_download_path"));
  QVERIFY(!prefs_->containsKey("custom_download_path_type"));
  QCOMPARE(settings_->getCustomDownloadPathType(), QString("file"));
}

// The setter has two effects that must agree: the stored value and the minimum level of the
// running logger, which changes at once and not at the next start. Both directions are tried,
// false giving info and true giving debug.
void TestSettings::debugLoggingSetsTheLogLevel() {
  wait(settings_->setEnableDebugLogging(false));
  QCOMPARE(loggerMinimumLevel(), LogLevel::info);
  QVERIFY(!settings_->getEnableDebugLogging());
  wait(settings_->setEnableDebugLogging(true));
  QCOMPARE(loggerMinimumLevel(), LogLevel::debug);
  QVERIFY(settings_->getEnableDebugLogging());
}

// Both settings are first moved away from their defaults (autoSkipIntro is false by default,
// useGlobalHubs true), otherwise the reset would have nothing to show. The reset also clears two
// keys of earlier forms, while the client identifier and the remembered library tab stay.
void TestSettings::resetKeepsStorageKeys() {
  wait(settings_->setAutoSkipIntro(true));
  wait(settings_->setUseGlobalHubs(false));
  // Nothing between here and the reset may read the episode poster mode: that getter removes this
  // key itself, and the check below would then pass without the reset having done it.
  wait(prefs_->setBool("use_season_poster", true));
  wait(prefs_->setString("preferred_video_codec", "hevc"));
  wait(prefs_->setString("client_identifier", "cid"));
  wait(prefs_->setString("library_tab_srv:1", "2"));
  wait(settings_->resetAllSettings());
  QVERIFY(!settings_->getAutoSkipIntro());
  QVERIFY(settings_->getUseGlobalHubs());
  QVERIFY(!prefs_->containsKey("use_season_poster"));
  QVERIFY(!prefs_->containsKey("preferred_video_codec"));
  QCOMPARE(prefs_->getString("client_identifier"), std::optional<QString>("cid"));
  QCOMPARE(prefs_->getString("library_tab_srv:1"), std::optional<QString>("2"));
  // A reset removes the keys instead of writing default values into them. Two getters have run
  // since, so this also shows that those do not store the default they return.
  for (const QString& key : SettingsService::allKeys()) QVERIFY2(!prefs_->containsKey(key), qPrintable(key));
}

// The values cover the different ways of storing: an enumeration, a fraction, a whole number, a
// boolean, text with a '#', and two settings held as JSON. The mpv value carries commas, '=' and
// brackets, characters with a meaning of their own in INI files, and must come back unchanged.
void TestSettings::valuesSurviveReloadingTheFile() {
  wait(settings_->setThemeMode(ThemeMode::oled));
  wait(settings_->setVolume(72.5));
  wait(settings_->setBufferSize(256));
  wait(settings_->setHideSpoilers(true));
  wait(settings_->setSubtitleTextColor("#FF00AA"));
  wait(settings_->setMpvConfigEntries({{"af", "lavfi=[loudnorm=I=-16], acompressor", true}}));
  wait(settings_->setMediaVersionPreference("show:12", 1));

  // A new store and service on the same file, while the fixture's own are still alive, so the
  // values cannot depend on a write at destruction. The store is declared first because the
  // service keeps using it and must be destroyed before it.
  PreferencesStore reloaded(prefs_->filePath());
  SettingsService fresh;
  wait(fresh.initializeWith(&reloaded));
  QCOMPARE(fresh.getThemeMode(), ThemeMode::oled);
  QCOMPARE(fresh.getVolume(), 72.5);
  QCOMPARE(fresh.getBufferSize(), 256);
  QVERIFY(fresh.getHideSpoilers());
  QCOMPARE(fresh.getSubtitleTextColor(), QString("#FF00AA"));
  QCOMPARE(fresh.getMpvConfigEntries().first().value, QString("lavfi=[loudnorm=I=-16], acompressor"));
  QCOMPARE(fresh.getMediaVersionPreference("show:12"), std::optional<int>(1));
}

// Text that cannot be read as the wanted type counts as not set: "big" gives 128 and "loud" gives
// 100.0, not 0. "yes" is no boolean either, so hide_spoilers stays at its default, false.
void TestSettings::wrongTypeReadsAsDefault() {
  wait(prefs_->setString("buffer_size", "big"));
  wait(prefs_->setString("hide_spoilers", "yes"));
  wait(prefs_->setString("volume", "loud"));
  QCOMPARE(settings_->getBufferSize(), 128);
  QVERIFY(!settings_->getHideSpoilers());
  QCOMPARE(settings_->getVolume(), 100.0);
}

// Both requests are made before either is waited for, so the second may arrive while the first is
// still initialising; they must still end with the same object. This instance works on the shared
// store and not on the fixture's temporary file, so the test only compares pointers and writes
// nothing.
void TestSettings::oneInstancePerType() {
  auto first = SettingsService::getInstance();
  auto second = SettingsService::getInstance();
  SettingsService* a = wait(std::move(first));
  SettingsService* b = wait(std::move(second));
  QVERIFY(a);
  QCOMPARE(a, b);
  QCOMPARE(a->prefs(), &PreferencesStore::shared());
}

// With nothing stored, the result is the default table of 21 actions. The order of the keys is
// part of the contract, as the map is written to the store in this order. The single bindings
// below sample plain keys and keys with a modifier.
void TestSettings::defaultHotkeysInTableOrder() {
  const OrderedMap<HotKey> hotkeys = wait(settings_->getKeyboardHotkeys());
  const QStringList order{"play_pause",         "volume_up",          "volume_down",      "seek_forward",
                          "seek_backward",      "seek_forward_large", "seek_backward_large", "fullscreen_toggle",
                          "mute_toggle",        "subtitle_toggle",    "audio_track_next", "subtitle_track_next",
                          "chapter_next",       "chapter_previous",   "speed_increase",   "speed_decrease",
                          "speed_reset",        "sub_seek_next",      "sub_seek_prev",    "shader_toggle",
                          "skip_marker"};
  QCOMPARE(hotkeys.keys(), order);
  QCOMPARE(hotkeys.value("play_pause"), key(PhysicalKeys::space));
  QCOMPARE(hotkeys.value("seek_forward_large"), key(PhysicalKeys::arrowRight, {HotKeyModifier::shift}));
  QCOMPARE(hotkeys.value("sub_seek_prev"), key(PhysicalKeys::arrowLeft, {HotKeyModifier::control}));
  QCOMPARE(hotkeys.value("speed_increase"), key(PhysicalKeys::equal));
  QCOMPARE(hotkeys.value("skip_marker"), key(PhysicalKeys::enter));
  QCOMPARE(hotkeys, SettingsService::getDefaultKeyboardHotkeys());
}

// Keys are stored as eight hex digits, the USB HID usage page 0007 followed by the usage:
// "00070019" is V, as A is 04 and V comes 21 letters later, 0x04 + 21 = 0x19. Other rows give the
// key as a longer description or as a name, and the rest hold input that has to fall back to a
// default.
void TestSettings::storedHotkeys_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("action");
  QTest::addColumn<quint32>("physicalKey");
  QTest::addColumn<QStringList>("modifiers");
  QTest::newRow("V without modifiers") << R"({"play_pause":{"key":"00070019","modifiers":[]}})" << "play_pause"
                                       << PhysicalKeys::letter('V') << QStringList();
  // Only the unknown modifier is left out; the binding itself and its "control" remain in force.
  QTest::newRow("unknown modifier dropped")
      << R"({"mute_toggle":{"key":"00070010","modifiers":["control","hyper"]}})" << "mute_toggle"
      << PhysicalKeys::letter('M') << QStringList{"control"};
  QTest::newRow("key outside the 65 gives the default")
      << R"({"play_pause":{"key":"0007002f","modifiers":[]}})" << "play_pause" << PhysicalKeys::space << QStringList();
  // The delimiter js is needed because the text itself contains a closing parenthesis followed by
  // a quote, which would end a plain raw string too early. The usage is taken from within the
  // description: 0x00070004 is A.
  QTest::newRow("self-description in any case")
      << R"js({"chapter_next":{"key":"PhysicalKeyboardKey#1(USBHIDUSAGE: \"0x00070004\", debugName: \"Key A\")","modifiers":[]}})js"
      << "chapter_next" << PhysicalKeys::keyA << QStringList();
  QTest::newRow("key name") << R"({"chapter_next":{"key":"ArrowLeft","modifiers":["alt"]}})" << "chapter_next"
                            << PhysicalKeys::arrowLeft << QStringList{"alt"};
  // "Backspace" also contains the name of the space key, just as "F11" in the next row contains
  // "F1". Taking the first name that fits would bind the wrong key.
  QTest::newRow("longest name wins: backspace") << R"({"speed_reset":{"key":"Backspace","modifiers":[]}})"
                                                << "speed_reset" << PhysicalKeys::backspace << QStringList();
  QTest::newRow("longest name wins: f11") << R"({"speed_reset":{"key":"F11","modifiers":[]}})" << "speed_reset"
                                          << keyboardUsage(0x44) << QStringList();
  QTest::newRow("mistyped binding keeps the default")
      << R"({"play_pause":{"key":44,"modifiers":[]}})" << "play_pause" << PhysicalKeys::space << QStringList();
  // The list holds a usable key, V, but a list has no action names, so nothing is taken from it
  // and play_pause keeps space.
  QTest::newRow("stored as a list") << R"([{"key":"00070019"}])" << "play_pause" << PhysicalKeys::space
                                    << QStringList();
  // One member of the wrong kind discards the whole stored text: play_pause keeps space even
  // though its own entry, V, is well formed. This is stricter than for an unknown modifier, which
  // costs only itself.
  QTest::newRow("a member that is not an object")
      << R"({"play_pause":{"key":"00070019","modifiers":[]},"mute_toggle":"M"})" << "play_pause"
      << PhysicalKeys::space << QStringList();
  QTest::newRow("not JSON") << "{play_pause" << "play_pause" << PhysicalKeys::space << QStringList();
}

// A stored text names one or two actions, yet the result must be complete: stored bindings are
// laid over the defaults.
void TestSettings::storedHotkeys() {
  QFETCH(QString, stored);
  QFETCH(QString, action);
  QFETCH(quint32, physicalKey);
  QFETCH(QStringList, modifiers);
  wait(prefs_->setString("keyboard_hotkeys", stored));
  const OrderedMap<HotKey> hotkeys = wait(settings_->getKeyboardHotkeys());
  // 21 is the size of the default table. A map with only the stored actions, or an empty one after
  // unreadable text, would fail here.
  QCOMPARE(hotkeys.size(), 21);
  const HotKey hotkey = hotkeys.value(action);
  QCOMPARE(hotkey.physicalKey, physicalKey);
  // An unset modifier list and an empty one both give no names, so the rows need not tell the two
  // apart.
  QStringList names;
  for (HotKeyModifier m : hotkey.modifiers.value_or(QList<HotKeyModifier>())) names.append(hotKeyModifierName(m));
  QCOMPARE(names, modifiers);
  // Every other action keeps its default.
  const OrderedMap<HotKey> defaults = SettingsService::getDefaultKeyboardHotkeys();
  // Guards against a stored binding that disturbs its neighbours, and against a partly applied
  // text when the whole of it should have been dropped.
  for (const auto& [id, binding] : hotkeys) {
    if (id != action) QCOMPARE(binding, defaults.value(id));
  }
}

// Each call reads the current bindings, changes one and stores the full map, so the three changes
// must build up and not replace one another.
void TestSettings::hotkeyWriteAndReadBack() {
  wait(settings_->setKeyboardHotkey("volume_up", key(PhysicalKeys::equal)));
  wait(settings_->setKeyboardHotkey("volume_down", key(PhysicalKeys::minus, {HotKeyModifier::shift})));
  wait(settings_->setKeyboardHotkey("custom_action", key(PhysicalKeys::letter('Q'))));
  const QString text = *prefs_->getString("keyboard_hotkeys");
  // play_pause was never set, yet it is written with its default, 2c for space: the defaults are
  // stored along with the changes. volume_up keeps its second place with the new key, 2e.
  QVERIFY(text.startsWith(R"({"play_pause":{"key":"0007002c","modifiers":[]},"volume_up":{"key":"0007002e","modifiers":[]},)"));
  QVERIFY(text.contains(R"("volume_down":{"key":"0007002d","modifiers":["shift"]})"));
  // The JSON is written in compact form, without any spaces.
  QVERIFY(!text.contains(' '));
  const OrderedMap<HotKey> hotkeys = wait(settings_->getKeyboardHotkeys());
  QCOMPARE(hotkeys.value("volume_up"), key(PhysicalKeys::equal));
  QCOMPARE(hotkeys.value("volume_down"), key(PhysicalKeys::minus, {HotKeyModifier::shift}));
  // An action unknown to the defaults is accepted and goes to the end, which makes 21 + 1 = 22
  // entries; the two changed actions only replace theirs.
  QCOMPARE(hotkeys.keys().last(), QString("custom_action"));
  QCOMPARE(hotkeys.size(), 22);
  // A key outside the 65 is written, but reads back as the default.
  wait(settings_->setKeyboardHotkey("play_pause", key(keyboardUsage(0x2F))));
  QCOMPARE(wait(settings_->getKeyboardHotkeys()).value("play_pause"), key(PhysicalKeys::space));
}

// Shortcuts are plain texts under a key of their own, apart from the hotkeys: 19 entries here
// against 21 there.
void TestSettings::shortcuts() {
  OrderedMap<QString> shortcuts = settings_->getKeyboardShortcuts();
  QCOMPARE(shortcuts.size(), 19);
  QCOMPARE(shortcuts.value("seek_forward_large"), QString("Shift+Arrow Right"));
  QCOMPARE(shortcuts.value("speed_increase"), QString("Plus"));
  // A stored value that is not text is converted and not dropped: the number 5 reads as "5".
  // play_pause takes the stored "K" and stays at the front, and extra comes last.
  wait(prefs_->setString("keyboard_shortcuts", R"({"play_pause":"K","extra":5})"));
  shortcuts = settings_->getKeyboardShortcuts();
  QCOMPARE(shortcuts.value("play_pause"), QString("K"));
  QCOMPARE(shortcuts.keys().first(), QString("play_pause"));
  QCOMPARE(shortcuts.keys().last(), QString("extra"));
  QCOMPARE(shortcuts.value("extra"), QString("5"));
  // An empty object and text that is not JSON both lead to the full defaults, never to an empty
  // map.
  wait(prefs_->setString("keyboard_shortcuts", "{}"));
  QCOMPARE(settings_->getKeyboardShortcuts(), SettingsService::getDefaultKeyboardShortcuts());
  wait(prefs_->setString("keyboard_shortcuts", "broken"));
  QCOMPARE(settings_->getKeyboardShortcuts(), SettingsService::getDefaultKeyboardShortcuts());
  wait(settings_->setKeyboardShortcuts(SettingsService::getDefaultKeyboardShortcuts()));
  QVERIFY(prefs_->getString("keyboard_shortcuts")->startsWith(R"({"play_pause":"Space","volume_up":"Arrow Up",)"));
}

// The setting is one JSON object from an id to a whole number. Adding show:9 keeps what was there
// for 100, while the text "1" and the fraction 1.5 are not converted and read as no preference.
void TestSettings::mediaVersionPreferences() {
  wait(prefs_->setString("media_version_preferences", R"({"100":2,"200":"1","300":1.5})"));
  wait(settings_->setMediaVersionPreference("show:9", 1));
  QCOMPARE(settings_->getMediaVersionPreference("100"), std::optional<int>(2));
  QCOMPARE(settings_->getMediaVersionPreference("show:9"), std::optional<int>(1));
  QVERIFY(!settings_->getMediaVersionPreference("200"));
  QVERIFY(!settings_->getMediaVersionPreference("300"));
  QVERIFY(!settings_->getMediaVersionPreference("missing"));
  // A list in place of the object reads as no preference for any id. The next write replaces it
  // with a new object that holds just the one entry. The 0 it stores is a real choice and has to
  // be written, not treated as absent.
  wait(prefs_->setString("media_version_preferences", "[1]"));
  QVERIFY(!settings_->getMediaVersionPreference("100"));
  wait(settings_->setMediaVersionPreference("100", 0));
  QCOMPARE(*prefs_->getString("media_version_preferences"), QString(R"({"100":0})"));
}

// The third entry repeats the key of the first and has no isEnabled, to show what the list and the
// map of enabled entries each make of that.
void TestSettings::playerOptions() {
  wait(prefs_->setString("mpv_config_entries",
                         R"([{"key":"hwdec","value":"no","isEnabled":true},{"key":"sub-font","value":"X","isEnabled":false},{"key":"hwdec","value":"auto"}])"));
  // The list keeps duplicates and disabled entries as stored, so all three are there, and a
  // missing isEnabled counts as true.
  const auto entries = settings_->getMpvConfigEntries();
  QCOMPARE(entries.size(), 3);
  QVERIFY(entries[2].isEnabled);
  // The map leaves out the disabled sub-font, and for a repeated key the later entry wins: hwdec
  // is "no" first and "auto" afterwards, so "auto" remains.
  const OrderedMap<QString> enabled = settings_->getEnabledMpvConfigEntries();
  QCOMPARE(enabled.keys(), QStringList{"hwdec"});
  QCOMPARE(enabled.value("hwdec"), QString("auto"));

  wait(settings_->setMpvConfigEntries({{"sub-font", "X", false}}));
  QCOMPARE(*prefs_->getString("mpv_config_entries"), QString(R"([{"key":"sub-font","value":"X","isEnabled":false}])"));
  QCOMPARE(settings_->getMpvConfigEntries().first(), (MpvConfigEntry{"sub-font", "X", false}));
  QVERIFY(settings_->getEnabledMpvConfigEntries().isEmpty());

  // One malformed entry makes the whole list empty.
  wait(prefs_->setString("mpv_config_entries", R"([{"key":"a","value":"b"},{"key":"c"}])"));
  QVERIFY(settings_->getMpvConfigEntries().isEmpty());
}

// Presets are a list with unique names. Saving A, B and then A again leaves two: the old A is
// removed and the new one goes to the end, giving B, A.
void TestSettings::presets() {
  // One millisecond of slack for the lower bound, as creation times are stored in whole
  // milliseconds.
  const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
  wait(settings_->saveMpvPreset("A", {{"hwdec", "auto", true}}));
  wait(settings_->saveMpvPreset("B", {{"volume-max", "200", true}}));
  wait(settings_->saveMpvPreset("A", {{"hwdec", "no", true}, {"deband", "yes", false}}));
  auto presets = settings_->getMpvPresets();
  QCOMPARE(presets.size(), 2);
  QCOMPARE(presets[0].name, QString("B"));
  QCOMPARE(presets[1].name, QString("A"));
  QCOMPARE(presets[1].entries.size(), 2);
  QVERIFY(presets[1].createdAt >= before && presets[1].createdAt <= QDateTime::currentDateTime());
  // The time is written with exactly three decimals and no zone mark: the pattern wants the
  // closing quote straight after the digits. The brace behind it makes createdAt the last member
  // of the preset.
  QVERIFY(QRegularExpression(R"("createdAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}"})")
              .match(*prefs_->getString("mpv_config_presets"))
              .hasMatch());

  // A recognisable entry, so that the failed load below can be shown to leave the current
  // configuration alone.
  wait(settings_->setMpvConfigEntries({{"keep", "me", true}}));
  try {
    wait(settings_->loadMpvPreset("Missing"));
    // Reached only if the load does not throw. The failure inside the task comes out of wait() as
    // an exception, which the handler checks by its message.
    QFAIL("loading a missing preset succeeded");
  } catch (const std::exception& e) {
    QCOMPARE(QString(e.what()), QString("Preset not found: Missing"));
  }
  QCOMPARE(settings_->getMpvConfigEntries().first().key, QString("keep"));

  // Loading replaces the current entries as a whole: "keep" is gone, and the disabled deband entry
  // of the preset comes along with its state.
  wait(settings_->loadMpvPreset("A"));
  QCOMPARE(settings_->getMpvConfigEntries(), presets[1].entries);

  wait(settings_->deleteMpvPreset("B"));
  // Deleting a name that does not exist is no error and leaves the other presets in place, unlike
  // loading one.
  wait(settings_->deleteMpvPreset("nothing"));
  presets = settings_->getMpvPresets();
  QCOMPARE(presets.size(), 1);
  QCOMPARE(presets[0].name, QString("A"));

  // A creation time that cannot be parsed makes the list read as empty, though name and entries
  // are in order.
  wait(prefs_->setString("mpv_config_presets", R"([{"name":"X","entries":[],"createdAt":"never"}])"));
  QVERIFY(settings_->getMpvPresets().isEmpty());
}

// Runs on a QCoreApplication: the tasks get an event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
