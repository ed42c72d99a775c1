#pragma once
// The application's one SQLite database: downloads, the download queue, the response cache and
// the watch actions made offline. All access runs on the calling (application) thread; every
// operation is synchronous and throws DatabaseError on failure.
#include "database/database_rows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AppDatabase;

enum class InsertMode { insert, insertOrReplace, insertOrIgnore };

// Typed access to one table, for queries written elsewhere. Clauses are SQL written by the
// caller ("WHERE global_key = ? ORDER BY id"); every value goes in through `args`, bound to one
// `?` each. Columns are selected qualified by the table name, so a clause may join other tables.
template <typename Row, typename Companion>
class Table {
 public:
  static QString name();
  // "table.col1, table.col2, ..." in column order.
  static QString qualifiedColumns();

  QList<Row> select(const QString& clause = {}, const QVariantList& args = {}) const;
  std::optional<Row> selectFirst(const QString& clause = {}, const QVariantList& args = {}) const;
  // Writes the present columns; absent ones take their defaults. Returns the new row id.
  qint64 insert(const Companion& row, InsertMode mode = InsertMode::insert) const;
  // Changes the present columns of the rows matched by `where`. Returns the number of rows changed.
  int update(const Companion& changes, const QString& where, const QVariantList& args = {}) const;
  int deleteWhere(const QString& where, const QVariantList& args = {}) const;

 private:
  friend class AppDatabase;
  explicit Table(AppDatabase* db) : db_(db) {}
  // "SELECT <qualified columns> FROM <table> <clause>".
  static QString selectSql(const QString& clause);
  AppDatabase* db_;
};

using DownloadedMediaTable = Table<DownloadedMediaItem, DownloadedMediaCompanion>;
using DownloadQueueTable = Table<DownloadQueueItem, DownloadQueueCompanion>;
using ApiCacheTable = Table<ApiCacheData, ApiCacheCompanion>;
using OfflineWatchProgressTable = Table<OfflineWatchProgressItem, OfflineWatchProgressCompanion>;

class AppDatabase {
 public:
  static constexpr int schemaVersion = 7;
  static constexpr auto fileName = "orbel_stream_downloads.db";

  // Without arguments the file lives in the application-support folder
  // (QStandardPaths::AppDataLocation) and an older copy is looked for in the documents folder.
  // Tests pass their own folders. Nothing touches the disk before the first query.
  explicit AppDatabase(QString supportFolder = {}, QString documentsFolder = {});
  ~AppDatabase();
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  static QString defaultSupportFolder();

  // The full path of the database file.
  QString path() const;

  // Current time in epoch milliseconds; replaceable for tests.
  void setClock(std::function<qint64()> nowMs);
  qint64 nowMs() const;

  DownloadedMediaTable downloadedMedia() { return DownloadedMediaTable(this); }
  DownloadQueueTable downloadQueue() { return DownloadQueueTable(this); }
  ApiCacheTable apiCache() { return ApiCacheTable(this); }
  OfflineWatchProgressTable offlineWatchProgress() { return OfflineWatchProgressTable(this); }

  // Plain statements with bound parameters. `query` returns each row as its column values.
  int execute(const QString& sql, const QVariantList& args = {});
  QList<QVariantList> query(const QString& sql, const QVariantList& args = {});

  // Runs `body` as one transaction (a savepoint when nested); any exception rolls it back and
  // is rethrown.
  void transaction(const std::function<void()>& body);

  // Splits keys into lists small enough to bind one `?` each, leaving room for
  // `otherParameters` more in the same statement.
  QList<QStringList> chunkForBinding(const QStringList& keys, int otherParameters = 0);
  // "?, ?, ?" with `count` marks.
  static QString placeholders(qsizetype count);

  // --- Downloads ---
  // Every downloaded_media row whose status is completed.
  QList<DownloadedMediaItem> getAllDownloadedMetadata();

  // --- Offline watch actions ---
  QList<OfflineWatchProgressItem> getPendingWatchActions();
  std::optional<OfflineWatchProgressItem> getLatestWatchAction(const QString& globalKey);
  QHash<QString, OfflineWatchProgressItem> getLatestWatchActionsForKeys(const QSet<QString>& globalKeys);
  void insertWatchAction(const QString& actionType, const QString& ratingKey, const QString& serverId);
  void upsertProgressAction(const QString& serverId, const QString& ratingKey, qint64 viewOffset, qint64 duration,
                            bool shouldMarkWatched);
  void updateSyncAttempt(qint64 id, const std::optional<QString>& error);
  void deleteWatchAction(qint64 id);

  // The open connection; opens, moves and migrates the file on first use.
  sqlite3* connection();

 private:
  void open();
  void migrate();

  QString supportFolder_;
  QString documentsFolder_;
  sqlite3* db_ = nullptr;
  std::optional<QString> openError_;
  int savepointDepth_ = 0;
  std::function<qint64()> clock_;
};
