#pragma once
// The main window's remembered placement: a 44-byte record of little-endian 32-bit
// fields (length, flags, show command, minimised x/y, maximised x/y, normal
// left/top/right/bottom), kept as "WindowPlacement" under "Software/Orbel" in the
// host's own settings file.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>

namespace host {

struct WindowPlacement {
  static constexpr int kSize = 44;
  enum ShowCommand : qint32 { Normal = 1, Minimised = 2, Maximised = 3 };

  qint32 length = kSize;
  qint32 flags = 0;
  qint32 showCommand = Normal;
  QPoint minPosition{-1, -1};
  QPoint maxPosition{-1, -1};
  QRect normalRect;  // physical pixels; right and bottom are exclusive edges as stored

  QByteArray encode() const;
  // Anything but exactly 44 bytes is refused.
  static std::optional<WindowPlacement> decode(const QByteArray& bytes);
};

// Where the record lives. Tests may point it at another settings file.
class PlacementStore {
 public:
  PlacementStore();
  explicit PlacementStore(QString settingsFile);

  std::optional<QByteArray> read() const;
  void write(const QByteArray& bytes);
  int writeCount() const { return writes_; }

  static QString key() { return QStringLiteral("Software/Orbel/WindowPlacement"); }

 private:
  QString file_;
  int writes_ = 0;
};

}  // namespace host
