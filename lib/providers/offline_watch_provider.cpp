#include "providers/offline_watch_provider.h"

#include "services/offline_watch_sync_service.h"
#include "services/plex_api_cache.h"

#include <stdexcept>

OfflineWatchProvider::OfflineWatchProvider(DownloadProvider& downloads, OfflineWatchSyncService& syncService,
                                           QObject* parent)
    : QObject(parent), downloads_(downloads) {
  if (!PlexApiCache::isInitialized())
    throw std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.");
  connect(&syncService, &OfflineWatchSyncService::changed, this, &OfflineWatchProvider::changed);
}
