#pragma once
// Image bytes as the server sent them, one file per cache key in one folder, so artwork seen
// once is not fetched again after a restart. Keys are the token-free memory cache keys and are
// the file names as they stand (only letters, digits, "_" and "x"; anything else is refused).
// The folder is kept below a byte limit by dropping the files read or written longest ago.
// Safe to use from any thread.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <optional>

class ImageDiskCache {
 public:
  static constexpr qint64 kDefaultMaximumSizeBytes = 256LL << 20;

  // Nothing touches the disk before the first read or write.
  explicit ImageDiskCache(QString folder, qint64 maximumSizeBytes = kDefaultMaximumSizeBytes);

  // "<cache folder>/artwork".
  static QString defaultFolder();
  static bool isValidKey(const QString& key);

  QString folder() const { return folder_; }
  std::optional<QByteArray> read(const QString& key);
  void write(const QString& key, const QByteArray& bytes);
  // Removes every file of the folder.
  void clear();
  qint64 currentSizeBytes();

 private:
  void scanLocked();
  void evictLocked();

  QMutex mutex_;
  const QString folder_;
  const qint64 maximumSizeBytes_;
  bool scanned_ = false;
  qint64 currentSizeBytes_ = 0;
};
