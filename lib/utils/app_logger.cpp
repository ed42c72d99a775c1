/*
 * Takes log messages from the application and from Qt, filters them by level, and writes them to a
 * bounded store in memory and to stdout. A call passes the shared level filter in AppLogger::log,
 * then the printer redacts message and error once and uses the result for both targets. Qt's own
 * messages join the same path through an installed handler. Store, console and logger list each
 * have their own mutex, while the level and the current logger are atomics that can be read
 * without a lock.
 */
#include "utils/app_logger.h"

#include "utils/log_redaction.h"

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace {

// The level filter shared by every logger; debug until the first setLoggerLevel.
std::atomic<int> gMinimumLevel{int(LogLevel::debug)};

// Entries are appended from any thread that logs (Qt's messages arrive on the thread that
// raised them), so the store and the console share one lock.
struct MemoryStore {
  QMutex mutex;
  std::deque<LogEntry> logs;  // oldest first
  // Equals the sum of estimatedSize() over `logs`; both change together under the mutex.
  qint64 totalSize = 0;
};

// A local static is built on first use, thread-safely, so logging also works while other globals
// are still being initialised.
MemoryStore& store() {
  static MemoryStore s;
  return s;
}

// Separate from the store's mutex, so reading the stored logs never waits for a slow console. Two
// threads logging at once may therefore appear in a different order in each.
QMutex& consoleMutex() {
  static QMutex m;
  return m;
}

// Loggers are never freed: code may hold a reference to an earlier one, which keeps
// working through the shared filter.
struct LoggerHolder {
  QMutex mutex;
  std::vector<std::unique_ptr<AppLogger>> all;
};
std::atomic<const AppLogger*> gCurrentLogger{nullptr};

LoggerHolder& loggers() {
  static LoggerHolder h;
  return h;
}

// Turns an empty text into no value, so an entry holds a stack trace only if there is one.
std::optional<QString> presentOrAbsent(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

QString logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return QStringLiteral("debug");
    case LogLevel::info:
      return QStringLiteral("info");
    case LogLevel::warning:
      return QStringLiteral("warning");
    case LogLevel::error:
      return QStringLiteral("error");
  }
  return QString();
}

// QString holds 2 bytes per UTF-16 unit, and a fixed 12 is added per entry. A message of 10 units
// with an error of 4 counts 20 + 12 + 8 = 40.
qint64 LogEntry::estimatedSize() const {
  qint64 size = 2 * qint64(message.size()) + 12;
  if (error) size += 2 * qint64(error->size());
  if (stackTrace) size += 2 * qint64(stackTrace->size());
  return size;
}

const QList<LogEntry> MemoryLogOutput::getLogs() {
  MemoryStore& s = store();
  QMutexLocker lock(&s.mutex);
  QList<LogEntry> out;
  out.reserve(qsizetype(s.logs.size()));
  // Copies backwards, so the caller gets the newest entry first and can use the list without the
  // lock.
  for (auto it = s.logs.rbegin(); it != s.logs.rend(); ++it) out.append(*it);
  return out;
}

void MemoryLogOutput::clearLogs() {
  MemoryStore& s = store();
  QMutexLocker lock(&s.mutex);
  s.logs.clear();
  s.totalSize = 0;
}

qint64 MemoryLogOutput::totalSize() {
  MemoryStore& s = store();
  QMutexLocker lock(&s.mutex);
  return s.totalSize;
}

void MemoryLogOutput::add(LogEntry entry) {
  MemoryStore& s = store();
  QMutexLocker lock(&s.mutex);
  // Must be counted before the move below, which may leave the entry's texts empty.
  s.totalSize += entry.estimatedSize();
  s.logs.push_back(std::move(entry));
  // Drops the oldest entries until the total fits. An entry that is larger than the limit by
  // itself removes everything, itself included, and leaves an empty store with a total of 0.
  while (s.totalSize > kMaxTotalSize && !s.logs.empty()) {
    s.totalSize -= s.logs.front().estimatedSize();
    s.logs.pop_front();
  }
}

QString MemoryAwareLogPrinter::consoleLine(LogLevel level, const QString& message,
                                           const std::optional<QString>& error) {
  QString line;
  // Room for the whole line in one allocation: the longest coloured tag takes 18 units and the two
  // spaces bring it to 20, within the 24; the longest label, with its spaces, takes 11 of the 12.
  line.reserve(message.size() + (error ? error->size() + 12 : 0) + 24);
  switch (level) {
    case LogLevel::debug:
      line += QLatin1String("[D]");
      break;
    case LogLevel::info:
      line += QLatin1String("\x1b[38;5;12m[I]\x1b[0m");
      break;
    case LogLevel::warning:
      line += QLatin1String("\x1b[38;5;208m[W]\x1b[0m");
      break;
    case LogLevel::error:
      line += QLatin1String("\x1b[38;5;196m[E]\x1b[0m");
      break;
  }
  line += QLatin1String("  ");
  line += message;
  if (error) {
    // Debug and info lines carry fields there (an address, a count), not a failure.
    line += level == LogLevel::warning || level == LogLevel::error ? QLatin1String("  ERROR: ")
                                                                   : QLatin1String("  DETAILS: ");
    line += *error;
  }
  return line;
}

void MemoryAwareLogPrinter::log(LogLevel level, const QString& message, const QString& error,
                                const QString& stackTrace) const {
  LogEntry entry;
  entry.timestamp = QDateTime::currentDateTime();
  entry.level = level;
  entry.message = redactSensitiveData(message);
  if (!error.isEmpty()) entry.error = redactSensitiveData(error);
  entry.stackTrace = presentOrAbsent(stackTrace);
  // Built before the entry is moved into the store, and from its redacted texts. The stack trace
  // is kept in the store only and not printed.
  const QByteArray line = (consoleLine(level, entry.message, entry.error) + u'\n').toUtf8();
  MemoryLogOutput::add(std::move(entry));
  QMutexLocker lock(&consoleMutex());
  // One write per line under the lock keeps lines of different threads from mixing; the flush
  // makes the line visible even if the process dies right after.
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

void AppLogger::log(LogLevel level, const QString& message, const QString& error, const QString& stackTrace) const {
  // Compares levels as integers, so it relies on LogLevel ascending from debug to error. Filtered
  // messages return before any redaction or formatting.
  if (int(level) < gMinimumLevel.load(std::memory_order_relaxed)) return;
  printer_.log(level, message, error, stackTrace);
}

void AppLogger::d(const QString& message, const QString& error, const QString& stackTrace) const {
  log(LogLevel::debug, message, error, stackTrace);
}
void AppLogger::i(const QString& message, const QString& error, const QString& stackTrace) const {
  log(LogLevel::info, message, error, stackTrace);
}
void AppLogger::w(const QString& message, const QString& error, const QString& stackTrace) const {
  log(LogLevel::warning, message, error, stackTrace);
}
void AppLogger::e(const QString& message, const QString& error, const QString& stackTrace) const {
  log(LogLevel::error, message, error, stackTrace);
}

namespace {
// Call with the holder locked.
const AppLogger* addLogger(LoggerHolder& h) {
  // The vector may move its pointers when it grows, but the loggers themselves stay in place, so
  // references handed out earlier remain valid.
  h.all.push_back(std::make_unique<AppLogger>());
  const AppLogger* logger = h.all.back().get();
  gCurrentLogger.store(logger);
  return logger;
}
}  // namespace

const AppLogger& appLogger() {
  if (const AppLogger* logger = gCurrentLogger.load()) return *logger;
  // First use: build the first logger (minimum level debug), once.
  LoggerHolder& h = loggers();
  QMutexLocker lock(&h.mutex);
  // Another thread may have built the logger while this one waited for the lock, so the check is
  // repeated.
  if (const AppLogger* existing = gCurrentLogger.load()) return *existing;
  return *addLogger(h);
}

// The level takes effect at once for earlier loggers too, as they all read the shared filter; true
// lets debug through, false starts at info.
void setLoggerLevel(bool debugLogging) {
  gMinimumLevel.store(int(debugLogging ? LogLevel::debug : LogLevel::info));
  LoggerHolder& h = loggers();
  QMutexLocker lock(&h.mutex);
  addLogger(h);
}

LogLevel loggerMinimumLevel() { return LogLevel(gMinimumLevel.load()); }

namespace {
// Per thread, so a message from another thread is still logged while this one is busy.
thread_local bool tInQtHandler = false;

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A message raised while handling one (by the log itself) is dropped rather than
  // printed unredacted or looping.
  if (tInQtHandler) return;
  tInQtHandler = true;
  LogLevel level = LogLevel::debug;
  switch (type) {
    case QtDebugMsg:
      level = LogLevel::debug;
      break;
    case QtInfoMsg:
      level = LogLevel::info;
      break;
    case QtWarningMsg:
      level = LogLevel::warning;
      break;
    case QtCriticalMsg:
    // Qt ends the process after the handler returns from a fatal message, so the line is stored
    // and flushed before that.
    case QtFatalMsg:
      level = LogLevel::error;
      break;
  }
  const char* category = context.category;
  // "default" is the category of plain qDebug() and its siblings and adds nothing. Any other goes
  // in front: "bad" in category "qt.qml" becomes "qt.qml: bad".
  const bool named = category && qstrcmp(category, "default") != 0;
  appLogger().log(level, named ? QString::fromUtf8(category) + QLatin1String(": ") + message : message);
  tInQtHandler = false;
}
}  // namespace

void installQtMessageHandler() { qInstallMessageHandler(qtMessageHandler); }

// Formats the pairs in the order given, for example {count: 3, ids: [a, b], ok: true}; no pairs
// give {}. Texts are not quoted or escaped, so the result is for reading, not for parsing.
QString logDetails(std::initializer_list<std::pair<QString, QVariant>> details) {
  QStringList parts;
  for (const auto& [key, value] : details) {
    QString text;
    if (!value.isValid() || value.isNull()) {
      text = QStringLiteral("null");
    } else if (value.typeId() == QMetaType::QStringList) {
      text = u'[' + value.toStringList().join(QLatin1String(", ")) + u']';
    } else if (value.typeId() == QMetaType::Bool) {
      text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else {
      text = value.toString();
    }
    parts.append(key + QLatin1String(": ") + text);
  }
  return u'{' + parts.join(QLatin1String(", ")) + u'}';
}
