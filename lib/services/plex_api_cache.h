#pragma once
// The one persistent cache of server answers, kept in the offline database so that item details,
// children, playback data, file facts, chapters and markers still work without the server.
//
// Rows are keyed by the server id, ":" and the request path (without its query). Only successful
// answers that hold a "MediaContainer" object are stored, so a refused request never replaces
// what a download relies on; a pinned row stays pinned when it is rewritten. JSON encoding and
// decoding run on a worker thread; database statements run on the calling thread.
#include "models/plex_metadata.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class AppDatabase;
class AsyncEvent;

// Cached items read together, by "<serverId>:<ratingKey>".
struct CachedMetadataBatch {
  QHash<QString, PlexMetadata> items;
  // Keys whose stored answer could not be read, with the failure.
  QHash<QString, std::exception_ptr> failures;
};

class PlexApiCache {
 public:
  // Creates the process-wide instance over `database`, replacing any earlier one.
  static PlexApiCache& initialize(AppDatabase& database);
  // The instance; throws std::logic_error before initialize.
  static PlexApiCache& instance();
  static bool isInitialized();

  AppDatabase& database() const { return *database_; }

  // Whether an HTTP answer may be stored: a 2xx status and a body that holds "MediaContainer".
  static bool isCacheableResponse(int statusCode, const nlohmann::json& body);

  // Stores `data` under the key when it is an object holding "MediaContainer" (else it is
  // refused and false returned). Replaces the data and time of an existing row, keeps its pin.
  QCoro::Task<bool> put(QString serverId, QString path, nlohmann::json data);
  // Stores an HTTP answer only when isCacheableResponse holds.
  QCoro::Task<bool> putResponse(QString serverId, QString path, int statusCode, nlohmann::json body);
  // The stored answer, or nothing. Throws when the stored text is not a JSON object.
  QCoro::Task<std::optional<nlohmann::json>> get(QString serverId, QString path);
  // The first item of the cached "/library/metadata/<ratingKey>" answer, stamped with serverId.
  QCoro::Task<std::optional<PlexMetadata>> getMetadata(QString serverId, QString ratingKey);
  // getMetadata for many (server id, rating key) pairs at once: one statement per chunk of keys
  // and one decoding pass on the worker, so a long list costs no round trip per item. A key
  // without a cached answer or item is in neither part of the result.
  QCoro::Task<CachedMetadataBatch> getMetadataBatch(QList<QPair<QString, QString>> keys);
  // Deletes the item's row and its children row (one statement).
  void deleteForItem(const QString& serverId, const QString& ratingKey);
  // Deletes every row not kept for offline use (downloads keep their metadata).
  void clearUnpinned();
  // Marks the item's row as kept for offline use; nothing when there is no row.
  void pinForOffline(const QString& serverId, const QString& ratingKey);

  static QString buildKey(const QString& serverId, const QString& path);

  // Completes once no write is under way (a write encodes on a worker before its row is
  // stored): the application's close waits for it, so an answer being stored is not lost.
  QCoro::Task<> writesSettled();

 private:
  struct Writes {
    int pending = 0;
    std::shared_ptr<AsyncEvent> settled;
  };
  class PendingWrite;
  explicit PlexApiCache(AppDatabase& database);
  AppDatabase* database_;
  std::shared_ptr<Writes> writes_;
};

// Reads the usual parts of a decoded answer. Throws RecordReadError when a part that is present
// has the wrong type.
class PlexCacheParser {
 public:
  // "MediaContainer"."Metadata", or nullptr.
  static const nlohmann::json* extractMetadataList(const nlohmann::json* answer);
  // The first entry of that list (an object), or nullptr.
  static const nlohmann::json* extractFirstMetadata(const nlohmann::json* answer);
  // The "Chapter" list of the first entry, or nullptr.
  static const nlohmann::json* extractChapters(const nlohmann::json* answer);
};
