/*
 * Gives typed getters and setters over a keyed preferences store. A getter reads the store at each
 * call and supplies the default itself when nothing usable is there, so defaults live in this code
 * and resetting means removing keys. A setter returns a task that finishes with the store's write.
 * Enums are stored by name through the EnumNames tables, and limits such as the one on the maximum
 * volume are applied when writing, not when reading.
 */
#include "services/settings_service.h"

#include "services/preferences_store.h"
#include "services/plex_api_cache.h"
#include "utils/app_logger.h"
#include "utils/image_loader.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <limits>

namespace {

// Has no general definition, so an enum without its own table fails to compile. A new value of an
// existing enum needs a row in its table: without one, nameOf() gives an empty text and the
// setting reads back as its default.
template <class E>
struct EnumNames;

// The texts in these tables are the stored form. Renaming one makes values saved under the former
// name read as the default; the order of the rows does not matter to the lookups.
template <>
struct EnumNames<ThemeMode> {
  static QList<std::pair<ThemeMode, QString>> values() {
    return {{ThemeMode::system, QStringLiteral("system")},
            {ThemeMode::light, QStringLiteral("light")},
            {ThemeMode::dark, QStringLiteral("dark")},
            {ThemeMode::oled, QStringLiteral("oled")}};
  }
};
template <>
struct EnumNames<LibraryDensity> {
  static QList<std::pair<LibraryDensity, QString>> values() {
    return {{LibraryDensity::compact, QStringLiteral("compact")},
            {LibraryDensity::normal, QStringLiteral("normal")},
            {LibraryDensity::comfortable, QStringLiteral("comfortable")}};
  }
};
template <>
struct EnumNames<ViewMode> {
  static QList<std::pair<ViewMode, QString>> values() {
    return {{ViewMode::grid, QStringLiteral("grid")}, {ViewMode::list, QStringLiteral("list")}};
  }
};
template <>
struct EnumNames<EpisodePosterMode> {
  static QList<std::pair<EpisodePosterMode, QString>> values() {
    return {{EpisodePosterMode::seriesPoster, QStringLiteral("seriesPoster")},
            {EpisodePosterMode::seasonPoster, QStringLiteral("seasonPoster")},
            {EpisodePosterMode::episodeThumbnail, QStringLiteral("episodeThumbnail")}};
  }
};

// The opposite direction of enumValue(): LibraryDensity::compact gives "compact", which
// enumValue() turns back into the same value.
template <class E>
QString nameOf(E value) {
  for (const auto& [v, name] : EnumNames<E>::values()) {
    if (v == value) return name;
  }
  return QString();
}

// The first value whose name equals the stored text exactly; the default otherwise.
template <class E>
E enumValue(const PreferencesStore* prefs, const QString& key, E fallback) {
  // Two ways lead to the default: no text under the key, or a text that matches no row. Case
  // counts, so "Dark" does not match "dark" and falls back as well.
  const auto text = prefs->getString(key);
  if (!text) return fallback;
  for (const auto& [v, name] : EnumNames<E>::values()) {
    if (name == *text) return v;
  }
  return fallback;
}

}  // namespace

// Plain overloads keep the EnumNames tables private to this file while other code can still ask
// for a name. The bare name returned here is the same text the setters store.
QString enumValueName(ThemeMode value) { return nameOf(value); }
QString enumValueName(LibraryDensity value) { return nameOf(value); }
QString enumValueName(ViewMode value) { return nameOf(value); }
QString enumValueName(EpisodePosterMode value) { return nameOf(value); }
// The qualified form, for instance "ThemeMode.dark". The getters match bare names only, so this
// text would read back as the default if it were stored.
QString enumString(ThemeMode value) { return QStringLiteral("ThemeMode.") + nameOf(value); }
QString enumString(LibraryDensity value) { return QStringLiteral("LibraryDensity.") + nameOf(value); }
QString enumString(ViewMode value) { return QStringLiteral("ViewMode.") + nameOf(value); }
QString enumString(EpisodePosterMode value) { return QStringLiteral("EpisodePosterMode.") + nameOf(value); }

// Passes the constructor call on as a factory and waits for initializeInstance(), so the caller
// gets the pointer only once that has finished.
QCoro::Task<SettingsService*> SettingsService::getInstance() {
  co_return co_await initializeInstance<SettingsService>([] { return new SettingsService(); });
}

// The exact scope of resetAllSettings(): a key missing here survives a reset, so a new setting has
// to be added. kUseSeasonPoster belongs in it although no setter writes it, because
// getEpisodePosterMode() still reads it and a leftover value would decide the poster mode again
// after a reset.
QStringList SettingsService::allKeys() {
  return {kThemeMode,
          kLibraryDensity,
          kViewMode,
          kEpisodePosterMode,
          kUseSeasonPoster,
          kShowHeroSection,
          kUseGlobalHubs,
          kShowServerNameOnHubs,
          kAlwaysKeepSidebarOpen,
          kShowUnwatchedCount,
          kHideSpoilers,
          kAppLocale,
          kEnableHardwareDecoding,
          kEnableHDR,
          kBufferSize,
          kSeekTimeSmall,
          kSeekTimeLarge,
          kSleepTimerDuration,
          kRememberTrackSelections,
          kClickVideoTogglesPlayback,
          kVideoPlayerNavigationEnabled,
          kAutoSkipIntro,
          kAutoSkipCredits,
          kAutoSkipDelay,
          kAutoPlayNextEpisode,
          kRotationLocked,
          kShowPerformanceOverlay,
          kAudioNormalization,
          kVolume,
          kMaxVolume,
          kDefaultPlaybackSpeed,
          kAudioSyncOffset,
          kSubtitleSyncOffset,
          kGlobalShaderPreset,
          kMediaVersionPreferences,
          kMpvConfigEntries,
          kMpvConfigPresets,
          kSubtitleFontSize,
          kSubtitleTextColor,
          kSubtitleBorderSize,
          kSubtitleBorderColor,
          kSubtitleBackgroundColor,
          kSubtitleBackgroundOpacity,
          kSubtitlePosition,
          kKeyboardHotkeys,
          kKeyboardShortcuts,
          kCustomDownloadPath,
          kCustomDownloadPathType,
          kDownloadOnWifiOnly,
          kEnableDebugLogging,
          kEnableDiscordRPC,
          kPreferredVideoCodec,
          kPreferredAudioCodec};
}

// Typed access. A stored text of the wrong type reads as the default.
bool SettingsService::boolValue(const QString& key, bool fallback) const {
  return prefs_->getBool(key).value_or(fallback);
}
int SettingsService::intValue(const QString& key, int fallback) const {
  const auto value = prefs_->getInt(key);
  // Checked before the narrowing cast, so a stored 3000000000 gives the default and not a wrapped
  // number.
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) return fallback;
  return int(*value);
}
double SettingsService::doubleValue(const QString& key, double fallback) const {
  return prefs_->getDouble(key).value_or(fallback);
}
QString SettingsService::stringValue(const QString& key, const QString& fallback) const {
  return prefs_->getString(key).value_or(fallback);
}
// The write helpers take the key by value because a coroutine's reference parameter can dangle
// once it suspends; a copy lives in the coroutine's frame until the write is done.
QCoro::Task<> SettingsService::writeBool(QString key, bool value) { co_await prefs_->setBool(key, value); }
QCoro::Task<> SettingsService::writeInt(QString key, qint64 value) { co_await prefs_->setInt(key, value); }
QCoro::Task<> SettingsService::writeDouble(QString key, double value) {
  co_await prefs_->setDouble(key, value);
}
QCoro::Task<> SettingsService::writeString(QString key, QString value) {
  co_await prefs_->setString(key, value);
}

// Appearance and library display.
ThemeMode SettingsService::getThemeMode() const { return enumValue(prefs_, kThemeMode, ThemeMode::system); }
// Like the other one-line setters, this is no coroutine itself: it returns the helper's task,
// which already owns copies of the key and the name. The write starts with the call; awaiting the
// task tells when it is done and brings out a failure.
QCoro::Task<> SettingsService::setThemeMode(ThemeMode value) { return writeString(kThemeMode, nameOf(value)); }
LibraryDensity SettingsService::getLibraryDensity() const {
  return enumValue(prefs_, kLibraryDensity, LibraryDensity::normal);
}
QCoro::Task<> SettingsService::setLibraryDensity(LibraryDensity value) {
  return writeString(kLibraryDensity, nameOf(value));
}
ViewMode SettingsService::getViewMode() const { return enumValue(prefs_, kViewMode, ViewMode::grid); }
QCoro::Task<> SettingsService::setViewMode(ViewMode value) { return writeString(kViewMode, nameOf(value)); }

// Not const, unlike the getters around it, because it may migrate an older setting. The old
// boolean is looked at first and wins over a stored mode, so it has to be removed once converted
// or it would override every later choice. With true stored, the first call returns seasonPoster
// and saves that name; the next call finds no boolean and reads "seasonPoster" from the new key.
EpisodePosterMode SettingsService::getEpisodePosterMode() {
  if (const auto legacy = prefs_->getBool(kUseSeasonPoster)) {
    const EpisodePosterMode mode = *legacy ? EpisodePosterMode::seasonPoster : EpisodePosterMode::seriesPoster;
    // Started without waiting; the in-memory store has both changes at once.
    prefs_->remove(kUseSeasonPoster);
    // Goes through nameOf() so that the enumValue() lookup below can read it on later calls.
    prefs_->setString(kEpisodePosterMode, nameOf(mode));
    return mode;
  }
  return enumValue(prefs_, kEpisodePosterMode, EpisodePosterMode::episodeThumbnail);
}
QCoro::Task<> SettingsService::setEpisodePosterMode(EpisodePosterMode value) {
  return writeString(kEpisodePosterMode, nameOf(value));
}
bool SettingsService::getShowHeroSection() const { return boolValue(kShowHeroSection, true); }
QCoro::Task<> SettingsService::setShowHeroSection(bool value) { return writeBool(kShowHeroSection, value); }
bool SettingsService::getUseGlobalHubs() const { return boolValue(kUseGlobalHubs, true); }
QCoro::Task<> SettingsService::setUseGlobalHubs(bool value) { return writeBool(kUseGlobalHubs, value); }
bool SettingsService::getShowServerNameOnHubs() const { return boolValue(kShowServerNameOnHubs, false); }
QCoro::Task<> SettingsService::setShowServerNameOnHubs(bool value) { return writeBool(kShowServerNameOnHubs, value); }
bool SettingsService::getAlwaysKeepSidebarOpen() const { return boolValue(kAlwaysKeepSidebarOpen, false); }
QCoro::Task<> SettingsService::setAlwaysKeepSidebarOpen(bool value) {
  return writeBool(kAlwaysKeepSidebarOpen, value);
}
bool SettingsService::getShowUnwatchedCount() const { return boolValue(kShowUnwatchedCount, true); }
QCoro::Task<> SettingsService::setShowUnwatchedCount(bool value) { return writeBool(kShowUnwatchedCount, value); }
bool SettingsService::getHideSpoilers() const { return boolValue(kHideSpoilers, false); }
QCoro::Task<> SettingsService::setHideSpoilers(bool value) { return writeBool(kHideSpoilers, value); }

// Position carries meaning: each index is the number of the matching AppLocale value, and index 0
// is the fallback. The order must therefore follow the enum, and a new language goes in the same
// place in both.
QStringList SettingsService::appLocaleLanguageCodes() {
  return {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("it"),
          QStringLiteral("ko"), QStringLiteral("nl"), QStringLiteral("sv"), QStringLiteral("zh")};
}
AppLocale SettingsService::getAppLocale() const {
  const auto text = prefs_->getString(kAppLocale);
  // "fr" is at index 3 and gives the AppLocale with number 3. A missing or unknown text gives -1
  // and ends at 0, the "en" entry; the match is on the whole text, so "de-AT" ends there too.
  const qsizetype index = text ? appLocaleLanguageCodes().indexOf(*text) : -1;
  return static_cast<AppLocale>(index < 0 ? 0 : int(index));
}
QCoro::Task<> SettingsService::setAppLocale(AppLocale locale) {
  const QStringList codes = appLocaleLanguageCodes();
  const int index = static_cast<int>(locale);
  // The range check keeps a value without a code from indexing past the list: with nine codes the
  // last valid index is 8, and a 9 is stored as "en".
  return writeString(kAppLocale, index >= 0 && index < codes.size() ? codes[index] : codes[0]);
}

// Playback.
bool SettingsService::getEnableHardwareDecoding() const { return boolValue(kEnableHardwareDecoding, true); }
QCoro::Task<> SettingsService::setEnableHardwareDecoding(bool value) {
  return writeBool(kEnableHardwareDecoding, value);
}
bool SettingsService::getEnableHDR() const { return boolValue(kEnableHDR, true); }
QCoro::Task<> SettingsService::setEnableHDR(bool value) { return writeBool(kEnableHDR, value); }
int SettingsService::getBufferSize() const { return intValue(kBufferSize, 128); }
QCoro::Task<> SettingsService::setBufferSize(int value) { return writeInt(kBufferSize, value); }
int SettingsService::getSeekTimeSmall() const { return intValue(kSeekTimeSmall, 10); }
QCoro::Task<> SettingsService::setSeekTimeSmall(int value) { return writeInt(kSeekTimeSmall, value); }
int SettingsService::getSeekTimeLarge() const { return intValue(kSeekTimeLarge, 30); }
QCoro::Task<> SettingsService::setSeekTimeLarge(int value) { return writeInt(kSeekTimeLarge, value); }
int SettingsService::getSleepTimerDuration() const { return intValue(kSleepTimerDuration, 30); }
QCoro::Task<> SettingsService::setSleepTimerDuration(int value) { return writeInt(kSleepTimerDuration, value); }
bool SettingsService::getRememberTrackSelections() const { return boolValue(kRememberTrackSelections, true); }
QCoro::Task<> SettingsService::setRememberTrackSelections(bool value) {
  return writeBool(kRememberTrackSelections, value);
}
bool SettingsService::getClickVideoTogglesPlayback() const { return boolValue(kClickVideoTogglesPlayback, false); }
QCoro::Task<> SettingsService::setClickVideoTogglesPlayback(bool value) {
  return writeBool(kClickVideoTogglesPlayback, value);
}
bool SettingsService::getVideoPlayerNavigationEnabled() const {
  return boolValue(kVideoPlayerNavigationEnabled, false);
}
QCoro::Task<> SettingsService::setVideoPlayerNavigationEnabled(bool value) {
  return writeBool(kVideoPlayerNavigationEnabled, value);
}
bool SettingsService::getAutoSkipIntro() const { return boolValue(kAutoSkipIntro, false); }
QCoro::Task<> SettingsService::setAutoSkipIntro(bool value) { return writeBool(kAutoSkipIntro, value); }
bool SettingsService::getAutoSkipCredits() const { return boolValue(kAutoSkipCredits, false); }
QCoro::Task<> SettingsService::setAutoSkipCredits(bool value) { return writeBool(kAutoSkipCredits, value); }
int SettingsService::getAutoSkipDelay() const { return intValue(kAutoSkipDelay, 5); }
QCoro::Task<> SettingsService::setAutoSkipDelay(int value) { return writeInt(kAutoSkipDelay, value); }
bool SettingsService::getAutoPlayNextEpisode() const { return boolValue(kAutoPlayNextEpisode, true); }
QCoro::Task<> SettingsService::setAutoPlayNextEpisode(bool value) { return writeBool(kAutoPlayNextEpisode, value); }
bool SettingsService::getRotationLocked() const { return boolValue(kRotationLocked, true); }
QCoro::Task<> SettingsService::setRotationLocked(bool value) { return writeBool(kRotationLocked, value); }
bool SettingsService::getShowPerformanceOverlay() const { return boolValue(kShowPerformanceOverlay, false); }
QCoro::Task<> SettingsService::setShowPerformanceOverlay(bool value) {
  return writeBool(kShowPerformanceOverlay, value);
}
bool SettingsService::getAudioNormalization() const { return boolValue(kAudioNormalization, false); }
QCoro::Task<> SettingsService::setAudioNormalization(bool value) { return writeBool(kAudioNormalization, value); }
// Volume and maximum are separate keys, and neither setter touches the other: a stored volume of
// 150 stays 150 when the maximum is set to 100.
double SettingsService::getVolume() const { return doubleValue(kVolume, 100.0); }
QCoro::Task<> SettingsService::setVolume(double value) { return writeDouble(kVolume, value); }
int SettingsService::getMaxVolume() const { return intValue(kMaxVolume, 100); }
// Limited to 100 through 300 before writing: 50 is stored as 100 and 400 as 300. The lower bound
// equals the getter's default.
QCoro::Task<> SettingsService::setMaxVolume(int value) { return writeInt(kMaxVolume, std::clamp(value, 100, 300)); }
double SettingsService::getDefaultPlaybackSpeed() const { return doubleValue(kDefaultPlaybackSpeed, 1.0); }
QCoro::Task<> SettingsService::setDefaultPlaybackSpeed(double value) {
  // 0.25 is stored as 0.5 and 4.0 as 3.0. The task returns no value, so a caller that needs the
  // speed actually stored reads it back.
  return writeDouble(kDefaultPlaybackSpeed, std::clamp(value, 0.5, 3.0));
}
int SettingsService::getAudioSyncOffset() const { return intValue(kAudioSyncOffset, 0); }
// Offsets are signed and written without limits, so a negative one is kept as it is.
QCoro::Task<> SettingsService::setAudioSyncOffset(int value) { return writeInt(kAudioSyncOffset, value); }
int SettingsService::getSubtitleSyncOffset() const { return intValue(kSubtitleSyncOffset, 0); }
QCoro::Task<> SettingsService::setSubtitleSyncOffset(int value) { return writeInt(kSubtitleSyncOffset, value); }
QString SettingsService::getGlobalShaderPreset() const {
  // No choice yet reads as the text "none", the same as if that had been stored, so callers have
  // one case to handle and not two.
  return stringValue(kGlobalShaderPreset, QStringLiteral("none"));
}
QCoro::Task<> SettingsService::setGlobalShaderPreset(QString presetId) {
  return writeString(kGlobalShaderPreset, presetId);
}

// Subtitles.
int SettingsService::getSubtitleFontSize() const { return intValue(kSubtitleFontSize, 55); }
QCoro::Task<> SettingsService::setSubtitleFontSize(int value) { return writeInt(kSubtitleFontSize, value); }
// Colours are kept as text and neither parsed nor checked here, so the code that uses them meets
// the stored form directly.
QString SettingsService::getSubtitleTextColor() const {
  return stringValue(kSubtitleTextColor, QStringLiteral("#FFFFFF"));
}
QCoro::Task<> SettingsService::setSubtitleTextColor(QString value) {
  return writeString(kSubtitleTextColor, value);
}
int SettingsService::getSubtitleBorderSize() const { return intValue(kSubtitleBorderSize, 3); }
QCoro::Task<> SettingsService::setSubtitleBorderSize(int value) { return writeInt(kSubtitleBorderSize, value); }
QString SettingsService::getSubtitleBorderColor() const {
  return stringValue(kSubtitleBorderColor, QStringLiteral("#000000"));
}
QCoro::Task<> SettingsService::setSubtitleBorderColor(QString value) {
  return writeString(kSubtitleBorderColor, value);
}
QString SettingsService::getSubtitleBackgroundColor() const {
  return stringValue(kSubtitleBackgroundColor, QStringLiteral("#000000"));
}
QCoro::Task<> SettingsService::setSubtitleBackgroundColor(QString value) {
  return writeString(kSubtitleBackgroundColor, value);
}
int SettingsService::getSubtitleBackgroundOpacity() const { return intValue(kSubtitleBackgroundOpacity, 0); }
QCoro::Task<> SettingsService::setSubtitleBackgroundOpacity(int value) {
  return writeInt(kSubtitleBackgroundOpacity, value);
}
int SettingsService::getSubtitlePosition() const { return intValue(kSubtitlePosition, 100); }
QCoro::Task<> SettingsService::setSubtitlePosition(int value) {
  // -5 is stored as 0 and 120 as 100, which is also the value read when nothing is stored.
  return writeInt(kSubtitlePosition, std::clamp(value, 0, 100));
}

// Downloads, logging and presence.
std::optional<QString> SettingsService::getCustomDownloadPath() const {
  // Has no default, unlike the type below: an empty optional means that no custom path is set, and
  // the caller decides what to use then.
  return prefs_->getString(kCustomDownloadPath);
}
QString SettingsService::getCustomDownloadPathType() const {
  return stringValue(kCustomDownloadPathType, QStringLiteral("file"));
}
QCoro::Task<> SettingsService::setCustomDownloadPath(std::optional<QString> path) {
  // Path and type change as a pair, one write after the other, and a failure in the first skips
  // the second. Setting a path puts the type at "file"; after a removal the type getter still
  // answers "file", from its default.
  if (path) {
    co_await prefs_->setString(kCustomDownloadPath, *path);
    co_await prefs_->setString(kCustomDownloadPathType, QStringLiteral("file"));
  } else {
    co_await prefs_->remove(kCustomDownloadPath);
    co_await prefs_->remove(kCustomDownloadPathType);
  }
}
bool SettingsService::getDownloadOnWifiOnly() const { return boolValue(kDownloadOnWifiOnly, false); }
QCoro::Task<> SettingsService::setDownloadOnWifiOnly(bool value) { return writeBool(kDownloadOnWifiOnly, value); }
bool SettingsService::getEnableDebugLogging() const { return boolValue(kEnableDebugLogging, false); }
QCoro::Task<> SettingsService::setEnableDebugLogging(bool value) {
  co_await prefs_->setBool(kEnableDebugLogging, value);
  // Runs after the store has taken the value, so a write that throws leaves the logger at its
  // former level. It makes the switch take effect at once, where the other setters only store.
  setLoggerLevel(value);
}
bool SettingsService::getEnableDiscordRPC() const { return boolValue(kEnableDiscordRPC, false); }
QCoro::Task<> SettingsService::setEnableDiscordRPC(bool value) { return writeBool(kEnableDiscordRPC, value); }

// Removes the keys and writes no defaults, so each getter falls back to its own from then on. Keys
// outside allKeys() are left alone.
QCoro::Task<> SettingsService::resetAllSettings() { co_await prefs_->removeKeys(allKeys()); }

// Clears the images first, then the cached API answers. The coroutine continues only when the
// worker is done, so the log line means both steps are over; an exception from the worker skips
// the rest.
QCoro::Task<> SettingsService::clearCache() {
  // The disk files go on a worker so the views keep drawing.
  co_await QtConcurrent::run([] { ImageLoader::instance().clearCaches(); });
  // Asked first so that clearing does not reach for a cache that has not been set up; in that case
  // the step is simply skipped.
  if (PlexApiCache::isInitialized()) PlexApiCache::instance().clearUnpinned();
  appLogger().i(QStringLiteral("Cache cleared"));
}
