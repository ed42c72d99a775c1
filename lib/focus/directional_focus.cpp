#include "focus/directional_focus.h"

#include <QQuickItem>
#include <cmath>
#include <limits>

std::optional<TraversalDirection> traversalDirectionOf(int key) {
  switch (key) {
    case Qt::Key_Up: return TraversalDirection::up;
    case Qt::Key_Down: return TraversalDirection::down;
    case Qt::Key_Left: return TraversalDirection::left;
    case Qt::Key_Right: return TraversalDirection::right;
    default: return std::nullopt;
  }
}

namespace {
constexpr qreal kTolerance = 1;  // rounding of laid-out edges

// Distance from `from`'s edge to `c` along the direction; negative when `c` is not beyond it.
qreal primaryGap(const QRectF& from, const QRectF& c, TraversalDirection d) {
  switch (d) {
    case TraversalDirection::up: return from.top() - c.bottom();
    case TraversalDirection::down: return c.top() - from.bottom();
    case TraversalDirection::left: return from.left() - c.right();
    case TraversalDirection::right: return c.left() - from.right();
  }
  return -1;
}

// Gap on the other axis; 0 when the two overlap there.
qreal crossGap(const QRectF& from, const QRectF& c, TraversalDirection d) {
  const bool vertical = d == TraversalDirection::up || d == TraversalDirection::down;
  const qreal a0 = vertical ? from.left() : from.top(), a1 = vertical ? from.right() : from.bottom();
  const qreal b0 = vertical ? c.left() : c.top(), b1 = vertical ? c.right() : c.bottom();
  if (b1 <= a0) return a0 - b1;
  if (b0 >= a1) return b0 - a1;
  return 0;
}

qreal crossCentreDistance(const QRectF& from, const QRectF& c, TraversalDirection d) {
  const bool vertical = d == TraversalDirection::up || d == TraversalDirection::down;
  return vertical ? std::abs(from.center().x() - c.center().x()) : std::abs(from.center().y() - c.center().y());
}
}  // namespace

std::optional<qsizetype> findDirectionalTarget(const QRectF& from, TraversalDirection direction,
                                               const QList<QRectF>& candidates) {
  std::optional<qsizetype> best;
  // Overlapping stops first, then the nearest along the direction, then the best aligned.
  auto key = [&](const QRectF& c) {
    const qreal primary = std::max<qreal>(0, primaryGap(from, c, direction));
    const qreal cross = crossGap(from, c, direction);
    return std::make_tuple(cross > 0, cross > 0 ? std::hypot(primary, cross) : primary,
                           crossCentreDistance(from, c, direction));
  };
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const QRectF& c = candidates[i];
    if (c.isEmpty() || primaryGap(from, c, direction) < -kTolerance) continue;
    if (!best || key(c) < key(candidates[*best])) best = i;
  }
  return best;
}

namespace {
QQuickItem* regionOf(QQuickItem* item) {
  for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
    if (p->isFocusScope()) return p;
  }
  return nullptr;
}

bool isInside(QQuickItem* item, QQuickItem* ancestor) {
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (p == ancestor) return true;
  return false;
}

void collectStops(QQuickItem* item, QQuickItem* from, QList<QQuickItem*>& out) {
  // A positioner whose children just came has not placed them yet (that waits for the frame):
  // lay it out now, or the new children would all count at its origin.
  item->ensurePolished();
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible() || !child->isEnabled()) continue;
    if (child == from || isInside(from, child)) {
      collectStops(child, from, out);
      continue;
    }
    if (child->activeFocusOnTab()) {
      out.append(child);
      continue;
    }
    collectStops(child, from, out);
  }
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The part of `item` its clipping boxes let show (an opening group, say), up to the region.
// Scrolling views are left out: what they hide is reached by moving focus into it.
QRectF shownRect(QQuickItem* item, QQuickItem* region) {
  QRectF rect = sceneRect(item);
  for (QQuickItem* p = item->parentItem(); p && p != region; p = p->parentItem())
    if (p->clip() && !p->inherits("QQuickFlickable"))
      rect = rect.intersected(sceneRect(p));
  return rect;
}
}  // namespace

bool moveFocusInDirection(QQuickItem* from, int key) {
  const std::optional<TraversalDirection> direction = traversalDirectionOf(key);
  if (!from || !direction) return false;
  // The focus stop that holds focus: the innermost item marked as one, else the item itself.
  QQuickItem* origin = from;
  for (QQuickItem* p = from; p; p = p->parentItem())
    if (p->activeFocusOnTab()) {
      origin = p;
      break;
    }
  for (QQuickItem* region = regionOf(origin); region; region = regionOf(region)) {
    QList<QQuickItem*> stops;
    collectStops(region, origin, stops);
    // Measured once the region is laid out.
    QRectF rect = shownRect(origin, region);
    if (rect.isEmpty()) rect = sceneRect(origin);
    QList<QRectF> rects;
    rects.reserve(stops.size());
    for (QQuickItem* stop : stops) rects.append(shownRect(stop, region));
    if (const auto index = findDirectionalTarget(rect, *direction, rects)) {
      stops[*index]->forceActiveFocus(Qt::OtherFocusReason);
      return true;
    }
    if (!region->property("focusRegionOpen").toBool()) return false;
  }
  return false;
}
