/*
 * Turns the latest performance sample into the two columns of labelled rows that the overlay
 * shows. Assigning a player builds a polling service whose samples replace stats_ and raise
 * statsChanged; the static section builders then lay out that stored sample afresh on every read.
 * The window contributes separately: its swapped frames go to whichever service exists at that
 * moment, so player and window can be set in either order.
 */
#include "screens/player/overlay/player_performance_overlay.h"

#include "mpv/player.h"
#include "screens/player/overlay/performance_stats_service.h"

#include <QQuickWindow>

namespace {

QVariantMap row(const char* label, const QString& value) {
  return {{"label", QString::fromLatin1(label)}, {"value", value}};
}

QVariantMap section(const char* title, int icon, const QVariantList& rows) {
  return {{"title", QString::fromLatin1(title)}, {"icon", icon}, {"rows", rows}};
}

}  // namespace

PlayerPerformanceOverlayController::PlayerPerformanceOverlayController(QObject* parent) : QObject(parent) {}

PlayerPerformanceOverlayController::~PlayerPerformanceOverlayController() {
  if (service_) service_->dispose();
}

void PlayerPerformanceOverlayController::setPlayer(Player* player) {
  if (player_ == player) return;
  player_ = player;
  if (service_) service_->dispose();
  service_.reset();
  // Drops the previous player's sample: until the new service delivers one, the rows are built
  // from a default-constructed PerformanceStats, and with a null player they stay that way.
  stats_ = PerformanceStats();
  if (player_) {
    // Each appearance starts afresh: new counters, new frame rate.
    service_ = std::make_unique<PerformanceStatsService>(player_);
    // Connected before polling starts, so that no sample is emitted unheard. The connection ends
    // with the service, so a replaced one can no longer write stats_.
    connect(service_.get(), &PerformanceStatsService::statsStream, this, [this](const PerformanceStats& stats) {
      stats_ = stats;
      emit statsChanged();
    });
    service_->startPolling();
  }
  emit playerChanged();
  emit statsChanged();
}

void PlayerPerformanceOverlayController::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  // Without this, frames of the former window would still be counted and raise the measured rate.
  if (window_) window_->disconnect(this);
  window_ = window;
  // frameSwapped comes from the render thread: queued to this thread.
  if (window_)
    connect(window_, &QQuickWindow::frameSwapped, this, [this] {
      // A queued frame can arrive after the player was cleared, so the service is looked up on
      // delivery and not when the frame was swapped.
      if (service_) service_->onFrame();
    }, Qt::QueuedConnection);
  emit windowChanged();
}

QVariantList PlayerPerformanceOverlayController::leftSections(const PerformanceStats& s) {
  QVariantList out;
  QVariantList video{row("Codec", s.videoCodecFormatted()), row("Resolution", s.resolution())};
  // A missing value and a zero are treated alike here: the row is left out instead of showing an
  // empty rate.
  if (s.videoFps.value_or(0) > 0) video << row("FPS", s.videoFpsFormatted());
  if (s.videoBitrate.value_or(0) > 0) video << row("Bitrate", s.videoBitrateFormatted());
  video << row("Decoder", s.hwdecFormatted());
  if (s.aspectName && !s.aspectName->isEmpty()) video << row("Aspect", *s.aspectName);
  if (s.rotate && *s.rotate != 0) video << row("Rotation", s.rotateFormatted());
  out << section("Video", 0xE04B, video);
  if (s.playerType == QLatin1String("mpv")) {
    QVariantList color{row("Pixel Fmt", PerformanceStats::text(s.pixelFormat))};
    // The hardware format gets a row only when it adds something: if both formats read "nv12", the
    // single "Pixel Fmt" row stands for both.
    if (s.hwPixelFormat && s.hwPixelFormat != s.pixelFormat) color << row("HW Fmt", *s.hwPixelFormat);
    color << row("Matrix", PerformanceStats::text(s.colorMatrix)) << row("Primaries", PerformanceStats::text(s.primaries))
          << row("Transfer", PerformanceStats::text(s.gamma));
    out << section("Color", 0xE40A, color);
  }
  // Peak luminance or MaxCLL opens the section; the other two values only add rows to it. A sample
  // with maxCll and maxFall gives two rows, one with maxFall alone gives no section.
  if (s.maxLuma || s.maxCll) {
    QVariantList hdr;
    if (s.maxLuma) hdr << row("Max Luma", s.maxLumaFormatted());
    if (s.minLuma) hdr << row("Min Luma", s.minLumaFormatted());
    if (s.maxCll) hdr << row("MaxCLL", s.maxCllFormatted());
    if (s.maxFall) hdr << row("MaxFALL", s.maxFallFormatted());
    out << section("HDR", 0xE3F1, hdr);
  }
  return out;
}

QVariantList PlayerPerformanceOverlayController::rightSections(const PerformanceStats& s) {
  const bool mpv = s.playerType == QLatin1String("mpv");
  QVariantList out;
  QVariantList audio;
  if (s.audioCodec) audio << row("Codec", *s.audioCodec);
  audio << row("Sample Rate", s.sampleRateFormatted()) << row("Channels", s.channelsFormatted());
  if (s.audioBitrate.value_or(0) > 0) audio << row("Bitrate", s.audioBitrateFormatted());
  out << section("Audio", 0xE050, audio);
  QVariantList performance;
  // For other player types this section shrinks to the dropped frames, and the buffer section
  // below to its duration.
  if (mpv)
    performance << row("Render FPS", s.actualFpsFormatted()) << row("Display FPS", s.displayFpsFormatted())
                << row("A/V Sync", s.avsyncFormatted());
  performance << row("Dropped", s.droppedFramesFormatted());
  out << section("Performance", 0xE9E4, performance);
  QVariantList buffer{row("Duration", s.cacheDurationFormatted())};
  if (mpv) buffer << row("Cache Used", s.cacheUsedFormatted()) << row("Speed", s.cacheSpeedFormatted());
  out << section("Buffer", 0xE322, buffer);
  out << section("App", 0xE5C3,
                 {row("Player", s.playerTypeFormatted()), row("Memory", s.appMemoryFormatted()),
                  row("UI FPS", s.uiFpsFormatted())});
  return out;
}
