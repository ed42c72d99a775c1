#pragma once
// The persistent key-value preferences store: an INI file read once into memory. Reads
// answer from memory; every write updates memory at once and then the file.
//
// Values are kept as text (as the INI file holds them); the typed getters parse them and
// give nothing when the stored text is not of their type.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QSettings;

class PreferencesStore {
 public:
  // The application's store: Orbel/preferences.ini in the user's configuration folder.
  static PreferencesStore& shared();
  static QString defaultPath();

  explicit PreferencesStore(const QString& iniPath);
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  bool containsKey(const QString& key) const;
  QStringList getKeys() const;

  // Each completes when the file has taken the change; the result says whether it was saved.
  QCoro::Task<bool> setString(QString key, QString value);
  QCoro::Task<bool> setBool(QString key, bool value);
  QCoro::Task<bool> setInt(QString key, qint64 value);
  QCoro::Task<bool> setDouble(QString key, double value);
  QCoro::Task<bool> remove(QString key);
  // Removes several keys in one write of the file.
  QCoro::Task<bool> removeKeys(QStringList keys);

  QString filePath() const;

 private:
  bool write(const QString& key, const QString& text);
  bool save();

  std::unique_ptr<QSettings> settings_;
  QHash<QString, QString> values_;
};
