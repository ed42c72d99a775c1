/*
 * Reports the item's place in the window to the player and paints black until playback first
 * starts. Changes of geometry, scene, parent, pixel ratio or player all lead to
 * scheduleRectUpdate, which queues one updateRect; that sends the rectangle if it differs enough
 * from the last one sent. The player's restart signal sets firstPicture_, and the next paint then
 * removes the black node.
 */
#include "mpv/video_view.h"

#include "mpv/player.h"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <cmath>

Video::Video(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void Video::setPlayer(Player* player) {
  if (player_ == player) return;
  // The old player must no longer be able to clear the box. Disconnecting the empty connection of
  // the first call does nothing.
  disconnect(restartConnection_);
  player_ = player;
  if (player_) {
    // The first picture clears the black box; later restarts change nothing.
    restartConnection_ = connect(player_, &Player::playbackRestart, this, [this] {
      if (firstPicture_) return;
      firstPicture_ = true;
      update();
      emit firstPictureChanged();
    });
  }
  // A new player has been told no rectangle yet, so the next one must go out even if the item has
  // not moved.
  lastSent_.reset();
  scheduleRectUpdate();
  emit playerChanged();
}

bool Video::shouldSend(const QRectF& next, const std::optional<QRectF>& lastSent) {
  if (!lastSent) return true;
  // The comparison is with the last rectangle sent, not the last one seen, so small moves add up:
  // three steps of 0.4 make 1.2 and are sent.
  return std::abs(next.left() - lastSent->left()) >= 1.0 || std::abs(next.top() - lastSent->top()) >= 1.0 ||
         std::abs(next.width() - lastSent->width()) >= 1.0 || std::abs(next.height() - lastSent->height()) >= 1.0;
}

PhysicalVideoRect Video::toPhysical(const QRectF& logical, double ratio) {
  // The right and bottom edges are summed before scaling. With ratio 1.5, left 10.5 and width 100
  // give 15 (from 15.75) and 165 (from 165.75).
  auto scale = [ratio](double value) { return static_cast<int>(std::trunc(value * ratio)); };
  return {scale(logical.left()), scale(logical.top()), scale(logical.left() + logical.width()),
          scale(logical.top() + logical.height())};
}

void Video::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  scheduleRectUpdate();
}

void Video::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A screen with another scale moves the physical rectangle although the logical one stays.
  if (change == ItemSceneChange || change == ItemParentHasChanged || change == ItemDevicePixelRatioHasChanged)
    scheduleRectUpdate();
}

void Video::scheduleRectUpdate() {
  // After the current layout pass, once for any number of changes within it.
  if (updateScheduled_) return;
  updateScheduled_ = true;
  QMetaObject::invokeMethod(this, &Video::updateRect, Qt::QueuedConnection);
}

void Video::updateRect() {
  // Cleared before any early return, or no later change could schedule an update again.
  updateScheduled_ = false;
  if (!player_ || !window() || width() <= 0 || height() <= 0) return;
  const QPointF topLeft = mapToScene(QPointF(0, 0));
  const QRectF rect(topLeft, size());
  const double ratio = window()->effectiveDevicePixelRatio();
  // A new ratio is sent even for an unmoved rectangle, since the physical pixels differ.
  if (!shouldSend(rect, lastSent_) && ratio == lastRatio_) return;
  lastSent_ = rect;
  lastRatio_ = ratio;
  const PhysicalVideoRect physical = toPhysical(rect, ratio);
  player_->setVideoRect(physical.left, physical.top, physical.right, physical.bottom, ratio);
}

QSGNode* Video::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
  // Returning null after deleting the node leaves the item with nothing to paint. The update()
  // call in setPlayer is what brings the scene graph here.
  if (firstPicture_) {
    delete node;
    return nullptr;
  }
  auto* rect = static_cast<QSGRectangleNode*>(node);
  // The node is null on the first paint; afterwards the scene graph hands back the one returned
  // last time, and only its size is renewed.
  if (!rect) {
    rect = window()->createRectangleNode();
    rect->setColor(Qt::black);
  }
  rect->setRect(boundingRect());
  return rect;
}
