#pragma once
// The on-disk layout of downloads: the downloads root (a custom folder from the settings when
// it is writable, else "downloads" in the application-support folder), the artwork folder
// beside it, artwork file names, and the stored (portable) form of video paths.
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

class SettingsService;

class DownloadStorageService {
 public:
  static DownloadStorageService& instance();

  // Keeps the store, reads the custom folder and its type, forgets the remembered folders.
  QCoro::Task<> initialize(SettingsService* settings);
  // Re-reads both settings after the user changed the folder; nothing before initialize.
  void refreshCustomPath();

  bool isInitialized() const { return settings_ != nullptr; }
  bool hasCustomDownloadPath() const { return customPath_.has_value(); }
  std::optional<QString> customPath() const { return customPath_; }
  QString customPathType() const { return customPathType_; }

  // The application-support folder that stored paths are relative to.
  static QString baseFolder();

  // Creates the folder when missing, writes and deletes a probe file: false on any failure.
  static bool isDirectoryWritable(const QString& folder);
  // The downloads root (created when missing), remembered until the next initialize.
  QString getDownloadsDirectory();
  // The artwork folder beside the downloads root (created when missing); remembers its path.
  QString getArtworkDirectory();
  QString getArtworkPathFromThumb(const QString& serverId, const QString& thumbPath);
  // The artwork file in the remembered artwork folder, without touching the disk. Throws
  // std::logic_error before getArtworkDirectory has run.
  QString getArtworkPathSync(const QString& serverId, const QString& thumbPath) const;
  // "<md5 of serverId:thumbPath>.jpg".
  static QString artworkFileName(const QString& serverId, const QString& thumbPath);

  // The stored form: a path inside the base folder becomes relative to it (no leading
  // separator); any other path stays as it is.
  static QString toRelativePath(const QString& path);
  // An absolute path: absolute input unchanged, else joined to the base folder.
  static QString toAbsolutePath(const QString& path);
  // A stored video path as it can be opened: "content://" paths unchanged, others absolute.
  QString getReadablePath(const QString& storedPath) const;

 private:
  DownloadStorageService() = default;
  bool customFolderInForce() const;

  SettingsService* settings_ = nullptr;
  std::optional<QString> customPath_;
  QString customPathType_ = QStringLiteral("file");
  std::optional<QString> downloadsRoot_;
  std::optional<QString> artworkFolder_;
};
