#pragma once
// The records of downloads shared by the download manager, its state holder and the download
// views: the stored state of one download (its index is what downloaded_media.status holds,
// so the order is a stored format), the progress event of one download and the progress event
// of one deletion.
#include <QString>
#include <QtGlobal>
#include <optional>

enum class DownloadStatus { queued, downloading, paused, completed, failed, cancelled, partial };

// The state stored as `index`, or nothing for an index outside the enumeration.
inline std::optional<DownloadStatus> downloadStatusFromIndex(qint64 index) {
  if (index < 0 || index > qint64(DownloadStatus::partial)) return std::nullopt;
  return DownloadStatus(index);
}

// "queued", "downloading", ...
QString downloadStatusName(DownloadStatus status);
// "DownloadStatus.queued", ...
QString downloadStatusToString(DownloadStatus status);

// One download at one moment, as the manager reports it.
struct DownloadProgress {
  QString globalKey;
  DownloadStatus status = DownloadStatus::queued;
  int progress = 0;   // percent of the video file; 100 in the event that announces completion
  double speed = 0;   // bytes per second since the previous video progress event; 0 otherwise
  // What is being transferred ("video", "artwork", "subtitles"); absent in status changes.
  // The combined records of a show or season carry a summary text here.
  std::optional<QString> currentFile;
  // The item's server thumb path; only in the event that ends the artwork step.
  std::optional<QString> thumbPath;

  // Held by the views' records that are built from stored rows; the manager leaves them unset.
  qint64 downloadedBytes = 0;
  qint64 totalBytes = 0;
  std::optional<QString> errorMessage;

  // The speed through ByteFormatter::formatSpeed ("512 B/s", "1.5 KB/s", "2.0 MB/s").
  QString speedFormatted() const;
  bool operator==(const DownloadProgress&) const = default;
};

// A running deletion.
struct DeletionProgress {
  QString globalKey;  // in the per-episode events of a season or show: the season's or show's
  QString itemTitle;
  int currentItem = 0;
  int totalItems = 0;
  // "Deleting episode <i> of <n>" in the per-episode events.
  std::optional<QString> currentOperation;

  // currentItem / totalItems; 0 when totalItems is below 1.
  double progressPercent() const;
  // progressPercent * 100, rounded half away from zero.
  int progressPercentInt() const;
  // "DeletionProgress(globalKey: k, itemTitle: t, currentItem: 1, totalItems: 3, progressPercent: 33%)"
  QString toString() const;
  bool operator==(const DeletionProgress&) const = default;
};
