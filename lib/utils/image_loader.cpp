#include "utils/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "utils/image_cache.h"
#include "utils/image_disk_cache.h"

namespace {
QMutex diskMutex;  // guards the disk cache pointer (not the cache, which guards itself)

bool isWebUrl(const QString& url) {
  const QString scheme = QUrl(url).scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
}  // namespace

ImageLoader& ImageLoader::instance() {
  static ImageLoader* loader = [] {
    auto* created = new ImageLoader();
    // Owned by the application so it goes with it; it lives on the GUI thread.
    created->moveToThread(QCoreApplication::instance()->thread());
    created->setParent(QCoreApplication::instance());
    return created;
  }();
  return *loader;
}

ImageLoader::ImageLoader()
    : pool_(std::make_unique<QThreadPool>()), disk_(std::make_shared<ImageDiskCache>(ImageDiskCache::defaultFolder())) {
  pool_->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

ImageLoader::~ImageLoader() { pool_->waitForDone(); }

ImageDiskCache& ImageLoader::diskCache() {
  QMutexLocker lock(&diskMutex);
  return *disk_;
}

void ImageLoader::setDiskCacheFolder(const QString& folder) {
  QMutexLocker lock(&diskMutex);
  disk_ = std::make_shared<ImageDiskCache>(folder);
}

void ImageLoader::clearCaches() {
  ImageCache::instance().clear();
  diskCache().clear();
}

QImage ImageLoader::decode(const QByteArray& bytes, int decodeHeight, QSize bounds) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize original = reader.size();
  if (original.isValid() && !original.isEmpty()) {
    QSize target;
    if (decodeHeight > 0 && original.height() > decodeHeight) {
      target = QSize(std::max(1, int(std::lround(double(original.width()) * decodeHeight / original.height()))),
                     decodeHeight);
    } else if (decodeHeight <= 0 && bounds.isValid() && !bounds.isEmpty() &&
               (original.width() > bounds.width() || original.height() > bounds.height())) {
      target = original.scaled(bounds, Qt::KeepAspectRatio);
    }
    if (target.isValid()) reader.setScaledSize(target);
  }
  QImage image = reader.read();
  return image;
}

void ImageLoader::load(const ImageLoadJob& job, std::function<void(const QImage&)> done) {
  if (auto cached = ImageCache::instance().get(job.key)) return done(*cached);
  std::shared_ptr<ImageDiskCache> disk;
  {
    QMutexLocker lock(&diskMutex);
    disk = disk_;
  }
  pool_->start([this, job, done = std::move(done), disk]() mutable {
    if (!job.localPath.isEmpty()) {
      QFile file(job.localPath);
      QImage image;
      if (file.open(QIODevice::ReadOnly)) image = decode(file.readAll(), job.decodeHeight, job.bounds);
      if (!image.isNull()) ImageCache::instance().put(job.key, image);
      return done(image);
    }
    if (job.diskCached) {
      if (auto bytes = disk->read(job.key)) {
        const QImage image = decode(*bytes, job.decodeHeight, job.bounds);
        if (!image.isNull()) {
          ImageCache::instance().put(job.key, image);
          return done(image);
        }
      }
    }
    if (!isWebUrl(job.url)) return done(QImage());
    QMetaObject::invokeMethod(this, [this, job, done = std::move(done)]() mutable { fetch(job, std::move(done)); },
                              Qt::QueuedConnection);
  });
}

void ImageLoader::fetch(const ImageLoadJob& job, std::function<void(const QImage&)> done) {
  // Another view may have filled the cache meanwhile.
  if (auto cached = ImageCache::instance().get(job.key)) return done(*cached);
  auto& waiting = waiting_[job.key];
  waiting.append(std::move(done));
  if (waiting.size() > 1) return;
  if (!network_) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request{QUrl(job.url)};
  request.setRawHeader("User-Agent", kUserAgent);
  QNetworkReply* reply = network_->get(request);
  std::shared_ptr<ImageDiskCache> disk;
  {
    QMutexLocker lock(&diskMutex);
    disk = disk_;
  }
  connect(reply, &QNetworkReply::finished, this, [this, reply, job, disk] {
    reply->deleteLater();
    const bool ok = reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
    const QByteArray bytes = ok ? reply->readAll() : QByteArray();
    pool_->start([this, job, bytes, disk] {
      QImage image;
      if (!bytes.isEmpty()) image = decode(bytes, job.decodeHeight, job.bounds);
      if (!image.isNull()) {
        if (job.diskCached) disk->write(job.key, bytes);
        ImageCache::instance().put(job.key, image);
      }
      QMetaObject::invokeMethod(this, [this, key = job.key, image] { finishFetch(key, image); },
                                Qt::QueuedConnection);
    });
  });
}

void ImageLoader::finishFetch(const QString& key, const QImage& image) {
  const auto callbacks = waiting_.take(key);
  for (const auto& callback : callbacks) callback(image);
}
