// Formatters, global keys, the language-code table, the form-factor checks, key labels and the
// wait for a signal of an object that may go.
#include "models/hotkey.h"
#include "utils/formatters.h"
#include "utils/global_key.h"
#include "utils/json_text.h"
#include "utils/language_codes.h"
#include "utils/platform_detector.h"
#include "utils/signal_or_end.h"

#include "wait_task.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Signal source for the waiting test. It has no behaviour of its own: the test decides when
// chosen() is emitted and when the object is destroyed, which are the two ways the wait can end.
class Emitter : public QObject {
  Q_OBJECT
 signals:
  void chosen(const QString& id);
};

// Suspends until the emitter either signals or is destroyed, and passes on the id or an empty
// optional. The pointer is not used after the wait, since the object may be gone by then.
QCoro::Task<std::optional<QString>> nextChoice(Emitter* emitter) {
  const std::optional<QString> id = co_await SignalOrEnd(emitter, &Emitter::chosen);
  co_return id;
}
}  // namespace

// Lets the optional be a QTest data column and be read with QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestCoreUtils : public QObject {
  Q_OBJECT
 private slots:
  // Language and code table are shared by the whole process. Some tests finish with another
  // language set, and languageCodesBeforeInitialize() needs an empty table even though earlier
  // rows have loaded it.
  void init() {
    setFormatterLanguage("en");
    LanguageCodes::clear();
  }

  void durations_data();
  void durations();
  void timestamps_data();
  void timestamps();
  void durationWordsFollowTheLanguage();
  void syncOffsets_data();
  void syncOffsets();
  void sizesAndRates_data();
  void sizesAndRates();
  void dates();
  void smallTexts();

  void globalKeys_data();
  void globalKeys();

  void languageCodeVariations_data();
  void languageCodeVariations();
  void languageCodesBeforeInitialize();

  void formFactor();
  void keyLabels_data();
  void keyLabels();

  void signalOrEnd_data();
  void signalOrEnd();

  void leadingListEntries_data();
  void leadingListEntries();
};

// Whole minutes are the smallest unit, so 59999 ms is still "0min". Units that are zero are left
// out unless nothing else remains: 90000000 ms is 25 hours and gives "1d 1h" with no minutes. The
// long form joins its parts with commas and picks singular or plural, and a negative value carries
// one sign in front.
void TestCoreUtils::durations_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<bool>("abbreviated");
  QTest::addColumn<QString>("expected");
  QTest::newRow("zero") << qint64(0) << true << "0min";
  QTest::newRow("seconds are dropped") << qint64(59999) << true << "0min";
  QTest::newRow("hour and a half") << qint64(5400000) << true << "1h 30min";
  QTest::newRow("hour and a half, long") << qint64(5400000) << false << "1 hour, 30 minutes";
  QTest::newRow("25 hours") << qint64(90000000) << true << "1d 1h";
  QTest::newRow("5 minutes long") << qint64(300000) << false << "5 minutes";
  QTest::newRow("2 hours long") << qint64(7200000) << false << "2 hours";
  // 8 days and 2 hours: seven days make the week, one day is left, then the two hours.
  QTest::newRow("weeks and days") << qint64((8 * 24 + 2) * 3600000LL) << true << "1w 1d 2h";
  QTest::newRow("negative") << qint64(-5400000) << true << "-1h 30min";
  QTest::newRow("zero long") << qint64(0) << false << "0 minutes";
}

void TestCoreUtils::durations() {
  QFETCH(qint64, ms);
  QFETCH(bool, abbreviated);
  QFETCH(QString, expected);
  QCOMPARE(formatDurationTextual(ms, abbreviated), expected);
}

// Each value is checked in clock form and in unit form. 3723000 ms is 3723 s, that is 3600 + 2 *
// 60 + 3, so "1:02:03" and "1h 2min 3s". Minutes are padded just when hours stand before them. The
// unit form drops parts that are zero, so one hour is "1h", but zero itself still gives "0s".
void TestCoreUtils::timestamps_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<QString>("timestamp");
  QTest::addColumn<QString>("withSeconds");
  QTest::newRow("5 s") << qint64(5000) << "0:05" << "5s";
  QTest::newRow("12:34") << qint64(754000) << "12:34" << "12min 34s";
  QTest::newRow("1:02:03") << qint64(3723000) << "1:02:03" << "1h 2min 3s";
  QTest::newRow("one hour") << qint64(3600000) << "1:00:00" << "1h";
  QTest::newRow("59:59") << qint64(3599000) << "59:59" << "59min 59s";
  // The sign is put before the whole text, giving "-0:10". The minutes are 0 here, so a sign taken
  // from them would be lost.
  QTest::newRow("negative") << qint64(-10000) << "-0:10" << "-10s";
  QTest::newRow("zero") << qint64(0) << "0:00" << "0s";
  QTest::newRow("45 s") << qint64(45000) << "0:45" << "45s";
}

void TestCoreUtils::timestamps() {
  QFETCH(qint64, ms);
  QFETCH(QString, timestamp);
  QFETCH(QString, withSeconds);
  QCOMPARE(formatDurationTimestamp(std::chrono::milliseconds(ms)), timestamp);
  QCOMPARE(formatDurationWithSeconds(std::chrono::milliseconds(ms)), withSeconds);
}

// The language is switched several times within one test to show that words and separators are
// looked up at each call. German also puts a space between number and unit word, which English
// does not, while "ms" and the size units stay attached or spaced as in English.
void TestCoreUtils::durationWordsFollowTheLanguage() {
  setFormatterLanguage("de");
  QCOMPARE(formatDurationTextual(5400000, false), QString("1 Stunde, 30 Minuten"));
  QCOMPARE(formatDurationTextual(60000), QString("1 Min"));
  QCOMPARE(formatDurationTextual(5400000), QString("1 Std 30 Min"));
  QCOMPARE(formatDurationWithSeconds(std::chrono::milliseconds(754000)), QString("12 Min 34 s"));
  QCOMPARE(formatSyncOffset(250), QString("+250ms"));
  // Decimals inside texts take the language's separator and no grouping.
  QCOMPARE(formatDecimal(3.5, 1), QString("3,5"));
  QCOMPARE(formatDecimal(12345.25, 2), QString("12345,25"));
  // So do offsets, sizes, speeds and bit rates.
  QCOMPARE(formatSyncOffset(10000), QString("+10,0s"));
  QCOMPARE(formatSyncOffset(-12500), QString("-12,5s"));
  QCOMPARE(ByteFormatter::formatBytes(1572864), QString("1,50 MB"));
  QCOMPARE(ByteFormatter::formatBytes(1152), QString("1,13 KB"));
  QCOMPARE(ByteFormatter::formatSpeed(1536), QString("1,5 KB/s"));
  QCOMPARE(ByteFormatter::formatSpeed(1023.7), QString("1024 B/s"));
  QCOMPARE(ByteFormatter::formatBitrate(24567), QString("24,6 Mbps"));
  // 5 GB times 1000 stays in GB, as there is no larger unit here, and 5000 has no grouping point.
  // In German such a point would be easy to misread beside the decimal comma.
  QCOMPARE(ByteFormatter::formatBytes(5368709120LL * 1000), QString("5000,00 GB"));
  setFormatterLanguage("en");
  QCOMPARE(formatDecimal(3.5, 1), QString("3.5"));
  QCOMPARE(formatDurationTextual(60000), QString("1min"));
  setFormatterLanguage("fr");
  QCOMPARE(formatDecimal(4, 1), QString("4,0"));
  // Not each language other than English uses a comma: Chinese keeps the point.
  setFormatterLanguage("zh");
  QCOMPARE(formatDecimal(3.5, 1), QString("3.5"));
  setFormatterLanguage("pt");  // no words for it: English
  QCOMPARE(formatDurationTextual(5400000), QString("1h 30min"));
}

// Offsets below 10000 ms are written in milliseconds, larger ones in seconds with one decimal, and
// a sign is shown in both directions, including "+0ms" for zero.
void TestCoreUtils::syncOffsets_data() {
  QTest::addColumn<double>("offset");
  QTest::addColumn<QString>("expected");
  QTest::newRow("zero") << 0.0 << "+0ms";
  QTest::newRow("positive ms") << 250.0 << "+250ms";
  QTest::newRow("negative ms") << -1500.0 << "-1500ms";
  // 9999.6 rounds to 10000, so it takes the seconds form. Comparing the unrounded value with the
  // limit would give "+10000ms".
  QTest::newRow("rounded value decides the form") << 9999.6 << "+10.0s";
  // -0.4 rounds to 0, but the sign comes from the value before rounding, so the text is "-0ms".
  QTest::newRow("sign follows the unrounded value") << -0.4 << "-0ms";
  QTest::newRow("seconds") << -12500.0 << "-12.5s";
  QTest::newRow("ten seconds") << 10000.0 << "+10.0s";
}

void TestCoreUtils::syncOffsets() {
  QFETCH(double, offset);
  QFETCH(QString, expected);
  QCOMPARE(formatSyncOffset(offset), expected);
}

// The formatters run here, while the rows are built, which is before init() is called for the
// first row. The texts therefore take the language in force at that moment. Sizes and speeds step
// by 1024, bit rates by 1000.
void TestCoreUtils::sizesAndRates_data() {
  QTest::addColumn<QString>("actual");
  QTest::addColumn<QString>("expected");
  QTest::newRow("1023 B") << ByteFormatter::formatBytes(1023) << "1023 B";
  QTest::newRow("1024 B") << ByteFormatter::formatBytes(1024) << "1.00 KB";
  // 1152 / 1024 is exactly 1.125, a true tie in binary. It must become 1.13; rounding halves to
  // the even digit would give 1.12.
  QTest::newRow("tie goes up") << ByteFormatter::formatBytes(1152) << "1.13 KB";  // 1.125
  QTest::newRow("MB") << ByteFormatter::formatBytes(1572864) << "1.50 MB";
  QTest::newRow("GB") << ByteFormatter::formatBytes(5368709120LL) << "5.00 GB";
  // The unit is chosen before rounding, the reverse of the sync offset rule: 1023.7 is below 1024,
  // so it stays in bytes and is then rounded to "1024 B/s".
  QTest::newRow("speed 1023.7") << ByteFormatter::formatSpeed(1023.7) << "1024 B/s";
  QTest::newRow("speed KB") << ByteFormatter::formatSpeed(1536) << "1.5 KB/s";
  QTest::newRow("speed MB") << ByteFormatter::formatSpeed(2097152) << "2.0 MB/s";
  QTest::newRow("999 kbps") << ByteFormatter::formatBitrate(999) << "999 kbps";
  QTest::newRow("1000 kbps") << ByteFormatter::formatBitrate(1000) << "1.0 Mbps";
  QTest::newRow("bitrate tie goes up") << ByteFormatter::formatBitrate(1050) << "1.1 Mbps";
  QTest::newRow("bitrate large") << ByteFormatter::formatBitrate(24567) << "24.6 Mbps";
}

void TestCoreUtils::sizesAndRates() {
  QFETCH(QString, actual);
  QFETCH(QString, expected);
  QCOMPARE(actual, expected);
}

// A time after the date is ignored, whether a T or a space separates them. Text that is not a date
// comes back unchanged, so a caller can show the result without checking it first.
void TestCoreUtils::dates() {
  QCOMPARE(formatFullDate("2024-05-01"), QString("May 1, 2024"));
  QCOMPARE(formatFullDate("2024-05-01T20:15:03.123"), QString("May 1, 2024"));
  QCOMPARE(formatFullDate("2024-05-01 20:15:03"), QString("May 1, 2024"));
  QCOMPARE(formatFullDate("not a date"), QString("not a date"));
  QCOMPARE(formatFullDate(""), QString(""));
  // The current time is passed in, which keeps the result independent of the clock: 19:45 plus 30
  // minutes is 20:15, shown as 8:15 PM in English and on the 24-hour clock in German.
  const QDateTime now(QDate(2024, 5, 1), QTime(19, 45));
  QCOMPARE(formatFinishTime(30min, now), QString("8:15 PM"));
  setFormatterLanguage("de");
  QCOMPARE(formatFullDate("2024-05-01"), QString("1. Mai 2024"));
  QCOMPARE(formatFinishTime(30min, now), QString("20:15"));
}

void TestCoreUtils::smallTexts() {
  // Two digits are a minimum width, not a limit: 7 gets a leading zero and 123 is not cut.
  QCOMPARE(padNumber(7), QString("07"));
  QCOMPARE(padNumber(123), QString("123"));
  QCOMPARE(toBulletedString({"2024", "PG-13", "2h"}), QString("2024 \u00b7 PG-13 \u00b7 2h"));
  QCOMPARE(toBulletedString({}), QString());
}

// A key is split at its first colon, so "srv:lib:9" gives "srv" and "lib:9". An empty part after
// the colon is accepted, but text without a colon is no key.
void TestCoreUtils::globalKeys_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<bool>("parses");
  QTest::addColumn<QString>("serverId");
  QTest::addColumn<QString>("ratingKey");
  QTest::newRow("plain") << "abc123:4567" << true << "abc123" << "4567";
  QTest::newRow("second colon kept") << "srv:lib:9" << true << "srv" << "lib:9";
  QTest::newRow("ends in a colon") << "srv:" << true << "srv" << "";
  QTest::newRow("no colon") << "srv" << false << "" << "";
}

void TestCoreUtils::globalKeys() {
  QFETCH(QString, key);
  QFETCH(bool, parses);
  QFETCH(QString, serverId);
  QFETCH(QString, ratingKey);
  const auto parsed = parseGlobalKey(key);
  QCOMPARE(parsed.has_value(), parses);
  // Nothing is left to compare for a row that does not parse, and reading through the empty
  // optional would be undefined.
  if (!parses) return;
  QCOMPARE(parsed->serverId, serverId);
  QCOMPARE(parsed->ratingKey, ratingKey);
  // Building a key from the two parts and parsing it again must give the same pair, also when the
  // second part holds a colon or is empty.
  QCOMPARE(parseGlobalKey(buildGlobalKey(serverId, ratingKey)), parsed);
}

// The input is trimmed and lowercased and comes first in the result, followed by the other
// spellings of the same language without repeats. The two-letter code comes before the remaining
// three-letter one: "ger" gives ger, de, deu. A code that is not in the table gives just itself.
void TestCoreUtils::languageCodeVariations_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("two letters, padded") << " EN " << QStringList{"en", "eng"};
  QTest::newRow("three letters") << "ENG" << QStringList{"eng", "en"};
  QTest::newRow("bibliographic") << "ger" << QStringList{"ger", "de", "deu"};
  QTest::newRow("terminology") << "deu" << QStringList{"deu", "de", "ger"};
  QTest::newRow("member name") << "de" << QStringList{"de", "deu", "ger"};
  QTest::newRow("no two-letter code") << "ace" << QStringList{"ace"};
  QTest::newRow("unknown") << " XyZ " << QStringList{"xyz"};
}

void TestCoreUtils::languageCodeVariations() {
  QFETCH(QString, code);
  QFETCH(QStringList, expected);
  // init() clears the table before each row, so it has to be loaded again here, and the lookup may
  // not start until the load is finished.
  wait(LanguageCodes::initialize());
  QVERIFY(LanguageCodes::isInitialized());
  QCOMPARE(LanguageCodes::getVariations(code), expected);
}

void TestCoreUtils::languageCodesBeforeInitialize() {
  try {
    // A lookup without a table must throw. Returning just the code itself would look like an
    // unknown language and hide the missing initialize() call.
    LanguageCodes::getVariations("en");
    QFAIL("no error before initialize");
  } catch (const std::logic_error& e) {
    QCOMPARE(QString(e.what()), QString("LanguageCodes not initialized. Call initialize() first."));
  }
  // A private table replaces the packaged one; a malformed one is refused.
  QVERIFY_THROWS_EXCEPTION(std::exception, LanguageCodes::loadFromJson("[1,2]"));
  // Both three-letter fields hold "eng" here, and the result lists it once. Loading from text also
  // counts as initialising, so the lookups no longer throw.
  LanguageCodes::loadFromJson(R"({"en":{"639-1":"en","639-2":"eng","639-2/B":"eng"}})");
  QCOMPARE(LanguageCodes::getVariations("eng"), QStringList({"eng", "en"}));
  QCOMPARE(LanguageCodes::getVariations("fr"), QStringList({"fr"}));
}

// On a desktop the small window is neither tablet nor phone, so a failed isTablet() must not be
// read as a phone. The large window counts as a tablet although isDesktop() is also true: the
// checks do not exclude one another.
void TestCoreUtils::formFactor() {
  QVERIFY(PlatformDetector::isDesktop());
  QVERIFY(PlatformDetector::shouldUseSideNavigation());
  QVERIFY(PlatformDetector::isTablet(QSizeF(1280, 720), 1.0));
  QVERIFY(!PlatformDetector::isTablet(QSizeF(300, 200), 1.0));
  QVERIFY(!PlatformDetector::isPhone(QSizeF(300, 200), 1.0));
}

// Keys are named by USB HID usage codes, so the label belongs to the physical position and not to
// the active keyboard layout. keyboardUsage() takes the code within the keyboard page. Left and
// right variants share a label, as the right control key shows.
void TestCoreUtils::keyLabels_data() {
  QTest::addColumn<quint32>("key");
  QTest::addColumn<QString>("label");
  QTest::newRow("A") << PhysicalKeys::keyA << "A";
  QTest::newRow("Z") << keyboardUsage(0x1D) << "Z";
  QTest::newRow("1") << PhysicalKeys::digit1 << "1";
  QTest::newRow("0") << keyboardUsage(0x27) << "0";
  QTest::newRow("Space") << PhysicalKeys::space << "Space";
  QTest::newRow("Equal") << PhysicalKeys::equal << "=";
  QTest::newRow("Backslash") << keyboardUsage(0x31) << "\\";
  QTest::newRow("F12") << keyboardUsage(0x45) << "F12";
  QTest::newRow("Page Down") << PhysicalKeys::pageDown << "Page Down";
  QTest::newRow("Arrow Up") << PhysicalKeys::arrowUp << "Arrow Up";
  QTest::newRow("right control") << PhysicalKeys::controlRight << "Ctrl";
  QTest::newRow("Fn") << PhysicalKeys::fn << "Fn";
  // A key can have a valid usage code and still no label; the fallback is "Unknown", not an empty
  // text. The next row checks the same for a code outside the keyboard page.
  QTest::newRow("Insert") << keyboardUsage(0x49) << "Unknown";
  QTest::newRow("other page") << quint32(0x000C00E9) << "Unknown";
}

void TestCoreUtils::keyLabels() {
  QFETCH(quint32, key);
  QFETCH(QString, label);
  QCOMPARE(physicalKeyLabel(key), label);
  // The first key of every modifier is labelled as that modifier.
  const QStringList modifierLabels{"Alt", "CapsLock", "Ctrl", "Fn", "Meta", "Shift"};
  // The labels above are matched to the modifiers by position. A modifier that is added or moved
  // in allHotKeyModifiers() needs the same change in that list, or the index picks the wrong label
  // or runs past the end.
  const auto modifiers = allHotKeyModifiers();
  for (int i = 0; i < modifiers.size(); ++i) {
    QCOMPARE(physicalKeyLabel(hotKeyModifierPhysicalKeys(modifiers[i]).first()), modifierLabels[i]);
  }
}

// The third row covers both events: the signal has been emitted, but the object is destroyed
// before the answer is delivered. The object's end wins and the argument is dropped.
void TestCoreUtils::signalOrEnd_data() {
  QTest::addColumn<bool>("emits");
  QTest::addColumn<bool>("goes");
  QTest::addColumn<std::optional<QString>>("expected");
  QTest::newRow("emitted") << true << false << std::optional<QString>("a");
  QTest::newRow("the object goes") << false << true << std::optional<QString>();
  QTest::newRow("emitted, and gone before the next turn") << true << true << std::optional<QString>();
}

// The wait ends either way: with the argument in a later turn, or with nothing at once when the
// object goes (a wait on the object's own signal through QCoro stayed suspended for good then).
void TestCoreUtils::signalOrEnd() {
  QFETCH(bool, emits);
  QFETCH(bool, goes);
  QFETCH(std::optional<QString>, expected);
  auto emitter = std::make_unique<Emitter>();
  // The task has to be waiting before the signal is emitted, since a Qt signal is not kept for
  // listeners that connect later.
  const auto outcome = startTask(nextChoice(emitter.get()));
  if (emits) emit emitter->chosen(QStringLiteral("a"));
  QVERIFY(!outcome->done);  // an emission answers in a later turn
  if (goes) {
    // Destroying the object must finish the wait from within the destructor. The check follows
    // without the event loop running in between, so a delayed answer would fail here.
    emitter.reset();
    QVERIFY(outcome->done);
  }
  // Runs the event loop until the delayed answer to the signal arrives. When the object was
  // destroyed, the task is already done and this passes at once.
  QTRY_VERIFY(outcome->done);
  QVERIFY(outcome->ok());
  QCOMPARE(*outcome->value, expected);
}

// Each slice starts at the first entry and ends after the last one taken, without the list's
// brackets or a trailing comma. The flag tells whether the list goes on after that.
void TestCoreUtils::leadingListEntries_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("slice");  // the entries found, as they stand in the text
  QTest::addColumn<int>("entries");       // -1: no list found
  QTest::addColumn<bool>("more");
  // Two entries asked for each time.
  QTest::newRow("longer list") << QByteArray(R"({"MediaContainer":{"size":3,"Metadata":[{"a":1},{"b":2},{"c":3}]}})")
                               << QByteArray(R"({"a":1},{"b":2})") << 2 << true;
  QTest::newRow("list just as long") << QByteArray(R"({"MediaContainer":{"Metadata":[{"a":1},{"b":2}]}})")
                                     << QByteArray(R"({"a":1},{"b":2})") << 2 << false;
  QTest::newRow("shorter list, spaces") << QByteArray("{ \"MediaContainer\" : { \"Metadata\" :\n [ 7 ] } }")
                                        << QByteArray("7") << 1 << false;
  // An empty list is still a list: the result is present with 0 entries, unlike the rows with -1,
  // where there is no result.
  QTest::newRow("empty list") << QByteArray(R"({"MediaContainer":{"Metadata":[]}})") << QByteArray() << 0 << false;
  // Members before the list hold what looks like the list's name and brackets inside strings,
  // nested objects and lists, escaped quotes; entries hold brackets in strings.
  QTest::newRow("look-alikes before it")
      << QByteArray(R"({"Metadata":[1],"MediaContainer":{"title":"\"Metadata\":[]}","x":{"Metadata":[2]},)"
                    R"("y":[[{"z":"]"}]],"n":-1.5e3,"t":true,"Metadata":[{"s":"a],\"b"},[1,{"c":"}"}],null]}})")
      << QByteArray(R"({"s":"a],\"b"},[1,{"c":"}"}])") << 2 << true;
  QTest::newRow("no such member") << QByteArray(R"({"MediaContainer":{"Directory":[{"a":1}]}})") << QByteArray() << -1
                                  << false;
  QTest::newRow("member that is not a list") << QByteArray(R"({"MediaContainer":{"Metadata":{"a":1}}})") << QByteArray()
                                             << -1 << false;
  // The path has to start at the outermost value. Here that is a list, so the same names one level
  // further down do not count.
  QTest::newRow("list inside a list") << QByteArray(R"([{"MediaContainer":{"Metadata":[1,2,3]}}])") << QByteArray()
                                      << -1 << false;
  // The text ends inside the first entry's string. An incomplete entry is not reported, and
  // neither is an empty slice: the result is absent.
  QTest::newRow("cut inside the entries") << QByteArray(R"({"MediaContainer":{"Metadata":[{"a":"x)") << QByteArray()
                                          << -1 << false;
  // The two entries asked for are complete and a comma follows them, so the result stands and more
  // is true. The missing end of the text does not matter, which allows a scan of just the
  // beginning of a page.
  QTest::newRow("cut after the entries") << QByteArray(R"({"MediaContainer":{"Metadata":[1,2,3)") << QByteArray("1,2")
                                         << 2 << true;
  QTest::newRow("not JSON") << QByteArray("<MediaContainer size=\"1\"/>") << QByteArray() << -1 << false;
}

// Where a page's first entries stand, found without parsing: the scan steps over strings and
// nested values whole, and finds the list only where the path says.
void TestCoreUtils::leadingListEntries() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, slice);
  QFETCH(int, entries);
  QFETCH(bool, more);
  const std::string_view view(text.constData(), std::size_t(text.size()));
  // The leading :: is needed because the test slot has the same name and would hide the free
  // function inside the class.
  const std::optional<JsonListSlice> found = ::leadingListEntries(view, {"MediaContainer", "Metadata"}, 2);
  QCOMPARE(found.has_value(), entries >= 0);
  if (!found) return;
  // begin and end are offsets into the text, with end one past the slice, so their difference is
  // its length. The view does not own its characters, so the text must stay alive and unchanged
  // while the offsets are in use.
  QCOMPARE(QByteArray(text.constData() + found->begin, qsizetype(found->end - found->begin)), slice);
  QCOMPARE(found->entries, entries);
  QCOMPARE(found->more, more);
}

// A QCoreApplication is enough for these tests, and the one that waits for a signal needs its
// event loop.
QTEST_GUILESS_MAIN(TestCoreUtils)
#include "test_core_utils.moc"
