/*
 * Turns the row types into readable text, ordered JSON and hash values, and builds the partial
 * rows that start an insert. The text path runs each field through a `text` overload and gathers
 * the pieces in `TextForm`; the hash path folds each field through `hashOf` in `hashAll`. JSON
 * goes field by field through `jsonValue`. Nothing here touches the database or keeps state
 * between calls. A column added to a row type has to be added by hand to its three functions.
 */
#include "database/database_rows.h"

#include "models/json_fields.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

QString text(const QString& v) { return v; }
QString text(qint64 v) { return QString::number(v); }
// Without this overload a bool would convert to qint64 and print as 1 or 0. With it, a plain int
// is ambiguous between the two and does not compile, so integer fields must be exactly qint64.
QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// Carries no zone suffix, so the same instant reads differently under another local time zone. An
// invalid date gives an empty string.
QString text(const QDateTime& v) { return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }
// Must stay below the plain overloads: for built-in types such as qint64 the inner `text` call
// finds only those declared before this template. An empty optional prints as null without quotes,
// just as a stored string "null" would, so the output is for reading, not parsing.
template <typename T>
QString text(const std::optional<T>& v) {
  return v ? text(*v) : QStringLiteral("null");
}

// Builds "Type(name: value, name: value)".
class TextForm {
 public:
  explicit TextForm(const char* type) : type_(QString::fromLatin1(type)) {}
  template <typename T>
  TextForm& add(const char* name, const T& value) {
    // Values go in unescaped; a comma or parenthesis inside a string looks like part of the form.
    parts_ << QString::fromLatin1(name) + QStringLiteral(": ") + text(value);
    return *this;
  }
  // With id 3 and priority 0 added to type "T" this gives "T(id: 3, priority: 0)"; with nothing
  // added, "T()".
  QString str() const { return type_ + QLatin1Char('(') + parts_.join(QStringLiteral(", ")) + QLatin1Char(')'); }

 private:
  QString type_;
  QStringList parts_;
};

// Chosen over the general template below for optionals because it is the more specialised one.
// Empty optionals share one fixed hash input, so rows that are equal with empty fields hash alike;
// a clash with a present value costs only an extra equality check.
template <typename T>
size_t hashOf(const std::optional<T>& v, size_t seed) {
  return v ? qHash(*v, seed) : qHash(0x5eed, seed);
}
template <typename T>
size_t hashOf(const T& v, size_t seed) {
  return qHash(v, seed);
}
// Fields are hashed with seed 0 and the caller's seed is only the starting value: for two fields a
// and b the result is combine(combine(seed, hash a), hash b). The order therefore matters, and the
// same value in two different columns contributes differently. The result depends on Qt's own
// hashing, so use it for in-memory containers and don't store it.
template <typename... Ts>
size_t hashAll(size_t seed, const Ts&... fields) {
  QtPrivate::QHashCombine combine;
  size_t h = seed;
  ((h = combine(h, hashOf(fields, 0))), ...);
  return h;
}

}  // namespace

QString DownloadedMediaItem::toString() const {
  return TextForm("DownloadedMediaItem")
      .add("id", id)
      .add("serverId", serverId)
      .add("ratingKey", ratingKey)
      .add("globalKey", globalKey)
      .add("type", type)
      .add("parentRatingKey", parentRatingKey)
      .add("grandparentRatingKey", grandparentRatingKey)
      .add("status", status)
      .add("progress", progress)
      .add("totalBytes", totalBytes)
      .add("downloadedBytes", downloadedBytes)
      .add("videoFilePath", videoFilePath)
      .add("thumbPath", thumbPath)
      .add("downloadedAt", downloadedAt)
      .add("errorMessage", errorMessage)
      .add("retryCount", retryCount)
      .str();
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the output. The row header only forward-declares the JSON type; its full definition arrives
// through json_fields.h.
nlohmann::ordered_json DownloadedMediaItem::toJson() const {
  nlohmann::ordered_json j;
  j["id"] = jsonValue(id);
  j["serverId"] = jsonValue(serverId);
  j["ratingKey"] = jsonValue(ratingKey);
  j["globalKey"] = jsonValue(globalKey);
  j["type"] = jsonValue(type);
  j["parentRatingKey"] = jsonValue(parentRatingKey);
  j["grandparentRatingKey"] = jsonValue(grandparentRatingKey);
  j["status"] = jsonValue(status);
  j["progress"] = jsonValue(progress);
  j["totalBytes"] = jsonValue(totalBytes);
  j["downloadedBytes"] = jsonValue(downloadedBytes);
  j["videoFilePath"] = jsonValue(videoFilePath);
  j["thumbPath"] = jsonValue(thumbPath);
  j["downloadedAt"] = jsonValue(downloadedAt);
  j["errorMessage"] = jsonValue(errorMessage);
  j["retryCount"] = jsonValue(retryCount);
  return j;
}

QString DownloadQueueItem::toString() const {
  return TextForm("DownloadQueueItem")
      .add("id", id)
      .add("mediaGlobalKey", mediaGlobalKey)
      .add("priority", priority)
      .add("addedAt", addedAt)
      .add("downloadSubtitles", downloadSubtitles)
      .add("downloadArtwork", downloadArtwork)
      .str();
}

nlohmann::ordered_json DownloadQueueItem::toJson() const {
  nlohmann::ordered_json j;
  j["id"] = jsonValue(id);
  j["mediaGlobalKey"] = jsonValue(mediaGlobalKey);
  j["priority"] = jsonValue(priority);
  j["addedAt"] = jsonValue(addedAt);
  j["downloadSubtitles"] = jsonValue(downloadSubtitles);
  j["downloadArtwork"] = jsonValue(downloadArtwork);
  return j;
}

QString ApiCacheData::toString() const {
  return TextForm("ApiCacheData")
      .add("cacheKey", cacheKey)
      .add("data", data)
      .add("pinned", pinned)
      .add("cachedAt", cachedAt)
      .str();
}

nlohmann::ordered_json ApiCacheData::toJson() const {
  nlohmann::ordered_json j;
  j["cacheKey"] = jsonValue(cacheKey);
  j["data"] = jsonValue(data);
  j["pinned"] = jsonValue(pinned);
  // Written as a number of milliseconds since the epoch, independent of time zone, unlike the
  // formatted date in toString. A time of 1700000000 seconds becomes 1700000000000.
  j["cachedAt"] = jsonValue(cachedAt.toMSecsSinceEpoch());
  return j;
}

QString OfflineWatchProgressItem::toString() const {
  return TextForm("OfflineWatchProgressItem")
      .add("id", id)
      .add("serverId", serverId)
      .add("ratingKey", ratingKey)
      .add("globalKey", globalKey)
      .add("actionType", actionType)
      .add("viewOffset", viewOffset)
      .add("duration", duration)
      .add("shouldMarkWatched", shouldMarkWatched)
      .add("createdAt", createdAt)
      .add("updatedAt", updatedAt)
      .add("syncAttempts", syncAttempts)
      .add("lastError", lastError)
      .str();
}

nlohmann::ordered_json OfflineWatchProgressItem::toJson() const {
  nlohmann::ordered_json j;
  j["id"] = jsonValue(id);
  j["serverId"] = jsonValue(serverId);
  j["ratingKey"] = jsonValue(ratingKey);
  j["globalKey"] = jsonValue(globalKey);
  j["actionType"] = jsonValue(actionType);
  j["viewOffset"] = jsonValue(viewOffset);
  j["duration"] = jsonValue(duration);
  j["shouldMarkWatched"] = jsonValue(shouldMarkWatched);
  j["createdAt"] = jsonValue(createdAt);
  j["updatedAt"] = jsonValue(updatedAt);
  j["syncAttempts"] = jsonValue(syncAttempts);
  j["lastError"] = jsonValue(lastError);
  return j;
}

// Covers the same fields as the defaulted operator==, which keeps equal rows on equal hashes. It
// must never take in anything that equality ignores. These overloads stay outside the unnamed
// namespace, beside the row types, so that QHash and QSet can find them.
size_t qHash(const DownloadedMediaItem& r, size_t seed) {
  return hashAll(seed, r.id, r.serverId, r.ratingKey, r.globalKey, r.type, r.parentRatingKey,
                 r.grandparentRatingKey, r.status, r.progress, r.totalBytes, r.downloadedBytes, r.videoFilePath,
                 r.thumbPath, r.downloadedAt, r.errorMessage, r.retryCount);
}

size_t qHash(const DownloadQueueItem& r, size_t seed) {
  return hashAll(seed, r.id, r.mediaGlobalKey, r.priority, r.addedAt, r.downloadSubtitles, r.downloadArtwork);
}

// Hashes the whole cached body, so the cost grows with the length of `data`.
size_t qHash(const ApiCacheData& r, size_t seed) { return hashAll(seed, r.cacheKey, r.data, r.pinned, r.cachedAt); }

size_t qHash(const OfflineWatchProgressItem& r, size_t seed) {
  return hashAll(seed, r.id, r.serverId, r.ratingKey, r.globalKey, r.actionType, r.viewOffset, r.duration,
                 r.shouldMarkWatched, r.createdAt, r.updatedAt, r.syncAttempts, r.lastError);
}

// Starts from a companion with every column absent and marks just these five as present; an empty
// string still counts as a value, not as absent or null. The four strings share one type, so
// swapped arguments compile without complaint.
DownloadedMediaCompanion DownloadedMediaCompanion::insert(QString serverId, QString ratingKey, QString globalKey,
                                                          QString type, qint64 status) {
  DownloadedMediaCompanion c;
  c.serverId = std::move(serverId);
  c.ratingKey = std::move(ratingKey);
  c.globalKey = std::move(globalKey);
  c.type = std::move(type);
  c.status = status;
  return c;
}

// Priority and the two download flags stay absent and so come from the table's defaults, not from
// the initialisers in DownloadQueueItem.
DownloadQueueCompanion DownloadQueueCompanion::insert(QString mediaGlobalKey, qint64 addedAt) {
  DownloadQueueCompanion c;
  c.mediaGlobalKey = std::move(mediaGlobalKey);
  c.addedAt = addedAt;
  return c;
}

// `pinned` and `cachedAt` are left to the column defaults. When an insertOrReplace displaces an
// existing row, that row's pinned flag is not carried over; set it on the companion to keep it.
ApiCacheCompanion ApiCacheCompanion::insert(QString cacheKey, QString data) {
  ApiCacheCompanion c;
  c.cacheKey = std::move(cacheKey);
  c.data = std::move(data);
  return c;
}

// The caller supplies both times, and nothing checks that `globalKey` agrees with `serverId` and
// `ratingKey`. Offset, duration, the watched flag and the sync fields stay absent until set on the
// returned companion.
OfflineWatchProgressCompanion OfflineWatchProgressCompanion::insert(QString serverId, QString ratingKey,
                                                                    QString globalKey, QString actionType,
                                                                    qint64 createdAt, qint64 updatedAt) {
  OfflineWatchProgressCompanion c;
  c.serverId = std::move(serverId);
  c.ratingKey = std::move(ratingKey);
  c.globalKey = std::move(globalKey);
  c.actionType = std::move(actionType);
  c.createdAt = createdAt;
  c.updatedAt = updatedAt;
  return c;
}
