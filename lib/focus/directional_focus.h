#pragma once
// Directional focus traversal for arrows no view took: the nearest focus stop beyond the edge
// of the focused item in the pressed direction, preferring stops that overlap it on the other
// axis. Candidates are the focus stops (activeFocusOnTab, visible, enabled) inside the nearest
// focus region: the closest enclosing FocusScope. A region is never left unless it carries the
// property `focusRegionOpen: true`, which lets the search go on in the region around it.
#include <QList>
#include <QRectF>
#include <optional>

class QQuickItem;

enum class TraversalDirection { up, down, left, right };

std::optional<TraversalDirection> traversalDirectionOf(int key);

// Index into `candidates` of the stop to move to from `from`, or none.
std::optional<qsizetype> findDirectionalTarget(const QRectF& from, TraversalDirection direction,
                                               const QList<QRectF>& candidates);

// Moves active focus from `from` for the arrow `key`; answers whether focus moved.
bool moveFocusInDirection(QQuickItem* from, int key);
