#include "widgets/media_menu/item_downloads.h"

#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "services/plex_client.h"

#include <QPointer>

namespace {
QPointer<ItemDownloads>& injected() {
  static QPointer<ItemDownloads> downloads;
  return downloads;
}

DownloadProvider* holder() { return MainAppState::exists() ? MainAppState::instance().downloadProvider() : nullptr; }

// The download subsystem does not offer this operation yet.
[[noreturn]] void unavailable() { throw std::runtime_error("Downloads are not available yet"); }
}  // namespace

ItemDownloads& ItemDownloads::instance() {
  if (injected()) return *injected();
  static ItemDownloads* root = [] {
    auto* downloads = new ItemDownloads();
    if (DownloadProvider* provider = holder())
      QObject::connect(provider, &DownloadProvider::changed, downloads, &ItemDownloads::changed);
    return downloads;
  }();
  return *root;
}

void ItemDownloads::setInstance(ItemDownloads* downloads) { injected() = downloads; }

bool ItemDownloads::isDownloaded(const QString& globalKey) const {
  const std::optional<DownloadProgress> p = progress(globalKey);
  return p && p->status == DownloadStatus::completed;
}

std::optional<DownloadProgress> ItemDownloads::progress(const QString& globalKey) const {
  DownloadProvider* provider = holder();
  if (!provider) return std::nullopt;
  const auto it = provider->downloads().constFind(globalKey);
  if (it == provider->downloads().constEnd()) return std::nullopt;
  DownloadProgress p;
  p.globalKey = globalKey;
  p.status = downloadStatusFromIndex(it->status).value_or(DownloadStatus::queued);
  p.progress = int(it->progress);
  p.downloadedBytes = it->downloadedBytes;
  p.totalBytes = it->totalBytes.value_or(0);
  p.errorMessage = it->errorMessage;
  return p;
}

bool ItemDownloads::isQueueing(const QString&) const { return false; }

QCoro::Task<int> ItemDownloads::queueDownload(PlexMetadata, std::shared_ptr<PlexClient>) {
  unavailable();
  co_return 0;
}

QCoro::Task<> ItemDownloads::deleteDownload(QString) {
  unavailable();
  co_return;
}

std::optional<DeletionProgress> ItemDownloads::deletionProgress(const QString&) const { return std::nullopt; }

QList<PlexMetadata> ItemDownloads::downloadedEpisodesForShow(const QString&) const { return {}; }

QString ItemDownloads::artworkLocalPath(const QString&, const QString&) const { return QString(); }

QCoro::Task<> ItemDownloads::markWatchedOffline(QString, QString, bool) {
  unavailable();
  co_return;
}

QCoro::Task<std::optional<PlexMetadata>> ItemDownloads::nextUnwatchedEpisode(QString) { co_return std::nullopt; }

ItemDownloadsView::ItemDownloadsView(QObject* parent) : QObject(parent) {
  connect(&ItemDownloads::instance(), &ItemDownloads::changed, this, &ItemDownloadsView::changed);
}

QVariantMap ItemDownloadsView::deletionProgress(const QString& globalKey) const {
  const std::optional<DeletionProgress> p = ItemDownloads::instance().deletionProgress(globalKey);
  if (!p) return {};
  return {{QStringLiteral("title"), p->itemTitle},
          {QStringLiteral("current"), p->currentItem},
          {QStringLiteral("total"), p->totalItems}};
}
