/*
 * Finds out whether a game controller is plugged in from the device nodes, and signals arrivals.
 * isPresent() scans the device folder and, for event nodes, has hasControllerButtons() decode the
 * key bitmap. watch() remembers the first answer, and devicesChanged() compares each new scan with
 * it.
 */
#include "services/gamepad_presence.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>

namespace {

// The kernel's button codes: the joystick's (trigger, thumb, ...), the gamepad's (south, east,
// ..., thumb right) and the extra buttons some controllers report instead.
constexpr int kJoystickFirst = 0x120, kGamepadLast = 0x13e;
constexpr int kTriggerHappyFirst = 0x2c0, kTriggerHappyLast = 0x2e7;

}  // namespace

GamepadPresence::GamepadPresence(QObject* parent) : QObject(parent) {}

bool GamepadPresence::hasControllerButtons(const QByteArray& keyBitmap) {
  const QList<QByteArray> words = keyBitmap.trimmed().split(' ');
  for (int i = 0; i < words.size(); ++i) {
    bool ok = false;
    // The last word holds codes 0 to 63, so words are read from the end. In "1000000000000 0 0 0
    // 0" the first word has i = 4 and bit 48 set: 4 * 64 + 48 = 304, or 0x130, a gamepad code.
    const quint64 bits = words[words.size() - 1 - i].toULongLong(&ok, 16);
    if (!ok || !bits) continue;
    for (int bit = 0; bit < 64; ++bit) {
      if (!(bits & (quint64(1) << bit))) continue;
      const int code = i * 64 + bit;
      if ((code >= kJoystickFirst && code <= kGamepadLast) || (code >= kTriggerHappyFirst && code <= kTriggerHappyLast))
        return true;
    }
  }
  return false;
}

bool GamepadPresence::isPresent() const {
  // Device nodes are not regular files; QDir::System makes the listing include them.
  const QStringList nodes = QDir(devices_).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  for (const QString& node : nodes) {
    if (node.startsWith(QLatin1String("js"))) return true;
    // Keyboards and mice have event nodes too, so these need the bitmap test.
    if (!node.startsWith(QLatin1String("event"))) continue;
    QFile keys(classes_ + QLatin1Char('/') + node + QLatin1String("/device/capabilities/key"));
    if (keys.open(QIODevice::ReadOnly) && hasControllerButtons(keys.readAll())) return true;
  }
  return false;
}

void GamepadPresence::setFolders(const QString& devices, const QString& classes) {
  devices_ = devices;
  classes_ = classes;
  if (!watcher_) return;
  stop();
  watch();
  // watch() records a controller already there without signalling, so it is announced here.
  if (isPresent()) emit appeared();
}

void GamepadPresence::watch() {
  if (watcher_) return;
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(devices_);
  present_ = isPresent();
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &GamepadPresence::devicesChanged);
}

void GamepadPresence::stop() {
  delete watcher_;
  watcher_ = nullptr;
}

void GamepadPresence::devicesChanged() {
  // Told once per arrival: a controller that stays plugged in does not tell again when another
  // device comes or goes.
  const bool present = isPresent();
  const bool arrived = present && !present_;
  present_ = present;
  if (arrived) emit appeared();
}
