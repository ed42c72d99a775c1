#pragma once
// The log viewer's logic (LogsScreen.qml): the in-memory log as last loaded (newest first), a
// header naming the application and its version, the export a user pastes into a bug report
// (header, then one "[HH:MM:SS.mmm] [LEVEL] message" line per entry, oldest first), and clearing.
#include "utils/app_logger.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LogsScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  // One map per entry, newest first: time, level (upper case), levelKind, message, error,
  // stackTrace (the last two empty when absent).
  Q_PROPERTY(QVariantList logs READ logRows NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(QString header READ header NOTIFY changed)

 public:
  explicit LogsScreenState(QObject* parent = nullptr);

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  QVariantList logRows() const;
  int count() const { return int(logs_.size()); }
  QString header() const { return header_; }

  Q_INVOKABLE void loadLogs();
  Q_INVOKABLE void copyAllLogs();
  Q_INVOKABLE void clearLogs();

  // "09:05:03.007" of the entry's local time.
  static QString formatTime(const QDateTime& time);
  // The export of `logs` (newest first, as loaded) under `header` (none when empty).
  static QString exportText(const QString& header, const QList<LogEntry>& logs);
  // "Orbel v2.0.0 (39)": the name, the version and the build number.
  static QString headerText(const QString& versionWithBuild);

 signals:
  void viewChanged();
  void changed();

 private:
  QPointer<QQuickItem> view_;
  QList<LogEntry> logs_;
  QString header_;
};
