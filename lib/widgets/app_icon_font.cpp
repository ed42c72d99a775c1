#include "widgets/app_icon_font.h"

#include "utils/app_logger.h"

#include <QFontDatabase>
#include <QJSEngine>

namespace {
struct Families {
  QString outlined;
  QString filled;
};

QString load(const QString& path, const QString& fallback) {
  const int id = QFontDatabase::addApplicationFont(path);
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (id < 0 || families.isEmpty()) {
    appLogger().w(QStringLiteral("Icon font could not be loaded: ") + path);
    return fallback;
  }
  return families.first();
}

const Families& families() {
  static const Families loaded{
      load(QStringLiteral(":/orbel/assets/fonts/material_symbols_rounded_700.ttf"),
           QStringLiteral("Material Symbols Rounded")),
      load(QStringLiteral(":/orbel/assets/fonts/material_symbols_rounded_700_filled.ttf"),
           QStringLiteral("Material Symbols Rounded Filled"))};
  return loaded;
}
}  // namespace

AppIconFont* AppIconFont::create(QQmlEngine*, QJSEngine*) {
  static auto* instance = new AppIconFont();
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

QString AppIconFont::family() { return families().outlined; }

QString AppIconFont::filledFamily() { return families().filled; }
