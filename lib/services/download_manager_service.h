#pragma once
// The download queue: records what to download, runs one transfer at a time and reports every
// change of a download (progressChanged) and of a deletion (deletionProgressChanged). Made once
// by the application root; needs the API response cache to exist.
#include "models/download_models.h"

#include <QObject>

class AppDatabase;
class DownloadStorageService;

class DownloadManagerService : public QObject {
  Q_OBJECT
 public:
  // Throws std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.")
  // when the cache does not exist. Starts no work.
  DownloadManagerService(AppDatabase& database, DownloadStorageService& storage, QObject* parent = nullptr);
  ~DownloadManagerService() override;

  AppDatabase& database() const { return database_; }
  DownloadStorageService& storage() const { return storage_; }

  // Start-up repair of what an interrupted run left behind; the number of rows it moved out of
  // `downloading`.
  int recoverInterruptedDownloads();

 signals:
  void progressChanged(const DownloadProgress& progress);
  void deletionProgressChanged(const DeletionProgress& progress);

 private:
  AppDatabase& database_;
  DownloadStorageService& storage_;
};
