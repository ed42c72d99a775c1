#pragma once
// Scrolling a focused item into view. Along the scrollable's axis, with `top` the item's leading
// edge measured from the start of the visible box, `extent` the item's size and `viewport` the
// visible box's size: the comfortable-zone rule leaves an item alone inside 20 %..80 % of the
// viewport (8 px of room), the centring rule one whose centre lies within half its size of the
// viewport's centre; otherwise the item is centred, or put 16 px from the start when centring
// would leave it closer than that.
#include <QtGlobal>
#include <optional>

class QQuickItem;

// The distance to scroll, or none when the item stays where it is.
std::optional<qreal> scrollIntoViewDelta(qreal top, qreal extent, qreal viewport, bool comfortableZone);

// After the current frame: scrolls the nearest enclosing Flickable (ListView, GridView) so
// that `item` follows the rule, animated over 200 ms and clamped to the content. Nothing when
// by then the item is gone, unfocused or without size, or has no sized scrollable around it.
void scrollIntoView(QQuickItem* item, bool comfortableZone);
