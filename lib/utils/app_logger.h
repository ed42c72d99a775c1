#pragma once
// The application's one log. Writers go through appLogger() each time they log, so a
// level change takes effect for the next event everywhere.
//
// Every event that passes the minimum level is redacted (utils/log_redaction.h), kept in
// the in-memory log (MemoryLogOutput, capped at 5 MiB of estimated size) and printed to
// standard output as one line. Nothing is written to a file.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <utility>

enum class LogLevel { debug, info, warning, error };

// "debug", "info", "warning", "error".
QString logLevelName(LogLevel level);

// One kept event. `message` and `error` are already redacted; `stackTrace` is kept as given.
struct LogEntry {
  QDateTime timestamp;  // local time
  LogLevel level = LogLevel::debug;
  QString message;
  std::optional<QString> error;
  std::optional<QString> stackTrace;

  // 2 bytes per UTF-16 code unit of each text plus 12.
  qint64 estimatedSize() const;
};

// The process-wide store of kept entries, shared by every logger.
class MemoryLogOutput {
 public:
  static constexpr qint64 kMaxTotalSize = 5242880;

  // A snapshot, newest first; later logging does not change it.
  static const QList<LogEntry> getLogs();
  static void clearLogs();
  static qint64 totalSize();

  // Appends and then drops the oldest entries while the total is above the cap.
  static void add(LogEntry entry);
};

// The printer every logger uses: redacts, keeps the entry, and prints the console line.
class MemoryAwareLogPrinter {
 public:
  void log(LogLevel level, const QString& message, const QString& error, const QString& stackTrace) const;

  // "[I]  message  ERROR: error", the label coloured for info, warning and error.
  static QString consoleLine(LogLevel level, const QString& message, const std::optional<QString>& error);
};

class AppLogger {
 public:
  void d(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void i(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void w(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void e(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void log(LogLevel level, const QString& message, const QString& error = QString(),
           const QString& stackTrace = QString()) const;

 private:
  MemoryAwareLogPrinter printer_;
};

// The current logger.
const AppLogger& appLogger();

// Minimum level debug when true, info otherwise. Replaces the current logger.
void setLoggerLevel(bool debugLogging);

// The minimum level in force (debug until setLoggerLevel runs).
LogLevel loggerMinimumLevel();

// Routes Qt's own messages (qDebug, qWarning, ...) through appLogger, so they are redacted
// and kept like the application's. Called once by start-up.
void installQtMessageHandler();

// The text form of a details map attached to a log line as its error:
// "{uri: https://..., type: Local}".
QString logDetails(std::initializer_list<std::pair<QString, QVariant>> details);
