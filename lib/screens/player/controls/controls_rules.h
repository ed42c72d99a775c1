#pragma once
// The arithmetic of the player controls, kept apart from views and timers so each rule can be
// checked with a table: chapter stepping, the timeline's key seek, its floating label, ticks
// and buffered spans, the volume slider, the ends-at and remaining texts, the skip button's
// label and the tap zones of the picture. Times are whole milliseconds.
#include "models/plex_playback_extras.h"
#include "mpv/player_state.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace controls {

// A chapter's start in ms (0 when the server gave none).
qint64 chapterStartMs(const PlexChapter& chapter);
// The first chapter in list order that starts after `positionMs`.
std::optional<int> nextChapterIndex(const QList<PlexChapter>& chapters, qint64 positionMs);
// Walking from the last chapter back, the first whose start plus 3 s lies before `positionMs`:
// within 3 s of a chapter's start "previous" names the chapter before it.
std::optional<int> previousChapterIndex(const QList<PlexChapter>& chapters, qint64 positionMs);
// Where a chapter step goes: forward the next chapter (none when there is none), backward the
// previous chapter or else the start. Chapters must not be empty.
std::optional<qint64> chapterSeekTarget(const QList<PlexChapter>& chapters, qint64 positionMs, bool forward);

// The skip glyphs for a step in seconds: numbered for 5, 10 and 30, generic otherwise.
int getReplayIcon(int seconds);
int getForwardIcon(int seconds);

// Arrow-key seeking on the focused timeline: a base step of 0.5 % of the item (0.5 s to 15 s)
// that grows with the number of repeats of the held key.
class TimelineKeySeek {
 public:
  enum class Direction { none, left, right };
  // The seek target of one key-down or key-repeat, or none when nothing is to be sought.
  std::optional<qint64> step(Direction key, bool repeat, qint64 positionMs, qint64 durationMs);
  void reset() {
    lastKey_ = Direction::none;
    repeatCount_ = 0;
  }
  int repeatCount() const { return repeatCount_; }

  static qint64 baseStepMs(qint64 durationMs);
  static double factor(bool repeat, int repeatCount);

 private:
  Direction lastKey_ = Direction::none;
  int repeatCount_ = 0;
};

// The track of the timeline is inset by this much on both sides.
inline constexpr double kTimelineInset = 24;

struct TimelineLabel {
  qint64 timeMs = 0;
  double x = 0;  // the label's centre in the timeline
};
// The floating label: the drag value wins over the hover point, which wins over a key-seek
// preview at the position. None for an item without duration.
std::optional<TimelineLabel> timelineLabel(qint64 durationMs, double width, std::optional<double> dragValueMs,
                                           std::optional<double> hoverX, bool keyPreview, qint64 positionMs);
// The x of a fraction of the item on the inset track.
double timelineX(double fraction, double width);
// The left edge of the label box (160 px with a thumbnail, else 64), kept inside the timeline.
double labelBoxLeft(double x, double width, bool withThumbnail);

struct Span {
  double start = 0;  // fractions of the painted width
  double end = 0;
};
// The buffered ranges as fractions of the item; empty or reversed ranges paint nothing.
QList<Span> bufferSpans(const QList<BufferRange>& ranges, qint64 durationMs);
// The chapter ticks as fractions of the item; a chapter at the start gets none.
QList<double> chapterTickFractions(const QList<PlexChapter>& chapters, qint64 durationMs);

// The ends-at text of the desktop bar: empty below one whole second left.
QString endsAtText(qint64 positionMs, qint64 durationMs, const QDateTime& now = QDateTime::currentDateTime());
// The remaining time ("-30:00"), with the finish time appended when asked for and at least
// one whole second is left.
QString remainingText(qint64 positionMs, qint64 durationMs, bool showFinishTime,
                      const QDateTime& now = QDateTime::currentDateTime());

// The volume slider: the 100 % mark's left edge on a 100 px slider (none up to 100 %).
std::optional<double> volumeMarkLeft(int maxVolume);
// A wheel event as a scroll distance in logical pixels, positive downwards: a touchpad's pixel
// delta as it is, a wheel's notch (120 eighths of a degree) as 100 px.
double wheelScrollDelta(double angleDeltaY, double pixelDeltaY);
// The volume after scrolling by `scrollDelta` (positive downwards): up raises it by a twentieth
// of the distance (100 px is 5 points), clamped to 0..max.
double wheelVolume(double current, double scrollDelta, int maxVolume);
// One arrow step of ±5 in adjust mode, clamped to 0..max.
double stepVolume(double current, bool up, int maxVolume);

// The skip button's text: the marker's name and, while a countdown runs, the seconds left.
QString skipMarkerLabel(const PlexMarker& marker, bool hasNext, bool countdownRunning, int delaySeconds,
                        double progress);
// The fixed names of the skip button, the same in every language.
inline const QString kSkipIntro = QStringLiteral("Skip Intro");
inline const QString kSkipCredits = QStringLiteral("Skip Credits");
inline const QString kNextEpisode = QStringLiteral("Next Episode");

// Where a tap on the shown control layer of a touch layout lands.
enum class TouchZone { toggle, skipBackward, skipForward };
TouchZone touchZoneOf(double x, double y, double width, double height);

// The track the track hot keys move to, by id ("no": subtitles off), over the item's tracks in
// list order. Next: the track after the current one; subtitles go through "off" after the last,
// audio wraps round. Toggle: off while on, else the track on last (the first when none).
// Empty when there is no track to go to.
QString nextTrackId(const QStringList& ids, const QString& current, bool throughOff);
QString toggledSubtitleId(const QStringList& ids, const QString& current, const QString& lastOn);

}  // namespace controls
