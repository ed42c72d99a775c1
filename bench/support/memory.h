#pragma once
// The proportional set size of this process, which the memory figures of the benchmarks compare.
#include <QFile>

namespace bench {

// Kibibytes, from /proc/self/smaps_rollup; -1 when it cannot be read.
inline qint64 pssKiB() {
  QFile file(QStringLiteral("/proc/self/smaps_rollup"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

}  // namespace bench
