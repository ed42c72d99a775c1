#pragma once
// Keeps the screen awake while a video plays: an inhibition held with the desktop's
// screen-saver service (org.freedesktop.ScreenSaver on the session bus). Best effort: a
// missing service or a refused call is logged and changes nothing else.
#include <QObject>
#include <QString>
#include <optional>

class ScreenWakeLock : public QObject {
  Q_OBJECT
 public:
  static inline const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

  explicit ScreenWakeLock(QObject* parent = nullptr);
  // Releases a held inhibition.
  ~ScreenWakeLock() override;

  // Takes the inhibition unless held; true when held afterwards.
  bool enable();
  // Releases it when held.
  void disable();
  bool isEnabled() const { return cookie_.has_value(); }

 private:
  std::optional<uint> cookie_;
};
