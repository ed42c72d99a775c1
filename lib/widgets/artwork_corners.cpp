#include "widgets/artwork_corners.h"

#include <QSGGeometryNode>
#include <QQuickWindow>
#include <QSGVertexColorMaterial>
#include <algorithm>
#include <cmath>

namespace {
// The arc's chords stay within this many device pixels of the circle: finer than the soft edge.
constexpr qreal kMaxChordGap = 0.05;

// Segments per quarter circle of `radius` device pixels.
int segmentsFor(qreal radius) {
  if (radius <= kMaxChordGap) return 1;
  const qreal step = 2 * std::acos(1 - kMaxChordGap / radius);
  return std::clamp(int(std::ceil(0.5 * M_PI / step)), 1, 16);
}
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

// Each corner is a few dozen shared points: the corner itself and two arcs, half a pixel inside
// the circle (clear) and half a pixel outside (solid). One indexed triangle strip runs along
// each soft edge, then fans from the corner to the outer arc, the parts joined by empty
// triangles. Strips, as rectangles are drawn: the renderer then draws the corners with the
// pipeline it holds for them, where triangles would cost one more, and grids re-upload little
// whenever their batches are rebuilt.
QSGNode* ArtworkCorners::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const qreal w = width(), h = height();
  const qreal r = std::min({radius_, w / 2, h / 2});
  if (r <= 0 || color_.alpha() == 0) {
    delete old;
    return nullptr;
  }
  const int segments = segmentsFor(r * (window() ? window()->effectiveDevicePixelRatio() : 1.0));
  const int pointsPerCorner = 1 + 2 * (segments + 1);
  auto* node = static_cast<QSGGeometryNode*>(old);
  if (!node) {
    node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
  }
  QSGGeometry* geometry = node->geometry();
  // Per corner: the edge (2 per point pair), a join, the fan (the corner before each outer point
  // but the first); a join between corners.
  const int indicesPerCorner = 2 * (segments + 1) + 2 + 2 * segments + 1;
  if (geometry->vertexCount() != 4 * pointsPerCorner)
    geometry->allocate(4 * pointsPerCorner, 4 * indicesPerCorner + 3 * 2);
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
  QSGGeometry::ColoredPoint2D* v = geometry->vertexDataAsColoredPoint2D();
  quint16* index = geometry->indexDataAsUShort();
  int base = 0;
  for (const Corner& c : corners) {
    // Points: the corner, then inside and outside the arc by half a pixel, alternating (kept
    // within the box).
    solid(v[0], c.cornerX, c.cornerY);
    for (int i = 0; i <= segments; ++i) {
      const qreal angle = c.start + 0.5 * M_PI * i / segments;
      const auto at = [&](qreal distance, bool isX) {
        const qreal value = isX ? c.centreX + distance * std::cos(angle) : c.centreY + distance * std::sin(angle);
        return std::clamp(value, 0.0, isX ? w : h);
      };
      clear(v[1 + 2 * i], at(r - 0.5, true), at(r - 0.5, false));
      solid(v[2 + 2 * i], at(r + 0.5, true), at(r + 0.5, false));
    }
    const auto inner = [&](int i) { return quint16(base + 1 + 2 * i); };
    const auto outer = [&](int i) { return quint16(base + 2 + 2 * i); };
    // Joined to the corner before by repeating its last index and this one's first.
    if (base > 0) {
      const quint16 last = index[-1];
      *index++ = last;
      *index++ = inner(0);
    }
    for (int i = 0; i <= segments; ++i) {
      *index++ = inner(i);
      *index++ = outer(i);
    }
    *index++ = outer(segments);
    *index++ = outer(0);
    *index++ = outer(0);
    for (int i = 1; i <= segments; ++i) {
      *index++ = quint16(base);
      *index++ = outer(i);
    }
    v += pointsPerCorner;
    base += pointsPerCorner;
  }
  Q_ASSERT(index == geometry->indexDataAsUShort() + geometry->indexCount());
  node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
  return node;
}
