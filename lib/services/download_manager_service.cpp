#include "services/download_manager_service.h"

#include "services/plex_api_cache.h"

#include <stdexcept>

DownloadManagerService::DownloadManagerService(AppDatabase& database, DownloadStorageService& storage,
                                               QObject* parent)
    : QObject(parent), database_(database), storage_(storage) {
  if (!PlexApiCache::isInitialized())
    throw std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.");
}

DownloadManagerService::~DownloadManagerService() = default;

int DownloadManagerService::recoverInterruptedDownloads() {
  // Nothing can be interrupted before the transfer worker exists.
  return 0;
}
