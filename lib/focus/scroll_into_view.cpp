/*
 * Brings a focused item into the visible part of the scrollable around it, after the next frame.
 * The deferred callback finds the scrollable, picks its axis, measures the item along it and asks
 * scrollIntoViewDelta for a distance. That distance is added to the current offset, clamped to the
 * content and animated; when there is none, nothing scrolls.
 */
#include "focus/scroll_into_view.h"

#include "focus/post_frame.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <cmath>

std::optional<qreal> scrollIntoViewDelta(qreal top, qreal extent, qreal viewport, bool comfortableZone) {
  constexpr qreal kRoom = 8;
  if (comfortableZone) {
    if (top - kRoom >= 0.2 * viewport && top + extent + kRoom <= 0.8 * viewport) return std::nullopt;
  }
  qreal delta = top + extent / 2 - viewport / 2;
  if (!comfortableZone && std::abs(delta) < extent / 2) return std::nullopt;
  // Centring puts the item's start at (viewport - extent) / 2; when that is under 16 px, the start
  // goes to 16 px instead. With top 300, extent 780 and viewport 800, delta is 290, which would
  // leave 10 px, so it becomes 284.
  if ((top - kRoom) - delta < kRoom) delta = top - 2 * kRoom;
  return delta;
}

namespace {
// The nearest ancestor that scrolls its content (a Flickable or a view built on one).
QQuickItem* enclosingScrollable(QQuickItem* item) {
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (p->inherits("QQuickFlickable")) return p;
  }
  return nullptr;
}

bool scrollsHorizontally(QQuickItem* flickable) {
  const QVariant orientation = flickable->property("orientation");
  if (flickable->inherits("QQuickListView") && orientation.isValid()) return orientation.toInt() == Qt::Horizontal;
  const int direction = flickable->property("flickableDirection").toInt();
  // Flickable.HorizontalFlick is 1; AutoFlickDirection (0) follows the content's size.
  if (direction == 1) return true;
  // Content that overflows both ways, or neither, counts as vertical.
  if (direction == 0)
    return flickable->property("contentWidth").toReal() > flickable->width() &&
           flickable->property("contentHeight").toReal() <= flickable->height();
  return false;
}
}  // namespace

void scrollIntoView(QQuickItem* item, bool comfortableZone) {
  QPointer<QQuickItem> guard(item);
  afterNextFrame(item, [guard, comfortableZone] {
    QQuickItem* target = guard.data();
    if (!target || !target->hasActiveFocus() || target->width() <= 0 || target->height() <= 0) return;
    QQuickItem* flick = enclosingScrollable(target);
    if (!flick || flick->width() <= 0 || flick->height() <= 0) return;
    const bool horizontal = scrollsHorizontally(flick);
    // Relative to the visible box, not the content, so the result is a change to add to the
    // current offset.
    const QPointF at = target->mapToItem(flick, QPointF(0, 0));
    const qreal top = horizontal ? at.x() : at.y();
    const qreal extent = horizontal ? target->width() : target->height();
    const qreal viewport = horizontal ? flick->width() : flick->height();
    const std::optional<qreal> delta = scrollIntoViewDelta(top, extent, viewport, comfortableZone);
    if (!delta) return;
    const char* offsetName = horizontal ? "contentX" : "contentY";
    const qreal origin = flick->property(horizontal ? "originX" : "originY").toReal();
    const qreal content = flick->property(horizontal ? "contentWidth" : "contentHeight").toReal();
    const qreal minOffset = origin;
    // Content shorter than the viewport would put this bound below minOffset, which std::clamp
    // does not allow.
    const qreal maxOffset = std::max(minOffset, origin + content - viewport);
    const qreal current = flick->property(offsetName).toReal();
    const qreal to = std::clamp(current + *delta, minOffset, maxOffset);
    // qFuzzyCompare is of no use near zero, hence the 1 on both sides.
    if (qFuzzyCompare(to + 1, current + 1)) return;
    auto* animation = new QPropertyAnimation(flick, offsetName, flick);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(current);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}
