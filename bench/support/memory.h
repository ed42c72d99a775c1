#pragma once
// Memory figures of this process from /proc/self/smaps_rollup, which the benchmarks compare.
#include <QFile>

namespace bench {

// One line of smaps_rollup ("Pss:", "Pss_Anon:") in kibibytes; -1 when it cannot be read.
inline qint64 rollupKiB(const char* name) {
  QFile file(QStringLiteral("/proc/self/smaps_rollup"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(name)) return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The proportional set size.
inline qint64 pssKiB() { return rollupKiB("Pss:"); }

}  // namespace bench
