// Deletion of a downloaded movie, episode, season or show (DownloadManagerService): its running
// transfer is stopped, then the files it owns, the folders left empty, its cached answers and
// its rows go, with progress events. Only files and folders inside the download folders are
// touched, a family folder ("Movies", "TV Shows") never whole, and nothing that another row's
// video lies in.
#include "services/download_manager_service.h"

#include "services/download_storage_service.h"
#include "services/plex_api_cache.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <nlohmann/json.hpp>

namespace {
// Compared case-sensitively with the end of a path. cleanupEmptyDirectories takes a file with one
// of these endings as a sign that the season folder is still needed.
const QStringList kVideoEndings{QStringLiteral(".mp4"), QStringLiteral(".ogv"), QStringLiteral(".mkv"),
                                QStringLiteral(".m4v"), QStringLiteral(".avi")};

// Two servers can use the same rating key for different items. Without this filter, deleting
// season 42 of one server would also take the episodes of season 42 of another.
QList<DownloadedMediaItem> ofServer(const QList<DownloadedMediaItem>& rows, const QString& serverId) {
  QList<DownloadedMediaItem> out;
  for (const DownloadedMediaItem& row : rows)
    if (row.serverId == serverId) out << row;
  return out;
}

// The folder lookups of an episode from a season's own record: the show's title is the
// season's parent title, the season number its index.
PlexMetadata seasonAsEpisode(const PlexMetadata& season) {
  // The copy keeps the season's own ratingKey, so a global key built from the result still names
  // the season. When the season has no parent title, its own title stands in for the show's.
  PlexMetadata e = season;
  e.grandparentTitle = season.parentTitle.value_or(season.title);
  e.grandparentRatingKey = season.parentRatingKey;
  e.parentIndex = season.index;
  e.parentRatingKey = season.ratingKey;
  return e;
}

// A dot counts only after the last slash: "/tv/S01E02.mkv" gives "/tv/S01E02", while "/a.b/film"
// comes back unchanged. With neither a slash nor a dot both positions are -1 and the path is
// returned as it is.
QString withoutLastExtension(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  return dot > slash ? path.left(dot) : path;
}
}  // namespace

// Lists the artwork folders that belong to the roots held by running deletions. With no deletion
// running the list is empty.
QStringList DownloadManagerService::deletionArtworkFolders() const {
  // A downloads root had its artwork folder beside it while it was in force.
  QStringList folders;
  for (const QString& root : deletionRoots_.keys()) {
    const QString artwork = DownloadStorageService::artworkFolderBeside(root);
    if (!folders.contains(artwork)) folders << artwork;
  }
  return folders;
}

// The folders that count as download folders in addition to the current ones. The inside-roots and
// protected-folder checks of the deletion helpers take this list, so files stored under an earlier
// download folder can be removed while their deletion holds the root.
QStringList DownloadManagerService::deletionFolders() const { return deletionRoots_.keys() + deletionArtworkFolders(); }

void DownloadManagerService::emitDeletionProgress(const DeletionProgress& progress) {
  emit deletionProgressChanged(progress);
}

// Collects the roots for a movie, episode, season or show alike without knowing the kind: the key
// is tried as an item, as a season and as a show, and the lookups that do not fit return nothing.
// It must run before any row is deleted, since the stored video paths are the source. Rows without
// a path, or with one no root can be derived from, add nothing.
QStringList DownloadManagerService::deletionRootsOf(const QString& globalKey, const std::optional<ParsedGlobalKey>& parsed) {
  QList<DownloadedMediaItem> rows;
  if (const std::optional<DownloadedMediaItem> own = ops_.getDownloadedMedia(globalKey)) rows << *own;
  if (parsed) {
    rows << ofServer(ops_.getEpisodesBySeason(parsed->ratingKey), parsed->serverId);
    rows << ofServer(ops_.getEpisodesByShow(parsed->ratingKey), parsed->serverId);
  }
  QStringList roots;
  for (const DownloadedMediaItem& row : rows) {
    if (!row.videoFilePath) continue;
    const std::optional<QString> root =
        DownloadStorageService::rootOfStoredVideo(*row.videoFilePath, row.serverId, row.ratingKey);
    if (root && !roots.contains(*root)) roots << *root;
  }
  return roots;
}

// The order matters. The transfer is cancelled first so that it does not go on writing into
// folders about to go. Files are deleted while the cached metadata and the rows still exist,
// because they supply the kind, the folders, the chapter pictures and the stored path. The cache
// entry goes next and the rows last.
QCoro::Task<> DownloadManagerService::deleteDownload(QString globalKey) {
  cancelTransfer(globalKey, QStringLiteral("Download deleted"));
  const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(globalKey);
  // Without a server id and rating key there is nothing to look up in the cache or on disk, so
  // only the rows can be removed.
  if (!parsed) {
    ops_.deleteDownload(globalKey);
    co_return;
  }
  // The service may be destroyed while a co_await is pending. After each one this pointer is
  // checked before a member is touched.
  QPointer<DownloadManagerService> self(this);
  // The folders the item's files were stored under count as download folders while it is
  // deleted, also when the download folder has changed since.
  struct Roots {
    QPointer<DownloadManagerService> self;
    QStringList roots;
    // Runs on every way out, early returns and exceptions included. The roots are counted because
    // deletions can overlap: two that share a root raise it to 2, the first to end lowers it to 1,
    // and only the second removes it. If the service is gone, its map is gone too and is left
    // alone.
    ~Roots() {
      if (!self) return;
      for (const QString& root : roots)
        if (--self->deletionRoots_[root] <= 0) self->deletionRoots_.remove(root);
    }
  } held{self, deletionRootsOf(globalKey, parsed)};
  // Raised before the first co_await, so the roots are in force when the file steps begin. A root
  // not yet listed starts from 0.
  for (const QString& root : held.roots) ++deletionRoots_[root];
  const std::optional<PlexMetadata> metadata =
      co_await PlexApiCache::instance().getMetadata(parsed->serverId, parsed->ratingKey);
  if (!self) co_return;
  if (metadata) {
    // A season or show without stored episodes gives 0, so the events read 0 of 0 and a listener
    // must not divide by the total.
    const int total = co_await getTotalItemsToDelete(*metadata);
    if (!self) co_return;
    emitDeletionProgress({globalKey, metadata->title, 0, total, std::nullopt});
    co_await deleteMediaFilesWithMetadata(parsed->serverId, parsed->ratingKey, globalKey);
    if (!self) co_return;
    PlexApiCache::instance().deleteForItem(parsed->serverId, parsed->ratingKey);
    ops_.deleteDownload(globalKey);
    emitDeletionProgress({globalKey, metadata->title, total, total, std::nullopt});
    co_return;
  }
  // Without cached metadata there is no title or total to report, so no progress events are sent
  // from here, but the steps keep the same order.
  co_await deleteMediaFilesWithMetadata(parsed->serverId, parsed->ratingKey, globalKey);
  if (!self) co_return;
  PlexApiCache::instance().deleteForItem(parsed->serverId, parsed->ratingKey);
  ops_.deleteDownload(globalKey);
}

// Counts with the same query and server filter that the season and show deletions use, so a season
// with 3 stored episodes gives 3 and the last step reads 3 of 3. Other kinds count as one item.
QCoro::Task<int> DownloadManagerService::getTotalItemsToDelete(PlexMetadata metadata) {
  const QString kind = metadata.type.toLower();
  const QString serverId = metadata.serverId.value_or(QString());
  if (kind == QLatin1String("season")) co_return int(ofServer(ops_.getEpisodesBySeason(metadata.ratingKey), serverId).size());
  if (kind == QLatin1String("show")) co_return int(ofServer(ops_.getEpisodesByShow(metadata.ratingKey), serverId).size());
  co_return 1;
}

// Chooses the deletion by the cached type. Errors are logged and end here, so deleteDownload still
// goes on to drop the cache entry and the rows.
QCoro::Task<> DownloadManagerService::deleteMediaFilesWithMetadata(QString serverId, QString ratingKey,
                                                                   QString globalKey) {
  QPointer<DownloadManagerService> self(this);
  try {
    const std::optional<PlexMetadata> metadata = co_await PlexApiCache::instance().getMetadata(serverId, ratingKey);
    if (!self) co_return;
    // With no metadata the kind and layout folders are unknown. The stored path is then the one
    // lead to the files, and without it nothing is deleted.
    if (!metadata) {
      const std::optional<DownloadedMediaItem> row = ops_.getDownloadedMedia(globalKey);
      if (!row || !row->videoFilePath) {
        appLogger().w(QStringLiteral("Cannot delete - no metadata for %1:%2").arg(serverId, ratingKey));
        co_return;
      }
      deleteByFilePath(*row);
      co_return;
    }
    const QString kind = metadata->type.toLower();
    if (kind == QLatin1String("episode")) co_await deleteEpisodeFiles(*metadata, serverId, globalKey);
    else if (kind == QLatin1String("season")) co_await deleteSeasonFiles(*metadata, serverId);
    else if (kind == QLatin1String("show")) co_await deleteShowFiles(*metadata, serverId);
    else if (kind == QLatin1String("movie")) co_await deleteMovieFiles(*metadata, serverId, globalKey);
    else appLogger().w(QStringLiteral("Unknown type for deletion: %1").arg(metadata->type));
  } catch (const std::exception& e) {
    if (self) appLogger().e(QStringLiteral("Error deleting files"), failureText(e));
  }
}

QCoro::Task<> DownloadManagerService::deleteMovieFiles(PlexMetadata metadata, QString serverId, QString globalKey) {
  QPointer<DownloadManagerService> self(this);
  try {
    // The row's own video names its folder (a second copy has a suffixed one); without a
    // stored video, the folder the layout gives.
    const std::optional<DownloadedMediaItem> row = ops_.getDownloadedMedia(globalKey);
    // An empty stored path counts as none, so the layout folder is used instead of a folder
    // derived from an empty string.
    const bool stored = row && row->videoFilePath && !row->videoFilePath->isEmpty();
    const QString folder = stored ? QFileInfo(DownloadStorageService::toAbsolutePath(*row->videoFilePath)).path()
                                  : storage_.getMovieDirectory(metadata);
    // A video lying directly in a protected folder has no folder of its own. Removing by folder
    // would be refused there, so the video and what is named after it are removed singly.
    if (stored && storage_.isProtectedFolder(folder, deletionFolders())) {
      deleteByFilePath(*row);
    } else if (QFileInfo(folder).isDir() && deleteFolderIfOwned(folder, globalKey)) {
      appLogger().i(QStringLiteral("Deleted movie directory: %1").arg(folder));
    }
    // Chapter pictures lie in the artwork folders, not in the movie's folder, so they need a step
    // of their own. It reads the cached answer and must therefore come before deleteForItem.
    co_await deleteChapterThumbnails(serverId, metadata.ratingKey);
  } catch (const std::exception& e) {
    if (self) appLogger().e(QStringLiteral("Error deleting movie files"), failureText(e));
  }
}

QCoro::Task<> DownloadManagerService::deleteEpisodeFiles(PlexMetadata metadata, QString serverId,
                                                         QString globalKey) {
  QPointer<DownloadManagerService> self(this);
  try {
    // The show's year is an input to each layout path below. It is absent when the show is not in
    // the cache.
    const std::optional<qint64> showYear = co_await cachedYear(serverId, metadata.grandparentRatingKey);
    if (!self) co_return;
    // Read after the await, so the row reflects whatever happened while the coroutine was
    // suspended.
    const std::optional<DownloadedMediaItem> row = ops_.getDownloadedMedia(globalKey);
    if (row && row->videoFilePath && !row->videoFilePath->isEmpty()) {
      // What the row owns: its video, the subtitles and picture named after it.
      deleteByFilePath(*row);
      const QString video = DownloadStorageService::toAbsolutePath(*row->videoFilePath);
      // The picture shares the video's name: "S01E02.mkv" leads to "S01E02.jpg". deleteByFilePath
      // covers the video, its subtitles and the stored thumb, but not this file.
      deleteFileIfExists(withoutLastExtension(video) + QStringLiteral(".jpg"), QStringLiteral("episode thumbnail"));
      // Stored under an earlier download folder: the season and show folders it leaves empty
      // there go too (the layout's tidying below looks at the current folder only).
      if (!storage_.isInsideRoots(video)) removeEmptyFoldersUpFrom(QFileInfo(video).path());
    } else {
      // The layout function wants an extension, but the real one is unknown here. "tmp" only fills
      // the place and is cut off again, leaving the base name that the search below matches with
      // whatever extension is on disk.
      QString base = storage_.getEpisodeVideoPath(metadata, QStringLiteral("tmp"), showYear);
      base = withoutLastExtension(base);
      // A path worked out from the layout, unlike a stored one, may be the very file another row
      // has stored, so ownership is asked before it is deleted.
      if (const std::optional<QString> video = findFileWithAnyExtension(base);
          video && !ownedByOtherRow(*video, globalKey))
        deleteFileIfExists(*video, QStringLiteral("episode video"));
      deleteFileIfExists(storage_.getEpisodeThumbnailPath(metadata, showYear), QStringLiteral("episode thumbnail"));
      const QString subtitles = storage_.getEpisodeSubtitlesDirectory(metadata, showYear);
      if (QFileInfo(subtitles).isDir() && deleteFolderIfOwned(subtitles, globalKey))
        appLogger().i(QStringLiteral("Deleted episode subtitles: %1").arg(subtitles));
    }
    co_await deleteChapterThumbnails(serverId, metadata.ratingKey);
    if (!self) co_return;
    // Has to come after the files are gone, because a remaining video or subtitle folder keeps the
    // season folder.
    cleanupEmptyDirectories(metadata, showYear);
  } catch (const std::exception& e) {
    if (self) appLogger().e(QStringLiteral("Error deleting episode files"), failureText(e));
  }
}

// Compares the name up to its last dot, so dots inside a title do no harm: base "Mr. X" matches
// "Mr. X.mkv" but not "Mr. X.en.srt", whose base is "Mr. X.en". The first match in unsorted order
// wins; a missing folder gives nothing.
std::optional<QString> DownloadManagerService::findFileWithAnyExtension(const QString& base) {
  const QFileInfo info(base);
  const QDir folder(info.path());
  if (!folder.exists()) return std::nullopt;
  const QString name = info.fileName();
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
  for (const QFileInfo& entry : entries)
    if (entry.completeBaseName() == name) return entry.filePath();
  return std::nullopt;
}

// True means that the file was there and has been removed. A missing file gives false without a
// log line, and a path outside the download folders is refused with a warning. Callers use the
// result to decide on follow-up steps and to count.
bool DownloadManagerService::deleteFileIfExists(const QString& file, const QString& label) {
  if (!QFileInfo::exists(file)) return false;
  if (!storage_.isInsideRoots(file, deletionFolders())) {
    appLogger().w(QStringLiteral("Refusing to delete outside the download folders: %1").arg(file));
    return false;
  }
  if (!QFile::remove(file)) return false;
  appLogger().i(QStringLiteral("Deleted %1: %2").arg(label, file));
  return true;
}

// Tells whether deleting a file or folder would harm another download. The row being deleted is
// passed as the exception, since it is still in the table at this point, and rows without a stored
// video own nothing.
bool DownloadManagerService::ownedByOtherRow(const QString& path, const QString& exceptKey) {
  const QString clean = QDir::cleanPath(DownloadStorageService::toAbsolutePath(path));
  for (const DownloadedMediaItem& row : ops_.getAllDownloads()) {
    if (row.globalKey == exceptKey || !row.videoFilePath || row.videoFilePath->isEmpty()) continue;
    // Both sides are made absolute and cleaned, so doubled slashes or a trailing one do not hide a
    // match.
    const QString video = QDir::cleanPath(DownloadStorageService::toAbsolutePath(*row.videoFilePath));
    // Three ways to own the path: it is the row's video, a folder above the video, or the video's
    // subtitle folder. The added slash stops a mere name prefix from matching: "/Movies/Up" is not
    // the owner folder of "/Movies/Upgrade/a.mkv".
    if (video == clean || video.startsWith(clean + u'/') || withoutLastExtension(video) + QStringLiteral("_subs") == clean)
      return true;
  }
  return false;
}

// Checks that no other row's video or subtitles lie at the path; it does not check that the owner
// key has files there. For a season or show the key is not that of an episode, so the episodes'
// rows must be deleted first or they keep the folder. False also covers a removal that succeeded
// only in part.
bool DownloadManagerService::deleteFolderIfOwned(const QString& folder, const QString& ownerKey) {
  const QStringList extraRoots = deletionFolders();
  if (!storage_.isInsideRoots(folder, extraRoots) || storage_.isProtectedFolder(folder, extraRoots)) {
    appLogger().w(QStringLiteral("Refusing to delete folder: %1").arg(folder));
    return false;
  }
  if (ownedByOtherRow(folder, ownerKey)) {
    appLogger().i(QStringLiteral("Keeping folder with another download's files: %1").arg(folder));
    return false;
  }
  return QDir(folder).removeRecursively();
}

// Climbs from the folder towards the root and stops at the first one that is not empty, is
// protected or lies outside the download folders. With an empty "TV Shows/X/Season 1", that folder
// goes, then "X" if nothing else is in it, and the climb ends at "TV Shows". Hidden and system
// entries count as content.
void DownloadManagerService::removeEmptyFoldersUpFrom(QString folder) {
  const QStringList extraRoots = deletionFolders();
  while (storage_.isInsideRoots(folder, extraRoots) && !storage_.isProtectedFolder(folder, extraRoots) &&
         QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // rmdir removes only empty folders, so a file that appears after the check above makes this
    // fail instead of being lost.
    if (!QDir().rmdir(folder)) return;
    appLogger().i(QStringLiteral("Deleted empty folder: %1").arg(folder));
    folder = QFileInfo(folder).path();
  }
}

// Empty here means that no video and no subtitle folder remains. Pictures and other leftovers do
// not count and go with the folder. The show folder is looked at only after the season folder has
// really been removed.
void DownloadManagerService::cleanupEmptyDirectories(const PlexMetadata& episode, std::optional<qint64> showYear) {
  const QString season = storage_.getSeasonDirectory(episode, showYear);
  if (!QFileInfo(season).isDir()) return;
  for (const QFileInfo& entry : QDir(season).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString path = entry.filePath();
    for (const QString& ending : kVideoEndings)
      if (path.endsWith(ending)) return;
    if (path.contains(QLatin1String("_subs"))) return;
  }
  // An episode that is listed but has no file yet is invisible to the folder scan above, so the
  // rows are asked as well.
  if (isSeasonArtworkInUse(episode)) return;
  const QString key = buildGlobalKey(episode.serverId.value_or(QString()), episode.ratingKey);
  if (!deleteFolderIfOwned(season, key)) return;
  appLogger().i(QStringLiteral("Deleted empty season directory: %1").arg(season));
  cleanupShowDirectory(episode, showYear);
}

// The episode's own row still exists while it is being deleted and is left out. Any other row of
// the season counts, whatever its status. Without a season key there is nothing to compare, and
// the answer is no.
bool DownloadManagerService::isSeasonArtworkInUse(const PlexMetadata& episode) {
  if (!episode.parentRatingKey) return false;
  const QString own = buildGlobalKey(episode.serverId.value_or(QString()), episode.ratingKey);
  for (const DownloadedMediaItem& row : ops_.getEpisodesBySeason(*episode.parentRatingKey))
    if (row.globalKey != own) return true;
  return false;
}

// Serves a single episode as well as a season reshaped by seasonAsEpisode. A remaining season
// folder or another row of the show keeps the show folder; otherwise it goes with whatever
// pictures are left in it.
void DownloadManagerService::cleanupShowDirectory(const PlexMetadata& item, std::optional<qint64> showYear) {
  const QString show = storage_.getShowDirectory(item, showYear);
  if (!QFileInfo(show).isDir()) return;
  for (const QFileInfo& entry : QDir(show).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    if (entry.filePath().contains(QLatin1String("Season "))) return;
  if (isShowArtworkInUse(item)) return;
  const QString key = buildGlobalKey(item.serverId.value_or(QString()), item.ratingKey);
  if (deleteFolderIfOwned(show, key)) appLogger().i(QStringLiteral("Deleted empty show directory: %1").arg(show));
}

bool DownloadManagerService::isShowArtworkInUse(const PlexMetadata& item) {
  // The show is the grandparent of an episode, the parent of a record without a grandparent, or
  // else the item itself. The rows are compared on both columns for the same reason: the show's
  // key may be stored as grandparent or as parent.
  const QString showKey = item.grandparentRatingKey.value_or(item.parentRatingKey.value_or(item.ratingKey));
  const QString own = buildGlobalKey(item.serverId.value_or(QString()), item.ratingKey);
  for (const DownloadedMediaItem& row : ops_.getAllDownloads())
    if (row.globalKey != own && (row.grandparentRatingKey == showKey || row.parentRatingKey == showKey)) return true;
  return false;
}

QCoro::Task<> DownloadManagerService::deleteSeasonFiles(PlexMetadata metadata, QString serverId) {
  QPointer<DownloadManagerService> self(this);
  try {
    // For a season the show is the parent, where an episode has it as the grandparent.
    const std::optional<qint64> showYear = co_await cachedYear(serverId, metadata.parentRatingKey);
    if (!self) co_return;
    const QList<DownloadedMediaItem> rows = ofServer(ops_.getEpisodesBySeason(metadata.ratingKey), serverId);
    appLogger().d(QStringLiteral("Deleting %1 episodes in season %2").arg(rows.size()).arg(metadata.ratingKey));
    // The episodes go first, rows included. Their rows would otherwise make deleteFolderIfOwned
    // keep the season folder, since its key is the season's.
    co_await deleteEpisodesInCollection(rows, metadata.ratingKey, metadata.title, serverId);
    if (!self) co_return;
    const PlexMetadata asEpisode = seasonAsEpisode(metadata);
    const QString season = storage_.getSeasonDirectory(asEpisode, showYear);
    const QString key = buildGlobalKey(serverId, metadata.ratingKey);
    if (QFileInfo(season).isDir() && deleteFolderIfOwned(season, key))
      appLogger().i(QStringLiteral("Deleted season directory: %1").arg(season));
    // Called even when the season folder was already missing, so an empty show folder is still
    // tidied away.
    cleanupShowDirectory(asEpisode, showYear);
  } catch (const std::exception& e) {
    if (self) appLogger().e(QStringLiteral("Error deleting season files"), failureText(e));
  }
}

QCoro::Task<> DownloadManagerService::deleteShowFiles(PlexMetadata metadata, QString serverId) {
  QPointer<DownloadManagerService> self(this);
  try {
    const QList<DownloadedMediaItem> rows = ofServer(ops_.getEpisodesByShow(metadata.ratingKey), serverId);
    appLogger().d(QStringLiteral("Deleting %1 episodes in show %2").arg(rows.size()).arg(metadata.ratingKey));
    co_await deleteEpisodesInCollection(rows, metadata.ratingKey, metadata.title, serverId);
    if (!self) co_return;
    // The record is the show's own, so no separately cached year is passed as it is for episodes
    // and seasons. The folder check again relies on the episodes' rows being gone.
    const QString show = storage_.getShowDirectory(metadata);
    if (QFileInfo(show).isDir() && deleteFolderIfOwned(show, buildGlobalKey(serverId, metadata.ratingKey)))
      appLogger().i(QStringLiteral("Deleted show directory: %1").arg(show));
  } catch (const std::exception& e) {
    if (self) appLogger().e(QStringLiteral("Error deleting show files"), failureText(e));
  }
}

// Works on its own copy of the rows, so deleting them from the table does not disturb the loop.
// The events carry the key of the season or show, not the episode's, because that is the item
// being deleted.
QCoro::Task<> DownloadManagerService::deleteEpisodesInCollection(QList<DownloadedMediaItem> rows,
                                                                 QString parentRatingKey, QString title,
                                                                 QString serverId) {
  QPointer<DownloadManagerService> self(this);
  const int n = int(rows.size());
  const QString parentKey = buildGlobalKey(serverId, parentRatingKey);
  // Counted from 1 for the events, which read "1 of 3" to "3 of 3", hence the index i - 1.
  for (int i = 1; i <= n; ++i) {
    const DownloadedMediaItem& row = rows[i - 1];
    emitDeletionProgress({parentKey, title, i, n, QStringLiteral("Deleting episode %1 of %2").arg(i).arg(n)});
    const QString episodeKey = buildGlobalKey(serverId, row.ratingKey);
    // A transfer of this episode stops before its files go.
    cancelTransfer(episodeKey, QStringLiteral("Download deleted"));
    // Needs the cached answer that deleteForItem drops below, so it comes first. The episode's row
    // goes last: if the service disappears during this await, the row still names the file.
    co_await deleteChapterThumbnails(serverId, row.ratingKey);
    if (!self) co_return;
    deleteByFilePath(row);
    PlexApiCache::instance().deleteForItem(serverId, row.ratingKey);
    ops_.deleteDownload(episodeKey);
  }
}

// Removes what one row names: its video, the subtitle folder beside it and a local thumb. It needs
// no metadata, which makes it the fallback as well as the step for each episode of a collection.
void DownloadManagerService::deleteByFilePath(const DownloadedMediaItem& row) {
  // Caught for each row, so that one failure does not stop the remaining episodes of a season or
  // show.
  try {
    if (row.videoFilePath && !row.videoFilePath->isEmpty()) {
      const QString video = DownloadStorageService::toAbsolutePath(*row.videoFilePath);
      // The subtitles go only when the video was really removed. If the video is kept, missing or
      // refused, its subtitle folder stays.
      if (!ownedByOtherRow(video, row.globalKey) && deleteFileIfExists(video, QStringLiteral("video file"))) {
        const QString subtitles = withoutLastExtension(video) + QStringLiteral("_subs");
        if (QFileInfo(subtitles).isDir() && deleteFolderIfOwned(subtitles, row.globalKey))
          appLogger().i(QStringLiteral("Deleted subtitles: %1").arg(subtitles));
      }
    }
    // The stored thumb is the server's image path: only a local file inside the download
    // folders is ever removed.
    if (row.thumbPath && !row.thumbPath->isEmpty()) {
      const QString thumb = DownloadStorageService::toAbsolutePath(*row.thumbPath);
      if (storage_.isInsideRoots(thumb, deletionFolders())) deleteFileIfExists(thumb, QStringLiteral("thumbnail"));
    }
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Error in fallback deletion"), failureText(e));
  }
}

QCoro::Task<> DownloadManagerService::deleteChapterThumbnails(QString serverId, QString ratingKey) {
  QPointer<DownloadManagerService> self(this);
  try {
    const QStringList paths = co_await getChapterThumbPaths(serverId, ratingKey);
    if (!self) co_return;
    if (paths.isEmpty()) {
      appLogger().d(QStringLiteral("No chapter thumbnails to delete for %1").arg(ratingKey));
      co_return;
    }
    int deleted = 0, preserved = 0;
    for (const QString& path : paths) {
      // Each picture has its own try block, so a failure with one is logged and the rest are still
      // handled.
      try {
        // Items can refer to the same chapter picture, which is stored once under a name made from
        // server and path. It must stay while another download lists it.
        const bool inUse = co_await isChapterThumbnailInUse(serverId, path, ratingKey);
        if (!self) co_return;
        if (inUse) {
          appLogger().d(QStringLiteral("Preserving chapter thumbnail (in use): %1").arg(path));
          ++preserved;
        } else {
          // The picture may lie in the artwork folder of the downloads root it was stored under.
          const QString name = DownloadStorageService::artworkFileName(serverId, path);
          // The current artwork folder may also be among those of the held roots; duplicates are
          // dropped so that it is tried once.
          QStringList folders = QStringList{storage_.getArtworkDirectory()} + deletionArtworkFolders();
          folders.removeDuplicates();
          bool any = false;
          // The deletion stands before "|| any" so that it runs for each folder. The other way
          // round, the first hit would skip the remaining folders.
          for (const QString& folder : folders)
            any = deleteFileIfExists(QDir(folder).filePath(name), QStringLiteral("chapter thumbnail")) || any;
          if (any) ++deleted;
        }
      } catch (const std::exception& e) {
        appLogger().w(QStringLiteral("Failed to delete chapter thumbnail: %1").arg(path), failureText(e));
      }
    }
    // A picture counts once even if it lay in two folders, and one found in none counts as
    // neither. With 5 paths, 3 removed and 1 in use, the line reads "Deleted 3 of 5 chapter
    // thumbnails (1 preserved)".
    if (deleted + preserved > 0)
      appLogger().i(QStringLiteral("Deleted %1 of %2 chapter thumbnails (%3 preserved)")
                        .arg(deleted)
                        .arg(paths.size())
                        .arg(preserved));
  } catch (const std::exception& e) {
    if (self) appLogger().w(QStringLiteral("Error deleting chapter thumbnails for %1").arg(ratingKey), failureText(e));
  }
}

// Takes the paths from the cached answer for the item. No answer, no chapters or a failure gives
// an empty list; chapters without a usable thumb are skipped.
QCoro::Task<QStringList> DownloadManagerService::getChapterThumbPaths(QString serverId, QString ratingKey) {
  QStringList out;
  try {
    const std::optional<nlohmann::json> answer =
        co_await PlexApiCache::instance().get(serverId, QStringLiteral("/library/metadata/") + ratingKey);
    if (!answer) co_return out;
    // The result points into the answer, which therefore has to stay alive and unchanged through
    // the loop.
    const nlohmann::json* chapters = PlexCacheParser::extractChapters(&*answer);
    if (!chapters || !chapters->is_array()) co_return out;
    for (const nlohmann::json& chapter : *chapters) {
      if (!chapter.is_object()) continue;
      const auto thumb = chapter.find("thumb");
      if (thumb != chapter.end() && thumb->is_string() && !thumb->get<std::string>().empty())
        out << QString::fromStdString(thumb->get<std::string>());
    }
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Error getting chapter thumb paths for %1").arg(ratingKey), failureText(e));
    // A failure halfway returns no paths instead of a partial list.
    out.clear();
  }
  co_return out;
}

// Goes through the downloads other than the one being deleted and reads the cached chapters of
// each, stopping at the first that lists the picture. The cost is up to one cache read per
// download for each picture: 10 pictures and 50 other downloads make up to 500 reads.
QCoro::Task<bool> DownloadManagerService::isChapterThumbnailInUse(QString serverId, QString thumbPath,
                                                                  QString ratingKey) {
  try {
    const QList<DownloadedMediaItem> rows = ops_.getAllDownloads();
    for (const DownloadedMediaItem& row : rows) {
      if (row.ratingKey == ratingKey) continue;
      const QStringList paths = co_await getChapterThumbPaths(serverId, row.ratingKey);
      if (paths.contains(thumbPath)) co_return true;
    }
    co_return false;
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Error checking chapter thumbnail usage: %1").arg(thumbPath), failureText(e));
    // When the check fails the picture is reported as in use, so doubt leads to a file kept, not a
    // file lost.
    co_return true;
  }
}
