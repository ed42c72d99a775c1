#include "utils/image_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QUrl>

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

void ImageCache::setMaximumSizeBytes(qint64 bytes) {
  QMutexLocker lock(&mutex_);
  maximumSizeBytes_ = bytes;
  evict();
}

qint64 ImageCache::maximumSizeBytes() const {
  QMutexLocker lock(&mutex_);
  return maximumSizeBytes_;
}

void ImageCache::setMaximumSize(int entries) {
  QMutexLocker lock(&mutex_);
  maximumSize_ = entries;
  evict();
}

int ImageCache::maximumSize() const {
  QMutexLocker lock(&mutex_);
  return maximumSize_;
}

qint64 ImageCache::currentSizeBytes() const {
  QMutexLocker lock(&mutex_);
  return currentSizeBytes_;
}

int ImageCache::currentSize() const {
  QMutexLocker lock(&mutex_);
  return int(entries_.size());
}

std::optional<QImage> ImageCache::get(const QString& key) {
  QMutexLocker lock(&mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->position);
  return it->image;
}

void ImageCache::put(const QString& key, const QImage& image) {
  QMutexLocker lock(&mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    currentSizeBytes_ -= costOf(it->image);
    order_.erase(it->position);
    entries_.erase(it);
  }
  if (image.isNull() || costOf(image) > maximumSizeBytes_) return;
  order_.push_front(key);
  entries_.insert(key, Entry{image, order_.begin()});
  currentSizeBytes_ += costOf(image);
  evict();
}

void ImageCache::clear() {
  QMutexLocker lock(&mutex_);
  entries_.clear();
  order_.clear();
  currentSizeBytes_ = 0;
}

void ImageCache::evict() {
  while (!order_.empty() && (currentSizeBytes_ > maximumSizeBytes_ || int(entries_.size()) > maximumSize_)) {
    const QString key = order_.back();
    order_.pop_back();
    currentSizeBytes_ -= costOf(entries_.value(key).image);
    entries_.remove(key);
  }
}

namespace {

QImage scaled(QImage image, const QSize& requested) {
  if (image.isNull() || !requested.isValid() || requested.isEmpty()) return image;
  if (image.width() <= requested.width() && image.height() <= requested.height()) return image;
  return image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage decode(const QByteArray& bytes, const QSize& requested) {
  QImage image;
  image.loadFromData(bytes);
  return scaled(image, requested);
}

// One network manager for every remote image, living on (and only used from) the GUI thread.
QNetworkAccessManager* network() {
  static auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
  return manager;
}

class CachedImageResponse : public QQuickImageResponse {
 public:
  CachedImageResponse(QString id, QSize requested) : id_(std::move(id)), requested_(requested) {}

  void start() {
    const QString key = id_ + QStringLiteral("@%1x%2").arg(requested_.width()).arg(requested_.height());
    if (auto cached = ImageCache::instance().get(key)) return finish(*cached);
    const QUrl url(id_);
    const QString scheme = url.scheme();
    QPointer<CachedImageResponse> self(this);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [self, url, key, requested = requested_] {
        if (!self) return;
        QNetworkReply* reply = network()->get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, key, requested] {
          reply->deleteLater();
          if (!self) return;
          QImage image;
          if (reply->error() == QNetworkReply::NoError) image = decode(reply->readAll(), requested);
          if (!image.isNull()) ImageCache::instance().put(key, image);
          QMetaObject::invokeMethod(self, [self, image] {
            if (self) self->finish(image);
          });
        });
      });
      return;
    }
    const QString path = scheme == QLatin1String("qrc") ? u':' + url.path()
                         : url.isLocalFile()             ? url.toLocalFile()
                                                         : id_;
    // Local images are decoded here, on the image loading thread.
    QFile file(path);
    QImage image;
    if (file.open(QIODevice::ReadOnly)) image = decode(file.readAll(), requested_);
    if (!image.isNull()) ImageCache::instance().put(key, image);
    finish(image);
  }

  QQuickTextureFactory* textureFactory() const override {
    return QQuickTextureFactory::textureFactoryForImage(image_);
  }
  QString errorString() const override { return image_.isNull() ? QStringLiteral("Image not available") : QString(); }

 private:
  // Reported in a later turn: the loader listens only once the response has been handed over.
  void finish(const QImage& image) {
    image_ = image;
    QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
  }

  QString id_;
  QSize requested_;
  QImage image_;
};

}  // namespace

QQuickImageResponse* OrbelImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto* response = new CachedImageResponse(id, requestedSize);
  response->start();
  return response;
}
