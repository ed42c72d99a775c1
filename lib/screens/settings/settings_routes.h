#pragma once
// The pages the settings page opens, by route name, and the row that opens each.
#include <QString>

class AppNavigator;

namespace SettingsRoutes {
inline const QString kSubtitleStyling = QStringLiteral("/settings/subtitle_styling");
inline const QString kMpvConfig = QStringLiteral("/settings/mpv_config");
inline const QString kKeyboardShortcuts = QStringLiteral("/settings/keyboard_shortcuts");
inline const QString kLogs = QStringLiteral("/settings/logs");
inline const QString kAbout = QStringLiteral("/settings/about");
inline const QString kLicenses = QStringLiteral("/settings/licenses");
// One package's licences: entry (the merged entry as a map).
inline const QString kLicenseDetail = QStringLiteral("/settings/license");

// The route a tap row opens, or "" for rows that open a dialog.
QString routeForRow(const QString& rowKey);
void registerRoutes(AppNavigator& navigator);
}  // namespace SettingsRoutes
