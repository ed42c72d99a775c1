/*
 * Answers lookups from a hash filled at construction and sends changes to both the hash and a
 * QSettings object. The typed setters turn their value into text and go through write(), removals
 * go through removeKeys(), and both finish in save(), whose result the caller receives. Nothing
 * here takes a lock, so one store must not be used from several threads at once.
 */
#include "services/preferences_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

PreferencesStore& PreferencesStore::shared() {
  // Created at the first call and shared by later ones.
  static PreferencesStore store(defaultPath());
  return store;
}

QString PreferencesStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QLatin1String("/Orbel/preferences.ini");
}

PreferencesStore::PreferencesStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
  // An unquoted "a,b" in the file is held in memory as "a, b"; the file keeps its own spelling
  // until that key is written.
  for (const QString& key : settings_->allKeys()) {
    const QVariant value = settings_->value(key);
    // A hand-edited value with unquoted commas reads as a list.
    values_.insert(key, value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1String(", "))
                                                                  : value.toString());
  }
}

PreferencesStore::~PreferencesStore() = default;

QString PreferencesStore::filePath() const { return settings_->fileName(); }

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const auto text = getString(key);
  if (!text) return std::nullopt;
  // The match is exact: "True" or "1" gives nothing, just like a missing key.
  if (*text == u"true") return true;
  if (*text == u"false") return false;
  return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
  const auto text = getString(key);
  if (!text) return std::nullopt;
  bool ok = false;
  // Text such as "12.5" or a number beyond 64 bits fails to parse and gives nothing, so a caller's
  // default applies.
  const qint64 value = text->toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
  const auto text = getString(key);
  if (!text) return std::nullopt;
  bool ok = false;
  const double value = text->toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

bool PreferencesStore::containsKey(const QString& key) const { return values_.contains(key); }

QStringList PreferencesStore::getKeys() const { return values_.keys(); }

// Memory changes first and is not rolled back, so after a failed save the getters already give the
// new value.
bool PreferencesStore::write(const QString& key, const QString& text) {
  values_.insert(key, text);
  settings_->setValue(key, text);
  return save();
}

bool PreferencesStore::save() {
  // Writes pending changes out at once. The hash is not filled again here, so edits made to the
  // file by others stay unseen by the getters.
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

QCoro::Task<bool> PreferencesStore::setString(QString key, QString value) {
  co_return write(key, value);
}

QCoro::Task<bool> PreferencesStore::setBool(QString key, bool value) {
  co_return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<bool> PreferencesStore::setInt(QString key, qint64 value) {
  co_return write(key, QString::number(value));
}

QCoro::Task<bool> PreferencesStore::setDouble(QString key, double value) {
  // The shortest text that reads back as the same number: 0.1 is stored as "0.1", without a tail
  // of rounding digits.
  co_return write(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QCoro::Task<bool> PreferencesStore::remove(QString key) {
  const QStringList keys{key};
  co_return co_await removeKeys(keys);
}

// Keys that do not exist are skipped without an error, and an empty list still runs save().
QCoro::Task<bool> PreferencesStore::removeKeys(QStringList keys) {
  for (const QString& key : keys) {
    values_.remove(key);
    settings_->remove(key);
  }
  co_return save();
}
