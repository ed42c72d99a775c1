/*
 * Stores each image as a file and uses modification times as the record of last use, so the
 * eviction order survives a restart. A running byte total, filled by one folder scan when first
 * needed, spares later writes a new scan until the limit is passed. Public methods take the mutex;
 * those ending in Locked expect it to be held already.
 */
#include "utils/image_disk_cache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

ImageDiskCache::ImageDiskCache(QString folder, qint64 maximumSizeBytes)
    : folder_(std::move(folder)), maximumSizeBytes_(maximumSizeBytes) {}

QString ImageDiskCache::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/artwork");
}

bool ImageDiskCache::isValidKey(const QString& key) {
  if (key.isEmpty() || key.size() > 128) return false;
  // With no dot or separator allowed, a key cannot name a path outside the folder.
  return std::all_of(key.begin(), key.end(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

std::optional<QByteArray> ImageDiskCache::read(const QString& key) {
  if (!isValidKey(key)) return std::nullopt;
  QMutexLocker lock(&mutex_);
  QFile file(folder_ + u'/' + key);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // The modification time is the last use, for eviction.
  file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
  return bytes;
}

void ImageDiskCache::write(const QString& key, const QByteArray& bytes) {
  if (!isValidKey(key) || bytes.isEmpty() || bytes.size() > maximumSizeBytes_) return;
  QMutexLocker lock(&mutex_);
  // The scan must precede the write, or the new file would be counted by it and added again below.
  scanLocked();
  QDir().mkpath(folder_);
  const QString path = folder_ + u'/' + key;
  // Read before the commit replaces the file: 500 bytes over an old 300 add only 200 to the total.
  const qint64 previous = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
  // Data goes to a temporary file that replaces the old one on commit, so a failed write leaves
  // the old file and the total unchanged.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return;
  currentSizeBytes_ += bytes.size() - previous;
  evictLocked();
}

void ImageDiskCache::clear() {
  QMutexLocker lock(&mutex_);
  QDir dir(folder_);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
  scanned_ = true;
  currentSizeBytes_ = 0;
}

qint64 ImageDiskCache::currentSizeBytes() {
  QMutexLocker lock(&mutex_);
  scanLocked();
  return currentSizeBytes_;
}

void ImageDiskCache::scanLocked() {
  if (scanned_) return;
  scanned_ = true;
  currentSizeBytes_ = 0;
  for (const QFileInfo& info : QDir(folder_).entryInfoList(QDir::Files)) currentSizeBytes_ += info.size();
  evictLocked();
}

void ImageDiskCache::evictLocked() {
  if (currentSizeBytes_ <= maximumSizeBytes_) return;
  // Oldest use first; drop down to 90 % so that eviction does not run on every write.
  QFileInfoList files = QDir(folder_).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
  // For a limit of 1000 bytes the target is 900: a total of 1050 loses its oldest files until 900
  // or less remain.
  const qint64 target = maximumSizeBytes_ / 10 * 9;
  for (const QFileInfo& info : files) {
    if (currentSizeBytes_ <= target) break;
    // A file that cannot be removed stays in the total, and the loop moves on to the next.
    if (QFile::remove(info.filePath())) currentSizeBytes_ -= info.size();
  }
}
