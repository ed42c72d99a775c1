#pragma once
// A focused card as its user sees it, measured on the window's picture: the ring drawn whole
// around the card (nothing clips it, nothing lies over it) and the title's first letter clear
// inside it.
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <cmath>

// The ring drawn around `card`: the nearest "focusDecoration" beside the card or one of its
// holders.
inline QQuickItem* focusRingOf(QQuickItem* card) {
  for (QQuickItem* up = card ? card->parentItem() : nullptr; up; up = up->parentItem())
    for (QQuickItem* child : up->childItems())
      if (child->objectName() == QLatin1String("focusDecoration")) return child;
  return nullptr;
}

// What a user would see wrong with the focused `card` whose title is `title`; empty when
// nothing. The ring must be shown at its focused size and the page at rest.
inline QString focusedCardFaults(QQuickWindow* window, QQuickItem* card, QQuickItem* title) {
  QQuickItem* ring = focusRingOf(card);
  if (!ring || !title) return QStringLiteral("no ring or no title");
  QObject* pen = ring->property("border").value<QObject*>();
  const QColor ringColour = pen->property("color").value<QColor>();
  const qreal scale = ring->parentItem()->scale();
  const qreal penWidth = pen->property("width").toReal() * scale;
  const QRectF ringArea = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
  const QImage shot = window->grabWindow();
  const qreal dpr = window->devicePixelRatio();
  // The pixel that covers the point (x, y).
  const auto pixel = [&](qreal x, qreal y) {
    return shot.pixelColor(int(std::floor(x * dpr)), int(std::floor(y * dpr)));
  };
  const auto distance = [](const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
  };

  // Each side of the ring, along the middle of its pen away from the rounded corners.
  const qreal half = penWidth / 2;
  const qreal corner = 16;
  struct Side {
    const char* name;
    QPointF from, to;
  };
  const Side sides[] = {
      {"top", {ringArea.left() + corner, ringArea.top() + half}, {ringArea.right() - corner, ringArea.top() + half}},
      {"bottom", {ringArea.left() + corner, ringArea.bottom() - half}, {ringArea.right() - corner, ringArea.bottom() - half}},
      {"left", {ringArea.left() + half, ringArea.top() + corner}, {ringArea.left() + half, ringArea.bottom() - corner}},
      {"right", {ringArea.right() - half, ringArea.top() + corner}, {ringArea.right() - half, ringArea.bottom() - corner}},
  };
  for (const Side& side : sides)
    for (int step = 0; step <= 8; ++step) {
      const QPointF at = side.from + (side.to - side.from) * (step / 8.0);
      const QColor seen = pixel(at.x(), at.y());
      if (distance(seen, ringColour) > 60)
        return QStringLiteral("the ring's %1 side is not drawn at (%2, %3): %4 where %5")
            .arg(QLatin1String(side.name))
            .arg(at.x())
            .arg(at.y())
            .arg(seen.name(), ringColour.name());
    }

  // The title lies inside the ring, a gap from it; on the title's line the columns just inside
  // the ring are the page's colour and the first letter comes after them.
  const qreal inner = ringArea.left() + penWidth;
  const QRectF titleArea = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
  if (titleArea.left() < inner + 2 || titleArea.right() > ringArea.right() - penWidth - 2)
    return QStringLiteral("title from %1 to %2, ring inside %3 to %4")
        .arg(titleArea.left())
        .arg(titleArea.right())
        .arg(inner)
        .arg(ringArea.right() - penWidth);
  const QColor page = pixel(ringArea.center().x(), ringArea.bottom() - 8 * scale);  // under the texts: no ink
  const auto ink = [&](int column) {
    for (qreal y = titleArea.top() + titleArea.height() * 0.2; y < titleArea.bottom() - titleArea.height() * 0.2; y += 0.5)
      if (distance(pixel(column, y), page) > 60) return true;
    return false;
  };
  const int first = int(std::ceil(inner));
  for (int column = first + 1; column <= first + 2; ++column)
    if (ink(column)) return QStringLiteral("ink at column %1, just inside the ring").arg(column);
  for (int column = first + 3; column < int(titleArea.left() + 20); ++column)
    if (ink(column)) return QString();
  return QStringLiteral("the title's first letter is not drawn");
}
