#pragma once
// A packaged image (a "qrc:" or ":" path) fitted into the item with its aspect kept, decoded at
// the size it is drawn and held in a texture of its own. Qt Quick's Image puts small images
// into the scene graph's shared atlas, an 8 MiB texture created for the first of them: the
// splash and the sign-in logo alone would bring it in before any artwork needs it. QML element
// AssetImage. Its pixels are decoded on a worker thread from the moment it has a source and a
// size, so the frame that makes its texture finds them ready (the splash decodes while the
// window's first frame brings up the renderer; the sign-in logo while the rest of its screen is
// made).
#include <QFuture>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <memory>
#include <QtQml/qqmlregistration.h>

class AssetImage : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

 public:
  explicit AssetImage(QQuickItem* parent = nullptr);

  QString source() const { return source_; }
  void setSource(const QString& source);
  // The image can be drawn (false for a missing or unreadable file).
  bool ready() const { return ready_; }

  // The image at `path` decoded to fit `box` (device pixels) with its aspect kept, never larger
  // than it is stored; null when it cannot be read.
  static QImage decodeToFit(const QString& path, const QSize& box);
  // The size an image stored at `stored` is decoded at to fit `box`; invalid when it cannot be.
  static QSize fittedSize(const QSize& stored, const QSize& box);

 signals:
  void sourceChanged();
  void readyChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  void reload();

  QString source_;
  // The decoding for the box in force, from the moment the item has a source and a size until
  // the scene graph has taken the pixels into its texture.
  std::shared_ptr<QFuture<QImage>> decoding_;
  QString decodedSource_;
  QSize imageSize_;
  QSize decodedBox_;
  bool ready_ = false;
  bool textureStale_ = false;
};
