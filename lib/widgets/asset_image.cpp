#include "widgets/asset_image.h"

#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QUrl>

namespace {
// "qrc:/a/b.png" and ":/a/b.png" name the same resource.
QString resourcePath(const QString& source) {
  return source.startsWith(QLatin1String("qrc:")) ? QLatin1Char(':') + QUrl(source).path() : source;
}
// The application's own images are read by the format their name gives. Left to find it,
// the reader first asks every image format plugin whether it reads the file, which loads them
// all (and the libraries they bring) before the first frame, for images none of them reads.
void readByName(QImageReader& reader, const QString& path) {
  reader.setFileName(path);
  reader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
  reader.setAutoDetectImageFormat(false);
}

// Decodings under way, or done and not yet taken by every item that asked, by file and box: items
// showing one image at one size (the sign-in screen's logo, made once for each of its layouts)
// share one decoding. Used on the GUI thread only; an entry goes with its last holder.
std::shared_ptr<QFuture<QImage>> sharedDecoding(const QString& path, const QSize& box) {
  static QHash<QString, std::weak_ptr<QFuture<QImage>>> decodings;
  const QString key = QStringLiteral("%1@%2x%3").arg(path).arg(box.width()).arg(box.height());
  if (auto held = decodings.value(key).lock()) return held;
  decodings.removeIf([](const auto& entry) { return entry.value().expired(); });
  auto decoding = std::make_shared<QFuture<QImage>>(QtConcurrent::run(&AssetImage::decodeToFit, path, box));
  decodings.insert(key, decoding);
  return decoding;
}
}  // namespace

AssetImage::AssetImage(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void AssetImage::setSource(const QString& source) {
  if (source_ == source) return;
  source_ = source;
  emit sourceChanged();
  reload();
}

QSize AssetImage::fittedSize(const QSize& stored, const QSize& box) {
  if (!stored.isValid() || stored.isEmpty() || box.isEmpty()) return {};
  // Only ever made smaller: the scene graph scales a small image up as well as a decoder would.
  const QSize fitted = stored.scaled(box, Qt::KeepAspectRatio);
  return fitted.width() < stored.width() ? fitted.expandedTo(QSize(1, 1)) : stored;
}

QImage AssetImage::decodeToFit(const QString& path, const QSize& box) {
  QImageReader reader;
  readByName(reader, path);
  const QSize stored = reader.size();
  const QSize fitted = fittedSize(stored, box);
  if (!fitted.isValid()) return {};
  if (fitted != stored) reader.setScaledSize(fitted);
  return reader.read();
}

void AssetImage::componentComplete() {
  QQuickItem::componentComplete();
  reload();
}

void AssetImage::reload() {
  // While the item is being made, its decoding starts as soon as it has a source and a size: a
  // page is complete only once all of it has been made, too late for the decoder to be done
  // by its first frame.
  if (!isComponentComplete() && (source_.isEmpty() || width() <= 0 || height() <= 0)) return;
  const bool wasReady = ready();
  // Out of a window the screens' highest ratio stands in for the window's; a window with
  // another ratio decodes again once the item is in it.
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : qGuiApp->devicePixelRatio();
  const QSize box(qRound(width() * ratio), qRound(height() * ratio));
  // Already decoding or drawn for this source and box: nothing to redo.
  if (ready_ && source_ == decodedSource_ && box == decodedBox_) return;
  decodedSource_ = source_;
  decodedBox_ = box;
  // Only the stored size is read here; the pixels are decoded on a worker thread, so neither
  // thread that draws the window waits for the decoder unless it is still at work when the
  // texture is made. A page is made before it is placed in its window (a stack view makes its
  // pages that way), right before its first frame: waiting for the window would leave the
  // decoder no time.
  QImageReader reader;
  if (!source_.isEmpty()) readByName(reader, resourcePath(source_));
  imageSize_ = source_.isEmpty() ? QSize() : fittedSize(reader.size(), box);
  ready_ = imageSize_.isValid();
  decoding_ = ready_ ? sharedDecoding(resourcePath(source_), box) : nullptr;
  textureStale_ = true;
  update();
  if (wasReady != ready()) emit readyChanged();
}

void AssetImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) reload();
}

void AssetImage::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (!isComponentComplete()) return;
  if ((change == ItemSceneChange && value.window) || change == ItemDevicePixelRatioHasChanged) reload();
}

QSGNode* AssetImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (!ready_ || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    textureStale_ = true;
  }
  if (textureStale_) {
    // The GUI thread waits while this runs, so the decoding it started is ours to take.
    const QImage image = decoding_ ? decoding_->result() : decodeToFit(resourcePath(source_), decodedBox_);
    decoding_.reset();
    if (image.isNull()) {
      delete node;
      return nullptr;
    }
    // No atlas: the texture is the image's own. The decoded copy goes with the future.
    node->setTexture(window()->createTextureFromImage(image));
    textureStale_ = false;
  }
  // Centred in the item at the aspect of the image.
  const QSizeF drawn = QSizeF(imageSize_).scaled(size(), Qt::KeepAspectRatio);
  node->setRect(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn));
  return node;
}
