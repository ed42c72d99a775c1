#pragma once
// A D-Bus session bus of the test's own (dbus-daemon on a socket in a temporary folder), so
// services the test registers meet no other test's. start() points DBUS_SESSION_BUS_ADDRESS
// at it; call it before the process first uses QDBusConnection::sessionBus().
#include <QProcess>
#include <QTemporaryDir>

namespace testing_support {

class PrivateSessionBus {
 public:
  PrivateSessionBus() = default;
  ~PrivateSessionBus();

  bool start();
  QString address() const { return address_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

}  // namespace testing_support
