/*
 * Turns durations, dates, offsets, sizes and rates into display text for the current interface
 * language. The language code is shared state behind a mutex; each formatter reads it when called,
 * so a change affects later calls but not text already made. Word and pattern tables are looked up
 * by that code and fall back to English, and the locale built from the matched row supplies month
 * names and the decimal point. Size and bitrate values are rounded in integers, speeds and offsets
 * in floating point.
 */
#include "utils/formatters.h"

#include <QLocale>
#include <QMutex>
#include <cmath>

namespace {

// Duration words per language: short form, long form for 1 and -1, long form otherwise.
struct UnitWords {
  const char* shortForm;
  const char* one;
  const char* other;
};
// Runs from largest to smallest and indexes both the word tables and the counts in
// durationInWords(), so the three must keep the same order. kUnitCount is the array size, not a
// unit.
enum Unit { kWeek, kDay, kHour, kMinute, kSecond, kMillisecond, kUnitCount };
struct DurationWords {
  const char* language;
  UnitWords units[kUnitCount];
  // The short words stand apart from their number ("1 Std"), as the language writes units.
  bool spacedShortForm = false;
};

// English must stay first, as it is the fallback row. Texts are UTF-8 bytes; a literal is split
// where the next letter is a hex digit, as in "d\xc3\xad" "a", because the escape would otherwise
// swallow that letter.
const DurationWords kDurationWords[] = {
    {"en",
     {{"w", "week", "weeks"},
      {"d", "day", "days"},
      {"h", "hour", "hours"},
      {"min", "minute", "minutes"},
      {"s", "second", "seconds"},
      {"ms", "millisecond", "milliseconds"}}},
    {"de",
     {{"W", "Woche", "Wochen"},
      {"T", "Tag", "Tage"},
      {"Std", "Stunde", "Stunden"},
      {"Min", "Minute", "Minuten"},
      {"s", "Sekunde", "Sekunden"},
      {"ms", "Millisekunde", "Millisekunden"}},
     true},
    {"es",
     {{"sem", "semana", "semanas"},
      {"d", "d\xc3\xad" "a", "d\xc3\xad" "as"},
      {"h", "hora", "horas"},
      {"min", "minuto", "minutos"},
      {"s", "segundo", "segundos"},
      {"ms", "milisegundo", "milisegundos"}}},
    {"fr",
     {{"sem", "semaine", "semaines"},
      {"j", "jour", "jours"},
      {"h", "heure", "heures"},
      {"min", "minute", "minutes"},
      {"s", "seconde", "secondes"},
      {"ms", "milliseconde", "millisecondes"}}},
    {"it",
     {{"sett", "settimana", "settimane"},
      {"g", "giorno", "giorni"},
      {"h", "ora", "ore"},
      {"min", "minuto", "minuti"},
      {"s", "secondo", "secondi"},
      {"ms", "millisecondo", "millisecondi"}}},
    {"ko",
     {{"\xec\xa3\xbc", "\xec\xa3\xbc", "\xec\xa3\xbc"},
      {"\xec\x9d\xbc", "\xec\x9d\xbc", "\xec\x9d\xbc"},
      {"\xec\x8b\x9c\xea\xb0\x84", "\xec\x8b\x9c\xea\xb0\x84", "\xec\x8b\x9c\xea\xb0\x84"},
      {"\xeb\xb6\x84", "\xeb\xb6\x84", "\xeb\xb6\x84"},
      {"\xec\xb4\x88", "\xec\xb4\x88", "\xec\xb4\x88"},
      {"ms", "\xeb\xb0\x80\xeb\xa6\xac\xec\xb4\x88", "\xeb\xb0\x80\xeb\xa6\xac\xec\xb4\x88"}}},
    {"nl",
     {{"w", "week", "weken"},
      {"d", "dag", "dagen"},
      {"u", "uur", "uur"},
      {"min", "minuut", "minuten"},
      {"s", "seconde", "seconden"},
      {"ms", "milliseconde", "milliseconden"}}},
    {"sv",
     {{"v", "vecka", "veckor"},
      {"d", "dag", "dagar"},
      {"h", "timme", "timmar"},
      {"min", "minut", "minuter"},
      {"s", "sekund", "sekunder"},
      {"ms", "millisekund", "millisekunder"}}},
    {"zh",
     {{"\xe5\x91\xa8", "\xe5\x91\xa8", "\xe5\x91\xa8"},
      {"\xe5\xa4\xa9", "\xe5\xa4\xa9", "\xe5\xa4\xa9"},
      {"\xe5\xb0\x8f\xe6\x97\xb6", "\xe5\xb0\x8f\xe6\x97\xb6", "\xe5\xb0\x8f\xe6\x97\xb6"},
      {"\xe5\x88\x86", "\xe5\x88\x86\xe9\x92\x9f", "\xe5\x88\x86\xe9\x92\x9f"},
      {"\xe7\xa7\x92", "\xe7\xa7\x92", "\xe7\xa7\x92"},
      {"\xe6\xaf\xab\xe7\xa7\x92", "\xe6\xaf\xab\xe7\xa7\x92", "\xe6\xaf\xab\xe7\xa7\x92"}}},
};

// Long date ("yMMMMd") and clock time ("jm") per language.
struct DatePatterns {
  const char* language;
  const char* fullDate;
  const char* clockTime;
};
// Patterns in QLocale's format, with literal words in single quotes. English must stay first here
// too, and the languages should match those of kDurationWords, or dates and durations would fall
// back separately.
const DatePatterns kDatePatterns[] = {
    {"en", "MMMM d, yyyy", "h:mm AP"},
    {"de", "d. MMMM yyyy", "HH:mm"},
    {"es", "d 'de' MMMM 'de' yyyy", "H:mm"},
    {"fr", "d MMMM yyyy", "HH:mm"},
    {"it", "d MMMM yyyy", "HH:mm"},
    {"ko", "yyyy\xeb\x85\x84 M\xec\x9b\x94 d\xec\x9d\xbc", "AP h:mm"},
    {"nl", "d MMMM yyyy", "HH:mm"},
    {"sv", "d MMMM yyyy", "HH:mm"},
    {"zh", "yyyy\xe5\xb9\xb4M\xe6\x9c\x88" "d\xe6\x97\xa5", "HH:mm"},
};

// The mutex guards `code`, which may be set on one thread while another formats.
struct LanguageState {
  QMutex mutex;
  QString code = QStringLiteral("en");
};
LanguageState& languageState() {
  static LanguageState s;
  return s;
}

// The duration words of the current language, English when it has none.
const DurationWords& durationWords() {
  // The code is compared whole, so "de" matches but "de-at" gets English.
  const QByteArray code = formatterLanguage().toLatin1();
  for (const auto& words : kDurationWords) {
    if (code == words.language) return words;
  }
  return kDurationWords[0];
}

const DatePatterns& datePatterns() {
  const QByteArray code = formatterLanguage().toLatin1();
  for (const auto& p : kDatePatterns) {
    if (code == p.language) return p;
  }
  return kDatePatterns[0];
}

// Built from the matched row and not from the raw code, so an unlisted language gets English month
// names along with the English pattern.
QLocale uiLocale() {
  const DatePatterns& p = datePatterns();
  return QLocale(QString::fromLatin1(p.language));
}

// `count` matters only for the long form; zero takes the plural, as in "0 minutes".
QString unitWord(const UnitWords& w, bool abbreviated, qint64 count) {
  if (abbreviated) return QString::fromUtf8(w.shortForm);
  return QString::fromUtf8(count == 1 || count == -1 ? w.one : w.other);
}

// Writes the non-zero units from weeks down to `smallest` and drops what is left below it. With
// kMinute, 5400000 ms gives "1h 30min" in short English, "1 Std 30 Min" in short German and "1
// hour, 30 minutes" in long English; 90000 ms gives "1min".
QString durationInWords(qint64 ms, Unit smallest, bool abbreviated) {
  const DurationWords& words = durationWords();
  const bool negative = ms < 0;
  // The magnitude of the most negative value does not fit; one millisecond less is fine.
  const quint64 abs = negative ? quint64(-(ms + 1)) + 1 : quint64(ms);
  const quint64 second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour, week = 7 * day;
  // Each count is what the next larger unit leaves over, except weeks, which have no upper bound:
  // ten days count as 1 week and 3 days.
  const quint64 counts[kUnitCount] = {abs / week, (abs / day) % 7, (abs / hour) % 24, (abs / minute) % 60,
                                      (abs / second) % 60, abs % 1000};
  // A written-out word always stands apart from its number; a short one where the language
  // says so.
  const QString gap = !abbreviated || words.spacedShortForm ? QStringLiteral(" ") : QString();
  QStringList parts;
  for (int unit = kWeek; unit <= smallest; ++unit) {
    if (counts[unit] > 0) {
      parts.append(QString::number(counts[unit]) + gap +
                   unitWord(words.units[unit], abbreviated, qint64(counts[unit])));
    }
  }
  // Nothing reached the smallest unit, so a zero is written in that unit instead of an empty text:
  // 30000 ms with kMinute gives "0min".
  if (parts.isEmpty()) parts.append(QLatin1String("0") + gap + unitWord(words.units[smallest], abbreviated, 0));
  const QString joined = parts.join(abbreviated ? QStringLiteral(" ") : QStringLiteral(", "));
  return negative ? u'-' + joined : joined;
}

// Fixed decimals, rounding a tie to the larger value (1.125 -> "1.13").
QString fixedRoundHalfUp(double value, int decimals) {
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Adding a half and taking the floor moves ties upwards for negative values as well: with one
  // decimal, 1.25 becomes 1.3 and -1.25 becomes -1.2.
  const double scaled = std::floor(value * scale + 0.5);
  return formatDecimal(scaled / scale, decimals);
}

// numerator / denominator with fixed decimals, rounded half up, in exact integer arithmetic.
QString fixedRatio(qint64 numerator, qint64 denominator, int decimals) {
  __int128 scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Doubling both sides lets the half be added without a fraction. For 1034 / 1024 with two
  // decimals: (206800 + 1024) / 2048 = 101, which is 1.01. The 128-bit type keeps the scaled
  // product from overflowing.
  const __int128 scaled = (__int128(numerator) * scale * 2 + denominator) / (__int128(denominator) * 2);
  const qint64 whole = qint64(scaled / scale);
  const qint64 fraction = qint64(scaled % scale);
  if (decimals == 0) return QString::number(whole);
  // Padding keeps the leading zeros of the fraction: 101 splits into 1 and 1, and the second must
  // read "01".
  return QString::number(whole) + uiLocale().decimalPoint() + QString::number(fraction).rightJustified(decimals, u'0');
}

}  // namespace

void setFormatterLanguage(const QString& languageCode) {
  LanguageState& s = languageState();
  QMutexLocker lock(&s.mutex);
  // Lower case, because the tables hold lower-case codes and the comparison is exact.
  s.code = languageCode.toLower();
}

QString formatterLanguage() {
  LanguageState& s = languageState();
  QMutexLocker lock(&s.mutex);
  // Returns a copy made under the lock, so callers can use it after the lock is gone.
  return s.code;
}

QString formatDurationTextual(qint64 milliseconds, bool abbreviated) {
  return durationInWords(milliseconds, kMinute, abbreviated);
}

QString formatDurationWithSeconds(std::chrono::milliseconds duration) {
  return durationInWords(duration.count(), kSecond, true);
}

// Clock-style text in which hours do not roll over into days: 65000 ms gives "1:05", 3725000 ms
// "1:02:05" and 25 hours "25:00:00". Parts of a second are cut off, not rounded.
QString formatDurationTimestamp(std::chrono::milliseconds duration) {
  const qint64 ms = duration.count();
  const bool negative = ms < 0;
  const quint64 abs = negative ? quint64(-(ms + 1)) + 1 : quint64(ms);
  const quint64 hours = abs / 3600000;
  const quint64 minutes = (abs / 60000) % 60;
  const quint64 seconds = (abs / 1000) % 60;
  QString text;
  if (hours == 0) {
    text = QString::number(minutes) + u':' + padNumber(qint64(seconds));
  } else {
    text = QString::number(hours) + u':' + padNumber(qint64(minutes)) + u':' + padNumber(qint64(seconds));
  }
  return negative ? u'-' + text : text;
}

// Accepts a date alone or a date with a time, and returns the input untouched when it can be read
// as neither.
QString formatFullDate(const QString& isoDate) {
  const QString trimmed = isoDate.trimmed();
  QDate date;
  QDateTime dateTime = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  // Also takes a space between date and time: "2024-03-05 10:30:00" is retried with a T at index
  // 10, right after the ten characters of the date.
  if (!dateTime.isValid() && trimmed.size() > 10 && trimmed.at(10) == u' ') {
    QString withT = trimmed;
    withT[10] = u'T';
    dateTime = QDateTime::fromString(withT, Qt::ISODateWithMs);
  }
  if (dateTime.isValid()) {
    // The date as written in the text, without conversion to local time, so the day does not shift
    // with the viewer's time zone.
    date = dateTime.date();
  } else {
    date = QDate::fromString(trimmed, Qt::ISODate);
  }
  if (!date.isValid()) return isoDate;
  const QString text = uiLocale().toString(date, QString::fromUtf8(datePatterns().fullDate));
  return text.isEmpty() ? isoDate : text;
}

// Gives the time of day alone: one hour left at 23:30 reads "12:30 AM" in English, with no hint
// that it is the next day.
QString formatFinishTime(std::chrono::milliseconds remaining, const QDateTime& now) {
  const QDateTime end = now.addMSecs(remaining.count());
  return uiLocale().toString(end.time(), QString::fromUtf8(datePatterns().clockTime));
}

// The sign is written even for zero and positive offsets: 250 gives "+250ms", -1500 gives
// "-1500ms" and 12345 gives "+12.3s" in English.
QString formatSyncOffset(double offsetMilliseconds) {
  const QString sign = offsetMilliseconds >= 0 ? QStringLiteral("+") : QStringLiteral("-");
  const double abs = std::fabs(offsetMilliseconds);
  const double rounded = std::round(abs);
  const DurationWords& words = durationWords();
  // The rounded value picks the unit, so 9999.6 goes to seconds as "10.0s" and does not appear as
  // "10000ms".
  if (rounded < 10000) {
    return sign + QString::number(qint64(rounded)) + QString::fromUtf8(words.units[kMillisecond].shortForm);
  }
  return sign + formatDecimal(abs / 1000.0, 1) + QString::fromUtf8(words.units[kSecond].shortForm);
}

QString formatDecimal(double value, int decimals) {
  QLocale locale = uiLocale();
  // Leaves out thousands separators, so 1234.5 stays "1234.5" in English and becomes "1234,5" in
  // German.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

// Two digits at least: 5 gives "05", while longer numbers stay whole.
QString padNumber(qint64 number) { return QString::number(number).rightJustified(2, u'0'); }

QString toBulletedString(const QStringList& parts) { return parts.join(QStringLiteral(" \u00b7 ")); }

// Units step by 1024, and whole bytes have no decimals: 1536 gives "1.50 KB" in English. Values
// below 1024, negative ones included, take the first branch and so do not reach fixedRatio().
QString ByteFormatter::formatBytes(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QLatin1String(" B");
  if (bytes < 1048576) return fixedRatio(bytes, 1024, 2) + QLatin1String(" KB");
  if (bytes < 1073741824) return fixedRatio(bytes, 1048576, 2) + QLatin1String(" MB");
  return fixedRatio(bytes, 1073741824, 2) + QLatin1String(" GB");
}

// Also steps by 1024, but stops at MB/s however large the rate; 1536 gives "1.5 KB/s" in English.
QString ByteFormatter::formatSpeed(double bytesPerSecond) {
  if (bytesPerSecond < 1024) return fixedRoundHalfUp(bytesPerSecond, 0) + QLatin1String(" B/s");
  if (bytesPerSecond < 1048576) return fixedRoundHalfUp(bytesPerSecond / 1024.0, 1) + QLatin1String(" KB/s");
  return fixedRoundHalfUp(bytesPerSecond / 1048576.0, 1) + QLatin1String(" MB/s");
}

// Steps by 1000, unlike the byte sizes: 1250 gives "1.3 Mbps" in English, the tie at 1.25 going
// up.
QString ByteFormatter::formatBitrate(qint64 kilobitsPerSecond) {
  if (kilobitsPerSecond < 1000) return QString::number(kilobitsPerSecond) + QLatin1String(" kbps");
  return fixedRatio(kilobitsPerSecond, 1000, 1) + QLatin1String(" Mbps");
}
