/*
 * Holds the settings page's state and carries out its actions. The constructor fills values_ with
 * defaults and starts loadSettings(), which overwrites them from the store and announces the
 * result through changed(). Edits of these cached settings go the opposite way: setValue() changes
 * the cache first, so the page shows them at once, and the write to the store follows. Those edits
 * are ignored until the load has set settings_. activateRow() is the entry for tapped rows and
 * leads to a dialog or a route.
 */
#include "screens/settings/settings_screen.h"

#include "focus/focus_memory.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "screens/settings/settings_routes.h"
#include "services/discord_rpc_service.h"
#include "services/download_storage_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/platform_detector.h"

#include <QCoro/QCoroSignal>

namespace {

// The page-cached settings: store key, value before the first load.
const QList<QPair<QString, QVariant>>& cachedDefaults() {
  // The type of each value matters too: applySwitch() takes a key as a switch only if its cached
  // value is a bool. A setting added here also needs its line in loadSettings(), or the page would
  // go on showing this default.
  static const QList<QPair<QString, QVariant>> defaults{
      {SettingsService::kEnableDebugLogging, false},
      {SettingsService::kEnableHardwareDecoding, true},
      {SettingsService::kBufferSize, 128},
      {SettingsService::kSeekTimeSmall, 10},
      {SettingsService::kSeekTimeLarge, 30},
      {SettingsService::kSleepTimerDuration, 30},
      {SettingsService::kRememberTrackSelections, true},
      {SettingsService::kClickVideoTogglesPlayback, false},
      {SettingsService::kAutoSkipIntro, false},
      {SettingsService::kAutoSkipCredits, false},
      {SettingsService::kAutoSkipDelay, 5},
      {SettingsService::kDownloadOnWifiOnly, false},
      {SettingsService::kVideoPlayerNavigationEnabled, false},
      {SettingsService::kMaxVolume, 100},
      {SettingsService::kEnableDiscordRPC, false},
  };
  return defaults;
}

// Has a branch for each bool key in cachedDefaults(); a key without one is not written, and no
// error is raised. key is a reference, so the caller must keep its string alive until the task
// ends, which applySwitch() does by awaiting it.
QCoro::Task<> writeSwitch(SettingsService* s, const QString& key, bool value) {
  if (key == SettingsService::kEnableDebugLogging) co_await s->setEnableDebugLogging(value);
  else if (key == SettingsService::kEnableHardwareDecoding) co_await s->setEnableHardwareDecoding(value);
  else if (key == SettingsService::kRememberTrackSelections) co_await s->setRememberTrackSelections(value);
  else if (key == SettingsService::kClickVideoTogglesPlayback) co_await s->setClickVideoTogglesPlayback(value);
  else if (key == SettingsService::kAutoSkipIntro) co_await s->setAutoSkipIntro(value);
  else if (key == SettingsService::kAutoSkipCredits) co_await s->setAutoSkipCredits(value);
  else if (key == SettingsService::kDownloadOnWifiOnly) co_await s->setDownloadOnWifiOnly(value);
  else if (key == SettingsService::kVideoPlayerNavigationEnabled) co_await s->setVideoPlayerNavigationEnabled(value);
  else if (key == SettingsService::kEnableDiscordRPC) co_await s->setEnableDiscordRPC(value);
}

}  // namespace

SettingsScreenState::SettingsScreenState(QObject* parent)
    : QObject(parent), focusTracker_(new FocusMemoryTracker(QStringLiteral("settings"), nullptr, this)) {
  for (const auto& [key, value] : cachedDefaults()) values_.insert(key, value);
  connect(&LocaleSettings::instance(), &LocaleSettings::localeSwitched, this, &SettingsScreenState::changed);
  // A constructor can't wait, so the load runs in a detached coroutine that has to catch its own
  // failures. The task starts at once, so self is still valid for the first call; loadSettings()
  // makes its own checks after each wait.
  [](QPointer<SettingsScreenState> self) -> QCoro::Task<> {
    try {
      auto loading = self->loadSettings();
      co_await loading;
    } catch (...) {
      appLogger().e(QStringLiteral("Settings could not be loaded"), currentFailureText());
    }
  }(this);
}

SettingsScreenState::~SettingsScreenState() { focusTracker_->dispose(); }

void SettingsScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

bool SettingsScreenState::hasCustomDownloadPath() const {
  return DownloadStorageService::instance().hasCustomDownloadPath();
}

QString SettingsScreenState::downloadPathDisplay() const {
  DownloadStorageService& storage = DownloadStorageService::instance();
  // The directory is not asked for until the storage service is ready; the dots stand in for it
  // until then.
  if (!storage.isInitialized()) return QStringLiteral("...");
  return storage.getDownloadsDirectory();
}

bool SettingsScreenState::showSidebarRow() { return PlatformDetector::shouldUseSideNavigation(); }
bool SettingsScreenState::showClickVideoRow() { return !PlatformDetector::isMobile(); }

QString SettingsScreenState::localeName(const QString& code) {
  static const QHash<QString, QString> names{
      {"en", "English"},  {"de", "Deutsch"},     {"es", "Español"}, {"fr", "Français"}, {"it", "Italiano"},
      {"ko", "한국어"}, {"nl", "Nederlands"}, {"sv", "Svenska"}, {"zh", "中文"}};
  // A code missing from the table is shown as it is, so a new locale still gets a title.
  return names.value(code, code);
}

QString SettingsScreenState::currentLocaleCode() { return languageCode(LocaleSettings::instance().currentLocale()); }

void SettingsScreenState::focusActiveTabIfReady() {
  if (loading_) return;
  focusTracker_->restoreFocus(QStringLiteral("theme"));
}

// Runs for the first load and again after a reset. The page can be destroyed during either
// co_await, so self is tested before a member is touched. No wait follows the second one, so the
// values change together and changed() is emitted once for them.
QCoro::Task<> SettingsScreenState::loadSettings() {
  QPointer<SettingsScreenState> self(this);
  SettingsService* settings = co_await SettingsService::getInstance();
  if (!self) co_return;
  settings_ = settings;
  KeyboardShortcutsService* shortcuts = co_await KeyboardShortcutsService::getInstance();
  if (!self) co_return;
  shortcuts_ = shortcuts;
  values_[SettingsService::kEnableDebugLogging] = settings->getEnableDebugLogging();
  values_[SettingsService::kEnableHardwareDecoding] = settings->getEnableHardwareDecoding();
  values_[SettingsService::kBufferSize] = settings->getBufferSize();
  values_[SettingsService::kSeekTimeSmall] = settings->getSeekTimeSmall();
  values_[SettingsService::kSeekTimeLarge] = settings->getSeekTimeLarge();
  values_[SettingsService::kSleepTimerDuration] = settings->getSleepTimerDuration();
  values_[SettingsService::kRememberTrackSelections] = settings->getRememberTrackSelections();
  values_[SettingsService::kClickVideoTogglesPlayback] = settings->getClickVideoTogglesPlayback();
  values_[SettingsService::kAutoSkipIntro] = settings->getAutoSkipIntro();
  values_[SettingsService::kAutoSkipCredits] = settings->getAutoSkipCredits();
  values_[SettingsService::kAutoSkipDelay] = settings->getAutoSkipDelay();
  values_[SettingsService::kDownloadOnWifiOnly] = settings->getDownloadOnWifiOnly();
  values_[SettingsService::kVideoPlayerNavigationEnabled] = settings->getVideoPlayerNavigationEnabled();
  values_[SettingsService::kMaxVolume] = settings->getMaxVolume();
  values_[SettingsService::kEnableDiscordRPC] = settings->getEnableDiscordRPC();
  // Noted before loading_ is cleared, so loadFinished() is emitted for the first successful load
  // only, while changed() follows each one.
  const bool first = loading_;
  loading_ = false;
  emit changed();
  if (first) emit loadFinished();
}

QCoro::Task<> SettingsScreenState::loaded() {
  // loadFinished() is not repeated, so waiting for it after the load would never end; hence this
  // test first.
  if (!loading_) co_return;
  co_await qCoro(this, &SettingsScreenState::loadFinished);
}

void SettingsScreenState::setValue(const QString& storeKey, const QVariant& value) {
  values_[storeKey] = value;
  emit changed();
}

void SettingsScreenState::setSwitch(const QString& storeKey, bool value) {
  [](QPointer<SettingsScreenState> self, QString key, bool on) -> QCoro::Task<> {
    try {
      auto writing = self->applySwitch(key, on);
      co_await writing;
    } catch (...) {
      appLogger().e(QStringLiteral("A setting could not be stored"), currentFailureText());
    }
  }(this, storeKey, value);
}

QCoro::Task<> SettingsScreenState::applySwitch(QString storeKey, bool value) {
  // Turns away unknown keys, settings that aren't switches (the buffer size holds a number) and
  // calls made before settings_ is there.
  if (!values_.contains(storeKey) || values_.value(storeKey).typeId() != QMetaType::Bool || !settings_) co_return;
  setValue(storeKey, value);
  co_await writeSwitch(settings_, storeKey, value);
  // Reached only if the write succeeded: a throw above leaves the presence as it was. No member is
  // used after the waits, so the page may be gone by now.
  if (storeKey == SettingsService::kEnableDiscordRPC) co_await DiscordRPCService::instance().setEnabled(value);
}

// The one source of the bounds: the dialog shows them and saveNumber() enforces them. A new entry
// also needs a branch in showNumberDialog() for its texts and one in saveNumber() for its write.
QList<NumberSetting> SettingsScreenState::numberSettings() {
  return {{QStringLiteral("small_skip_duration"), SettingsService::kSeekTimeSmall, 1, 120},
          {QStringLiteral("large_skip_duration"), SettingsService::kSeekTimeLarge, 1, 120},
          {QStringLiteral("default_sleep_timer"), SettingsService::kSleepTimerDuration, 5, 240},
          {QStringLiteral("max_volume"), SettingsService::kMaxVolume, 100, 300},
          {QStringLiteral("auto_skip_delay"), SettingsService::kAutoSkipDelay, 1, 30}};
}

std::optional<NumberSetting> SettingsScreenState::numberSetting(const QString& rowKey) {
  for (const NumberSetting& s : numberSettings())
    if (s.rowKey == rowKey) return s;
  return std::nullopt;
}

// Takes an optional sign, then decimal digits or 0x and hex digits: " +45 " gives 45, "-0x10"
// gives -16. An empty text, a lone sign, a bare "0x" and "+-5" give nullopt.
std::optional<int> SettingsScreenState::parseNumber(const QString& text) {
  QString s = text.trimmed();
  bool negative = false;
  if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) {
    negative = s.startsWith(QLatin1Char('-'));
    s = s.mid(1);
  }
  int base = 10;
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    s = s.mid(2);
  }
  if (s.isEmpty()) return std::nullopt;
  // In base 10 the second test shuts out digits of other scripts, which isDigit() accepts. In base
  // 16 a character beyond ASCII is swapped for 'z', which isxdigit() refuses, because that
  // function is not defined for arbitrary character codes.
  for (QChar c : s)
    if (base == 10 ? !c.isDigit() || c.unicode() > '9' : !isxdigit(c.unicode() < 128 ? char(c.unicode()) : 'z'))
      return std::nullopt;
  // Digits past the largest whole number are still a number: they read as the largest (with a
  // minus, the smallest) one, which no range accepts, so the range message names the bounds.
  bool ok = false;
  const qulonglong magnitude = s.toULongLong(&ok, base);
  // The negative side reaches one further: 2147483648 is allowed with a minus, 2147483647 without.
  // 3000000000 fits the 64-bit read but passes the limit and gives 2147483647.
  const qulonglong limit = negative ? qulonglong(std::numeric_limits<int>::max()) + 1 : std::numeric_limits<int>::max();
  if (!ok || magnitude > limit) return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  // Negated in 64 bits, as 2147483648 doesn't fit an int before the minus is applied.
  return negative ? int(-qlonglong(magnitude)) : int(magnitude);
}

// An empty result means the number is accepted. With bounds 1 and 120, "abc" asks for a number,
// while "150" names the range.
QString SettingsScreenState::numberError(const QString& text, int minimum, int maximum, const QString& label) {
  const std::optional<int> value = parseNumber(text);
  if (!value) return t().settings().validationErrorEnterNumber();
  if (*value < minimum || *value > maximum)
    return t().settings().validationErrorDuration(minimum, maximum, label.toLower());
  return {};
}

// Returns false, with nothing changed, for an unknown row, a value out of range or a page whose
// settings_ isn't there yet; the bounds themselves are allowed.
QCoro::Task<bool> SettingsScreenState::saveNumber(QString rowKey, int value) {
  const std::optional<NumberSetting> setting = numberSetting(rowKey);
  if (!setting || value < setting->minimum || value > setting->maximum || !settings_) co_return false;
  QPointer<SettingsScreenState> self(this);
  setValue(setting->storeKey, value);
  if (setting->storeKey == SettingsService::kSeekTimeSmall || setting->storeKey == SettingsService::kSeekTimeLarge) {
    // The write is started, then the shortcut service re-reads both steps (the store answers a
    // read with a value whose write has started).
    auto writing = setting->storeKey == SettingsService::kSeekTimeSmall ? settings_->setSeekTimeSmall(value)
                                                                         : settings_->setSeekTimeLarge(value);
    if (shortcuts_) co_await shortcuts_->refreshFromStorage();
    co_await writing;
  } else if (setting->storeKey == SettingsService::kSleepTimerDuration) {
    co_await settings_->setSleepTimerDuration(value);
  } else if (setting->storeKey == SettingsService::kMaxVolume) {
    co_await settings_->setMaxVolume(value);
  } else if (setting->storeKey == SettingsService::kAutoSkipDelay) {
    co_await settings_->setAutoSkipDelay(value);
  }
  co_return true;
}

void SettingsScreenState::chooseBufferSize(int megabytes) {
  if (!settings_) return;
  setValue(SettingsService::kBufferSize, megabytes);
  // The lambda gets the store and the number rather than the page, so the write does not depend on
  // the page staying open.
  [](SettingsService* settings, int mb) -> QCoro::Task<> {
    try {
      co_await settings->setBufferSize(mb);
    } catch (...) {
      appLogger().e(QStringLiteral("The buffer size could not be stored"), currentFailureText());
    }
  }(settings_, megabytes);
}

// The choice is stored first: if that throws, neither the language nor the views change. The
// switch itself is then started without waiting, so its failure has to be caught inside the
// lambda.
QCoro::Task<> SettingsScreenState::chooseLanguage(AppLocale locale) {
  SettingsService* settings = co_await SettingsService::getInstance();
  co_await settings->setAppLocale(locale);
  [](AppLocale l) -> QCoro::Task<> {
    try {
      co_await LocaleSettings::instance().setLocale(l);
    } catch (...) {
      appLogger().e(QStringLiteral("The language could not be switched"), currentFailureText());
    }
  }(locale);
  // Every view is built afresh from the home route, which goes through start-up again.
  AppNavigator::instance().resetTo();
}

// Leads a tapped row to its dialog or page, with one catch for the failures of all of them. Dialog
// rows are tested first, and a key that neither they nor routeForRow() know does nothing.
// video_player_controls is ignored until shortcuts_ is loaded.
void SettingsScreenState::activateRow(const QString& rowKey) {
  [](QPointer<SettingsScreenState> self, QString row) -> QCoro::Task<> {
    try {
      if (row == QLatin1String("theme")) co_await self->showThemeDialog();
      else if (row == QLatin1String("language")) co_await self->showLanguageDialog();
      else if (row == QLatin1String("library_density") || row == QLatin1String("view_mode") ||
               row == QLatin1String("episode_poster_mode"))
        co_await self->showDisplayChoiceDialog(row);
      else if (row == QLatin1String("buffer_size")) co_await self->showBufferSizeDialog();
      else if (const auto number = numberSetting(row)) co_await self->showNumberDialog(*number);
      else if (row == QLatin1String("download_location")) co_await self->showDownloadLocationDialog();
      else if (row == QLatin1String("clear_cache")) co_await self->showClearCacheDialog();
      else if (row == QLatin1String("reset_settings")) co_await self->showResetSettingsDialog();
      else if (row == QLatin1String("video_player_controls") && !self->shortcuts_) co_return;
      else if (const QString route = SettingsRoutes::routeForRow(row); !route.isEmpty())
        AppNavigator::instance().pushNamed(route);
    } catch (...) {
      appLogger().e(QStringLiteral("A settings action failed"), currentFailureText());
    }
  }(this, rowKey);
}
