/*
 * Keeps downloaded media, the download queue, cached API data and offline watch actions in one
 * SQLite file. The connection is opened and its schema brought up to date on first use, and later
 * calls share it. Table builds its SQL from Traits, which ties a row type to its table, its column
 * order and its partial-row form, and Statement runs that SQL and turns SQLite's errors into
 * DatabaseError. The watch action methods at the end build on these tables, with a savepoint
 * around steps that must succeed or fail together.
 */
#include "database/app_database.h"

#include "models/download_models.h"
#include "utils/app_logger.h"
#include "utils/global_key.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

// The unique global_key allows one row per key: a second insert fails, replaces the old row or is
// skipped, depending on the InsertMode.
const char* const kCreateDownloadedMedia = R"sql(
CREATE TABLE IF NOT EXISTS downloaded_media (
  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  server_id TEXT NOT NULL,
  rating_key TEXT NOT NULL,
  global_key TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL,
  parent_rating_key TEXT NULL,
  grandparent_rating_key TEXT NULL,
  status INTEGER NOT NULL,
  progress INTEGER NOT NULL DEFAULT 0,
  total_bytes INTEGER NULL,
  downloaded_bytes INTEGER NOT NULL DEFAULT 0,
  video_file_path TEXT NULL,
  thumb_path TEXT NULL,
  downloaded_at INTEGER NULL,
  error_message TEXT NULL,
  retry_count INTEGER NOT NULL DEFAULT 0
))sql";

// The unique key gives an item at most one place in the queue. The CHECKs hold both switches to 0
// or 1, and both are on when an insert leaves them out.
const char* const kCreateDownloadQueue = R"sql(
CREATE TABLE IF NOT EXISTS download_queue (
  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  media_global_key TEXT NOT NULL UNIQUE,
  priority INTEGER NOT NULL DEFAULT 0,
  added_at INTEGER NOT NULL,
  download_subtitles INTEGER NOT NULL DEFAULT 1 CHECK (download_subtitles IN (0, 1)),
  download_artwork INTEGER NOT NULL DEFAULT 1 CHECK (download_artwork IN (0, 1))
))sql";

// The default for cached_at is in whole Unix seconds, the same unit that sqlValue writes for a
// QDateTime and that the row reader expects.
const char* const kCreateApiCache = R"sql(
CREATE TABLE IF NOT EXISTS api_cache (
  cache_key TEXT NOT NULL,
  data TEXT NOT NULL,
  pinned INTEGER NOT NULL DEFAULT 0 CHECK (pinned IN (0, 1)),
  cached_at INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)),
  PRIMARY KEY (cache_key)
))sql";

// Here global_key is not unique, so an item may have several actions; the lookups below pick the
// newest one. This text serves both a new database and the upgrade of an older one.
const char* const kCreateOfflineWatchProgress = R"sql(
CREATE TABLE IF NOT EXISTS offline_watch_progress (
  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  server_id TEXT NOT NULL,
  rating_key TEXT NOT NULL,
  global_key TEXT NOT NULL,
  action_type TEXT NOT NULL,
  view_offset INTEGER NULL,
  duration INTEGER NULL,
  should_mark_watched INTEGER NOT NULL DEFAULT 0 CHECK (should_mark_watched IN (0, 1)),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  sync_attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NULL
))sql";

// Call this straight after the failing SQLite call: the message and code belong to the connection
// and describe its most recent call, so another call in between could replace them.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection") + " (code " +
                      std::to_string(db ? sqlite3_extended_errcode(db) : SQLITE_ERROR) + ")");
}

// One prepared statement; finalized on destruction.
class Statement {
 public:
  // SQLite compiles just the first statement in the text; anything after it would be ignored. If
  // preparing fails, the destructor does not run, but SQLite has then left stmt_ null, so nothing
  // is lost.
  Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) {
      fail(db, "Preparing statement failed");
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLite treats an unbound parameter as NULL, so a missing argument would quietly change what
  // the statement matches. The counts must therefore agree before anything is bound. SQLite
  // numbers parameters from 1 and the list starts at 0, hence i + 1.
  void bindAll(const QVariantList& args) {
    const int expected = sqlite3_bind_parameter_count(stmt_);
    if (expected != args.size()) {
      throw DatabaseError("Statement expects " + std::to_string(expected) + " parameters, got " +
                          std::to_string(args.size()));
    }
    for (int i = 0; i < args.size(); ++i) bind(i + 1, args[i]);
  }

  // The type held by the variant decides how the value is stored. An invalid or null variant
  // becomes SQL NULL, and a type not listed here throws instead of being converted to text.
  void bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
      rc = sqlite3_bind_null(stmt_, index);
    } else {
      switch (v.metaType().id()) {
        case QMetaType::Bool:
          rc = sqlite3_bind_int64(stmt_, index, v.toBool() ? 1 : 0);
          break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
          rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
          break;
        case QMetaType::ULong:
        // SQLite integers are signed, so a value above 9223372036854775807 would come back
        // negative; it is refused instead.
        case QMetaType::ULongLong: {
          bool ok = false;
          const qulonglong u = v.toULongLong(&ok);
          if (!ok || u > qulonglong(std::numeric_limits<qint64>::max())) {
            throw DatabaseError("Parameter out of the 64-bit integer range");
          }
          rc = sqlite3_bind_int64(stmt_, index, qint64(u));
          break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
          rc = sqlite3_bind_double(stmt_, index, v.toDouble());
          break;
        case QMetaType::QString: {
          const QByteArray utf8 = v.toString().toUtf8();
          // SQLITE_TRANSIENT makes SQLite take its own copy. The local bytes are gone at the end
          // of this case, long before the statement is stepped.
          rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
          break;
        }
        case QMetaType::QByteArray: {
          const QByteArray bytes = v.toByteArray();
          rc = sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
          break;
        }
        default:
          throw DatabaseError(std::string("Unsupported parameter type ") + v.typeName());
      }
    }
    if (rc != SQLITE_OK) fail(db_, "Binding parameter failed");
  }

  // True while a row is available.
  bool step() {
    // Any result other than a row or the end throws, so a broken constraint or a locked database
    // surfaces here and not when preparing.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "Statement failed");
  }

  // Steps to the end and drops any rows, because a statement takes full effect only once it has
  // been stepped to completion.
  void run() {
    while (step()) {
    }
  }

  // Column indexes start at 0, unlike parameter indexes.
  int columnCount() const { return sqlite3_column_count(stmt_); }
  bool isNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
  // A NULL reads as 0 here; use optInteger where the two must stay apart.
  qint64 integer(int c) const { return sqlite3_column_int64(stmt_, c); }
  QString text(int c) const {
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // the length must be that of the converted bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, c));
  }
  // Keeps NULL apart from an empty string, which text alone would not.
  std::optional<QString> optText(int c) const {
    if (isNull(c)) return std::nullopt;
    return text(c);
  }
  std::optional<qint64> optInteger(int c) const {
    if (isNull(c)) return std::nullopt;
    return integer(c);
  }
  // Goes by the type of the stored value, not the declared type of the column, as SQLite lets the
  // two differ. NULL becomes an invalid variant, which bind turns back into NULL.
  QVariant value(int c) const {
    switch (sqlite3_column_type(stmt_, c)) {
      case SQLITE_INTEGER:
        return QVariant(integer(c));
      case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, c));
      case SQLITE_TEXT:
        return QVariant(text(c));
      case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, c)),
                                   sqlite3_column_bytes(stmt_, c)));
      default:
        return QVariant();
    }
  }

 private:
  // Borrowed from the caller and used for error messages; the destructor leaves the connection
  // open.
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One column of a partial row, ready to bind.
struct Field {
  const char* column;
  bool notNull;   // NOT NULL in the schema
  bool required;  // NOT NULL without a default: an insert must give it
  bool present;
  QVariant value;  // invalid = SQL NULL
};

QVariant sqlValue(const QString& v) { return v; }
QVariant sqlValue(qint64 v) { return v; }
// Booleans go in as 0 or 1, the values the CHECK constraints accept.
QVariant sqlValue(bool v) { return qint64(v ? 1 : 0); }
QVariant sqlValue(const QDateTime& v) { return v.toSecsSinceEpoch(); }

// Keeps three cases apart: an absent column stays out of the SQL, a present one without a value
// becomes an invalid variant and so NULL, and a present one with a value is converted by the
// matching sqlValue.
template <typename T>
Field field(const char* column, bool notNull, bool required, const ColumnValue<T>& v) {
  return Field{column, notNull, required, v.present(), v.hasValue() ? sqlValue(v.value()) : QVariant()};
}

// Declared without a body, so using Table with a row type that has no specialisation fails to
// compile.
template <typename Row>
struct Traits;

template <>
struct Traits<DownloadedMediaItem> {
  static constexpr const char* table = "downloaded_media";
  // The order here is the order of the SELECT, and read takes its values by position:
  // parent_rating_key is the sixth name and so index 5. Add or move a column in both places
  // together.
  static constexpr std::array columns{"id",
                                      "server_id",
                                      "rating_key",
                                      "global_key",
                                      "type",
                                      "parent_rating_key",
                                      "grandparent_rating_key",
                                      "status",
                                      "progress",
                                      "total_bytes",
                                      "downloaded_bytes",
                                      "video_file_path",
                                      "thumb_path",
                                      "downloaded_at",
                                      "error_message",
                                      "retry_count"};
  static DownloadedMediaItem read(const Statement& s) {
    DownloadedMediaItem r;
    r.id = s.integer(0);
    r.serverId = s.text(1);
    r.ratingKey = s.text(2);
    r.globalKey = s.text(3);
    r.type = s.text(4);
    r.parentRatingKey = s.optText(5);
    r.grandparentRatingKey = s.optText(6);
    r.status = s.integer(7);
    r.progress = s.integer(8);
    r.totalBytes = s.optInteger(9);
    r.downloadedBytes = s.integer(10);
    r.videoFilePath = s.optText(11);
    r.thumbPath = s.optText(12);
    r.downloadedAt = s.optInteger(13);
    r.errorMessage = s.optText(14);
    r.retryCount = s.integer(15);
    return r;
  }
  // The two flags repeat the schema and must follow it. The id is not null yet not required, since
  // SQLite assigns one when it is left out; status has no default, so an insert must give it.
  static std::vector<Field> fields(const DownloadedMediaCompanion& c) {
    return {field("id", true, false, c.id),
            field("server_id", true, true, c.serverId),
            field("rating_key", true, true, c.ratingKey),
            field("global_key", true, true, c.globalKey),
            field("type", true, true, c.type),
            field("parent_rating_key", false, false, c.parentRatingKey),
            field("grandparent_rating_key", false, false, c.grandparentRatingKey),
            field("status", true, true, c.status),
            field("progress", true, false, c.progress),
            field("total_bytes", false, false, c.totalBytes),
            field("downloaded_bytes", true, false, c.downloadedBytes),
            field("video_file_path", false, false, c.videoFilePath),
            field("thumb_path", false, false, c.thumbPath),
            field("downloaded_at", false, false, c.downloadedAt),
            field("error_message", false, false, c.errorMessage),
            field("retry_count", true, false, c.retryCount)};
  }
};

template <>
struct Traits<DownloadQueueItem> {
  static constexpr const char* table = "download_queue";
  // These positions must match the indexes in read, from id at 0 to download_artwork at 5.
  static constexpr std::array columns{"id",       "media_global_key",   "priority",
                                      "added_at", "download_subtitles", "download_artwork"};
  static DownloadQueueItem read(const Statement& s) {
    DownloadQueueItem r;
    r.id = s.integer(0);
    r.mediaGlobalKey = s.text(1);
    r.priority = s.integer(2);
    r.addedAt = s.integer(3);
    r.downloadSubtitles = s.integer(4) != 0;
    r.downloadArtwork = s.integer(5) != 0;
    return r;
  }
  // The priority and both switches may be left out of an insert, which then takes the schema's
  // defaults; the key and the time may not.
  static std::vector<Field> fields(const DownloadQueueCompanion& c) {
    return {field("id", true, false, c.id),
            field("media_global_key", true, true, c.mediaGlobalKey),
            field("priority", true, false, c.priority),
            field("added_at", true, true, c.addedAt),
            field("download_subtitles", true, false, c.downloadSubtitles),
            field("download_artwork", true, false, c.downloadArtwork)};
  }
};

template <>
struct Traits<ApiCacheData> {
  static constexpr const char* table = "api_cache";
  static constexpr std::array columns{"cache_key", "data", "pinned", "cached_at"};
  static ApiCacheData read(const Statement& s) {
    ApiCacheData r;
    r.cacheKey = s.text(0);
    r.data = s.text(1);
    r.pinned = s.integer(2) != 0;
    // Turns the stored seconds back into a date, the reverse of sqlValue.
    r.cachedAt = QDateTime::fromSecsSinceEpoch(s.integer(3));
    return r;
  }
  // The primary key is text, so SQLite keeps a separate rowid for this table. It can be written
  // through this list but is not among the selected columns, so read does not return it.
  static std::vector<Field> fields(const ApiCacheCompanion& c) {
    return {field("cache_key", true, true, c.cacheKey), field("data", true, true, c.data),
            field("pinned", true, false, c.pinned), field("cached_at", true, false, c.cachedAt),
            field("rowid", true, false, c.rowid)};
  }
};

template <>
struct Traits<OfflineWatchProgressItem> {
  static constexpr const char* table = "offline_watch_progress";
  // Indexes 5, 6 and 11 in read are the nullable columns of this list: view_offset, duration and
  // last_error.
  static constexpr std::array columns{"id",         "server_id",  "rating_key",    "global_key",
                                      "action_type", "view_offset", "duration",     "should_mark_watched",
                                      "created_at", "updated_at", "sync_attempts", "last_error"};
  static OfflineWatchProgressItem read(const Statement& s) {
    OfflineWatchProgressItem r;
    r.id = s.integer(0);
    r.serverId = s.text(1);
    r.ratingKey = s.text(2);
    r.globalKey = s.text(3);
    r.actionType = s.text(4);
    r.viewOffset = s.optInteger(5);
    r.duration = s.optInteger(6);
    r.shouldMarkWatched = s.integer(7) != 0;
    r.createdAt = s.integer(8);
    r.updatedAt = s.integer(9);
    r.syncAttempts = s.integer(10);
    r.lastError = s.optText(11);
    return r;
  }
  // Neither time has a default in the schema, so an insert must give both created_at and
  // updated_at.
  static std::vector<Field> fields(const OfflineWatchProgressCompanion& c) {
    return {field("id", true, false, c.id),
            field("server_id", true, true, c.serverId),
            field("rating_key", true, true, c.ratingKey),
            field("global_key", true, true, c.globalKey),
            field("action_type", true, true, c.actionType),
            field("view_offset", false, false, c.viewOffset),
            field("duration", false, false, c.duration),
            field("should_mark_watched", true, false, c.shouldMarkWatched),
            field("created_at", true, true, c.createdAt),
            field("updated_at", true, true, c.updatedAt),
            field("sync_attempts", true, false, c.syncAttempts),
            field("last_error", false, false, c.lastError)};
  }
};

// Refuses a partial row before any SQL runs: a missing required column (inserts) or a null
// in a NOT NULL column.
void validate(const char* table, const std::vector<Field>& fields, bool inserting) {
  for (const Field& f : fields) {
    // Absent columns matter for inserts alone; an update leaves them as they are. A media row with
    // only a status passes as an update but as an insert throws "downloaded_media.server_id is
    // required".
    if (inserting && f.required && !f.present) {
      throw DatabaseError(std::string(table) + "." + f.column + " is required");
    }
    // A null in a nullable column such as error_message passes and clears it.
    if (f.present && f.notNull && !f.value.isValid()) {
      throw DatabaseError(std::string(table) + "." + f.column + " must not be null");
    }
  }
}

}  // namespace

// --- Table ---

template <typename Row, typename Companion>
QString Table<Row, Companion>::name() {
  return QString::fromLatin1(Traits<Row>::table);
}

template <typename Row, typename Companion>
QString Table<Row, Companion>::qualifiedColumns() {
  // Every name carries its table, as in "download_queue.id, download_queue.priority", so a clause
  // that joins another table with an id column stays unambiguous.
  QStringList cols;
  for (const char* c : Traits<Row>::columns) cols << name() + QLatin1Char('.') + QLatin1String(c);
  return cols.join(QStringLiteral(", "));
}

template <typename Row, typename Companion>
QString Table<Row, Companion>::selectSql(const QString& clause) {
  // The clause follows the table name directly, so it may begin with WHERE, ORDER BY or a join,
  // and an empty one selects the whole table. It becomes part of the SQL text; values belong in
  // the arguments.
  return QStringLiteral("SELECT ") + qualifiedColumns() + QStringLiteral(" FROM ") + name() + QLatin1Char(' ') + clause;
}

template <typename Row, typename Companion>
QList<Row> Table<Row, Companion>::select(const QString& clause, const QVariantList& args) const {
  Statement s(db_->connection(), selectSql(clause));
  s.bindAll(args);
  QList<Row> rows;
  while (s.step()) rows.append(Traits<Row>::read(s));
  return rows;
}

template <typename Row, typename Companion>
std::optional<Row> Table<Row, Companion>::selectFirst(const QString& clause, const QVariantList& args) const {
  // No LIMIT is added here. Only the first row is read, so the clause's ordering decides which one
  // that is, and the rest is dropped with the statement.
  Statement s(db_->connection(), selectSql(clause));
  s.bindAll(args);
  if (!s.step()) return std::nullopt;
  return Traits<Row>::read(s);
}

template <typename Row, typename Companion>
qint64 Table<Row, Companion>::insert(const Companion& row, InsertMode mode) const {
  const std::vector<Field> fields = Traits<Row>::fields(row);
  // Each table has at least one required column, so a row that passes never leaves the column list
  // below empty.
  validate(Traits<Row>::table, fields, true);
  QStringList cols;
  QVariantList values;
  for (const Field& f : fields) {
    // A column left out of the statement gets its schema default, whereas binding NULL for it
    // would break a NOT NULL column.
    if (!f.present) continue;
    cols << QLatin1String(f.column);
    values << f.value;
  }
  // OR REPLACE deletes the conflicting row before inserting. Columns left out therefore return to
  // their defaults instead of keeping the old values, and an automatic id left out is assigned
  // anew.
  QString verb = QStringLiteral("INSERT");
  if (mode == InsertMode::insertOrReplace) verb = QStringLiteral("INSERT OR REPLACE");
  if (mode == InsertMode::insertOrIgnore) verb = QStringLiteral("INSERT OR IGNORE");
  sqlite3* db = db_->connection();
  Statement s(db, verb + QStringLiteral(" INTO ") + name() + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (") + AppDatabase::placeholders(values.size()) + QLatin1Char(')'));
  s.bindAll(values);
  s.run();
  // This is the connection's last inserted rowid. When insertOrIgnore skips a row it still holds
  // the value from an earlier insert, so it does not tell whether a row was added.
  return sqlite3_last_insert_rowid(db);
}

template <typename Row, typename Companion>
int Table<Row, Companion>::update(const Companion& changes, const QString& where, const QVariantList& args) const {
  const std::vector<Field> fields = Traits<Row>::fields(changes);
  validate(Traits<Row>::table, fields, false);
  QStringList sets;
  QVariantList values;
  for (const Field& f : fields) {
    if (!f.present) continue;
    sets << QLatin1String(f.column) + QStringLiteral(" = ?");
    values << f.value;
  }
  // With nothing to set, the SQL would have an empty SET list and not compile, so the call ends
  // without touching the database.
  if (sets.isEmpty()) return 0;
  // Placeholders are numbered from left to right and SET comes before WHERE. Setting status and
  // progress where "id = ?" with argument 7 binds the status as 1, the progress as 2 and the 7 as
  // 3.
  values += args;
  sqlite3* db = db_->connection();
  Statement s(db, QStringLiteral("UPDATE ") + name() + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE ") + where);
  s.bindAll(values);
  s.run();
  // Counts the rows the condition matched, even those whose values stayed the same.
  return sqlite3_changes(db);
}

// Returns the number of rows deleted; a condition that matches nothing gives 0 and is no error.
template <typename Row, typename Companion>
int Table<Row, Companion>::deleteWhere(const QString& where, const QVariantList& args) const {
  sqlite3* db = db_->connection();
  Statement s(db, QStringLiteral("DELETE FROM ") + name() + QStringLiteral(" WHERE ") + where);
  s.bindAll(args);
  s.run();
  return sqlite3_changes(db);
}

// The template bodies are in this source file, so a row and companion pair used from elsewhere
// must be instantiated here or it will not link.
template class Table<DownloadedMediaItem, DownloadedMediaCompanion>;
template class Table<DownloadQueueItem, DownloadQueueCompanion>;
template class Table<ApiCacheData, ApiCacheCompanion>;
template class Table<OfflineWatchProgressItem, OfflineWatchProgressCompanion>;

// --- AppDatabase ---

AppDatabase::AppDatabase(QString supportFolder, QString documentsFolder)
    : supportFolder_(std::move(supportFolder)), documentsFolder_(std::move(documentsFolder)) {
  // An empty folder stands for the platform's standard location. Nothing is opened yet; that waits
  // for the first call to connection.
  if (supportFolder_.isEmpty()) supportFolder_ = defaultSupportFolder();
  if (documentsFolder_.isEmpty()) {
    documentsFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
}

AppDatabase::~AppDatabase() {
  if (db_) sqlite3_close_v2(db_);
}

QString AppDatabase::defaultSupportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppDatabase::path() const { return QDir(supportFolder_).filePath(QString::fromLatin1(fileName)); }

void AppDatabase::setClock(std::function<qint64()> nowMs) { clock_ = std::move(nowMs); }

// A clock that has been set replaces the system's and must give milliseconds, like the fallback.
qint64 AppDatabase::nowMs() const { return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch(); }

// Opens the database on the first call and returns the same handle afterwards. A failed opening is
// remembered: later calls throw the same message without trying again for the life of this object.
sqlite3* AppDatabase::connection() {
  if (db_) return db_;
  if (openError_) throw DatabaseError(openError_->toStdString());
  try {
    open();
  } catch (const std::exception& e) {
    openError_ = QString::fromUtf8(e.what());
    appLogger().e(QStringLiteral("Opening the database failed"), *openError_);
    throw;
  }
  return db_;
}

void AppDatabase::open() {
  const QString file = path();
  if (!QDir().mkpath(supportFolder_)) {
    throw DatabaseError("Cannot create the folder " + supportFolder_.toStdString());
  }
  // An older installation kept the file in the documents folder.
  const QString oldFile = QDir(documentsFolder_).filePath(QString::fromLatin1(fileName));
  // The move has to come before the opening below, which creates a missing file; after that the
  // new path would exist and the old file would no longer be considered.
  if (!QFileInfo::exists(file) && QFileInfo::exists(oldFile) && QFileInfo(oldFile) != QFileInfo(file)) {
    if (QFile::rename(oldFile, file)) {
      appLogger().i(QStringLiteral("Moved the database from the documents folder"));
    } else {
      appLogger().w(QStringLiteral("Could not move the database from the documents folder"));
    }
  }

  sqlite3* db = nullptr;
  const QByteArray utf8 = file.toUtf8();
  if (sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // The message is copied before closing because its text belongs to the handle. SQLite may hand
    // out a handle even when opening fails, so it is closed here too; closing null does nothing.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw DatabaseError("Cannot open the database: " + message);
  }
  // Set before migrating because migrate works through db_. If that fails it is closed and reset,
  // so connection never hands out a half-prepared database and the destructor does not close it
  // twice.
  db_ = db;
  try {
    migrate();
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

void AppDatabase::migrate() {
  // SQLite allocates the error text, so it is copied into a string and released before the throw.
  const auto exec = [this](const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw DatabaseError(std::string("Schema statement failed: ") + message);
    }
  };
  // SQLite reports user_version 0 for a new file, which leads to the full set of tables below.
  qint64 version = 0;
  {
    Statement s(db_, QStringLiteral("PRAGMA user_version"));
    if (s.step()) version = s.integer(0);
  }
  if (version == schemaVersion) return;

  // IMMEDIATE takes the write lock at the start, so a conflict with another connection shows up
  // here and not halfway through the changes.
  exec("BEGIN IMMEDIATE");
  try {
    if (version == 0) {
      exec(kCreateDownloadedMedia);
      exec(kCreateDownloadQueue);
      exec(kCreateApiCache);
      exec(kCreateOfflineWatchProgress);
    } else if (version < schemaVersion) {
      // A database from version 1 up to the one before the current has only this table added; its
      // other tables are taken as present.
      appLogger().i(QStringLiteral("Adding OfflineWatchProgress table (v7 migration)"));
      exec(kCreateOfflineWatchProgress);
    }
    exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
    exec("COMMIT");
  } catch (...) {
    // The result is ignored so that the caller gets the error that caused the rollback.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

int AppDatabase::execute(const QString& sql, const QVariantList& args) {
  sqlite3* db = connection();
  Statement s(db, sql);
  s.bindAll(args);
  s.run();
  // SQLite updates this count only for INSERT, UPDATE and DELETE; after other statements it is
  // still that of an earlier one.
  return sqlite3_changes(db);
}

QList<QVariantList> AppDatabase::query(const QString& sql, const QVariantList& args) {
  Statement s(connection(), sql);
  s.bindAll(args);
  QList<QVariantList> rows;
  while (s.step()) {
    QVariantList row;
    for (int c = 0; c < s.columnCount(); ++c) row << s.value(c);
    rows << row;
  }
  return rows;
}

// Runs the body inside a savepoint, so calls may be nested: the depth gives the names orbel_sp0,
// orbel_sp1 and so on. The outermost one acts as a transaction of its own when none is open, and
// its release commits. If an inner body throws and the outer one catches it, only the inner
// changes are undone.
void AppDatabase::transaction(const std::function<void()>& body) {
  sqlite3* db = connection();
  const QString name = QStringLiteral("orbel_sp%1").arg(savepointDepth_);
  {
    Statement s(db, QStringLiteral("SAVEPOINT ") + name);
    s.run();
  }
  ++savepointDepth_;
  try {
    body();
  } catch (...) {
    --savepointDepth_;
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow. With
    // two statements in one text this goes through sqlite3_exec, as Statement would run only the
    // first.
    const QByteArray undo = (QStringLiteral("ROLLBACK TO ") + name + QStringLiteral("; RELEASE ") + name).toUtf8();
    sqlite3_exec(db, undo.constData(), nullptr, nullptr, nullptr);
    throw;
  }
  --savepointDepth_;
  Statement s(db, QStringLiteral("RELEASE ") + name);
  s.run();
}

// Splits the keys so that one statement, with its other parameters, stays within SQLite's limit.
// With a limit of 999, one other parameter and 2000 keys, the chunks hold 998, 998 and 4. No keys
// give no chunks.
QList<QStringList> AppDatabase::chunkForBinding(const QStringList& keys, int otherParameters) {
  // A new limit of -1 reads the current one without changing it.
  const int limit = sqlite3_limit(connection(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  // At least 1, since the loop below would not advance with a step of 0.
  const qsizetype size = std::max(1, limit - otherParameters);
  QList<QStringList> chunks;
  for (qsizetype i = 0; i < keys.size(); i += size) chunks << keys.mid(i, size);
  return chunks;
}

// A count of 3 gives "?, ?, ?" and 0 gives an empty string. Three characters per entry are
// slightly more than needed.
QString AppDatabase::placeholders(qsizetype count) {
  QString out;
  out.reserve(count * 3);
  for (qsizetype i = 0; i < count; ++i) out += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  return out;
}

QList<DownloadedMediaItem> AppDatabase::getAllDownloadedMetadata() {
  return downloadedMedia().select(QStringLiteral("WHERE status = ?"), {qint64(DownloadStatus::completed)});
}

// Oldest first, with the id settling equal times. The order goes by creation, so an action that is
// updated later keeps its place.
QList<OfflineWatchProgressItem> AppDatabase::getPendingWatchActions() {
  return offlineWatchProgress().select(QStringLiteral("ORDER BY created_at ASC, id ASC"));
}

// The action that counts for an item is its newest; among equal times the later row (higher id).
std::optional<OfflineWatchProgressItem> AppDatabase::getLatestWatchAction(const QString& globalKey) {
  return offlineWatchProgress().selectFirst(
      QStringLiteral("WHERE global_key = ? ORDER BY updated_at DESC, id DESC LIMIT 1"), {globalKey});
}

QHash<QString, OfflineWatchProgressItem> AppDatabase::getLatestWatchActionsForKeys(
    const QSet<QString>& globalKeys) {
  QHash<QString, OfflineWatchProgressItem> latest;
  if (globalKeys.isEmpty()) return latest;
  const QStringList keys(globalKeys.begin(), globalKeys.end());
  // The keys come from a set, so each falls into exactly one chunk and no two queries return rows
  // for the same item.
  for (const QStringList& chunk : chunkForBinding(keys)) {
    const QVariantList args(chunk.begin(), chunk.end());
    const auto rows = offlineWatchProgress().select(QStringLiteral("WHERE global_key IN (") +
                                                        placeholders(chunk.size()) +
                                                        QStringLiteral(") ORDER BY updated_at DESC, id DESC"),
                                                    args);
    for (const auto& row : rows) {
      // Rows arrive newest first, so the first one seen for a key is its latest. With updates at
      // 300 and 200, the one at 300 is kept and the other passed over.
      if (!latest.contains(row.globalKey)) latest.insert(row.globalKey, row);
    }
  }
  return latest;
}

// Replaces whatever is recorded for the item, saved progress included, with this single action.
void AppDatabase::insertWatchAction(const QString& actionType, const QString& ratingKey, const QString& serverId) {
  const QString globalKey = buildGlobalKey(serverId, ratingKey);
  const qint64 now = nowMs();
  // One transaction: a failed insert must not lose the actions it was meant to replace.
  transaction([&] {
    offlineWatchProgress().deleteWhere(QStringLiteral("global_key = ?"), {globalKey});
    offlineWatchProgress().insert(
        OfflineWatchProgressCompanion::insert(serverId, ratingKey, globalKey, actionType, now, now));
  });
}

// Keeps the progress action of an item up to date: the first call inserts it and later ones update
// it. Actions of other types for the same item are left alone.
void AppDatabase::upsertProgressAction(const QString& serverId, const QString& ratingKey, qint64 viewOffset,
                                       qint64 duration, bool shouldMarkWatched) {
  const QString globalKey = buildGlobalKey(serverId, ratingKey);
  const qint64 now = nowMs();
  transaction([&] {
    const auto existing = offlineWatchProgress().selectFirst(
        QStringLiteral("WHERE global_key = ? AND action_type = ? LIMIT 1"), {globalKey, QStringLiteral("progress")});
    // Only columns set here reach the SQL. On an update created_at, sync_attempts and last_error
    // therefore keep their values: saving at 100 and again at 200 leaves one row, created at 100
    // and updated at 200.
    OfflineWatchProgressCompanion row;
    row.viewOffset = viewOffset;
    row.duration = duration;
    row.shouldMarkWatched = shouldMarkWatched;
    row.updatedAt = now;
    if (!existing) {
      row.serverId = serverId;
      row.ratingKey = ratingKey;
      row.globalKey = globalKey;
      row.actionType = QStringLiteral("progress");
      row.createdAt = now;
      offlineWatchProgress().insert(row);
    } else {
      offlineWatchProgress().update(row, QStringLiteral("id = ?"), {existing->id});
    }
  });
}

// Written as plain SQL because Table::update can bind values but not count up from the stored one.
// Without an error last_error is cleared to NULL. The updated_at column is left alone, so an
// attempt does not make an action newer than others for the same item.
void AppDatabase::updateSyncAttempt(qint64 id, const std::optional<QString>& error) {
  // A missing id matches no row and changes nothing.
  execute(QStringLiteral("UPDATE offline_watch_progress SET sync_attempts = sync_attempts + 1, last_error = ? "
                         "WHERE id = ?"),
          {error ? QVariant(*error) : QVariant(), id});
}

// An id that no longer exists deletes nothing and raises no error.
void AppDatabase::deleteWatchAction(qint64 id) {
  offlineWatchProgress().deleteWhere(QStringLiteral("id = ?"), {id});
}
