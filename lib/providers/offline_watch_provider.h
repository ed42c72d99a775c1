#pragma once
// Watch states of downloaded items for the views, a pending local action winning over the
// server's state. Notifies whenever the offline watch sync does.
#include <QObject>

class DownloadProvider;
class OfflineWatchSyncService;

class OfflineWatchProvider : public QObject {
  Q_OBJECT
 public:
  // Throws std::logic_error when the API response cache does not exist yet.
  OfflineWatchProvider(DownloadProvider& downloads, OfflineWatchSyncService& syncService, QObject* parent = nullptr);

  DownloadProvider& downloads() const { return downloads_; }

 signals:
  void changed();

 private:
  DownloadProvider& downloads_;
};
