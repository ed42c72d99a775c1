/*
 * Holds the theme mode, stores it and derives the theme in force from it. A deferred load takes
 * the mode from the settings store, and setThemeMode() changes it in memory first, then in the
 * store, then notifies. The platform's brightness is consulted only in the system mode, through
 * usesDarkSide(), on which currentTheme() builds.
 */
#include "providers/theme_provider.h"

#include "theme/platform_brightness.h"
#include "utils/app_logger.h"

#include <QPointer>
#include <QTimer>

ThemeProvider::ThemeProvider(PlatformBrightness* platform, QObject* parent)
    : QObject(parent), platform_(platform ? platform : &PlatformBrightness::instance()) {
  // In the light, dark and oled modes the platform's brightness does not affect the result, so its
  // changes are not passed on.
  connect(platform_, &PlatformBrightness::changed, this, [this] {
    if (themeMode_ == ThemeMode::system) emit changed();
  });
  // Loaded in the next turn, like every holder: creating it never notifies.
  QTimer::singleShot(0, this, [this] { load(); });
}

QCoro::Task<> ThemeProvider::load() {
  QPointer<ThemeProvider> self(this);
  try {
    auto taking = SettingsService::getInstance();
    SettingsService* settings = co_await taking;
    if (!self) co_return;
    settingsService_ = settings;
    themeMode_ = settings->getThemeMode();
    loaded_ = true;
    emit changed();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load the theme mode"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> ThemeProvider::setThemeMode(ThemeMode mode) {
  if (mode == themeMode_) co_return;
  themeMode_ = mode;
  QPointer<ThemeProvider> self(this);
  // Kept in a local so that no member is read after an await. If the provider is destroyed
  // meanwhile, the write still completes and only the signal is skipped.
  SettingsService* settings = settingsService_;
  if (!settings) {
    auto taking = SettingsService::getInstance();
    settings = co_await taking;
  }
  auto writing = settings->setThemeMode(mode);
  co_await writing;
  if (self) emit self->changed();
}

void ThemeProvider::setThemeModeByName(const QString& name) {
  for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark, ThemeMode::oled}) {
    if (enumValueName(mode) == name) {
      setThemeMode(mode);
      return;
    }
  }
}

ThemeData ThemeProvider::darkTheme() const { return monoTheme(true, themeMode_ == ThemeMode::oled); }

bool ThemeProvider::usesDarkSide() const {
  switch (themeMode_) {
    case ThemeMode::system:
      return platform_->isDark();
    case ThemeMode::light:
      return false;
    case ThemeMode::dark:
    case ThemeMode::oled:
      return true;
  }
  return false;
}

// In the system mode on a dark platform this gives monoTheme(true, false); the black variant needs
// the oled mode itself.
ThemeData ThemeProvider::currentTheme() const { return usesDarkSide() ? darkTheme() : monoTheme(false); }
