#include "i18n/app_locale.h"

namespace {
constexpr const char* kCodes[] = {"en", "de", "es", "fr", "it", "ko", "nl", "sv", "zh"};
}

QString languageCode(AppLocale locale) { return QString::fromLatin1(kCodes[int(locale)]); }

QString appLocaleToString(AppLocale locale) { return QStringLiteral("AppLocale.") + languageCode(locale); }

const AppLocaleUtils& AppLocaleUtils::instance() {
  static const AppLocaleUtils utils;
  return utils;
}

AppLocaleUtils::AppLocaleUtils()
    : supported_{AppLocale::en, AppLocale::de, AppLocale::es, AppLocale::fr, AppLocale::it,
                 AppLocale::ko, AppLocale::nl, AppLocale::sv, AppLocale::zh} {}

AppLocale AppLocaleUtils::parse(const QString& language, const QString& /*script*/,
                                const QString& /*country*/) const {
  // No supported locale has a script or a country code, so the locale matching all three codes
  // and the first one with the same language code are the same.
  for (AppLocale locale : supported_)
    if (languageCode(locale) == language) return locale;
  return baseLocale();
}
