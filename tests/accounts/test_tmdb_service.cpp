// Trending and artwork lookup against a fake of The Movie Database: ids as texts, the
// answer shapes that give nothing, the image paths by media type, time-outs, and no request
// at all without an API key.
#include <QTest>
#include <nlohmann/json.hpp>

#include "fake_tmdb_server.h"
#include "services/tmdb_service.h"
#include "utils/app_logger.h"
#include "wait_task.h"
#include "test_classes.h"

using json = nlohmann::json;
using testing_support::FakeTmdbServer;

// Each test gets a new fake, so the recorded requests start empty and can be addressed by index.
class TestTmdbService : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void trendingIdsAsTexts();
  void trendingShapesThatGiveNothing_data();
  void trendingShapesThatGiveNothing();
  void backdropPathsAndFirstEntry();
  void failuresGiveEmptyAnswersWithoutTheKeyInTheLog();
  void nothingIsAskedWithoutAKey();

 private:
  // The default key is one the fake accepts. Tests pass another key to be refused, or an empty one
  // to have no request sent.
  std::unique_ptr<TmdbService> service(const QString& key = QStringLiteral("tmdb-test-key"));

  std::unique_ptr<FakeTmdbServer> fake_;
};

void TestTmdbService::init() {
  fake_ = std::make_unique<FakeTmdbServer>();
  QVERIFY(fake_->start());
}

void TestTmdbService::cleanup() { fake_.reset(); }

// Both the API address and the image address point at the fake, so the tests need no network. The
// addresses are read at the time of the call, after init has started the fake.
std::unique_ptr<TmdbService> TestTmdbService::service(const QString& key) {
  return std::make_unique<TmdbService>(key, TmdbEndpoints{fake_->apiBaseUrl(), fake_->imageBaseUrl()});
}

void TestTmdbService::trendingIdsAsTexts() {
  // Of the five entries, the one without an id and the one with a null id are skipped. The numbers
  // 603 and 27205 become texts and "tt9" stays as it is, which leaves three ids in their original
  // order.
  fake_->setTrending("movie", 2, json::parse(R"({"page": 2, "results": [
      {"id": 603, "title": "A"}, {"title": "no id"}, {"id": null}, {"id": 27205}, {"id": "tt9"}]})"));
  auto s = service();
  QCOMPARE(wait(s->getTrending("movie", 2)), (QStringList{"603", "27205", "tt9"}));
  QCOMPARE(fake_->requests().size(), 1);
  QCOMPARE(fake_->requests()[0].path(), QStringLiteral("/3/trending/movie/week"));
  QCOMPARE(fake_->requests()[0].query().queryItemValue("page"), QStringLiteral("2"));
  // Nothing was set for this list, so the fake answers with no results. That is an ordinary answer
  // and gives an empty list.
  QCOMPARE(wait(s->getTrending("tv", 1)), QStringList());  // an empty page
  QCOMPARE(fake_->requests()[1].path(), QStringLiteral("/3/trending/tv/week"));
}

void TestTmdbService::trendingShapesThatGiveNothing_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::newRow("no results") << QByteArray(R"({"page": 1})");
  QTest::newRow("results not a list") << QByteArray(R"({"results": {"id": 1}})");
  QTest::newRow("a list body") << QByteArray(R"([{"id": 1}])");
  // One entry that is not an object discards the whole page, including the readable id 1. An
  // object that merely lacks an id costs only itself, as the test above shows.
  QTest::newRow("a result that is not an object") << QByteArray(R"({"results": [{"id": 1}, 5]})");
}

void TestTmdbService::trendingShapesThatGiveNothing() {
  QFETCH(QByteArray, answer);
  fake_->setTrending("movie", 1, json::parse(answer.constData()));
  QCOMPARE(wait(service()->getTrending("movie", 1)), QStringList());
}

void TestTmdbService::backdropPathsAndFirstEntry() {
  fake_->setImages("tv", "1399", json::parse(R"({"backdrops": [{"file_path": "/got.jpg"}, {"file_path": "/b.jpg"}]})"));
  fake_->setImages("movie", "603", json::parse(R"({"backdrops": [{"file_path": "/matrix.jpg"}]})"));
  fake_->setImages("movie", "1", json::parse(R"({"backdrops": []})"));
  // The first backdrop has no path. The lookup considers the first entry alone, so it gives
  // nothing and "/later.jpg" is not tried.
  fake_->setImages("movie", "2", json::parse(R"({"backdrops": [{"aspect_ratio": 1.7}, {"file_path": "/later.jpg"}]})"));
  auto s = service();
  // The address is the image base, "/t/p/", the size and the file path, which brings its own
  // leading slash. Of the two backdrops the first, "/got.jpg", is taken.
  QCOMPARE(wait(s->getBackdropUrl("1399", "tv", "original")), std::optional<QString>(fake_->imageBaseUrl() + "/t/p/original/got.jpg"));
  // With the id alone, the media type defaults to the movie images and the size to "w1280".
  QCOMPARE(wait(s->getBackdropUrl("603")), std::optional<QString>(fake_->imageBaseUrl() + "/t/p/w1280/matrix.jpg"));
  QCOMPARE(fake_->requests().last().path(), QStringLiteral("/3/movie/603/images"));
  // Any media type other than "tv" asks the movie images.
  QCOMPARE(wait(s->getBackdropUrl("1399", "show")), std::optional<QString>());
  // Images for id 1399 exist only under tv. The empty answer and the path both show that "show"
  // did not reach them.
  QCOMPARE(fake_->requests().last().path(), QStringLiteral("/3/movie/1399/images"));
  QCOMPARE(wait(s->getBackdropUrl("1")), std::optional<QString>());
  QCOMPARE(wait(s->getBackdropUrl("2")), std::optional<QString>());
  // An id stays one path segment.
  QCOMPARE(wait(s->getBackdropUrl("../../3/tv/1399")), std::optional<QString>());
  // Each slash in the id is sent as %2F. Sent as they are, the dots and slashes could lead to the
  // tv images of 1399, which would give a result.
  QCOMPARE(fake_->requests().last().path(), QStringLiteral("/3/movie/..%2F..%2F3%2Ftv%2F1399/images"));
}

void TestTmdbService::failuresGiveEmptyAnswersWithoutTheKeyInTheLog() {
  MemoryLogOutput::clearLogs();
  // The fake answers this key with 401. Both lookups turn that into their empty answer and let no
  // exception through.
  auto wrongKey = service(QStringLiteral("wrong-key"));
  QCOMPARE(wait(wrongKey->getTrending("movie", 1)), QStringList());  // 401
  QCOMPARE(wait(wrongKey->getBackdropUrl("603")), std::optional<QString>());

  // This page would give the id "1" if it arrived. The empty list below therefore comes from the
  // 300 ms limits running out against the 1500 ms delay, not from an empty page.
  fake_->setTrending("movie", 1, json::parse(R"({"results": [{"id": 1}]})"));
  fake_->http().setDelay(std::chrono::milliseconds(1500));
  auto slow = service();
  slow->setTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
  QCOMPARE(wait(slow->getTrending("movie", 1)), QStringList());
  bool loggedFailure = false;
  for (const LogEntry& entry : MemoryLogOutput::getLogs()) {
    // Every logged line is checked for both keys, as the key could reach the log through the
    // request address in an error text.
    QVERIFY(!entry.message.contains("wrong-key") && !entry.message.contains("tmdb-test-key"));
    // Only the fixed start of the line is compared, since the reason after the colon depends on
    // the kind of failure. One matching line is enough.
    loggedFailure |= entry.message.startsWith("TMDB trending fetch failed for movie page 1: ");
  }
  QVERIFY(loggedFailure);
}

void TestTmdbService::nothingIsAskedWithoutAKey() {
  auto s = service(QString());
  QVERIFY(!s->hasApiKey());
  QCOMPARE(wait(s->getTrending("movie", 1)), QStringList());
  QCOMPARE(wait(s->getBackdropUrl("603")), std::optional<QString>());
  // The empty answers above must come from the service itself. With a request sent and refused
  // they would look the same, so the fake's record is checked.
  QVERIFY(fake_->requests().isEmpty());
  // The build's deployment key is empty: the shared service asks nothing either.
  QVERIFY(!TmdbService::instance().hasApiKey());
}

int runTmdbServiceTests(int argc, char** argv) {
  TestTmdbService test;
  return test_classes::run(test, argc, argv);
}

#include "test_tmdb_service.moc"
