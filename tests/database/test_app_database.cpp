// The offline database on real files: creation, migration, the move from the documents folder,
// typed rows and partial rows, and the offline watch-action queries.
#include "database/app_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace {

// A second, raw connection for preparing files and looking at them behind AppDatabase's back.
class RawDb {
 public:
  // SQLite creates a missing file but not a missing folder, so the folder has to exist before a
  // RawDb is made.
  explicit RawDb(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db_); }
  ~RawDb() { sqlite3_close(db_); }
  // sqlite3_exec runs a whole series of statements separated by semicolons, which is how
  // kVersion6Schema is applied in one call. A failure is reported as a failure of the running
  // test.
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The text belongs to SQLite and is copied before it is freed, because the message is still
      // needed afterwards.
      const QString message = QString::fromUtf8(error);
      sqlite3_free(error);
      QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// Like any first query, this opens the database, so calling it on a new AppDatabase also brings
// about the move and the migration. The sqlite_ filter leaves out SQLite's own tables, such as the
// sqlite_sequence that AUTOINCREMENT brings with it, and the sorting makes the result comparable
// with a fixed list.
QStringList tables(AppDatabase& db) {
  QStringList names;
  for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                  "ORDER BY name")) {
    names << row.value(0).toString();
  }
  return names;
}

QStringList columns(AppDatabase& db, const QString& table) {
  QStringList names;
  for (const auto& row : db.query("SELECT name FROM pragma_table_info(?)", {table})) names << row.value(0).toString();
  return names;
}

qint64 userVersion(AppDatabase& db) { return db.query("PRAGMA user_version").value(0).value(0).toLongLong(); }

// The three tables an earlier version created.
const char* const kVersion6Schema = R"sql(
CREATE TABLE downloaded_media (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, server_id TEXT NOT NULL,
  rating_key TEXT NOT NULL, global_key TEXT NOT NULL UNIQUE, type TEXT NOT NULL, parent_rating_key TEXT NULL,
  grandparent_rating_key TEXT NULL, status INTEGER NOT NULL, progress INTEGER NOT NULL DEFAULT 0,
  total_bytes INTEGER NULL, downloaded_bytes INTEGER NOT NULL DEFAULT 0, video_file_path TEXT NULL,
  thumb_path TEXT NULL, downloaded_at INTEGER NULL, error_message TEXT NULL, retry_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE download_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, media_global_key TEXT NOT NULL UNIQUE,
  priority INTEGER NOT NULL DEFAULT 0, added_at INTEGER NOT NULL,
  download_subtitles INTEGER NOT NULL DEFAULT 1 CHECK (download_subtitles IN (0, 1)),
  download_artwork INTEGER NOT NULL DEFAULT 1 CHECK (download_artwork IN (0, 1)));
CREATE TABLE api_cache (cache_key TEXT NOT NULL, data TEXT NOT NULL,
  pinned INTEGER NOT NULL DEFAULT 0 CHECK (pinned IN (0, 1)),
  cached_at INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), PRIMARY KEY (cache_key));
INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, progress, total_bytes,
  downloaded_bytes, video_file_path, thumb_path, downloaded_at)
  VALUES ('srv', '1001', 'srv:1001', 'movie', 3, 100, 9034567890, 9034567890, 'downloads/movie.mkv',
          '/library/metadata/1001/thumb/1700000000', 1700000000000);
INSERT INTO download_queue (media_global_key, added_at) VALUES ('srv:2105', 1700000001000);
INSERT INTO api_cache (cache_key, data, pinned, cached_at) VALUES ('srv:/library/metadata/1001', '{"MediaContainer":{}}', 1, 1700000000);
)sql";

}  // namespace

// There is no shared fixture: a test that needs files makes its own temporary folder and its own
// AppDatabase in it, so tests cannot affect each other. The folder is declared first and therefore
// destroyed last, after the database in it has been closed. Times are controlled through
// setClock() where the order or the exact value matters.
class TestAppDatabase : public QObject {
  Q_OBJECT
 private slots:
  void freshFileHasVersion7AndFourTables();
  void earlierVersionsMigrate_data();
  void earlierVersionsMigrate();
  void fileIsMovedFromDocumentsFolder();
  void fileInSupportFolderWinsOverDocumentsCopy();
  void openFailureReachesEveryQuery();
  void insertsTakeColumnDefaults();
  void partialRowsAreValidatedBeforeSql_data();
  void partialRowsAreValidatedBeforeSql();
  void uniqueKeysAndInsertOrReplace();
  void updatesChangeOnlyPresentColumns();
  void rowTextJsonEqualityAndHash();
  void nestedTransactionsRollBackOnlyTheirPart();
  void progressUpdatesKeepOneRow();
  void watchActionsReplaceAndStack();
  void latestActionsForKeys();
  void tiesInTimeGoToTheLatestRow();
  void watchActionWritesAreAtomic();
  void syncAttemptsAndDeletion();
  void pendingActionsOldestFirst();
  void onlyCompletedDownloadsAreMetadata();
  void keyListsAreSplitUnderTheVariableLimit();
};

void TestAppDatabase::freshFileHasVersion7AndFourTables() {
  QTemporaryDir dir;
  // Neither level of support/nested exists yet, so opening has to make the whole path.
  AppDatabase db(dir.filePath("support/nested"), dir.filePath("docs"));
  QVERIFY(!QFile::exists(db.path()));  // nothing happens before the first query
  // This is the first query: it creates the folder, the file and the tables, and the checks below
  // look at the result.
  QCOMPARE(userVersion(db), 7);
  QVERIFY(QFile::exists(dir.filePath("support/nested/orbel_stream_downloads.db")));
  QCOMPARE(tables(db), QStringList({"api_cache", "download_queue", "downloaded_media", "offline_watch_progress"}));
  // Names and order are compared in full, so an added, renamed or moved column fails here and
  // calls for a look at the migration of existing files.
  QCOMPARE(columns(db, "downloaded_media"),
           QStringList({"id", "server_id", "rating_key", "global_key", "type", "parent_rating_key",
                        "grandparent_rating_key", "status", "progress", "total_bytes", "downloaded_bytes",
                        "video_file_path", "thumb_path", "downloaded_at", "error_message", "retry_count"}));
  QCOMPARE(columns(db, "download_queue"), QStringList({"id", "media_global_key", "priority", "added_at",
                                                       "download_subtitles", "download_artwork"}));
  QCOMPARE(columns(db, "api_cache"), QStringList({"cache_key", "data", "pinned", "cached_at"}));
  QCOMPARE(columns(db, "offline_watch_progress"),
           QStringList({"id", "server_id", "rating_key", "global_key", "action_type", "view_offset", "duration",
                        "should_mark_watched", "created_at", "updated_at", "sync_attempts", "last_error"}));
}

void TestAppDatabase::earlierVersionsMigrate_data() {
  // The names and types have to match the QFETCH lines in earlierVersionsMigrate().
  QTest::addColumn<int>("version");
  QTest::addColumn<QStringList>("expectedTables");
  QTest::newRow("version 6 gains the watch table")
      << 6 << QStringList({"api_cache", "download_queue", "downloaded_media", "offline_watch_progress"});
  // Uses the same three tables as version 6 and differs in the stored number alone, so the watch
  // table must be added for older versions too and not just for the step from 6 to 7.
  QTest::newRow("version 3 gains the watch table")
      << 3 << QStringList({"api_cache", "download_queue", "downloaded_media", "offline_watch_progress"});
  QTest::newRow("a newer version changes no table")
      << 8 << QStringList({"api_cache", "download_queue", "downloaded_media"});
}

void TestAppDatabase::earlierVersionsMigrate() {
  QFETCH(int, version);
  QFETCH(QStringList, expectedTables);
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("support"));
  {
    // The inner block closes the raw connection before AppDatabase opens the same file.
    RawDb raw(dir.filePath("support/orbel_stream_downloads.db"));
    raw.exec(kVersion6Schema);
    raw.exec(qPrintable(QString("PRAGMA user_version = %1").arg(version)));
  }
  AppDatabase db(dir.filePath("support"), dir.filePath("docs"));
  QCOMPARE(tables(db), expectedTables);
  // Holds for the file marked 8 as well: its tables are left alone, yet its version number is set
  // to 7.
  QCOMPARE(userVersion(db), 7);

  // The rows written before the upgrade are all still there.
  const auto media = db.downloadedMedia().select();
  QCOMPARE(media.size(), 1);
  QCOMPARE(media[0].globalKey, QString("srv:1001"));
  // 9,034,567,890 does not fit in 32 bits, so a size cut down to an int anywhere on the way would
  // show here.
  QCOMPARE(media[0].totalBytes, std::optional<qint64>(9034567890));
  QCOMPARE(media[0].videoFilePath, std::optional<QString>("downloads/movie.mkv"));
  QVERIFY(!media[0].parentRatingKey);
  const auto queue = db.downloadQueue().select();
  QCOMPARE(queue.size(), 1);
  QCOMPARE(queue[0].mediaGlobalKey, QString("srv:2105"));
  // The prepared row names neither column, so both values come from the DEFAULT 1 in the old
  // schema.
  QVERIFY(queue[0].downloadSubtitles && queue[0].downloadArtwork);
  const auto cache = db.apiCache().select();
  QCOMPARE(cache.size(), 1);
  QVERIFY(cache[0].pinned);
  // The column holds whole seconds, unlike downloaded_at, which this schema's sample row fills
  // with milliseconds.
  QCOMPARE(cache[0].cachedAt.toSecsSinceEpoch(), 1700000000);

  // The file marked 8 has no watch table to write to. For the others, a write and a read show that
  // the added table works and does not merely exist.
  if (expectedTables.contains("offline_watch_progress")) {
    db.insertWatchAction("watched", "1001", "srv");
    QCOMPARE(db.getLatestWatchAction("srv:1001")->actionType, QString("watched"));
  }
}

void TestAppDatabase::fileIsMovedFromDocumentsFolder() {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("docs"));
  const QString oldPath = dir.filePath("docs/orbel_stream_downloads.db");
  {
    // The old file is made by AppDatabase itself, with the documents folder in the role of the
    // support folder. The second folder does not exist, so there is nothing to move from there.
    // The block ends before the move so that the file is closed.
    AppDatabase old(dir.filePath("docs"), dir.filePath("nowhere"));
    old.insertWatchAction("watched", "42", "srv");
  }
  QVERIFY(QFile::exists(oldPath));

  AppDatabase db(dir.filePath("support"), dir.filePath("docs"));
  // The first query triggers the move, and the action recorded in the old place proves that the
  // contents came along.
  QCOMPARE(db.getPendingWatchActions().size(), 1);
  QVERIFY(QFile::exists(dir.filePath("support/orbel_stream_downloads.db")));
  // Moved and not copied: a file left here would be a second, ageing database.
  QVERIFY(!QFile::exists(oldPath));
}

void TestAppDatabase::fileInSupportFolderWinsOverDocumentsCopy() {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("docs"));
  {
    // The two files differ in their server id, which tells below which of them was opened.
    AppDatabase inDocs(dir.filePath("docs"), dir.filePath("nowhere"));
    inDocs.insertWatchAction("watched", "1", "old");
    AppDatabase inSupport(dir.filePath("support"), dir.filePath("nowhere"));
    inSupport.insertWatchAction("watched", "2", "new");
  }
  AppDatabase db(dir.filePath("support"), dir.filePath("docs"));
  const auto actions = db.getPendingWatchActions();
  // One action and not two: the files are not merged.
  QCOMPARE(actions.size(), 1);
  QCOMPARE(actions[0].serverId, QString("new"));
  // The copy that lost is left where it is, so its data is not destroyed.
  QVERIFY(QFile::exists(dir.filePath("docs/orbel_stream_downloads.db")));
}

void TestAppDatabase::openFailureReachesEveryQuery() {
  QTemporaryDir dir;
  // A plain file where the folder should be: the folder cannot be made.
  QFile blocker(dir.filePath("support"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  AppDatabase db(dir.filePath("support"), dir.filePath("docs"));
  // The constructor did not fail; the error comes out of the first call that needs the database.
  QVERIFY_THROWS_EXCEPTION(DatabaseError, db.getPendingWatchActions());
  // Not retried, even once the obstacle is gone.
  QVERIFY(QFile::remove(dir.filePath("support")));
  QVERIFY_THROWS_EXCEPTION(DatabaseError, db.insertWatchAction("watched", "1", "srv"));
  // The folder could be made by now, so its absence shows that the first failure was remembered
  // and no second attempt to open was made.
  QVERIFY(!QFile::exists(dir.filePath("support")));
}

void TestAppDatabase::insertsTakeColumnDefaults() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  // The static insert() asks for the required columns and leaves the others absent, so that SQLite
  // fills in their defaults.
  db.downloadQueue().insert(DownloadQueueCompanion::insert("srv:1", 1700000000000));
  const auto queued = db.downloadQueue().selectFirst();
  QVERIFY(queued);
  QCOMPARE(queued->priority, 0);
  QVERIFY(queued->downloadSubtitles);
  QVERIFY(queued->downloadArtwork);
  QVERIFY(queued->id > 0);

  // The default for cached_at comes from SQLite's clock in whole seconds, which setClock() is not
  // used for here. The value is therefore checked to lie between two readings, both ends included.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  db.apiCache().insert(ApiCacheCompanion::insert("srv:/library/metadata/1", "{}"));
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  const auto cached = db.apiCache().selectFirst();
  QVERIFY(cached);
  QVERIFY(!cached->pinned);
  QVERIFY(cached->cachedAt.toSecsSinceEpoch() >= before && cached->cachedAt.toSecsSinceEpoch() <= after);

  db.downloadedMedia().insert(DownloadedMediaCompanion::insert("srv", "1", "srv:1", "movie", 0));
  const auto media = db.downloadedMedia().selectFirst();
  QCOMPARE(media->progress, 0);
  QCOMPARE(media->downloadedBytes, 0);
  QCOMPARE(media->retryCount, 0);
  // Nullable columns that were left absent read back as empty optionals, not as 0 or an empty
  // string.
  QVERIFY(!media->totalBytes && !media->videoFilePath && !media->errorMessage);
}

void TestAppDatabase::partialRowsAreValidatedBeforeSql_data() {
  // Selects the case in the switch below; the second column is the table and column name that the
  // error text has to contain.
  QTest::addColumn<int>("which");
  QTest::addColumn<QString>("column");
  QTest::newRow("missing required status") << 0 << "downloaded_media.status";
  QTest::newRow("null in NOT NULL type") << 1 << "downloaded_media.type";
  QTest::newRow("missing added_at") << 2 << "download_queue.added_at";
  QTest::newRow("null data") << 3 << "api_cache.data";
  QTest::newRow("missing updated_at") << 4 << "offline_watch_progress.updated_at";
  QTest::newRow("null in defaulted pinned") << 5 << "api_cache.pinned";
}

void TestAppDatabase::partialRowsAreValidatedBeforeSql() {
  QFETCH(int, which);
  QFETCH(QString, column);
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  try {
    switch (which) {
      case 0: {
        // A companion made this way starts with its columns absent. Status is the one required
        // column not filled in here.
        DownloadedMediaCompanion c;
        c.serverId = "srv";
        c.ratingKey = "1";
        c.globalKey = "srv:1";
        c.type = "movie";
        db.downloadedMedia().insert(c);
        break;
      }
      case 1: {
        auto c = DownloadedMediaCompanion::insert("srv", "1", "srv:1", "movie", 0);
        // Assigning nullopt makes the column present with the value NULL, which is something else
        // than leaving it absent.
        c.type = std::nullopt;
        db.downloadedMedia().insert(c);
        break;
      }
      case 2: {
        DownloadQueueCompanion c;
        c.mediaGlobalKey = "srv:1";
        db.downloadQueue().insert(c);
        break;
      }
      case 3: {
        auto c = ApiCacheCompanion::insert("k", "{}");
        c.data = std::nullopt;
        db.apiCache().insert(c);
        break;
      }
      case 4: {
        auto c = OfflineWatchProgressCompanion::insert("srv", "1", "srv:1", "watched", 1, 1);
        // Takes back a value that insert() had set, so the column counts as missing again.
        c.updatedAt = ColumnValue<qint64>::absent();
        db.offlineWatchProgress().insert(c);
        break;
      }
      case 5: {
        auto c = ApiCacheCompanion::insert("k", "{}");
        // Leaving pinned out would be fine and give its default. An explicit null is refused,
        // because the default does not stand in for a value that is present.
        c.pinned = std::nullopt;
        db.apiCache().insert(c);
        break;
      }
    }
    QFAIL("the insert was not refused");
  } catch (const DatabaseError& e) {
    // Checking for the column name makes sure that the insert was refused for the expected reason
    // and not for some other database error.
    QVERIFY2(QString::fromUtf8(e.what()).contains(column), e.what());
  }
  // Refused before any SQL: the file was never even created.
  QVERIFY(!QFile::exists(db.path()));

  // The CHECK on boolean columns refuses anything but 0 and 1.
  QVERIFY_THROWS_EXCEPTION(DatabaseError,
                           db.execute("INSERT INTO download_queue (media_global_key, added_at, download_artwork) "
                                      "VALUES ('k', 1, 2)"));
}

void TestAppDatabase::uniqueKeysAndInsertOrReplace() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  // The row carries an error text and two retries so that the replacement below has something to
  // reset.
  auto row = DownloadedMediaCompanion::insert("srv", "1", "srv:1", "movie", 4);
  row.errorMessage = "Connection reset";
  row.retryCount = 2;
  const qint64 first = db.downloadedMedia().insert(row);
  // global_key is UNIQUE, and a plain insert does not overwrite: the existing row stays and the
  // caller gets an exception.
  QVERIFY_THROWS_EXCEPTION(DatabaseError, db.downloadedMedia().insert(row));

  const qint64 second = db.downloadedMedia().insert(DownloadedMediaCompanion::insert("srv", "1", "srv:1", "movie", 0),
                                                    InsertMode::insertOrReplace);
  // Replacing deletes the old row and inserts a new one, and AUTOINCREMENT does not reuse ids. An
  // id kept from before the replacement therefore no longer finds the row.
  QVERIFY(second > first);
  const auto rows = db.downloadedMedia().select("WHERE global_key = ?", {"srv:1"});
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].id, second);
  QCOMPARE(rows[0].status, 0);
  QVERIFY(!rows[0].errorMessage);  // replaced whole: every other column back at its default
  QCOMPARE(rows[0].retryCount, 0);
}

void TestAppDatabase::updatesChangeOnlyPresentColumns() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  auto row = DownloadedMediaCompanion::insert("srv", "1", "srv:1", "episode", 1);
  row.parentRatingKey = "10";
  row.thumbPath = "/library/metadata/1/thumb/1";
  db.downloadedMedia().insert(row);
  // A second row, to show that the update keeps to its condition.
  db.downloadedMedia().insert(DownloadedMediaCompanion::insert("srv", "2", "srv:2", "episode", 1));

  // Only columns that are assigned become part of the update, so this companion touches four
  // columns and leaves the rest as stored.
  DownloadedMediaCompanion change;
  change.progress = 40;
  change.downloadedBytes = 400;
  // A negative size is stored as given, neither clamped nor turned into NULL.
  change.totalBytes = -1;
  change.thumbPath = std::nullopt;  // a present null empties the column
  // The return value is the number of rows changed, 1 here.
  QCOMPARE(db.downloadedMedia().update(change, "global_key = ?", {"srv:1"}), 1);
  const auto updated = db.downloadedMedia().selectFirst("WHERE global_key = ?", {"srv:1"});
  QCOMPARE(updated->progress, 40);
  QCOMPARE(updated->totalBytes, std::optional<qint64>(-1));
  QVERIFY(!updated->thumbPath);
  // The parent key and the status were absent from the change and keep the values they were
  // inserted with.
  QCOMPARE(updated->parentRatingKey, std::optional<QString>("10"));
  QCOMPARE(updated->status, 1);
  QCOMPARE(db.downloadedMedia().selectFirst("WHERE global_key = ?", {"srv:2"})->progress, 0);
  // A condition that matches nothing is no error; it returns 0, which lets callers notice the
  // missing row.
  QCOMPARE(db.downloadedMedia().update(change, "global_key = ?", {"srv:missing"}), 0);
}

void TestAppDatabase::rowTextJsonEqualityAndHash() {
  // Row types are plain values that can be built and compared without a database.
  OfflineWatchProgressItem item{7, "srv", "1", "srv:1", "progress", 60000, std::nullopt, true, 10, 20, 0, std::nullopt};
  // An empty optional is printed as null and a boolean as a word, and the fields follow the order
  // of the columns.
  QCOMPARE(item.toString(),
           QString("OfflineWatchProgressItem(id: 7, serverId: srv, ratingKey: 1, globalKey: srv:1, actionType: "
                   "progress, viewOffset: 60000, duration: null, shouldMarkWatched: true, createdAt: 10, "
                   "updatedAt: 20, syncAttempts: 0, lastError: null)"));
  const auto json = item.toJson();
  // Compared as text, so the order of the keys counts too, and empty optionals have to appear as
  // null instead of being left out.
  QCOMPARE(json.dump(),
           std::string(R"({"id":7,"serverId":"srv","ratingKey":"1","globalKey":"srv:1","actionType":"progress",)"
                       R"("viewOffset":60000,"duration":null,"shouldMarkWatched":true,"createdAt":10,"updatedAt":20,)"
                       R"("syncAttempts":0,"lastError":null})"));

  ApiCacheData cache{"srv:/x", "{}", false, QDateTime::fromSecsSinceEpoch(1700000000)};
  // JSON carries milliseconds although the column holds seconds: 1,700,000,000 s becomes
  // 1,700,000,000,000.
  QCOMPARE(cache.toJson()["cachedAt"].get<qint64>(), 1700000000000);
  QCOMPARE(cache.toJson()["pinned"].get<bool>(), false);

  OfflineWatchProgressItem same = item;
  QCOMPARE(same, item);
  QCOMPARE(qHash(same), qHash(item));
  // Changing the last field alone has to break both equality and the hash, which shows that
  // neither stops before the end of the row.
  same.lastError = "x";
  QVERIFY(!(same == item));
  QVERIFY(qHash(same) != qHash(item));
}

void TestAppDatabase::nestedTransactionsRollBackOnlyTheirPart() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  db.transaction([&] {
    db.downloadQueue().insert(DownloadQueueCompanion::insert("kept", 1));
    try {
      // An inner transaction can be undone by itself, leaving the insert of the outer one in
      // place.
      db.transaction([&] {
        db.downloadQueue().insert(DownloadQueueCompanion::insert("dropped", 2));
        // The exception is what rolls the inner part back. It passes on to the caller, which
        // catches it inside the outer block, so the outer transaction ends normally and commits.
        throw std::runtime_error("inner failure");
      });
    } catch (const std::runtime_error&) {
    }
  });
  const auto rows = db.downloadQueue().select();
  // A count of 0 would mean that the inner rollback took the outer insert with it, a count of 2
  // that it undid nothing.
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].mediaGlobalKey, QString("kept"));
}

void TestAppDatabase::progressUpdatesKeepOneRow() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  qint64 now = 1000;
  db.setClock([&now] { return now; });
  // There is no progress row for srv:7 yet, so this call inserts one, stamped with 1000.
  db.upsertProgressAction("srv", "7", 60000, 1200000, false);
  now = 5000;
  // The second call finds that row and updates it in place.
  db.upsertProgressAction("srv", "7", 1100000, 1200000, true);
  const auto rows = db.getPendingWatchActions();
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].actionType, QString("progress"));
  QCOMPARE(rows[0].globalKey, QString("srv:7"));
  // The creation time of the first call stays, while updatedAt moves on to 5000 with the second.
  QCOMPARE(rows[0].createdAt, 1000);
  QCOMPARE(rows[0].updatedAt, 5000);
  QCOMPARE(rows[0].viewOffset, std::optional<qint64>(1100000));
  QCOMPARE(rows[0].duration, std::optional<qint64>(1200000));
  // The flag follows the latest call as well: it went in as false and was changed to true.
  QVERIFY(rows[0].shouldMarkWatched);
}

void TestAppDatabase::watchActionsReplaceAndStack() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  qint64 now = 1000;
  db.setClock([&now] { return now; });
  db.insertWatchAction("watched", "7", "srv");
  now = 2000;
  // A progress action does not replace the "watched" action before it. The two are separate rows,
  // and the later one counts as the latest.
  db.upsertProgressAction("srv", "7", 30000, 1200000, false);
  QCOMPARE(db.getPendingWatchActions().size(), 2);
  QCOMPARE(db.getLatestWatchAction("srv:7")->actionType, QString("progress"));

  now = 3000;
  // A watched or unwatched action, by contrast, clears what is pending for the same item, so both
  // earlier rows give way to this one.
  db.insertWatchAction("unwatched", "7", "srv");
  const auto rows = db.getPendingWatchActions();
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].actionType, QString("unwatched"));
  // The replacement is a new row with new times, not the old row with a changed type.
  QCOMPARE(rows[0].createdAt, 3000);
  QCOMPARE(rows[0].updatedAt, 3000);
  // Nothing of the replaced progress row, such as its offset of 30000, is carried over.
  QVERIFY(!rows[0].viewOffset && !rows[0].duration && !rows[0].shouldMarkWatched);
  QCOMPARE(rows[0].syncAttempts, 0);
  // An item without pending actions gives an empty optional.
  QVERIFY(!db.getLatestWatchAction("srv:8"));
}

void TestAppDatabase::latestActionsForKeys() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  qint64 now = 1000;
  db.setClock([&now] { return now; });
  db.insertWatchAction("watched", "1", "a");
  db.insertWatchAction("unwatched", "2", "a");
  now = 2000;
  // Item a:1 now has two rows, from 1000 and 2000, so the query has to pick between them.
  db.upsertProgressAction("a", "1", 5000, 10000, false);
  db.insertWatchAction("watched", "1", "b");  // same rating key on another server

  // a:3 and c:1 have no rows, and b:1 has one but is not asked for, so two entries are expected.
  const auto latest = db.getLatestWatchActionsForKeys({"a:1", "a:2", "a:3", "c:1"});
  QCOMPARE(latest.size(), 2);
  // The row from 2000 wins over the "watched" row from 1000.
  QCOMPARE(latest["a:1"].actionType, QString("progress"));
  QCOMPARE(latest["a:2"].actionType, QString("unwatched"));
  // A key without actions is missing from the map; indexing it would give an empty row, so callers
  // should ask with contains().
  QVERIFY(!latest.contains("a:3"));
  QVERIFY(db.getLatestWatchActionsForKeys({}).isEmpty());
}

void TestAppDatabase::tiesInTimeGoToTheLatestRow() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  db.setClock([] { return qint64(5000); });  // every action in the same millisecond
  db.insertWatchAction("watched", "1", "srv");
  db.upsertProgressAction("srv", "1", 1000, 10000, false);
  // Both rows carry the time 5000, so the time alone cannot decide and the row inserted last
  // counts.
  QCOMPARE(db.getLatestWatchAction("srv:1")->actionType, QString("progress"));

  // Rows written by other code with equal times: the later row counts, whatever order SQLite scans.
  for (const char* type : {"progress", "watched", "unwatched"}) {
    // Writes to the table directly, because insertWatchAction() would have removed the earlier
    // rows. This way three rows with the same key and the time 9000 remain.
    db.offlineWatchProgress().insert(OfflineWatchProgressCompanion::insert("srv", "2", "srv:2", type, 9000, 9000));
  }
  QCOMPARE(db.getLatestWatchAction("srv:2")->actionType, QString("unwatched"));
  // The query for many keys has to settle ties in the same way as the one for a single key, or the
  // two would disagree about an item's state.
  const auto latest = db.getLatestWatchActionsForKeys({"srv:1", "srv:2"});
  QCOMPARE(latest["srv:1"].actionType, QString("progress"));
  QCOMPARE(latest["srv:2"].actionType, QString("unwatched"));
}

void TestAppDatabase::watchActionWritesAreAtomic() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  qint64 now = 1000;
  db.setClock([&now] { return now; });
  // One item with a progress row and one with a watched row, so that each of the two write methods
  // can fail against the other kind.
  db.upsertProgressAction("srv", "1", 60000, 120000, false);
  db.insertWatchAction("watched", "2", "srv");

  // From now on every new row is refused, as a full disk or a failing write would.
  db.execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON offline_watch_progress "
             "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  now = 2000;
  // Replacing means removing the pending progress and adding a row. When the adding fails, the
  // removal has to be undone too, or the offset of 60000 would be lost.
  QVERIFY_THROWS_EXCEPTION(DatabaseError, db.insertWatchAction("unwatched", "1", "srv"));
  // Item 2 has a watched row but no progress row, so this call has to insert and hits the trigger
  // as well.
  QVERIFY_THROWS_EXCEPTION(DatabaseError, db.upsertProgressAction("srv", "2", 1000, 120000, false));

  // The pending actions the failed calls would have replaced are still there, unchanged.
  const auto rows = db.getPendingWatchActions();
  // Still one row for each item: nothing was removed and nothing half written was added.
  QCOMPARE(rows.size(), 2);
  QCOMPARE(db.getLatestWatchAction("srv:1")->actionType, QString("progress"));
  QCOMPARE(db.getLatestWatchAction("srv:1")->viewOffset, std::optional<qint64>(60000));
  QCOMPARE(db.getLatestWatchAction("srv:2")->actionType, QString("watched"));

  // Updating an existing progress row inserts nothing, so it still works.
  db.upsertProgressAction("srv", "1", 90000, 120000, false);
  QCOMPARE(db.getLatestWatchAction("srv:1")->viewOffset, std::optional<qint64>(90000));
}

void TestAppDatabase::syncAttemptsAndDeletion() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  db.insertWatchAction("watched", "1", "srv");
  const qint64 id = db.getLatestWatchAction("srv:1")->id;
  // Starts the counter at 2, so that the 3 below proves an increase by one and not a counter
  // simply set to a fixed value.
  OfflineWatchProgressCompanion twoAttempts;
  twoAttempts.syncAttempts = 2;
  db.offlineWatchProgress().update(twoAttempts, "id = ?", {id});

  db.updateSyncAttempt(id, QString("Server not available"));
  auto row = db.getLatestWatchAction("srv:1");
  QCOMPARE(row->syncAttempts, 3);
  QCOMPARE(row->lastError, std::optional<QString>("Server not available"));

  // An attempt without an error text still counts, and it empties the text left by the attempt
  // before.
  db.updateSyncAttempt(id, std::nullopt);
  row = db.getLatestWatchAction("srv:1");
  QCOMPARE(row->syncAttempts, 4);
  QVERIFY(!row->lastError);

  db.updateSyncAttempt(id + 100, QString("ignored"));  // no such row: nothing happens
  db.deleteWatchAction(id + 100);
  // The two calls with an unknown id left the real row in place.
  QCOMPARE(db.getPendingWatchActions().size(), 1);
  db.deleteWatchAction(id);
  QVERIFY(db.getPendingWatchActions().isEmpty());
}

void TestAppDatabase::pendingActionsOldestFirst() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  // The clock runs out of step with the inserts, 3000, 1000, 2000, 4000, so that ordering by row
  // id would give a different result from ordering by time.
  qint64 now = 3000;
  db.setClock([&now] { return now; });
  db.insertWatchAction("watched", "c", "srv");
  now = 1000;
  db.insertWatchAction("watched", "a", "srv");
  now = 2000;
  db.upsertProgressAction("srv", "b", 1, 2, false);
  now = 4000;
  db.upsertProgressAction("srv", "a", 1, 2, false);  // a new row, created now
  QStringList order;
  // Item a appears twice, so the action type is needed to tell its two rows apart.
  for (const auto& row : db.getPendingWatchActions()) order << row.ratingKey + "/" + row.actionType;
  QCOMPARE(order, QStringList({"a/watched", "b/progress", "c/watched", "a/progress"}));
}

void TestAppDatabase::onlyCompletedDownloadsAreMetadata() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  // One row for each status from 0 to 5; the query is expected to pick out 3.
  for (int status = 0; status <= 5; ++status) {
    const QString key = QString::number(status);
    db.downloadedMedia().insert(DownloadedMediaCompanion::insert("srv", key, "srv:" + key, "movie", status));
  }
  // A second completed row of another type, to show that the type plays no part in the selection.
  db.downloadedMedia().insert(DownloadedMediaCompanion::insert("srv", "x", "srv:x", "episode", 3));
  const auto rows = db.getAllDownloadedMetadata();
  // The two are srv:3 and srv:x.
  QCOMPARE(rows.size(), 2);
  for (const auto& row : rows) QCOMPARE(row.status, 3);
}

void TestAppDatabase::keyListsAreSplitUnderTheVariableLimit() {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("support"));
  db.setClock([] { return qint64(1000); });
  // A small limit so that a few hundred keys need several statements.
  sqlite3_limit(db.connection(), SQLITE_LIMIT_VARIABLE_NUMBER, 50);
  // A set has no fixed order, so which keys share a statement can vary between runs. The checks
  // rely on the combined result and on the number of chunks, not on their contents.
  QSet<QString> keys;
  for (int i = 0; i < 230; ++i) {
    keys.insert("srv:" + QString::number(i));
    // Every third key from 0 to 228 gets an action, which makes 228 / 3 + 1 = 77 rows.
    if (i % 3 == 0) db.insertWatchAction("watched", QString::number(i), "srv");
  }
  // 230 keys in one statement would exceed the limit of 50 and be refused by SQLite, so the lookup
  // has to split them and join the partial results.
  const auto latest = db.getLatestWatchActionsForKeys(keys);
  QCOMPARE(latest.size(), 77);
  // The first and the last key with an action are both found, so neither end of the list is lost
  // in the splitting; 229 is not a multiple of 3 and has none.
  QVERIFY(latest.contains("srv:0") && latest.contains("srv:228") && !latest.contains("srv:229"));
  // 230 keys at 50 to a statement make four full chunks and one of 30.
  QCOMPARE(db.chunkForBinding(QStringList(keys.begin(), keys.end())).size(), 5);
  // The second argument sets 10 variables aside for other values in the statement. That leaves 40
  // for each chunk: five full ones and one of 30.
  QCOMPARE(db.chunkForBinding(QStringList(keys.begin(), keys.end()), 10).size(), 6);
}

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
