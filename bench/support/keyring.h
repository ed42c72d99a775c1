#pragma once
// The keyring of the session (bench/run-in-session starts it): on a busy machine the daemon
// can take a moment to take its name on the bus after the session has started the benchmark.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace bench {

// True once the Secret Service is on the session bus; gives up after `limitMs`.
inline bool waitForKeyring(int limitMs = 10000) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!bus) return false;
  const QString name = QStringLiteral("org.freedesktop.secrets");
  QElapsedTimer waited;
  waited.start();
  while (!bus->isServiceRegistered(name)) {
    if (waited.elapsed() >= limitMs) return false;
    QEventLoop pause;
    QTimer::singleShot(100, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return true;
}

}  // namespace bench
