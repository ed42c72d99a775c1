#include "i18n/interface_font.h"

#include <QFont>
#include <QGuiApplication>

namespace {
// Debian's fonts-noto-cjk; the same names on every fontconfig system that has them.
const QString kKorean = QStringLiteral("Noto Sans CJK KR");
const QString kChinese = QStringLiteral("Noto Sans CJK SC");

bool guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The system's family as found before the first change, so switching back restores it.
const QString& systemFamily() {
  static const QString family = QGuiApplication::font().family();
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
    QFont::insertSubstitutions(systemFamily(), {kChinese, kKorean});
    return true;
  }();
  Q_UNUSED(installed);
}

void applyInterfaceFont(AppLocale locale) {
  if (!guiApplication()) return;
  installCjkFallback();
  QFont font = QGuiApplication::font();
  font.setFamilies(interfaceFontFamilies(systemFamily(), locale));
  QGuiApplication::setFont(font);
}
