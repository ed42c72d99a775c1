#pragma once
// Row and partial-row types of the offline database's four tables.
//
// A row type holds one field per column in column order; a nullable column gives an optional
// field. A partial-row type ("companion") holds a ColumnValue per column: absent (an insert lets
// the column take its default, an update leaves it alone), null, or a value.
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

template <typename T>
class ColumnValue {
 public:
  ColumnValue() = default;  // absent
  ColumnValue(T value) : state_(State::value), value_(std::move(value)) {}
  ColumnValue(std::nullopt_t) : state_(State::null) {}
  ColumnValue(std::optional<T> value)
      : state_(value ? State::value : State::null), value_(std::move(value)) {}
  // Needed so that string literals and ints convert without ambiguity.
  template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                    !std::is_same_v<std::decay_t<U>, T> &&
                                                    !std::is_same_v<std::decay_t<U>, std::nullopt_t> &&
                                                    !std::is_same_v<std::decay_t<U>, std::optional<T>> &&
                                                    !std::is_same_v<std::decay_t<U>, ColumnValue>>>
  ColumnValue(U&& value) : state_(State::value), value_(T(std::forward<U>(value))) {}

  static ColumnValue absent() { return {}; }

  bool present() const { return state_ != State::absent; }
  bool isNull() const { return state_ == State::null; }
  bool hasValue() const { return state_ == State::value; }
  const T& value() const { return *value_; }

  bool operator==(const ColumnValue&) const = default;

 private:
  enum class State { absent, null, value };
  State state_ = State::absent;
  std::optional<T> value_;
};

struct DownloadedMediaCompanion;
struct DownloadQueueCompanion;
struct ApiCacheCompanion;
struct OfflineWatchProgressCompanion;

// downloaded_media: one row per downloaded or queued item.
struct DownloadedMediaItem {
  qint64 id = 0;
  QString serverId;
  QString ratingKey;
  QString globalKey;
  QString type;
  std::optional<QString> parentRatingKey;
  std::optional<QString> grandparentRatingKey;
  qint64 status = 0;  // index of DownloadStatus
  qint64 progress = 0;
  std::optional<qint64> totalBytes;
  qint64 downloadedBytes = 0;
  std::optional<QString> videoFilePath;
  std::optional<QString> thumbPath;
  std::optional<qint64> downloadedAt;
  std::optional<QString> errorMessage;
  qint64 retryCount = 0;

  bool operator==(const DownloadedMediaItem&) const = default;
  QString toString() const;
  nlohmann::ordered_json toJson() const;
};

// download_queue: one row per item waiting for the transfer worker.
struct DownloadQueueItem {
  qint64 id = 0;
  QString mediaGlobalKey;
  qint64 priority = 0;
  qint64 addedAt = 0;
  bool downloadSubtitles = true;
  bool downloadArtwork = true;

  bool operator==(const DownloadQueueItem&) const = default;
  QString toString() const;
  nlohmann::ordered_json toJson() const;
};

// api_cache: one row per cached server answer.
struct ApiCacheData {
  QString cacheKey;
  QString data;
  bool pinned = false;
  QDateTime cachedAt;  // local time, whole seconds

  bool operator==(const ApiCacheData&) const = default;
  QString toString() const;
  nlohmann::ordered_json toJson() const;
};

// offline_watch_progress: one row per watch action awaiting sync.
struct OfflineWatchProgressItem {
  qint64 id = 0;
  QString serverId;
  QString ratingKey;
  QString globalKey;
  QString actionType;  // "progress", "watched" or "unwatched"
  std::optional<qint64> viewOffset;
  std::optional<qint64> duration;
  bool shouldMarkWatched = false;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  qint64 syncAttempts = 0;
  std::optional<QString> lastError;

  bool operator==(const OfflineWatchProgressItem&) const = default;
  QString toString() const;
  nlohmann::ordered_json toJson() const;
};

size_t qHash(const DownloadedMediaItem& row, size_t seed = 0);
size_t qHash(const DownloadQueueItem& row, size_t seed = 0);
size_t qHash(const ApiCacheData& row, size_t seed = 0);
size_t qHash(const OfflineWatchProgressItem& row, size_t seed = 0);

struct DownloadedMediaCompanion {
  ColumnValue<qint64> id;
  ColumnValue<QString> serverId;
  ColumnValue<QString> ratingKey;
  ColumnValue<QString> globalKey;
  ColumnValue<QString> type;
  ColumnValue<QString> parentRatingKey;
  ColumnValue<QString> grandparentRatingKey;
  ColumnValue<qint64> status;
  ColumnValue<qint64> progress;
  ColumnValue<qint64> totalBytes;
  ColumnValue<qint64> downloadedBytes;
  ColumnValue<QString> videoFilePath;
  ColumnValue<QString> thumbPath;
  ColumnValue<qint64> downloadedAt;
  ColumnValue<QString> errorMessage;
  ColumnValue<qint64> retryCount;

  // The insert form: the columns that are NOT NULL without a default.
  static DownloadedMediaCompanion insert(QString serverId, QString ratingKey, QString globalKey, QString type,
                                         qint64 status);
  bool operator==(const DownloadedMediaCompanion&) const = default;
};

struct DownloadQueueCompanion {
  ColumnValue<qint64> id;
  ColumnValue<QString> mediaGlobalKey;
  ColumnValue<qint64> priority;
  ColumnValue<qint64> addedAt;
  ColumnValue<bool> downloadSubtitles;
  ColumnValue<bool> downloadArtwork;

  static DownloadQueueCompanion insert(QString mediaGlobalKey, qint64 addedAt);
  bool operator==(const DownloadQueueCompanion&) const = default;
};

struct ApiCacheCompanion {
  ColumnValue<QString> cacheKey;
  ColumnValue<QString> data;
  ColumnValue<bool> pinned;
  ColumnValue<QDateTime> cachedAt;
  ColumnValue<qint64> rowid;  // SQLite's hidden row id; nothing sets it

  static ApiCacheCompanion insert(QString cacheKey, QString data);
  bool operator==(const ApiCacheCompanion&) const = default;
};

struct OfflineWatchProgressCompanion {
  ColumnValue<qint64> id;
  ColumnValue<QString> serverId;
  ColumnValue<QString> ratingKey;
  ColumnValue<QString> globalKey;
  ColumnValue<QString> actionType;
  ColumnValue<qint64> viewOffset;
  ColumnValue<qint64> duration;
  ColumnValue<bool> shouldMarkWatched;
  ColumnValue<qint64> createdAt;
  ColumnValue<qint64> updatedAt;
  ColumnValue<qint64> syncAttempts;
  ColumnValue<QString> lastError;

  static OfflineWatchProgressCompanion insert(QString serverId, QString ratingKey, QString globalKey,
                                              QString actionType, qint64 createdAt, qint64 updatedAt);
  bool operator==(const OfflineWatchProgressCompanion&) const = default;
};
