// The offline watch queue and its two-way sync against fake servers on loopback (the push
// through every kind of failure, the pull into the response cache), and the offline-mode
// holder's start-up check on a manual clock.
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

#include "database/app_database.h"
#include "models/download_models.h"
#include "manual_clock.h"
#include "posted_work.h"
#include "providers/offline_mode_provider.h"
#include "server_farm.h"
#include "services/connectivity_monitor.h"
#include "services/offline_watch_sync_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "wait_task.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using testing_support::InstalledManualClock;
using testing_support::ManualClock;

namespace {

const QString kToken = QStringLiteral("server-token");

QList<HttpRequest> requestsTo(FakePlexServer& fake, const QString& path) { return fake.requestsTo(path); }

// The downloaded_media row of a completed download.
void addCompletedDownload(AppDatabase& db, const QString& serverId, const QString& ratingKey, const QString& type,
                          std::optional<QString> parent = std::nullopt) {
  DownloadedMediaCompanion row = DownloadedMediaCompanion::insert(serverId, ratingKey, serverId + ":" + ratingKey, type,
                                                                  qint64(DownloadStatus::completed));
  if (parent) row.parentRatingKey = *parent;
  db.downloadedMedia().insert(row);
}

}  // namespace

class TestOfflineSync : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void progressMarksWatchedFromNinetyPercent_data();
  void progressMarksWatchedFromNinetyPercent();
  void newestActionDecidesLocally();
  void noActionIsLostUntilTheServerAccepts();
  void retryLimitAndUnknownServers();
  void aRefusedSignInLosesNothing();
  void aServerBackSyncsAlone();
  void aStalledServerHoldsBackNoOther();
  void pushBeforePull();
  void aServerBackAfterAnotherGetsItsActions();
  void pullMergesWatchFieldsOnly();
  void pullWaitsTwoMinutes();

 private:
  std::unique_ptr<ServerFarm> farm_;
  std::unique_ptr<OfflineWatchSyncService> sync_;
  AppDatabase& db() { return *farm_->env().database; }
  QString server() const { return ServerFarm::id(0); }
};

void TestOfflineSync::init() {
  farm_ = std::make_unique<ServerFarm>(1);
  QCOMPARE(farm_->connect(), 1);
  sync_ = std::make_unique<OfflineWatchSyncService>(db(), farm_->manager());
}

void TestOfflineSync::cleanup() {
  sync_.reset();
  farm_.reset();
}

void TestOfflineSync::progressMarksWatchedFromNinetyPercent_data() {
  QTest::addColumn<qint64>("offset");
  QTest::addColumn<qint64>("duration");
  QTest::addColumn<bool>("watched");
  QTest::newRow("exactly 90 %") << qint64(90 * 60000) << qint64(100 * 60000) << true;
  QTest::newRow("1 ms below") << qint64(90 * 60000 - 1) << qint64(100 * 60000) << false;
  QTest::newRow("no duration") << qint64(5000) << qint64(0) << false;
}

void TestOfflineSync::progressMarksWatchedFromNinetyPercent() {
  QFETCH(qint64, offset);
  QFETCH(qint64, duration);
  QFETCH(bool, watched);
  QSignalSpy changed(sync_.get(), &OfflineWatchSyncService::changed);
  sync_->queueProgressUpdate(duration, QStringLiteral("7"), server(), offset);
  QCOMPARE(changed.count(), 1);
  const QString key = server() + ":7";
  QCOMPARE(sync_->getLocalWatchStatusesBatched({key}).value(key), std::optional<bool>(watched));
  QCOMPARE(sync_->getLocalViewOffset(key), std::optional<qint64>(offset));
}

void TestOfflineSync::newestActionDecidesLocally() {
  AppDatabase& database = db();
  qint64 now = 1000;
  database.setClock([&now] { return now; });
  const QString a = server() + ":1", b = server() + ":2", none = server() + ":3";
  // Progress after a mark keeps both rows; the newer progress decides.
  sync_->queueMarkWatched(QStringLiteral("1"), server());
  now += 10;
  sync_->queueProgressUpdate(1000, QStringLiteral("1"), server(), 500);
  QCOMPARE(database.getPendingWatchActions().size(), 2);
  // A mark after progress replaces it.
  sync_->queueProgressUpdate(1000, QStringLiteral("2"), server(), 950);
  now += 10;
  sync_->queueMarkUnwatched(QStringLiteral("2"), server());
  const auto statuses = sync_->getLocalWatchStatusesBatched({a, b, none});
  QCOMPARE(statuses.value(a), std::optional<bool>(false));
  QCOMPARE(statuses.value(b), std::optional<bool>(false));
  QVERIFY(statuses.contains(none));
  QCOMPARE(statuses.value(none), std::nullopt);
  QCOMPARE(sync_->getLocalViewOffset(a), std::optional<qint64>(500));
  QCOMPARE(sync_->getLocalViewOffset(b), std::nullopt);
  QVERIFY(sync_->getLocalWatchStatusesBatched({}).isEmpty());
  // Many keys at once: every one is bound, none is lost.
  QSet<QString> many;
  for (int i = 0; i < 40000; ++i) many.insert(server() + ":" + QString::number(100000 + i));
  many.insert(a);
  const auto all = sync_->getLocalWatchStatusesBatched(many);
  QCOMPARE(all.size(), many.size());
  QCOMPARE(all.value(a), std::optional<bool>(false));
}

void TestOfflineSync::noActionIsLostUntilTheServerAccepts() {
  FakePlexServer& fake = farm_->fake(0);
  sync_->queueProgressUpdate(100000, QStringLiteral("11"), server(), 95000);  // sent as watched too
  sync_->queueProgressUpdate(100000, QStringLiteral("12"), server(), 30000);
  sync_->queueMarkWatched(QStringLiteral("13"), server());
  sync_->queueMarkUnwatched(QStringLiteral("14"), server());
  const auto attempts = [this] {
    QList<qint64> counts;
    for (const auto& row : db().getPendingWatchActions()) counts << row.syncAttempts;
    return counts;
  };

  // Answers that refuse the change are attempts; none of them removes an action.
  int expected = 0;
  for (int status : {404, 500}) {
    fake.answerAll(status);
    wait(sync_->syncPendingItems());
    ++expected;
    QCOMPARE(attempts(), QList<qint64>(4, expected));
  }
  // An answer that the sign-in is not valid is no fault of the actions: the server's push stops
  // at it, nothing is counted, and the user is told how many wait.
  QSignalSpy rejected(sync_.get(), &OfflineWatchSyncService::signInRejected);
  for (int status : {401, 403}) {
    fake.answerAll(status);
    fake.clearRequests();
    wait(sync_->syncPendingItems());
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(attempts(), QList<qint64>(4, expected));
  }
  QCOMPARE(rejected.count(), 2);
  QCOMPARE(rejected.at(0).at(0).toString(), ServerFarm::name(0));
  QCOMPARE(rejected.at(0).at(1).toInt(), 4);
  // No answer at all and a server known to be offline are the server being unavailable: no
  // attempt, however long it lasts. First a server that takes the first request and never
  // answers: the send waits out the client's limit (counted on the test's clock), and the
  // server's push ends there for this pass, the other actions unsent.
  {
    InstalledManualClock clock;
    fake.stall();
    fake.clearRequests();
    auto stalled = startTask(sync_->syncPendingItems());
    QTRY_COMPARE(fake.requests().size(), 1);
    // The request is out; the limit that runs ends it: the receive limit, or the connect
    // limit while the network stack has not reported the request as sent.
    const qint64 due = clock.nextDueInMs();
    QVERIFY(due == PlexClient::receiveTimeout.count() || due == PlexClient::connectTimeout.count());
    clock.advance(std::chrono::milliseconds(due));
    QTRY_VERIFY(stalled->done);
    QCOMPARE(fake.requests().size(), 1);
  }
  QCOMPARE(attempts(), QList<qint64>(4, expected));
  // Then a refused connection.
  fake.serve();
  fake.refuse();
  wait(sync_->syncPendingItems());
  QCOMPARE(attempts(), QList<qint64>(4, expected));
  farm_->manager().updateServerStatus(server(), false);
  for (int push = 0; push < 8; ++push) wait(sync_->syncPendingItems());
  QCOMPARE(attempts(), QList<qint64>(4, expected));

  // Back: every action reaches the server once, with the token, and leaves the queue.
  QVERIFY(fake.start());
  farm_->manager().updateServerStatus(server(), true);
  fake.clearRequests();
  wait(sync_->syncPendingItems());
  QVERIFY(db().getPendingWatchActions().isEmpty());
  wait(sync_->syncPendingItems());
  const QList<HttpRequest> timeline = requestsTo(fake, QStringLiteral("/:/timeline"));
  const QList<HttpRequest> scrobble = requestsTo(fake, QStringLiteral("/:/scrobble"));
  const QList<HttpRequest> unscrobble = requestsTo(fake, QStringLiteral("/:/unscrobble"));
  QCOMPARE(timeline.size(), 2);
  QCOMPARE(scrobble.size(), 2);  // 11 (95 %) and 13
  QCOMPARE(unscrobble.size(), 1);
  for (const HttpRequest& r : fake.requests()) QCOMPARE(r.header("X-Plex-Token"), kToken.toUtf8());
  const QUrlQuery first = timeline[0].query();
  QCOMPARE(timeline[0].method, QByteArray("POST"));
  QCOMPARE(first.queryItemValue("ratingKey"), QStringLiteral("11"));
  QCOMPARE(first.queryItemValue("key", QUrl::FullyDecoded), QStringLiteral("/library/metadata/11"));
  QCOMPARE(first.queryItemValue("time"), QStringLiteral("95000"));
  QCOMPARE(first.queryItemValue("duration"), QStringLiteral("100000"));
  QCOMPARE(first.queryItemValue("state"), QStringLiteral("stopped"));
  QStringList scrobbled;
  for (const HttpRequest& r : scrobble) {
    scrobbled << r.query().queryItemValue("key", QUrl::FullyDecoded);
    QCOMPARE(r.query().queryItemValue("identifier"), QStringLiteral("com.plexapp.plugins.library"));
  }
  QCOMPARE(scrobbled, QStringList({"11", "13"}));
  QCOMPARE(unscrobble[0].query().queryItemValue("key", QUrl::FullyDecoded), QStringLiteral("14"));
}

void TestOfflineSync::aServerBackAfterAnotherGetsItsActions() {
  // Two servers lost; the first back starts a sync while the second is still unreachable, so
  // the second's mark waits; when the second answers again it receives the mark, once.
  farm_ = std::make_unique<ServerFarm>(2);
  QCOMPARE(farm_->connect(), 2);
  sync_ = std::make_unique<OfflineWatchSyncService>(db(), farm_->manager());
  FakePlexServer& second = farm_->fake(1);
  const QString secondId = ServerFarm::id(1);
  farm_->manager().updateServerStatus(server(), false);
  farm_->manager().updateServerStatus(secondId, false);
  QTRY_VERIFY(farm_->manager().onlineServerIds().isEmpty());
  sync_->queueMarkWatched(QStringLiteral("21"), secondId);
  QSignalSpy started(sync_.get(), &OfflineWatchSyncService::syncStarted);
  farm_->manager().updateServerStatus(server(), true);
  QTRY_COMPARE(started.count(), 1);
  QTRY_VERIFY(!sync_->isSyncing());
  QCOMPARE(db().getPendingWatchActions().size(), 1);
  QVERIFY(requestsTo(second, "/:/scrobble").isEmpty());
  farm_->manager().updateServerStatus(secondId, true);
  QTRY_VERIFY(db().getPendingWatchActions().isEmpty());
  QCOMPARE(requestsTo(second, "/:/scrobble").size(), 1);
  QCOMPARE(requestsTo(second, "/:/scrobble").first().query().queryItemValue("key"), QStringLiteral("21"));
}

void TestOfflineSync::retryLimitAndUnknownServers() {
  FakePlexServer& fake = farm_->fake(0);
  sync_->queueMarkWatched(QStringLiteral("21"), server());
  sync_->queueMarkWatched(QStringLiteral("22"), server());
  sync_->queueMarkWatched(QStringLiteral("23"), QStringLiteral("gone-server"));
  const auto rows = db().getPendingWatchActions();
  for (int i = 0; i < 5; ++i) db().updateSyncAttempt(rows[0].id, QStringLiteral("Bad response: HTTP status 500"));
  for (int i = 0; i < 4; ++i) db().updateSyncAttempt(rows[1].id, QStringLiteral("Bad response: HTTP status 500"));
  QSignalSpy notSent(sync_.get(), &OfflineWatchSyncService::actionsNotSent);
  wait(sync_->syncPendingItems());
  QVERIFY(db().getPendingWatchActions().isEmpty());
  const QList<HttpRequest> sent = requestsTo(fake, QStringLiteral("/:/scrobble"));
  QCOMPARE(sent.size(), 1);
  QCOMPARE(sent[0].query().queryItemValue("key", QUrl::FullyDecoded), QStringLiteral("22"));
  // Nothing leaves the queue unsent without the user being told how many, of which server.
  QSet<QPair<QString, int>> notices;
  for (const QList<QVariant>& args : notSent) notices.insert({args.at(0).toString(), args.at(1).toInt()});
  QCOMPARE(notices, (QSet<QPair<QString, int>>{{ServerFarm::name(0), 1}, {QStringLiteral("gone-server"), 1}}));
  QCOMPARE(notSent.count(), 2);
}

void TestOfflineSync::aRefusedSignInLosesNothing() {
  // The server still answers /identity but refuses the sign-in for marks. Each return online
  // (reported both by the offline-mode holder and by the server's own status) pushes to it
  // once; nothing is counted against the marks, none is lost, and the user is told each time.
  FakePlexServer& fake = farm_->fake(0);
  fake.route("GET", "/:/scrobble", HttpResponse::text("sign in again", 401));
  ManualClock clock;
  ConnectivityMonitor monitor;
  monitor.setCheck([](ConnectivityMonitor::Answer answer) { answer({QStringLiteral("wifi")}); });
  OfflineModeProvider offline(farm_->manager(), nullptr, &monitor, &clock);
  wait(offline.initialize());
  sync_->startConnectivityMonitoring(&offline);
  sync_->queueMarkWatched(QStringLiteral("81"), server());
  sync_->queueMarkWatched(QStringLiteral("82"), server());
  QSignalSpy rejected(sync_.get(), &OfflineWatchSyncService::signInRejected);
  QSignalSpy started(sync_.get(), &OfflineWatchSyncService::syncStarted);
  const auto returnOnline = [&](int returns) {
    farm_->manager().updateServerStatus(server(), false);
    QTRY_VERIFY(offline.isOffline());
    farm_->manager().updateServerStatus(server(), true);
    QTRY_VERIFY(!offline.isOffline());
    QTRY_COMPARE(started.count(), returns);
    QTRY_VERIFY(!sync_->isSyncing());
  };
  for (int outage = 1; outage <= 6; ++outage) {
    returnOnline(outage);
    QCOMPARE(requestsTo(fake, QStringLiteral("/:/scrobble")).size(), outage);
    QCOMPARE(rejected.count(), outage);
    // The start's own report of the same return, after that push has ended, starts none.
    if (outage == 1) {
      sync_->onServersConnected();
      QCOMPARE(started.count(), 1);
      QVERIFY(!sync_->isSyncing());
    }
  }
  QCOMPARE(started.count(), 6);
  QCOMPARE(rejected.last().at(0).toString(), ServerFarm::name(0));
  QCOMPARE(rejected.last().at(1).toInt(), 2);
  const QList<OfflineWatchProgressItem> waiting = db().getPendingWatchActions();
  QCOMPARE(waiting.size(), 2);
  for (const OfflineWatchProgressItem& row : waiting) QCOMPARE(row.syncAttempts, qint64(0));

  // Signed in again: the next return sends both, once each.
  fake.route("GET", "/:/scrobble", nlohmann::json::object());
  fake.clearRequests();
  returnOnline(7);
  QVERIFY(db().getPendingWatchActions().isEmpty());
  QStringList keys;
  for (const HttpRequest& r : requestsTo(fake, QStringLiteral("/:/scrobble"))) keys << r.query().queryItemValue("key");
  QCOMPARE(keys, QStringList({"81", "82"}));
}

void TestOfflineSync::aServerBackSyncsAlone() {
  // Both servers lost; the first refuses the sign-in. When the first comes back its push stops
  // at the refusal; when the second comes back later, only the second is synced: the first is
  // not asked again for the same return.
  farm_ = std::make_unique<ServerFarm>(2);
  QCOMPARE(farm_->connect(), 2);
  sync_ = std::make_unique<OfflineWatchSyncService>(db(), farm_->manager());
  FakePlexServer& first = farm_->fake(0);
  FakePlexServer& second = farm_->fake(1);
  const QString secondId = ServerFarm::id(1);
  first.route("GET", "/:/scrobble", HttpResponse::text("sign in again", 401));
  sync_->queueMarkWatched(QStringLiteral("31"), server());
  sync_->queueMarkWatched(QStringLiteral("32"), secondId);
  farm_->manager().updateServerStatus(server(), false);
  farm_->manager().updateServerStatus(secondId, false);
  QTRY_VERIFY(farm_->manager().onlineServerIds().isEmpty());
  QSignalSpy started(sync_.get(), &OfflineWatchSyncService::syncStarted);
  farm_->manager().updateServerStatus(server(), true);
  QTRY_COMPARE(started.count(), 1);
  QTRY_VERIFY(!sync_->isSyncing());
  QCOMPARE(requestsTo(first, QStringLiteral("/:/scrobble")).size(), 1);
  farm_->manager().updateServerStatus(secondId, true);
  QTRY_COMPARE(requestsTo(second, QStringLiteral("/:/scrobble")).size(), 1);
  QTRY_VERIFY(!sync_->isSyncing());
  QCOMPARE(requestsTo(first, QStringLiteral("/:/scrobble")).size(), 1);
  QCOMPARE(db().getPendingWatchActions().size(), 1);
}

void TestOfflineSync::aStalledServerHoldsBackNoOther() {
  farm_ = std::make_unique<ServerFarm>(2);
  QCOMPARE(farm_->connect(), 2);
  sync_ = std::make_unique<OfflineWatchSyncService>(db(), farm_->manager());
  FakePlexServer& stalled = farm_->fake(0);
  FakePlexServer& other = farm_->fake(1);
  const QString otherId = ServerFarm::id(1);
  for (const char* key : {"61", "62", "63"}) sync_->queueMarkWatched(QString::fromLatin1(key), server());
  for (const char* key : {"71", "72"}) sync_->queueMarkWatched(QString::fromLatin1(key), otherId);
  const auto attempts = [this](const QString& serverId) {
    QList<qint64> counts;
    for (const auto& row : db().getPendingWatchActions())
      if (row.serverId == serverId) counts << row.syncAttempts;
    return counts;
  };
  InstalledManualClock clock;
  stalled.stall();
  auto sync = startTask(sync_->performBidirectionalSync_());
  // The other server's marks go at once, while the first mark of the stalled one waits.
  QTRY_COMPARE(requestsTo(other, QStringLiteral("/:/scrobble")).size(), 2);
  QTRY_VERIFY(attempts(otherId).isEmpty());
  QTRY_COMPARE(requestsTo(stalled, QStringLiteral("/:/scrobble")).size(), 1);
  QVERIFY(!sync->done);
  // Its time-out ends that server's push for this pass: the other two are not sent into the
  // same silence, and nothing is counted.
  clock.advance(PlexClient::receiveTimeout);
  QTRY_VERIFY(sync->done);
  QCOMPARE(requestsTo(stalled, QStringLiteral("/:/scrobble")).size(), 1);
  QCOMPARE(attempts(server()), QList<qint64>(3, 0));

  // Answering again: the next pass sends the three in order.
  stalled.serve();
  stalled.clearRequests();
  wait(sync_->syncPendingItems());
  QStringList keys;
  for (const HttpRequest& r : requestsTo(stalled, QStringLiteral("/:/scrobble"))) keys << r.query().queryItemValue("key");
  QCOMPARE(keys, QStringList({"61", "62", "63"}));
  QVERIFY(db().getPendingWatchActions().isEmpty());
}

void TestOfflineSync::pushBeforePull() {
  // Two servers lost; the second holds a downloaded movie marked watched offline (its mark is
  // the oldest action). The first comes back and syncs; the second comes back while that sync
  // is busy. Its mark reaches it before its state of the movie is read back.
  farm_ = std::make_unique<ServerFarm>(2);
  QCOMPARE(farm_->connect(), 2);
  sync_ = std::make_unique<OfflineWatchSyncService>(db(), farm_->manager());
  FakePlexServer& second = farm_->fake(1);
  const QString secondId = ServerFarm::id(1);
  addCompletedDownload(db(), secondId, QStringLiteral("57"), QStringLiteral("movie"));
  nlohmann::json movie = FakePlexServer::movie(QStringLiteral("57"), QStringLiteral("Film"));
  movie["viewCount"] = 1;
  second.addItem(movie);
  sync_->queueMarkWatched(QStringLiteral("57"), secondId);
  sync_->queueMarkWatched(QStringLiteral("11"), server());
  farm_->manager().updateServerStatus(server(), false);
  farm_->manager().updateServerStatus(secondId, false);
  QTRY_VERIFY(farm_->manager().onlineServerIds().isEmpty());
  second.clearRequests();
  // The first server answers slowly, so its sync is still busy when the second comes back.
  farm_->fake(0).http().setDelay(std::chrono::milliseconds(1500));
  QSignalSpy started(sync_.get(), &OfflineWatchSyncService::syncStarted);
  farm_->manager().updateServerStatus(server(), true);
  QTRY_COMPARE(started.count(), 1);
  QVERIFY(sync_->isSyncing());
  farm_->manager().updateServerStatus(secondId, true);
  QTRY_VERIFY(!sync_->isSyncing());
  QVERIFY(db().getPendingWatchActions().isEmpty());
  QStringList log;
  for (const HttpRequest& r : second.requests())
    if (r.path() == QLatin1String("/:/scrobble") || r.path() == QLatin1String("/library/metadata/57")) log << r.path();
  QCOMPARE(log, QStringList({"/:/scrobble", "/library/metadata/57"}));
  const std::optional<PlexMetadata> cached = wait(PlexApiCache::instance().getMetadata(secondId, QStringLiteral("57")));
  QVERIFY(cached);
  QCOMPARE(cached->viewCount, std::optional<qint64>(1));
}

void TestOfflineSync::pullMergesWatchFieldsOnly() {
  FakePlexServer& fake = farm_->fake(0);
  PlexApiCache& cache = PlexApiCache::instance();
  // A downloaded episode whose cached record carries chapters; a downloaded movie.
  nlohmann::json episode = FakePlexServer::episode(QStringLiteral("31"), QStringLiteral("30"), QStringLiteral("3"), 1);
  episode["Chapter"] = nlohmann::json::array({FakePlexServer::chapter(1, 0, 0, 60000, "Opening")});
  episode["viewOffset"] = 1234;
  QVERIFY(wait(cache.put(server(), QStringLiteral("/library/metadata/31"),
                         FakePlexServer::container({{"Metadata", nlohmann::json::array({episode})}}))));
  cache.pinForOffline(server(), QStringLiteral("31"));
  addCompletedDownload(db(), server(), QStringLiteral("31"), QStringLiteral("episode"), QStringLiteral("30"));
  addCompletedDownload(db(), server(), QStringLiteral("41"), QStringLiteral("movie"));
  // The server now says: episode watched (no position), movie watched.
  nlohmann::json child = FakePlexServer::episode(QStringLiteral("31"), QStringLiteral("30"), QStringLiteral("3"), 1);
  child["viewCount"] = 1;
  child["lastViewedAt"] = 1700000000;
  nlohmann::json other = FakePlexServer::episode(QStringLiteral("32"), QStringLiteral("30"), QStringLiteral("3"), 2);
  fake.setChildren(QStringLiteral("30"), nlohmann::json::array({child, other}));
  nlohmann::json movie = FakePlexServer::movie(QStringLiteral("41"), QStringLiteral("Film"));
  movie["viewCount"] = 2;
  fake.addItem(movie);
  int refreshedCalls = 0;
  sync_->setOnWatchStatesRefreshed([&refreshedCalls] { ++refreshedCalls; });

  wait(sync_->syncWatchStatesFromServer());
  QCOMPARE(refreshedCalls, 1);
  const std::optional<nlohmann::json> stored = wait(cache.get(server(), QStringLiteral("/library/metadata/31")));
  QVERIFY(stored);
  const nlohmann::json& entry = (*stored)["MediaContainer"]["Metadata"][0];
  QCOMPARE(entry.value("viewCount", 0), 1);
  QCOMPARE(entry.value("lastViewedAt", 0), 1700000000);
  QVERIFY(!entry.contains("viewOffset"));
  QVERIFY(entry.contains("Chapter"));  // offline chapters stay
  QCOMPARE(entry["Chapter"].size(), size_t(1));
  QVERIFY(db().apiCache().selectFirst(QStringLiteral("WHERE cache_key = ?"),
                                      {PlexApiCache::buildKey(server(), QStringLiteral("/library/metadata/31"))})
              ->pinned);
  QVERIFY(!wait(cache.get(server(), QStringLiteral("/library/metadata/32"))));  // not downloaded
  const std::optional<PlexMetadata> film = wait(cache.getMetadata(server(), QStringLiteral("41")));
  QVERIFY(film);
  QCOMPARE(film->viewCount, std::optional<qint64>(2));
  const QList<HttpRequest> children = requestsTo(fake, QStringLiteral("/library/metadata/30/children"));
  QCOMPARE(children.size(), 1);
  QCOMPARE(children[0].header("X-Plex-Token"), kToken.toUtf8());
  const QList<HttpRequest> item = requestsTo(fake, QStringLiteral("/library/metadata/41"));
  QCOMPARE(item.size(), 1);
  QCOMPARE(item[0].query().queryItemValue("includeChapters"), QStringLiteral("1"));

  // Nothing could be refreshed: no callback.
  fake.answerAll(500);
  db().apiCache().deleteWhere(QStringLiteral("1 = 1"));
  wait(sync_->syncWatchStatesFromServer());
  QCOMPARE(refreshedCalls, 1);
}

void TestOfflineSync::pullWaitsTwoMinutes() {
  ManualClock clock;
  sync_->setClock(&clock);
  FakePlexServer& fake = farm_->fake(0);
  addCompletedDownload(db(), server(), QStringLiteral("51"), QStringLiteral("movie"));
  fake.addItem(FakePlexServer::movie(QStringLiteral("51"), QStringLiteral("Film")));
  const auto pulls = [&fake] { return requestsTo(fake, QStringLiteral("/library/metadata/51")).size(); };
  wait(sync_->performBidirectionalSync_());
  QCOMPARE(pulls(), 1);
  clock.advance(std::chrono::seconds(90));
  wait(sync_->performBidirectionalSync_());
  QCOMPARE(pulls(), 1);
  wait(sync_->performBidirectionalSync_(true));  // forced
  QCOMPARE(pulls(), 2);
  clock.advance(std::chrono::seconds(120));
  wait(sync_->performBidirectionalSync_());
  QCOMPARE(pulls(), 3);
  // A second sync while one runs does nothing.
  fake.http().setDelay(std::chrono::milliseconds(100));
  clock.advance(std::chrono::seconds(120));
  auto first = startTask(sync_->performBidirectionalSync_());
  QVERIFY(sync_->isSyncing());
  wait(sync_->performBidirectionalSync_());
  QTRY_VERIFY(first->done);
  QCOMPARE(pulls(), 4);
}

// ---------------------------------------------------------------------------------------

class TestOfflineModeCheck : public QObject {
  Q_OBJECT
 private slots:
  void unansweredCheckMeansOffline();
  void answeredCheckDecides_data();
  void answeredCheckDecides();
};

void TestOfflineModeCheck::unansweredCheckMeansOffline() {
  ManualClock clock;
  ConnectivityMonitor monitor;
  ConnectivityMonitor::Answer late;
  monitor.setCheck([&late](ConnectivityMonitor::Answer answer) { late = std::move(answer); });
  MultiServerManager manager;
  manager.updateServerStatus(QStringLiteral("s1"), true);
  OfflineModeProvider offline(manager, nullptr, &monitor, &clock);
  QVERIFY(!offline.isOffline());
  QSignalSpy changed(&offline, &OfflineModeProvider::changed);
  auto init = startTask(offline.initialize());
  QVERIFY(postedWorkDone());
  QVERIFY(!init->done);
  clock.advance(std::chrono::milliseconds(4999));
  QVERIFY(postedWorkDone());
  QVERIFY(!init->done);
  clock.advance(std::chrono::milliseconds(1));
  QTRY_VERIFY(init->done);
  QVERIFY(offline.isOffline());
  QVERIFY(!offline.hasNetworkConnection());
  QCOMPARE(changed.count(), 1);
  // The answer that comes too late changes nothing; the next event does.
  late({QStringLiteral("wifi")});
  QVERIFY(offline.isOffline());
  monitor.setKinds({QStringLiteral("wifi")});
  QVERIFY(!offline.isOffline());
  QCOMPARE(changed.count(), 2);
  monitor.setKinds({QStringLiteral("ethernet")});  // still online: nobody is told
  QCOMPARE(changed.count(), 2);
}

void TestOfflineModeCheck::answeredCheckDecides_data() {
  QTest::addColumn<QStringList>("kinds");
  QTest::addColumn<bool>("offline");
  QTest::newRow("wifi") << QStringList{"wifi"} << false;
  QTest::newRow("none with wifi") << QStringList{"wifi", "none"} << true;
  QTest::newRow("nothing") << QStringList{} << true;
}

void TestOfflineModeCheck::answeredCheckDecides() {
  QFETCH(QStringList, kinds);
  QFETCH(bool, offline);
  ManualClock clock;
  ConnectivityMonitor monitor;
  monitor.setCheck([kinds](ConnectivityMonitor::Answer answer) { answer(kinds); });
  MultiServerManager manager;
  manager.updateServerStatus(QStringLiteral("s1"), true);
  OfflineModeProvider holder(manager, nullptr, &monitor, &clock);
  wait(holder.initialize());
  QCOMPARE(holder.isOffline(), offline);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int status = 0;
  {
    TestOfflineSync sync;
    status |= test_classes::run(sync, argc, argv);
  }
  {
    TestOfflineModeCheck check;
    status |= test_classes::run(check, argc, argv);
  }
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}

#include "test_offline_sync.moc"
