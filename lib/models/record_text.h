#pragma once
// Small text rules the records share. Private to the records; the formatter utilities of the
// application core give the same texts.
#include <QString>

namespace record_text {

// Sizes in steps of 1024 with two decimals: 1023 B, 1.00 KB, 1.50 MB, 2.00 GB.
inline QString formatBytes(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1048576) return QString::number(bytes / 1024.0, 'f', 2) + QStringLiteral(" KB");
  if (bytes < 1073741824) return QString::number(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
  return QString::number(bytes / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

// Bitrates in kbit/s in steps of 1000: 900 kbps, 8.5 Mbps.
inline QString formatBitrate(qint64 kbps) {
  if (kbps < 1000) return QString::number(kbps) + QStringLiteral(" kbps");
  return QString::number(kbps / 1000.0, 'f', 1) + QStringLiteral(" Mbps");
}

// The server id, a colon and the item's key.
inline QString globalKey(const QString& serverId, const QString& key) { return serverId + QLatin1Char(':') + key; }

}  // namespace record_text
