#pragma once
// Download state for the views: every stored download by global key, kept current from the
// manager's progress and deletion reports. Creating it starts loading the stored downloads
// (after the start-up repair); initialization() completes when that load is done.
#include "database/database_rows.h"
#include "models/download_models.h"
#include "utils/shared_completion.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QCoro/QCoroTask>

class DownloadManagerService;

class DownloadProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  explicit DownloadProvider(DownloadManagerService& manager, QObject* parent = nullptr);

  // Completes when the stored downloads have been loaded.
  QFuture<void> initialization() const { return load_.future(); }
  bool isLoaded() const { return load_.isCompleted(); }
  int count() const { return int(downloads_.size()); }
  const QHash<QString, DownloadedMediaItem>& downloads() const { return downloads_; }

  // Re-reads the stored downloads after rows were written or deleted elsewhere; notifies.
  void reloadRows();

  // Re-reads every held item record from the API cache; notifies when one was replaced.
  QCoro::Task<> refreshMetadataFromCache();

 signals:
  void changed();

 private:
  QCoro::Task<> loadDownloads();
  void onProgress(const DownloadProgress& progress);

  DownloadManagerService& manager_;
  QHash<QString, DownloadedMediaItem> downloads_;
  SharedCompletion load_;
};
