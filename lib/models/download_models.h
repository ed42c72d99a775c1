#pragma once
// The state of one download, stored in downloaded_media.status by its index.
#include <QString>
#include <optional>

enum class DownloadStatus { queued, downloading, paused, completed, failed, cancelled, partial };

// The state stored as `index`, or nothing for an index outside the enumeration.
inline std::optional<DownloadStatus> downloadStatusFromIndex(qint64 index) {
  if (index < 0 || index > qint64(DownloadStatus::partial)) return std::nullopt;
  return DownloadStatus(index);
}

// The progress of one download as the manager reports it.
struct DownloadProgress {
  QString globalKey;
  DownloadStatus status = DownloadStatus::queued;
  int progress = 0;  // percent
  qint64 downloadedBytes = 0;
  qint64 totalBytes = 0;
  std::optional<QString> errorMessage;
  // What is being fetched; for a show or season, how many of its episodes are done.
  std::optional<QString> currentFile;
};

// The progress of deleting one download (several files).
struct DeletionProgress {
  QString globalKey;
  QString itemTitle;
  int currentItem = 0;
  int totalItems = 0;
};
