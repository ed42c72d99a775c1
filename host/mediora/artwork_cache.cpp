/*
 * Downloads the current artwork and keeps it as one private file. fetch() starts a request,
 * finished() writes the body to a file and announces it with ready, and removeFile() drops the
 * file it replaces. source_ names the wanted picture, so an answer for an earlier one is
 * recognised and ignored.
 */
#include "host/mediora/artwork_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkReply>
#include <QStandardPaths>

namespace mediora_host {

ArtworkCache::ArtworkCache(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

ArtworkCache::~ArtworkCache() {
  // abort() emits finished at once, so finished() runs inside this call, sees the error and
  // returns while the members still exist.
  if (pending_) pending_->abort();
  removeFile();
}

QString ArtworkCache::defaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(QStringLiteral("orbel/media-controls"));
}

void ArtworkCache::fetch(const QUrl& source) {
  // The same picture again (new metadata of the same item): its file is handed out again,
  // since the overlay drops the picture with every metadata change.
  if (source == source_ && pending_) return;
  if (source == source_ && !file_.isEmpty()) {
    emit ready(source_, QUrl::fromLocalFile(file_));
    return;
  }
  if (pending_) pending_->abort();
  source_ = source;
  const QString scheme = source.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    removeFile();
    return;
  }
  QNetworkRequest request(source);
  request.setTransferTimeout(kTimeoutMs);
  // Redirects may go from http to https, but an https address is not followed down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_.get(request);
  pending_ = reply;
  // Stops a body larger than 16 MiB (16777216 bytes) while it arrives; finished() then sees an
  // error.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, source] { finished(reply, source); });
}

void ArtworkCache::clear() {
  if (pending_) pending_->abort();
  source_.clear();
  removeFile();
}

void ArtworkCache::finished(QNetworkReply* reply, const QUrl& source) {
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError || source != source_) return;
  const QByteArray bytes = reply->readAll();
  if (bytes.isEmpty() || bytes.size() > kMaxBytes) return;
  if (!QDir().mkpath(folder_)) return;
  // mkpath leaves the mode to the umask, so 0700 is set afterwards, also on a folder that already
  // existed.
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // A new name for every picture, so the overlay never shows a half-written file.
  const QString path = QDir(folder_).filePath(
      QStringLiteral("artwork-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter_));
  QFile out(path);
  // A leftover of the same name, say from an earlier process with this pid, would make NewOnly
  // fail.
  out.remove();
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) return;
  const bool written = out.write(bytes) == bytes.size();
  out.close();
  if (!written) {
    QFile::remove(path);
    return;
  }
  // The old file goes once the new one is written, and before file_ changes, or removeFile() would
  // delete the new one.
  removeFile();
  file_ = path;
  emit ready(source, QUrl::fromLocalFile(path));
}

void ArtworkCache::removeFile() {
  if (!file_.isEmpty()) QFile::remove(file_);
  file_.clear();
}

}  // namespace mediora_host
