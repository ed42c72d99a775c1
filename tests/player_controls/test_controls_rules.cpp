// The arithmetic of the player controls, case by case: chapter stepping and its labels, the
// timeline's key seek and floating label, ticks and buffered spans, the time texts, the
// volume slider, the skip button's label, the touch zones and the seek throttle.
#include "manual_clock.h"
#include "screens/player/controls/controls_rules.h"
#include "screens/player/controls/controls_timers.h"
#include "utils/formatters.h"

#include <QTest>

using namespace controls;
using namespace std::chrono_literals;
using testing_support::ManualClock;

namespace {
// Builds chapters in the order given, so a test can pass them unsorted. A nullopt entry leaves
// that chapter without a start time.
QList<PlexChapter> chaptersAt(std::initializer_list<std::optional<qint64>> starts) {
  QList<PlexChapter> list;
  int i = 0;
  for (const auto& s : starts) {
    PlexChapter c;
    c.index = i;
    c.startTimeOffset = s;
    // The counter moves on only here, after the index has been set from it, so index and title
    // agree: the first chapter is index 0 and "C0".
    c.title = QStringLiteral("C%1").arg(i++);
    list << c;
  }
  return list;
}
}  // namespace

// Qt Test runs a slot ending in _data first, then the slot of the same name once per row. The
// tables hold -1 where the rules return no value, and the test slots turn an empty optional into
// -1 before comparing.
class TestControlsRules : public QObject {
  Q_OBJECT
 private slots:
  void chapterSteps_data();
  void chapterSteps();
  void keySeekSteps_data();
  void keySeekSteps();
  void keySeekRepeatCountRestarts();
  void skipIcons();
  void floatingLabel_data();
  void floatingLabel();
  void labelBoxStaysInsideTheTimeline();
  void ticksAndBufferedSpans();
  void timeTexts();
  void volumeSlider();
  void skipButtonLabel_data();
  void skipButtonLabel();
  void touchZones_data();
  void touchZones();
  void trackHotKeys_data();
  void trackHotKeys();
  void seekThrottleSeeksOnBothEdges();
};

// Values are streamed into a row in column order and must have exactly the column's type, hence
// the qint64(...) around plain numbers.
void TestControlsRules::chapterSteps_data() {
  QTest::addColumn<QList<PlexChapter>>("chapters");
  QTest::addColumn<qint64>("position");
  QTest::addColumn<qint64>("forward");   // -1: none
  QTest::addColumn<qint64>("backward");
  const auto three = chaptersAt({0, 60000, 120000});
  // 60 + 3 = 63 is not below 62: "previous" names the chapter at 0.
  QTest::newRow("62 s") << three << qint64(62000) << qint64(120000) << qint64(0);
  // 60 + 3 = 63 is below 64, so "previous" restarts the current chapter instead of leaving it.
  QTest::newRow("64 s") << three << qint64(64000) << qint64(120000) << qint64(60000);
  // 120000 + 3000 = 123000 is still ahead of 122900, so "previous" goes one chapter further back.
  // No later chapter exists, so there is no forward target.
  QTest::newRow("2.9 s into chapter 3") << three << qint64(122900) << qint64(-1) << qint64(60000);
  QTest::newRow("3.1 s into chapter 3") << three << qint64(123100) << qint64(-1) << qint64(120000);
  // A chapter starting exactly at the position does not count as ahead, otherwise forward would
  // give 120000 here.
  QTest::newRow("at the last start") << three << qint64(120000) << qint64(-1) << qint64(60000);
  // No chapter is 3 s old yet (5000 + 3000 = 8000), so "previous" falls back to 0, not to the
  // first chapter's start at 5000.
  QTest::newRow("before the first start + 3 s") << chaptersAt({5000, 60000}) << qint64(7000) << qint64(60000)
                                                 << qint64(0);
  QTest::newRow("missing start counts as 0") << chaptersAt({std::nullopt, 30000}) << qint64(10000) << qint64(30000)
                                             << qint64(0);
  // Server order is walked as it is, not sorted.
  QTest::newRow("unsorted") << chaptersAt({0, 90000, 30000}) << qint64(10000) << qint64(90000) << qint64(0);
}

void TestControlsRules::chapterSteps() {
  QFETCH(QList<PlexChapter>, chapters);
  QFETCH(qint64, position);
  QFETCH(qint64, forward);
  QFETCH(qint64, backward);
  QCOMPARE(chapterSeekTarget(chapters, position, true).value_or(-1), forward);
  QCOMPARE(chapterSeekTarget(chapters, position, false).value_or(-1), backward);
  // The buttons' labels follow the same rules.
  const auto next = nextChapterIndex(chapters, position);
  // The index and the seek target come from separate functions. Comparing the indexed chapter's
  // start with the same column catches a label that names a different chapter from the one the
  // button seeks to.
  QCOMPARE(next ? chapterStartMs(chapters[*next]) : -1, forward);
}

// The rows sit on both sides of each change in step size. For a 2 h item the 15 s step grows to
// 1.5 times at repeat 1, to 3 times at repeat 6, and stops at 60 s from repeat 16.
void TestControlsRules::keySeekSteps_data() {
  QTest::addColumn<qint64>("duration");
  QTest::addColumn<qint64>("position");
  QTest::addColumn<int>("repeats");  // key-repeats before the measured event (0: the key-down)
  QTest::addColumn<bool>("right");
  QTest::addColumn<qint64>("target");
  const qint64 twoHours = 7200000, mid = 3600000;
  QTest::newRow("2 h, key-down: 15 s") << twoHours << mid << 0 << true << mid + 15000;
  QTest::newRow("2 h, repeat 1: 22.5 s") << twoHours << mid << 1 << true << mid + 22500;
  QTest::newRow("2 h, repeat 5: 22.5 s") << twoHours << mid << 5 << true << mid + 22500;
  QTest::newRow("2 h, repeat 6: 45 s") << twoHours << mid << 6 << true << mid + 45000;
  QTest::newRow("2 h, repeat 15: 45 s") << twoHours << mid << 15 << true << mid + 45000;
  QTest::newRow("2 h, repeat 16: 60 s cap") << twoHours << mid << 16 << true << mid + 60000;
  QTest::newRow("2 h, repeat 40: 60 s cap") << twoHours << mid << 40 << false << mid - 60000;
  QTest::newRow("60 s item: 0.5 s") << qint64(60000) << qint64(30000) << 0 << true << qint64(30500);
  // 3000 - 15000 would be negative, so the target is held at 0. The next row does the same at the
  // other end: 7196000 + 15000 is held at 7200000.
  QTest::newRow("left at 3 s lands on 0") << twoHours << qint64(3000) << 0 << false << qint64(0);
  QTest::newRow("right near the end lands on the end") << twoHours << twoHours - 4000 << 0 << true << twoHours;
}

// The position stays the same through all the repeats, so the final result measures the last step
// alone and not the sum of the steps. A new TimelineKeySeek per row keeps the count of one row out
// of the next.
void TestControlsRules::keySeekSteps() {
  QFETCH(qint64, duration);
  QFETCH(qint64, position);
  QFETCH(int, repeats);
  QFETCH(bool, right);
  QFETCH(qint64, target);
  TimelineKeySeek seek;
  const auto key = right ? TimelineKeySeek::Direction::right : TimelineKeySeek::Direction::left;
  std::optional<qint64> result = seek.step(key, false, position, duration);
  for (int i = 0; i < repeats; ++i) result = seek.step(key, true, position, duration);
  QCOMPARE(result.value_or(-1), target);
}

void TestControlsRules::keySeekRepeatCountRestarts() {
  TimelineKeySeek seek;
  const auto right = TimelineKeySeek::Direction::right, left = TimelineKeySeek::Direction::left;
  seek.step(right, false, 0, 7200000);
  // The key-down before this loop is not counted as a repeat, so seven repeats give 7 and not 8.
  for (int i = 0; i < 7; ++i) seek.step(right, true, 0, 7200000);
  QCOMPARE(seek.repeatCount(), 7);
  // Changing the arrow starts the count again.
  QCOMPARE(seek.step(left, true, 100000, 7200000).value_or(-1), 100000 - 22500);
  // The left arrow came in as a repeat, yet it counts as the first one and moves by the 22.5 s of
  // repeat 1, not by the 45 s that an eighth repeat would give.
  QCOMPARE(seek.repeatCount(), 1);
  // No duration: nothing to seek.
  QVERIFY(!seek.step(left, false, 0, 0));
}

void TestControlsRules::skipIcons() {
  QCOMPARE(getReplayIcon(10), 0xE059);
  QCOMPARE(getForwardIcon(30), 0xE057);
  QCOMPARE(getReplayIcon(5), 0xE05B);
  // Any other step: the generic glyphs.
  QCOMPARE(getReplayIcon(15), 0xE042);
  // Forward and replay have different fallback glyphs, so one default cannot serve both.
  QCOMPARE(getForwardIcon(15), 0xF57A);
}

void TestControlsRules::floatingLabel_data() {
  QTest::addColumn<qint64>("duration");
  QTest::addColumn<double>("drag");   // -1: none
  QTest::addColumn<double>("hover");  // -1: none
  QTest::addColumn<bool>("preview");
  QTest::addColumn<qint64>("time");   // -1: no label
  QTest::addColumn<double>("x");
  // With 400 px of track, a time sits at x = 24 + 400 * time / duration.
  const qint64 d = 100000;  // width 448: the track runs from 24 to 424
  QTest::newRow("no duration, hovering") << qint64(0) << -1.0 << 100.0 << false << qint64(-1) << 0.0;
  QTest::newRow("hover at the track start") << d << -1.0 << 24.0 << false << qint64(0) << 24.0;
  QTest::newRow("hover at the track end") << d << -1.0 << 424.0 << false << d << 424.0;
  // Only the time is clamped to the track: the label stays under the pointer at 5 while showing 0.
  QTest::newRow("hover left of the track") << d << -1.0 << 5.0 << false << qint64(0) << 5.0;
  // A third of the track is 33333.3 ms, shown as 33333.
  QTest::newRow("hover rounds to the ms") << d << -1.0 << 24.0 + 400.0 / 3 << false << qint64(33333)
                                          << 24.0 + 400.0 / 3;
  // Rounding would give 3723901. The label's x still comes from the untruncated drag value; using
  // the truncated time would shift it by about 0.00009 px, more than the 1e-6 the test allows.
  QTest::newRow("drag truncates and wins over hover") << qint64(4000000) << 3723900.9 << 30.0 << false
                                                      << qint64(3723900) << 24.0 + 400 * 3723900.9 / 4000000;
  // The test slot passes 25000 as the position, a quarter of the duration: 24 + 100 = 124.
  QTest::newRow("key preview at the position") << d << -1.0 << -1.0 << true << qint64(25000) << 124.0;
  QTest::newRow("nothing due") << d << -1.0 << -1.0 << false << qint64(-1) << 0.0;
}

// Negative drag and hover values become nullopt, because a real 0 must stay usable as a value. The
// x column is compared only when there is a label, so its 0.0 in the other rows means nothing.
void TestControlsRules::floatingLabel() {
  QFETCH(qint64, duration);
  QFETCH(double, drag);
  QFETCH(double, hover);
  QFETCH(bool, preview);
  QFETCH(qint64, time);
  QFETCH(double, x);
  const auto label = timelineLabel(duration, 448, drag >= 0 ? std::optional(drag) : std::nullopt,
                                   hover >= 0 ? std::optional(hover) : std::nullopt, preview, 25000);
  QCOMPARE(label ? label->timeMs : -1, time);
  if (label) QVERIFY(qAbs(label->x - x) < 1e-6);
  // Dragging to 1:02:03.9 shows 1:02:03.
  if (label && drag >= 0) QCOMPARE(formatDurationTimestamp(std::chrono::milliseconds(label->timeMs)), QString("1:02:03"));
}

void TestControlsRules::labelBoxStaysInsideTheTimeline() {
  QCOMPARE(labelBoxLeft(10, 600, true), 0.0);
  // The box is centred on the label and then kept inside: 590 - 80 = 510 is past the last place a
  // 160 px box fits, 600 - 160 = 440. With the flag off the box is 64 px wide, so 300 gives 300 -
  // 32 = 268.
  QCOMPARE(labelBoxLeft(590, 600, true), 440.0);
  QCOMPARE(labelBoxLeft(300, 600, true), 220.0);
  QCOMPARE(labelBoxLeft(300, 600, false), 268.0);
  // Narrower than the box: pinned to the left edge.
  QCOMPARE(labelBoxLeft(50, 100, true), 0.0);
}

void TestControlsRules::ticksAndBufferedSpans() {
  // The chapter starting at 0 gets no tick; the others are start / duration.
  QCOMPARE(chapterTickFractions(chaptersAt({0, 25000, 50000}), 100000), (QList<double>{0.25, 0.5}));
  QVERIFY(chapterTickFractions(chaptersAt({0, 25000}), 0).isEmpty());
  // Each range is a start and an end. The first ends before it starts, the second runs past the
  // 100000 ms duration, and the third lies before the second in time.
  const QList<BufferRange> ranges = {{10000ms, 5000ms}, {20000ms, 150000ms}, {0ms, 10000ms}};
  const QList<Span> spans = bufferSpans(ranges, 100000);
  QCOMPARE(spans.size(), 2);  // the reversed range paints nothing
  // Spans keep the order of the input and are not sorted, so index 0 is the range from 20000 and
  // index 1 the one from 0.
  QCOMPARE(spans[0].start, 0.2);
  QCOMPARE(spans[0].end, 1.0);  // cut at the end
  QCOMPARE(spans[1].end, 0.1);
  QVERIFY(bufferSpans(ranges, 0).isEmpty());
}

void TestControlsRules::timeTexts() {
  // A fixed time is passed in, so the expected texts do not depend on when the test runs.
  const QDateTime now(QDate(2026, 1, 2), QTime(10, 0, 0));
  // 900 ms are left here and 1000 ms in the next line: the text needs at least a full second
  // remaining.
  QCOMPARE(endsAtText(99100, 100000, now), QString());
  QCOMPARE(endsAtText(99000, 100000, now), QStringLiteral("Ends at 10:00 AM"));
  QCOMPARE(remainingText(600000, 2400000, true, now), QStringLiteral("-30:00 · 10:30 AM"));
  QCOMPARE(remainingText(600000, 2400000, false, now), QStringLiteral("-30:00"));
  // With half a second left the end time is dropped even though it was asked for, while the
  // remaining time still shows as zero.
  QCOMPARE(remainingText(99500, 100000, true, now), QStringLiteral("-0:00"));
}

void TestControlsRules::volumeSlider() {
  // A slider that ends at 100 has no mark for 100 %.
  QVERIFY(!volumeMarkLeft(100));
  QCOMPARE(volumeMarkLeft(200).value_or(-1), 49.0);
  // A step is 5 points, held between 0 and the maximum: 98 + 5 stops at 100, and 3 - 5 in the next
  // line stops at 0.
  QCOMPARE(stepVolume(98, true, 100), 100.0);
  QCOMPARE(stepVolume(3, false, 100), 0.0);
  QCOMPARE(stepVolume(150, true, 300), 155.0);
  // One notch up of a wheel is 100 px: 5 points; a touchpad's pixels count as they are.
  QCOMPARE(wheelVolume(50, wheelScrollDelta(120, 0), 100), 55.0);
  // Two notches down are 200 px, so 10 points.
  QCOMPARE(wheelVolume(50, wheelScrollDelta(-240, 0), 100), 40.0);
  // 60 px at 20 px a point are 3 points: 98 + 3 = 101 is held at 100.
  QCOMPARE(wheelVolume(98, wheelScrollDelta(0, 60), 100), 100.0);
  QCOMPARE(wheelVolume(2, wheelScrollDelta(-120, 0), 100), 0.0);
}

// The number is the time left, delay * (1 - progress): at 0.04 it is 4.8 s and shows 5, at 0.84 it
// is 0.8 s and shows 1. At 1.0 the number goes away altogether.
void TestControlsRules::skipButtonLabel_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<bool>("hasNext");
  QTest::addColumn<bool>("running");
  QTest::addColumn<int>("delay");
  QTest::addColumn<double>("progress");
  QTest::addColumn<QString>("label");
  QTest::newRow("intro, countdown start") << "intro" << false << true << 5 << 0.0 << "Skip Intro (5)";
  QTest::newRow("intro, 1 tick in") << "intro" << false << true << 5 << 0.04 << "Skip Intro (5)";
  QTest::newRow("intro, 21 ticks in") << "intro" << false << true << 5 << 0.84 << "Skip Intro (1)";
  QTest::newRow("intro, done") << "intro" << false << true << 5 << 1.0 << "Skip Intro";
  QTest::newRow("intro, no countdown") << "intro" << false << false << 5 << 0.0 << "Skip Intro";
  QTest::newRow("credits with a next item") << "credits" << true << true << 3 << 0.0 << "Next Episode (3)";
  QTest::newRow("credits without") << "credits" << false << false << 3 << 0.0 << "Skip Credits";
  // A next item changes the label for credits only, so it has no effect here.
  QTest::newRow("any other type is an intro") << "commercial" << true << false << 5 << 0.0 << "Skip Intro";
}

void TestControlsRules::skipButtonLabel() {
  QFETCH(QString, type);
  QFETCH(bool, hasNext);
  QFETCH(bool, running);
  QFETCH(int, delay);
  QFETCH(double, progress);
  QFETCH(QString, label);
  QCOMPARE(skipMarkerLabel(PlexMarker{type, 0, 1000}, hasNext, running, delay, progress), label);
}

void TestControlsRules::touchZones_data() {
  QTest::addColumn<double>("x");
  QTest::addColumn<double>("y");
  QTest::addColumn<int>("zone");
  // The zones are compared as int, which needs no metatype registration to be a table column.
  const int toggle = int(TouchZone::toggle), back = int(TouchZone::skipBackward), fwd = int(TouchZone::skipForward);
  // The test area is 1000 by 100, so y reads as a percentage. This x would be in the left zone at
  // mid height: the top and bottom bands win over the side zones, and their edges at 15 and 85
  // belong to them.
  QTest::newRow("top 15 %") << 10.0 << 15.0 << toggle;
  QTest::newRow("bottom 15 %") << 990.0 << 85.0 << toggle;
  QTest::newRow("left zone") << 349.0 << 50.0 << back;
  QTest::newRow("middle") << 500.0 << 50.0 << toggle;
  QTest::newRow("right zone") << 651.0 << 50.0 << fwd;
  // The edge itself still toggles; the right zone begins beyond 650.
  QTest::newRow("right zone's edge") << 650.0 << 50.0 << toggle;
}

void TestControlsRules::touchZones() {
  QFETCH(double, x);
  QFETCH(double, y);
  QFETCH(int, zone);
  QCOMPARE(int(touchZoneOf(x, y, 1000, 100)), zone);
}

// "no" is the id for subtitles switched off. It takes a place in the subtitle cycle after the last
// track, whereas audio has no off state and goes from the last track to the first.
void TestControlsRules::trackHotKeys_data() {
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<QString>("key");  // "next subtitle", "next audio", "toggle"
  QTest::addColumn<QString>("current");
  QTest::addColumn<QString>("lastOn");
  QTest::addColumn<QString>("target");
  const QStringList two{"1", "2"};
  QTest::newRow("subtitles off: the first") << two << "next subtitle" << "no" << "" << "1";
  QTest::newRow("subtitle: the one after") << two << "next subtitle" << "1" << "" << "2";
  QTest::newRow("last subtitle: off") << two << "next subtitle" << "2" << "" << "no";
  QTest::newRow("no subtitle tracks") << QStringList() << "next subtitle" << "no" << "" << "";
  QTest::newRow("audio wraps round") << two << "next audio" << "2" << "" << "1";
  QTest::newRow("one audio track stays") << QStringList{"1"} << "next audio" << "1" << "" << "";
  QTest::newRow("on/off: on goes off") << two << "toggle" << "2" << "2" << "no";
  // The remembered track comes back, not the first in the list.
  QTest::newRow("on/off: back to the last") << two << "toggle" << "no" << "2" << "2";
  QTest::newRow("on/off: the first at first") << two << "toggle" << "no" << "" << "1";
  QTest::newRow("on/off: no tracks") << QStringList() << "toggle" << "no" << "" << "";
}

void TestControlsRules::trackHotKeys() {
  QFETCH(QStringList, ids);
  QFETCH(QString, key);
  QFETCH(QString, current);
  QFETCH(QString, lastOn);
  QFETCH(QString, target);
  // The last argument of nextTrackId is true only for subtitles and lets the cycle pass through
  // "no".
  const QString got = key == QLatin1String("toggle") ? toggledSubtitleId(ids, current, lastOn)
                                                     : nextTrackId(ids, current, key == QLatin1String("next subtitle"));
  QCOMPARE(got, target);
}

// A request in a quiet period seeks at once and opens a 200 ms window; later ones in that window
// replace each other, and the last is sent when it ends. Here 1000 goes out at 0 ms, 3000 at 200
// ms and 4000 at 400 ms, while 2000 is never sent.
void TestControlsRules::seekThrottleSeeksOnBothEdges() {
  ManualClock clock;
  QList<qint64> seeks;
  // The throttle holds a pointer to the clock and a reference to the list, so both are declared
  // before it and outlive it.
  SeekThrottle throttle([&](qint64 p) { seeks << p; }, &clock);
  throttle.request(1000);  // quiet: at once
  QCOMPARE(seeks, (QList<qint64>{1000}));
  clock.advance(50ms);
  throttle.request(2000);
  clock.advance(50ms);
  throttle.request(3000);  // only the latest is held
  clock.advance(99ms);
  QCOMPARE(seeks.size(), 1);
  clock.advance(1ms);  // the window ends: the held one, and a new window opens
  QCOMPARE(seeks, (QList<qint64>{1000, 3000}));
  // Sending 3000 opened a new window, so this request waits the full 200 ms.
  throttle.request(4000);
  clock.advance(199ms);
  QCOMPARE(seeks.size(), 2);
  clock.advance(1ms);
  QCOMPARE(seeks, (QList<qint64>{1000, 3000, 4000}));
  // The window opened by 4000 ends with nothing held, so the next request goes out at once.
  clock.advance(400ms);  // quiet again
  throttle.request(5000);
  QCOMPARE(seeks.last(), 5000);
  throttle.request(6000);
  throttle.cancel();  // drops the held request
  clock.advance(500ms);
  QCOMPARE(seeks.last(), 5000);
}

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestControlsRules)
#include "test_controls_rules.moc"
