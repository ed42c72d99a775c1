#pragma once
// The current interface language and the texts built for each language so far.
#include "i18n/app_locale.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <set>

class Translations;

class LocaleSettings : public QObject {
  Q_OBJECT
 public:
  // Fetches a language's texts (its JSON file) when it is first chosen. The default reads the
  // files built into the library.
  using TextLoader = std::function<QCoro::Task<QByteArray>(AppLocale locale)>;

  explicit LocaleSettings(TextLoader loader = {}, QObject* parent = nullptr);
  ~LocaleSettings() override;

  // The process's locale settings, built with the English tree on first use.
  static LocaleSettings& instance();

  // Makes locale the current language, building its tree first unless it exists or another call
  // is building it (then this call does not wait, and the current tree stays English until that
  // build is done). Tells the scopes, then completes with locale. Fails when the texts cannot be
  // loaded; the language stays as it was.
  QCoro::Task<AppLocale> setLocale(AppLocale locale);

  // English before the first switch.
  AppLocale currentLocale() const { return current_; }

  // The tree of the current language, or English while that one is not built.
  const Translations& currentTree() const;

  // A built tree, or null.
  const Translations* tree(AppLocale locale) const;

  // Where the texts of the other languages come from (tests give their own).
  void setTextLoader(TextLoader loader);

 signals:
  // A switch to locale is done: the scopes take the tree of it (or the current tree).
  void localeSwitched(AppLocale locale);

 private:
  QCoro::Task<std::unique_ptr<Translations>> build(AppLocale locale);

  TextLoader loader_;
  std::map<AppLocale, std::unique_ptr<Translations>> trees_;
  std::set<AppLocale> building_;
  AppLocale current_ = AppLocale::en;
};

// Start-up: switches to the stored language code (app_locale) without waiting; an absent code or
// one that names none of the nine gives English. A failure is logged.
void applyAppLocaleCode(const QString& code);
