#pragma once
// The area of the window where the native picture shows: it tells the player where that
// area lies (physical pixels of the window's content) after every layout change, stays
// black until the player's first picture, then clear so the picture below shows through.
// Its QML children (the controls) are drawn above.
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <optional>

#include <QtQml/qqmlregistration.h>

class Player;

// A rectangle in whole physical pixels, as the host takes it.
struct PhysicalVideoRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PhysicalVideoRect&) const = default;
};

class Video : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(bool firstPicture READ firstPicture NOTIFY firstPictureChanged)

 public:
  explicit Video(QQuickItem* parent = nullptr);

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  bool firstPicture() const { return firstPicture_; }

  // Whether a rectangle (logical pixels) differs enough from the last one sent: the first
  // always does; later ones when an edge or the size moved by 1 logical pixel or more.
  static bool shouldSend(const QRectF& next, const std::optional<QRectF>& lastSent);
  // Logical pixels times the ratio, each edge truncated toward zero.
  static PhysicalVideoRect toPhysical(const QRectF& logical, double ratio);

 signals:
  void playerChanged();
  void firstPictureChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

 private:
  void scheduleRectUpdate();
  void updateRect();

  QPointer<Player> player_;
  QMetaObject::Connection restartConnection_;
  bool firstPicture_ = false;
  bool updateScheduled_ = false;
  std::optional<QRectF> lastSent_;
  double lastRatio_ = 0;
};
