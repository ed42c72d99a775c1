#pragma once
// The four rounded corners of an artwork box, painted in the colour of the page behind it: the
// part of each corner outside a quarter circle of `radius`, with a one-pixel soft edge. One
// geometry node and no clipping, where a ring cut by its box cost a rectangle with a border and
// a clip per card. QML element ArtworkCorners.
#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ArtworkCorners : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit ArtworkCorners(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 signals:
  void radiusChanged();
  void colorChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  qreal radius_ = 0;
  QColor color_ = Qt::transparent;
};
