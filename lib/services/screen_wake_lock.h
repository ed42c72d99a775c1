#pragma once
// Keeps the screen awake while a video plays: an inhibition held with the desktop's
// screen-saver service (org.freedesktop.ScreenSaver on the session bus). Best effort: a
// missing service or a refused call is logged and changes nothing else. The calls never wait
// for the bus: play and pause go on at once, and the answer is taken when it comes.
#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

class ScreenWakeLock : public QObject {
  Q_OBJECT
 public:
  static inline const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

  explicit ScreenWakeLock(QObject* parent = nullptr);
  // Releases a held inhibition.
  ~ScreenWakeLock() override;

  // Asks for the inhibition unless it is held or asked for already.
  void enable();
  // Releases it when held; an inhibition still being granted is released once it comes.
  void disable();
  bool isEnabled() const { return cookie_.has_value(); }

 signals:
  // The inhibition was granted or released.
  void enabledChanged(bool enabled);

 private:
  void onInhibitAnswered(QDBusPendingCallWatcher* watcher);
  void release(uint cookie);

  std::optional<uint> cookie_;
  bool wanted_ = false;
  bool asking_ = false;
};
