#pragma once
// The interface languages. Their order is the order of the language list in the settings.
#include <QList>
#include <QString>

enum class AppLocale : int { en, de, es, fr, it, ko, nl, sv, zh };

// The two-letter language code ("de"): what the settings keep under app_locale.
QString languageCode(AppLocale locale);

// "AppLocale.de".
QString appLocaleToString(AppLocale locale);

// Maps a locale given by its codes to one of the nine.
class AppLocaleUtils {
 public:
  static const AppLocaleUtils& instance();

  AppLocale baseLocale() const { return AppLocale::en; }
  // The nine, in enumeration order.
  const QList<AppLocale>& supportedLocales() const { return supported_; }

  // The locale whose three codes all match; else the first with the same language code; else
  // English. No locale of the nine has a script or country code.
  AppLocale parse(const QString& languageCode, const QString& scriptCode = {}, const QString& countryCode = {}) const;

 private:
  AppLocaleUtils();
  QList<AppLocale> supported_;
};
