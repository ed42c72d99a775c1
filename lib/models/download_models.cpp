/*
 * Turns download states and progress records into display text and figures, with the deletion text
 * taking its percentage from the two percent methods.
 */
#include "models/download_models.h"

#include "utils/formatters.h"

#include <cmath>

QString downloadStatusName(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::queued: return QStringLiteral("queued");
    case DownloadStatus::downloading: return QStringLiteral("downloading");
    case DownloadStatus::paused: return QStringLiteral("paused");
    case DownloadStatus::completed: return QStringLiteral("completed");
    case DownloadStatus::failed: return QStringLiteral("failed");
    case DownloadStatus::cancelled: return QStringLiteral("cancelled");
    case DownloadStatus::partial: return QStringLiteral("partial");
  }
  // Reached only by a value outside the enumeration; downloadStatusToString then yields just its
  // prefix.
  return {};
}

QString downloadStatusToString(DownloadStatus status) { return QStringLiteral("DownloadStatus.") + downloadStatusName(status); }

QString DownloadProgress::speedFormatted() const { return ByteFormatter::formatSpeed(speed); }

double DeletionProgress::progressPercent() const {
  // The casts keep the fraction: 1 of 3 gives 0.333, where integer division would give 0.
  return totalItems < 1 ? 0.0 : double(currentItem) / double(totalItems);
}

// 1 of 8 is 12.5 and gives 13. Nothing is clamped, so 3 of 2 gives 150.
int DeletionProgress::progressPercentInt() const { return int(std::round(progressPercent() * 100)); }

QString DeletionProgress::toString() const {
  return QStringLiteral("DeletionProgress(globalKey: %1, itemTitle: %2, currentItem: %3, totalItems: %4, "
                        "progressPercent: %5%)")
      .arg(globalKey, itemTitle)
      .arg(currentItem)
      .arg(totalItems)
      .arg(progressPercentInt());
}
