#pragma once
// The on-disk layout of downloads: the downloads root (a custom folder from the settings when
// it is writable, else "downloads" in the application-support folder), the artwork folder
// beside it, artwork file names, and the stored (portable) form of video paths. The paths are a
// stored format: the same inputs always give the same path.
//
// Every path is built from server data, so ids must be plain ([A-Za-z0-9_-]), extensions short
// and plain ([A-Za-z0-9]{1,8}), and a name left empty by sanitising falls back to the rating key;
// the folder operations throw DownloadPathError otherwise. isInsideRoots tells whether a path
// may be written or deleted at all. Folder lookups create the folder they name.
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

class SettingsService;
struct PlexMetadata;

// A path that cannot be built safely from the given data, or a folder that cannot be made.
class DownloadPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DownloadStorageService {
 public:
  static DownloadStorageService& instance();

  // Keeps the store, reads the custom folder and its type, forgets the remembered folders.
  QCoro::Task<> initialize(SettingsService* settings);
  // Re-reads both settings after the user changed the folder; nothing before initialize.
  void refreshCustomPath();

  bool isInitialized() const { return settings_ != nullptr; }
  SettingsService* settings() const { return settings_; }
  bool hasCustomDownloadPath() const { return customPath_.has_value(); }
  std::optional<QString> customPath() const { return customPath_; }
  QString customPathType() const { return customPathType_; }

  // The application-support folder that stored paths are relative to.
  static QString baseFolder();

  // Creates the folder when missing, writes and deletes a probe file: false on any failure.
  static bool isDirectoryWritable(const QString& folder);
  // The downloads root (created when missing), remembered until the next initialize.
  QString getDownloadsDirectory();
  // The custom folder as stored (whatever its type or state), else the downloads root.
  QString getCurrentDownloadPathDisplay();

  // Names: the nine characters <>:"/\|?* removed, "." made "_", underscores cut from both
  // ends, then white space trimmed. `titled` adds " (<year>)" when the year is known.
  static QString sanitize(const QString& text);
  static QString titled(const QString& title, std::optional<qint64> year);
  static bool isSafeId(const QString& id);
  static bool isSafeExtension(const QString& extension);

  // Movies: root/Movies/M/M.ext, subtitles in root/Movies/M/M_subs/<id>.ext. `copyNumber`
  // above 1 names a second item that would land on the same path: " [n]" follows M.
  QString getMovieDirectory(const PlexMetadata& movie, int copyNumber = 1);
  QString getMovieVideoPath(const PlexMetadata& movie, const QString& extension, int copyNumber = 1);
  QString getMovieSubtitlesDirectory(const PlexMetadata& movie, int copyNumber = 1);
  QString getMovieSubtitlePath(const PlexMetadata& movie, qint64 streamId, const QString& extension,
                               int copyNumber = 1);
  // Episodes: root/TV Shows/S/Season NN/B.ext with B = "SNNEEE - title"; the show year, when
  // given, replaces the episode's own year in S. `copyNumber` as above, after B.
  QString getShowDirectory(const PlexMetadata& item, std::optional<qint64> showYear = std::nullopt);
  QString getSeasonDirectory(const PlexMetadata& episode, std::optional<qint64> showYear = std::nullopt);
  QString getEpisodeVideoPath(const PlexMetadata& episode, const QString& extension,
                              std::optional<qint64> showYear = std::nullopt, int copyNumber = 1);
  QString getEpisodeThumbnailPath(const PlexMetadata& episode, std::optional<qint64> showYear = std::nullopt,
                                  int copyNumber = 1);
  QString getEpisodeSubtitlesDirectory(const PlexMetadata& episode, std::optional<qint64> showYear = std::nullopt,
                                       int copyNumber = 1);
  QString getEpisodeSubtitlePath(const PlexMetadata& episode, qint64 streamId, const QString& extension,
                                 std::optional<qint64> showYear = std::nullopt, int copyNumber = 1);
  // Other items: root/<server id>/<rating key>/video.ext and .../subtitles/<id>.ext.
  QString getMediaDirectory(const QString& serverId, const QString& ratingKey);
  QString getVideoFilePath(const QString& serverId, const QString& ratingKey, const QString& extension);
  QString getSubtitlesDirectory(const QString& serverId, const QString& ratingKey);
  QString getSubtitlePath(const QString& serverId, const QString& ratingKey, qint64 streamId,
                          const QString& extension);

  // The artwork folder beside the downloads root (created when missing); remembers its path.
  QString getArtworkDirectory();
  QString getArtworkPathFromThumb(const QString& serverId, const QString& thumbPath);
  bool artworkExists(const QString& serverId, const QString& thumbPath);
  // The artwork file in the remembered artwork folder, without touching the disk. Throws
  // std::logic_error before getArtworkDirectory has run.
  QString getArtworkPathSync(const QString& serverId, const QString& thumbPath) const;
  // The artwork folder that goes with a downloads root: "artwork" beside it (a drive root is
  // its own parent).
  static QString artworkFolderBeside(const QString& root);
  // "<md5 of serverId:thumbPath>.jpg".
  static QString artworkFileName(const QString& serverId, const QString& thumbPath);

  // The stored form: a path inside the base folder becomes relative to it (no leading
  // separator); any other path stays as it is.
  static QString toRelativePath(const QString& path);
  // An absolute path: absolute input unchanged, else joined to the base folder.
  static QString toAbsolutePath(const QString& path);
  // The best absolute path for a stored path: the first candidate that exists (the path
  // itself, the path with a doubled base folder undone, the part from "downloads/" on), else
  // the first candidate.
  static QString ensureAbsolutePath(const QString& storedPath);
  // A stored video path as it can be opened: "content://" paths unchanged, others absolute.
  QString getReadablePath(const QString& storedPath) const;

  // Whether `path` lies strictly inside the downloads root, the default downloads root, an
  // artwork folder (current or default) or one of `extraRoots`, after ".." and "." are
  // resolved. Nothing outside these is ever written or deleted.
  bool isInsideRoots(const QString& path, const QStringList& extraRoots = {});
  // Whether `path` is a root or a family folder ("Movies", "TV Shows", a server's folder):
  // those are never deleted whole.
  bool isProtectedFolder(const QString& path, const QStringList& extraRoots = {});
  // The downloads root a stored video lies in by the layout (the folder holding its "Movies" or
  // "TV Shows" folder, or its server's folder), whichever folder was in force when it was
  // stored: files kept under an earlier download folder can still be deleted. Nothing when the
  // path does not follow the layout.
  static std::optional<QString> rootOfStoredVideo(const QString& storedPath, const QString& serverId,
                                                  const QString& ratingKey);

 private:
  DownloadStorageService() = default;
  bool customFolderInForce() const;
  // Creates the folder with missing parents; throws DownloadPathError when it cannot.
  static QString made(const QString& folder);
  // The downloads root and artwork folder in force, and the default ones.
  QStringList rootFolders();
  static QString checkedExtension(const QString& extension);
  // M, S or B, with the rating-key fallback for an empty name and the copy suffix.
  static QString movieName(const PlexMetadata& movie, int copyNumber);
  static QString showName(const PlexMetadata& item, std::optional<qint64> showYear);
  static QString episodeBaseName(const PlexMetadata& episode, int copyNumber);

  SettingsService* settings_ = nullptr;
  std::optional<QString> customPath_;
  QString customPathType_ = QStringLiteral("file");
  std::optional<QString> downloadsRoot_;
  std::optional<QString> artworkFolder_;
};
