#include "private_session_bus.h"

#include <QFile>

namespace testing_support {

PrivateSessionBus::~PrivateSessionBus() {
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
}

bool PrivateSessionBus::start() {
  if (!dir_.isValid()) return false;
  QFile config(dir_.filePath(QStringLiteral("bus.conf")));
  if (!config.open(QIODevice::WriteOnly)) return false;
  config.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
  config.close();
  daemon_.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
  if (!daemon_.waitForReadyRead(10000)) return false;
  address_ = QString::fromUtf8(daemon_.readLine().trimmed());
  if (!address_.startsWith(QLatin1String("unix:"))) return false;
  qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
  return true;
}

}  // namespace testing_support
