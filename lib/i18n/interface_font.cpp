#include "i18n/interface_font.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

namespace {
// Debian's fonts-noto-cjk; the same names on every fontconfig system that has them.
const QString kKorean = QStringLiteral("Noto Sans CJK KR");
const QString kChinese = QStringLiteral("Noto Sans CJK SC");

bool guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The family the system's font asks for ("Sans Serif") and the face fontconfig gives it
// ("DejaVu Sans"), as found before the first change. A substitute of a family that names no face
// would take the first place, so the system's face is named ahead of the CJK faces.
struct SystemFamily {
  QString requested;
  QString resolved;
};
const SystemFamily& systemFamily() {
  static const SystemFamily family{QGuiApplication::font().family(), QFontInfo(QGuiApplication::font()).family()};
  return family;
}
}  // namespace

QStringList interfaceFontFamilies(const QString& system, AppLocale locale) {
  QStringList families{system};
  if (locale == AppLocale::ko) families << kKorean;
  if (locale == AppLocale::zh) families << kChinese;
  return families;
}

void installCjkFallback() {
  if (!guiApplication()) return;
  static const bool installed = [] {
    const SystemFamily& system = systemFamily();
    if (system.requested != system.resolved) QFont::insertSubstitution(system.requested, system.resolved);
    QFont::insertSubstitutions(system.requested, {kChinese, kKorean});
    if (system.requested != system.resolved) QFont::insertSubstitutions(system.resolved, {kChinese, kKorean});
    return true;
  }();
  Q_UNUSED(installed);
}

void applyInterfaceFont(AppLocale locale) {
  if (!guiApplication()) return;
  installCjkFallback();
  QFont font = QGuiApplication::font();
  font.setFamilies(interfaceFontFamilies(systemFamily().resolved, locale));
  QGuiApplication::setFont(font);
}
