/*
 * Registers the two icon fonts from the resources and hands out their family names, or a fixed
 * name when loading fails. Each result is kept in a static, so a font is loaded at most once per
 * process and a failure is not tried again.
 */
#include "widgets/app_icon_font.h"

#include "utils/app_logger.h"

#include <QFontDatabase>
#include <QJSEngine>

namespace {
QString load(const QString& path, const QString& fallback) {
  const int id = QFontDatabase::addApplicationFont(path);
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (id < 0 || families.isEmpty()) {
    appLogger().w(QStringLiteral("Icon font could not be loaded: ") + path);
    return fallback;
  }
  return families.first();
}
}  // namespace

AppIconFont* AppIconFont::create(QQmlEngine*, QJSEngine*) {
  static auto* instance = new AppIconFont();
  // Without this the QML engine would own the object and delete it, leaving the static pointer
  // dangling.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

// Each form is read (some 1.8 MB) the first time an icon needs it.
QString AppIconFont::family() {
  static const QString loaded = load(QStringLiteral(":/orbel/assets/fonts/material_symbols_rounded_700.ttf"),
                                     QStringLiteral("Material Symbols Rounded"));
  return loaded;
}

QString AppIconFont::filledFamily() {
  static const QString loaded = load(QStringLiteral(":/orbel/assets/fonts/material_symbols_rounded_700_filled.ttf"),
                                     QStringLiteral("Material Symbols Rounded Filled"));
  return loaded;
}
