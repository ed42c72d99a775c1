#pragma once
// Whether a game controller is plugged in, and a signal when one appears. SDL and the libraries
// it brings (sound servers, codecs, Wayland: some 3 MiB) are loaded only once a controller is
// there, so a desktop without one never carries them, and a controller plugged in later still
// starts them. Read from the input device nodes (/dev/input, watched with inotify) and what the
// kernel says each device can do (/sys/class/input/<node>/device/capabilities/key): a joystick
// node, or a device with a joystick's or a gamepad's buttons, counts.
#include <QObject>
#include <QString>

class QFileSystemWatcher;

class GamepadPresence : public QObject {
  Q_OBJECT
 public:
  explicit GamepadPresence(QObject* parent = nullptr);

  // The folders read (tests point them elsewhere); a watch in progress moves with them, and
  // tells at once when a controller is already there.
  void setFolders(const QString& devices, const QString& classes);

  // Looks now.
  bool isPresent() const;
  // From now until stop(), `appeared` when a controller is plugged in.
  void watch();
  void stop();
  bool isWatching() const { return watcher_ != nullptr; }

  // From a device's key capability bitmap (hexadecimal words of 64 bits, the most significant
  // first, as the kernel writes it): whether it has a joystick's or a gamepad's buttons.
  static bool hasControllerButtons(const QByteArray& keyBitmap);

 signals:
  void appeared();

 private:
  void devicesChanged();

  QString devices_ = QStringLiteral("/dev/input");
  QString classes_ = QStringLiteral("/sys/class/input");
  QFileSystemWatcher* watcher_ = nullptr;
  bool present_ = false;
};
