#pragma once
// The user's theme mode: loaded from and stored in the settings store, and the themes it
// selects. Notifies (changed) when the mode changes and, in the system mode, when the platform's
// brightness changes, so the theme in force is chosen again.
#include "services/settings_service.h"
#include "theme/mono_theme.h"

#include <QObject>
#include <QCoro/QCoroTask>

class PlatformBrightness;

class ThemeProvider : public QObject {
  Q_OBJECT
  // "system", "light", "dark" or "oled".
  Q_PROPERTY(QString themeMode READ themeModeName NOTIFY changed)

 public:
  // Starts loading the stored mode at once. `platform` defaults to the process's one.
  explicit ThemeProvider(PlatformBrightness* platform = nullptr, QObject* parent = nullptr);

  ThemeMode themeMode() const { return themeMode_; }
  QString themeModeName() const { return enumValueName(themeMode_); }

  // Changes and stores the mode; the same mode again does nothing.
  QCoro::Task<> setThemeMode(ThemeMode mode);
  // From QML: a mode by its name; an unknown name is ignored.
  Q_INVOKABLE void setThemeModeByName(const QString& name);

  // The dark side's theme: black for oled, dark otherwise.
  ThemeData darkTheme() const;
  // Whether the theme in force is the dark side: the platform's choice in the system mode.
  bool usesDarkSide() const;
  // The theme in force.
  ThemeData currentTheme() const;

  bool isLoaded() const { return loaded_; }

 signals:
  void changed();

 private:
  QCoro::Task<> load();

  PlatformBrightness* platform_;
  ThemeMode themeMode_ = ThemeMode::system;
  SettingsService* settingsService_ = nullptr;
  bool loaded_ = false;
};
