/*
 * Holds the downloads in memory, in maps from global key to progress, metadata, artwork, running
 * deletions and episode counts, and answers its reads from them. The constructor subscribes to the
 * manager and starts a load that fills the maps from stored rows and the metadata cache; after
 * that the manager's signals keep progress and deletions current. Actions test the held status and
 * then pass the work to the manager. Queueing walks from show to season to episode and ends in
 * queueSingle_. A QPointer taken before an await tells a coroutine afterwards whether the provider
 * still exists.
 */
#include "providers/download_provider.h"

#include "database/app_database.h"
#include "i18n/translations.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/preferences_store.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"

#include <QPointer>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <cmath>

namespace {
// Status sets the guards test (kept out of the coroutines: braced lists there trip the compiler).
const QList<DownloadStatus> kPausable{DownloadStatus::downloading, DownloadStatus::queued};
const QList<DownloadStatus> kResumable{DownloadStatus::paused};
const QList<DownloadStatus> kRetriable{DownloadStatus::failed};
// Queued is not in this set, so queueSingle_ takes a queued item through once more.
const QList<DownloadStatus> kNotRequeued{DownloadStatus::downloading, DownloadStatus::completed};
// Here queued is included, so filling gaps leaves waiting episodes alone. Paused, failed and
// cancelled episodes are in neither set and count as missing.
const QList<DownloadStatus> kNotMissing{DownloadStatus::completed, DownloadStatus::downloading,
                                        DownloadStatus::queued};

// The match is case-sensitive, unlike the places below that lower the type before comparing.
bool isKind(const PlexMetadata& item, const char* kind) { return item.type == QLatin1String(kind); }
}  // namespace

std::optional<QString> DownloadedArtwork::getLocalPath(const DownloadStorageService& storage,
                                                       const QString& serverId) const {
  if (!thumbPath) return std::nullopt;
  return storage.getArtworkPathSync(serverId, *thumbPath);
}

DownloadProvider::DownloadProvider(DownloadManagerService& manager, QObject* parent, PreferencesStore* preferences)
    : QObject(parent), manager_(manager), preferences_(preferences) {
  // Subscribed before the first load asks for the start-up repair, so its reports are seen.
  connect(&manager_, &DownloadManagerService::progressChanged, this, &DownloadProvider::onProgress);
  connect(&manager_, &DownloadManagerService::deletionProgressChanged, this, &DownloadProvider::onDeletionProgress);
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle. Here it gets as far as its first wait before the constructor returns.
  loadDownloads_();
}

PreferencesStore& DownloadProvider::preferences() const {
  return preferences_ ? *preferences_ : PreferencesStore::shared();
}

// ---------------------------------------------------------------------------------------
// Load and events

QCoro::Task<> DownloadProvider::loadDownloads_() {
  QPointer<DownloadProvider> self(this);
  // The first read happens in the next turn: creation never blocks.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  try {
    // The repair comes before getAllDownloads, so the rows are read as the repair left them.
    const int recovered = manager_.recoverInterruptedDownloads();
    // Nothing was awaited here, but a report sent during the repair may reach a slot that destroys
    // the provider.
    if (!self) co_return;
    if (recovered > 0) appLogger().i(QStringLiteral("Recovered %1 interrupted downloads").arg(recovered));
    // Drops what the reports of the repair put into the maps; the rows read next are the full
    // picture.
    progress_.clear();
    artwork_.clear();
    metadata_.clear();
    episodeCounts_.clear();
    PlexApiCache::instance();  // must exist
    manager_.storage().getArtworkDirectory();
    const QList<DownloadedMediaItem> rows = manager_.getAllDownloads();
    co_await readRows_(rows);
    if (!self) co_return;
    // Runs after the rows so that a failure in reading them skips it, and before load_ completes
    // so that whoever waits for the load finds the counts in place.
    loadEpisodeCounts_();
    appLogger().i(QStringLiteral("Loaded %1 downloads, %2 metadata entries, and %3 episode counts")
                      .arg(progress_.size())
                      .arg(metadata_.size())
                      .arg(episodeCounts_.size()));
  } catch (const std::exception& e) {
    if (!self) co_return;
    appLogger().e(QStringLiteral("Failed to load persisted downloads"), failureText(e));
  }
  // Reached after a logged failure too, so waiters are not left hanging. The maps then hold
  // whatever was read before the failure.
  load_.complete();
  emit changed();
}

QCoro::Task<> DownloadProvider::readRows_(QList<DownloadedMediaItem> rows) {
  // Progress and artwork come straight from the rows and are filled before the first wait;
  // metadata follows from the cache in one or two batch reads. A row without a cached record
  // therefore still has progress but no metadata, and the lists and aggregates, which need both,
  // pass over it.
  QPointer<DownloadProvider> self(this);
  PlexApiCache& cache = PlexApiCache::instance();
  QList<QPair<QString, QString>> itemKeys;
  for (const DownloadedMediaItem& row : rows) {
    DownloadProgress progress;
    progress.globalKey = row.globalKey;
    // A status number that maps to no known status is taken as queued rather than losing the row.
    progress.status = downloadStatusFromIndex(row.status).value_or(DownloadStatus::queued);
    progress.progress = int(row.progress);
    progress_.insert(row.globalKey, progress);
    artwork_.insert(row.globalKey, DownloadedArtwork{row.thumbPath});
    itemKeys.append({row.serverId, row.ratingKey});
  }
  // Gives the parents an episode's own cached record names. Other kinds, and records without a
  // server, have none, since a parent's key cannot be built without the server.
  const auto parentKeysOf = [](const PlexMetadata& item) {
    QList<QPair<QString, QString>> keys;
    if (item.type.toLower() != QLatin1String("episode") || !item.serverId) return keys;
    // The show, then the season.
    if (item.grandparentRatingKey) keys.append({*item.serverId, *item.grandparentRatingKey});
    if (item.parentRatingKey) keys.append({*item.serverId, *item.parentRatingKey});
    return keys;
  };
  // Every record in one read, not one per row: the items together with the shows and seasons
  // their rows name. A parent that only the item's own record names (a row stored without its
  // parents' keys) comes in a second read.
  QList<QPair<QString, QString>> firstKeys = itemKeys;
  for (const DownloadedMediaItem& row : rows) {
    if (row.type.toLower() != QLatin1String("episode")) continue;
    if (row.grandparentRatingKey) firstKeys.append({row.serverId, *row.grandparentRatingKey});
    if (row.parentRatingKey) firstKeys.append({row.serverId, *row.parentRatingKey});
  }
  const CachedMetadataBatch items = co_await cache.getMetadataBatch(firstKeys);
  if (!self) co_return;
  QList<QPair<QString, QString>> parentKeys;
  // Collects the parents the first read did not cover. One that is already among the failures is
  // not asked for again.
  for (const auto& [serverId, ratingKey] : itemKeys) {
    const auto item = items.items.constFind(buildGlobalKey(serverId, ratingKey));
    if (item == items.items.constEnd()) continue;
    for (const auto& parent : parentKeysOf(*item)) {
      const QString parentKey = buildGlobalKey(parent.first, parent.second);
      if (!items.items.contains(parentKey) && !items.failures.contains(parentKey)) parentKeys.append(parent);
    }
  }
  // Starts as a copy of the first read, so the loop below finds a parent in one place whichever
  // read brought it.
  CachedMetadataBatch parents = items;
  if (!parentKeys.isEmpty()) {
    const CachedMetadataBatch more = co_await cache.getMetadataBatch(parentKeys);
    if (!self) co_return;
    parents.items.insert(more.items);
    parents.failures.insert(more.failures);
  }

  // Taken in the rows' order; one unreadable cached record costs only its own row.
  for (const DownloadedMediaItem& row : rows) {
    // The record may already be there, for example because an earlier row brought it in as its
    // parent.
    if (metadata_.contains(row.globalKey)) continue;
    const QString key = buildGlobalKey(row.serverId, row.ratingKey);
    std::exception_ptr failure = items.failures.value(key);
    const auto item = items.items.constFind(key);
    if (!failure && item != items.items.constEnd()) {
      metadata_.insert(row.globalKey, *item);
      for (const auto& [serverId, ratingKey] : parentKeysOf(*item)) {
        const QString parentKey = buildGlobalKey(serverId, ratingKey);
        if (metadata_.contains(parentKey)) continue;
        // The assignment inside the condition is meant: a stored failure ends the search for
        // parents and is logged below. The episode's own record is already in and stays. The show
        // comes first, so an unreadable show also leaves the season out for this row.
        if ((failure = parents.failures.value(parentKey))) break;
        const auto parent = parents.items.constFind(parentKey);
        if (parent == parents.items.constEnd()) continue;
        metadata_.insert(parentKey, *parent);
        // Parents have no row of their own in this loop to supply artwork, so theirs comes from
        // the cached record.
        if (parent->thumb) artwork_.insert(parentKey, DownloadedArtwork{parent->thumb});
      }
    }
    if (failure)
      appLogger().w(QStringLiteral("Skipped unreadable download record %1").arg(row.globalKey), failureText(failure));
  }
}

// The store is shared with other settings, so entries are picked by prefix, and the rest of the
// key is the global key. An entry that does not read as an integer is skipped. Any failure costs
// only the counts: aggregate then falls back to other totals.
void DownloadProvider::loadEpisodeCounts_() {
  try {
    PreferencesStore& store = preferences();
    for (const QString& key : store.getKeys()) {
      if (!key.startsWith(kEpisodeCountPrefix)) continue;
      if (const std::optional<qint64> count = store.getInt(key))
        episodeCounts_.insert(key.mid(kEpisodeCountPrefix.size()), int(*count));
    }
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Failed to load episode counts"), failureText(e));
  }
}

// The report replaces the whole held entry. A report without a thumb path leaves the known artwork
// as it was, because many reports may follow the one that named it.
void DownloadProvider::onProgress(const DownloadProgress& progress) {
  progress_.insert(progress.globalKey, progress);
  if (progress.thumbPath) artwork_.insert(progress.globalKey, DownloadedArtwork{progress.thumbPath});
  emit changed();
}

// An entry exists only while the deletion runs: 2 of 5 is held, 5 of 5 removes it, and so does 0
// of 0, which has nothing to wait for.
void DownloadProvider::onDeletionProgress(const DeletionProgress& progress) {
  if (progress.currentItem < progress.totalItems) deletions_.insert(progress.globalKey, progress);
  else deletions_.remove(progress.globalKey);
  emit changed();
}

QCoro::Task<> DownloadProvider::refreshMetadataFromCache() {
  PlexApiCache& cache = PlexApiCache::instance();
  QPointer<DownloadProvider> self(this);
  QList<QPair<QString, QString>> keys;
  // A key that does not parse cannot be asked for, and its record stays as it is.
  for (const QString& key : metadata_.keys())
    if (const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(key)) keys.append({parsed->serverId, parsed->ratingKey});
  const CachedMetadataBatch read = co_await cache.getMetadataBatch(keys);
  if (!self) co_return;
  for (const auto& [key, failure] : read.failures.asKeyValueRange())
    appLogger().d(QStringLiteral("Failed to refresh metadata for %1: %2").arg(key, failureText(failure)));
  int refreshed = 0;
  // Walks the keys held now, not those asked for, so a record deleted while the read waited is not
  // brought back. Records that were not found or failed to read keep their old content.
  for (const QString& key : metadata_.keys()) {
    const auto item = read.items.constFind(key);
    if (item == read.items.constEnd()) continue;
    metadata_.insert(key, *item);
    ++refreshed;
  }
  if (refreshed > 0) {
    appLogger().i(QStringLiteral("Refreshed metadata from cache for %1 items").arg(refreshed));
    emit changed();
  }
}

// ---------------------------------------------------------------------------------------
// Reads

std::optional<PlexMetadata> DownloadProvider::getMetadata(const QString& globalKey) const {
  // The caller gets a copy, so later changes to the map do not reach it.
  const PlexMetadata* item = metadata_.find(globalKey);
  return item ? std::optional(*item) : std::nullopt;
}

std::optional<DeletionProgress> DownloadProvider::getDeletionProgress(const QString& globalKey) const {
  const auto it = deletions_.constFind(globalKey);
  return it == deletions_.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<DownloadedArtwork> DownloadProvider::getArtworkPaths(const QString& globalKey) const {
  const auto it = artwork_.constFind(globalKey);
  return it == artwork_.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<QString> DownloadProvider::getArtworkLocalPath(const QString& serverId,
                                                             const std::optional<QString>& thumbPath) const {
  if (!thumbPath) return std::nullopt;
  return manager_.storage().getArtworkPathSync(serverId, *thumbPath);
}

std::optional<int> DownloadProvider::totalEpisodeCount(const QString& globalKey) const {
  const auto it = episodeCounts_.constFind(globalKey);
  return it == episodeCounts_.constEnd() ? std::nullopt : std::optional(*it);
}

// Needs both a metadata record and a completed entry in progress_; a movie with only one of them
// is left out.
QList<PlexMetadata> DownloadProvider::downloadedMovies() const {
  QList<PlexMetadata> movies;
  for (const auto& [key, item] : metadata_) {
    const DownloadProgress* p = progress_.find(key);
    if (isKind(item, "movie") && p && p->status == DownloadStatus::completed) movies << item;
  }
  return movies;
}

QList<PlexMetadata> DownloadProvider::getDownloadedEpisodesForShow(const QString& showRatingKey) const {
  QList<PlexMetadata> episodes;
  for (const auto& [key, item] : metadata_) {
    const DownloadProgress* p = progress_.find(key);
    if (isKind(item, "episode") && p && p->status == DownloadStatus::completed &&
        item.grandparentRatingKey == showRatingKey)
      episodes << item;
  }
  return episodes;
}

// Shows are derived from completed episodes, so a show with none of them does not appear even when
// its record is held. The order is that in which the first completed episode of each show turns
// up.
QList<PlexMetadata> DownloadProvider::downloadedShows() const {
  QList<PlexMetadata> shows;
  QSet<QString> seen;  // show global keys: shows of two servers stay apart
  for (const auto& [key, item] : metadata_) {
    const DownloadProgress* p = progress_.find(key);
    if (!isKind(item, "episode") || !p || p->status != DownloadStatus::completed || !item.grandparentRatingKey)
      continue;
    const QString serverId = item.serverId.value_or(QString());
    const QString showKey = buildGlobalKey(serverId, *item.grandparentRatingKey);
    if (seen.contains(showKey)) continue;
    seen.insert(showKey);
    const PlexMetadata* held = metadata_.find(showKey);
    if (held && isKind(*held, "show")) {
      shows << *held;
      continue;
    }
    PlexMetadata show;
    show.ratingKey = *item.grandparentRatingKey;
    show.key = QStringLiteral("/library/metadata/") + *item.grandparentRatingKey;
    show.type = QStringLiteral("show");
    show.title = item.grandparentTitle.value_or(t().downloads().unknownShow());
    show.thumb = item.grandparentThumb;
    show.art = item.grandparentArt;
    show.serverId = item.serverId;
    shows << show;
  }
  return shows;
}

// Sums up the episodes of a show or season from the held records. For example, a leafCount of 10
// with 4 completed and nothing active gives partial, 40 and "4/10 episodes". Episodes without a
// metadata record cannot be matched to a parent and do not count.
std::optional<DownloadProgress> DownloadProvider::aggregate(const QString& key, const QString& ratingKey,
                                                            bool forShow) const {
  const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(key);
  const QString serverId = parsed ? parsed->serverId : QString();
  int listed = 0, completed = 0, downloading = 0, queued = 0, failed = 0, cancelled = 0;
  for (const auto& [itemKey, progress] : progress_) {
    const PlexMetadata* item = metadata_.find(itemKey);
    if (!item || !isKind(*item, "episode")) continue;
    // The server is part of the show's and season's identity: equal rating keys of two servers
    // are different shows.
    if (item->serverId.value_or(QString()) != serverId) continue;
    // An episode that lacks the key in question never matches, since an empty optional is not
    // equal to any text.
    if ((forShow ? item->grandparentRatingKey : item->parentRatingKey) != ratingKey) continue;
    ++listed;
    switch (progress.status) {
      case DownloadStatus::completed: ++completed; break;
      case DownloadStatus::downloading: ++downloading; break;
      case DownloadStatus::queued: ++queued; break;
      case DownloadStatus::failed: ++failed; break;
      case DownloadStatus::cancelled: ++cancelled; break;
      // Other states, such as paused, count in listed alone.
      default: break;
    }
  }
  // The total is taken from the record's own leafCount, then from the count stored at queueing,
  // and last from the number of records held. The order matters when only part was queued: with
  // leafCount 12 and 3 completed records the result is 25 percent, while counting records would
  // say 100.
  int total = 0;
  QString source;
  const PlexMetadata* own = metadata_.find(key);
  if (own && own->leafCount && *own->leafCount >= 1) {
    total = int(*own->leafCount);
    source = QStringLiteral("leafCount");
  } else if (const std::optional<int> stored = totalEpisodeCount(key); stored && *stored >= 1) {
    total = *stored;
    source = QStringLiteral("stored count");
  } else {
    total = listed;
    source = QStringLiteral("episode records");
  }
  appLogger().d(QStringLiteral("Aggregate of %1: total %2 from %3, %4 completed of %5 records")
                    .arg(key)
                    .arg(total)
                    .arg(source)
                    .arg(completed)
                    .arg(listed));
  // A known total is not enough: with no episode held there is nothing to report.
  if (total == 0 || listed == 0) return std::nullopt;
  // The tests run from strongest to weakest. Completed episodes give partial only when nothing is
  // active, so 2 completed and 1 queued is queued, while 1 completed and 1 failed is partial.
  // Cancelled needs all the listed episodes to be cancelled. If nothing is completed and the
  // episodes are merely paused, no test matches and there is no aggregate.
  DownloadStatus status;
  // A server may report fewer episodes than are stored: all of its total done is complete.
  if (completed >= total) status = DownloadStatus::completed;
  else if (completed >= 1 && downloading == 0 && queued == 0) status = DownloadStatus::partial;
  else if (downloading > 0) status = DownloadStatus::downloading;
  else if (queued > 0) status = DownloadStatus::queued;
  else if (failed > 0) status = DownloadStatus::failed;
  else if (cancelled == listed) status = DownloadStatus::cancelled;
  else return std::nullopt;
  DownloadProgress result;
  result.globalKey = key;
  result.status = status;
  // Rounded to the nearest whole: 2 of 3 is 67. The clamp covers more completed than the total: 9
  // of 8 would be 113 and becomes 100.
  result.progress = std::clamp(int(std::lround(completed * 100.0 / total)), 0, 100);
  result.currentFile = QStringLiteral("%1/%2 episodes").arg(completed).arg(total);
  return result;
}

std::optional<DownloadProgress> DownloadProvider::getAggregateProgressForShow(const QString& serverId,
                                                                              const QString& showRatingKey) const {
  return aggregate(buildGlobalKey(serverId, showRatingKey), showRatingKey, true);
}

std::optional<DownloadProgress> DownloadProvider::getAggregateProgressForSeason(
    const QString& serverId, const QString& seasonRatingKey) const {
  return aggregate(buildGlobalKey(serverId, seasonRatingKey), seasonRatingKey, false);
}

std::optional<DownloadProgress> DownloadProvider::getProgress(const QString& globalKey) const {
  // An entry of its own wins over any aggregate, so a movie or an episode is answered here.
  if (const DownloadProgress* own = progress_.find(globalKey)) return *own;
  const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(globalKey);
  if (!parsed) return std::nullopt;
  const PlexMetadata* item = metadata_.find(globalKey);
  if (!item) {
    // Without a record the kind is unknown, so the key is tried as a show and then as a season. A
    // key that is neither matches no episode and gives nothing.
    if (auto show = getAggregateProgressForShow(parsed->serverId, parsed->ratingKey)) return show;
    return getAggregateProgressForSeason(parsed->serverId, parsed->ratingKey);
  }
  const QString kind = item->type.toLower();
  if (kind == QLatin1String("show")) return getAggregateProgressForShow(parsed->serverId, parsed->ratingKey);
  if (kind == QLatin1String("season")) return getAggregateProgressForSeason(parsed->serverId, parsed->ratingKey);
  return std::nullopt;
}

// For a show or season this asks the aggregate, so a partial one is not downloaded.
bool DownloadProvider::isDownloaded(const QString& globalKey) const {
  const std::optional<DownloadProgress> p = getProgress(globalKey);
  return p && p->status == DownloadStatus::completed;
}

// ---------------------------------------------------------------------------------------
// Actions

bool DownloadProvider::hasStatus_(const QString& globalKey, const QList<DownloadStatus>& statuses) const {
  // Looks at the item's own entry only. A show or season known just through its aggregate has
  // none, so the guards built on this turn it away.
  const DownloadProgress* p = progress_.find(globalKey);
  return p && statuses.contains(p->status);
}

QCoro::Task<> DownloadProvider::pauseDownload(QString globalKey) {
  // A request that does not fit the held status ends quietly, without an error. The status is not
  // changed here either: the new one arrives through onProgress when the manager reports it.
  if (!hasStatus_(globalKey, kPausable)) co_return;
  co_await manager_.pauseDownload(globalKey);
}

QCoro::Task<> DownloadProvider::resumeDownload(QString globalKey, std::shared_ptr<PlexClient> client) {
  if (!hasStatus_(globalKey, kResumable)) co_return;
  co_await manager_.resumeDownload(globalKey, std::move(client));
}

QCoro::Task<> DownloadProvider::retryDownload(QString globalKey, std::shared_ptr<PlexClient> client) {
  if (!hasStatus_(globalKey, kRetriable)) co_return;
  co_await manager_.retryDownload(globalKey, std::move(client));
}

QCoro::Task<> DownloadProvider::cancelDownload(QString globalKey) {
  // Unlike pausing, cancelling is passed on from any held status; only an item without an entry is
  // ignored.
  if (!progress_.contains(globalKey)) co_return;
  QPointer<DownloadProvider> self(this);
  co_await manager_.cancelDownload(globalKey);
  if (!self) co_return;
  // The record stays: the row and its files stay too, and the list offers their deletion.
  emit changed();
}

// Lists the keys whose stored episode counts go when globalKey is deleted: the key itself first,
// then the seasons if it is a show. For a season or an episode the searches below normally match
// nothing, and the key stands alone.
QStringList DownloadProvider::episodeCountKeysOf_(const QString& globalKey) const {
  QStringList keys{globalKey};
  const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(globalKey);
  if (!parsed) return keys;
  // A show stored the count of every season it queued: those go with it. Its seasons are known
  // from their held records and from the stored episodes of the show.
  const auto add = [&](const std::optional<QString>& seasonKey) {
    // Ten episodes of one season offer the same key ten times; it is taken once.
    if (!seasonKey || seasonKey->isEmpty()) return;
    const QString key = buildGlobalKey(parsed->serverId, *seasonKey);
    if (!keys.contains(key)) keys << key;
  };
  for (const auto& [key, item] : metadata_) {
    if (item.serverId.value_or(QString()) != parsed->serverId) continue;
    const QString kind = item.type.toLower();
    if (kind == QLatin1String("season") && item.parentRatingKey == parsed->ratingKey) add(item.ratingKey);
    else if (kind == QLatin1String("episode") && item.grandparentRatingKey == parsed->ratingKey)
      add(item.parentRatingKey);
  }
  // The stored rows also cover episodes whose metadata was never cached and which the loop above
  // therefore cannot see.
  for (const DownloadedMediaItem& row : manager_.getAllDownloads())
    if (row.serverId == parsed->serverId && row.grandparentRatingKey == parsed->ratingKey) add(row.parentRatingKey);
  return keys;
}

// Works in a fixed order: forget the episode counts, let the manager delete, then drop the held
// entries. If the manager fails, progress, metadata and artwork remain and the item stays in the
// lists, but its counts are already gone.
QCoro::Task<> DownloadProvider::deleteDownload(QString globalKey) {
  QPointer<DownloadProvider> self(this);
  // The kind is copied: the held record goes from the map below and may be replaced while the
  // deletion waits.
  const std::optional<PlexMetadata> held = getMetadata(globalKey);
  const QString kind = held ? held->type.toLower() : QString();
  const bool collection = kind == QLatin1String("show") || kind == QLatin1String("season");
  // Stored counts go whatever is held: a season whose record is not cached keeps none either.
  QStringList stored;
  // The keys must be collected before the manager deletes, while the rows and records that name
  // the seasons still exist.
  for (const QString& key : episodeCountKeysOf_(globalKey)) {
    const bool inMemory = episodeCounts_.remove(key) > 0;
    // A count can be in the store without being in memory, for instance when the load failed
    // before reading the counts, so both places are asked.
    if (inMemory || preferences().containsKey(kEpisodeCountPrefix + key)) stored << kEpisodeCountPrefix + key;
  }
  if (!stored.isEmpty()) {
    co_await preferences().removeKeys(stored);
    if (!self) co_return;
    appLogger().i(QStringLiteral("Removed episode counts of %1: %2").arg(globalKey, stored.join(QStringLiteral(", "))));
  }
  try {
    co_await manager_.deleteDownload(globalKey);
  } catch (...) {
    // A deletion that fails midway may never report its last step, so its entry is removed here;
    // otherwise it would look as if it were still running. The caller still gets the error.
    if (self) {
      deletions_.remove(globalKey);
      emit changed();
    }
    throw;
  }
  if (!self) co_return;
  progress_.remove(globalKey);
  metadata_.remove(globalKey);
  artwork_.remove(globalKey);
  // The episodes of a deleted season or show are gone with it.
  const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(globalKey);
  if (collection && parsed) {
    const bool show = kind == QLatin1String("show");
    // Walks the items that have progress, which are the episodes. Records held without progress,
    // such as the seasons of a deleted show, are not touched.
    for (const QString& key : progress_.keys()) {
      const PlexMetadata* e = metadata_.find(key);
      if (!e || e->serverId.value_or(QString()) != parsed->serverId) continue;
      if ((show ? e->grandparentRatingKey : e->parentRatingKey) != parsed->ratingKey) continue;
      // An episode the manager still has a row for was not deleted, or was queued again meanwhile,
      // and must stay visible.
      if (manager_.getDownloadedMedia(key)) continue;
      progress_.remove(key);
      metadata_.remove(key);
      artwork_.remove(key);
    }
  }
  emit changed();
}

// ---------------------------------------------------------------------------------------
// Queueing

void DownloadProvider::storeEpisodeCount_(const QString& key, const PlexMetadata& item) {
  // A missing or zero count leaves an earlier stored one in place, since aggregate could not use
  // it as a total.
  if (!item.leafCount || *item.leafCount < 1) {
    appLogger().w(QStringLiteral("No episode count for %1 (%2, %3): leafCount %4")
                      .arg(key, item.title, item.type)
                      .arg(item.leafCount ? QString::number(*item.leafCount) : QStringLiteral("none")));
    return;
  }
  const int count = int(*item.leafCount);
  // The memory copy is set first, so aggregates use the count at once, whatever becomes of the
  // write.
  episodeCounts_.insert(key, count);
  appLogger().i(QStringLiteral("Stored episode count for %1: %2").arg(key).arg(count));
  // Written without waiting; a failure is only logged.
  [](PreferencesStore* store, QString key, int count) -> QCoro::Task<> {
    // The lambda object is gone once the call expression ends, so it captures nothing: the
    // parameters live in the coroutine's frame. The provider is not used here and may be destroyed
    // during the write, but the store must outlive it.
    try {
      if (co_await store->setInt(kEpisodeCountPrefix + key, count))
        appLogger().d(QStringLiteral("Persisted episode count for %1: %2").arg(key).arg(count));
      else
        appLogger().w(QStringLiteral("Failed to persist episode count for %1").arg(key));
    } catch (const std::exception&) {
      appLogger().w(QStringLiteral("Failed to persist episode count for %1").arg(key));
    }
  }(&preferences(), key, count);
}

QCoro::Task<int> DownloadProvider::queueDownload(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  const QString key = buildGlobalKey(item.serverId.value_or(QString()), item.ratingKey);
  // Asked before anything is marked, so a blocked request leaves no trace in queueing_ and sends
  // no signal.
  if (co_await DownloadManagerService::shouldBlockDownloadOnCellular()) throw CellularDownloadBlockedException();
  QPointer<DownloadProvider> self(this);
  // Marks the item as being queued while its children and metadata are fetched, which can take
  // long before any progress entry exists.
  queueing_.insert(key);
  emit changed();
  int count = 0;
  // The exception is kept and thrown again at the end, so success and failure share one cleanup.
  // Without it a failed request would leave the item marked in queueing_.
  std::exception_ptr failure;
  try {
    const QString kind = item.type.toLower();
    if (kind == QLatin1String("movie") || kind == QLatin1String("episode")) {
      co_await queueSingle_(item, client);
      count = 1;
    } else if (kind == QLatin1String("show")) {
      // Held before the children are fetched, so getProgress knows the kind and storeParents_
      // finds the show without asking the server.
      metadata_.insert(key, item);
      count = co_await queueShow_(item, client);
    } else if (kind == QLatin1String("season")) {
      metadata_.insert(key, item);
      count = co_await queueSeason_(item, client);
    } else {
      throw std::runtime_error(("Cannot download " + item.type).toStdString());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    queueing_.remove(key);
    emit changed();
  }
  if (failure) std::rethrow_exception(failure);
  co_return count;
}

// Each queued item passes through here. The order is full metadata, then the parents, then the
// held entries, then the manager.
QCoro::Task<> DownloadProvider::queueSingle_(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  const QString key = buildGlobalKey(item.serverId.value_or(QString()), item.ratingKey);
  if (hasStatus_(key, kNotRequeued)) co_return;
  QPointer<DownloadProvider> self(this);
  // The given record is the fallback: a failed fetch, or one that returns nothing, queues the item
  // with what the caller knew. The fetched record is stamped with the caller's server so that it
  // keeps matching the key built above.
  PlexMetadata full = item;
  try {
    if (std::optional<PlexMetadata> fetched = co_await client->getMetadataWithImages(item.ratingKey))
      full = fetched->withServer(item.serverId, item.serverName);
  } catch (const std::exception&) {
    appLogger().w(QStringLiteral("Failed to fetch full metadata for %1, using partial").arg(item.ratingKey));
  }
  if (!self) co_return;
  // Parents come first, so by the time the episode shows up its show and season already have
  // records.
  if (full.type == QLatin1String("episode")) {
    co_await storeParents_(full, client);
    if (!self) co_return;
  }
  metadata_.insert(key, full);
  DownloadProgress queued;
  queued.globalKey = key;
  // Set before the manager is told. A report sent while queueDownload runs then replaces this
  // entry instead of being overwritten by it.
  progress_.insert(key, queued);
  emit changed();
  co_await manager_.queueDownload(client, full);
}

QCoro::Task<> DownloadProvider::storeParents_(PlexMetadata episode, std::shared_ptr<PlexClient> client) {
  // Without a server no key can be built for the parents, so the episode goes on without them.
  if (!episode.serverId) co_return;
  QPointer<DownloadProvider> self(this);
  const QString serverId = *episode.serverId;
  struct Parent {
    std::optional<QString> ratingKey;
    QString label;
  };
  QList<Parent> parents;
  parents.append(Parent{episode.grandparentRatingKey, QStringLiteral("show")});
  parents.append(Parent{episode.parentRatingKey, QStringLiteral("season")});
  for (const Parent& parent : parents) {
    if (!parent.ratingKey) continue;
    const QString key = buildGlobalKey(serverId, *parent.ratingKey);
    // From a season's second episode on, the parents are usually held already and no request is
    // needed. The copy stays valid across the waits below, where a pointer into the map might not.
    std::optional<PlexMetadata> held = getMetadata(key);
    if (!held) {
      try {
        held = co_await client->getMetadataWithImages(*parent.ratingKey);
      } catch (const std::exception&) {
        appLogger().w(QStringLiteral("Failed to fetch %1 metadata for %2").arg(parent.label, *parent.ratingKey));
      }
      // Tested inside the branch because only the fetch waits. A parent that could not be fetched
      // is left out, and the episode is still queued.
      if (!self) co_return;
    }
    if (!held) continue;
    const PlexMetadata stamped = held->withServer(serverId, held->serverName);
    metadata_.insert(key, stamped);
    co_await manager_.saveMetadata(stamped);
    if (!self) co_return;
    // Images are fetched unless the thumb is already on disk. A record without a thumb offers
    // nothing to test, so the call is made for it anyway.
    if (!stamped.thumb || !manager_.storage().artworkExists(serverId, *stamped.thumb)) {
      co_await manager_.downloadArtworkForMetadata(stamped, client);
      if (!self) co_return;
      appLogger().d(QStringLiteral("Downloaded %1 artwork for %2").arg(parent.label, key));
    }
    // Set after the images are in place, so the artwork map does not point to a thumb that was not
    // yet asked for.
    artwork_.insert(key, DownloadedArtwork{stamped.thumb});
  }
}

QCoro::Task<int> DownloadProvider::queueSeason_(PlexMetadata season, std::shared_ptr<PlexClient> client) {
  const QString key = buildGlobalKey(season.serverId.value_or(QString()), season.ratingKey);
  QPointer<DownloadProvider> self(this);
  const QList<PlexMetadata> children = co_await client->getChildren(season.ratingKey);
  if (!self) co_return 0;
  // Stored after the children arrived: if that request fails, the exception leaves here and no
  // count is left behind for a season that was not queued.
  storeEpisodeCount_(key, season);
  int count = 0;
  for (const PlexMetadata& child : children) {
    if (child.type != QLatin1String("episode")) continue;
    // Named first: a temporary made inside a co_await expression is destroyed twice by GCC 12.
    PlexMetadata episode = child.serverId ? child : child.withServer(season.serverId, season.serverName);
    // Episodes are queued one after another, so later ones find the parents that the first one
    // stored.
    co_await queueSingle_(std::move(episode), client);
    if (!self) co_return count;
    // Counts the episodes handed on, including those queueSingle_ left alone: a season of 10 with
    // 3 completed returns 10.
    ++count;
  }
  co_return count;
}

QCoro::Task<int> DownloadProvider::queueShow_(PlexMetadata show, std::shared_ptr<PlexClient> client) {
  const QString key = buildGlobalKey(show.serverId.value_or(QString()), show.ratingKey);
  QPointer<DownloadProvider> self(this);
  const QList<PlexMetadata> children = co_await client->getChildren(show.ratingKey);
  if (!self) co_return 0;
  // The show's total covers all its seasons; queueSeason_ stores a separate count under each
  // season's own key.
  storeEpisodeCount_(key, show);
  int count = 0;
  for (const PlexMetadata& child : children) {
    if (child.type != QLatin1String("season")) continue;
    PlexMetadata season = child.serverId ? child : child.withServer(show.serverId, show.serverName);
    // The season record lets storeParents_ skip a fetch, and later lets episodeCountKeysOf_ find
    // the season when the show is deleted.
    metadata_.insert(buildGlobalKey(season.serverId.value_or(QString()), season.ratingKey), season);
    count += co_await queueSeason_(season, client);
    if (!self) co_return count;
  }
  co_return count;
}

// Asks the server for the children again, so episodes added since the first queueing are found
// too. Stored episode counts are not renewed on this path.
QCoro::Task<int> DownloadProvider::queueMissingEpisodes(PlexMetadata item, std::shared_ptr<PlexClient> client) {
  const QString kind = item.type.toLower();
  if (kind == QLatin1String("season")) co_return co_await queueMissingInSeason_(item, client);
  if (kind != QLatin1String("show")) throw std::runtime_error("queueMissingEpisodes only supports shows/seasons");
  QPointer<DownloadProvider> self(this);
  const QList<PlexMetadata> children = co_await client->getChildren(item.ratingKey);
  int count = 0;
  for (const PlexMetadata& child : children) {
    // Tested at the head of the loop, which covers both the wait for the children and the wait in
    // the previous round. The log line after the loop uses only locals and needs no test.
    if (!self) co_return count;
    if (child.type != QLatin1String("season")) continue;
    PlexMetadata season = child.serverId ? child : child.withServer(item.serverId, item.serverName);
    count += co_await queueMissingInSeason_(std::move(season), client);
  }
  appLogger().i(QStringLiteral("Queued %1 missing episodes for show %2").arg(count).arg(item.title));
  co_return count;
}

QCoro::Task<int> DownloadProvider::queueMissingInSeason_(PlexMetadata season, std::shared_ptr<PlexClient> client) {
  QPointer<DownloadProvider> self(this);
  const QList<PlexMetadata> children = co_await client->getChildren(season.ratingKey);
  int count = 0;
  for (const PlexMetadata& child : children) {
    if (!self) co_return count;
    if (child.type != QLatin1String("episode")) continue;
    const PlexMetadata episode = child.serverId ? child : child.withServer(season.serverId, season.serverName);
    const QString key = buildGlobalKey(episode.serverId.value_or(QString()), episode.ratingKey);
    // Skips what is completed or under way, so unlike queueSeason_ the result counts only the
    // gaps: a season of 10 with 3 completed and nothing else held returns 7.
    if (hasStatus_(key, kNotMissing)) continue;
    co_await queueSingle_(episode, client);
    // Uses only locals, since the provider may have gone during the wait; the head of the loop
    // tests that before the next episode.
    appLogger().d(QStringLiteral("Queued missing episode: %1 (%2)").arg(episode.title, key));
    ++count;
  }
  co_return count;
}
