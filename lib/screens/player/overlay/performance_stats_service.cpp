/*
 * Samples the player every 500 ms while polling and emits each result as a PerformanceStats. The
 * UI frame rate comes in separately: onFrame() counts frames over windows of at least a second,
 * and each sample carries the last finished figure. startPolling() can be called again to restart,
 * while dispose() also silences a sample still under way.
 */
#include "screens/player/overlay/performance_stats_service.h"

#include "mpv/player.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/failure_text.h"

#include <QFile>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

PerformanceStatsService::PerformanceStatsService(Player* player, Clock* clock, QObject* parent)
    : QObject(parent), player_(player), clock_(clock ? clock : &Clock::system()), windowStartMs_(clock_->nowMs()) {
  qRegisterMetaType<PerformanceStats>();
}

PerformanceStatsService::~PerformanceStatsService() = default;

void PerformanceStatsService::startPolling() {
  // The old timer goes first, so a second start can't leave two of them polling.
  timer_.reset();
  startFpsTracking();
  fetchStats();
  timer_ = clock_->startPeriodic(500ms, [this] { fetchStats(); });
}

void PerformanceStatsService::stopPolling() { timer_.reset(); }

void PerformanceStatsService::dispose() {
  stopPolling();
  // Stopping the timer doesn't end a fetch that is waiting for answers; this flag makes it drop
  // its result.
  disposed_ = true;
}

void PerformanceStatsService::startFpsTracking() {
  frames_ = 0;
  windowStartMs_ = clock_->nowMs();
}

void PerformanceStatsService::onFrame() {
  ++frames_;
  const qint64 now = clock_->nowMs();
  const qint64 elapsed = now - windowStartMs_;
  if (elapsed < 1000) return;
  // Divides by the real window length: 61 frames in 1016 ms give about 60.04.
  uiFps_ = double(frames_) * 1000.0 / double(elapsed);
  frames_ = 0;
  windowStartMs_ = now;
}

std::optional<qint64> PerformanceStatsService::residentMemory() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
  bool ok = false;
  // The second field of statm is the resident size in pages: 25600 pages of 4096 bytes are
  // 104857600 bytes.
  const qint64 pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
  if (!ok) return std::nullopt;
  return pages * qint64(::sysconf(_SC_PAGESIZE));
}

QCoro::Task<> PerformanceStatsService::fetchStats() {
  QPointer<PerformanceStatsService> self(this);
  if (playerType_ == QLatin1String("unknown")) playerType_ = QStringLiteral("mpv");
  try {
    QPointer<Player> player = player_;
    if (!player) throw std::runtime_error("Player has been disposed");
    // All requests go out before the first answer is awaited.
    std::vector<QCoro::Task<std::optional<QString>>> requests;
    const QStringList& names = PerformanceStats::propertyNames();
    requests.reserve(size_t(names.size()));
    for (const QString& name : names) requests.push_back(player->getProperty(name));
    QHash<QString, std::optional<QString>> values;
    for (int i = 0; i < names.size(); ++i) values.insert(names[i], co_await std::move(requests[size_t(i)]));
    // The service may have been destroyed during the awaits, so `self` must be tested before the
    // member is read.
    if (!self || disposed_) co_return;
    emit statsStream(PerformanceStats::fromProperties(values, residentMemory(), uiFps_));
  } catch (...) {
    if (self) appLogger().w(QStringLiteral("Failed to fetch performance stats"), currentFailureText());
  }
}
