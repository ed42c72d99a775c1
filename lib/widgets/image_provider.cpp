#include "widgets/image_provider.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QQuickWindow>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <utility>

#include "utils/image_cache.h"
#include "utils/image_loader.h"

namespace {

// The requests planned for views, by key, until the provider is asked for them (a view's load
// then carries its own request). Bounded, the least recently planned going first: a long
// scroll through a large library plans a request for every card it passes.
QMutex plannedMutex;
struct Planned {
  ArtworkRequest request;
  std::list<QString>::iterator position;
};
QHash<QString, Planned> planned;
std::list<QString> plannedOrder;  // most recent first
std::atomic<int> live{0};

// The middle square of an image inside a circle, its edge smoothed, the rest transparent: round
// pictures (user avatars) drawn as a plain image, with no mask effect and its offscreen layers.
QImage roundCut(const QImage& image) {
  const int side = qMin(image.width(), image.height());
  QImage cut(side, side, QImage::Format_ARGB32_Premultiplied);
  cut.fill(Qt::transparent);
  QPainter painter(&cut);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(image));
  painter.setBrushOrigin(-(image.width() - side) / 2, -(image.height() - side) / 2);
  painter.drawEllipse(QRectF(0, 0, side, side));
  return cut;
}

// The texture of one answered image. Once the texture is made its pixels live there, so the
// decoded copies go, the view's and the memory cache's; textures are made apart from the scene
// graph's shared atlas, which would reserve a window-sized texture for a few posters. Should
// the texture be made again (a new scene graph), or the image be asked for, it is taken again
// from the caches (the disk cache or the file).
class ReleasingTextureFactory : public QQuickTextureFactory {
 public:
  ReleasingTextureFactory(const QImage& image, ImageLoadJob job, bool round)
      : job_(std::move(job)), round_(round), image_(image), size_(shownSize(image.size(), round)),
        bytes_(round ? size_.width() * size_.height() * 4 : int(image.sizeInBytes())) {}

  QSGTexture* createTexture(QQuickWindow* window) const override {
    QImage image = current(true);
    if (!image.isNull() && !job_.key.isEmpty()) ImageCache::instance().release(job_.key, image.cacheKey());
    if (image.isNull()) {
      // Nothing at hand any more: an empty texture of the same size.
      image = QImage(size_, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
    } else {
      image = shown(image);
    }
    return window->createTextureFromImage(image);
  }
  QSize textureSize() const override { return size_; }
  int textureByteCount() const override { return bytes_; }
  QImage image() const override { return shown(current(false)); }

 private:
  // The held image (let go of when `letGo`), or the one at hand once it was let go.
  QImage current(bool letGo) const {
    QMutexLocker lock(&mutex_);
    if (!image_.isNull()) return letGo ? std::exchange(image_, QImage()) : image_;
    return job_.key.isEmpty() ? QImage() : ImageLoader::loadAtHand(job_);
  }
  // The image as the view shows it.
  QImage shown(const QImage& image) const { return round_ && !image.isNull() ? roundCut(image) : image; }

  static QSize shownSize(const QSize& size, bool round) {
    if (!round) return size;
    const int side = qMin(size.width(), size.height());
    return QSize(side, side);
  }

  const ImageLoadJob job_;
  const bool round_;
  mutable QMutex mutex_;
  mutable QImage image_;
  const QSize size_;
  const int bytes_;
};

// One response per view request. The loader may answer on any thread after the view has
// cancelled and deleted the response: the shared link tells it whether anyone still listens.
// The answer reaches the response as an event on its thread; when that thread (the image
// reader's) ends first, the event is never delivered and nobody else deletes the response,
// so it deletes itself as the thread finishes.
class LoaderImageResponse : public QQuickImageResponse {
 public:
  struct Link {
    QMutex mutex;
    LoaderImageResponse* response = nullptr;
  };

  LoaderImageResponse(ImageLoadJob job, bool round)
      : link_(std::make_shared<Link>()), job_(std::move(job)), round_(round) {
    ++live;
    link_->response = this;
    connect(thread(), &QThread::finished, this, [this] { delete this; }, Qt::DirectConnection);
  }
  ~LoaderImageResponse() override {
    --live;
    QMutexLocker lock(&link_->mutex);
    link_->response = nullptr;
  }

  std::function<void(const QImage&)> receiver() const {
    return [link = link_](const QImage& image) {
      QMutexLocker lock(&link->mutex);
      if (!link->response) return;
      LoaderImageResponse* response = link->response;
      // Delivered on the response's thread in a later turn: the reader listens only once the
      // response has been handed over. A deleted response drops its posted events.
      QMetaObject::invokeMethod(
          response,
          [response, image] {
            response->image_ = image;
            emit response->finished();
          },
          Qt::QueuedConnection);
    };
  }

  QQuickTextureFactory* textureFactory() const override {
    return image_.isNull() ? nullptr : new ReleasingTextureFactory(image_, job_, round_);
  }
  QString errorString() const override {
    return image_.isNull() ? QStringLiteral("Image not available") : QString();
  }

 private:
  std::shared_ptr<Link> link_;
  const ImageLoadJob job_;
  const bool round_;
  QImage image_;
};

QString sizeSuffix(const QSize& size) {
  return size.isValid() ? QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()) : QString();
}

ImageLoadJob jobForId(const QString& id, const QSize& requestedSize) {
  ImageLoadJob job;
  static const QString artworkPrefix = QStringLiteral("artwork/");
  if (id.startsWith(artworkPrefix)) {
    const QString key = id.mid(artworkPrefix.size());
    const auto request = ArtworkSources::lookup(key);
    if (!request) return job;
    job.key = key;
    job.url = request->url;
    job.decodeHeight = request->decode.height();
    job.diskCached = true;
    return job;
  }
  const QUrl url(id);
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    job.url = id;
    job.key = QStringLiteral("url_%1").arg(ArtworkRequests::stableHash(id)) + sizeSuffix(requestedSize);
    job.diskCached = true;
  } else {
    job.localPath = scheme == QLatin1String("qrc") ? u':' + url.path() : url.isLocalFile() ? url.toLocalFile() : id;
    job.key = QStringLiteral("file_%1").arg(ArtworkRequests::stableHash(job.localPath)) + sizeSuffix(requestedSize);
  }
  job.bounds = requestedSize;
  return job;
}

}  // namespace

QQuickImageResponse* OrbelImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  static const QString roundPrefix = QStringLiteral("round/");
  const bool round = id.startsWith(roundPrefix);
  const ImageLoadJob job = jobForId(round ? id.mid(roundPrefix.size()) : id, requestedSize);
  auto* response = new LoaderImageResponse(job, round);
  if (job.key.isEmpty()) {
    response->receiver()(QImage());
  } else {
    ImageLoader::instance().load(job, response->receiver());
  }
  return response;
}

int OrbelImageProvider::liveResponses() { return live; }

QString ArtworkSources::sourceFor(const ArtworkRequest& request) {
  if (request.url.isEmpty() || request.cacheKey.isEmpty()) return QString();
  QMutexLocker lock(&plannedMutex);
  if (const auto it = planned.find(request.cacheKey); it != planned.end()) {
    it->request = request;
    plannedOrder.splice(plannedOrder.begin(), plannedOrder, it->position);
  } else {
    plannedOrder.push_front(request.cacheKey);
    planned.insert(request.cacheKey, Planned{request, plannedOrder.begin()});
    while (planned.size() > ArtworkSources::kMaxPlanned) {
      planned.remove(plannedOrder.back());
      plannedOrder.pop_back();
    }
  }
  return QStringLiteral("image://orbel/artwork/") + request.cacheKey;
}

std::optional<ArtworkRequest> ArtworkSources::lookup(const QString& cacheKey) {
  QMutexLocker lock(&plannedMutex);
  const auto it = planned.constFind(cacheKey);
  if (it == planned.constEnd()) return std::nullopt;
  return it->request;
}

void ArtworkSources::clear() {
  QMutexLocker lock(&plannedMutex);
  planned.clear();
  plannedOrder.clear();
}
