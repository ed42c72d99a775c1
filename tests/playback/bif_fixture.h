#pragma once
// Builds BIF files for the tests: the header, the index with its terminator, the images.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace bif_fixture {

inline void putU32(QByteArray& bytes, qint64 at, quint32 value) {
  qToLittleEndian<quint32>(value, bytes.data() + at);
}

// `times` in the file's units; image i is "frame<i>" padded to `imageSize`.
inline QByteArray build(const QList<quint32>& times, quint32 multiplier = 1000, int imageSize = 16) {
  const int count = int(times.size());
  QByteArray bytes(64 + 8 * (count + 1), '\0');
  const char magic[] = {'\x89', 'B', 'I', 'F', '\r', '\n', '\x1a', '\n'};
  for (int i = 0; i < 8; ++i) bytes[i] = magic[i];
  putU32(bytes, 12, quint32(count));
  putU32(bytes, 16, multiplier);
  quint32 offset = quint32(bytes.size());
  for (int i = 0; i <= count; ++i) {
    putU32(bytes, 64 + 8 * i, i < count ? times[i] : 0xffffffffu);
    putU32(bytes, 68 + 8 * i, offset + quint32(i * imageSize));
  }
  for (int i = 0; i < count; ++i) bytes += QByteArray("frame" + QByteArray::number(i)).leftJustified(imageSize, '.');
  return bytes;
}

inline QByteArray image(int i, int imageSize = 16) {
  return QByteArray("frame" + QByteArray::number(i)).leftJustified(imageSize, '.');
}

}  // namespace bif_fixture
