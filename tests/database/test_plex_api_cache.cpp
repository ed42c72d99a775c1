// The response cache over a real database file: keys, what is stored, pinning, deletion and the
// cached item.
#include "database/app_database.h"
#include "models/record_read_error.h"
#include "services/plex_api_cache.h"
#include "wait_task.h"

#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Both arguments are spliced into the JSON text unescaped, so a quote or backslash in either would
// break or alter the parse. The rating key goes in twice, as ratingKey and at the end of key. The
// one item also carries one chapter, which the parser test counts.
json itemAnswer(const std::string& ratingKey, const std::string& title) {
  return json::parse(R"({"MediaContainer":{"size":1,"identifier":"com.plexapp.plugins.library","Metadata":[
      {"ratingKey":")" + ratingKey + R"(","key":"/library/metadata/)" + ratingKey + R"(","type":"movie","title":")" +
                     title + R"(","year":1994,"Chapter":[{"id":1,"index":1,"startTimeOffset":0,"endTimeOffset":5000}]}]}})");
}

// Reads the table directly instead of through the cache, so a test can see the pin flag and the
// write time, which get() does not hand back. The key is the full stored form, server id, colon,
// then path.
std::optional<ApiCacheData> row(AppDatabase& db, const QString& key) {
  return db.apiCache().selectFirst("WHERE cache_key = ?", {key});
}

}  // namespace

class TestPlexApiCache : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void storesUnderServerAndPath();
  void rewritingKeepsThePin();
  void refusedAnswersLeaveThePinnedRow_data();
  void refusedAnswersLeaveThePinnedRow();
  void deleteForItemRemovesItemAndChildrenOnly();
  void cachedItemIsStampedWithTheServer();
  void batchReadKeepsServersApart();
  void rowsThatAreNotObjectsFailTheRead();
  void parserReadsTheUsualParts();

 private:
  // Declared before db_ so that it is destroyed after it: the database file lives inside this
  // directory.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppDatabase> db_;
};

// QtTest runs this once, ahead of the first init(). That is the one point where the uninitialized
// state can be checked, since init() calls initialize() before each test.
void TestPlexApiCache::initTestCase() {
  // Before initialize there is no instance, and asking for one is a state error.
  QVERIFY(!PlexApiCache::isInitialized());
  try {
    PlexApiCache::instance();
    // QFAIL records the failure and returns from the function. It does not throw, so the handler
    // below cannot swallow it.
    QFAIL("instance() before initialize() did not fail");
  } catch (const std::logic_error& e) {
    QCOMPARE(QString(e.what()), QString("PlexApiCache not initialized. Call PlexApiCache.initialize() first."));
  }
}

// Runs before each test function and again for each data row, so every case starts with an empty
// database and a cache bound to it.
void TestPlexApiCache::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  db_ = std::make_unique<AppDatabase>(dir_->filePath("support"));
  PlexApiCache::initialize(*db_);
}

void TestPlexApiCache::cleanup() {
  // The database goes first so that its file is no longer in use when the directory is removed.
  // The cache must not be used again until the next init() binds it to a new database.
  db_.reset();
  dir_.reset();
}

void TestPlexApiCache::storesUnderServerAndPath() {
  auto& cache = PlexApiCache::instance();
  QCOMPARE(&cache.database(), db_.get());
  // The clock gives milliseconds and must be set before put(), which stamps the row. The 999 at
  // the end tells truncation from rounding: 1700000000999 has to come back as 1700000000, not
  // 1700000001.
  db_->setClock([] { return qint64(1700000000999); });
  QVERIFY(wait(cache.put("srvA", "/library/metadata/1", itemAnswer("1", "A"))));

  const auto stored = row(*db_, "srvA:/library/metadata/1");
  // A failed QVERIFY returns from the test, so the dereferences below are reached only when a row
  // was found.
  QVERIFY(stored);
  QVERIFY(!stored->pinned);
  QCOMPARE(stored->cachedAt.toSecsSinceEpoch(), 1700000000);  // whole seconds
  QVERIFY(json::parse(stored->data.toStdString()) == itemAnswer("1", "A"));

  // A hit needs both the server and the whole path to match. The same path on srvB misses, and so
  // does a longer path on srvA that merely starts with the stored one.
  QVERIFY(wait(cache.get("srvA", "/library/metadata/1")) == std::optional<json>(itemAnswer("1", "A")));
  QVERIFY(!wait(cache.get("srvB", "/library/metadata/1")));
  QVERIFY(!wait(cache.get("srvA", "/library/metadata/1/children")));
}

void TestPlexApiCache::rewritingKeepsThePin() {
  auto& cache = PlexApiCache::instance();
  cache.pinForOffline("srv", "5");  // no row yet: nothing happens
  QVERIFY(!row(*db_, "srv:/library/metadata/5"));
  QVERIFY(wait(cache.put("srv", "/library/metadata/5", itemAnswer("5", "First"))));
  QVERIFY(!row(*db_, "srv:/library/metadata/5")->pinned);  // the earlier pin did not stick

  cache.pinForOffline("srv", "5");
  QVERIFY(row(*db_, "srv:/library/metadata/5")->pinned);
  // A second put() replaces the data of the existing row but must carry its pin over. The single
  // row counted at the end shows that it did not add another one beside it.
  QVERIFY(wait(cache.put("srv", "/library/metadata/5", itemAnswer("5", "Second"))));
  const auto stored = row(*db_, "srv:/library/metadata/5");
  QVERIFY(stored->pinned);
  QVERIFY(stored->data.contains("Second"));
  QCOMPARE(db_->apiCache().select().size(), 1);
}

// The refused rows each isolate one reason. 401 and 302 carry a valid container, so only the
// status can rule them out; the 200 rows have a good status, so only the body can. Acceptance
// takes a success status and an object whose MediaContainer is itself an object.
void TestPlexApiCache::refusedAnswersLeaveThePinnedRow_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("body");
  QTest::addColumn<bool>("stored");
  QTest::newRow("404 with an error body") << 404 << R"({"errors":[{"code":1001,"message":"Not Found"}]})" << false;
  QTest::newRow("401 holding a container") << 401 << R"({"MediaContainer":{"size":0}})" << false;
  QTest::newRow("302 holding a container") << 302 << R"({"MediaContainer":{"size":0}})" << false;
  QTest::newRow("200 without a container") << 200 << R"({"Metadata":[]})" << false;
  QTest::newRow("200 with a null container") << 200 << R"({"MediaContainer":null})" << false;
  QTest::newRow("200 list body") << 200 << R"([{"MediaContainer":{}}])" << false;
  QTest::newRow("200 with a container") << 200 << R"({"MediaContainer":{"size":0,"Metadata":[]}})" << true;
  QTest::newRow("204 with a container") << 204 << R"({"MediaContainer":{"size":0}})" << true;
}

void TestPlexApiCache::refusedAnswersLeaveThePinnedRow() {
  QFETCH(int, status);
  QFETCH(QString, body);
  QFETCH(bool, stored);
  auto& cache = PlexApiCache::instance();
  // Each case starts from a pinned row with a real item, so a refused answer that overwrote or
  // unpinned it would show up below.
  QVERIFY(wait(cache.put("srv", "/library/metadata/9", itemAnswer("9", "Downloaded"))));
  cache.pinForOffline("srv", "9");

  const json answer = json::parse(body.toStdString());
  QCOMPARE(PlexApiCache::isCacheableResponse(status, answer), stored);
  QCOMPARE(wait(cache.putResponse("srv", "/library/metadata/9", status, answer)), stored);

  const auto after = row(*db_, "srv:/library/metadata/9");
  QVERIFY(after->pinned);
  // An accepted answer replaces the data while the pin stays; a refused one leaves the earlier
  // item in place.
  QVERIFY(json::parse(after->data.toStdString()) == (stored ? answer : itemAnswer("9", "Downloaded")));
  const auto item = wait(cache.getMetadata("srv", "9"));
  QCOMPARE(bool(item), !stored);  // a stored empty answer holds no item
}

// The neighbours are picked to catch loose matching: 20001 shares the prefix 2000, and
// 2000/similar lies below the item but is not its children list. Both must survive, as must the
// same item on another server. The item's own row goes although it is pinned.
void TestPlexApiCache::deleteForItemRemovesItemAndChildrenOnly() {
  auto& cache = PlexApiCache::instance();
  for (const char* path : {"/library/metadata/2000", "/library/metadata/2000/children", "/library/metadata/2100",
                           "/library/metadata/20001", "/library/metadata/2000/similar"}) {
    QVERIFY(wait(cache.put("srv", path, itemAnswer("x", "x"))));
  }
  QVERIFY(wait(cache.put("other", "/library/metadata/2000", itemAnswer("x", "x"))));
  cache.pinForOffline("srv", "2000");

  cache.deleteForItem("srv", "2000");
  QStringList left;
  // Sorting makes the list comparable. The slash orders before the digit 1, so 2000/similar comes
  // ahead of 20001.
  for (const auto& r : db_->apiCache().select("ORDER BY cache_key")) left << r.cacheKey;
  QCOMPARE(left, QStringList({"other:/library/metadata/2000", "srv:/library/metadata/2000/similar",
                              "srv:/library/metadata/20001", "srv:/library/metadata/2100"}));
}

void TestPlexApiCache::cachedItemIsStampedWithTheServer() {
  auto& cache = PlexApiCache::instance();
  QVERIFY(!wait(cache.getMetadata("srv", "1")));
  QVERIFY(wait(cache.put("srv", "/library/metadata/1", itemAnswer("1", "Heat"))));
  const auto item = wait(cache.getMetadata("srv", "1"));
  QVERIFY(item);
  QCOMPARE(item->title, QString("Heat"));
  // The stored answer names no server, so the id comes from the one passed to getMetadata(). It
  // also forms the first half of the global key.
  QCOMPARE(item->serverId, std::optional<QString>("srv"));
  QVERIFY(!item->serverName);
  QCOMPARE(item->globalKey(), QString("srv:1"));

  QVERIFY(wait(cache.put("srv", "/library/metadata/2", json::parse(R"({"MediaContainer":{"Metadata":[]}})"))));
  QVERIFY(!wait(cache.getMetadata("srv", "2")));
}

void TestPlexApiCache::batchReadKeepsServersApart() {
  // The same rating key on two servers, a key asked for twice, one with no row, one whose row
  // holds no item and one whose row does not parse: each comes back under its own key.
  auto& cache = PlexApiCache::instance();
  QVERIFY(wait(cache.put("a", "/library/metadata/1", itemAnswer("1", "A one"))));
  QVERIFY(wait(cache.put("b", "/library/metadata/1", itemAnswer("1", "B one"))));
  QVERIFY(wait(cache.put("a", "/library/metadata/2", itemAnswer("2", "A two"))));
  QVERIFY(wait(cache.put("a", "/library/metadata/3", json::parse(R"({"MediaContainer":{"Metadata":[]}})"))));
  // Inserted straight into the table because put() takes parsed JSON and so could not write this
  // cut-off text.
  db_->apiCache().insert(ApiCacheCompanion::insert("a:/library/metadata/4", "{\"MediaContainer\":"));
  // Seven requests yield three items and one failure: a:1 is asked for twice but fills one entry,
  // while a:3 and a:5 appear in neither map. The broken a:4 does not stop the others from being
  // read.
  const CachedMetadataBatch read = wait(cache.getMetadataBatch(
      {{"a", "1"}, {"b", "1"}, {"a", "2"}, {"a", "1"}, {"a", "3"}, {"a", "4"}, {"a", "5"}}));
  QCOMPARE(read.items.size(), 3);
  QCOMPARE(read.items.value("a:1").title, QString("A one"));
  QCOMPARE(read.items.value("b:1").title, QString("B one"));
  QCOMPARE(read.items.value("b:1").serverId, std::optional<QString>("b"));
  QCOMPARE(read.items.value("a:2").title, QString("A two"));
  QCOMPARE(read.failures.keys(), QStringList({"a:4"}));
  // Failures are kept as exception pointers, so the error has to be rethrown before its type can
  // be checked.
  QVERIFY_THROWS_EXCEPTION(json::parse_error, std::rethrow_exception(read.failures.value("a:4")));
  QVERIFY(wait(cache.getMetadataBatch({})).items.isEmpty());
}

void TestPlexApiCache::rowsThatAreNotObjectsFailTheRead() {
  auto& cache = PlexApiCache::instance();
  db_->apiCache().insert(ApiCacheCompanion::insert("srv:/list", "[1,2]"));
  db_->apiCache().insert(ApiCacheCompanion::insert("srv:/broken", "{\"MediaContainer\":"));
  // Two kinds of bad row stay distinguishable: valid JSON that is not an object raises
  // RecordReadError, while text that does not parse raises the JSON library's own error. Neither
  // is reported as a plain miss.
  QVERIFY_THROWS_EXCEPTION(RecordReadError, wait(cache.get("srv", "/list")));
  QVERIFY_THROWS_EXCEPTION(json::parse_error, wait(cache.get("srv", "/broken")));
  // put refuses what is not an answer at all
  QVERIFY(!wait(cache.put("srv", "/x", json::array())));
  QVERIFY(!row(*db_, "srv:/x"));
}

// The parser separates absent from malformed. A null answer, a missing container, an empty list or
// an item without chapters gives an empty result, whereas a part that is present with the wrong
// type throws.
void TestPlexApiCache::parserReadsTheUsualParts() {
  const json answer = itemAnswer("1", "A");
  QCOMPARE(PlexCacheParser::extractMetadataList(&answer)->size(), 1u);
  QVERIFY((*PlexCacheParser::extractFirstMetadata(&answer))["ratingKey"] == "1");
  QCOMPARE(PlexCacheParser::extractChapters(&answer)->size(), 1u);
  QVERIFY(!PlexCacheParser::extractMetadataList(nullptr));

  const json noChapters = json::parse(R"({"MediaContainer":{"Metadata":[{"ratingKey":"1"}]}})");
  QVERIFY(!PlexCacheParser::extractChapters(&noChapters));
  const json empty = json::parse(R"({"MediaContainer":{"Metadata":[]}})");
  QVERIFY(!PlexCacheParser::extractFirstMetadata(&empty));
  const json noContainer = json::parse(R"({"Metadata":[{"ratingKey":"1"}]})");
  QVERIFY(!PlexCacheParser::extractMetadataList(&noContainer));

  // Metadata is present but is a single object, which must not be taken for a list of one.
  const json notAList = json::parse(R"({"MediaContainer":{"Metadata":{"ratingKey":"1"}}})");
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexCacheParser::extractMetadataList(&notAList));
  const json badChapters = json::parse(R"({"MediaContainer":{"Metadata":[{"Chapter":"none"}]}})");
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexCacheParser::extractChapters(&badChapters));
}

// Supplies a main() with a core application and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPlexApiCache)
#include "test_plex_api_cache.moc"
