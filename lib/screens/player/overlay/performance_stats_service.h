#pragma once
// Polls the player every 500 ms for the performance overlay: the 29 properties requested
// together and awaited together, the process's resident memory (/proc/self/statm) and the UI
// frame rate counted over one-second windows of rendered frames. A failed fetch logs one
// warning and skips its sample; fetches are not serialised.
#include "screens/player/overlay/performance_stats.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class Clock;
class ClockTimer;
class Player;

class PerformanceStatsService : public QObject {
  Q_OBJECT
 public:
  explicit PerformanceStatsService(Player* player, Clock* clock = nullptr, QObject* parent = nullptr);
  ~PerformanceStatsService() override;

  void startPolling();
  void stopPolling();
  void dispose();
  bool isPolling() const { return static_cast<bool>(timer_); }

  // Called for every rendered frame of the window.
  void onFrame();
  std::optional<double> uiFps() const { return uiFps_; }
  const QString& playerType() const { return playerType_; }

  QCoro::Task<> fetchStats();
  // Resident memory of this process in bytes; none when it cannot be read.
  static std::optional<qint64> residentMemory();

 signals:
  void statsStream(const PerformanceStats& stats);

 private:
  void startFpsTracking();

  QPointer<Player> player_;
  Clock* clock_;
  std::unique_ptr<ClockTimer> timer_;
  int frames_ = 0;
  qint64 windowStartMs_ = 0;
  std::optional<double> uiFps_;
  QString playerType_ = QStringLiteral("unknown");
  bool disposed_ = false;
};
