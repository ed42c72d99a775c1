#include "providers/download_provider.h"

#include "database/app_database.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "utils/app_logger.h"

#include <QPointer>
#include <QCoro/QCoroTimer>

DownloadProvider::DownloadProvider(DownloadManagerService& manager, QObject* parent)
    : QObject(parent), manager_(manager) {
  connect(&manager_, &DownloadManagerService::progressChanged, this, &DownloadProvider::onProgress);
  connect(&manager_, &DownloadManagerService::deletionProgressChanged, this, [this] { emit changed(); });
  loadDownloads();
}

QCoro::Task<> DownloadProvider::loadDownloads() {
  QPointer<DownloadProvider> self(this);
  // The first read happens in the next turn, like every other load: creation never blocks.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  try {
    const int recovered = manager_.recoverInterruptedDownloads();
    if (recovered > 0) appLogger().i(QStringLiteral("Recovered %1 interrupted downloads").arg(recovered));
    const QList<DownloadedMediaItem> rows = manager_.database().downloadedMedia().select();
    for (const DownloadedMediaItem& row : rows) downloads_.insert(row.globalKey, row);
    manager_.storage().getArtworkDirectory();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load downloads"), QString::fromUtf8(e.what()));
  }
  load_.complete();
  emit changed();
}

void DownloadProvider::reloadRows() {
  try {
    QHash<QString, DownloadedMediaItem> rows;
    for (const DownloadedMediaItem& row : manager_.database().downloadedMedia().select()) rows.insert(row.globalKey, row);
    downloads_ = std::move(rows);
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to reload downloads"), QString::fromUtf8(e.what()));
  }
  emit changed();
}

void DownloadProvider::onProgress(const DownloadProgress& progress) {
  auto it = downloads_.find(progress.globalKey);
  if (it != downloads_.end()) {
    it->status = qint64(progress.status);
    it->progress = progress.progress;
  }
  emit changed();
}

QCoro::Task<> DownloadProvider::refreshMetadataFromCache() {
  // Item records come with the download views; nothing is held here yet.
  co_return;
}
