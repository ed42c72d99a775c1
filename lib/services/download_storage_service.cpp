#include "services/download_storage_service.h"

#include "services/settings_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

DownloadStorageService& DownloadStorageService::instance() {
  static auto* service = new DownloadStorageService();
  return *service;
}

QCoro::Task<> DownloadStorageService::initialize(SettingsService* settings) {
  settings_ = settings;
  refreshCustomPath();
  co_return;
}

void DownloadStorageService::refreshCustomPath() {
  if (!settings_) return;
  customPath_ = settings_->getCustomDownloadPath();
  customPathType_ = settings_->getCustomDownloadPathType();
  downloadsRoot_.reset();
  artworkFolder_.reset();
}

QString DownloadStorageService::baseFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool DownloadStorageService::customFolderInForce() const {
  return customPath_.has_value() && customPathType_ == QLatin1String("file");
}

bool DownloadStorageService::isDirectoryWritable(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  QFile probe(QDir(folder).filePath(QStringLiteral(".write_test_%1").arg(QDateTime::currentMSecsSinceEpoch())));
  if (!probe.open(QIODevice::WriteOnly) || probe.write("test") != 4) return false;
  probe.close();
  return probe.remove();
}

QString DownloadStorageService::getDownloadsDirectory() {
  if (downloadsRoot_) return *downloadsRoot_;
  if (customFolderInForce() && isDirectoryWritable(*customPath_)) {
    downloadsRoot_ = *customPath_;
    return *downloadsRoot_;
  }
  const QString root = QDir(baseFolder()).filePath(QStringLiteral("downloads"));
  QDir().mkpath(root);
  downloadsRoot_ = root;
  return root;
}

QString DownloadStorageService::getArtworkDirectory() {
  if (customFolderInForce()) {
    QString custom = *customPath_;
    while (custom.size() > 1 && (custom.endsWith(u'/') || custom.endsWith(u'\\'))) custom.chop(1);
    QFileInfo info(custom);
    const QString parent = info.isRoot() ? custom : info.absolutePath();
    const QString candidate = QDir(parent).filePath(QStringLiteral("artwork"));
    if (isDirectoryWritable(candidate)) {
      artworkFolder_ = candidate;
      return candidate;
    }
  }
  const QString folder = QDir(baseFolder()).filePath(QStringLiteral("artwork"));
  QDir().mkpath(folder);
  artworkFolder_ = folder;
  return folder;
}

QString DownloadStorageService::artworkFileName(const QString& serverId, const QString& thumbPath) {
  const QByteArray digest =
      QCryptographicHash::hash((serverId + u':' + thumbPath).toUtf8(), QCryptographicHash::Md5).toHex();
  return QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QString DownloadStorageService::getArtworkPathFromThumb(const QString& serverId, const QString& thumbPath) {
  return QDir(getArtworkDirectory()).filePath(artworkFileName(serverId, thumbPath));
}

QString DownloadStorageService::getArtworkPathSync(const QString& serverId, const QString& thumbPath) const {
  if (!artworkFolder_)
    throw std::logic_error("Artwork directory not initialized. Call getArtworkDirectory() first.");
  return QDir(*artworkFolder_).filePath(artworkFileName(serverId, thumbPath));
}

QString DownloadStorageService::toRelativePath(const QString& path) {
  const QString base = baseFolder();
  QString rest = path;
  auto inside = [&base](const QString& p) {
    return !base.isEmpty() && p.startsWith(base) &&
           (p.size() == base.size() || p.at(base.size()) == u'/' || p.at(base.size()) == u'\\');
  };
  while (inside(rest)) {
    rest = rest.mid(base.size());
    if (rest.startsWith(u'/') || rest.startsWith(u'\\')) rest = rest.mid(1);
  }
  return rest;
}

QString DownloadStorageService::toAbsolutePath(const QString& path) {
  if (QDir::isAbsolutePath(path)) return path;
  return QDir(baseFolder()).filePath(path);
}

QString DownloadStorageService::getReadablePath(const QString& storedPath) const {
  if (storedPath.startsWith(QLatin1String("content://"))) return storedPath;
  return toAbsolutePath(storedPath);
}
