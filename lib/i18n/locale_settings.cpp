#include "i18n/locale_settings.h"

#include "utils/formatters.h"

#include "i18n/interface_font.h"
#include "i18n/strings_en.h"
#include "utils/app_logger.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The language files built into the library (English is compiled in as the key table).
QCoro::Task<QByteArray> loadBuiltInTexts(AppLocale locale) {
  const QString path = QStringLiteral(":/orbel/i18n/strings_%1.json").arg(languageCode(locale));
  // A named future: GCC 12 destroys temporaries inside a co_await expression twice.
  QFuture<QByteArray> reading = QtConcurrent::run(readFile, path);
  QByteArray bytes = co_await reading;
  if (bytes.isNull()) throw std::runtime_error("cannot read " + path.toStdString());
  co_return bytes;
}

// Collects a language file's texts into texts (indexed like TranslationKeys). Keys that English
// lacks and texts whose parameters differ from English are skipped; the build refuses both anyway.
void collectTexts(const nlohmann::json& group, const QString& prefix, std::vector<QString>& texts, AppLocale locale) {
  for (const auto& [name, value] : group.items()) {
    const QString path = prefix + QString::fromStdString(name);
    if (value.is_object()) {
      collectTexts(value, path + u'.', texts, locale);
      continue;
    }
    const int key = TranslationKeys::indexOf(path);
    if (key < 0 || !value.is_string()) {
      appLogger().w(QStringLiteral("Texts of %1: ignoring %2").arg(appLocaleToString(locale), path));
      continue;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    QStringList mine = templateParameters(text);
    QStringList english = templateParameters(TranslationKeys::englishText(key));
    mine.sort();
    english.sort();
    if (mine != english) {
      appLogger().w(
          QStringLiteral("Texts of %1: parameters of %2 differ from English").arg(appLocaleToString(locale), path));
      continue;
    }
    texts[key] = text;
  }
}
}  // namespace

LocaleSettings::LocaleSettings(TextLoader loader, QObject* parent)
    : QObject(parent), loader_(loader ? std::move(loader) : TextLoader(loadBuiltInTexts)) {
  trees_[AppLocale::en] = Translations::english();
  installCjkFallback();  // before the views built on these settings draw a text
}

LocaleSettings::~LocaleSettings() = default;

LocaleSettings& LocaleSettings::instance() {
  static LocaleSettings settings;
  return settings;
}

void LocaleSettings::setTextLoader(TextLoader loader) { loader_ = loader ? std::move(loader) : loadBuiltInTexts; }

const Translations& LocaleSettings::currentTree() const {
  const Translations* current = tree(current_);
  return current ? *current : *trees_.at(AppLocale::en);
}

const Translations* LocaleSettings::tree(AppLocale locale) const {
  const auto it = trees_.find(locale);
  return it == trees_.end() ? nullptr : it->second.get();
}

QCoro::Task<AppLocale> LocaleSettings::setLocale(AppLocale locale) {
  QPointer<LocaleSettings> self(this);
  if (!trees_.contains(locale) && !building_.contains(locale)) {
    building_.insert(locale);
    std::unique_ptr<Translations> built;
    try {
      auto building = build(locale);
      built = co_await building;
    } catch (...) {
      // Let a later switch try again rather than wait for a build that will never finish.
      if (self) building_.erase(locale);
      throw;
    }
    if (!self) co_return locale;
    trees_[locale] = std::move(built);
    building_.erase(locale);
  }
  current_ = locale;
  setFormatterLanguage(languageCode(locale));  // durations and dates follow the interface language
  applyInterfaceFont(locale);                  // and so does the font of Korean and Chinese texts
  emit localeSwitched(locale);
  co_return locale;
}

QCoro::Task<std::unique_ptr<Translations>> LocaleSettings::build(AppLocale locale) {
  if (locale == AppLocale::en) co_return Translations::english();
  const TextLoader loader = loader_;  // a replaced loader must not pull the running one away
  auto loading = loader(locale);
  const QByteArray bytes = co_await loading;
  const auto document = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, /*allow_exceptions=*/false);
  if (!document.is_object())
    throw std::runtime_error(appLocaleToString(locale).toStdString() + " texts are not a JSON object");
  std::vector<QString> texts(TranslationKeys::kCount);
  for (int key = 0; key < TranslationKeys::kCount; ++key) {
    const QStringView english = TranslationKeys::englishText(key);
    texts[key] = QString::fromRawData(english.data(), english.size());
  }
  collectTexts(document, QString(), texts, locale);
  co_return std::make_unique<Translations>(std::move(texts));
}

namespace {
QCoro::Task<> switchAtStart(AppLocale locale) {
  try {
    auto switching = LocaleSettings::instance().setLocale(locale);
    co_await switching;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to switch the interface language to %1").arg(appLocaleToString(locale)),
                  QString::fromStdString(e.what()));
  }
}
}  // namespace

void applyAppLocaleCode(const QString& code) {
  // Not awaited: start-up goes on, and views built before the tree is ready show English.
  switchAtStart(AppLocaleUtils::instance().parse(code));
}
