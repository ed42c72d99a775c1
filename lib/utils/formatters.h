#pragma once
// Text forms of durations, dates, clock times, sync offsets, sizes, speeds and bitrates,
// so each kind of value looks the same on every screen. Words, dates and clock times
// follow the current interface language; sizes and rates use fixed English units.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>

// The interface language the formatters follow (a two-letter code; "en" until set). The
// text catalogue sets it whenever it switches language.
void setFormatterLanguage(const QString& languageCode);
QString formatterLanguage();

// Duration in words down to minutes: "1h 30min", or "1 hour, 30 minutes" in the long form
// (German writes its short words apart too: "1 Std 30 Min").
QString formatDurationTextual(qint64 milliseconds, bool abbreviated = true);
// Duration in short words down to seconds: "1h 2min 3s".
QString formatDurationWithSeconds(std::chrono::milliseconds duration);
// Clock-style duration: "0:05", "12:34", "1:02:03", "-0:10".
QString formatDurationTimestamp(std::chrono::milliseconds duration);
// Long date of an ISO 8601 date or date-time ("May 1, 2024"); bad input comes back as is.
QString formatFullDate(const QString& isoDate);
// Clock time (hour and minute, in the language's convention) at which something ends.
QString formatFinishTime(std::chrono::milliseconds remaining, const QDateTime& now = QDateTime::currentDateTime());
// Signed offset: "+250ms", "-1500ms", "+10.0s" (the decimal separator of the language).
QString formatSyncOffset(double offsetMilliseconds);
// A number with a fixed count of decimals and the interface language's decimal separator,
// without grouping: "3.5" in English, "3,5" in German.
QString formatDecimal(double value, int decimals);
// At least two digits, zero-filled on the left.
QString padNumber(qint64 number);
// The texts joined with " · ".
QString toBulletedString(const QStringList& parts);

// Sizes and rates take the interface language's decimal separator ("1,50 MB" in German).
class ByteFormatter {
 public:
  // "512 B", "1.50 KB", "12.00 MB", "1.25 GB" (steps of 1024).
  static QString formatBytes(qint64 bytes);
  // "800 B/s", "1.5 KB/s", "2.0 MB/s" (steps of 1024).
  static QString formatSpeed(double bytesPerSecond);
  // "999 kbps", "1.0 Mbps" (steps of 1000).
  static QString formatBitrate(qint64 kilobitsPerSecond);
};
