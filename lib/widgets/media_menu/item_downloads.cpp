/*
 * Passes questions and orders about downloads and offline watch marks on to the two providers held
 * by MainAppState, which may not exist yet. Queries then answer false, null or empty, while
 * download orders and offline marking throw. Changes of both providers are joined into the one
 * changed signal, which ItemDownloadsView repeats for QML. Callers reach the object through
 * instance(), which prefers an injected one.
 */
#include "widgets/media_menu/item_downloads.h"

#include "i18n/text_template.h"
#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "services/download_storage_service.h"
#include "providers/offline_watch_provider.h"
#include "services/plex_client.h"
#include "providers/provider_extensions.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QPointer>

namespace {
// Kept in a QPointer, so when the injected object is destroyed the pointer clears itself and
// instance() falls back to the root object instead of using a dangling one.
QPointer<ItemDownloads>& injected() {
  static QPointer<ItemDownloads> downloads;
  return downloads;
}

// Null until MainAppState exists, and possibly after, so each caller tests the result.
OfflineWatchProvider* watchMarks() {
  return MainAppState::exists() ? MainAppState::instance().offlineWatchProvider() : nullptr;
}

// Turns a missing provider into an exception, so an order is never dropped silently. Queries do
// their own null test instead and return an empty answer.
DownloadProvider& required(DownloadProvider* provider) {
  if (!provider) throw std::runtime_error("Downloads are not ready");
  return *provider;
}
}  // namespace

// The signals are connected once, to the providers present at this moment. For changed to fire,
// the object has to be created after they are set up.
ItemDownloads::ItemDownloads(QObject* parent) : QObject(parent) {
  if (DownloadProvider* downloads = provider())
    connect(downloads, &DownloadProvider::changed, this, &ItemDownloads::changed);
  if (OfflineWatchProvider* marks = watchMarks())
    connect(marks, &OfflineWatchProvider::changed, this, &ItemDownloads::changed);
}

ItemDownloads::~ItemDownloads() = default;

ItemDownloads& ItemDownloads::instance() {
  if (injected()) return *injected();
  // Created on the first call that finds no injected object, and kept for the rest of the process,
  // so references returned from here stay valid.
  static ItemDownloads* root = new ItemDownloads();
  return *root;
}

void ItemDownloads::setInstance(ItemDownloads* downloads) { injected() = downloads; }

DownloadProvider* ItemDownloads::provider() const {
  return MainAppState::exists() ? MainAppState::instance().downloadProvider() : nullptr;
}

bool ItemDownloads::isDownloaded(const QString& globalKey) const {
  DownloadProvider* downloads = provider();
  return downloads && downloads->isDownloaded(globalKey);
}

std::optional<DownloadProgress> ItemDownloads::progress(const QString& globalKey) const {
  DownloadProvider* downloads = provider();
  return downloads ? downloads->getProgress(globalKey) : std::nullopt;
}

bool ItemDownloads::isQueueing(const QString& globalKey) const {
  DownloadProvider* downloads = provider();
  return downloads && downloads->isQueueing(globalKey);
}

// This is a plain function that returns the provider's task and no coroutine itself. A null client
// or a missing provider therefore throws at the call, before any task exists; a co_await inside a
// try block catches both cases.
QCoro::Task<int> ItemDownloads::queueDownload(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  if (!client) throw NoClientAvailableError();
  return required(provider()).queueDownload(std::move(item), std::move(client));
}

QCoro::Task<int> ItemDownloads::queueMissingEpisodes(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  if (!client) throw NoClientAvailableError();
  return required(provider()).queueMissingEpisodes(std::move(item), std::move(client));
}

// Unlike the queueing calls, this one does not test the client: a null one is handed to the
// provider as it is.
QCoro::Task<> ItemDownloads::resumeDownload(QString globalKey, std::shared_ptr<PlexClient> client) {
  return required(provider()).resumeDownload(std::move(globalKey), std::move(client));
}

QCoro::Task<> ItemDownloads::retryDownload(QString globalKey, std::shared_ptr<PlexClient> client) {
  return required(provider()).retryDownload(std::move(globalKey), std::move(client));
}

QCoro::Task<> ItemDownloads::pauseDownload(QString globalKey) {
  return required(provider()).pauseDownload(std::move(globalKey));
}

QCoro::Task<> ItemDownloads::cancelDownload(QString globalKey) {
  return required(provider()).cancelDownload(std::move(globalKey));
}

QCoro::Task<> ItemDownloads::deleteDownload(QString globalKey) {
  return required(provider()).deleteDownload(std::move(globalKey));
}

std::optional<DeletionProgress> ItemDownloads::deletionProgress(const QString& globalKey) const {
  DownloadProvider* downloads = provider();
  return downloads ? downloads->getDeletionProgress(globalKey) : std::nullopt;
}

QList<PlexMetadata> ItemDownloads::downloadedEpisodesForShow(const QString& showRatingKey) const {
  DownloadProvider* downloads = provider();
  return downloads ? downloads->getDownloadedEpisodesForShow(showRatingKey) : QList<PlexMetadata>();
}

QString ItemDownloads::artworkLocalPath(const QString& serverId, const QString& path) const {
  // An empty path is answered at once, without asking the storage service for it.
  if (path.isEmpty()) return QString();
  try {
    return DownloadStorageService::instance().getArtworkPathSync(serverId, path);
  } catch (const std::exception&) {
    return QString();  // the artwork folder is not resolved yet
  }
}

// A coroutine, so the exception for a missing provider reaches the caller when the task is
// awaited. The changed signal follows only a mark that went through; a listener may hear it twice
// if the provider announces the same mark itself.
QCoro::Task<> ItemDownloads::markWatchedOffline(QString ratingKey, QString serverId, bool watched) {
  OfflineWatchProvider* marks = watchMarks();
  if (!marks) throw std::runtime_error("Offline watch states are not ready");
  if (watched) co_await marks->markAsWatched(ratingKey, serverId);
  else co_await marks->markAsUnwatched(ratingKey, serverId);
  emit changed();
}

// Without a provider the answer is the same as for a show with no next episode, so callers cannot
// tell the two apart.
QCoro::Task<std::optional<PlexMetadata>> ItemDownloads::nextUnwatchedEpisode(QString showRatingKey) {
  OfflineWatchProvider* marks = watchMarks();
  if (!marks) co_return std::nullopt;
  co_return co_await marks->getNextUnwatchedEpisode(showRatingKey);
}

QHash<QString, bool> ItemDownloads::localWatchStates(const QList<PlexMetadata>& items) const {
  OfflineWatchProvider* marks = watchMarks();
  return marks ? marks->localWatchStates(items) : QHash<QString, bool>();
}

// Works on its own copy of the list and keeps its order and length. With three items and one
// pending mark, one item is replaced and two are returned as they came.
QList<PlexMetadata> ItemDownloads::withLocalWatchStates(QList<PlexMetadata> items) const {
  QHash<QString, bool> local;
  try {
    // Marks are an addition to the list, so a failed read is logged and treated as no marks; the
    // items still come back.
    local = localWatchStates(items);
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Offline watch states could not be read"), failureText(e));
  }
  if (local.isEmpty()) return items;
  // Marks are looked up by global key, which keeps equal rating keys on different servers apart.
  for (PlexMetadata& item : items)
    if (const auto state = local.constFind(item.globalKey()); state != local.cend())
      item = OfflineWatchProvider::withLocalWatchState(std::move(item), *state);
  return items;
}

// Connects to whatever instance() returns now, while deletionProgress asks for it on each call. A
// test therefore has to call setInstance before it creates this object.
ItemDownloadsView::ItemDownloadsView(QObject* parent) : QObject(parent) {
  connect(&ItemDownloads::instance(), &ItemDownloads::changed, this, &ItemDownloadsView::changed);
}

QVariantMap ItemDownloadsView::deletionProgress(const QString& globalKey) const {
  const std::optional<DeletionProgress> p = ItemDownloads::instance().deletionProgress(globalKey);
  if (!p) return {};
  return deletionProgressView(*p);
}

QVariantMap deletionProgressView(const DeletionProgress& p) {
  // The same line in English as well: the one form a support request can quote whatever the
  // interface language.
  static const int key = TranslationKeys::indexOf(u"downloads.deletingWithProgress");
  // Values and names are matched by position, so the two arrays must keep the same order and
  // length: the title, then the current number, then the total.
  const QString values[] = {p.itemTitle, QString::number(p.currentItem), QString::number(p.totalItems)};
  const QStringView names[] = {u"title", u"current", u"total"};
  const QString english = fillTemplate(TranslationKeys::englishText(key), names, values);
  const QString text = t().downloads().deletingWithProgress(p.itemTitle, p.currentItem, p.totalItems);
  // When the interface text equals the English one, englishText is left empty so that the view
  // need not show the same line twice.
  return {{QStringLiteral("title"), p.itemTitle},
          {QStringLiteral("current"), p.currentItem},
          {QStringLiteral("total"), p.totalItems},
          {QStringLiteral("text"), text},
          {QStringLiteral("englishText"), english == text ? QString() : english},
          {QStringLiteral("fraction"), p.progressPercent()},
          {QStringLiteral("percent"), p.progressPercentInt()},
          {QStringLiteral("operation"), p.currentOperation.value_or(QString())}};
}
