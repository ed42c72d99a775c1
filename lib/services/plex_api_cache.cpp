/*
 * Keeps server answers as JSON text in the api_cache table, one row per server and path, and reads
 * them back as JSON or as item metadata. Writes accept only answers that hold a MediaContainer
 * object. Encoding and decoding run on worker threads, while the database calls stay in the
 * coroutine on either side of them; a worker hands its exception back as a value to be rethrown.
 * Writes share a counter that writesSettled waits on. initialize must run before instance, and
 * PlexCacheParser walks the decoded answers for both item reads and chapters.
 */
#include "services/plex_api_cache.h"

#include "database/app_database.h"
#include "models/record_read_error.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/global_key.h"
#include "utils/json_text.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// A function-local static is built on first use, so the slot exists whichever static initializer
// asks for it first.
std::unique_ptr<PlexApiCache>& instanceSlot() {
  static std::unique_ptr<PlexApiCache> slot;
  return slot;
}

QString itemPath(const QString& ratingKey) { return QStringLiteral("/library/metadata/") + ratingKey; }

bool holdsMediaContainer(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  const auto container = body.find("MediaContainer");
  return container != body.end() && container->is_object();
}

// Worker results carry their failure back to the calling thread.
struct Encoded {
  QString text;
  std::exception_ptr error;
};
struct Decoded {
  nlohmann::json value;
  std::exception_ptr error;
};

// A stored answer's text as JSON; throws when it is not a JSON object or nests too deeply.
nlohmann::json decodeAnswer(const QString& text) {
  const std::string utf8 = text.toStdString();
  // Tested on the raw text, so an answer nested too deeply is turned down before a value tree is
  // built from it.
  if (jsonNestsDeeperThan(utf8.data(), utf8.data() + utf8.size()))
    throw std::runtime_error("The stored answer is nested too deeply");
  nlohmann::json value = nlohmann::json::parse(utf8);
  if (!value.is_object()) throw RecordReadError("Cached answer is not a JSON object");
  return value;
}

// The answer's first item, stamped with its server.
std::optional<PlexMetadata> firstItemOf(const nlohmann::json& answer, const QString& serverId) {
  // An answer without items gives nothing, whereas one of the wrong shape throws. In a batch the
  // first kind therefore appears neither among the items nor among the failures.
  const nlohmann::json* entry = PlexCacheParser::extractFirstMetadata(&answer);
  if (!entry) return std::nullopt;
  return PlexMetadata::fromJson(*entry).withServer(serverId, std::nullopt);
}

}  // namespace

// Counts one write from its start until this coroutine ends, however it ends.
class PlexApiCache::PendingWrite {
 public:
  // The first of several overlapping writes creates a fresh event and the last to end sets it.
  // With writes A and B the count goes 0, 1, 2, 1, 0: the event is made at the first step and set
  // at the last. The shared pointer keeps the counter alive if the cache object is replaced
  // meanwhile.
  explicit PendingWrite(std::shared_ptr<Writes> writes) : writes_(std::move(writes)) {
    if (writes_->pending++ == 0) writes_->settled = std::make_shared<AsyncEvent>();
  }
  ~PendingWrite() {
    if (--writes_->pending == 0) writes_->settled->set();
  }
  // A copy would lower the count a second time without having raised it.
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

 private:
  std::shared_ptr<Writes> writes_;
};

PlexApiCache::PlexApiCache(AppDatabase& database) : database_(&database), writes_(std::make_shared<Writes>()) {}

PlexApiCache& PlexApiCache::initialize(AppDatabase& database) {
  // A second call destroys the previous cache, so references obtained earlier from instance()
  // become invalid.
  instanceSlot().reset(new PlexApiCache(database));
  return *instanceSlot();
}

PlexApiCache& PlexApiCache::instance() {
  if (!instanceSlot()) throw std::logic_error("PlexApiCache not initialized. Call PlexApiCache.initialize() first.");
  return *instanceSlot();
}

bool PlexApiCache::isInitialized() { return instanceSlot() != nullptr; }

QString PlexApiCache::buildKey(const QString& serverId, const QString& path) {
  return serverId + QLatin1Char(':') + path;
}

bool PlexApiCache::isCacheableResponse(int statusCode, const nlohmann::json& body) {
  return statusCode >= 200 && statusCode < 300 && holdsMediaContainer(body);
}

QCoro::Task<bool> PlexApiCache::put(QString serverId, QString path, nlohmann::json data) {
  if (!holdsMediaContainer(data)) {
    appLogger().d(QStringLiteral("Not caching ") + path + QStringLiteral(": the answer holds no MediaContainer"));
    co_return false;
  }
  AppDatabase* db = database_;  // `this` may be replaced while the worker runs
  // Counted until the row is stored (or the write fails), whatever way this coroutine ends.
  const PendingWrite counted(writes_);
  // Built before the co_await: temporaries inside an awaited expression are fragile.
  QFuture<Encoded> encoding = QtConcurrent::run([data = std::move(data)]() {
    Encoded out;
    try {
      // dump() throws on strings that are not valid UTF-8; the failure is carried out of the
      // worker and rethrown after the await.
      out.text = QString::fromStdString(data.dump());
    } catch (...) {
      out.error = std::current_exception();
    }
    return out;
  });
  const Encoded encoded = co_await encoding;
  if (encoded.error) std::rethrow_exception(encoded.error);
  // On an existing key only the text and the time are replaced. The pinned column is not named, so
  // refreshing an answer pinned for offline use keeps its pin. The time is stored in seconds,
  // hence the division.
  db->execute(QStringLiteral("INSERT INTO api_cache (cache_key, data, cached_at) VALUES (?, ?, ?) "
                             "ON CONFLICT (cache_key) DO UPDATE SET data = excluded.data, "
                             "cached_at = excluded.cached_at"),
              {buildKey(serverId, path), encoded.text, db->nowMs() / 1000});
  co_return true;
}

QCoro::Task<bool> PlexApiCache::putResponse(QString serverId, QString path, int statusCode, nlohmann::json body) {
  if (statusCode < 200 || statusCode >= 300) {
    appLogger().d(QStringLiteral("Not caching ") + path + QStringLiteral(": status ") + QString::number(statusCode));
    co_return false;
  }
  co_return co_await put(std::move(serverId), std::move(path), std::move(body));
}

QCoro::Task<std::optional<nlohmann::json>> PlexApiCache::get(QString serverId, QString path) {
  const auto rows = database_->query(QStringLiteral("SELECT data FROM api_cache WHERE cache_key = ?"),
                                     {buildKey(serverId, path)});
  if (rows.isEmpty()) co_return std::nullopt;
  const QString text = rows.first().value(0).toString();
  // The worker gets its own copy of the text and touches neither the cache object nor the
  // database.
  QFuture<Decoded> decoding = QtConcurrent::run([text]() {
    Decoded out;
    try {
      out.value = decodeAnswer(text);
    } catch (...) {
      out.error = std::current_exception();
    }
    return out;
  });
  Decoded decoded = co_await decoding;
  // A damaged row raises an error here, so callers can tell it from a missing row, which gave an
  // empty result above.
  if (decoded.error) std::rethrow_exception(decoded.error);
  co_return std::move(decoded.value);
}

QCoro::Task<std::optional<PlexMetadata>> PlexApiCache::getMetadata(QString serverId, QString ratingKey) {
  const std::optional<nlohmann::json> answer = co_await get(serverId, itemPath(ratingKey));
  if (!answer) co_return std::nullopt;
  co_return firstItemOf(*answer, serverId);
}

QCoro::Task<CachedMetadataBatch> PlexApiCache::getMetadataBatch(QList<QPair<QString, QString>> keys) {
  // Cache key -> (server id, global key).
  QHash<QString, QPair<QString, QString>> wanted;
  QStringList cacheKeys;
  for (const auto& [serverId, ratingKey] : keys) {
    const QString cacheKey = buildKey(serverId, itemPath(ratingKey));
    // A repeated pair is asked for and decoded once.
    if (wanted.contains(cacheKey)) continue;
    wanted.insert(cacheKey, {serverId, buildGlobalKey(serverId, ratingKey)});
    cacheKeys << cacheKey;
  }
  struct Stored {
    QString serverId;
    QString globalKey;
    QString text;
  };
  QList<Stored> stored;
  // SQLite limits the number of bound values per statement, so a long key list is read in several
  // queries. Keys without a row are simply absent from the result.
  for (const QStringList& chunk : database_->chunkForBinding(cacheKeys)) {
    const auto rows = database_->query(QStringLiteral("SELECT cache_key, data FROM api_cache WHERE cache_key IN (") +
                                           AppDatabase::placeholders(chunk.size()) + QLatin1Char(')'),
                                       QVariantList(chunk.begin(), chunk.end()));
    for (const QVariantList& row : rows) {
      const QPair<QString, QString> target = wanted.value(row.value(0).toString());
      stored.append({target.first, target.second, row.value(1).toString()});
    }
  }
  if (stored.isEmpty()) co_return CachedMetadataBatch{};
  // Decoded off the interface thread, a large batch in parts on several threads at once (the
  // Downloads tab's first read of some hundred records waits for the slowest part only).
  const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
  // Rounds up to one part per 64 records, within the thread count: 64 records make 1 part, 65 make
  // 2, and 300 make 363 / 64 = 5 if there are that many threads.
  const int parts = std::clamp(int((stored.size() + 63) / 64), 1, threads);
  const auto all = std::make_shared<const QList<Stored>>(std::move(stored));
  QList<QFuture<CachedMetadataBatch>> decodings;
  for (int part = 0; part < parts; ++part) {
    decodings << QtConcurrent::run([all, part, parts]() {
      CachedMetadataBatch out;
      // Parts take records in turn: with 3 parts, part 1 reads indexes 1, 4, 7 and so on. No
      // record is read twice or left out, and the shared list is constant, so no lock is needed.
      for (qsizetype i = part; i < all->size(); i += parts) {
        const Stored& entry = (*all)[i];
        try {
          if (std::optional<PlexMetadata> item = firstItemOf(decodeAnswer(entry.text), entry.serverId))
            out.items.insert(entry.globalKey, std::move(*item));
        } catch (...) {
          // Caught per record, so one damaged answer does not cost the rest of the batch.
          out.failures.insert(entry.globalKey, std::current_exception());
        }
      }
      return out;
    });
  }
  CachedMetadataBatch batch;
  for (const QFuture<CachedMetadataBatch>& part : decodings) {
    // Copies of a QFuture share one result, so this only gives the await a non-const object.
    QFuture<CachedMetadataBatch> decoding = part;
    CachedMetadataBatch decoded = co_await decoding;
    batch.items.insert(decoded.items);
    batch.failures.insert(decoded.failures);
  }
  co_return batch;
}

QCoro::Task<> PlexApiCache::writesSettled() {
  // The local copy keeps the counter reachable should the cache be replaced while this waits.
  const std::shared_ptr<Writes> writes = writes_;
  if (writes->pending == 0 || !writes->settled) co_return;
  // Holds the event of the current run of writes. A write that starts before the count reaches
  // zero prolongs the wait; one that starts afterwards gets a new event and is not waited for.
  const std::shared_ptr<AsyncEvent> settled = writes->settled;
  auto waiting = settled->wait();
  co_await waiting;
}

void PlexApiCache::deleteForItem(const QString& serverId, const QString& ratingKey) {
  // Removes the item's own answer and its list of children, pinned or not; answers stored under
  // other paths stay.
  database_->execute(QStringLiteral("DELETE FROM api_cache WHERE cache_key IN (?, ?)"),
                     {buildKey(serverId, itemPath(ratingKey)),
                      buildKey(serverId, itemPath(ratingKey) + QStringLiteral("/children"))});
}

void PlexApiCache::clearUnpinned() { database_->execute(QStringLiteral("DELETE FROM api_cache WHERE pinned = 0")); }

void PlexApiCache::pinForOffline(const QString& serverId, const QString& ratingKey) {
  // Only marks a row that exists, so the answer must be stored before it is pinned; otherwise this
  // changes nothing.
  database_->execute(QStringLiteral("UPDATE api_cache SET pinned = 1 WHERE cache_key = ?"),
                     {buildKey(serverId, itemPath(ratingKey))});
}

// --- PlexCacheParser ---

const nlohmann::json* PlexCacheParser::extractMetadataList(const nlohmann::json* answer) {
  // A missing or null part means "no list" and gives null, while a list of the wrong type throws.
  // The returned pointer points into the answer and is valid only as long as that lives unchanged.
  if (!answer || !answer->is_object()) return nullptr;
  const auto container = answer->find("MediaContainer");
  if (container == answer->end() || !container->is_object()) return nullptr;
  const auto metadata = container->find("Metadata");
  if (metadata == container->end() || metadata->is_null()) return nullptr;
  if (!metadata->is_array()) throw RecordReadError("\"Metadata\" must be a list");
  return &*metadata;
}

const nlohmann::json* PlexCacheParser::extractFirstMetadata(const nlohmann::json* answer) {
  const nlohmann::json* list = extractMetadataList(answer);
  if (!list || list->empty()) return nullptr;
  const nlohmann::json& first = list->front();
  if (!first.is_object()) throw RecordReadError("\"Metadata\" entries must be objects");
  return &first;
}

const nlohmann::json* PlexCacheParser::extractChapters(const nlohmann::json* answer) {
  // Looks at the first item alone; a wrongly shaped item list already throws in this call.
  const nlohmann::json* first = extractFirstMetadata(answer);
  if (!first) return nullptr;
  const auto chapters = first->find("Chapter");
  if (chapters == first->end() || chapters->is_null()) return nullptr;
  if (!chapters->is_array()) throw RecordReadError("\"Chapter\" must be a list");
  return &*chapters;
}
