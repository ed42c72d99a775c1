#include "services/screen_wake_lock.h"

#include "utils/app_logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
constexpr int kCallTimeoutMs = 2000;

QDBusMessage screenSaverCall(const QString& method) {
  return QDBusMessage::createMethodCall(ScreenWakeLock::kService, ScreenWakeLock::kPath, ScreenWakeLock::kService,
                                        method);
}
}  // namespace

ScreenWakeLock::ScreenWakeLock(QObject* parent) : QObject(parent) {}

ScreenWakeLock::~ScreenWakeLock() { disable(); }

bool ScreenWakeLock::enable() {
  if (cookie_) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    appLogger().w(QStringLiteral("Could not keep the screen awake: no session bus"));
    return false;
  }
  QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
  call << QStringLiteral("Orbel") << QStringLiteral("Playing video");
  const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) {
    appLogger().w(QStringLiteral("Could not keep the screen awake"), reply.error().message());
    return false;
  }
  cookie_ = reply.value();
  return true;
}

void ScreenWakeLock::disable() {
  if (!cookie_) return;
  const uint cookie = *std::exchange(cookie_, std::nullopt);
  QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
  call << cookie;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    appLogger().w(QStringLiteral("Could not release the screen-saver inhibition"), reply.errorMessage());
}
