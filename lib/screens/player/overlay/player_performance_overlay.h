#pragma once
// The performance overlay's controller: builds a PerformanceStatsService for its player when
// it has one, counts the window's rendered frames, and lays each sample out as the overlay's
// two columns of sections (which rows show follows the sample).
#include "screens/player/overlay/performance_stats.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>

#include <QtQml/qqmlregistration.h>

#include "mpv/player.h"
class PerformanceStatsService;
#include <QQuickWindow>

class PlayerPerformanceOverlayController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PerformanceOverlayModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  // Sections {title, icon, rows: [{label, value}]}.
  Q_PROPERTY(QVariantList leftSections READ leftSections NOTIFY statsChanged)
  Q_PROPERTY(QVariantList rightSections READ rightSections NOTIFY statsChanged)

 public:
  explicit PlayerPerformanceOverlayController(QObject* parent = nullptr);
  ~PlayerPerformanceOverlayController() override;

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  QVariantList leftSections() const { return leftSections(stats_); }
  QVariantList rightSections() const { return rightSections(stats_); }
  const PerformanceStats& stats() const { return stats_; }

  static QVariantList leftSections(const PerformanceStats& stats);
  static QVariantList rightSections(const PerformanceStats& stats);

 signals:
  void playerChanged();
  void windowChanged();
  void statsChanged();

 private:
  QPointer<Player> player_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<PerformanceStatsService> service_;
  PerformanceStats stats_;
};
