/*
 * Presents a snapshot of the in-memory log and exports or clears it. loadLogs copies the entries
 * into logs_, and the rows, the count and the export all read that copy, so entries logged later
 * appear only after another load. The export runs through exportText, which reverses the order and
 * redacts the finished text.
 */
#include "screens/settings/logs_screen.h"

#include "i18n/translations.h"
#include "utils/app_info.h"
#include "utils/log_redaction.h"
#include "utils/snackbar_helper.h"

#include <QClipboard>
#include <QGuiApplication>

LogsScreenState::LogsScreenState(QObject* parent) : QObject(parent) {
  loadLogs();
  // The version is known at build time: the header is there from the start.
  header_ = headerText(AppInfo::version());
}

void LogsScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

// Splits at the first plus sign: "2.0.0+39" gives version "2.0.0" and build "39", and any further
// plus stays in the build part.
QString LogsScreenState::headerText(const QString& versionWithBuild) {
  const qsizetype plus = versionWithBuild.indexOf(QLatin1Char('+'));
  const QString version = plus < 0 ? versionWithBuild : versionWithBuild.left(plus);
  const QString build = plus < 0 ? QString() : versionWithBuild.mid(plus + 1);
  return t().app().title() + QStringLiteral(" v") + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString LogsScreenState::formatTime(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QVariantList LogsScreenState::logRows() const {
  QVariantList rows;
  for (const LogEntry& e : logs_)
    rows << QVariantMap{{QStringLiteral("time"), formatTime(e.timestamp)},
                        {QStringLiteral("level"), logLevelName(e.level).toUpper()},
                        {QStringLiteral("levelKind"), logLevelName(e.level)},
                        {QStringLiteral("message"), e.message},
                        {QStringLiteral("error"), e.error.value_or(QString())},
                        {QStringLiteral("stackTrace"), e.stackTrace.value_or(QString())}};
  return rows;
}

void LogsScreenState::loadLogs() {
  logs_ = MemoryLogOutput::getLogs();
  emit changed();
}

QString LogsScreenState::exportText(const QString& header, const QList<LogEntry>& logs) {
  QStringList parts;
  // Walked backwards because logs is newest first and the export reads oldest first.
  for (auto it = logs.crbegin(); it != logs.crend(); ++it) {
    QString line = QLatin1Char('[') + formatTime(it->timestamp) + QStringLiteral("] [") +
                   logLevelName(it->level).toUpper() + QStringLiteral("] ") + it->message;
    // Presence decides, not content: an entry with an empty error still gets its "Error: " line.
    // Both extras belong to the entry's own part, so they stay below its message.
    if (it->error) line += QStringLiteral("\nError: ") + *it->error;
    if (it->stackTrace) line += QStringLiteral("\nStack trace:\n") + *it->stackTrace;
    parts << line;
  }
  QString text;
  // The separator goes with the header, so an empty header leaves the entries alone.
  if (!header.isEmpty()) text = header + QStringLiteral("\n---\n");
  text += parts.join(QLatin1Char('\n'));
  // Messages and errors are redacted when logged; stack traces are kept as given, so the whole
  // text is redacted once more before it leaves the application.
  return redactSensitiveData(text);
}

void LogsScreenState::copyAllLogs() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(exportText(header_, logs_));
  showSuccessSnackBar(view_, t().messages().logsCopied());
}

// Both the shared log and the page's copy are emptied; without the second step the old rows would
// stay until the next load.
void LogsScreenState::clearLogs() {
  MemoryLogOutput::clearLogs();
  logs_.clear();
  emit changed();
  showSuccessSnackBar(view_, t().messages().logsCleared());
}
