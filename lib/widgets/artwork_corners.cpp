#include "widgets/artwork_corners.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kSegments = 8;  // per quarter circle
constexpr int kVerticesPerSegment = 9;  // the soft edge's two triangles and the solid one
}  // namespace

ArtworkCorners::ArtworkCorners(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void ArtworkCorners::setRadius(qreal radius) {
  if (qFuzzyCompare(radius_, radius)) return;
  radius_ = radius;
  update();
  emit radiusChanged();
}

void ArtworkCorners::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
  emit colorChanged();
}

void ArtworkCorners::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* ArtworkCorners::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const qreal w = width(), h = height();
  const qreal r = std::min({radius_, w / 2, h / 2});
  if (r <= 0 || color_.alpha() == 0) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<QSGGeometryNode*>(old);
  if (!node) {
    node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 4 * kSegments * kVerticesPerSegment);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
  }
  // Premultiplied, as the material takes it.
  const float a = float(color_.alphaF());
  const auto solid = [&](QSGGeometry::ColoredPoint2D& v, qreal x, qreal y) {
    v.set(float(x), float(y), uchar(color_.red() * a), uchar(color_.green() * a), uchar(color_.blue() * a),
          uchar(color_.alpha()));
  };
  const auto clear = [](QSGGeometry::ColoredPoint2D& v, qreal x, qreal y) { v.set(float(x), float(y), 0, 0, 0, 0); };
  // Each corner: its point, the centre of its quarter circle and the angle the arc starts at.
  struct Corner {
    qreal cornerX, cornerY, centreX, centreY, start;
  };
  const Corner corners[4] = {{0, 0, r, r, M_PI},
                             {w, 0, w - r, r, 1.5 * M_PI},
                             {w, h, w - r, h - r, 0},
                             {0, h, r, h - r, 0.5 * M_PI}};
  QSGGeometry::ColoredPoint2D* v = node->geometry()->vertexDataAsColoredPoint2D();
  for (const Corner& c : corners) {
    for (int i = 0; i < kSegments; ++i) {
      const qreal a0 = c.start + 0.5 * M_PI * i / kSegments, a1 = c.start + 0.5 * M_PI * (i + 1) / kSegments;
      // Inside the arc by half a pixel nothing is painted, outside by half a pixel all of it
      // (kept within the box).
      const auto at = [&](qreal angle, qreal distance, bool isX) {
        const qreal value = isX ? c.centreX + distance * std::cos(angle) : c.centreY + distance * std::sin(angle);
        return std::clamp(value, 0.0, isX ? w : h);
      };
      const qreal inX0 = at(a0, r - 0.5, true), inY0 = at(a0, r - 0.5, false);
      const qreal inX1 = at(a1, r - 0.5, true), inY1 = at(a1, r - 0.5, false);
      const qreal outX0 = at(a0, r + 0.5, true), outY0 = at(a0, r + 0.5, false);
      const qreal outX1 = at(a1, r + 0.5, true), outY1 = at(a1, r + 0.5, false);
      clear(v[0], inX0, inY0);
      solid(v[1], outX0, outY0);
      clear(v[2], inX1, inY1);
      clear(v[3], inX1, inY1);
      solid(v[4], outX0, outY0);
      solid(v[5], outX1, outY1);
      solid(v[6], c.cornerX, c.cornerY);
      solid(v[7], outX0, outY0);
      solid(v[8], outX1, outY1);
      v += kVerticesPerSegment;
    }
  }
  node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
  return node;
}
