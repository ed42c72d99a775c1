// The download engine: the storage layout (exact paths, hostile names, ids and extensions),
// the records and queue queries, and the worker and transfer against a loopback media server
// that serves real bytes (with and without a length, paced by the test, cut off, refused),
// deletion, and recovery after the program was killed in the middle of a transfer.
#include "database/app_database.h"
#include "models/download_models.h"
#include "services/connectivity_monitor.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"

#include "download_fixture.h"
#include "fake_plex_server.h"
#include "manual_clock.h"
#include "wait_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

using namespace testing_support;
using namespace download_testing;

namespace {

// Runs the event loop through wait() until the coroutine hands over the settings singleton, then
// dereferences it. Every caller in the process gets the same object, so a changed setting outlasts
// the test that changed it unless cleanup() puts it back.
SettingsService& settings() { return *wait(SettingsService::getInstance()); }

QString base() { return DownloadStorageService::baseFolder(); }
// Joined by hand instead of being asked from the storage service, so the expected paths do not
// depend on the getters they are compared with. It names the default folder only; a test that sets
// a custom download folder builds its paths itself.
QString root() { return base() + QStringLiteral("/downloads"); }

// Repeatable filler whose values run from seed to seed + 22. The i / 4096 term shifts the pattern
// by one in each 4 KiB block, so a lost, doubled or swapped block shows in a comparison: with seed
// 'a', byte 0 is 'a', byte 1 is 'h', and byte 4096 is 'p', where the unshifted pattern would give
// 'o'. Bodies of the same length with seeds 'a' and 'b' differ at every position.
QByteArray bytes(qint64 size, char seed = 'a') {
  QByteArray out(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) out[i] = char(seed + (i * 7 + i / 4096) % 23);
  return out;
}

// A file that cannot be opened gives an empty array, which looks the same as an empty file.
// Comparisons therefore need expected content that is not empty, or a missing file would pass.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, because QFile does not create them, and replaces whatever the
// file held. The data is flushed when the QFile goes out of scope at the end. A failed QVERIFY
// leaves only this helper: the failure is recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// Every ".part" file under a folder.
QStringList partFiles(const QString& folder) {
  QStringList out;
  // QDir::Hidden is needed because a partial file whose name starts with a dot would otherwise be
  // missed. A folder that does not exist gives an empty list, the same answer as a folder without
  // partial files.
  QDirIterator it(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// The server id is set after parsing, since the tests find rows by "<server id>:<rating key>": an
// item with rating key 100 and the default server becomes "srvA:100". Passing another id makes the
// same JSON count as an item of a second server.
PlexMetadata metadataOf(const nlohmann::json& item, const QString& serverId = kServerId) {
  PlexMetadata m = PlexMetadata::fromJson(item);
  m.serverId = serverId;
  return m;
}

// A streamed body: with a length unless said otherwise, sent at once unless paced.
StreamedBody stream(const QByteArray& body, bool withLength = true, bool paced = false, int status = 200,
                    qint64 dropAfter = -1) {
  StreamedBody out;
  out.body = body;
  out.withLength = withLength;
  out.paced = paced;
  out.status = status;
  // The default of -1 is what the tests with whole bodies use. The dropped connection test passes
  // 64 * 1024 to have its 200 KiB body cut short.
  out.dropAfter = dropAfter;
  return out;
}

// The path under which the video of the first media's first part is served and looked up in the
// request log. The item must have both levels, as the const operator[] of the JSON library does
// not handle a missing key; an item without "Media" must not be passed here.
QString partPathOf(const nlohmann::json& item) {
  return QString::fromStdString(item["Media"][0]["Part"][0]["key"].get<std::string>());
}

}  // namespace

// Each test gets its own database, media server, client, clock and manager from init(). The
// storage service, the settings and the API cache are singletons that all tests share. A typical
// test serves an item, queues it through the manager, holds the transfer at a chosen byte with a
// paced stream, and then compares the database row, the files on disk and the recorded signals.
class TestDownloadEngine : public QObject {
  Q_OBJECT

 private:
  // Holds the database files. The restart test also passes this path to its helper process, so
  // that both processes work on the same database.
  std::unique_ptr<QTemporaryDir> dir_;
  // The manager and the API cache are given this object by reference, so the manager has to be
  // destroyed before it.
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<FakePlexServer> plex_;
  std::shared_ptr<PlexClient> client_;
  // Time moves only when a test advances it, which makes the progress gate and the retry delay
  // exact. The manager gets a plain pointer to it, as it does to connectivity_, so both must
  // outlive the manager.
  std::unique_ptr<ManualClock> clock_;
  std::unique_ptr<ConnectivityMonitor> connectivity_;
  std::unique_ptr<DownloadManagerService> manager_;
  // Records the manager's progress signals from the end of init() on. Tests clear it midway when
  // they want to judge only what comes afterwards.
  std::unique_ptr<QSignalSpy> events_;

  DownloadStorageService& storage() { return DownloadStorageService::instance(); }

  // Serves a movie (or episode) item with its video at its part path.
  nlohmann::json serveItem(nlohmann::json item, const StreamedBody& video) {
    // Registers both halves a download needs, the metadata and the bytes. The token is set on a
    // copy of the body, so a video request without the right token is not served. Tests call this
    // again with the same item to change what the next attempt receives, for example a whole body
    // after one that was cut.
    plex_->addItem(item);
    StreamedBody body = video;
    body.requiredToken = kToken;
    plex_->http().routeStream(partPathOf(item), body);
    return item;
  }

  // Unpacks the first argument of each recorded signal, in the order they were emitted. It builds
  // a new list on every call, so an index stays meaningful only while no further signal arrives.
  QList<DownloadProgress> progressEvents() const {
    QList<DownloadProgress> out;
    for (const QList<QVariant>& args : *events_) out << args.at(0).value<DownloadProgress>();
    return out;
  }
  QList<DownloadProgress> videoEvents() const {
    QList<DownloadProgress> out;
    // currentFile is optional, and an empty optional is unequal to any text, so events about the
    // item as a whole are left out.
    for (const DownloadProgress& e : progressEvents())
      if (e.currentFile == QLatin1String("video")) out << e;
    return out;
  }
  int countEvents(const QString& key, DownloadStatus status) const {
    int n = 0;
    // Both comparisons are joined before the addition, so each event adds 1 if key and status
    // match and 0 otherwise.
    for (const DownloadProgress& e : progressEvents()) n += e.globalKey == key && e.status == status;
    return n;
  }
  // A missing row reads as "partial", so a comparison with any other status fails cleanly instead
  // of dereferencing nothing. To prove that a row is gone, compare getDownloadedMedia() with
  // std::nullopt instead.
  DownloadStatus statusOf(const QString& key) {
    const auto row = manager_->getDownloadedMedia(key);
    return row ? DownloadStatus(row->status) : DownloadStatus::partial;
  }
  // Keeps the event loop turning for up to 20 s of real time. It does not move the manual clock,
  // so a worker that sits out its retry delay stays busy; a test has to advance the clock before
  // it calls this.
  void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!manager_->isProcessing(), 20000); }
  // Queues and waits for the worker to finish with the item.
  void download(const nlohmann::json& item, const QString& serverId = kServerId,
                std::shared_ptr<PlexClient> client = {}) {
    // Returning means only that the worker has stopped, not that the item succeeded: it may have
    // completed, failed, or still be queued when the connection does not allow downloads. Callers
    // check the status themselves. Without a client argument the fixture's own client is used.
    wait(manager_->queueDownload(client ? client : client_, metadataOf(item, serverId)));
    waitIdle();
  }
  // Asks the queue table directly. The status in the media row is a separate fact, and the tests
  // check both where they must agree, for instance that a paused item has left the queue.
  bool queued(const QString& key) {
    return db_->downloadQueue().selectFirst(QStringLiteral("WHERE media_global_key = ?"), {key}).has_value();
  }

 private slots:
  // Runs once before all tests. The two record types are registered here so that the signal spies
  // can keep them as QVariant and the tests can read them back with value<>().
  void initTestCase() {
    qRegisterMetaType<DownloadProgress>();
    qRegisterMetaType<DeletionProgress>();
    wait(storage().initialize(&settings()));
  }

  // The download and artwork folders lie in the application-support folder, not in the temporary
  // one, so files from an earlier test or an aborted run would still be there. They are removed
  // before the storage service is set up again; otherwise a leftover could occupy a path the test
  // expects to be free.
  void init() {
    QDir(root()).removeRecursively();
    QDir(base() + QStringLiteral("/artwork")).removeRecursively();
    wait(storage().initialize(&settings()));
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<AppDatabase>(dir_->path(), dir_->path());
    PlexApiCache::initialize(*db_);
    plex_ = std::make_unique<FakePlexServer>(kToken);
    QVERIFY(plex_->start());
    client_ = makeClient(plex_->baseUrl());
    clock_ = std::make_unique<ManualClock>();
    connectivity_ = std::make_unique<ConnectivityMonitor>();
    // Starts on Wi-Fi so that the Wi-Fi-only rule cannot hold back a transfer; wifiOnly() changes
    // this itself.
    connectivity_->setKinds({QStringLiteral("wifi")});
    manager_ = std::make_unique<DownloadManagerService>(*db_, storage());
    manager_->setClock(clock_.get());
    manager_->setConnectivity(connectivity_.get());
    manager_->setSettings(&settings());
    // Comes last because it needs the manager. Whatever the manager emits while being set up is
    // not in the list.
    events_ = std::make_unique<QSignalSpy>(manager_.get(), &DownloadManagerService::progressChanged);
  }

  // Takes things down in the reverse order of their use: the spy before the manager it listens to,
  // the manager before the client, server and database it works with, and the database before the
  // folder that holds its files. The clock and the monitor stay until the next init() replaces
  // them, when the manager that pointed to them is already gone.
  void cleanup() {
    events_.reset();
    manager_.reset();
    client_.reset();
    plex_.reset();
    db_.reset();
    dir_.reset();
    // Settings live longer than a test, and cleanup() also runs after a failed one, so a test that
    // stops halfway does not leave its Wi-Fi rule or custom folder to the next.
    wait(settings().setDownloadOnWifiOnly(false));
    wait(settings().setCustomDownloadPath(std::nullopt));
  }

  // ---- records

  void recordTexts() {
    DownloadProgress p;
    // The unit is chosen from the unrounded speed: 1023.6 is below 1024, so it stays in bytes and
    // is then rounded to "1024 B/s", while exactly 1024 already reads "1.0 KB/s".
    for (const auto& [speed, text] : QList<QPair<double, QString>>{{1023.6, QStringLiteral("1024 B/s")},
                                                                   {1024, QStringLiteral("1.0 KB/s")},
                                                                   {1048576, QStringLiteral("1.0 MB/s")}}) {
      p.speed = speed;
      QCOMPARE(p.speedFormatted(), text);
    }
    // A total of zero gives 0 percent instead of a division by zero. The next two lines fix
    // rounding to the nearest whole number: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives
    // 67, where cutting off would give 66.
    QCOMPARE((DeletionProgress{"k", "t", 0, 0, {}}).progressPercentInt(), 0);
    QCOMPARE((DeletionProgress{"k", "t", 1, 3, {}}).progressPercentInt(), 33);
    QCOMPARE((DeletionProgress{"k", "t", 2, 3, {}}).progressPercentInt(), 67);
    QCOMPARE((DeletionProgress{"s:1", "Show", 1, 3, {}}).toString(),
             QStringLiteral("DeletionProgress(globalKey: s:1, itemTitle: Show, currentItem: 1, totalItems: 3, "
                            "progressPercent: 33%)"));
    QCOMPARE(downloadStatusToString(DownloadStatus::cancelled), QStringLiteral("DownloadStatus.cancelled"));
  }

  // ---- queue queries

  void queueQueries() {
    DownloadDatabaseOperations& ops = manager_->operations();
    qint64 now = 5000;
    // Gives the database a time the test sets by hand, as the order of the queue depends on when
    // rows were added. The lambda refers to the local variable, so the last line of the test takes
    // the clock away again before that variable ends.
    db_->setClock([&now] { return now; });
    ops.insertDownload("s:1", std::nullopt, std::nullopt, "1", "s", DownloadStatus::queued, "movie");
    ops.insertDownload("s:2", QString("30"), QString("20"), "2", "s", DownloadStatus::queued, "episode");
    ops.insertDownload("s:3", std::nullopt, std::nullopt, "3", "s", DownloadStatus::paused, "movie");
    QCOMPARE(ops.getNextQueueItem(), std::nullopt);
    ops.addToQueue("s:3");  // paused: never next
    ops.addToQueue("ghost:9");  // no media row: never next
    QCOMPARE(ops.getNextQueueItem(), std::nullopt);
    ops.addToQueue("s:2");
    now = 6000;
    ops.addToQueue("s:1");
    // The oldest entry goes first: s:2 was added at 5000 and s:1 at 6000. The paused s:3 and the
    // ghost entry were added before both and are still passed over, so neither can block the items
    // behind it.
    QCOMPARE(ops.getNextQueueItem()->mediaGlobalKey, QStringLiteral("s:2"));
    // Queueing again replaces the row with a later time: it goes to the back.
    now = 7000;
    ops.addToQueue("s:2");
    QCOMPARE(ops.getNextQueueItem()->mediaGlobalKey, QStringLiteral("s:1"));
    // Adding an item twice must leave one row. With two, the old entry from 5000 would still put
    // s:2 at the head.
    QCOMPARE(db_->downloadQueue().select(QStringLiteral("WHERE media_global_key = 's:2'")).size(), 1);
    QCOMPARE(ops.getNextQueueItem()->downloadArtwork, true);

    // Fail, retry, fail again: one failure counted. Queueing afresh resets everything.
    ops.updateDownloadProgress("s:1", 40, 400, -1);
    // -1 is the total of a body sent without a length. It has to come back as -1 and not as an
    // empty value; progressGate() expects the same from a real transfer.
    QCOMPARE(ops.getDownloadedMedia("s:1")->totalBytes, qint64(-1));
    ops.updateDownloadError("s:1", "boom");
    ops.clearDownloadError("s:1");
    ops.updateDownloadError("s:1", "boom again");
    // Two errors were recorded, yet the count is 1: clearDownloadError() sets the count back along
    // with the text. If it cleared only the text, this would be 2.
    QCOMPARE(ops.getDownloadedMedia("s:1")->retryCount, qint64(1));
    ops.updateVideoFilePath("s:1", "downloads/x.mp4");
    // Storing the video path also stamps the time of the download, taken from the database clock,
    // which stands at 7000 here.
    QCOMPARE(ops.getDownloadedMedia("s:1")->downloadedAt, std::optional<qint64>(7000));
    // Inserting a key that already exists starts the row over. The checks below make sure that no
    // failure count, error text, path or progress of the earlier attempt survives.
    ops.insertDownload("s:1", std::nullopt, std::nullopt, "1", "s", DownloadStatus::queued, "movie");
    const DownloadedMediaItem fresh = *ops.getDownloadedMedia("s:1");
    QCOMPARE(fresh.retryCount, qint64(0));
    QCOMPARE(fresh.errorMessage, std::nullopt);
    QCOMPARE(fresh.videoFilePath, std::nullopt);
    QCOMPARE(fresh.progress, qint64(0));
    // Seasons of two servers that share a rating key both answer.
    ops.insertDownload("t:5", QString("30"), QString("20"), "5", "t", DownloadStatus::completed, "episode");
    // The rows are s:2 and t:5, which share season 20 and show 30. These queries match on the
    // rating key alone, so a caller that means one server has to filter the result by server, as
    // seasonDeletion() expects of the manager.
    QCOMPARE(ops.getEpisodesBySeason("20").size(), 2);
    QCOMPARE(ops.getEpisodesByShow("30").size(), 2);
    ops.deleteDownload("s:2");
    QCOMPARE(ops.getDownloadedMedia("s:2"), std::nullopt);
    // Deleting the media row takes its queue entry along; an entry left behind would be one
    // without a media row, like the ghost above.
    QVERIFY(!queued("s:2"));
    db_->setClock({});
  }

  // ---- storage layout

  void layoutNames_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sanitized");
    QTest::newRow("colon") << "Star Wars: Episode IV" << "Star Wars Episode IV";
    // A dot inside a name becomes an underscore, whereas dots at either end disappear, as the next
    // two rows show.
    QTest::newRow("dot") << "Mr. Robot" << "Mr_ Robot";
    QTest::newRow("ellipsis and question") << "What If...?" << "What If";
    QTest::newRow("leading dots") << "...And Justice for All" << "And Justice for All";
    QTest::newRow("stars") << "M*A*S*H" << "MASH";
    QTest::newRow("underscores kept inside white space") << " _x_ " << "_x_";
    // The slashes are removed and the dots then stand at the front, where they are dropped, so
    // nothing that could climb out of a folder is left.
    QTest::newRow("parent steps") << "../../etc/passwd" << "etcpasswd";
    // An empty result is allowed at this level. The path builders have to cope with it, and
    // layoutPaths() checks that they fall back to the rating key.
    QTest::newRow("only removed characters") << "..." << "";
  }
  void layoutNames() {
    QFETCH(QString, title);
    QFETCH(QString, sanitized);
    QCOMPARE(DownloadStorageService::sanitize(title), sanitized);
  }

  void layoutPaths() {
    PlexMetadata movie;
    movie.ratingKey = "100";
    movie.title = "Star Wars: Episode IV";
    movie.year = 1977;
    QCOMPARE(storage().getMovieVideoPath(movie, "mkv"),
             root() + "/Movies/Star Wars Episode IV (1977)/Star Wars Episode IV (1977).mkv");
    QCOMPARE(storage().getMovieSubtitlePath(movie, 7, "srt"),
             root() + "/Movies/Star Wars Episode IV (1977)/Star Wars Episode IV (1977)_subs/7.srt");
    // The number that tells two items of the same name apart goes into the folder and the file
    // name alike, so each has a folder of its own that can be removed whole.
    QCOMPARE(storage().getMovieVideoPath(movie, "mkv", 2),
             root() + "/Movies/Star Wars Episode IV (1977) [2]/Star Wars Episode IV (1977) [2].mkv");
    // Zero is a year like any other and is printed. Only a missing year drops the parentheses, as
    // the case after it shows.
    movie.year = 0;
    QCOMPARE(storage().getMovieDirectory(movie), root() + "/Movies/Star Wars Episode IV (0)");
    // A name made only of removed characters: the rating key, never the "Movies" folder itself.
    movie.title = "...";
    movie.year.reset();
    QCOMPARE(storage().getMovieVideoPath(movie, "mkv"), root() + "/Movies/100/100.mkv");

    PlexMetadata episode;
    episode.ratingKey = "301";
    episode.title = "Pilot";
    episode.grandparentTitle = "Doctor Who";
    episode.grandparentRatingKey = "300";
    episode.parentIndex = 1;
    episode.index = 2;
    episode.year = 2010;
    // The show's year, passed as 2005, wins over the episode's own 2010. Without it the next case
    // falls back to 2010, which could spread one show over several folders, so callers should pass
    // the show's year when they know it.
    QCOMPARE(storage().getEpisodeVideoPath(episode, "mp4", 2005),
             root() + "/TV Shows/Doctor Who (2005)/Season 01/S01E02 - Pilot.mp4");
    QCOMPARE(storage().getEpisodeVideoPath(episode, "mp4"),
             root() + "/TV Shows/Doctor Who (2010)/Season 01/S01E02 - Pilot.mp4");
    QCOMPARE(storage().getEpisodeSubtitlePath(episode, 3, "ass", 2005),
             root() + "/TV Shows/Doctor Who (2005)/Season 01/S01E02 - Pilot_subs/3.ass");
    QCOMPARE(storage().getEpisodeThumbnailPath(episode, 2005),
             root() + "/TV Shows/Doctor Who (2005)/Season 01/S01E02 - Pilot.jpg");
    episode.parentIndex.reset();
    episode.index.reset();
    episode.grandparentTitle = "???";
    episode.year.reset();
    // A missing season or episode number counts as 0. The show title has only removed characters,
    // so the show's rating key 300 takes its place, and without a year there are no parentheses.
    QCOMPARE(storage().getEpisodeVideoPath(episode, "mp4"), root() + "/TV Shows/300/Season 00/S00E00 - Pilot.mp4");
    // Season numbers are padded to at least two digits but never cut: 1 gives "01" and 123 stays
    // "123".
    episode.parentIndex = 123;
    QCOMPARE(storage().getSeasonDirectory(episode), root() + "/TV Shows/300/Season 123");
    QCOMPARE(storage().getVideoFilePath("srvA", "55", "ts"), root() + "/srvA/55/video.ts");
    QCOMPARE(storage().getSubtitlePath("srvA", "55", 4, "srt"), root() + "/srvA/55/subtitles/4.srt");
    // Asking for a subtitle path also creates its folder. init() emptied the download folder, so
    // the folder can only come from the call above.
    QVERIFY(QFileInfo(root() + "/srvA/55/subtitles").isDir());
  }

  // Ids and extensions from the server never leave the download folders.
  void hostilePathParts_data() {
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<QString>("ratingKey");
    QTest::addColumn<QString>("extension");
    QTest::newRow("parent server id") << ".." << "1" << "mp4";
    QTest::newRow("absolute server id") << "/etc" << "1" << "mp4";
    QTest::newRow("rating key with steps") << "srv" << "../../x" << "mp4";
    QTest::newRow("empty rating key") << "srv" << "" << "mp4";
    QTest::newRow("extension with a path") << "srv" << "1" << "mp4/../../../x";
    QTest::newRow("extension too long") << "srv" << "1" << "abcdefghi";
    QTest::newRow("empty extension") << "srv" << "1" << "";
  }
  void hostilePathParts() {
    QFETCH(QString, serverId);
    QFETCH(QString, ratingKey);
    QFETCH(QString, extension);
    // Server-supplied ids and extensions are refused with an exception, not cleaned up as titles
    // are. A cleaned id could coincide with that of another item and lead to its files.
    QVERIFY_THROWS_EXCEPTION(DownloadPathError, storage().getVideoFilePath(serverId, ratingKey, extension));
    if (serverId == QLatin1String("srv")) {  // a movie's paths hold no server id
      PlexMetadata movie;
      movie.ratingKey = ratingKey;
      // This title sanitizes to nothing, so the rating key becomes the folder name. That is how a
      // hostile key reaches a movie path; an ordinary title would hide it.
      movie.title = "..";
      QVERIFY_THROWS_EXCEPTION(DownloadPathError, storage().getMovieVideoPath(movie, extension));
    }
    // The place where the key "../../x" would land: from downloads/srv two steps up is the base
    // folder.
    QVERIFY(!QFileInfo::exists(base() + "/x"));
  }

  void rootsAndStoredPaths() {
    QVERIFY(storage().isInsideRoots(root() + "/Movies/A/A.mkv"));
    // Judged after the parent steps are resolved: the path begins with the download folder but
    // ends up in base()/outside.
    QVERIFY(!storage().isInsideRoots(root() + "/Movies/../../outside"));
    // The folder itself does not count as inside, so a stored path that names it cannot have the
    // whole download tree deleted.
    QVERIFY(!storage().isInsideRoots(root()));
    // A plain comparison of prefixes would accept this sibling, since "downloads-old" starts with
    // "downloads". The match has to end at a path separator.
    QVERIFY(!storage().isInsideRoots(root() + "-old/x"));
    QVERIFY(!storage().isInsideRoots("/library/metadata/1/thumb/2"));
    // The family folders lie inside the download folder, so isInsideRoots() alone would not
    // protect them from removal. This second check covers them, with or without a trailing slash,
    // and lets a single movie's folder through.
    QVERIFY(storage().isProtectedFolder(root() + "/Movies"));
    QVERIFY(storage().isProtectedFolder(root() + "/TV Shows/"));
    QVERIFY(!storage().isProtectedFolder(root() + "/Movies/A"));
    // A link inside the folder tree that leads out of it counts as outside.
    QTemporaryDir outside;
    QDir().mkpath(root() + "/Movies");
    QVERIFY(QFile::link(outside.path(), root() + "/Movies/Link"));
    writeFile(outside.filePath("keep.txt"), "keep");
    QVERIFY(!storage().isInsideRoots(root() + "/Movies/Link"));
    QVERIFY(!storage().isInsideRoots(root() + "/Movies/Link/keep.txt"));

    const QString stored = "downloads/Movies/X (2000)/X (2000).mkv";
    QCOMPARE(DownloadStorageService::toRelativePath(base() + "/" + stored), stored);
    // Relative: the file under the base folder; a doubled base folder is undone; nothing there:
    // the first candidate.
    writeFile(base() + "/" + stored, "v");
    QCOMPARE(DownloadStorageService::ensureAbsolutePath(stored), base() + "/" + stored);
    QCOMPARE(DownloadStorageService::ensureAbsolutePath(base() + base() + "/" + stored), base() + "/" + stored);
    // An absolute path from another location is mapped to the present base folder by its part from
    // "downloads/" on. This works because the file was written there a few lines above.
    QCOMPARE(DownloadStorageService::ensureAbsolutePath("/old/home/downloads/Movies/X (2000)/X (2000).mkv"),
             base() + "/" + stored);
    QCOMPARE(DownloadStorageService::ensureAbsolutePath("gone/x.mkv"), base() + "/gone/x.mkv");
    // A content URI is not a file path and has to pass through untouched; joined to the base
    // folder it would point nowhere.
    QCOMPARE(storage().getReadablePath("content://media/1"), QStringLiteral("content://media/1"));
  }

  // ---- transfers

  // A movie with a length: the file at the exact path, the events in order, the stored row,
  // the token sent with every request, the artwork and subtitle files beside it.
  void movieLandsWithItsFiles() {
    nlohmann::json item = FakePlexServer::movie("100", "Star Wars: Episode IV");
    item["year"] = 1977;
    item["Media"][0]["Part"][0]["Stream"] = nlohmann::json::array(
        {{{"id", 7}, {"streamType", 3}, {"codec", "srt"}, {"key", "/library/streams/7"}},
         {{"id", 8}, {"streamType", 3}, {"codec", "ass"}}});  // inside the file: no key
    const QByteArray video = bytes(256 * 1024);
    serveItem(item, stream(video));
    const QByteArray picture = bytes(2000, 'p');
    // The picture is served only if the token is in the query, otherwise the answer is 401. The
    // file's presence at the end therefore proves that the token was sent.
    plex_->route("GET", "/library/metadata/100/thumb/{ts}", [&](const HttpRequest& r, const QStringList&) {
      return r.query().queryItemValue("X-Plex-Token") == kToken ? HttpResponse{200, picture, "image/jpeg", {}}
                                                               : HttpResponse::text("no", 401);
    });
    plex_->route("GET", "/library/metadata/100/art/{ts}", HttpResponse{200, picture, "image/jpeg", {}});
    // The stream's key is "/library/streams/7"; the request is expected to have the codec added as
    // extension. Stream 8 has no key, so there is nothing to fetch for it.
    plex_->route("GET", "/library/streams/7.srt", [](const HttpRequest& r, const QStringList&) {
      return r.query().queryItemValue("X-Plex-Token") == kToken ? HttpResponse::text("1\n00:00:01,000 --> x\nhi\n")
                                                               : HttpResponse::text("no", 401);
    });

    download(item);
    const QString key = kServerId + ":100";
    const QString target = root() + "/Movies/Star Wars Episode IV (1977)/Star Wars Episode IV (1977).mkv";
    QCOMPARE(readFile(target), video);
    QVERIFY(partFiles(root()).isEmpty());
    QVERIFY(QFileInfo::exists(root() + "/Movies/Star Wars Episode IV (1977)/Star Wars Episode IV (1977)_subs/7.srt"));
    QVERIFY(QFileInfo::exists(storage().getArtworkPathFromThumb(kServerId, "/library/metadata/100/thumb/1700000000")));
    QVERIFY(QFileInfo::exists(storage().getArtworkPathFromThumb(kServerId, "/library/metadata/100/art/1700000000")));

    const DownloadedMediaItem row = *manager_->getDownloadedMedia(key);
    QCOMPARE(DownloadStatus(row.status), DownloadStatus::completed);
    // Stored relative to the base folder, so the row stays valid if the application-support folder
    // moves. Reading code has to make it absolute first, for instance with ensureAbsolutePath().
    QCOMPARE(row.videoFilePath, std::optional<QString>("downloads/Movies/Star Wars Episode IV (1977)/Star Wars Episode IV (1977).mkv"));
    QCOMPARE(row.thumbPath, std::optional<QString>("/library/metadata/100/thumb/1700000000"));
    QCOMPARE(row.type, QStringLiteral("movie"));
    QVERIFY(!queued(key));

    QList<QPair<DownloadStatus, std::optional<QString>>> seen;
    for (const DownloadProgress& e : progressEvents()) seen.append({e.status, e.currentFile});
    const QList<QPair<DownloadStatus, std::optional<QString>>> expected{
        {DownloadStatus::queued, std::nullopt},
        {DownloadStatus::downloading, std::nullopt},
        {DownloadStatus::downloading, QString("artwork")},
        {DownloadStatus::downloading, QString("artwork")},
        {DownloadStatus::downloading, QString("subtitles")},
        {DownloadStatus::completed, std::nullopt}};
    QVERIFY(seen == expected);  // the clock did not move: no video progress event
    // Index 3 is the second artwork event, the one that carries the thumb path to the listeners.
    // The path is the server's own, not a local file name.
    QCOMPARE(progressEvents().at(3).thumbPath, std::optional<QString>("/library/metadata/100/thumb/1700000000"));
    QCOMPARE(progressEvents().last().progress, 100);
    for (const HttpRequest& r : plex_->http().requestsTo(partPathOf(item)))
      QCOMPARE(r.query().queryItemValue("X-Plex-Token"), kToken);

    // Artwork already there is not fetched again.
    const qsizetype thumbRequests = plex_->requests().size();
    wait(manager_->downloadArtworkForMetadata(metadataOf(item), client_));
    QCOMPARE(plex_->requests().size(), thumbRequests);
    // Queueing what is completed changes nothing.
    events_->clear();
    wait(manager_->queueDownload(client_, metadataOf(item)));
    QVERIFY(events_->isEmpty());
  }

  // The 500 ms gate, the whole-second speed, and a body without length (total stored as -1).
  void progressGate_data() {
    QTest::addColumn<bool>("withLength");
    QTest::newRow("with length") << true;
    QTest::newRow("without length") << false;
  }
  void progressGate() {
    QFETCH(bool, withLength);
    const nlohmann::json item = FakePlexServer::movie("101", "Paced");
    const QByteArray video = bytes(300 * 1024);
    serveItem(item, stream(video, withLength, true));
    const QString part = root() + "/Movies/Paced (2020)/Paced (2020).mkv.part";
    wait(manager_->queueDownload(client_, metadataOf(item)));
    QTRY_COMPARE(plex_->http().openStreams(), 1);
    // Releases n bytes and waits until the partial file has grown to the given total. Without that
    // wait the clock could move before the bytes are handled, and the events would depend on
    // timing.
    auto sendAndLand = [&](qint64 n, qint64 total) {
      plex_->http().pump(n);
      QTRY_COMPARE(QFileInfo(part).size(), total);
    };
    sendAndLand(100 * 1024, 100 * 1024);
    clock_->advance(std::chrono::milliseconds(300));
    sendAndLand(100 * 1024, 200 * 1024);
    // 200 KiB have arrived, but only 300 ms have passed on the clock.
    QCOMPARE(videoEvents().size(), 0);  // less than 500 ms since the start
    clock_->advance(std::chrono::milliseconds(300));
    sendAndLand(50 * 1024, 250 * 1024);
    QCOMPARE(videoEvents().size(), 1);
    QCOMPARE(videoEvents().at(0).speed, 250.0 * 1024);  // 0.6 s counts as one second
    // 250 of 300 KiB is 83.3 percent, cut to 83. Without a length there is nothing to divide by,
    // so the percentage stays 0 until the item completes.
    QCOMPARE(videoEvents().at(0).progress, withLength ? 83 : 0);
    clock_->advance(std::chrono::milliseconds(2500));
    plex_->http().pump(50 * 1024);
    waitIdle();
    QCOMPARE(videoEvents().size(), 2);
    // Speed covers only what came since the previous event: 50 KiB in 2 whole seconds is 25 KiB/s.
    // An average over the entire transfer would give a different number.
    QCOMPARE(videoEvents().at(1).speed, 50.0 * 1024 / 2);  // 2.5 s counts as two
    QCOMPARE(videoEvents().at(1).progress, withLength ? 100 : 0);
    const DownloadedMediaItem row = *manager_->getDownloadedMedia(kServerId + ":101");
    QCOMPARE(DownloadStatus(row.status), DownloadStatus::completed);
    QCOMPARE(row.totalBytes, std::optional<qint64>(withLength ? video.size() : -1));
    QCOMPARE(row.downloadedBytes, qint64(video.size()));
    // The final event says 100 in both cases, even where the video events without a length stayed
    // at 0.
    QCOMPARE(progressEvents().last().progress, 100);
    QCOMPARE(readFile(root() + "/Movies/Paced (2020)/Paced (2020).mkv"), video);
  }

  // A connection cut in the middle: queued again at the head, no partial file, tried again
  // after 5 s on the clock while the item behind it waits.
  void droppedConnectionRetriesAfterFiveSeconds() {
    const nlohmann::json first = FakePlexServer::movie("102", "Dropped");
    const nlohmann::json second = FakePlexServer::movie("103", "Behind");
    const QByteArray video = bytes(200 * 1024);
    // The server announces 200 KiB and closes after 64 KiB, so the client can tell that the body
    // is incomplete.
    serveItem(first, stream(video, true, false, 200, 64 * 1024));
    serveItem(second, stream(bytes(1000)));
    wait(manager_->queueDownload(client_, metadataOf(first)));
    wait(manager_->queueDownload(client_, metadataOf(second)));
    const QString key = kServerId + ":102";
    QTRY_COMPARE(countEvents(key, DownloadStatus::queued), 2);  // queueing, then the interruption
    QCOMPARE(statusOf(key), DownloadStatus::queued);
    QVERIFY(queued(key));
    QTRY_VERIFY(partFiles(root()).isEmpty());
    QCOMPARE(plex_->http().requestsTo(partPathOf(first)).size(), 1);
    // The interrupted item keeps its place at the head: the worker waits for it instead of moving
    // on to the next one.
    QVERIFY(plex_->http().requestsTo(partPathOf(second)).isEmpty());
    // Nothing happens until 5 s have passed on the clock.
    clock_->advance(std::chrono::milliseconds(4900));
    // The worker counts as busy during the delay, which is why waitIdle() would only time out
    // here.
    QVERIFY(manager_->isProcessing());
    QCOMPARE(plex_->http().requestsTo(partPathOf(first)).size(), 1);
    // The whole body is put in place while the clock stands at 4.9 s. The last 100 ms then
    // complete the 5 s and set off the second attempt, which finds it.
    serveItem(first, stream(video));
    clock_->advance(std::chrono::milliseconds(100));
    waitIdle();
    QCOMPARE(plex_->http().requestsTo(partPathOf(first)).size(), 2);
    QCOMPARE(statusOf(key), DownloadStatus::completed);
    QCOMPARE(statusOf(kServerId + ":103"), DownloadStatus::completed);
    QCOMPARE(readFile(root() + "/Movies/Dropped (2020)/Dropped (2020).mkv"), video);
  }

  // Refusals fail the item (not queued again), count the failure, leave no partial file and
  // keep the token out of the stored error; a retry starts over.
  void refusalFailsAndRetryStartsOver_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
  }
  void refusalFailsAndRetryStartsOver() {
    QFETCH(int, status);
    const nlohmann::json item = FakePlexServer::movie("104", "Refused");
    serveItem(item, stream(bytes(100), true, false, status));
    const QString key = kServerId + ":104";
    download(item);
    const DownloadedMediaItem row = *manager_->getDownloadedMedia(key);
    QCOMPARE(DownloadStatus(row.status), DownloadStatus::failed);
    QCOMPARE(row.retryCount, qint64(1));
    QVERIFY(row.errorMessage && row.errorMessage->contains(QString::number(status)));
    // The token travels in the query of the video URL, so an error text that quotes the URL would
    // carry it into the database.
    QVERIFY(!row.errorMessage->contains(kToken));
    QVERIFY(!queued(key));
    QVERIFY(partFiles(root()).isEmpty());
    QVERIFY(!QFileInfo::exists(root() + "/Movies/Refused (2020)/Refused (2020).mkv"));
    QCOMPARE(progressEvents().last().status, DownloadStatus::failed);
    // The log entries are searched too, both the message and the optional error text, because the
    // same failure is also reported there.
    for (const LogEntry& entry : MemoryLogOutput::getLogs())
      QVERIFY(!entry.message.contains(kToken) && !entry.error.value_or(QString()).contains(kToken));

    serveItem(item, stream(bytes(100)));
    wait(manager_->retryDownload(key, client_));
    waitIdle();
    QCOMPARE(statusOf(key), DownloadStatus::completed);
    // A retry that succeeds leaves no trace of the earlier failure: the count goes from 1 back to
    // 0.
    QCOMPARE(manager_->getDownloadedMedia(key)->retryCount, qint64(0));
  }

  // Pause and cancel stop the running transfer and remove its partial file; resume starts from
  // the first byte again.
  void pauseCancelResume() {
    const nlohmann::json item = FakePlexServer::movie("105", "Stopped");
    const QByteArray video = bytes(100 * 1024);
    serveItem(item, stream(video, true, true));
    const QString key = kServerId + ":105";
    const QString part = root() + "/Movies/Stopped (2020)/Stopped (2020).mkv.part";
    int attempts = 0;
    auto startAndHalf = [&] {
      // The stopped attempt's connection may still look open: wait for the new request.
      ++attempts;
      // The request log keeps growing through the test, so the expected number goes up with each
      // attempt. Waiting for an open stream instead could match the old connection, and pump()
      // would then feed the wrong one.
      QTRY_COMPARE(plex_->http().requestsTo(partPathOf(item)).size(), attempts);
      plex_->http().pump(50 * 1024);
      QTRY_COMPARE(QFileInfo(part).size(), 50 * 1024);
    };
    wait(manager_->queueDownload(client_, metadataOf(item)));
    startAndHalf();
    wait(manager_->pauseDownload(key));
    waitIdle();
    QCOMPARE(statusOf(key), DownloadStatus::paused);
    // A paused item leaves the queue; resumeDownload() has to add it again. If it stayed, it would
    // be up to the status filter alone to keep the worker away from it.
    QVERIFY(!queued(key));
    QVERIFY(partFiles(root()).isEmpty());
    QCOMPARE(progressEvents().last().status, DownloadStatus::paused);

    wait(manager_->resumeDownload(key, client_));
    startAndHalf();
    wait(manager_->cancelDownload(key));
    waitIdle();
    QCOMPARE(statusOf(key), DownloadStatus::cancelled);
    // Cancelling keeps the row, which is what makes the later resume possible. Only deleting
    // removes it.
    QVERIFY(manager_->getDownloadedMedia(key).has_value());
    QVERIFY(partFiles(root()).isEmpty());

    serveItem(item, stream(video));
    wait(manager_->resumeDownload(key, client_));
    waitIdle();
    QCOMPARE(statusOf(key), DownloadStatus::completed);
    QCOMPARE(readFile(root() + "/Movies/Stopped (2020)/Stopped (2020).mkv"), video);
    const QList<HttpRequest> requests = plex_->http().requestsTo(partPathOf(item));
    QCOMPARE(requests.size(), 3);
    // None of the three requests asks for a range, because the partial file of a stopped attempt
    // is gone and there is nothing to continue from.
    for (const HttpRequest& r : requests) QVERIFY(r.header("range").isEmpty());
  }

  // A pause during the artwork step, or a delete during the subtitle step, is not overwritten
  // by "completed", and the deleted item leaves no subtitle file behind.
  void stopBetweenSteps() {
    nlohmann::json item = FakePlexServer::movie("106", "Steps");
    item["Media"][0]["Part"][0]["Stream"] =
        nlohmann::json::array({{{"id", 9}, {"streamType", 3}, {"codec", "srt"}, {"key", "/library/streams/9"}}});
    serveItem(item, stream(bytes(1000)));
    // The paced picture and subtitle hold the worker in a known step until pump() is called. The
    // video is not paced, so it is finished before the first of these stops.
    plex_->http().routeStream("/library/metadata/106/thumb/1700000000", stream(bytes(500, 'p'), true, true));
    StreamedBody subtitle = stream(bytes(500, 's'), true, true);
    subtitle.requiredToken = kToken;
    plex_->http().routeStream("/library/streams/9.srt", subtitle);
    const QString key = kServerId + ":106";
    // The QVERIFY inside leaves only the lambda, but the failure still counts for the test.
    auto noCompletion = [&] {
      for (const DownloadProgress& e : progressEvents()) QVERIFY(e.status != DownloadStatus::completed);
    };
    wait(manager_->queueDownload(client_, metadataOf(item)));
    QTRY_COMPARE(plex_->http().openStreams(), 1);  // the video is in, the picture waits
    // The video path is stored before the artwork starts. An item paused at this point therefore
    // already has a video path although it is not completed, so the path alone does not mean that
    // the item is done.
    QVERIFY(manager_->getDownloadedMedia(key)->videoFilePath.has_value());
    wait(manager_->pauseDownload(key));
    // Lets the picture finish after the pause. The worker then continues from its wait and has to
    // look at the status again before it goes on to the next step.
    plex_->http().pump(500);
    waitIdle();
    QCOMPARE(statusOf(key), DownloadStatus::paused);
    noCompletion();

    events_->clear();
    wait(manager_->resumeDownload(key, client_));
    QTRY_COMPARE(plex_->http().openStreams(), 1);  // now the subtitle file waits
    // An open stream could just as well be the picture. The last event shows that the worker has
    // reached the subtitle step this time.
    QVERIFY(!progressEvents().isEmpty() && progressEvents().last().currentFile == QLatin1String("subtitles"));
    plex_->http().pump(100);
    // 100 of 500 bytes are written, so the delete has a real partial file to remove.
    QTRY_VERIFY(!partFiles(root()).isEmpty());
    wait(manager_->deleteDownload(key));
    waitIdle();
    noCompletion();
    QCOMPARE(manager_->getDownloadedMedia(key), std::nullopt);
    QVERIFY(!QFileInfo::exists(root() + "/Movies/Steps (2020)"));
    QVERIFY(QFileInfo(root() + "/Movies").isDir());
    QVERIFY(partFiles(root()).isEmpty());
  }

  // An episode lies under its show's cached year; metadata the server cannot give while it
  // is unreachable is a network error (queued again); a missing video URL twice fails.
  void episodesAndMetadataFailures() {
    nlohmann::json show = FakePlexServer::show("300", "Doctor Who");
    show["year"] = 2005;
    // Puts the show into the cache. The episode says 2010, and the folder name "(2005)" below can
    // only come from the cached show.
    wait(manager_->saveMetadata(metadataOf(show)));
    nlohmann::json episode = FakePlexServer::episode("302", "301", "300", 2);
    episode["title"] = "Pilot";
    episode["grandparentTitle"] = "Doctor Who";
    episode["year"] = 2010;
    episode["Media"][0]["Part"][0]["key"] = "/library/parts/9/file";  // no extension: mp4
    const QByteArray video = bytes(4000);
    serveItem(episode, stream(video, false));
    download(episode);
    QCOMPARE(readFile(root() + "/TV Shows/Doctor Who (2005)/Season 01/S01E02 - Pilot.mp4"), video);
    const DownloadedMediaItem row = *manager_->getDownloadedMedia(kServerId + ":302");
    QCOMPARE(row.parentRatingKey, std::optional<QString>("301"));
    QCOMPARE(row.grandparentRatingKey, std::optional<QString>("300"));

    // Not cached, server gone: back in the queue.
    const PlexMetadata unknown = metadataOf(FakePlexServer::movie("400", "Unreachable"));
    // The item was never given to the server or the cache, so the worker needs the metadata
    // request, and that now fails for lack of a connection. This counts as an interruption and not
    // as a failure of the item.
    plex_->refuse();
    wait(manager_->queueDownload(client_, unknown));
    QTRY_COMPARE(countEvents(kServerId + ":400", DownloadStatus::queued), 2);  // queueing, then the interruption
    QCOMPARE(statusOf(kServerId + ":400"), DownloadStatus::queued);
    QVERIFY(queued(kServerId + ":400"));
    // Takes the item out of the queue during the retry delay. The clock is then moved past the 5 s
    // so that the worker wakes up, finds nothing to do and stops; pausing alone would leave it
    // waiting.
    wait(manager_->pauseDownload(kServerId + ":400"));
    clock_->advance(std::chrono::seconds(5));
    waitIdle();
    // The client keeps the address it was made with, so the server has to be reachable there again
    // for the next case.
    QVERIFY(plex_->start());

    // An item without media: no video URL, asked twice, failed once.
    nlohmann::json bare = FakePlexServer::movie("401", "Bare");
    bare.erase("Media");
    plex_->addItem(bare);
    download(bare);
    QCOMPARE(statusOf(kServerId + ":401"), DownloadStatus::failed);
    QCOMPARE(manager_->getDownloadedMedia(kServerId + ":401")->errorMessage, std::optional<QString>("Could not get video URL"));
    // Two attempts to get the URL count as one failure of the item.
    QCOMPARE(manager_->getDownloadedMedia(kServerId + ":401")->retryCount, qint64(1));
  }

  // An extension is taken from the URL only when short and plain.
  void extensionFromTheUrl_data() {
    QTest::addColumn<QString>("partKey");
    QTest::addColumn<QString>("file");
    QTest::newRow("mkv") << "/library/parts/1/file.mkv" << "Ext (2020).mkv";
    QTest::newRow("no dot") << "/library/parts/1/file" << "Ext (2020).mp4";
    // Only a dot in the last part of the path starts an extension; here it belongs to a folder, so
    // the default mp4 applies.
    QTest::newRow("dot in a folder") << "/library/parts.d/1/file" << "Ext (2020).mp4";
    // Decoded, the text after the dot is "x/../../evil". It is not shortened or cleaned: the
    // extension is dropped altogether and mp4 used.
    QTest::newRow("hostile") << "/library/parts/1/file.x%2F..%2F..%2Fevil" << "Ext (2020).mp4";
    QTest::newRow("too long") << "/library/parts/1/file.abcdefghij" << "Ext (2020).mp4";
  }
  void extensionFromTheUrl() {
    QFETCH(QString, partKey);
    QFETCH(QString, file);
    nlohmann::json item = FakePlexServer::movie("107", "Ext");
    item["Media"][0]["Part"][0]["key"] = partKey.toStdString();
    const QByteArray video = bytes(700);
    plex_->addItem(item);
    StreamedBody body = stream(video);
    body.requiredToken = kToken;
    // Serves the video under both the decoded and the encoded path, so the test does not depend on
    // which form the request is matched by.
    plex_->http().routeStream(QUrl::fromPercentEncoding(partKey.toUtf8()), body);
    plex_->http().routeStream(partKey, body);
    download(item);
    QCOMPARE(statusOf(kServerId + ":107"), DownloadStatus::completed);
    QCOMPARE(readFile(root() + "/Movies/Ext (2020)/" + file), video);
  }

  // Wi-Fi only with mobile data alone: the worker stops with the item queued, and starts
  // again with the last client when Wi-Fi comes back.
  void wifiOnly() {
    wait(settings().setDownloadOnWifiOnly(true));
    connectivity_->setKinds({QStringLiteral("mobile")});
    // Mobile data alone blocks a download. The next check shows that Wi-Fi beside it lifts the
    // block, so it is the presence of an allowed connection that decides, not the presence of
    // mobile data.
    QVERIFY(wait(DownloadManagerService::shouldBlockDownloadOnCellular(connectivity_.get(), &settings())));
    connectivity_->setKinds({QStringLiteral("mobile"), QStringLiteral("wifi")});
    QVERIFY(!wait(DownloadManagerService::shouldBlockDownloadOnCellular(connectivity_.get(), &settings())));
    connectivity_->setKinds({QStringLiteral("mobile")});
    const nlohmann::json item = FakePlexServer::movie("108", "Cellular");
    serveItem(item, stream(bytes(900)));
    download(item);
    QCOMPARE(statusOf(kServerId + ":108"), DownloadStatus::queued);
    // The status alone would not show an attempt that was started and dropped. The empty request
    // log proves that no video was asked for over mobile data.
    QVERIFY(plex_->http().requestsTo(partPathOf(item)).isEmpty());
    connectivity_->setKinds({QStringLiteral("vpn")});  // neither Wi-Fi nor ethernet: nothing
    QVERIFY(!manager_->isProcessing());
    connectivity_->setKinds({QStringLiteral("mobile"), QStringLiteral("ethernet")});
    // Checked without running the event loop in between: the change of connection itself starts
    // the worker, with no new call to queue or resume.
    QVERIFY(manager_->isProcessing());
    waitIdle();
    QCOMPARE(statusOf(kServerId + ":108"), DownloadStatus::completed);
  }

  // ---- deletion

  // Two items of the same title and year (two servers) get two places; deleting one removes
  // exactly its own folder and leaves the other's files and the family folder.
  void deletionRemovesOnlyWhatTheRowOwns() {
    const nlohmann::json item = FakePlexServer::movie("110", "Twin");
    const QByteArray a = bytes(3000, 'a'), b = bytes(3000, 'b');
    serveItem(item, stream(a));
    // A second server with its own token and the same rating key, 110. The two rows differ only in
    // the server id, and a request sent with the wrong client would be refused.
    FakePlexServer other{QStringLiteral("tok-other")};
    QVERIFY(other.start());
    other.addItem(item);
    StreamedBody otherBody = stream(b);
    otherBody.requiredToken = QStringLiteral("tok-other");
    other.http().routeStream(partPathOf(item), otherBody);
    auto otherClient = makeClient(other.baseUrl(), QStringLiteral("srvB"), QStringLiteral("tok-other"));
    download(item);
    download(item, QStringLiteral("srvB"), otherClient);
    const QString first = root() + "/Movies/Twin (2020)/Twin (2020).mkv";
    const QString second = root() + "/Movies/Twin (2020) [2]/Twin (2020) [2].mkv";
    // The two bodies have the same length but differ in every byte, so a file overwritten by the
    // other item could not pass.
    QCOMPARE(readFile(first), a);
    QCOMPARE(readFile(second), b);
    writeFile(root() + "/Movies/Twin (2020)/Twin (2020)_subs/1.srt", "sub");

    QSignalSpy deletions(manager_.get(), &DownloadManagerService::deletionProgressChanged);
    wait(manager_->deleteDownload(kServerId + ":110"));
    QVERIFY(!QFileInfo::exists(root() + "/Movies/Twin (2020)"));
    QCOMPARE(readFile(second), b);
    QCOMPARE(DownloadStatus(manager_->getDownloadedMedia("srvB:110")->status), DownloadStatus::completed);
    QCOMPARE(manager_->getDownloadedMedia(kServerId + ":110"), std::nullopt);
    // The cached metadata is kept per server as well. Dropping it by rating key alone would take
    // the remaining item's entry along.
    QVERIFY(!wait(PlexApiCache::instance().get(kServerId, "/library/metadata/110")).has_value());
    QVERIFY(wait(PlexApiCache::instance().get("srvB", "/library/metadata/110")).has_value());
    QCOMPARE(deletions.size(), 2);
    QCOMPARE(deletions.at(0).at(0).value<DeletionProgress>(), (DeletionProgress{kServerId + ":110", "Twin", 0, 1, {}}));
    QCOMPARE(deletions.at(1).at(0).value<DeletionProgress>(), (DeletionProgress{kServerId + ":110", "Twin", 1, 1, {}}));
  }

  // A title made only of removed characters: its own folder, and deleting it leaves "Movies".
  void emptyNameNeverNamesTheFamilyFolder() {
    nlohmann::json item = FakePlexServer::movie("111", "...");
    // With a year the folder would be named after the year at least. Without one the name is truly
    // empty, and joining it to "Movies" would give the family folder itself.
    item.erase("year");
    serveItem(item, stream(bytes(500)));
    writeFile(root() + "/Movies/Other (1999)/Other (1999).mkv", "keep");
    download(item);
    QVERIFY(QFileInfo::exists(root() + "/Movies/111/111.mkv"));
    wait(manager_->deleteDownload(kServerId + ":111"));
    QVERIFY(!QFileInfo::exists(root() + "/Movies/111"));
    QCOMPARE(readFile(root() + "/Movies/Other (1999)/Other (1999).mkv"), QByteArray("keep"));
  }

  // Stored paths outside the download folders are never deleted, whatever the row says.
  void storedPathsOutsideTheRootsStay() {
    QTemporaryDir outside;
    const QString victim = outside.filePath("precious.mkv");
    writeFile(victim, "mine");
    // The subtitle folder is found from the video's name, so "precious.mkv" leads to
    // "precious_subs". It has to be spared together with the file.
    writeFile(outside.filePath("precious_subs/1.srt"), "mine");
    DownloadDatabaseOperations& ops = manager_->operations();
    ops.insertDownload("srvA:120", std::nullopt, std::nullopt, "120", "srvA", DownloadStatus::completed, "movie");
    ops.updateVideoFilePath("srvA:120", victim);
    ops.updateArtworkPaths("srvA:120", victim);
    ops.insertDownload("srvA:121", std::nullopt, std::nullopt, "121", "srvA", DownloadStatus::completed, "movie");
    // A relative path is joined to the base folder, so this one climbs out of it only when
    // resolved. The row above tries the same file as an absolute path.
    ops.updateVideoFilePath("srvA:121", QDir(base()).relativeFilePath(victim));  // "../../.." up and out
    wait(manager_->deleteDownload("srvA:120"));  // no cached metadata: by stored path
    wait(manager_->deleteDownload("srvA:121"));
    QCOMPARE(readFile(victim), QByteArray("mine"));
    QVERIFY(QFileInfo::exists(outside.filePath("precious_subs/1.srt")));
    // The rows go although their files are left alone; otherwise a bad path would make an item
    // impossible to remove.
    QVERIFY(manager_->getAllDownloads().isEmpty());
  }

  // Downloads stored under an earlier download folder: deleting them removes their files
  // there (and the season and show folders they leave empty) and their chapter pictures in
  // the artwork folder beside it, never a file no row owns, nor the family folders.
  void deletionUnderAnEarlierFolder() {
    QTemporaryDir earlier;
    const QString old = earlier.filePath("media");
    wait(settings().setCustomDownloadPath(old));
    // Called after each change of the setting so that the storage service takes up the new folder;
    // the downloads below depend on it.
    storage().refreshCustomPath();
    nlohmann::json movie = FakePlexServer::movie("130", "Kept Away");
    nlohmann::json chapters = nlohmann::json::array();
    for (int i = 1; i <= 2; ++i) {
      nlohmann::json chapter = FakePlexServer::chapter(i, i, (i - 1) * 1000, i * 1000, QStringLiteral("Part"));
      chapter["thumb"] = "/library/media/130/chapterImages/" + std::to_string(i);
      chapters.push_back(chapter);
      plex_->http().routeStream(QStringLiteral("/library/media/130/chapterImages/%1").arg(i), stream(bytes(300, 'c')));
    }
    movie["Chapter"] = chapters;
    serveItem(movie, stream(bytes(900)));
    nlohmann::json episode = FakePlexServer::episode("142", "141", "140", 1);
    episode["grandparentTitle"] = "Far Show";
    episode["title"] = "One";
    // Without a year the show's folder is plainly "Far Show", as the expected path below has it.
    episode.erase("year");
    serveItem(episode, stream(bytes(800)));
    download(movie);
    download(episode);
    const QString movieFile = old + "/Movies/Kept Away (2020)/Kept Away (2020).mkv";
    const QString episodeFile = old + "/TV Shows/Far Show/Season 01/S01E01 - One.mkv";
    QVERIFY(QFileInfo::exists(movieFile));
    QVERIFY(QFileInfo::exists(episodeFile));
    writeFile(old + "/TV Shows/Far Show/Season 01/S01E01 - One_subs/3.srt", "sub");
    // Lies beside the movie's folder but belongs to no row. Deletion has to go by what the rows
    // own, not by what it finds in the folder.
    writeFile(old + "/Movies/Stranger (1990)/Stranger (1990).mkv", "not ours");
    // The artwork folder is a sibling of the download folder: for ".../media" it is ".../artwork".
    const QString oldArtwork = earlier.filePath("artwork");
    QStringList pictures;
    for (int i = 1; i <= 2; ++i)
      pictures << oldArtwork + u'/' +
                      DownloadStorageService::artworkFileName(kServerId, QStringLiteral("/library/media/130/chapterImages/%1").arg(i));
    for (const QString& picture : pictures) QVERIFY2(QFileInfo::exists(picture), qPrintable(picture));
    const QString otherPicture = oldArtwork + "/unrelated.jpg";
    writeFile(otherPicture, "not ours");

    // Back to the default folder, then both deleted.
    wait(settings().setCustomDownloadPath(std::nullopt));
    // From here on the current folder is the default one again, so the files have to be found
    // through the paths stored in the rows. Paths built from the current layout would miss them.
    storage().refreshCustomPath();
    wait(manager_->deleteDownload(kServerId + ":130"));
    wait(manager_->deleteDownload(kServerId + ":142"));
    QVERIFY(manager_->getAllDownloads().isEmpty());
    QVERIFY(!QFileInfo::exists(old + "/Movies/Kept Away (2020)"));
    QVERIFY(!QFileInfo::exists(episodeFile));
    QVERIFY(!QFileInfo::exists(old + "/TV Shows/Far Show"));
    // Clean-up of emptied folders goes up from the season to the show and stops at the family
    // folder, even though that is empty now too.
    QVERIFY(QFileInfo(old + "/TV Shows").isDir());
    QCOMPARE(readFile(old + "/Movies/Stranger (1990)/Stranger (1990).mkv"), QByteArray("not ours"));
    for (const QString& picture : pictures) QVERIFY2(!QFileInfo::exists(picture), qPrintable(picture));
    QCOMPARE(readFile(otherPicture), QByteArray("not ours"));
  }

  // A delete while the chapter pictures come in stops them: the one in flight is dropped and
  // the others are never asked for, so none is written once the rows are gone.
  void deleteDuringChapterPictures() {
    nlohmann::json item = FakePlexServer::movie("107", "Chapters");
    nlohmann::json chapters = nlohmann::json::array();
    // Each picture waits for pump(), so the delete arrives while the first is open and the other
    // two have not been requested.
    for (int i = 1; i <= 3; ++i) {
      nlohmann::json chapter = FakePlexServer::chapter(i, i, (i - 1) * 1000, i * 1000, QStringLiteral("Part"));
      chapter["thumb"] = "/library/media/107/chapterImages/" + std::to_string(i);
      chapters.push_back(chapter);
      plex_->http().routeStream(QStringLiteral("/library/media/107/chapterImages/%1").arg(i),
                                stream(bytes(400, 'c'), true, true));
    }
    item["Chapter"] = chapters;
    serveItem(item, stream(bytes(1000)));
    const QString key = kServerId + ":107";
    const auto picture = [&](int i) {
      return storage().getArtworkPathFromThumb(kServerId, QStringLiteral("/library/media/107/chapterImages/%1").arg(i));
    };
    wait(manager_->queueDownload(client_, metadataOf(item)));
    QTRY_COMPARE(plex_->http().openStreams(), 1);  // the first chapter's picture waits
    QCOMPARE(plex_->requestsTo("/library/media/107/chapterImages/1").size(), 1);

    wait(manager_->deleteDownload(key));
    // Deleting closes the connection instead of letting the picture run to its end.
    QTRY_COMPARE(plex_->http().openStreams(), 0);
    // Offers the remaining bytes anyway. If a stream were still alive, its picture would now be
    // written and the checks below would find it.
    plex_->http().pump(400);
    waitIdle();
    QCOMPARE(manager_->getDownloadedMedia(key), std::nullopt);
    for (int i = 1; i <= 3; ++i) QVERIFY2(!QFileInfo::exists(picture(i)), qPrintable(picture(i)));
    QVERIFY(plex_->requestsTo("/library/media/107/chapterImages/2").isEmpty());
    QVERIFY(plex_->requestsTo("/library/media/107/chapterImages/3").isEmpty());
    QVERIFY(partFiles(base() + "/artwork").isEmpty());
    for (const DownloadProgress& e : progressEvents()) QVERIFY(e.status != DownloadStatus::completed);
  }

  // A season of three stored episodes: events 0..3 of 3, the episodes' files and the emptied
  // folders go; another server's rows with the same season key stay; a running transfer of
  // one of its episodes is stopped.
  void seasonDeletion() {
    nlohmann::json show = FakePlexServer::show("500", "Long Road");
    nlohmann::json season = FakePlexServer::season("501", "500", 1);
    season["parentTitle"] = "Long Road";
    // Show and season are cached because the deletion is called with the season's key, which has
    // no download row of its own; the title "Season 1" in the events comes from this metadata.
    wait(manager_->saveMetadata(metadataOf(show)));
    wait(manager_->saveMetadata(metadataOf(season)));
    QList<QByteArray> videos;
    for (int i = 1; i <= 3; ++i) {
      nlohmann::json e = FakePlexServer::episode(QString::number(510 + i), "501", "500", i);
      e["grandparentTitle"] = "Long Road";
      e.erase("year");
      videos << bytes(2000 + i);
      // Only the third episode is paced. The first two are complete on disk and the third is held
      // in the middle of its transfer when the season is deleted.
      serveItem(e, stream(videos.last(), true, i == 3));
      if (i < 3) download(e);
      else wait(manager_->queueDownload(client_, metadataOf(e)));
    }
    QTRY_COMPARE(plex_->http().openStreams(), 1);  // episode 3 is being transferred
    const QString seasonFolder = root() + "/TV Shows/Long Road/Season 01";
    QVERIFY(QFileInfo::exists(seasonFolder + "/S01E01 - Episode 1.mkv"));
    DownloadDatabaseOperations& ops = manager_->operations();
    ops.insertDownload("srvB:511", QString("500"), QString("501"), "511", "srvB", DownloadStatus::completed, "episode");

    QSignalSpy deletions(manager_.get(), &DownloadManagerService::deletionProgressChanged);
    wait(manager_->deleteDownload(kServerId + ":501"));
    waitIdle();
    QList<DeletionProgress> seen;
    for (const QList<QVariant>& args : deletions) seen << args.at(0).value<DeletionProgress>();
    const QString key = kServerId + ":501";
    const QList<DeletionProgress> expected{{key, "Season 1", 0, 3, {}},
                                           {key, "Season 1", 1, 3, QString("Deleting episode 1 of 3")},
                                           {key, "Season 1", 2, 3, QString("Deleting episode 2 of 3")},
                                           {key, "Season 1", 3, 3, QString("Deleting episode 3 of 3")},
                                           {key, "Season 1", 3, 3, {}}};
    QCOMPARE(seen.size(), expected.size());
    // The five expected events are all different, so an equal count together with each one being
    // present means that exactly these were emitted. Only the first and the last have a fixed
    // place; the order of the episodes between them is left open.
    for (const DeletionProgress& e : expected) QVERIFY2(seen.contains(e), qPrintable(e.toString()));
    QCOMPARE(seen.first(), expected.first());
    QCOMPARE(seen.last(), expected.last());
    QVERIFY(!QFileInfo::exists(seasonFolder));
    QVERIFY(partFiles(root()).isEmpty());
    for (int i = 1; i <= 3; ++i) QCOMPARE(manager_->getDownloadedMedia(kServerId + ":51" + QString::number(i)), std::nullopt);
    QVERIFY(manager_->getDownloadedMedia("srvB:511").has_value());
    // Episode 3 has the rating key 513. Its transfer was running, and a late "completed" would
    // announce an item whose row no longer exists.
    for (const DownloadProgress& e : progressEvents())
      QVERIFY(!(e.globalKey == kServerId + ":513" && e.status == DownloadStatus::completed));
  }

  // ---- restart

  // The program killed in the middle of a transfer: at the next start nothing is completed
  // without its file, no partial file is left and the item is queued again.
  void recoveryAfterKill() {
    const nlohmann::json item = FakePlexServer::movie("600", "Killed");
    const QByteArray video = bytes(200 * 1024);
    serveItem(item, stream(video, true, true));
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A separate process is needed because a kill skips all destructors and clean-up code, which
    // cannot be imitated inside the test. It gets the same database folder and application name,
    // so its rows and files are the ones this test's manager sees.
    helper.start(QStringLiteral(ORBEL_RESTART_HELPER),
                 {dir_->path(), plex_->baseUrl(), QStringLiteral("600"), QCoreApplication::applicationName()});
    QVERIFY(helper.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(plex_->http().openStreams(), 1, 20000);
    plex_->http().pump(64 * 1024);
    const QString part = root() + "/Movies/Killed (2020)/Killed (2020).mkv.part";
    // Makes sure that 64 of 200 KiB are really on disk before the kill, so that a partial file and
    // a "downloading" row are left behind. The longer limit allows for the start of the process.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(part).size(), 64 * 1024, 20000);
    helper.kill();  // SIGKILL
    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    // A second row that was past its video when killed, and one whose file went missing.
    DownloadDatabaseOperations& ops = manager_->operations();
    writeFile(root() + "/Movies/Done (2020)/Done (2020).mkv", "done");
    ops.insertDownload("srvA:601", std::nullopt, std::nullopt, "601", "srvA", DownloadStatus::downloading, "movie");
    ops.updateVideoFilePath("srvA:601", "downloads/Movies/Done (2020)/Done (2020).mkv");
    ops.insertDownload("srvA:602", std::nullopt, std::nullopt, "602", "srvA", DownloadStatus::downloading, "movie");
    ops.updateVideoFilePath("srvA:602", "downloads/Movies/Gone (2020)/Gone (2020).mkv");

    QCOMPARE(statusOf(kServerId + ":600"), DownloadStatus::downloading);
    events_->clear();
    // All three rows stand at "downloading". The first has no video path and is queued again, the
    // second has its file and becomes completed, and the third has a path but no file and is
    // queued again as well. The result counts all the rows dealt with, not just those put back.
    QCOMPARE(manager_->recoverInterruptedDownloads(), 3);
    QCOMPARE(statusOf(kServerId + ":600"), DownloadStatus::queued);
    QVERIFY(queued(kServerId + ":600"));
    QCOMPARE(statusOf("srvA:601"), DownloadStatus::completed);
    QVERIFY(!queued("srvA:601"));
    QCOMPARE(statusOf("srvA:602"), DownloadStatus::queued);
    QVERIFY(partFiles(root()).isEmpty());
    for (const DownloadedMediaItem& row : manager_->getAllDownloads())
      if (row.status == qint64(DownloadStatus::completed))
        QVERIFY(QFileInfo::exists(DownloadStorageService::toAbsolutePath(*row.videoFilePath)));
    QCOMPARE(events_->size(), 3);
    QVERIFY(!manager_->isProcessing());  // nothing starts by itself

    // The next request brings the client: the interrupted item is fetched whole.
    serveItem(item, stream(video));
    // The call names item 602, but the worker it starts goes through the whole queue with this
    // client, and so reaches the interrupted item 600 too.
    wait(manager_->retryDownload("srvA:602", client_));
    waitIdle();
    QCOMPARE(statusOf(kServerId + ":600"), DownloadStatus::completed);
    QCOMPARE(readFile(root() + "/Movies/Killed (2020)/Killed (2020).mkv"), video);
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include below it brings in
// the generated code for the Q_OBJECT class, which is needed here because the class is declared in
// a .cpp file.
QTEST_GUILESS_MAIN(TestDownloadEngine)
#include "test_download_engine.moc"
