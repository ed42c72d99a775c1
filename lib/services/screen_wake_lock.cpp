/*
 * Turns enable() and disable() into Inhibit and UnInhibit calls on the session bus without
 * blocking on either. wanted_ holds the latest request, asking_ marks a call in flight, and
 * cookie_ is the number the service returned for a granted inhibition. onInhibitAnswered() settles
 * each answer against wanted_, and release() hands a cookie back.
 */
#include "services/screen_wake_lock.h"

#include "utils/app_logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace {
constexpr int kCallTimeoutMs = 2000;

QDBusMessage screenSaverCall(const QString& method) {
  return QDBusMessage::createMethodCall(ScreenWakeLock::kService, ScreenWakeLock::kPath, ScreenWakeLock::kService,
                                        method);
}
}  // namespace

ScreenWakeLock::ScreenWakeLock(QObject* parent) : QObject(parent) {}

ScreenWakeLock::~ScreenWakeLock() {
  // An inhibition still being granted is answered to nobody; the service drops it with our
  // connection at the latest.
  if (cookie_) release(*cookie_);
}

void ScreenWakeLock::enable() {
  wanted_ = true;
  // One call in flight is enough: enable, disable, enable before the answer sends a single
  // Inhibit, and the answer then finds wanted_ true and keeps its cookie.
  if (cookie_ || asking_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    appLogger().w(QStringLiteral("Could not keep the screen awake: no session bus"));
    return;
  }
  QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
  call << QStringLiteral("Orbel") << QStringLiteral("Playing video");
  asking_ = true;
  // Parented to this object, so a watcher still pending at destruction is deleted with it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenWakeLock::onInhibitAnswered);
}

void ScreenWakeLock::onInhibitAnswered(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  asking_ = false;
  const QDBusPendingReply<uint> reply = *watcher;
  if (reply.isError()) {
    appLogger().w(QStringLiteral("Could not keep the screen awake"), reply.error().message());
    return;
  }
  if (!wanted_) {
    // Paused or left while the service answered.
    release(reply.value());
    return;
  }
  cookie_ = reply.value();
  emit enabledChanged(true);
}

void ScreenWakeLock::disable() {
  wanted_ = false;
  if (!cookie_) return;
  // The member is emptied before the call goes out, so a second disable() or the destructor cannot
  // release the same cookie again.
  release(*std::exchange(cookie_, std::nullopt));
  emit enabledChanged(false);
}

void ScreenWakeLock::release(uint cookie) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
  call << cookie;
  // Sent without waiting for the answer (nor keeping anything alive for it).
  if (!bus.send(call)) appLogger().w(QStringLiteral("Could not release the screen-saver inhibition"));
}
