// The settings page's dialogs: the theme, language and display choices, the buffer size, the
// number entry, the download folder, and the cache and reset confirmations. Each opens over the
// page, waits for its answer and then writes through the settings store or the shared holders.
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "providers/theme_provider.h"
#include "screens/settings/settings_dialog_request.h"
#include "screens/settings/settings_screen.h"
#include "services/discord_rpc_service.h"
#include "services/download_storage_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

// Leaves the work to numberError(), which parses as accepted() does, so the error text is empty
// exactly when accepted() takes the number. labelText must be set before the dialog opens, because
// the range message quotes it.
QString SettingsDialogRequest::validate(const QString& text) const {
  return SettingsScreenState::numberError(text, minimum, maximum, labelText);
}

// With bounds 1 and 120, " 45 " gives 45, while "150" parses but gives -1, as does "abc". The
// lower bounds in numberSettings() are all 1 or more, so -1 can't be mistaken for an accepted
// number.
int SettingsDialogRequest::accepted(const QString& text) const {
  const std::optional<int> value = SettingsScreenState::parseNumber(text);
  return value && *value >= minimum && *value <= maximum ? *value : -1;
}

namespace {

// Cancel answers null, a dismissal nothing.
bool answered(const QVariant& answer) { return answer.isValid() && !answer.isNull(); }

SettingsDialogRequest* choiceRequest(const QString& title, QVariantList options, QVariant current) {
  auto* request = new SettingsDialogRequest();
  request->title = title;
  request->options = std::move(options);
  request->current = std::move(current);
  return request;
}

}  // namespace

QCoro::Task<> SettingsScreenState::showThemeDialog() {
  ThemeProvider* theme = MainAppState::instance().themeProvider();
  const auto& s = t().settings();
  QVariantList options{SettingsDialogRequest::option("system", s.systemTheme(), s.systemThemeDescription()),
                       SettingsDialogRequest::option("light", s.lightTheme()),
                       SettingsDialogRequest::option("dark", s.darkTheme()),
                       SettingsDialogRequest::option("oled", QStringLiteral("OLED"), s.oledThemeDescription())};
  auto* request = choiceRequest(s.theme(), options, theme->themeModeName());
  // view_ is read before the coroutine suspends. Afterwards only locals are used, so the page may
  // be gone by the time the answer arrives.
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsChoiceDialog"), request);
  // Started without waiting: the whole application follows when the holder notifies.
  if (answered(answer) && theme) theme->setThemeModeByName(answer.toString());
}

QCoro::Task<> SettingsScreenState::showLanguageDialog() {
  QVariantList options;
  for (AppLocale locale : AppLocaleUtils::instance().supportedLocales())
    options << SettingsDialogRequest::option(languageCode(locale), localeName(languageCode(locale)));
  auto* request = choiceRequest(t().settings().language(), options, currentLocaleCode());
  request->tintCurrent = true;
  // The page can be destroyed while the dialog is open. The pointer then reads null, and the
  // coroutine has to stop before it calls a member.
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsChoiceDialog"), request);
  if (!answered(answer) || !self) co_return;
  const AppLocale locale = AppLocaleUtils::instance().parse(answer.toString());
  co_await chooseLanguage(locale);
}

// Serves library_density, view_mode and, through the last branch, episode_poster_mode. rowKey is
// taken by value because it is compared again after the answer, when a caller's string could
// already be gone.
QCoro::Task<> SettingsScreenState::showDisplayChoiceDialog(QString rowKey) {
  SettingsProvider* display = MainAppState::instance().settingsProvider();
  const auto& s = t().settings();
  QString title;
  QVariantList options;
  QString current;
  if (rowKey == QLatin1String("library_density")) {
    title = s.libraryDensity();
    options = {SettingsDialogRequest::option("compact", s.compact(), s.compactDescription()),
               SettingsDialogRequest::option("normal", s.normal(), s.normalDescription()),
               SettingsDialogRequest::option("comfortable", s.comfortable(), s.comfortableDescription())};
    current = display->libraryDensityName();
  } else if (rowKey == QLatin1String("view_mode")) {
    title = s.viewMode();
    options = {SettingsDialogRequest::option("grid", s.gridView(), s.gridViewDescription()),
               SettingsDialogRequest::option("list", s.listView(), s.listViewDescription())};
    current = display->viewModeName();
  } else {
    title = s.episodePosterMode();
    options = {SettingsDialogRequest::option("seriesPoster", s.seriesPoster(), s.seriesPosterDescription()),
               SettingsDialogRequest::option("seasonPoster", s.seasonPoster(), s.seasonPosterDescription()),
               SettingsDialogRequest::option("episodeThumbnail", s.episodeThumbnail(), s.episodeThumbnailDescription())};
    current = display->episodePosterModeName();
  }
  const QVariant answer =
      co_await openDialog(view_, QStringLiteral("SettingsChoiceDialog"), choiceRequest(title, options, current));
  if (!answered(answer)) co_return;
  const QString name = answer.toString();
  // These branches must pair up with the ones above, or a name from one list would go to another
  // setting's setter.
  if (rowKey == QLatin1String("library_density")) display->setLibraryDensityByName(name);
  else if (rowKey == QLatin1String("view_mode")) display->setViewModeByName(name);
  else display->setEpisodePosterModeByName(name);
}

// The choices are whole megabytes kept as numbers: 128 is shown as "128MB" but answered as 128,
// which toInt() reads back. The current one comes from values_, so before the first load it is the
// cached default.
QCoro::Task<> SettingsScreenState::showBufferSizeDialog() {
  QVariantList options;
  for (int mb : bufferSizeOptions()) options << SettingsDialogRequest::option(mb, QString::number(mb) + "MB");
  auto* request = choiceRequest(t().settings().bufferSize(), options, values_.value(SettingsService::kBufferSize));
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsChoiceDialog"), request);
  if (answered(answer) && self) chooseBufferSize(answer.toInt());
}

// Builds the dialog from one numberSettings() entry: its bounds go into the request for validate()
// and accepted(), and its row key picks the texts. The answer goes to saveNumber(), which checks
// the range again.
QCoro::Task<> SettingsScreenState::showNumberDialog(NumberSetting setting) {
  const auto& s = t().settings();
  auto* request = new SettingsDialogRequest();
  request->minimum = setting.minimum;
  request->maximum = setting.maximum;
  request->hintText = s.durationHint(setting.minimum, setting.maximum);
  request->initialText = QString::number(values_.value(setting.storeKey).toInt());
  // These three rows share their unit and differ only in title. A row without a branch of its own
  // falls to the last one and is shown as the maximum volume, so a new number setting needs a
  // branch here.
  if (setting.rowKey == QLatin1String("small_skip_duration") || setting.rowKey == QLatin1String("large_skip_duration") ||
      setting.rowKey == QLatin1String("auto_skip_delay")) {
    request->title = setting.rowKey == QLatin1String("small_skip_duration")   ? s.smallSkipDuration()
                     : setting.rowKey == QLatin1String("large_skip_duration") ? s.largeSkipDuration()
                                                                              : s.autoSkipDelay();
    request->labelText = s.secondsLabel();
    request->suffix = s.secondsShort();
  } else if (setting.rowKey == QLatin1String("default_sleep_timer")) {
    request->title = s.defaultSleepTimer();
    request->labelText = s.minutesLabel();
    request->suffix = s.minutesShort();
  } else {
    request->title = s.maxVolume();
    request->labelText = s.maxVolumeDescription();
    request->suffix = QStringLiteral("%");
  }
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsNumberDialog"), request);
  if (!answered(answer) || !self) co_return;
  co_await saveNumber(setting.rowKey, answer.toInt());
}

QCoro::Task<> SettingsScreenState::showDownloadLocationDialog() {
  DownloadStorageService& storage = DownloadStorageService::instance();
  const auto& s = t().settings();
  auto* request = new SettingsDialogRequest();
  request->title = s.downloads();
  request->message = s.downloadLocationDescription();
  request->detail = s.currentPath(downloadPathDisplay());
  request->offersReset = storage.hasCustomDownloadPath();
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsDownloadLocationDialog"), request);
  if (!self) co_return;
  // No answered() test is needed: a null or missing answer becomes an empty string, which matches
  // neither button name.
  if (answer.toString() == QLatin1String("select")) co_await pickDownloadFolder();
  else if (answer.toString() == QLatin1String("reset")) co_await resetDownloadLocation();
}

QCoro::Task<> SettingsScreenState::pickDownloadFolder() {
  auto* request = new SettingsDialogRequest();
  request->title = t().settings().selectFolder();
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsFolderPicker"), request);
  // No folder chosen: nothing to say.
  if (!self || answer.toString().isEmpty()) co_return;
  co_await selectDownloadLocation(answer.toString());
}

// Returns true once the folder is stored and in use, even if the page has gone by then; false when
// the folder can't be written to or a step throws. The page is needed only for its update and the
// notices, hence the mounted() checks around them.
QCoro::Task<bool> SettingsScreenState::selectDownloadLocation(QString folder) {
  QPointer<SettingsScreenState> self(this);
  try {
    if (!DownloadStorageService::isDirectoryWritable(folder)) {
      if (self && self->mounted()) showErrorSnackBar(view_, t().settings().downloadLocationInvalid());
      co_return false;
    }
    SettingsService* settings = co_await SettingsService::getInstance();
    co_await settings->setCustomDownloadPath(folder);
    // refreshCustomPath() is given no folder, so the store must hold the new one before the call.
    DownloadStorageService::instance().refreshCustomPath();
    if (self && self->mounted()) {
      // The path is not in values_: downloadPathDisplay() and hasCustomDownloadPath() ask the
      // storage service each time, so the page has to be told to read them again.
      emit changed();
      showSuccessSnackBar(view_, t().settings().downloadLocationChanged());
    }
    co_return true;
  } catch (...) {
    appLogger().e(QStringLiteral("The download folder could not be set"), currentFailureText());
  }
  if (self && self->mounted()) showErrorSnackBar(view_, t().settings().downloadLocationSelectError());
  co_return false;
}

// Nothing is caught here: a failed write skips the refresh and the notice and ends up in the log
// through activateRow().
QCoro::Task<> SettingsScreenState::resetDownloadLocation() {
  QPointer<SettingsScreenState> self(this);
  SettingsService* settings = co_await SettingsService::getInstance();
  co_await settings->setCustomDownloadPath(std::nullopt);
  DownloadStorageService::instance().refreshCustomPath();
  if (!self || !self->mounted()) co_return;
  emit changed();
  showAppSnackBar(view_, t().settings().downloadLocationReset());
}

// holdsOpen keeps the dialog on screen after its answer, so the work runs while the dialog is
// still there. clearCache() gets the request to mark it busy and to close it at the end.
QCoro::Task<> SettingsScreenState::showClearCacheDialog() {
  auto* request = new SettingsDialogRequest();
  request->title = t().settings().clearCache();
  request->message = t().settings().clearCacheDescription();
  request->confirmText = t().common().clear();
  request->holdsOpen = true;
  // Taken before the dialog opens, since the request may be destroyed before the work ends;
  // clearCache() tests this pointer before each use.
  QPointer<SettingsDialogRequest> dialog(request);
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsConfirmDialog"), request);
  if (answer.toBool() != true || !self) co_return;
  co_await clearCache(dialog);
}

// Busy is set before the first co_await, so it covers the whole of the work. A failure takes it
// back; success closes the dialog instead.
QCoro::Task<> SettingsScreenState::clearCache(QPointer<SettingsDialogRequest> dialog) {
  QPointer<SettingsScreenState> self(this);
  if (dialog) dialog->setBusy(true);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    co_await settings->clearCache();
  } catch (...) {
    // The dialog stays open, without a notice, for another try or Cancel.
    appLogger().e(QStringLiteral("The cache could not be cleared"), currentFailureText());
    if (dialog) dialog->setBusy(false);
    co_return;
  }
  if (!self || !self->mounted()) co_return;
  if (dialog) dialog->close();
  showSuccessSnackBar(view_, t().settings().clearCacheSuccess());
}

QCoro::Task<> SettingsScreenState::showResetSettingsDialog() {
  auto* request = new SettingsDialogRequest();
  request->title = t().settings().resetSettings();
  request->message = t().settings().resetSettingsDescription();
  request->confirmText = t().common().reset();
  request->holdsOpen = true;
  QPointer<SettingsDialogRequest> dialog(request);
  QPointer<SettingsScreenState> self(this);
  const QVariant answer = co_await openDialog(view_, QStringLiteral("SettingsConfirmDialog"), request);
  if (answer.toBool() != true || !self) co_return;
  co_await resetSettings(dialog);
}

// Works in two stages. The stored settings and the shortcuts go first, and a failure there returns
// before the running application is touched. Then the live holders are brought into line, and last
// of all the page reads itself again through loadSettings().
QCoro::Task<> SettingsScreenState::resetSettings(QPointer<SettingsDialogRequest> dialog) {
  QPointer<SettingsScreenState> self(this);
  if (dialog) dialog->setBusy(true);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    co_await settings->resetAllSettings();
    // self may be null after the waits above, and shortcuts_ is set only once loadSettings() has
    // fetched the service; without either, the shortcut reset is skipped.
    KeyboardShortcutsService* shortcuts = self ? self->shortcuts_ : nullptr;
    if (shortcuts) co_await shortcuts->resetToDefaults();
  } catch (...) {
    // The dialog stays open, without a notice, for another try or Cancel.
    appLogger().e(QStringLiteral("Settings could not be reset"), currentFailureText());
    if (dialog) dialog->setBusy(false);
    co_return;
  }
  // What the running application holds follows at once: theme, display settings, language, log
  // level, download folder and presence (the holders write a default back only where they held
  // another value). The language is back before the page reads itself again, so its language
  // row names the language in force.
  MainAppState& root = MainAppState::instance();
  root.themeProvider()->setThemeModeByName(QStringLiteral("system"));
  root.settingsProvider()->resetToDefaults();
  setLoggerLevel(false);
  DownloadStorageService::instance().refreshCustomPath();
  // values_ has not been read again yet, so it still tells whether the presence was on before the
  // reset.
  if (self && self->values_.value(SettingsService::kEnableDiscordRPC).toBool()) {
    // Started without waiting, so a slow switch-off does not hold the dialog open; its failure is
    // caught inside because nothing awaits it. self is a parameter, not a capture: parameters are
    // copied into the coroutine's frame, while captures would be gone with the lambda object at
    // the end of this statement.
    [](QPointer<SettingsScreenState> self) -> QCoro::Task<> {
      try {
        co_await DiscordRPCService::instance().setEnabled(false);
      } catch (...) {
        appLogger().e(QStringLiteral("Reset could not turn the presence off"), currentFailureText());
      }
    }(self);
  }
  // Skipped when English is already in force. A failure is only logged, since the stored settings
  // are reset by now and the dialog still has to close.
  try {
    if (LocaleSettings::instance().currentLocale() != AppLocale::en)
      co_await LocaleSettings::instance().setLocale(AppLocale::en);
  } catch (...) {
    appLogger().e(QStringLiteral("Reset could not switch the language back"), currentFailureText());
  }
  if (!self || !self->mounted()) co_return;
  if (dialog) dialog->close();
  showSuccessSnackBar(view_, t().settings().resetSettingsSuccess());
  // Fills values_ from the reset store and emits changed(), so the rows show the defaults.
  co_await loadSettings();
}
