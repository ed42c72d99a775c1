// The download state holder over the real download manager, a database file and fake servers
// on loopback: the combined progress of seasons and shows as loaded from stored downloads,
// cancelling that keeps the record, queueing a season or show (episode counts, full records,
// the Wi-Fi-only rule) and deleting a season.
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

#include "database/app_database.h"
#include "providers/download_provider.h"
#include "server_farm.h"
#include "services/connectivity_monitor.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "wait_task.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;

namespace {

}  // namespace
// Lets a list of states travel in a QVariant, the form in which QTest keeps the values of a data
// column. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<DownloadStatus>)

class TestDownloadState : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs this before each test function and, for a test with a data table, before each row,
  // so no row sees the farm, manager or provider of the row before it.
  void init();
  void cleanup();

  void seasonAggregate_data();
  void seasonAggregate();
  void showsOfTwoServersStayApart();
  void cancelKeepsTheRecord();
  void unreadableRecordSkipsOnlyItsRow();
  void queueingASeasonWritesItsCount();
  void queueingAShowQueuesEverySeason();
  void wifiOnlyBlocksOnlyOnMobileData_data();
  void wifiOnlyBlocksOnlyOnMobileData();
  void deletingASeasonForgetsItsCount();
  void deletingAShowForgetsEveryCount_data();
  void deletingAShowForgetsEveryCount();
  void deletingWhileOthersAreQueued();

 private:
  // A stored download of an episode with its cached record.
  void storeEpisode(const QString& server, const QString& ratingKey, const QString& season, const QString& show,
                    DownloadStatus status);
  // Writes only the cached record and no download row. Seasons and shows are stored this way,
  // since only their episodes have rows of their own.
  void storeRecord(const QString& server, nlohmann::json item);
  // Call it after the rows, records and counts are stored, because the tests look at what the
  // provider picks up from them at start-up. The reference holds until the next call or until
  // cleanup.
  DownloadProvider& loadProvider();
  // Queued items stay queued: the manager's worker sees mobile data only under the Wi-Fi-only
  // rule, while the holder's own check sees ethernet. These tests look at queueing, not at
  // transfers.
  void holdTransfers();

  // Owns the database, the preferences, the fake server and the client manager that the other
  // members work on. It is declared first so that it is also destroyed last.
  std::unique_ptr<ServerFarm> farm_;
  // The manager keeps a pointer to this monitor, so it is declared before manager_ and outlives
  // it. It is separate from ConnectivityMonitor::instance(), which lets a test show the two sides
  // different networks.
  ConnectivityMonitor connectivity_;
  std::unique_ptr<DownloadManagerService> manager_;
  std::unique_ptr<DownloadProvider> provider_;
  // Valid only between init and cleanup, while farm_ is set.
  AppDatabase& db() { return *farm_->env().database; }
  // The farm is built with one server, so index 0 is the only one. Global keys in these tests are
  // this id, a colon and the rating key.
  QString server() const { return ServerFarm::id(0); }
};

void TestDownloadState::init() {
  farm_ = std::make_unique<ServerFarm>(1);
  // A failed comparison returns from init at once, which leaves manager_ null; cleanup checks for
  // that.
  QCOMPARE(farm_->connect(), 1);
  // The monitor lives as long as the test object, so a "mobile" left by an earlier test has to be
  // replaced here.
  connectivity_.setKinds({QStringLiteral("ethernet")});
  manager_ = std::make_unique<DownloadManagerService>(db(), DownloadStorageService::instance());
  manager_->setConnectivity(&connectivity_);
}

void TestDownloadState::cleanup() {
  // The transfer worker keeps going after a queue request; it ends before the manager goes.
  if (manager_) QTRY_VERIFY_WITH_TIMEOUT(!manager_->isProcessing(), 20000);
  // The inner wait yields the settings object, the outer one waits for the write. The setting is
  // not part of the farm, so a test that switched it on would otherwise pass it on to the next
  // one.
  wait(wait(SettingsService::getInstance())->setDownloadOnWifiOnly(false));
  // Users go before what they use: the provider was built on the manager, and the manager on the
  // farm's database.
  provider_.reset();
  manager_.reset();
  farm_.reset();
}

void TestDownloadState::storeRecord(const QString& server, nlohmann::json item) {
  // The key has to be a JSON string; a number would make get throw.
  const QString ratingKey = QString::fromStdString(item["ratingKey"].get<std::string>());
  // The record is wrapped like a server's answer, a container with a one-element Metadata array,
  // and filed under the path it would be requested by, such as /library/metadata/10. A failed
  // QVERIFY returns only from this helper: the test is marked as failed, but its caller runs on.
  QVERIFY(wait(PlexApiCache::instance().put(server, QStringLiteral("/library/metadata/") + ratingKey,
                                            FakePlexServer::container({{"Metadata", nlohmann::json::array({item})}}))));
}

void TestDownloadState::storeEpisode(const QString& server, const QString& ratingKey, const QString& season,
                                     const QString& show, DownloadStatus status) {
  // The rating key also serves as the number that other tests pass as the episode's position, so
  // it should be numeric; toInt gives 0 for anything else.
  storeRecord(server, FakePlexServer::episode(ratingKey, season, show, ratingKey.toInt()));
  // The row goes straight into the table, past the manager, so no queue entry is made and no
  // transfer is asked for. Server "a" with key "11" gives the global key "a:11".
  DownloadedMediaCompanion row = DownloadedMediaCompanion::insert(server, ratingKey, server + ":" + ratingKey,
                                                                  QStringLiteral("episode"), qint64(status));
  // The row names its season and show itself, so the link to them exists even when neither has a
  // cached record.
  row.parentRatingKey = season;
  row.grandparentRatingKey = show;
  db().downloadedMedia().insert(row);
}

void TestDownloadState::holdTransfers() {
  // The setting alone would not hold anything: the worker is held by the rule together with the
  // "mobile" set below on its own monitor. Call this before queueing; cleanup switches the setting
  // off again.
  wait(wait(SettingsService::getInstance())->setDownloadOnWifiOnly(true));
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  connectivity_.setKinds({QStringLiteral("mobile")});
}

DownloadProvider& TestDownloadState::loadProvider() {
  // Assigning a new provider destroys the one before it, and with it all references handed out
  // earlier.
  provider_ = std::make_unique<DownloadProvider>(*manager_, nullptr, farm_->env().prefs.get());
  // Loading finishes on the event loop, which qWaitFor keeps running. A timeout only warns,
  // because QVERIFY returns without a value and so cannot be used in a function that returns a
  // reference; the checks of the test then fail on the unloaded state.
  if (!QTest::qWaitFor([this] { return provider_->isLoaded(); }, testing_support::scaledWaitMs(10000)))
    qWarning("The download state never loaded");
  return *provider_;
}

void TestDownloadState::seasonAggregate_data() {
  using S = DownloadStatus;
  // Column names and types have to match the QFETCH calls of the test exactly, or the fetch aborts
  // the run.
  QTest::addColumn<QList<DownloadStatus>>("episodes");
  QTest::addColumn<int>("leafCount");     // 0: none
  QTest::addColumn<int>("storedCount");   // 0: none
  QTest::addColumn<int>("status");        // -1: no combined progress
  QTest::addColumn<int>("percent");
  QTest::addColumn<QString>("summary");
  // One failed episode makes the season partial, not failed, as long as others are done: 3 of 4
  // gives 75 percent.
  QTest::newRow("3 done, 1 failed of 4") << QList<S>{S::completed, S::completed, S::completed, S::failed} << 4 << 0
                                          << int(S::partial) << 75 << "3/4 episodes";
  // (A running transfer is known from the manager's event: a stored "downloading" row is an
  // interrupted one and goes back to the queue at start-up.)
  QTest::newRow("2 done, 1 running, 1 queued") << QList<S>{S::completed, S::completed, S::downloading, S::queued}
                                                << 4 << 0 << int(S::downloading) << 50 << "2/4 episodes";
  // With nothing running, waiting episodes make the whole season queued, even though one is done:
  // 1 of 3 gives 33.
  QTest::newRow("1 done, 2 queued of 3") << QList<S>{S::completed, S::queued, S::queued} << 3 << 0 << int(S::queued)
                                         << 33 << "1/3 episodes";
  // 2 of 3 is 66.7 percent and has to come out as 67, so the percentage is rounded, not cut off.
  QTest::newRow("2 done, 1 failed of 3") << QList<S>{S::completed, S::completed, S::failed} << 3 << 0
                                         << int(S::partial) << 67 << "2/3 episodes";
  // Paused episodes alone give no combined progress at all. The percent and summary columns are
  // not read in this row, since the test returns before it compares them.
  QTest::newRow("all paused") << QList<S>{S::paused, S::paused} << 2 << 0 << -1 << 0 << "";
  // With neither a leafCount nor a stored count, the total is the number of episodes held, here 2,
  // so 2 of 2 is complete.
  QTest::newRow("no count: the records") << QList<S>{S::completed, S::completed} << 0 << 0 << int(S::completed)
                                         << 100 << "2/2 episodes";
  // The stored count wins over the number of episodes held: both are done, but 2 of 5 is 40
  // percent and only partial.
  QTest::newRow("stored count") << QList<S>{S::completed, S::completed} << 0 << 5 << int(S::partial) << 40
                                << "2/5 episodes";
  // The percentage stops at 100 where 3 of 2 would give 150, while the summary keeps the raw
  // numbers.
  QTest::newRow("more done than the server counts") << QList<S>{S::completed, S::completed, S::completed} << 2 << 0
                                                    << int(S::completed) << 100 << "3/2 episodes";
  // Cancelled episodes count towards neither done nor waiting, so the percentage stays 0, yet the
  // season still has a combined state, unlike the paused one.
  QTest::newRow("all cancelled") << QList<S>{S::cancelled, S::cancelled} << 2 << 0 << int(S::cancelled) << 0
                                 << "0/2 episodes";
}

void TestDownloadState::seasonAggregate() {
  QFETCH(QList<DownloadStatus>, episodes);
  QFETCH(int, leafCount);
  QFETCH(int, storedCount);
  QFETCH(int, status);
  QFETCH(int, percent);
  QFETCH(QString, summary);
  nlohmann::json season = FakePlexServer::season(QStringLiteral("10"), QStringLiteral("1"), 1);
  // The fake season may bring a leafCount of its own, so the rows without one have to remove it
  // for the fallbacks to be reached.
  if (leafCount > 0) season["leafCount"] = leafCount;
  else season.erase("leafCount");
  storeRecord(server(), season);
  // The count has to be in the preferences before the provider is created below, as it is meant to
  // be found at loading.
  if (storedCount > 0) wait(farm_->env().prefs->setInt("episode_count_" + server() + ":10", storedCount));
  for (int i = 0; i < episodes.size(); ++i)
    storeEpisode(server(), QString::number(100 + i), QStringLiteral("10"), QStringLiteral("1"),
                 episodes[i] == DownloadStatus::downloading ? DownloadStatus::queued : episodes[i]);
  DownloadProvider& provider = loadProvider();
  // Plays the manager's part for the running episodes. In the row with one running, index 2 is
  // stored as queued under key 102, and this event turns it into a running one.
  for (int i = 0; i < episodes.size(); ++i) {
    if (episodes[i] != DownloadStatus::downloading) continue;
    DownloadProgress running;
    running.globalKey = server() + ":" + QString::number(100 + i);
    running.status = DownloadStatus::downloading;
    // The 40 percent of the running episode must not leak into the season's figure, which counts
    // finished episodes only: 2 of 4 stays 50.
    running.progress = 40;
    // The combined progress is read right after the loop without returning to the event loop, so
    // the provider has to take in the event during the emit itself.
    emit manager_->progressChanged(running);
  }
  const std::optional<DownloadProgress> combined = provider.getProgress(server() + ":10");
  if (status < 0) {
    QVERIFY(!combined);
    QVERIFY(!provider.isDownloaded(server() + ":10"));
    return;
  }
  QVERIFY(combined);
  QCOMPARE(int(combined->status), status);
  QCOMPARE(combined->progress, percent);
  // For a season, currentFile carries the episode summary in place of a file name.
  QCOMPARE(combined->currentFile.value_or(QString()), summary);
  // Partial does not count as downloaded; only a completed season does.
  QCOMPARE(provider.isDownloaded(server() + ":10"), status == int(DownloadStatus::completed));
  // The show is reached through its episodes alone (no record of its own).
  QVERIFY(provider.getProgress(server() + ":1"));
}

void TestDownloadState::showsOfTwoServersStayApart() {
  // Both servers use the same episode, season and show keys, so the server id in the global key is
  // all that tells them apart. If the grouping went by rating key alone, the two states would mix.
  storeEpisode(QStringLiteral("a"), QStringLiteral("11"), QStringLiteral("10"), QStringLiteral("1"),
               DownloadStatus::completed);
  storeEpisode(QStringLiteral("b"), QStringLiteral("11"), QStringLiteral("10"), QStringLiteral("1"),
               DownloadStatus::failed);
  DownloadProvider& provider = loadProvider();
  QCOMPARE(int(provider.getProgress("a:1")->status), int(DownloadStatus::completed));
  QCOMPARE(int(provider.getProgress("b:1")->status), int(DownloadStatus::failed));
  QCOMPARE(provider.downloadedShows().size(), 1);  // only a's show has a completed episode
  QCOMPARE(provider.downloadedShows()[0].serverId, std::optional<QString>("a"));
  // A key without a server part is answered with no progress instead of an error.
  QVERIFY(!provider.getProgress("no-colon"));
}

void TestDownloadState::unreadableRecordSkipsOnlyItsRow() {
  // The middle row's cached record has no "key": the rows around it still load.
  storeEpisode(server(), QStringLiteral("31"), QStringLiteral("30"), QStringLiteral("3"), DownloadStatus::completed);
  nlohmann::json broken = FakePlexServer::episode(QStringLiteral("32"), QStringLiteral("30"), QStringLiteral("3"), 32);
  broken.erase("key");
  storeRecord(server(), broken);
  // The row is inserted by hand because storeEpisode would write a full record over the broken
  // one.
  db().downloadedMedia().insert(DownloadedMediaCompanion::insert(server(), QStringLiteral("32"), server() + ":32",
                                                                 QStringLiteral("episode"),
                                                                 qint64(DownloadStatus::completed)));
  storeEpisode(server(), QStringLiteral("33"), QStringLiteral("30"), QStringLiteral("3"), DownloadStatus::completed);
  DownloadProvider& provider = loadProvider();
  QVERIFY(provider.isLoaded());
  QVERIFY(provider.getMetadata(server() + ":31"));
  QVERIFY(provider.getMetadata(server() + ":33"));
  QVERIFY(!provider.getMetadata(server() + ":32"));
  QVERIFY(provider.getProgress(server() + ":32"));  // its row stays listed, to be deleted
}

void TestDownloadState::cancelKeepsTheRecord() {
  storeEpisode(server(), QStringLiteral("21"), QStringLiteral("20"), QStringLiteral("2"), DownloadStatus::queued);
  // storeEpisode writes no queue entry, so it is added here; otherwise the check for an empty
  // queue after the cancel would prove nothing.
  db().downloadQueue().insert(DownloadQueueCompanion::insert(server() + ":21", 1));
  DownloadProvider& provider = loadProvider();
  QSignalSpy changed(&provider, &DownloadProvider::changed);
  // An unknown key must be ignored quietly: the views get no change signal for it.
  wait(provider.cancelDownload(QStringLiteral("nothing:1")));
  QCOMPARE(changed.count(), 0);
  wait(provider.cancelDownload(server() + ":21"));
  // How often the cancel signals is left open; the views only need to be told at least once.
  QVERIFY(changed.count() >= 1);
  QCOMPARE(int(provider.getProgress(server() + ":21")->status), int(DownloadStatus::cancelled));
  QVERIFY(provider.getMetadata(server() + ":21"));  // the list can still show it and offer Delete
  QVERIFY(db().downloadQueue().select().isEmpty());
  // Pause, resume and retry do not fit a cancelled download: nothing happens.
  wait(provider.pauseDownload(server() + ":21"));
  // farm_->manager() hands out the server clients; it is not the download manager in manager_.
  wait(provider.retryDownload(server() + ":21", farm_->manager().getClient(server())));
  QCOMPARE(int(provider.getProgress(server() + ":21")->status), int(DownloadStatus::cancelled));
}

void TestDownloadState::queueingASeasonWritesItsCount() {
  FakePlexServer& fake = farm_->fake(0);
  nlohmann::json episodes = nlohmann::json::array();
  for (int i = 1; i <= 8; ++i) {
    nlohmann::json e = FakePlexServer::episode(QString::number(300 + i), QStringLiteral("30"), QStringLiteral("3"), i);
    fake.addItem(e);
    episodes.push_back(e);
  }
  // Two children that are not episodes. The season has ten children in all, but only the eight
  // episodes may be queued and counted.
  episodes.push_back(FakePlexServer::movie(QStringLiteral("399"), QStringLiteral("Extra")));
  episodes.push_back(FakePlexServer::movie(QStringLiteral("398"), QStringLiteral("Extra 2")));
  fake.setChildren(QStringLiteral("30"), episodes);
  holdTransfers();
  nlohmann::json show = FakePlexServer::show(QStringLiteral("3"), QStringLiteral("Show"));
  fake.addItem(show);
  nlohmann::json seasonJson = FakePlexServer::season(QStringLiteral("30"), QStringLiteral("3"), 1);
  seasonJson["leafCount"] = 8;
  fake.addItem(seasonJson);
  DownloadProvider& provider = loadProvider();
  std::shared_ptr<PlexClient> client = farm_->manager().getClient(server());
  // The JSON of an item does not say which server it came from. withServer adds that, and the
  // global key depends on it.
  PlexMetadata season = PlexMetadata::fromJson(seasonJson).withServer(server(), std::nullopt);
  QSignalSpy changed(&provider, &DownloadProvider::changed);
  // startTask starts the work without waiting for its end, so the queueing mark can be checked
  // before the event loop has run. It has to be set by then, and gone once the task is done.
  auto queueing = startTask(provider.queueDownload(season, client));
  QVERIFY(provider.isQueueing(server() + ":30"));
  QTRY_VERIFY(queueing->done);
  QVERIFY(queueing->ok());
  // The result is the number of episodes queued, 8, without the two extras.
  QCOMPARE(*queueing->value, 8);
  QVERIFY(!provider.isQueueing(server() + ":30"));
  // The count is checked twice, in the preferences, where it survives a restart, and below in the
  // provider's own state.
  QCOMPARE(farm_->env().prefs->getInt("episode_count_" + server() + ":30"), std::optional<qint64>(8));
  QCOMPARE(provider.totalEpisodeCount(server() + ":30"), std::optional<int>(8));
  // Every episode has a stored row and a full record; the show and season are held too.
  QCOMPARE(db().downloadedMedia().select().size(), 8);
  QVERIFY(provider.getMetadata(server() + ":3"));
  QVERIFY(provider.getMetadata(server() + ":30"));
  QCOMPARE(provider.getMetadata(server() + ":301")->serverId, std::optional<QString>(server()));
  // The holder's own requests (children, full records) carry the server's token.
  for (const HttpRequest& r : fake.requests())
    if (r.path().startsWith(QStringLiteral("/library/metadata/")) && !r.path().contains(QStringLiteral("/thumb")))
      QCOMPARE(r.header("X-Plex-Token"), QByteArray("server-token"));
  // One request for the children has to serve the whole season. The size is taken before
  // queueMissingEpisodes runs, so a later request would not disturb it.
  QCOMPARE(fake.requestsTo(QStringLiteral("/library/metadata/30/children")).size(), 1);
  // The full record of an episode is asked for with its chapters, which is what sets it apart from
  // a plain request for the item.
  QCOMPARE(fake.requestsTo(QStringLiteral("/library/metadata/305")).first().query().queryItemValue("includeChapters"),
           QStringLiteral("1"));
  // Missing episodes of the season: none while all are queued or further.
  QCOMPARE(wait(provider.queueMissingEpisodes(season, client)), 0);
  // Only the type matters here: a movie has no episodes that could be missing, so the call has to
  // throw instead of returning 0.
  PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie(QStringLiteral("9"), QStringLiteral("M")));
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, wait(provider.queueMissingEpisodes(movie, client)));
}

void TestDownloadState::queueingAShowQueuesEverySeason() {
  FakePlexServer& fake = farm_->fake(0);
  holdTransfers();
  nlohmann::json show = FakePlexServer::show(QStringLiteral("4"), QStringLiteral("Show"));
  show["leafCount"] = 3;
  fake.addItem(show);
  // The show's children are seasons and theirs are episodes, so queueing has to go down two
  // levels: season 41 gives two episodes and season 42 gives one.
  fake.setChildren(QStringLiteral("4"), nlohmann::json::array({
      FakePlexServer::season(QStringLiteral("41"), QStringLiteral("4"), 1),
      FakePlexServer::season(QStringLiteral("42"), QStringLiteral("4"), 2)}));
  fake.setChildren(QStringLiteral("41"), nlohmann::json::array({
      FakePlexServer::episode(QStringLiteral("411"), QStringLiteral("41"), QStringLiteral("4"), 1),
      FakePlexServer::episode(QStringLiteral("412"), QStringLiteral("41"), QStringLiteral("4"), 2)}));
  fake.setChildren(QStringLiteral("42"), nlohmann::json::array({
      FakePlexServer::episode(QStringLiteral("421"), QStringLiteral("42"), QStringLiteral("4"), 1)}));
  DownloadProvider& provider = loadProvider();
  std::shared_ptr<PlexClient> client = farm_->manager().getClient(server());
  PlexMetadata item = PlexMetadata::fromJson(show).withServer(server(), std::nullopt);
  // The sum over both seasons, 2 + 1 = 3, which also matches the leafCount of the show.
  QCOMPARE(wait(provider.queueDownload(item, client)), 3);
  QCOMPARE(farm_->env().prefs->getInt("episode_count_" + server() + ":4"), std::optional<qint64>(3));
  // Each season with its own count (from its leafCount when the server gives one).
  QCOMPARE(db().downloadedMedia().select().size(), 3);
  // A type that cannot be downloaded, filled with just the fields needed to form its key.
  PlexMetadata artist;
  artist.ratingKey = "5";
  artist.type = "artist";
  artist.serverId = server();
  // Caught by hand because the message is compared too, not only the exception type. Without an
  // exception, QFAIL ends the test.
  try {
    wait(provider.queueDownload(artist, client));
    QFAIL("an artist was queued");
  } catch (const std::runtime_error& e) {
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cannot download artist"));
  }
  // The queueing mark has to be taken back on the failing path as well, or the item would look
  // busy for good.
  QVERIFY(!provider.isQueueing(server() + ":5"));
}

void TestDownloadState::wifiOnlyBlocksOnlyOnMobileData_data() {
  QTest::addColumn<bool>("wifiOnly");
  QTest::addColumn<QStringList>("kinds");
  QTest::addColumn<bool>("blocked");
  // With the setting off, mobile data alone is no obstacle.
  QTest::newRow("setting off, mobile") << false << QStringList{"mobile"} << false;
  QTest::newRow("mobile only") << true << QStringList{"mobile"} << true;
  // Mobile data next to Wi-Fi is allowed: the rule blocks only when mobile is there with nothing
  // better.
  QTest::newRow("mobile and wifi") << true << QStringList{"mobile", "wifi"} << false;
  QTest::newRow("ethernet") << true << QStringList{"ethernet"} << false;
  // A VPN does not tell what it runs over, so by itself it does not block.
  QTest::newRow("vpn only") << true << QStringList{"vpn"} << false;
  // Being offline does not block either; the download is accepted and stored.
  QTest::newRow("no network") << true << QStringList{"none"} << false;
}

void TestDownloadState::wifiOnlyBlocksOnlyOnMobileData() {
  QFETCH(bool, wifiOnly);
  QFETCH(QStringList, kinds);
  QFETCH(bool, blocked);
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->setDownloadOnWifiOnly(wifiOnly));
  // This is the monitor the provider's own check reads, so the kinds of the row go here and not
  // into connectivity_.
  ConnectivityMonitor::instance()->setKinds(kinds);
  connectivity_.setKinds({QStringLiteral("mobile")});  // no transfer starts
  FakePlexServer& fake = farm_->fake(0);
  fake.addItem(FakePlexServer::movie(QStringLiteral("61"), QStringLiteral("Film")));
  DownloadProvider& provider = loadProvider();
  QSignalSpy changed(&provider, &DownloadProvider::changed);
  PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie(QStringLiteral("61"), QStringLiteral("Film")))
                           .withServer(server(), std::nullopt);
  // runTask keeps an exception in the outcome instead of throwing it, so one call serves both the
  // blocked and the allowed rows. It gives up after ten seconds, which the check of done reports.
  auto outcome = runTask(provider.queueDownload(movie, farm_->manager().getClient(server())), 10000);
  QVERIFY(outcome.done);
  if (blocked) {
    QVERIFY(outcome.error);
    QVERIFY_THROWS_EXCEPTION(CellularDownloadBlockedException, std::rethrow_exception(outcome.error));
    QCOMPARE(changed.count(), 0);  // the views never saw it queueing
    // Blocking has to come before anything is written, so no row may be left behind.
    QVERIFY(db().downloadedMedia().select().isEmpty());
  } else {
    QVERIFY(outcome.ok());
    QCOMPARE(db().downloadedMedia().select().size(), 1);
  }
  // The shared monitor outlives this row and cleanup does not touch it, so it goes back to
  // ethernet here.
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
}

void TestDownloadState::deletingASeasonForgetsItsCount() {
  nlohmann::json season = FakePlexServer::season(QStringLiteral("70"), QStringLiteral("7"), 1);
  season["leafCount"] = 2;
  storeRecord(server(), season);
  wait(farm_->env().prefs->setInt("episode_count_" + server() + ":70", 2));
  // Only one of the two counted episodes is stored, so the total of 2 checked below cannot come
  // from counting the rows.
  storeEpisode(server(), QStringLiteral("71"), QStringLiteral("70"), QStringLiteral("7"), DownloadStatus::completed);
  DownloadProvider& provider = loadProvider();
  QCOMPARE(provider.totalEpisodeCount(server() + ":70"), std::optional<int>(2));
  wait(provider.deleteDownload(server() + ":70"));
  QCOMPARE(provider.totalEpisodeCount(server() + ":70"), std::nullopt);
  QVERIFY(!farm_->env().prefs->containsKey("episode_count_" + server() + ":70"));
  QVERIFY(db().downloadedMedia().select().isEmpty());
  // Deleting the season has to take its episodes out of the provider's state too, not just out of
  // the database.
  QVERIFY(!provider.getProgress(server() + ":71"));
  // The progress of the deletion itself is dropped once it is over, so the views do not keep
  // showing a deletion.
  QVERIFY(!provider.getDeletionProgress(server() + ":70"));
}

void TestDownloadState::deletingAShowForgetsEveryCount_data() {
  QTest::addColumn<bool>("cached");
  // The show's and seasons' records cached (held by the state), or gone from the cache: the
  // stored counts go either way.
  QTest::newRow("records held") << true;
  QTest::newRow("records not cached") << false;
}

void TestDownloadState::deletingAShowForgetsEveryCount() {
  QFETCH(bool, cached);
  // A show queued whole stored its own count and one per season; another show's count and the
  // same show on another server stay.
  if (cached) {
    storeRecord(server(), FakePlexServer::show(QStringLiteral("8"), QStringLiteral("Show")));
    storeRecord(server(), FakePlexServer::season(QStringLiteral("81"), QStringLiteral("8"), 1));
    storeRecord(server(), FakePlexServer::season(QStringLiteral("82"), QStringLiteral("8"), 2));
  }
  storeEpisode(server(), QStringLiteral("811"), QStringLiteral("81"), QStringLiteral("8"), DownloadStatus::completed);
  storeEpisode(server(), QStringLiteral("821"), QStringLiteral("82"), QStringLiteral("8"), DownloadStatus::completed);
  PreferencesStore& prefs = *farm_->env().prefs;
  // The show and both of its seasons. In the uncached rows only the two episode rows link the
  // seasons 81 and 82 to show 8.
  const QStringList gone{server() + ":8", server() + ":81", server() + ":82"};
  // Another show on the same server, and the same keys on another server. They catch a deletion
  // that matches too widely, for instance by rating key without the server.
  const QStringList kept{server() + ":9", QStringLiteral("other:8"), QStringLiteral("other:81")};
  for (const QString& key : gone + kept) wait(prefs.setInt("episode_count_" + key, 2));
  DownloadProvider& provider = loadProvider();
  // Makes sure the counts really were loaded, so that their absence after the deletion means
  // something.
  for (const QString& key : gone) QCOMPARE(provider.totalEpisodeCount(key), std::optional<int>(2));

  wait(provider.deleteDownload(server() + ":8"));
  // Both places are checked: a count left in the preferences would return at the next start, one
  // left in memory would be shown until then.
  for (const QString& key : gone) {
    QVERIFY2(!prefs.containsKey("episode_count_" + key), qPrintable(key));
    QCOMPARE(provider.totalEpisodeCount(key), std::nullopt);
  }
  for (const QString& key : kept) QCOMPARE(provider.totalEpisodeCount(key), std::optional<int>(2));
  QVERIFY(prefs.containsKey("episode_count_other:81"));
  if (cached) {
    QVERIFY(db().downloadedMedia().select().isEmpty());
    QVERIFY(!provider.getProgress(server() + ":811"));
  }
}

void TestDownloadState::deletingWhileOthersAreQueued() {
  // A season (held between other records) is deleted while the user queues many shows: the
  // state takes their records in the middle of the deletion. Its episodes still leave the state
  // with it, and the records queued meanwhile stay.
  FakePlexServer& fake = farm_->fake(0);
  // Episode 90 is stored before the season's record and 92 and 93 after it, so that the season
  // lies between its episodes.
  storeEpisode(server(), QStringLiteral("90"), QStringLiteral("91"), QStringLiteral("9"), DownloadStatus::completed);
  nlohmann::json season = FakePlexServer::season(QStringLiteral("91"), QStringLiteral("9"), 1);
  season["leafCount"] = 3;
  storeRecord(server(), season);
  for (const char* key : {"92", "93"})
    storeEpisode(server(), QString::fromLatin1(key), QStringLiteral("91"), QStringLiteral("9"),
                 DownloadStatus::completed);
  // An episode of another season of the same show; it shows that the deletion stops at season 91.
  storeEpisode(server(), QStringLiteral("95"), QStringLiteral("96"), QStringLiteral("9"), DownloadStatus::completed);
  DownloadProvider& provider = loadProvider();
  QVERIFY(provider.getMetadata(server() + ":91"));
  // The season must not be the last entry held, otherwise nothing would follow it and the case
  // would not be the one meant here.
  QVERIFY(provider.metadata().keys().indexOf(server() + ":91") < provider.metadata().keys().size() - 1);

  std::shared_ptr<PlexClient> client = farm_->manager().getClient(server());
  // Holds the outcome of each queueing task, so that the test can wait for all of them before it
  // looks at the state.
  std::vector<std::shared_ptr<TaskOutcome<int>>> queueing;
  // Declared after the variables the handler captures, so it is destroyed before them. That cuts
  // the connection while they are still alive.
  QObject context;
  // The deletion's own progress signal is the hook that places the queueing in the middle of it;
  // calling queueDownload before or after deleteDownload would not overlap in the same way.
  connect(manager_.get(), &DownloadManagerService::deletionProgressChanged, &context, [&](const DeletionProgress&) {
    // The deletion can signal more than once; only the first time starts the shows.
    if (!queueing.empty()) return;
    for (int i = 0; i < 64; ++i) {
      const QString key = QString::number(1000 + i);
      fake.addItem(FakePlexServer::show(key, QStringLiteral("Queued %1").arg(i)));
      // A show without children queues no episode and needs no transfer, but its record still
      // enters the provider's state, which is all this test needs.
      fake.setChildren(key, nlohmann::json::array());
      PlexMetadata show = PlexMetadata::fromJson(FakePlexServer::show(key, QStringLiteral("Queued %1").arg(i)))
                              .withServer(server(), std::nullopt);
      queueing.push_back(startTask(provider.queueDownload(show, client)));
    }
  });
  wait(provider.deleteDownload(server() + ":91"));
  // Zero here would mean that the signal never came and that nothing was queued during the
  // deletion, which would make the checks below worthless.
  QCOMPARE(queueing.size(), size_t(64));
  // The deletion may end before the queueing does, so each task is waited for.
  for (const auto& task : queueing) QTRY_VERIFY(task->done);

  QVERIFY(!provider.getMetadata(server() + ":91"));
  for (const char* key : {"90", "92", "93"}) {
    QVERIFY2(!provider.getProgress(server() + ":" + key), key);
    QVERIFY2(!provider.getMetadata(server() + ":" + key), key);
  }
  QVERIFY(provider.getProgress(server() + ":95"));  // another season of the show
  // The first and last of the 64 shows, with keys 1000 and 1063, stand for the whole batch.
  QVERIFY(provider.getMetadata(server() + ":1000"));
  QVERIFY(provider.getMetadata(server() + ":1063"));
}

// Runs the tests under a QCoreApplication, without a display; the sockets, tasks and waits need
// its event loop. The include below brings in the moc output, which a Q_OBJECT class defined in a
// .cpp file needs.
QTEST_GUILESS_MAIN(TestDownloadState)
#include "test_download_state.moc"
