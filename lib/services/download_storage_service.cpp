/*
 * Decides where downloaded videos, subtitles and artwork live on disk, and turns stored paths back
 * into usable ones. Names are built from cleaned titles or checked ids, and most folder getters
 * create the folder they return, so asking for a path can change the disk. The movie, show and id
 * layouts all hang off getDownloadsDirectory, which picks the custom folder or the app data folder
 * and keeps that choice until refreshCustomPath drops it. Artwork has its own folder, which
 * getArtworkDirectory must settle before getArtworkPathSync can be used. The last functions judge
 * whether a path lies inside these folders and work out which root a stored video belongs to.
 */
#include "services/download_storage_service.h"

#include "models/plex_metadata.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/formatters.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <stdexcept>

// The object is made on first use and never deleted, so it is still there while other static
// objects are destroyed at exit.
DownloadStorageService& DownloadStorageService::instance() {
  static auto* service = new DownloadStorageService();
  return *service;
}

// The pointer is kept and read again by each refreshCustomPath, so the settings object must
// outlive those calls.
QCoro::Task<> DownloadStorageService::initialize(SettingsService* settings) {
  settings_ = settings;
  refreshCustomPath();
  co_return;
}

// Call it after the custom folder setting changes: the cached folders are dropped here, and the
// next getDownloadsDirectory chooses again. Until getArtworkDirectory has run again,
// getArtworkPathSync throws.
void DownloadStorageService::refreshCustomPath() {
  if (!settings_) return;
  customPath_ = settings_->getCustomDownloadPath();
  customPathType_ = settings_->getCustomDownloadPathType();
  downloadsRoot_.reset();
  artworkFolder_.reset();
}

QString DownloadStorageService::baseFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// A custom path of another type than "file" is not used as a folder here; the app data folder
// serves instead.
bool DownloadStorageService::customFolderInForce() const {
  return customPath_.has_value() && customPathType_ == QLatin1String("file");
}

// Tests by doing: it creates the folder if absent, writes four bytes to a probe file and removes
// it. A folder where files can be written but not removed counts as not writable. The time in the
// name keeps the probe away from existing files.
bool DownloadStorageService::isDirectoryWritable(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  QFile probe(QDir(folder).filePath(QStringLiteral(".write_test_%1").arg(QDateTime::currentMSecsSinceEpoch())));
  if (!probe.open(QIODevice::WriteOnly) || probe.write("test") != 4) return false;
  probe.close();
  return probe.remove();
}

// Gives the custom path as configured, even when getDownloadsDirectory has fallen back to the app
// data folder.
QString DownloadStorageService::getCurrentDownloadPathDisplay() {
  if (customPath_) return *customPath_;
  return getDownloadsDirectory();
}

// Makes a title fit for one path component; the result may be empty. Dots become underscores
// before the edges are stripped, so a title ending in dots loses them and ".." becomes "__" and
// then nothing. "Mr. Robot: S.O.S." gives "Mr_ Robot S_O_S". Changing any step changes the folder
// names computed for items already on disk.
QString DownloadStorageService::sanitize(const QString& text) {
  static const QRegularExpression removed(QStringLiteral(R"([<>:"/\\|?*])"));
  static const QRegularExpression edgeUnderscores(QStringLiteral("^_+|_+$"));
  QString out = text;
  out.remove(removed);
  out.replace(u'.', u'_');
  out.remove(edgeUnderscores);
  // Unicode white space and the byte-order mark, from both ends.
  auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
  qsizetype begin = 0, end = out.size();
  while (begin < end && blank(out.at(begin))) ++begin;
  while (end > begin && blank(out.at(end - 1))) --end;
  return out.mid(begin, end - begin);
}

// The year is added after cleaning, so its brackets and space stay. With a year the result is
// never empty, even when nothing is left of the title.
QString DownloadStorageService::titled(const QString& title, std::optional<qint64> year) {
  QString out = sanitize(title);
  if (year) out += QStringLiteral(" (%1)").arg(*year);
  return out;
}

// Ids are used as folder names without cleaning, so slashes and dots are refused, and an empty id
// fails too.
bool DownloadStorageService::isSafeId(const QString& id) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return plain.match(id).hasMatch();
}

// The extension comes without its dot, which the path getters add: "mkv" passes, while ".mkv",
// "tar.gz" and an empty string do not.
bool DownloadStorageService::isSafeExtension(const QString& extension) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
  return plain.match(extension).hasMatch();
}

// Succeeds when the folder already exists. Returning the folder lets the getters nest these calls.
QString DownloadStorageService::made(const QString& folder) {
  if (!QDir().mkpath(folder)) throw DownloadPathError(("Could not create folder: " + folder).toStdString());
  return folder;
}

// The path getters call this before they ask for a folder, so a bad extension throws before any
// title or id folder is created.
QString DownloadStorageService::checkedExtension(const QString& extension) {
  if (!isSafeExtension(extension)) throw DownloadPathError(("Unsafe file extension: " + extension).toStdString());
  return extension;
}

namespace {
QString checkedId(const QString& id) {
  if (!DownloadStorageService::isSafeId(id)) throw DownloadPathError(("Unsafe id: " + id).toStdString());
  return id;
}

// Copy 1 keeps the plain name and later copies get a suffix, as in "Heat (1995) [2]".
QString withCopy(QString name, int copyNumber) {
  if (copyNumber > 1) name += QStringLiteral(" [%1]").arg(copyNumber);
  return name;
}

QString joined(const QString& folder, const QString& name) { return folder + u'/' + name; }
}  // namespace

// The same name serves the movie's folder, its video and its "_subs" folder, so all the getters
// for one item must be given the same copy number.
QString DownloadStorageService::movieName(const PlexMetadata& movie, int copyNumber) {
  QString name = titled(movie.title, movie.year);
  // A name made only of removed characters would name the whole "Movies" folder.
  if (name.isEmpty()) name = checkedId(movie.ratingKey);
  return withCopy(name, copyNumber);
}

// An episode takes its show's title from grandparentTitle; an item without one uses its own title.
// When showYear is absent the item's own year is used, so pass the same showYear for every
// episode, or one show can be spread over several folders.
QString DownloadStorageService::showName(const PlexMetadata& item, std::optional<qint64> showYear) {
  const QString title = item.grandparentTitle.value_or(item.title);
  QString name = titled(title, showYear ? showYear : std::optional<qint64>(item.year));
  if (name.isEmpty()) name = checkedId(item.grandparentRatingKey.value_or(item.ratingKey));
  return name;
}

// A missing season or episode number counts as 0. The prefix keeps the name from being empty even
// when the title is cleaned away, so no id is needed as a fallback.
QString DownloadStorageService::episodeBaseName(const PlexMetadata& episode, int copyNumber) {
  const QString base = QStringLiteral("S%1E%2 - %3")
                           .arg(padNumber(episode.parentIndex.value_or(0)), padNumber(episode.index.value_or(0)),
                                sanitize(episode.title));
  return withCopy(base, copyNumber);
}

QString DownloadStorageService::getMovieDirectory(const PlexMetadata& movie, int copyNumber) {
  return made(joined(joined(getDownloadsDirectory(), QStringLiteral("Movies")), movieName(movie, copyNumber)));
}

QString DownloadStorageService::getMovieVideoPath(const PlexMetadata& movie, const QString& extension, int copyNumber) {
  const QString ext = checkedExtension(extension);
  return joined(getMovieDirectory(movie, copyNumber), movieName(movie, copyNumber) + u'.' + ext);
}

QString DownloadStorageService::getMovieSubtitlesDirectory(const PlexMetadata& movie, int copyNumber) {
  return made(joined(getMovieDirectory(movie, copyNumber), movieName(movie, copyNumber) + QStringLiteral("_subs")));
}

// The stream id is the file name, so several subtitles of one movie can lie side by side.
QString DownloadStorageService::getMovieSubtitlePath(const PlexMetadata& movie, qint64 streamId,
                                                     const QString& extension, int copyNumber) {
  const QString ext = checkedExtension(extension);
  return joined(getMovieSubtitlesDirectory(movie, copyNumber), QString::number(streamId) + u'.' + ext);
}

QString DownloadStorageService::getShowDirectory(const PlexMetadata& item, std::optional<qint64> showYear) {
  return made(joined(joined(getDownloadsDirectory(), QStringLiteral("TV Shows")), showName(item, showYear)));
}

// Copies of an episode share this folder and differ only in their base name, which is why no copy
// number is taken.
QString DownloadStorageService::getSeasonDirectory(const PlexMetadata& episode, std::optional<qint64> showYear) {
  return made(joined(getShowDirectory(episode, showYear),
                     QStringLiteral("Season ") + padNumber(episode.parentIndex.value_or(0))));
}

QString DownloadStorageService::getEpisodeVideoPath(const PlexMetadata& episode, const QString& extension,
                                                    std::optional<qint64> showYear, int copyNumber) {
  const QString ext = checkedExtension(extension);
  return joined(getSeasonDirectory(episode, showYear), episodeBaseName(episode, copyNumber) + u'.' + ext);
}

// Shares the video's base name and differs only in extension, so the copy number must be the
// video's.
QString DownloadStorageService::getEpisodeThumbnailPath(const PlexMetadata& episode, std::optional<qint64> showYear,
                                                        int copyNumber) {
  return joined(getSeasonDirectory(episode, showYear), episodeBaseName(episode, copyNumber) + QStringLiteral(".jpg"));
}

QString DownloadStorageService::getEpisodeSubtitlesDirectory(const PlexMetadata& episode,
                                                             std::optional<qint64> showYear, int copyNumber) {
  return made(
      joined(getSeasonDirectory(episode, showYear), episodeBaseName(episode, copyNumber) + QStringLiteral("_subs")));
}

QString DownloadStorageService::getEpisodeSubtitlePath(const PlexMetadata& episode, qint64 streamId,
                                                       const QString& extension, std::optional<qint64> showYear,
                                                       int copyNumber) {
  const QString ext = checkedExtension(extension);
  return joined(getEpisodeSubtitlesDirectory(episode, showYear, copyNumber), QString::number(streamId) + u'.' + ext);
}

// The layout by ids, root/<server id>/<rating key>, which rootOfStoredVideo recognises again by
// comparing both names.
QString DownloadStorageService::getMediaDirectory(const QString& serverId, const QString& ratingKey) {
  return made(joined(joined(getDownloadsDirectory(), checkedId(serverId)), checkedId(ratingKey)));
}

QString DownloadStorageService::getVideoFilePath(const QString& serverId, const QString& ratingKey,
                                                 const QString& extension) {
  const QString ext = checkedExtension(extension);
  return joined(getMediaDirectory(serverId, ratingKey), QStringLiteral("video.") + ext);
}

QString DownloadStorageService::getSubtitlesDirectory(const QString& serverId, const QString& ratingKey) {
  return made(joined(getMediaDirectory(serverId, ratingKey), QStringLiteral("subtitles")));
}

QString DownloadStorageService::getSubtitlePath(const QString& serverId, const QString& ratingKey, qint64 streamId,
                                                const QString& extension) {
  const QString ext = checkedExtension(extension);
  return joined(getSubtitlesDirectory(serverId, ratingKey), QString::number(streamId) + u'.' + ext);
}

// The first answer is cached, so the write probe is not repeated for each path. If the custom
// folder cannot be written at that moment, the app data folder stays in use until
// refreshCustomPath, even if the custom one becomes writable meanwhile.
QString DownloadStorageService::getDownloadsDirectory() {
  if (downloadsRoot_) return *downloadsRoot_;
  if (customFolderInForce() && isDirectoryWritable(*customPath_)) {
    downloadsRoot_ = *customPath_;
    return *downloadsRoot_;
  }
  const QString root = QDir(baseFolder()).filePath(QStringLiteral("downloads"));
  QDir().mkpath(root);
  downloadsRoot_ = root;
  return root;
}

// Trailing separators must go first, because the parent of "/media/dl/" would otherwise come out
// as "/media/dl" itself. With them cut, "/media/dl/" gives "/media/artwork". A file system root
// has no parent, so the folder goes directly inside it.
QString DownloadStorageService::artworkFolderBeside(const QString& root) {
  QString folder = root;
  while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
  const QFileInfo info(folder);
  const QString parent = info.isRoot() ? folder : info.absolutePath();
  return QDir(parent).filePath(QStringLiteral("artwork"));
}

// Unlike getDownloadsDirectory it decides anew on each call and only records the result for
// getArtworkPathSync. The artwork folder is probed by itself, so downloads may use the custom
// folder while artwork falls back to app data.
QString DownloadStorageService::getArtworkDirectory() {
  if (customFolderInForce()) {
    const QString candidate = artworkFolderBeside(*customPath_);
    if (isDirectoryWritable(candidate)) {
      artworkFolder_ = candidate;
      return candidate;
    }
  }
  const QString folder = QDir(baseFolder()).filePath(QStringLiteral("artwork"));
  QDir().mkpath(folder);
  artworkFolder_ = folder;
  return folder;
}

// The server id is part of the hashed text, so equal thumb paths on two servers get different
// files. Pictures are found again only by recomputing this name, so a changed scheme would no
// longer find those already stored.
QString DownloadStorageService::artworkFileName(const QString& serverId, const QString& thumbPath) {
  const QByteArray digest =
      QCryptographicHash::hash((serverId + u':' + thumbPath).toUtf8(), QCryptographicHash::Md5).toHex();
  return QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QString DownloadStorageService::getArtworkPathFromThumb(const QString& serverId, const QString& thumbPath) {
  return QDir(getArtworkDirectory()).filePath(artworkFileName(serverId, thumbPath));
}

// Goes through getArtworkDirectory, so even this question may create the folder and write a probe
// file.
bool DownloadStorageService::artworkExists(const QString& serverId, const QString& thumbPath) {
  return QFileInfo::exists(getArtworkPathFromThumb(serverId, thumbPath));
}

// Touches no disk and relies on the folder recorded by the last getArtworkDirectory call.
QString DownloadStorageService::getArtworkPathSync(const QString& serverId, const QString& thumbPath) const {
  if (!artworkFolder_)
    throw std::logic_error("Artwork directory not initialized. Call getArtworkDirectory() first.");
  return QDir(*artworkFolder_).filePath(artworkFileName(serverId, thumbPath));
}

QString DownloadStorageService::toRelativePath(const QString& path) {
  const QString base = baseFolder();
  QString rest = path;
  // The character after the prefix must be a separator, so that "/data/app2/x" is not taken to lie
  // in "/data/app".
  auto inside = [&base](const QString& p) {
    return !base.isEmpty() && p.startsWith(base) &&
           (p.size() == base.size() || p.at(base.size()) == u'/' || p.at(base.size()) == u'\\');
  };
  // Repeats because a stored path may carry the base twice: with base "C:/App",
  // "C:/App/C:/App/downloads/x" becomes "downloads/x". A path outside the base comes back
  // unchanged.
  while (inside(rest)) {
    rest = rest.mid(base.size());
    if (rest.startsWith(u'/') || rest.startsWith(u'\\')) rest = rest.mid(1);
  }
  return rest;
}

// Relative paths count from the app data folder, not from the working directory or the custom
// root.
QString DownloadStorageService::toAbsolutePath(const QString& path) {
  if (QDir::isAbsolutePath(path)) return path;
  return QDir(baseFolder()).filePath(path);
}

// Collects possible places for a stored path, most literal first, and returns the first that
// exists. When none exists the caller still gets a path, so success does not mean the file is
// there.
QString DownloadStorageService::ensureAbsolutePath(const QString& storedPath) {
  const QString base = baseFolder();
  appLogger().d(QStringLiteral("ensureAbsolutePath: input=\"%1\", isAbsolute=%2")
                    .arg(storedPath, QDir::isAbsolutePath(storedPath) ? QStringLiteral("true") : QStringLiteral("false")));
  static const QRegularExpression leadingSeparators(QStringLiteral(R"(^[\\/]+)"));
  QStringList candidates;
  // Cleaning before the comparison keeps two spellings of one path from being looked up twice.
  auto add = [&candidates](const QString& candidate) {
    if (candidate.isEmpty()) return;
    const QString normal = QDir::cleanPath(candidate);
    if (!candidates.contains(normal)) candidates << normal;
  };
  auto afterOccurrence = [&](qsizetype at) {
    QString rest = storedPath.mid(at + base.size());
    rest.remove(leadingSeparators);
    return QDir(base).filePath(rest);
  };
  if (QDir::isAbsolutePath(storedPath)) {
    add(storedPath);
    const qsizetype first = base.isEmpty() ? -1 : storedPath.indexOf(base);
    // A second occurrence means the base was joined on twice. With base "/data/app",
    // "/data/app/data/app/downloads/x" has it at 0 and 9, and what follows the second one gives
    // "/data/app/downloads/x".
    const qsizetype second = first < 0 ? -1 : storedPath.indexOf(base, first + base.size());
    if (second >= 0) add(afterOccurrence(second));
  } else {
    add(toAbsolutePath(storedPath));
    const qsizetype at = base.isEmpty() ? -1 : storedPath.indexOf(base);
    if (at > 0) add(afterOccurrence(at));
  }
  // Covers an app data folder that has moved: "/old/app/downloads/Movies/M/M.mkv" is also tried as
  // "downloads/Movies/M/M.mkv" under the present base.
  const qsizetype downloads = storedPath.lastIndexOf(QLatin1String("downloads/"));
  if (downloads >= 0) add(toAbsolutePath(storedPath.mid(downloads)));
  for (const QString& candidate : candidates) {
    if (QFileInfo::exists(candidate)) {
      appLogger().d(QStringLiteral("ensureAbsolutePath: resolved=\"%1\"").arg(candidate));
      return candidate;
    }
  }
  const QString fallback = candidates.isEmpty() ? toAbsolutePath(storedPath) : candidates.first();
  appLogger().d(QStringLiteral("ensureAbsolutePath: resolved=\"%1\" (fallback)").arg(fallback));
  return fallback;
}

QString DownloadStorageService::getReadablePath(const QString& storedPath) const {
  if (storedPath.startsWith(QLatin1String("content://"))) return storedPath;
  return ensureAbsolutePath(storedPath);
}

// Lists the app data folders beside the current ones, so files stored there before a custom folder
// was set still count as inside. Without a custom folder the entries repeat, which the callers'
// loops tolerate.
QStringList DownloadStorageService::rootFolders() {
  const QString base = baseFolder();
  return {getDownloadsDirectory(), QDir(base).filePath(QStringLiteral("downloads")),
          artworkFolder_ ? *artworkFolder_ : getArtworkDirectory(), QDir(base).filePath(QStringLiteral("artwork"))};
}

namespace {
// Folds ".." away before any prefix is compared; otherwise "/d/Movies/../../etc" would seem to lie
// in "/d".
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(DownloadStorageService::toAbsolutePath(path)); }
}  // namespace

// A path must pass by its text and, if it exists, also by its resolved location. A root itself is
// not inside: for root "/d", "/d/x" passes while "/d" and "/d2/x" fail.
bool DownloadStorageService::isInsideRoots(const QString& path, const QStringList& extraRoots) {
  if (path.isEmpty()) return false;
  const QString clean = cleanAbsolute(path);
  const QStringList roots = rootFolders() + extraRoots;
  auto inside = [&roots](const QString& candidate, bool canonical) {
    for (const QString& root : roots) {
      // A resolved path has to be compared with resolved roots, since a root may itself be reached
      // through a link. A root that does not exist resolves to an empty string and is skipped.
      const QString r = canonical ? QFileInfo(root).canonicalFilePath() : QDir::cleanPath(root);
      if (!r.isEmpty() && candidate.startsWith(r + u'/') && candidate.size() > r.size() + 1) return true;
    }
    return false;
  };
  if (!inside(clean, false)) return false;
  // A link inside the roots must not lead out of them.
  const QFileInfo info(clean);
  // A missing file has nothing to resolve, so its text decides. A dangling link does not count as
  // existing either, but it goes on to the next step, resolves to nothing and is refused.
  if (!info.exists() && !info.isSymLink()) return true;
  const QString resolved = info.canonicalFilePath();
  return !resolved.isEmpty() && inside(resolved, true);
}

// Protects the roots, their direct children and everything outside them. For root "/d", "/d" and
// "/d/Movies" are protected, while "/d/Movies/Heat (1995)" is not.
bool DownloadStorageService::isProtectedFolder(const QString& path, const QStringList& extraRoots) {
  const QString clean = cleanAbsolute(path);
  const QStringList roots = rootFolders() + extraRoots;
  const QString parent = QFileInfo(clean).path();
  for (const QString& root : roots) {
    const QString r = QDir::cleanPath(root);
    if (clean == r || parent == r) return true;
  }
  return !isInsideRoots(clean, extraRoots);
}

// Works from the folder names alone, without the current settings, so it also finds the root of a
// video stored under an earlier custom folder. Gives nothing when no known layout matches.
std::optional<QString> DownloadStorageService::rootOfStoredVideo(const QString& storedPath, const QString& serverId,
                                                                 const QString& ratingKey) {
  if (storedPath.isEmpty() || storedPath.startsWith(QLatin1String("content://"))) return std::nullopt;
  const QString video = cleanAbsolute(storedPath);
  // The video's folder and the folders above it, nearest first.
  QStringList up;
  // Four levels are enough for the deepest layout: "/d/TV Shows/S/Season 01/B.mkv" yields the
  // season, the show, "TV Shows" and "/d", and the last one is the root.
  for (QString folder = QFileInfo(video).path(); up.size() < 4; folder = QFileInfo(folder).path()) {
    up << folder;
    if (QFileInfo(folder).isRoot()) break;
  }
  // A level that was not reached reads as an empty name, so short paths fail the comparisons
  // instead of running past the list.
  const auto name = [&up](int level) { return level < up.size() ? QFileInfo(up[level]).fileName() : QString(); };
  std::optional<QString> root;
  if (name(1) == QLatin1String("Movies") && up.size() > 2) root = up[2];  // root/Movies/M/M.ext
  else if (name(2) == QLatin1String("TV Shows") && name(0).startsWith(QLatin1String("Season ")) && up.size() > 3)
    root = up[3];  // root/TV Shows/S/Season NN/B.ext
  else if (!ratingKey.isEmpty() && name(0) == ratingKey && name(1) == serverId && up.size() > 2)
    root = up[2];  // root/<server id>/<rating key>/video.ext
  // The file system's own root never counts as a downloads root.
  if (!root || QFileInfo(*root).isRoot() || !QFileInfo(*root).isDir()) return std::nullopt;
  return root;
}
