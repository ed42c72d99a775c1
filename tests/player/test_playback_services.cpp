// The services around playback: what to play for an item (stream, downloaded copy, the
// server's subtitle files) and the progress reports to a fake server or, offline, into the
// SQLite queue. Time is a manual clock; the player is the real handle on a scripted host,
// fed the values libmpv would report.
#include "database/app_database.h"
#include "fake_plex_server.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "mpv/player_native.h"
#include "player_test_host.h"
#include "services/download_storage_service.h"
#include "services/multi_server_manager.h"
#include "services/offline_watch_sync_service.h"
#include "services/playback_initialization_service.h"
#include "services/playback_progress_tracker.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "utils/global_key.h"
#include "utils/watch_state_notifier.h"
#include "wait_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using player_testing::ScriptedPlayerHost;
using testing_support::FakePlexServer;
using testing_support::ManualClock;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("tok-play-77");
const QString kServerId = QStringLiteral("srv-play");

}  // namespace

// Each test builds its own client, scripted player and service or tracker on the fakes that init
// makes. The progress tests move time by hand through clock_ and then look at what reached the
// fake server or the queue; the playback start tests compare the address and tracks chosen for an
// item.
class TestPlaybackServices : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  // Progress
  void playingIsReportedEveryTick();
  void pausedIsReportedEverySixthTick();
  void failuresBackOffAndASuccessResets();
  void duePausedReportDuringBackOffIsSwallowed();
  void stoppedReportNotifiesOnlyPastZero();
  void offlineProgressLandsInTheQueue();
  void offlineItemWithoutServerIsNotQueued();

  // Playback start
  void streamsWithTheServersSubtitleFiles();
  void subtitleKeysOffTheServerGetNoToken_data();
  void subtitleKeysOffTheServerGetNoToken();
  void answerWithoutAddressFails();
  void downloadedCopyPlaysOnlyForItsVersion();
  void downloadedCopyWithoutServerPlaysAlone();
  void missingOrUnfinishedDownloadStreams();

 private:
  std::unique_ptr<PlexClient> client(const QString& baseUrl = {});
  // A round trip through the client: any report it sent before has reached the fake by then.
  static void flush(PlexClient& c) { QVERIFY(wait(c.isHealthy())); }
  // Advances the clock `seconds` in ten-second ticks, flushing after each; the timeline reports
  // that arrived, as "state@second" counted from the call.
  void advanceInTicks(PlexClient& c, int seconds, QStringList& reports);
  // A player that reports `playing`, at `position` of `duration` (seconds).
  std::unique_ptr<PlayerNative> player(bool playing, double position, double duration);
  QList<testing_support::HttpRequest> timeline() const { return server_->requestsTo("/:/timeline"); }
  QStringList timelineStates() const {
    QStringList states;
    for (const auto& r : timeline()) states << r.query().queryItemValue("state");
    return states;
  }
  // The server id and rating key together form the global key "srv-play:42", under which downloads
  // and queued progress are stored.
  PlexMetadata movie() const {
    PlexMetadata m;
    m.ratingKey = "42";
    m.key = "/library/metadata/42";
    m.type = "movie";
    m.title = "Clip";
    m.serverId = kServerId;
    return m;
  }
  // Without a path, the row is stored with no video file path, as for a download that has no file
  // to point to.
  void addDownload(const QString& ratingKey, qint64 status, const std::optional<QString>& path);

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppDatabase> database_;
  std::unique_ptr<FakePlexServer> server_;
  std::unique_ptr<ScriptedPlayerHost> host_;
  // One clock serves the whole class and is not set back between tests, so times have to be
  // measured from a starting point, as advanceInTicks does.
  ManualClock clock_;
};

// The cache is initialized again for each test because the database it was given before is
// destroyed in cleanup. Clearing the log matters as much: logged() would otherwise find a message
// that an earlier test left behind.
void TestPlaybackServices::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  database_ = std::make_unique<AppDatabase>(dir_->path(), dir_->path());
  PlexApiCache::initialize(*database_);
  server_ = std::make_unique<FakePlexServer>(kToken);
  QVERIFY(server_->start());
  host_ = std::make_unique<ScriptedPlayerHost>();
  MemoryLogOutput::clearLogs();
}

// The database goes before the directory, so that its file is closed by the time the directory is
// removed.
void TestPlaybackServices::cleanup() {
  host_.reset();
  server_.reset();
  database_.reset();
  dir_.reset();
}

std::unique_ptr<PlexClient> TestPlaybackServices::client(const QString& baseUrl) {
  PlexConfig config;
  config.baseUrl = baseUrl.isEmpty() ? server_->baseUrl() : baseUrl;
  config.token = kToken;
  config.clientIdentifier = "client-play";
  config.version = "1.0.0";
  return std::make_unique<PlexClient>(config, nullptr, QStringList{}, kServerId, "Fake");
}

// The values go in as property changes under libmpv's names, so "pause" is the opposite of
// `playing`, and times are in seconds. A duration of 0 stands for one not yet known.
std::unique_ptr<PlayerNative> TestPlaybackServices::player(bool playing, double position, double duration) {
  auto p = std::make_unique<PlayerNative>(host_->messenger(), &clock_);
  p->handlePropertyChange("pause", !playing);
  p->handlePropertyChange("time-pos", position);
  p->handlePropertyChange("duration", duration);
  return p;
}

void TestPlaybackServices::addDownload(const QString& ratingKey, qint64 status, const std::optional<QString>& path) {
  auto row = DownloadedMediaCompanion::insert(kServerId, ratingKey, buildGlobalKey(kServerId, ratingKey), "movie",
                                              status);
  if (path) row.videoFilePath = *path;
  database_->downloadedMedia().insert(row);
}

// ---------------------------------------------------------------------------------------
// Progress

void TestPlaybackServices::playingIsReportedEveryTick() {
  // The four expected reports show that startTracking sends one at once and the timer then sends
  // one each ten seconds. Positions are sent in milliseconds: 12.5 s becomes 12500.
  auto c = client();
  auto p = player(true, 12.5, 100);
  PlaybackProgressTracker tracker(c.get(), movie(), p.get(), false, nullptr, &clock_);
  tracker.startTracking();
  QStringList reports;
  advanceInTicks(*c, 30, reports);
  clock_.advance(5s);  // 35 s in all: no fifth report
  flush(*c);
  QCOMPARE(reports, (QStringList{"playing@0", "playing@10", "playing@20", "playing@30"}));
  QCOMPARE(timeline().size(), 4);
  const QUrlQuery query = timeline().first().query();
  QCOMPARE(query.queryItemValue("ratingKey"), QString("42"));
  // Full decoding turns a slash sent as %2F back into "/", so the comparison does not depend on
  // how the client encoded the key.
  QCOMPARE(query.queryItemValue("key", QUrl::FullyDecoded), QString("/library/metadata/42"));
  QCOMPARE(query.queryItemValue("time"), QString("12500"));
  QCOMPARE(query.queryItemValue("duration"), QString("100000"));
  QCOMPARE(timeline().first().method, QByteArray("POST"));

  tracker.startTracking();  // a second start only warns
  QVERIFY(logged("Progress tracking already started"));
  tracker.stopTracking();
  // No timer is left after one stop, although startTracking ran twice: the second call must not
  // have started another timer.
  QCOMPARE(clock_.activeTimers(), 0);
}

// Reports are stamped when they arrive, not when they are sent. That is exact only because the
// clock stands still during each flush: a report sent at second 20 has arrived before the clock
// moves to 30. Seconds beyond the last full ten are not advanced.
void TestPlaybackServices::advanceInTicks(PlexClient& c, int seconds, QStringList& reports) {
  const qint64 start = clock_.nowMs();
  // The handler holds references to the local start time and to the caller's list, so it must be
  // disconnected before this method returns.
  const QMetaObject::Connection seen = connect(
      &server_->http(), &testing_support::FakeHttpServer::requestReceived, this,
      [&](const testing_support::HttpRequest& r) {
        if (r.path() == QLatin1String("/:/timeline"))
          reports << QStringLiteral("%1@%2").arg(r.query().queryItemValue("state")).arg((clock_.nowMs() - start) / 1000);
      });
  // This first flush collects the report that startTracking may have sent before the call; it is
  // recorded as second 0.
  flush(c);
  // A failed check inside flush returns from flush alone, so the loop has to ask whether the test
  // has failed.
  for (int elapsed = 10; elapsed <= seconds && !QTest::currentTestFailed(); elapsed += 10) {
    clock_.advance(10s);
    flush(c);
  }
  disconnect(seen);
}

void TestPlaybackServices::pausedIsReportedEverySixthTick() {
  auto c = client();
  auto p = player(false, 30, 100);
  PlaybackProgressTracker tracker(c.get(), movie(), p.get(), false, nullptr, &clock_);
  tracker.startTracking();
  QStringList reports;
  // Thirteen ticks pass, and the sixth and twelfth report. Unlike the playing case there is no
  // report at second 0: starting while paused sends nothing.
  advanceInTicks(*c, 130, reports);
  QCOMPARE(reports, (QStringList{"paused@60", "paused@120"}));
}

void TestPlaybackServices::failuresBackOffAndASuccessResets() {
  auto c = client();
  auto p = player(true, 5, 100);
  PlaybackProgressTracker tracker(c.get(), movie(), p.get(), false, nullptr, &clock_);
  server_->answerAll(500);
  tracker.startTracking();  // report 1 fails: skip 1
  // The answer arrives asynchronously. The failure must be counted before the clock moves, or tick
  // 1 would come before the skip is set.
  QTRY_COMPARE(tracker.consecutiveFailures(), 1);
  QCOMPARE(tracker.ticksToSkip(), 1);
  // Ticks that report, given the skips 1, 2, 4, 6, 6: ticks 2, 5, 10, 17 and 24.
  const QList<int> reportingTicks = {2, 5, 10, 17, 24};
  const QList<int> skipsAfter = {2, 4, 6, 6, 6};
  // Counts the reports sent so far. While the server answers with errors this is also the number
  // of consecutive failures, so one variable checks both.
  int sent = 1;
  // For example, the failure at tick 5 is the third and sets a skip of 4: ticks 6 to 9 stay silent
  // and tick 10 reports. The skip stops growing at 6, which gives the equal gaps from 10 to 17 and
  // from 17 to 24.
  for (int tick = 1; tick <= 24; ++tick) {
    clock_.advance(10s);
    const int at = reportingTicks.indexOf(tick);
    if (at >= 0) {
      ++sent;
      QTRY_COMPARE(tracker.consecutiveFailures(), sent);
      QCOMPARE(tracker.ticksToSkip(), skipsAfter[at]);
    }
    QTRY_COMPARE(timeline().size(), sent);
  }
  QVERIFY(logged("Progress update failed (3 consecutive), skipping next 4 tick(s)"));

  // A report of the screen goes out even while skipping; its success ends the back-off.
  server_->serve();
  // Six ticks are still to be skipped here, so this report can go out only if a direct call does
  // not look at the skip count.
  wait(tracker.sendProgress("paused"));
  QCOMPARE(timeline().size(), sent + 1);
  QCOMPARE(tracker.consecutiveFailures(), 0);
  QCOMPARE(tracker.ticksToSkip(), 0);
  QVERIFY(logged("Progress update succeeded after 6 consecutive failure(s), resetting backoff"));
  // The very next tick reports again, which shows that the old skip of 6 no longer applies.
  clock_.advance(10s);
  QTRY_COMPARE(timeline().size(), sent + 2);
}

void TestPlaybackServices::duePausedReportDuringBackOffIsSwallowed() {
  auto c = client();
  auto p = player(true, 5, 100);
  PlaybackProgressTracker tracker(c.get(), movie(), p.get(), false, nullptr, &clock_);
  server_->answerAll(500);
  tracker.startTracking();
  // The first report must have failed before the server is told to serve again; otherwise it could
  // succeed and no skip would be pending.
  QTRY_COMPARE(tracker.ticksToSkip(), 1);
  p->handlePropertyChange("pause", true);
  server_->serve();
  // The sixth paused tick falls due and is skipped; the idle count restarts, so the next report
  // comes six ticks later.
  QStringList reports;
  // The skip of 1 is still unused at the sixth paused tick, so the five ticks before it, on which
  // no report was due, did not consume it. Had they done so, a report would have come at second
  // 60. The count starts over there, and the twelfth tick reports at second 120.
  advanceInTicks(*c, 120, reports);
  QCOMPARE(reports, QStringList{"paused@120"});
  QCOMPARE(tracker.ticksToSkip(), 0);
}

void TestPlaybackServices::stoppedReportNotifiesOnlyPastZero() {
  auto c = client();
  QSignalSpy events(&WatchStateNotifier::instance(), &WatchStateNotifier::stream);
  auto atStart = player(false, 0, 100);
  PlaybackProgressTracker first(c.get(), movie(), atStart.get(), false, nullptr, &clock_);
  // At position 0 the server is still told about the stop, but the application gets no watch state
  // event, since no progress was made.
  wait(first.sendProgress("stopped"));
  QCOMPARE(timelineStates(), QStringList{"stopped"});
  // Gives an event that was posted rather than sent directly the chance to arrive before the test
  // claims there was none.
  QCoreApplication::processEvents();
  QCOMPARE(events.size(), 0);

  auto later = player(false, 61, 100);
  PlaybackProgressTracker second(c.get(), movie(), later.get(), false, nullptr, &clock_);
  wait(second.sendProgress("stopped"));
  QTRY_COMPARE(events.size(), 1);
  QCOMPARE(events[0][0].value<WatchStateEvent>().changeType, WatchStateChangeType::progressUpdate);
  QCOMPARE(timeline().last().query().queryItemValue("time"), QString("61000"));

  // Duration unknown: nothing at all, not even "stopped".
  auto unknown = player(true, 3, 0);
  PlaybackProgressTracker third(c.get(), movie(), unknown.get(), false, nullptr, &clock_);
  wait(third.sendProgress("stopped"));
  // Still the two reports from before: the third tracker sent none.
  QCOMPARE(timeline().size(), 2);
}

void TestPlaybackServices::offlineProgressLandsInTheQueue() {
  MultiServerManager servers;
  OfflineWatchSyncService queue(*database_, servers);
  QSignalSpy changed(&queue, &OfflineWatchSyncService::changed);
  auto p = player(true, 30, 100);
  // Offline, the tracker takes no client and gets the queue instead.
  PlaybackProgressTracker tracker(nullptr, movie(), p.get(), true, &queue, &clock_);
  tracker.startTracking();
  clock_.advance(10s);
  p->handlePropertyChange("time-pos", 95.0);
  wait(tracker.sendProgress("stopped"));
  // The three changes are the report at the start, the one at the ten-second tick and the direct
  // "stopped".
  QCOMPARE(changed.size(), 3);
  QVERIFY(logged("Offline progress queued: 95s / 100s (95.0%)"));
  QVERIFY(logged("Queued offline progress: srv-play:42 at 95s / 100s (95.0%)"));
  QCOMPARE(timeline().size(), 0);

  // One pending row per item, kept in the file.
  database_.reset();
  database_ = std::make_unique<AppDatabase>(dir_->path(), dir_->path());
  const auto rows = database_->getPendingWatchActions();
  // The three reports ended up in one row that holds the last position, 95 of 100 seconds. That is
  // far enough to mark the item as watched.
  QCOMPARE(rows.size(), 1);
  QCOMPARE(rows[0].actionType, QString("progress"));
  QCOMPARE(rows[0].viewOffset, std::optional<qint64>(95000));
  QCOMPARE(rows[0].duration, std::optional<qint64>(100000));
  QVERIFY(rows[0].shouldMarkWatched);
  QCOMPARE(rows[0].globalKey, QString("srv-play:42"));
}

void TestPlaybackServices::offlineItemWithoutServerIsNotQueued() {
  MultiServerManager servers;
  OfflineWatchSyncService queue(*database_, servers);
  QSignalSpy events(&WatchStateNotifier::instance(), &WatchStateNotifier::stream);
  PlexMetadata item = movie();
  // Without a server id there is no global key to queue the progress under.
  item.serverId.reset();
  auto p = player(false, 40, 100);
  PlaybackProgressTracker tracker(nullptr, item, p.get(), true, &queue, &clock_);
  wait(tracker.sendProgress("stopped"));
  QVERIFY(logged("Cannot queue offline progress: serverId is null"));
  QVERIFY(database_->getPendingWatchActions().isEmpty());
  // The watch state event is sent even though nothing could be queued, so screens can still follow
  // the position.
  QTRY_COMPARE(events.size(), 1);
}

// ---------------------------------------------------------------------------------------
// Playback start

void TestPlaybackServices::streamsWithTheServersSubtitleFiles() {
  // Three kinds of subtitle stream: one with a key and a language, one with a key but no language,
  // and one without a key of its own. A key means that the server offers the track as a separate
  // file; the last kind is inside the video and must not be listed as external.
  nlohmann::json external = FakePlexServer::subtitleStream(9, "de");
  external["key"] = "/library/streams/9";
  external["codec"] = "subrip";
  nlohmann::json bare = {{"id", 10}, {"streamType", 3}, {"codec", "ass"}, {"key", "/library/streams/10"}};
  nlohmann::json embedded = FakePlexServer::subtitleStream(11, "en");
  nlohmann::json item = FakePlexServer::movie("42", "Clip");
  item["Media"] = nlohmann::json::array(
      {FakePlexServer::media(1, 77, nlohmann::json::array({FakePlexServer::audioStream(5, "en", true), external, bare,
                                                          embedded}))});
  server_->addItem(item);
  auto c = client();
  PlaybackInitializationService service(*c, *database_);
  const PlaybackInitializationResult result = wait(service.getPlaybackData(movie(), 0));
  QCOMPARE(result.videoUrl, server_->baseUrl() + "/library/parts/77/file.mkv?X-Plex-Token=" + kToken);
  QCOMPARE(result.availableVersions.size(), 1);
  QVERIFY(result.mediaInfo);
  QCOMPARE(result.externalSubtitles.size(), 2);
  // The file extension comes from the codec, "subrip" giving .srt, and is added to the stream's
  // key. The token goes into the address because the player fetches the file itself.
  const QString address = server_->baseUrl() + "/library/streams/9.srt?X-Plex-Token=" + kToken;
  const SubtitleTrack first = result.externalSubtitles[0];
  QCOMPARE(first.id, "external:" + address);
  QCOMPARE(first.externalFilename, std::optional<QString>(address));
  QCOMPARE(first.title, std::optional<QString>("de (SRT)"));
  QCOMPARE(first.language, std::optional<QString>("de"));
  QVERIFY(first.isExternal);
  // With no language to show, the title falls back to the stream's id.
  QCOMPARE(result.externalSubtitles[1].title, std::optional<QString>("Track 10"));
  QVERIFY(result.externalSubtitles[1].externalFilename->contains("/library/streams/10.ass?"));
  QVERIFY(logged("Found 2 external subtitle track(s)"));
}

void TestPlaybackServices::subtitleKeysOffTheServerGetNoToken_data() {
  QTest::addColumn<QString>("key");
  QTest::newRow("another host") << "//evil.example/steal";
  QTest::newRow("backslash host") << "/\\evil.example/steal";
  QTest::newRow("full address") << "http://evil.example/steal";
  QTest::newRow("user info") << "@evil.example/steal";
  QTest::newRow("port change") << ":1/steal";
}

void TestPlaybackServices::subtitleKeysOffTheServerGetNoToken() {
  QFETCH(QString, key);
  auto c = client();
  PlexMediaInfo info;
  PlexSubtitleTrack stream;
  stream.id = 3;
  stream.key = key;
  info.subtitleTracks << stream;
  const QList<SubtitleTrack> tracks = PlaybackInitializationService::buildExternalSubtitles(*c, info);
  // The track is dropped with a log message and no exception, so one bad key does not keep the
  // item from playing.
  QVERIFY(tracks.isEmpty());
  QVERIFY(logged("Failed to add external subtitle track 3"));
}

void TestPlaybackServices::answerWithoutAddressFails() {
  auto c = client();
  PlaybackInitializationService service(*c, *database_);
  // The item is unknown to the server: no address.
  auto outcome = runTask(service.getPlaybackData(movie(), 0), 15000);
  // The error has to be checked first: rethrowing an empty exception pointer is undefined
  // behaviour.
  QVERIFY(outcome.done && outcome.error);
  try {
    std::rethrow_exception(outcome.error);
  } catch (const PlaybackException& e) {
    QCOMPARE(e.message(), QString("File information not available"));
  }
}

void TestPlaybackServices::downloadedCopyPlaysOnlyForItsVersion() {
  // The name holds "%41", which is "A" in percent-encoding. If the path were passed through a URL
  // on the way, it would come out as "Clip A.mkv" and the comparison below would fail.
  const QString file = QDir(dir_->path()).filePath("Clip %41.mkv");
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  addDownload("42", 3, file);
  nlohmann::json item = FakePlexServer::movie("42", "Clip");
  item["Media"] = nlohmann::json::array({FakePlexServer::media(1, 77), FakePlexServer::media(2, 78)});
  server_->addItem(item);
  auto c = client();
  PlaybackInitializationService service(*c, *database_);

  // The download row names no version and counts for version 0. The media information still comes
  // from the server, so the local copy plays with the full list of versions.
  const auto local = wait(service.getPlaybackData(movie(), 0));
  QCOMPARE(local.videoUrl, file);  // the plain path, as libmpv takes it
  QCOMPARE(local.availableVersions.size(), 2);
  QVERIFY(local.mediaInfo);
  QVERIFY(logged("Using offline playback for 42"));

  // Version 1 has no local copy, so its own part, 78, is streamed.
  const auto other = wait(service.getPlaybackData(movie(), 1));
  QCOMPARE(other.videoUrl, server_->baseUrl() + "/library/parts/78/file.mkv?X-Plex-Token=" + kToken);
}

void TestPlaybackServices::downloadedCopyWithoutServerPlaysAlone() {
  const QString file = QDir(dir_->path()).filePath("clip.mkv");
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  addDownload("42", 3, file);
  auto c = client();
  // From here the server cannot be reached. The local file must still be returned, with the parts
  // that depend on the server left empty instead of an exception.
  server_->refuse();
  PlaybackInitializationService service(*c, *database_);
  const auto result = wait(service.getPlaybackData(movie(), 0));
  QCOMPARE(result.videoUrl, file);
  QVERIFY(result.availableVersions.isEmpty());
  QVERIFY(!result.mediaInfo);
  QVERIFY(result.externalSubtitles.isEmpty());

  // A "content://" path is taken without looking for a file.
  addDownload("43", 3, QString("content://media/7"));
  QCOMPARE(service.getOfflineVideoPath(kServerId, "43"), std::optional<QString>("content://media/7"));
}

void TestPlaybackServices::missingOrUnfinishedDownloadStreams() {
  // Three rows that must not count as a playable copy: a file that no longer exists, a download
  // with another status, and a row without a path.
  addDownload("42", 3, QDir(dir_->path()).filePath("gone.mkv"));
  addDownload("44", 1, QDir(dir_->path()).filePath("partial.mkv"));
  addDownload("45", 3, std::nullopt);
  server_->addItem(FakePlexServer::movie("42", "Clip"));
  auto c = client();
  PlaybackInitializationService service(*c, *database_);
  const auto result = wait(service.getPlaybackData(movie(), 0));
  QVERIFY(result.videoUrl.startsWith(server_->baseUrl()));
  QVERIFY(logged("Offline video file not found: " + QDir(dir_->path()).filePath("gone.mkv")));
  // These two are checked through the lookup alone, since it is what decides between the local
  // copy and the stream.
  QCOMPARE(service.getOfflineVideoPath(kServerId, "44"), std::nullopt);
  QCOMPARE(service.getOfflineVideoPath(kServerId, "45"), std::nullopt);
  // A failing query counts as no copy.
  database_->execute("DROP TABLE downloaded_media");
  // The failed query is logged and treated as "no copy", so a database error leads to streaming
  // and does not stop playback. This check stays last because the table is gone afterwards.
  QCOMPARE(service.getOfflineVideoPath(kServerId, "42"), std::nullopt);
  QVERIFY(logged("Error checking offline video path"));
}

QTEST_MAIN(TestPlaybackServices)
#include "test_playback_services.moc"
