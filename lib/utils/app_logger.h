#pragma once
// The application's one log. Writers go through appLogger() each time they log, so a
// level change takes effect for the next event everywhere.
#include <QString>

class AppLogger {
 public:
  void d(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void i(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void w(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
  void e(const QString& message, const QString& error = QString(), const QString& stackTrace = QString()) const;
};

// The current logger.
const AppLogger& appLogger();

// Minimum level debug when true, info otherwise.
void setLoggerLevel(bool debugLogging);
