/*
 * Holds the arithmetic and choices behind the controls: chapter targets, timeline geometry, volume
 * steps, labels, touch zones and track cycling. Nothing here touches the player; callers pass in
 * positions and lists and act on the returned value, where an empty optional or string can mean
 * there is nothing to do. TimelineKeySeek is the one part with memory: it keeps the last direction
 * and a repeat count, so a held key speeds up from call to call.
 */
#include "screens/player/controls/controls_rules.h"

#include "i18n/translations.h"
#include "utils/formatters.h"

#include <algorithm>
#include <cmath>

namespace controls {

qint64 chapterStartMs(const PlexChapter& chapter) { return chapter.startTimeOffset.value_or(0); }

// Takes the first match in list order, so the chapters must be sorted by start. The comparison is
// strict: exactly at a chapter's start, the next one is meant.
std::optional<int> nextChapterIndex(const QList<PlexChapter>& chapters, qint64 positionMs) {
  for (int i = 0; i < chapters.size(); ++i)
    if (chapterStartMs(chapters[i]) > positionMs) return i;
  return std::nullopt;
}

// A chapter counts only when it began more than 3 s ago. With starts at 0 and 60000, position
// 62000 gives the first chapter and 65000 the second, so a quick second press goes further back.
std::optional<int> previousChapterIndex(const QList<PlexChapter>& chapters, qint64 positionMs) {
  for (int i = int(chapters.size()) - 1; i >= 0; --i)
    if (chapterStartMs(chapters[i]) + 3000 < positionMs) return i;
  return std::nullopt;
}

std::optional<qint64> chapterSeekTarget(const QList<PlexChapter>& chapters, qint64 positionMs, bool forward) {
  if (forward) {
    if (const auto i = nextChapterIndex(chapters, positionMs)) return chapterStartMs(chapters[*i]);
    return std::nullopt;
  }
  if (const auto i = previousChapterIndex(chapters, positionMs)) return chapterStartMs(chapters[*i]);
  return 0;
}

int getReplayIcon(int seconds) {
  switch (seconds) {
    case 5: return 0xE05B;   // replay_5
    case 10: return 0xE059;  // replay_10
    case 30: return 0xE05A;  // replay_30
    default: return 0xE042;  // replay
  }
}

int getForwardIcon(int seconds) {
  switch (seconds) {
    case 5: return 0xE058;   // forward_5
    case 10: return 0xE056;  // forward_10
    case 30: return 0xE057;  // forward_30
    default: return 0xF57A;  // forward
  }
}

qint64 TimelineKeySeek::baseStepMs(qint64 durationMs) {
  // Half a percent of the duration, between 0.5 and 15 s: 20 minutes gives 6000 ms, while two
  // hours would give 36000 and is held to 15000.
  return qint64(std::clamp(double(durationMs) * 0.005, 500.0, 15000.0));
}

double TimelineKeySeek::factor(bool repeat, int n) {
  if (!repeat) return 1;
  if (n <= 5) return 1.5;
  if (n <= 15) return 3;
  if (n <= 30) return 6;
  return 10;
}

std::optional<qint64> TimelineKeySeek::step(Direction key, bool repeat, qint64 positionMs, qint64 durationMs) {
  if (durationMs < 1) return std::nullopt;
  // Changing direction starts the acceleration over.
  if (key != lastKey_) {
    lastKey_ = key;
    repeatCount_ = 0;
  }
  if (repeat) ++repeatCount_;
  // The product is capped again: a base of 15000 at factor 10 would be 150000 ms and becomes
  // 60000.
  const double step = std::clamp(double(baseStepMs(durationMs)) * factor(repeat, repeatCount_), 500.0, 60000.0);
  const qint64 delta = qint64(step);
  const qint64 target = key == Direction::right ? positionMs + delta : positionMs - delta;
  return std::clamp<qint64>(target, 0, durationMs);
}

double timelineX(double fraction, double width) {
  return fraction * (width - 2 * kTimelineInset) + kTimelineInset;
}

// When several sources apply, a drag wins over the pointer, and the pointer over the key preview.
std::optional<TimelineLabel> timelineLabel(qint64 durationMs, double width, std::optional<double> dragValueMs,
                                           std::optional<double> hoverX, bool keyPreview, qint64 positionMs) {
  if (durationMs < 1) return std::nullopt;
  const double d = double(durationMs);
  if (dragValueMs)
    return TimelineLabel{qint64(*dragValueMs), timelineX(std::clamp(*dragValueMs / d, 0.0, 1.0), width)};
  if (hoverX) {
    const double track = width - 2 * kTimelineInset;
    // A timeline no wider than its two insets has no track to divide by and reads as the start.
    const double f = track > 0 ? std::clamp((*hoverX - kTimelineInset) / track, 0.0, 1.0) : 0.0;
    // Only the time is held to the track; the label stays at the pointer, even over the inset.
    return TimelineLabel{qint64(std::llround(f * d)), *hoverX};
  }
  if (keyPreview)
    return TimelineLabel{positionMs, timelineX(std::clamp(double(positionMs) / d, 0.0, 1.0), width)};
  return std::nullopt;
}

double labelBoxLeft(double x, double width, bool withThumbnail) {
  const double box = withThumbnail ? 160 : 64;
  // A timeline narrower than the box pins it to the left edge.
  return std::max(0.0, std::min(x - box / 2, width - box));
}

QList<Span> bufferSpans(const QList<BufferRange>& ranges, qint64 durationMs) {
  QList<Span> spans;
  if (durationMs <= 0) return spans;
  const double d = double(durationMs);
  for (const BufferRange& range : ranges) {
    const double s = std::clamp(double(range.start.count()) / d, 0.0, 1.0);
    const double e = std::clamp(double(range.end.count()) / d, 0.0, 1.0);
    // Ranges that are empty, reversed or wholly outside the duration collapse to s >= e and are
    // dropped.
    if (s < e) spans.append({s, e});
  }
  return spans;
}

QList<double> chapterTickFractions(const QList<PlexChapter>& chapters, qint64 durationMs) {
  QList<double> ticks;
  if (durationMs == 0) return ticks;
  // A chapter at 0 gets no tick, nor does one without a start offset, which counts as 0.
  for (const PlexChapter& chapter : chapters)
    if (chapterStartMs(chapter) != 0) ticks.append(double(chapterStartMs(chapter)) / double(durationMs));
  return ticks;
}

QString endsAtText(qint64 positionMs, qint64 durationMs, const QDateTime& now) {
  const qint64 remaining = durationMs - positionMs;
  if (remaining / 1000 < 1) return {};
  return t().videoControls().endsAt(formatFinishTime(std::chrono::milliseconds(remaining), now));
}

QString remainingText(qint64 positionMs, qint64 durationMs, bool showFinishTime, const QDateTime& now) {
  // Negative while time remains: 60000 of 100000 gives -40000. Division truncates toward zero, so
  // in the last second the finish time is left out.
  const qint64 left = positionMs - durationMs;
  QString text = formatDurationTimestamp(std::chrono::milliseconds(left));
  if (showFinishTime && left / 1000 < 0)
    text += QStringLiteral(" · ") + formatFinishTime(std::chrono::milliseconds(-left), now);
  return text;
}

std::optional<double> volumeMarkLeft(int maxVolume) {
  if (maxVolume <= 100) return std::nullopt;
  // The 100 mark as a percentage of the scale, less 1: a maximum of 200 gives 49.
  return 100.0 / maxVolume * 100.0 - 1;
}

// Pixel deltas win when present. A wheel notch of 120 becomes -100, which wheelVolume turns into
// +5, the same step as stepVolume.
double wheelScrollDelta(double angleDeltaY, double pixelDeltaY) {
  if (pixelDeltaY != 0) return -pixelDeltaY;
  return -angleDeltaY / 120.0 * 100.0;
}

double wheelVolume(double current, double scrollDelta, int maxVolume) {
  return std::clamp(current - scrollDelta / 20.0, 0.0, double(maxVolume));
}

double stepVolume(double current, bool up, int maxVolume) {
  return std::clamp(current + (up ? 5.0 : -5.0), 0.0, double(maxVolume));
}

QString skipMarkerLabel(const PlexMarker& marker, bool hasNext, bool countdownRunning, int delaySeconds,
                        double progress) {
  QString label = marker.isCredits() ? (hasNext ? kNextEpisode : kSkipCredits) : kSkipIntro;
  if (countdownRunning) {
    // Rounded up, so a delay of 5 at progress 0.3 shows 4; at progress 1 the number disappears.
    const double left = std::ceil(delaySeconds - progress * delaySeconds);
    const int remaining = int(std::clamp(left, 0.0, double(std::max(delaySeconds, 0))));
    if (remaining > 0) label += QStringLiteral(" (") + QString::number(remaining) + QLatin1Char(')');
  }
  return label;
}

TouchZone touchZoneOf(double x, double y, double width, double height) {
  // The top and bottom bands are tested first, so their corners never skip. At width 1000 the skip
  // zones lie left of 350 and right of 650.
  if (y <= 0.15 * height || y >= 0.85 * height) return TouchZone::toggle;
  if (x < 0.35 * width) return TouchZone::skipBackward;
  if (x > width - 0.35 * width) return TouchZone::skipForward;
  return TouchZone::toggle;
}

// From the last track this goes to "no" with throughOff, otherwise round to the first; a single
// track that is already on then gives an empty string, meaning no change.
QString nextTrackId(const QStringList& ids, const QString& current, bool throughOff) {
  if (ids.isEmpty()) return {};
  const qsizetype at = ids.indexOf(current);
  if (at < 0) return ids.first();  // off, or a track no longer listed
  if (at + 1 < ids.size()) return ids[at + 1];
  if (throughOff) return QStringLiteral("no");
  return ids.size() > 1 ? ids.first() : QString();
}

QString toggledSubtitleId(const QStringList& ids, const QString& current, const QString& lastOn) {
  if (ids.contains(current)) return QStringLiteral("no");
  // The remembered track is used only while it is still listed; otherwise the first one is, or an
  // empty string when there are no tracks.
  if (ids.contains(lastOn)) return lastOn;
  return ids.value(0);
}

}  // namespace controls
