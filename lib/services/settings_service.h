#pragma once
// Everything a user can set, in the key-value preferences store (shared with
// StorageService; the two use disjoint keys). Every setting has a fixed key and a default
// that holds while the key is absent. Getters answer at once from memory; setters
// complete when the store has taken the change and notify nobody.
#include "services/base_shared_preferences_service.h"

#include "models/hotkey.h"
#include "models/mpv_config_entry.h"
#include "models/mpv_preset.h"
#include "utils/ordered_map.h"

#include <QList>
#include <QString>
#include <optional>

#include "i18n/app_locale.h"

enum class ThemeMode { system, light, dark, oled };
enum class LibraryDensity { compact, normal, comfortable };
enum class ViewMode { grid, list };
#include "models/episode_poster_mode.h"

// Value names ("oled") and text forms ("ThemeMode.oled").
QString enumValueName(ThemeMode value);
QString enumValueName(LibraryDensity value);
QString enumValueName(ViewMode value);
QString enumValueName(EpisodePosterMode value);
QString enumString(ThemeMode value);
QString enumString(LibraryDensity value);
QString enumString(ViewMode value);
QString enumString(EpisodePosterMode value);

class SettingsService : public BaseSharedPreferencesService {
 public:
  // Keys.
  static inline const QString kThemeMode = QStringLiteral("theme_mode");
  static inline const QString kLibraryDensity = QStringLiteral("library_density");
  static inline const QString kViewMode = QStringLiteral("view_mode");
  static inline const QString kEpisodePosterMode = QStringLiteral("episode_poster_mode");
  static inline const QString kUseSeasonPoster = QStringLiteral("use_season_poster");
  static inline const QString kShowHeroSection = QStringLiteral("show_hero_section");
  static inline const QString kUseGlobalHubs = QStringLiteral("use_global_hubs");
  static inline const QString kShowServerNameOnHubs = QStringLiteral("show_server_name_on_hubs");
  static inline const QString kAlwaysKeepSidebarOpen = QStringLiteral("always_keep_sidebar_open");
  static inline const QString kShowUnwatchedCount = QStringLiteral("show_unwatched_count");
  static inline const QString kHideSpoilers = QStringLiteral("hide_spoilers");
  static inline const QString kAppLocale = QStringLiteral("app_locale");
  static inline const QString kEnableHardwareDecoding = QStringLiteral("enable_hardware_decoding");
  static inline const QString kEnableHDR = QStringLiteral("enable_hdr");
  static inline const QString kBufferSize = QStringLiteral("buffer_size");
  static inline const QString kSeekTimeSmall = QStringLiteral("seek_time_small");
  static inline const QString kSeekTimeLarge = QStringLiteral("seek_time_large");
  static inline const QString kSleepTimerDuration = QStringLiteral("sleep_timer_duration");
  static inline const QString kRememberTrackSelections = QStringLiteral("remember_track_selections");
  static inline const QString kClickVideoTogglesPlayback = QStringLiteral("click_video_toggles_playback");
  static inline const QString kVideoPlayerNavigationEnabled = QStringLiteral("video_player_navigation_enabled");
  static inline const QString kAutoSkipIntro = QStringLiteral("auto_skip_intro");
  static inline const QString kAutoSkipCredits = QStringLiteral("auto_skip_credits");
  static inline const QString kAutoSkipDelay = QStringLiteral("auto_skip_delay");
  static inline const QString kAutoPlayNextEpisode = QStringLiteral("auto_play_next_episode");
  static inline const QString kRotationLocked = QStringLiteral("rotation_locked");
  static inline const QString kShowPerformanceOverlay = QStringLiteral("show_performance_overlay");
  static inline const QString kAudioNormalization = QStringLiteral("audio_normalization");
  static inline const QString kVolume = QStringLiteral("volume");
  static inline const QString kMaxVolume = QStringLiteral("max_volume");
  static inline const QString kDefaultPlaybackSpeed = QStringLiteral("default_playback_speed");
  static inline const QString kAudioSyncOffset = QStringLiteral("audio_sync_offset");
  static inline const QString kSubtitleSyncOffset = QStringLiteral("subtitle_sync_offset");
  static inline const QString kGlobalShaderPreset = QStringLiteral("global_shader_preset");
  static inline const QString kMediaVersionPreferences = QStringLiteral("media_version_preferences");
  static inline const QString kMpvConfigEntries = QStringLiteral("mpv_config_entries");
  static inline const QString kMpvConfigPresets = QStringLiteral("mpv_config_presets");
  static inline const QString kSubtitleFontSize = QStringLiteral("subtitle_font_size");
  static inline const QString kSubtitleTextColor = QStringLiteral("subtitle_text_color");
  static inline const QString kSubtitleBorderSize = QStringLiteral("subtitle_border_size");
  static inline const QString kSubtitleBorderColor = QStringLiteral("subtitle_border_color");
  static inline const QString kSubtitleBackgroundColor = QStringLiteral("subtitle_background_color");
  static inline const QString kSubtitleBackgroundOpacity = QStringLiteral("subtitle_background_opacity");
  static inline const QString kSubtitlePosition = QStringLiteral("subtitle_position");
  static inline const QString kKeyboardHotkeys = QStringLiteral("keyboard_hotkeys");
  static inline const QString kKeyboardShortcuts = QStringLiteral("keyboard_shortcuts");
  static inline const QString kCustomDownloadPath = QStringLiteral("custom_download_path");
  static inline const QString kCustomDownloadPathType = QStringLiteral("custom_download_path_type");
  static inline const QString kDownloadOnWifiOnly = QStringLiteral("download_on_wifi_only");
  static inline const QString kEnableDebugLogging = QStringLiteral("enable_debug_logging");
  static inline const QString kEnableDiscordRPC = QStringLiteral("enable_discord_rpc");
  // Earlier forms that are only removed.
  static inline const QString kPreferredVideoCodec = QStringLiteral("preferred_video_codec");
  static inline const QString kPreferredAudioCodec = QStringLiteral("preferred_audio_codec");

  // Every key of this store (the earlier forms included): what resetAllSettings removes.
  static QStringList allKeys();

  // The process-wide instance, once the preferences store is loaded.
  static QCoro::Task<SettingsService*> getInstance();

  SettingsService() = default;

  // Appearance and library display.
  ThemeMode getThemeMode() const;
  QCoro::Task<> setThemeMode(ThemeMode value);
  LibraryDensity getLibraryDensity() const;
  QCoro::Task<> setLibraryDensity(LibraryDensity value);
  ViewMode getViewMode() const;
  QCoro::Task<> setViewMode(ViewMode value);
  // Also migrates the earlier boolean use_season_poster (read, then removed).
  EpisodePosterMode getEpisodePosterMode();
  QCoro::Task<> setEpisodePosterMode(EpisodePosterMode value);
  bool getShowHeroSection() const;
  QCoro::Task<> setShowHeroSection(bool value);
  bool getUseGlobalHubs() const;
  QCoro::Task<> setUseGlobalHubs(bool value);
  bool getShowServerNameOnHubs() const;
  QCoro::Task<> setShowServerNameOnHubs(bool value);
  bool getAlwaysKeepSidebarOpen() const;
  QCoro::Task<> setAlwaysKeepSidebarOpen(bool value);
  bool getShowUnwatchedCount() const;
  QCoro::Task<> setShowUnwatchedCount(bool value);
  bool getHideSpoilers() const;
  QCoro::Task<> setHideSpoilers(bool value);
  AppLocale getAppLocale() const;
  QCoro::Task<> setAppLocale(AppLocale locale);
  // The language codes of the interface locales, in the locale enumeration's order.
  static QStringList appLocaleLanguageCodes();

  // Playback.
  bool getEnableHardwareDecoding() const;
  QCoro::Task<> setEnableHardwareDecoding(bool value);
  bool getEnableHDR() const;
  QCoro::Task<> setEnableHDR(bool value);
  int getBufferSize() const;
  QCoro::Task<> setBufferSize(int value);
  int getSeekTimeSmall() const;
  QCoro::Task<> setSeekTimeSmall(int value);
  int getSeekTimeLarge() const;
  QCoro::Task<> setSeekTimeLarge(int value);
  int getSleepTimerDuration() const;
  QCoro::Task<> setSleepTimerDuration(int value);
  bool getRememberTrackSelections() const;
  QCoro::Task<> setRememberTrackSelections(bool value);
  bool getClickVideoTogglesPlayback() const;
  QCoro::Task<> setClickVideoTogglesPlayback(bool value);
  bool getVideoPlayerNavigationEnabled() const;
  QCoro::Task<> setVideoPlayerNavigationEnabled(bool value);
  bool getAutoSkipIntro() const;
  QCoro::Task<> setAutoSkipIntro(bool value);
  bool getAutoSkipCredits() const;
  QCoro::Task<> setAutoSkipCredits(bool value);
  int getAutoSkipDelay() const;
  QCoro::Task<> setAutoSkipDelay(int value);
  bool getAutoPlayNextEpisode() const;
  QCoro::Task<> setAutoPlayNextEpisode(bool value);
  bool getRotationLocked() const;
  QCoro::Task<> setRotationLocked(bool value);
  bool getShowPerformanceOverlay() const;
  QCoro::Task<> setShowPerformanceOverlay(bool value);
  bool getAudioNormalization() const;
  QCoro::Task<> setAudioNormalization(bool value);
  double getVolume() const;
  QCoro::Task<> setVolume(double value);
  int getMaxVolume() const;
  QCoro::Task<> setMaxVolume(int value);  // stored clamped to 100..300
  double getDefaultPlaybackSpeed() const;
  QCoro::Task<> setDefaultPlaybackSpeed(double value);  // stored clamped to 0.5..3.0
  int getAudioSyncOffset() const;
  QCoro::Task<> setAudioSyncOffset(int value);
  int getSubtitleSyncOffset() const;
  QCoro::Task<> setSubtitleSyncOffset(int value);
  QString getGlobalShaderPreset() const;
  QCoro::Task<> setGlobalShaderPreset(QString presetId);

  // Subtitles.
  int getSubtitleFontSize() const;
  QCoro::Task<> setSubtitleFontSize(int value);
  QString getSubtitleTextColor() const;
  QCoro::Task<> setSubtitleTextColor(QString value);
  int getSubtitleBorderSize() const;
  QCoro::Task<> setSubtitleBorderSize(int value);
  QString getSubtitleBorderColor() const;
  QCoro::Task<> setSubtitleBorderColor(QString value);
  QString getSubtitleBackgroundColor() const;
  QCoro::Task<> setSubtitleBackgroundColor(QString value);
  int getSubtitleBackgroundOpacity() const;
  QCoro::Task<> setSubtitleBackgroundOpacity(int value);
  int getSubtitlePosition() const;
  QCoro::Task<> setSubtitlePosition(int value);  // stored clamped to 0..100

  // Downloads, logging and presence.
  std::optional<QString> getCustomDownloadPath() const;
  QString getCustomDownloadPathType() const;
  // A path stores it with the type "file"; nothing removes both keys.
  QCoro::Task<> setCustomDownloadPath(std::optional<QString> path);
  bool getDownloadOnWifiOnly() const;
  QCoro::Task<> setDownloadOnWifiOnly(bool value);
  bool getEnableDebugLogging() const;
  // Also sets the log's minimum level at once.
  QCoro::Task<> setEnableDebugLogging(bool value);
  bool getEnableDiscordRPC() const;
  QCoro::Task<> setEnableDiscordRPC(bool value);

  // Removes every key of this store; StorageService's keys stay.
  QCoro::Task<> resetAllSettings();
  // Empties the image caches (memory and disk) and the API response cache; rows kept for
  // downloads stay, so offline items still open.
  QCoro::Task<> clearCache();

  // Structured settings (JSON texts under one key each).
  static OrderedMap<HotKey> getDefaultKeyboardHotkeys();
  QCoro::Task<OrderedMap<HotKey>> getKeyboardHotkeys() const;
  QCoro::Task<> setKeyboardHotkeys(OrderedMap<HotKey> hotkeys);
  QCoro::Task<> setKeyboardHotkey(QString actionId, HotKey hotkey);
  static OrderedMap<QString> getDefaultKeyboardShortcuts();
  OrderedMap<QString> getKeyboardShortcuts() const;
  QCoro::Task<> setKeyboardShortcuts(OrderedMap<QString> shortcuts);
  // The remembered media version index, or nothing (also when the stored value is not an integer).
  std::optional<int> getMediaVersionPreference(const QString& itemKey) const;
  QCoro::Task<> setMediaVersionPreference(QString itemKey, int mediaIndex);
  QList<MpvConfigEntry> getMpvConfigEntries() const;
  QCoro::Task<> setMpvConfigEntries(QList<MpvConfigEntry> entries);
  OrderedMap<QString> getEnabledMpvConfigEntries() const;
  QList<MpvPreset> getMpvPresets() const;
  QCoro::Task<> saveMpvPreset(QString name, QList<MpvConfigEntry> entries);
  // Throws std::runtime_error("Preset not found: <name>") when there is none.
  QCoro::Task<> loadMpvPreset(QString name);
  QCoro::Task<> deleteMpvPreset(QString name);

  // The key named by a stored key text (one of the 65 key codes, a key's self-description
  // naming one, or a key name such as "arrowleft"); nothing when none matches.
  static std::optional<quint32> keyFromStoredText(const QString& text);

 private:
  bool boolValue(const QString& key, bool fallback) const;
  int intValue(const QString& key, int fallback) const;
  double doubleValue(const QString& key, double fallback) const;
  QString stringValue(const QString& key, const QString& fallback) const;
  QCoro::Task<> writeBool(QString key, bool value);
  QCoro::Task<> writeInt(QString key, qint64 value);
  QCoro::Task<> writeDouble(QString key, double value);
  QCoro::Task<> writeString(QString key, QString value);
  QCoro::Task<> writeMpvPresets(QList<MpvPreset> presets);
};
