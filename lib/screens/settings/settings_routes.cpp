/*
 * Turns a settings row's key into the route it opens, and tells the navigator which screen stands
 * behind each route.
 */
#include "screens/settings/settings_routes.h"

#include "main/app_navigator.h"

// An unknown key gives an empty string too, which activateRow() takes as nothing to open.
QString SettingsRoutes::routeForRow(const QString& rowKey) {
  if (rowKey == QLatin1String("subtitle_styling")) return kSubtitleStyling;
  if (rowKey == QLatin1String("mpv_config")) return kMpvConfig;
  if (rowKey == QLatin1String("video_player_controls")) return kKeyboardShortcuts;
  if (rowKey == QLatin1String("view_logs")) return kLogs;
  if (rowKey == QLatin1String("about")) return kAbout;
  return {};
}

// Both licence routes are registered here although no row in routeForRow() leads to them.
void SettingsRoutes::registerRoutes(AppNavigator& navigator) {
  navigator.registerRoute(kSubtitleStyling, QStringLiteral("SubtitleStylingScreen"));
  navigator.registerRoute(kMpvConfig, QStringLiteral("MpvConfigScreen"));
  navigator.registerRoute(kKeyboardShortcuts, QStringLiteral("KeyboardShortcutsScreen"));
  navigator.registerRoute(kLogs, QStringLiteral("LogsScreen"));
  navigator.registerRoute(kAbout, QStringLiteral("AboutScreen"));
  navigator.registerRoute(kLicenses, QStringLiteral("LicensesScreen"));
  navigator.registerRoute(kLicenseDetail, QStringLiteral("LicenseDetailScreen"));
}
