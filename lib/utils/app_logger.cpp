#include "app_logger.h"

#include <QDebug>

// Plain console logging until the in-memory log with redaction replaces it.
namespace {
bool gDebug = true;
}

void AppLogger::d(const QString& message, const QString& error, const QString&) const {
  if (gDebug) qDebug().noquote() << "[D] " << message << (error.isEmpty() ? QString() : "  ERROR: " + error);
}
void AppLogger::i(const QString& message, const QString& error, const QString&) const {
  qInfo().noquote() << "[I] " << message << (error.isEmpty() ? QString() : "  ERROR: " + error);
}
void AppLogger::w(const QString& message, const QString& error, const QString&) const {
  qWarning().noquote() << "[W] " << message << (error.isEmpty() ? QString() : "  ERROR: " + error);
}
void AppLogger::e(const QString& message, const QString& error, const QString&) const {
  qCritical().noquote() << "[E] " << message << (error.isEmpty() ? QString() : "  ERROR: " + error);
}

const AppLogger& appLogger() {
  static AppLogger logger;
  return logger;
}

void setLoggerLevel(bool debugLogging) { gDebug = debugLogging; }
