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
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <cmath>

#include "utils/image_cache.h"
#include "utils/image_disk_cache.h"
#include "utils/heap_trim.h"

namespace {
QMutex diskMutex;  // guards the disk cache pointer (not the cache, which guards itself)

bool isWebUrl(const QString& url) {
  const QString scheme = QUrl(url).scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
}  // namespace

using Done = std::function<void(const QImage&)>;

// The network side, on its own thread: the one network manager and the callers waiting for an
// answer by cache key. Answers are decoded on the pool and handed back here.
class ImageLoader::Network : public QObject {
 public:
  explicit Network(QThreadPool* pool) : pool_(pool) {}

  // Hands the job to the network thread, or answers false once shutdown began (the caller then
  // answers `done` itself).
  bool post(const ImageLoadJob& job, const std::shared_ptr<ImageDiskCache>& disk, Done& done) {
    QMutexLocker lock(&closingMutex_);
    if (closing_) return false;
    QMetaObject::invokeMethod(
        this, [this, job, disk, done = std::move(done)]() mutable { fetch(job, disk, std::move(done)); },
        Qt::QueuedConnection);
    return true;
  }

  // From the owner's thread: no job is accepted from now on.
  void beginClosing() {
    QMutexLocker lock(&closingMutex_);
    closing_ = true;
  }

  // On this thread, after beginClosing: open requests are dropped and their callers answered.
  void close() {
    delete manager_;
    manager_ = nullptr;
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& callbacks : waiting)
      for (const auto& callback : callbacks) callback(QImage());
  }

 private:
  bool closing() {
    QMutexLocker lock(&closingMutex_);
    return closing_;
  }

  void fetch(const ImageLoadJob& job, const std::shared_ptr<ImageDiskCache>& disk, Done done) {
    // Another view may have filled the cache meanwhile.
    if (auto cached = ImageCache::instance().get(job.key)) return done(*cached);
    // Jobs posted just before shutdown are answered, not fetched.
    if (closing()) return done(QImage());
    auto& waiting = waiting_[job.key];
    waiting.append(std::move(done));
    if (waiting.size() > 1) return;
    if (!manager_) manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(job.url)};
    request.setRawHeader("User-Agent", kUserAgent);
    QNetworkReply* reply = manager_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, job, disk] {
      reply->deleteLater();
      const bool ok = reply->error() == QNetworkReply::NoError &&
                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
      const QByteArray bytes = ok ? reply->readAll() : QByteArray();
      if (bytes.isEmpty()) return finish(job.key, QImage());
      pool_->start([this, job, bytes, disk] {
        const QImage image = decode(bytes, job.decodeHeight, job.bounds);
        if (!image.isNull()) {
          if (job.diskCached) disk->write(job.key, bytes);
          ImageCache::instance().put(job.key, image);
        }
        QMetaObject::invokeMethod(this, [this, key = job.key, image] { finish(key, image); }, Qt::QueuedConnection);
      });
    });
  }

  void finish(const QString& key, const QImage& image) {
    const auto callbacks = waiting_.take(key);
    for (const auto& callback : callbacks) callback(image);
  }

  QThreadPool* const pool_;
  QNetworkAccessManager* manager_ = nullptr;
  QHash<QString, QList<Done>> waiting_;
  QMutex closingMutex_;
  bool closing_ = false;
};

ImageLoader& ImageLoader::instance() {
  static ImageLoader* loader = [] {
    auto* created = new ImageLoader();
    // It lives on the GUI thread and goes while the application object still delivers events:
    // the close of the network side is an event on the network thread, and no event is
    // delivered once that object is gone (as the application's child the loader went after it,
    // its open loads were never answered and the network manager's requests were left behind).
    created->moveToThread(QCoreApplication::instance()->thread());
    qAddPostRoutine([] { delete loader; });
    return created;
  }();
  return *loader;
}

ImageLoader::ImageLoader()
    : pool_(std::make_unique<QThreadPool>()),
      disk_(std::make_shared<ImageDiskCache>(ImageDiskCache::defaultFolder())),
      networkThread_(new QThread(this)),
      network_(new Network(pool_.get())) {
  idleCheck_ = new QTimer(this);
  idleCheck_->setInterval(kIdleCheckMs);
  connect(idleCheck_, &QTimer::timeout, this, &ImageLoader::checkIdle);
  pool_->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
  networkThread_->setObjectName(QStringLiteral("image network"));
  network_->moveToThread(networkThread_);
  networkThread_->start();
}

ImageLoader::~ImageLoader() {
  // No new job reaches the network side; the jobs already posted run before the close (on the
  // network thread, where its manager belongs) and are answered with a null image; then the
  // pool finishes what it holds. Decoded answers it hands back after the close are dropped:
  // their callers were answered by the close.
  network_->beginClosing();
  QMetaObject::invokeMethod(network_, [network = network_] { network->close(); }, Qt::BlockingQueuedConnection);
  networkThread_->quit();
  networkThread_->wait();
  pool_->waitForDone();
  delete network_;
}

std::shared_ptr<ImageDiskCache> ImageLoader::currentDisk() const {
  QMutexLocker lock(&diskMutex);
  return disk_;
}

ImageDiskCache& ImageLoader::diskCache() { return *currentDisk(); }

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
  return reader.read();
}

QImage ImageLoader::loadAtHand(const ImageLoadJob& job) {
  if (auto cached = ImageCache::instance().get(job.key)) return *cached;
  QImage image;
  if (!job.localPath.isEmpty()) {
    QFile file(job.localPath);
    if (file.open(QIODevice::ReadOnly)) image = decode(file.readAll(), job.decodeHeight, job.bounds);
  } else if (job.diskCached) {
    if (auto bytes = instance().diskCache().read(job.key)) image = decode(*bytes, job.decodeHeight, job.bounds);
  }
  if (!image.isNull()) ImageCache::instance().put(job.key, image);
  return image;
}

void ImageLoader::noteLoad() {
  recentLoads_.store(true);
  if (loadsSinceTrim_.fetch_add(1) == 0)
    QMetaObject::invokeMethod(this, [this] { idleCheck_->start(); }, Qt::QueuedConnection);
}

void ImageLoader::checkIdle() {
  if (recentLoads_.exchange(false)) return;
  idleCheck_->stop();
  if (loadsSinceTrim_.exchange(0) < kTrimAfterLoads) return;
  // A burst of images (a grid scrolled through) leaves its freed decoding buffers and the
  // objects of the views gone with it in the allocator's arenas; once the loads have stopped,
  // their unused pages go back to the system.
  heap_trim::soon();
}

void ImageLoader::load(const ImageLoadJob& job, Done done) {
  noteLoad();
  if (auto cached = ImageCache::instance().get(job.key)) return done(*cached);
  pool_->start([network = network_, job, done = std::move(done), disk = currentDisk()]() mutable {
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
    if (!isWebUrl(job.url) || !network->post(job, disk, done)) return done(QImage());
  });
}
