/*
 * Turns a window placement into a fixed byte record and back, and keeps such a record in a
 * settings file. The encoding and decoding methods repeat the same offsets, so a change to one
 * needs the same change in the other. The store passes raw bytes through and leaves judging their
 * length to decode.
 */
#include "host/window_placement.h"

#include <QSettings>
#include <QtEndian>

namespace host {

namespace {
void put(QByteArray& out, int offset, qint32 value) {
  qToLittleEndian<qint32>(value, reinterpret_cast<uchar*>(out.data()) + offset);
}
qint32 get(const QByteArray& in, int offset) {
  return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(in.constData()) + offset);
}
}  // namespace

QByteArray WindowPlacement::encode() const {
  QByteArray out(kSize, '\0');
  // The size constant is written here, not the length member.
  put(out, 0, kSize);
  put(out, 4, flags);
  put(out, 8, showCommand);
  put(out, 12, minPosition.x());
  put(out, 16, minPosition.y());
  put(out, 20, maxPosition.x());
  put(out, 24, maxPosition.y());
  put(out, 28, normalRect.left());
  put(out, 32, normalRect.top());
  // QRect::right() is left + width - 1, so the exclusive edge is computed: left 100 and width 800
  // store 900, and decode gets back 900 - 100 = 800.
  put(out, 36, normalRect.left() + normalRect.width());
  put(out, 40, normalRect.top() + normalRect.height());
  return out;
}

std::optional<WindowPlacement> WindowPlacement::decode(const QByteArray& bytes) {
  // This check also keeps every offset read below inside the array.
  if (bytes.size() != kSize) return std::nullopt;
  WindowPlacement p;
  p.length = get(bytes, 0);
  p.flags = get(bytes, 4);
  p.showCommand = get(bytes, 8);
  p.minPosition = {get(bytes, 12), get(bytes, 16)};
  p.maxPosition = {get(bytes, 20), get(bytes, 24)};
  const qint32 left = get(bytes, 28), top = get(bytes, 32), right = get(bytes, 36), bottom = get(bytes, 40);
  p.normalRect = QRect(left, top, right - left, bottom - top);
  return p;
}

PlacementStore::PlacementStore() = default;
PlacementStore::PlacementStore(QString settingsFile) : file_(std::move(settingsFile)) {}

// A key that was never written gives no value, which is distinct from an empty array.
std::optional<QByteArray> PlacementStore::read() const {
  // The host's own settings file, apart from the application's store.
  auto settings = file_.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Orbel"))
                                  : std::make_unique<QSettings>(file_, QSettings::IniFormat);
  const QVariant value = settings->value(key());
  if (!value.isValid()) return std::nullopt;
  return value.toByteArray();
}

void PlacementStore::write(const QByteArray& bytes) {
  auto settings = file_.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Orbel"))
                                  : std::make_unique<QSettings>(file_, QSettings::IniFormat);
  settings->setValue(key(), bytes);
  settings->sync();
  ++writes_;
}

}  // namespace host
