// Play queues against a fake media server on 127.0.0.1: the play-queue state with its window
// loads, the neighbours of the playing item, the launcher for collections, playlists and
// shuffled shows, and opening the player (remembered version, duplicate check, replacement)
// on a navigator over an offscreen page stack. Also the player's start-up properties, and
// the player screen's active-item guard.
#include "database/app_database.h"
#include "main/app_navigator.h"
#include "main/route_names.h"
#include "main/video_player_navigation.h"
#include "providers/playback_state_provider.h"
#include "screens/player/video_player_screen.h"
#include "services/episode_navigation_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "utils/language_codes.h"
#include "widgets/media_menu/play_queue_launcher.h"

#include "fake_plex_server.h"
#include "wait_task.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

namespace {
// Both client() and response() use this id, so queue items parsed by hand and items fetched
// through the client name the same server.
const QString kServerId = QStringLiteral("srv-q");

// The page the navigator shows for the player route in these tests: it only keeps its
// arguments.
class FakePlayerPage : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QVariant metadata MEMBER metadata)
  Q_PROPERTY(QVariant preferredAudioTrack MEMBER preferredAudioTrack)
  Q_PROPERTY(QVariant preferredSubtitleTrack MEMBER preferredSubtitleTrack)
  Q_PROPERTY(int selectedMediaIndex MEMBER selectedMediaIndex)
  Q_PROPERTY(bool isOffline MEMBER isOffline)
 public:
  QVariant metadata, preferredAudioTrack, preferredSubtitleTrack;
  // The tests here open versions 0, 1 and 2, so -1 shows that no version argument reached the
  // page.
  int selectedMediaIndex = -1;
  bool isOffline = false;
  // Run when the page is made, before the navigator has put it on its route (where the real
  // player page starts its screen).
  static inline std::function<void(FakePlayerPage*)> onMade;

 protected:
  // QML calls this once the page's initial properties are set, so onMade can already read
  // metadata. The base class call has to stay, as QQuickItem finishes its own set-up there.
  void componentComplete() override {
    QQuickItem::componentComplete();
    // The hook is empty except while leftPlayerFreesItsItemAtOnce runs, and calling an empty
    // std::function would throw.
    if (onMade) onMade(this);
  }
};

// The key goes into both the rating key and the title: episodeJson(5, 2, 3) is item 5, season 2,
// episode 3, titled "Episode 5". Every episode made here has the same parent keys, "20" and "10".
nlohmann::json episodeJson(int key, int season, int index) {
  auto e = FakePlexServer::episode(QString::number(key), "20", "10", index);
  e["parentIndex"] = season;
  e["title"] = "Episode " + std::to_string(key);
  return e;
}

// A queue answer whose items carry the given queue item ids.
nlohmann::json queueWindow(int queueId, const QList<int>& itemIds, int total, int selectedId) {
  // Made as an explicit array so that an empty itemIds gives an empty list in the answer; a
  // default json value would be null.
  nlohmann::json items = nlohmann::json::array();
  for (int id : itemIds) {
    // One number serves as rating key, episode index and queue item id, so a test can recognise an
    // item by whichever of them it has at hand.
    auto e = episodeJson(id, 1, id);
    e["playQueueItemID"] = id;
    items.push_back(e);
  }
  // The total is independent of itemIds, which lets a window be part of a longer queue: {100, 101}
  // with total 10 leaves eight items unloaded. The selected id need not be in the window either.
  return FakePlexServer::container({{"playQueueID", queueId},
                                    {"playQueueSelectedItemID", selectedId},
                                    {"playQueueShuffled", false},
                                    {"playQueueTotalCount", total},
                                    {"playQueueVersion", 1},
                                    {"Metadata", items}});
}

// Parses an answer without any HTTP request, so a test can begin inside a queue and still count
// only the requests its own steps cause.
PlayQueueResponse response(const nlohmann::json& answer) {
  return PlayQueueResponse::fromJson(answer, kServerId, QStringLiteral("Queue"));
}

// Rating key and queue item id are the same number here, as in queueWindow, so the item matches
// the entry with that id in a window.
PlexMetadata itemWithQueueId(qint64 id) {
  PlexMetadata item;
  item.ratingKey = QString::number(id);
  item.type = QStringLiteral("episode");
  item.playQueueItemID = id;
  return item;
}
}  // namespace

// All tests share one server, client, settings object and page stack. Between tests init() clears
// only the recorded requests and the pages, so a test must set the routes and preferences it
// relies on and restore what others need.
class TestPlayQueues : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before all tests, init() before every test and data row, and
  // cleanupTestCase() once at the end.
  void initTestCase();
  void init();
  void cleanupTestCase();

  // Qt Test pairs a slot named X_data with X by name and runs X once for each row, so the two must
  // be renamed together.
  void totalCountFallbacks_data();
  void totalCountFallbacks();
  void currentItemOnlyInsideAQueue();
  void nextItemLoadsTheFollowingWindow();
  void lastItemOfTheQueueAsksNothing();
  void missingCurrentItemLeavesQueueMode();
  void windowLoadsAreBounded();
  void previousItemLoadsTheWindowBefore();
  void neighboursOutsideAQueueAskNothing();

  void collectionQueueCreatedEmptyIsReadAgain();
  void shuffledSeasonUsesItsShow();
  void seasonWithoutShowFails();
  void playlistStartsAtTheChosenEntry();
  void failedRequestsAreErrorsNotEmptyQueues_data();
  void failedRequestsAreErrorsNotEmptyQueues();

  void rememberedVersionAndDuplicateCheck();
  void duplicateCheck_data();
  void duplicateCheck();
  void replacementIsNeverRefused();
  void laterScreenKeepsItsGuard();
  void leftPlayerFreesItsItemAtOnce();

  void startupProperties_data();
  void startupProperties();
  void languageNormalisation();

 private:
  std::unique_ptr<PlexClient> client();
  // Gives null while the first route is on top, because that page is a plain Item and the cast
  // fails. Waiting for a non-null result is therefore the same as waiting for the player to open.
  FakePlayerPage* currentPage() const {
    return qobject_cast<FakePlayerPage*>(AppNavigator::instance().currentPage());
  }

  // Members are destroyed in reverse order: the client and the pages go before the QML engine, and
  // the database goes before the directory that holds its files. Keep this order when adding
  // members.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> database_;
  // The token must equal the one client() puts in its configuration.
  FakePlexServer server_{QStringLiteral("tok-q")};
  QQmlEngine engine_;
  std::unique_ptr<QQuickItem> stack_;
  std::unique_ptr<PlexClient> client_;
  // Points to the shared settings service and is not owned here.
  SettingsService* settings_ = nullptr;
};

// Called after server_.start(), because the configuration takes its base URL from the server. The
// token matches the one server_ was built with.
std::unique_ptr<PlexClient> TestPlayQueues::client() {
  PlexConfig config;
  config.baseUrl = server_.baseUrl();
  config.token = QStringLiteral("tok-q");
  config.clientIdentifier = QStringLiteral("client-q");
  config.version = QStringLiteral("1.0.0");
  return std::make_unique<PlexClient>(config, nullptr, QStringList{}, kServerId, QStringLiteral("Queue"));
}

void TestPlayQueues::initTestCase() {
  // Both paths are the temporary directory, so the database files go when the test object does.
  // The API cache is set up on this database before the client is made.
  database_ = std::make_unique<AppDatabase>(dir_.path(), dir_.path());
  PlexApiCache::initialize(*database_);
  QVERIFY(server_.start());
  client_ = client();
  settings_ = wait(SettingsService::getInstance());
  // The navigator finds pages by module and type name, so these strings must match the
  // kVideoPlayer route registered below.
  qmlRegisterType<FakePlayerPage>("PlayerScreenTest", 1, 0, "FakePlayerPage");
  AppNavigator& navigator = AppNavigator::instance();
  // The first route is a bare Item on purpose: currentPage() returns null for it, which tells "no
  // player open" from "player open".
  navigator.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Item"), QStringLiteral("QtQuick"));
  navigator.registerRoute(Routes::kVideoPlayer, QStringLiteral("FakePlayerPage"), QStringLiteral("PlayerScreenTest"));
  QQmlComponent component(&engine_);
  // A minimal stack with the four page functions for the navigator to call. Each one passes
  // Immediate, so page changes do not depend on animation time.
  component.setData(
      "import QtQuick\nimport Orbel\nPageStack {\n"
      "  width: 640; height: 360\n"
      "  function pushPage(c, p) { return push(c, p, PageStack.Immediate) }\n"
      "  function replacePage(c, p) { return replace(c, p, PageStack.Immediate) }\n"
      "  function resetPages(c, p) { return reset(c, p, PageStack.Immediate) }\n"
      "  function popPage() { pop(PageStack.Immediate); return null }\n"
      "}\n",
      QUrl());
  // When the QML fails to load, create() returns null, the cast keeps it null, and the check below
  // prints the component's error text.
  stack_.reset(qobject_cast<QQuickItem*>(component.create()));
  QVERIFY2(stack_, qPrintable(component.errorString()));
  // Attaching puts the first route on the stack, hence a depth of 1 before any test has opened a
  // page. Later tests compare against this depth to show that no player was opened.
  navigator.attach(stack_.get());
  QCOMPARE(navigator.depth(), 1);
}

void TestPlayQueues::init() {
  // Request counts in the tests are absolute, so records of an earlier test would spoil them.
  server_.clearRequests();
  // Goes back to the first route, which also removes a player page left behind by a test that
  // failed halfway.
  AppNavigator::instance().resetTo();
}

void TestPlayQueues::cleanupTestCase() {
  // The navigator is a singleton that outlives this object, so it has to let go of the stack
  // before the stack is deleted.
  AppNavigator::instance().detach();
  stack_.reset();
}

// --- Play-queue state

void TestPlayQueues::totalCountFallbacks_data() {
  QTest::addColumn<QByteArray>("fields");
  QTest::addColumn<int>("total");
  // Both fields are present and differ, which proves the order: the total count of 40 wins over
  // the size of 3.
  QTest::newRow("total count") << QByteArray(R"({"playQueueTotalCount": 40, "size": 3})") << 40;
  QTest::newRow("size only") << QByteArray(R"({"size": 7})") << 7;
  // With neither field the count comes from the three items the test puts in the answer.
  QTest::newRow("neither: the items") << QByteArray("{}") << 3;
}

void TestPlayQueues::totalCountFallbacks() {
  QFETCH(QByteArray, fields);
  QFETCH(int, total);
  nlohmann::json answer = queueWindow(5, {100, 101, 102}, 0, 101);
  // The field is erased, not left at 0, since a missing count is what triggers the fallback. The
  // row's fields are then merged in, and an empty object adds nothing.
  answer["MediaContainer"].erase("playQueueTotalCount");
  answer["MediaContainer"].update(nlohmann::json::parse(fields.toStdString()));
  PlaybackStateProvider state;
  QSignalSpy changed(&state, &PlaybackStateProvider::changed);
  wait(state.setPlaybackFromPlayQueue(response(answer), QStringLiteral("10")));
  QCOMPARE(state.totalCount(), total);
  QVERIFY(state.isQueueActive());
  QCOMPARE(state.currentPlayQueueItemId(), std::optional<qint64>(101));
  QCOMPARE(state.contextRatingKey(), std::optional<QString>("10"));
  // Queue, total, current item and context are all set with a single change signal.
  QCOMPARE(changed.count(), 1);
}

void TestPlayQueues::currentItemOnlyInsideAQueue() {
  PlaybackStateProvider state;
  QSignalSpy changed(&state, &PlaybackStateProvider::changed);
  state.setCurrentItem(itemWithQueueId(101));  // outside a queue
  QCOMPARE(changed.count(), 0);
  QCOMPARE(state.currentPlayQueueItemId(), std::nullopt);
  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101}, 2, 100)), std::nullopt));
  PlexMetadata plain = itemWithQueueId(101);
  // An item without a queue item id cannot be placed in the queue, so the state ignores it: the
  // current id stays 100 and no signal is sent. The one signal counted below comes from entering
  // the queue.
  plain.playQueueItemID.reset();
  state.setCurrentItem(plain);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(state.currentPlayQueueItemId(), std::optional<qint64>(100));
  state.setCurrentItem(itemWithQueueId(101));
  QCOMPARE(changed.count(), 2);
  QCOMPARE(state.currentPlayQueueItemId(), std::optional<qint64>(101));
}

void TestPlayQueues::nextItemLoadsTheFollowingWindow() {
  // As a real server does: the window holds items on both sides of its centre.
  server_.route("GET", "/playQueues/{id}", [](const HttpRequest& request, const QStringList&) {
    const int center = request.query().queryItemValue("center").toInt();
    // A request for centre 102 gets items 101, 102 and 103, so the current item 101 is still in
    // the new window.
    return FakePlexServer::json(queueWindow(5, {center - 1, center, center + 1}, 10, 101));
  });
  PlaybackStateProvider state;
  state.setClient(client_.get());
  // Item 101 is the last one loaded, but the queue has 10 items, so the next item can only come
  // from another window.
  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101}, 10, 101)), std::nullopt));
  const auto next = wait(state.getNextEpisode());
  QVERIFY(next);
  QCOMPARE(next->playQueueItemID, std::optional<qint64>(102));
  const auto asked = server_.requestsTo("/playQueues/5");
  QCOMPARE(asked.size(), 1);
  // The centre asked for is the current queue item id plus one: 101 + 1 = 102.
  QCOMPARE(asked.first().query().queryItemValue("center"), QStringLiteral("102"));
  // The new window replaces the old one. Had 101 to 103 been merged into 100 and 101, there would
  // be four items.
  QCOMPARE(state.loadedItems().size(), 3);
}

void TestPlayQueues::lastItemOfTheQueueAsksNothing() {
  PlaybackStateProvider state;
  state.setClient(client_.get());
  // Two items are loaded out of a total of two, so the state knows that 101 is the end without
  // asking. The previous item, 100, comes from the loaded window, which also needs no request.
  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101}, 2, 101)), std::nullopt));
  QCOMPARE(wait(state.getNextEpisode()), std::nullopt);
  const auto previous = wait(state.getPreviousEpisode());
  QVERIFY(previous);
  QCOMPARE(previous->playQueueItemID, std::optional<qint64>(100));
  QVERIFY(server_.requests().isEmpty());
}

void TestPlayQueues::missingCurrentItemLeavesQueueMode() {
  server_.route("GET", "/playQueues/{id}", queueWindow(5, {200, 201}, 10, 200));
  PlaybackStateProvider state;
  state.setClient(client_.get());
  // The selected id 150 is in neither the starting window nor the one the server returns. After
  // one reload the state gives up: it returns nothing, clears the queue id and leaves queue mode.
  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101}, 10, 150)), std::nullopt));
  QCOMPARE(wait(state.getNextEpisode()), std::nullopt);
  QVERIFY(!state.isPlayQueueMode());
  QCOMPARE(state.playQueueId(), std::nullopt);
  QCOMPARE(server_.requestsTo("/playQueues/5").size(), 1);
}

void TestPlayQueues::windowLoadsAreBounded() {
  // A server whose every window differs but never holds the item after the current one.
  int served = 0;
  server_.route("GET", "/playQueues/{id}", [&served](const HttpRequest&, const QStringList&) {
    ++served;
    // Answers run {1001, 101}, {1002, 101} and so on. The current item is found every time and no
    // window repeats, so neither a lost item nor an unchanged window can end the search; only the
    // load limit does.
    return FakePlexServer::json(queueWindow(5, {1000 + served, 101}, 50, 101));
  });
  PlaybackStateProvider state;
  state.setClient(client_.get());
  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101}, 50, 101)), std::nullopt));
  QCOMPARE(wait(state.getNextEpisode()), std::nullopt);
  QCOMPARE(served, PlaybackStateProvider::kMaxWindowLoads);
  // Running out of loads keeps the queue, unlike a current item that cannot be found, which ends
  // queue mode.
  QVERIFY(state.isPlayQueueMode());
}

void TestPlayQueues::previousItemLoadsTheWindowBefore() {
  server_.route("GET", "/playQueues/{id}", queueWindow(5, {98, 99, 100}, 10, 100));
  PlaybackStateProvider state;
  state.setClient(client_.get());
  // Item 100 is the first one loaded of a longer queue, so the state asks for a window around 100
  // - 1 = 99.
  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101}, 10, 100)), std::nullopt));
  const auto previous = wait(state.getPreviousEpisode());
  QVERIFY(previous);
  QCOMPARE(previous->playQueueItemID, std::optional<qint64>(99));
  QCOMPARE(server_.requestsTo("/playQueues/5").first().query().queryItemValue("center"), QStringLiteral("99"));

  // The first item of the queue: no earlier window to ask for.
  server_.clearRequests();
  PlaybackStateProvider first;
  first.setClient(client_.get());
  // The window holds the whole queue of two and the current item is its first, so there is nothing
  // earlier to load.
  wait(first.setPlaybackFromPlayQueue(response(queueWindow(6, {0, 1}, 2, 0)), std::nullopt));
  QCOMPARE(wait(first.getPreviousEpisode()), std::nullopt);
  QVERIFY(server_.requests().isEmpty());
}

void TestPlayQueues::neighboursOutsideAQueueAskNothing() {
  PlaybackStateProvider state;
  state.setClient(client_.get());
  EpisodeNavigationService navigation;
  // No queue has been set on the state yet, so both neighbours are empty and the server is not
  // asked, even though the item carries a queue item id.
  const AdjacentEpisodes adjacent = wait(navigation.loadAdjacentEpisodes(&state, itemWithQueueId(100)));
  QVERIFY(!adjacent.next && !adjacent.previous);
  QVERIFY(server_.requests().isEmpty());

  wait(state.setPlaybackFromPlayQueue(response(queueWindow(5, {100, 101, 102}, 3, 101)), std::nullopt));
  // The neighbours are those of the state's current item, 101, and not of the item passed in: from
  // 100 the next one would be 101, yet 102 is expected.
  const AdjacentEpisodes inQueue = wait(navigation.loadAdjacentEpisodes(&state, itemWithQueueId(100)));
  QCOMPARE(inQueue.next->playQueueItemID, std::optional<qint64>(102));
  QCOMPARE(inQueue.previous->playQueueItemID, std::optional<qint64>(100));
}

// --- Launcher

void TestPlayQueues::collectionQueueCreatedEmptyIsReadAgain() {
  server_.route("POST", "/playQueues", queueWindow(9, {}, 0, 0));
  // The second read is empty as well, so the launcher has to report an empty queue; the state
  // stays out of queue mode and no page is opened.
  server_.route("GET", "/playQueues/{id}", queueWindow(9, {}, 0, 0));
  PlaybackStateProvider state;
  QObject context;
  PlayQueueLauncher launcher(&context, client_.get());
  launcher.setPlaybackState(&state);
  PlexMetadata collection;
  collection.ratingKey = QStringLiteral("77");
  collection.type = QStringLiteral("collection");
  const PlayQueueResult result = wait(launcher.launchFromCollectionOrPlaylist(collection, true));
  QVERIFY(std::holds_alternative<PlayQueueEmpty>(result));
  const auto created = server_.requestsTo("/playQueues");
  QCOMPARE(created.size(), 1);
  // The uri is percent-encoded inside the query, so it is decoded fully before comparing. Its host
  // part is the machine identifier that the server reports at "/".
  QCOMPARE(created.first().query().queryItemValue("uri", QUrl::FullyDecoded),
           QStringLiteral("server://fake-machine-id/com.plexapp.plugins.library/library/collections/77"));
  QCOMPARE(created.first().query().queryItemValue("shuffle"), QStringLiteral("1"));
  // Exactly one read of queue 9 follows its creation. Requests are matched by whole path, so this
  // read is not counted among the "/playQueues" ones above.
  QCOMPARE(server_.requestsTo("/playQueues/9").size(), 1);
  QVERIFY(!state.isPlayQueueMode());
  QCOMPARE(AppNavigator::instance().depth(), 1);
}

void TestPlayQueues::shuffledSeasonUsesItsShow() {
  server_.route("POST", "/playQueues", queueWindow(11, {300, 301}, 2, 300));
  PlaybackStateProvider state;
  QObject context;
  PlayQueueLauncher launcher(&context, client_.get(), kServerId, QStringLiteral("Queue"));
  launcher.setPlaybackState(&state);
  PlexMetadata season;
  season.ratingKey = QStringLiteral("20");
  season.type = QStringLiteral("season");
  season.parentRatingKey = QStringLiteral("10");
  // Started without waiting, because the launch completes only after the player page has been
  // closed. Blocking on it here would never reach the pop below.
  auto launching = startTask(launcher.launchShuffledShow(season));
  QTRY_VERIFY(currentPage());
  const auto created = server_.requestsTo("/playQueues");
  QCOMPARE(created.size(), 1);
  // The queue is built from the show, 10, and not from the season, 20; the show is also the
  // context kept in the state.
  QVERIFY(created.first().query().queryItemValue("uri", QUrl::FullyDecoded).endsWith("/library/metadata/10/children"));
  QCOMPARE(state.contextRatingKey(), std::optional<QString>("10"));
  QCOMPARE(currentPage()->metadata.value<PlexMetadata>().ratingKey, QStringLiteral("300"));
  // The page's item carries the server id, which the player needs to tell equal rating keys on
  // different servers apart.
  QCOMPARE(currentPage()->metadata.value<PlexMetadata>().serverId, std::optional<QString>(kServerId));
  // Closing the player ends the launch, which then reports success.
  AppNavigator::instance().pop(true);
  QTRY_VERIFY(launching->done);
  QVERIFY(std::holds_alternative<PlayQueueSuccess>(*launching->value));

  // A show or season only.
  PlexMetadata movie;
  movie.type = QStringLiteral("movie");
  const PlayQueueResult refused = wait(launcher.launchShuffledShow(movie));
  QCOMPARE(std::get<PlayQueueError>(refused).message, QStringLiteral("Shuffle play only works for shows and seasons"));
}

void TestPlayQueues::seasonWithoutShowFails() {
  QObject context;
  PlayQueueLauncher launcher(&context, client_.get());
  PlexMetadata season;
  season.type = QStringLiteral("season");
  // Without a show key there is nothing to build the queue from, so the launch fails before any
  // request is sent.
  const PlayQueueResult result = wait(launcher.launchShuffledShow(season));
  QCOMPARE(std::get<PlayQueueError>(result).message, QStringLiteral("Season is missing parentRatingKey"));
  QVERIFY(server_.requests().isEmpty());
}

void TestPlayQueues::playlistStartsAtTheChosenEntry() {
  // The queue's selected item is the fifth entry.
  server_.route("POST", "/playQueues", queueWindow(12, {400, 401, 402, 403, 404, 405}, 6, 404));
  PlaybackStateProvider state;
  QObject context;
  PlayQueueLauncher launcher(&context, client_.get(), kServerId, QStringLiteral("Queue"));
  launcher.setPlaybackState(&state);
  PlexPlaylist playlist;
  playlist.ratingKey = QStringLiteral("55");
  PlexMetadata entry;
  // Only the entry's key is set; the launcher passes it on as the "key" parameter, next to the
  // playlist's id.
  entry.key = QStringLiteral("/library/metadata/404");
  auto launching = startTask(launcher.launchFromPlaylistItem(playlist, entry));
  QTRY_VERIFY(currentPage());
  const auto created = server_.requestsTo("/playQueues").first().query();
  QCOMPARE(created.queryItemValue("playlistID"), QStringLiteral("55"));
  QCOMPARE(created.queryItemValue("key", QUrl::FullyDecoded), QStringLiteral("/library/metadata/404"));
  // Playback begins at the selected item, 404, and not at the first item of the window, 400.
  QCOMPARE(currentPage()->metadata.value<PlexMetadata>().ratingKey, QStringLiteral("404"));
  AppNavigator::instance().pop(true);
  QTRY_VERIFY(launching->done);

  // A playlist key that is not a number fails the action.
  playlist.ratingKey = QStringLiteral("abc");
  const PlayQueueResult refused = wait(launcher.launchFromCollectionOrPlaylist(playlist, false));
  QVERIFY(std::get<PlayQueueError>(refused).message.contains("not a number"));
}

// A server that fails is a failed launch (told in words by the launcher), never an empty queue.
void TestPlayQueues::failedRequestsAreErrorsNotEmptyQueues_data() {
  QTest::addColumn<QString>("subject");  // "collection", "playlist", "show"
  QTest::addColumn<QString>("failing");  // the path the server fails
  // The identifier is read from "/" and is needed for the uri of a collection or show queue. A
  // playlist queue is created from its id, so it has no such row.
  QTest::newRow("collection, no identifier") << "collection" << "/";
  QTest::newRow("collection, no queue") << "collection" << "/playQueues";
  QTest::newRow("playlist") << "playlist" << "/playQueues";
  QTest::newRow("show, no identifier") << "show" << "/";
  QTest::newRow("show, no queue") << "show" << "/playQueues";
}

void TestPlayQueues::failedRequestsAreErrorsNotEmptyQueues() {
  QFETCH(QString, subject);
  QFETCH(QString, failing);
  // The identifier is fetched with GET and a queue is created with POST, so the failing route must
  // use the matching method.
  const QByteArray method = failing == QLatin1String("/") ? QByteArray("GET") : QByteArray("POST");
  server_.route(method, failing, HttpResponse::text("broken", 500));
  // Other tests need a working "/" for the machine identifier. A scope guard puts it back even
  // when a check below fails and returns early.
  const auto restore = qScopeGuard([this] {
    server_.route("GET", "/",
                  FakePlexServer::container({{"machineIdentifier", "fake-machine-id"}, {"friendlyName", "Fake Plex"},
                                             {"version", "1.40.0.0000"}, {"myPlex", true}}));
  });
  QObject context;
  PlayQueueLauncher launcher(&context, client_.get());
  PlexMetadata item;
  item.ratingKey = QStringLiteral("77");
  item.type = subject == QLatin1String("show") ? QStringLiteral("show") : QStringLiteral("collection");
  PlexPlaylist playlist;
  playlist.ratingKey = QStringLiteral("55");
  PlayQueueResult result;
  if (subject == QLatin1String("playlist")) result = wait(launcher.launchFromCollectionOrPlaylist(playlist, true));
  else if (subject == QLatin1String("show")) result = wait(launcher.launchShuffledShow(item));
  else result = wait(launcher.launchFromCollectionOrPlaylist(item, true));
  QVERIFY(std::holds_alternative<PlayQueueError>(result));
  // Makes sure the error came from the broken path and not from an earlier refusal that sent
  // nothing.
  QVERIFY(!server_.requestsTo(failing).isEmpty());
  QCOMPARE(AppNavigator::instance().depth(), 1);
}

// --- Opening the player

void TestPlayQueues::rememberedVersionAndDuplicateCheck() {
  // The version is remembered under key 10, which the episode shares with its whole show, and not
  // under the episode's own key 31. Opening episode 31 therefore starts version 1.
  wait(settings_->setMediaVersionPreference(QStringLiteral("10"), 1));
  const PlexMetadata episode = PlexMetadata::fromJson(FakePlexServer::episode("31", "20", "10", 1));
  auto opening = startTask(navigateToVideoPlayer(nullptr, episode));
  QTRY_VERIFY(currentPage());
  QCOMPARE(currentPage()->selectedMediaIndex, 1);
  QCOMPARE(currentPage()->metadata.value<PlexMetadata>().ratingKey, QStringLiteral("31"));
  // The value given to pop() becomes the result of the opening, hence true below.
  AppNavigator::instance().pop(true);
  QTRY_VERIFY(opening->done);
  QCOMPARE(*opening->value, std::optional<bool>(true));

  // While a player screen shows a movie, opening it again is refused and completes with
  // nothing (the cases: duplicateCheck).
  PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie("40", "Film"));
  VideoPlayerScreenState screen;
  // The metadata must be set before start(), which is where the screen registers its item as the
  // active one. No page is needed for that.
  screen.setMetadataValue(QVariant::fromValue(movie));
  screen.start();
  QCOMPARE(VideoPlayerScreenState::activeRatingKey(), std::optional<QString>("40"));

  // An offline item does not refresh the page afterwards; an online one does.
  int refreshed = 0;
  // The remembered version has to match the one the screen shows, otherwise the openings below
  // would not count as duplicates.
  wait(settings_->setMediaVersionPreference(QStringLiteral("40"), 0));
  QCOMPARE(wait(navigateToVideoPlayerWithRefresh(nullptr, true, movie, [&] { ++refreshed; })), std::nullopt);
  QCOMPARE(refreshed, 0);
  // The refresh runs even though the opening itself was refused; only the offline flag decides.
  QCOMPARE(wait(navigateToVideoPlayerWithRefresh(nullptr, false, movie, [&] { ++refreshed; })), std::nullopt);
  QCOMPARE(refreshed, 1);
}

// A second player for the item a player screen shows (movie 40 of srv-a, version 0) is
// refused; the same rating key of another server, or another remembered version, opens.
void TestPlayQueues::duplicateCheck_data() {
  QTest::addColumn<QString>("serverId");
  QTest::addColumn<int>("rememberedVersion");
  QTest::addColumn<bool>("refused");
  QTest::newRow("same item and version") << "srv-a" << 0 << true;
  QTest::newRow("same item, other remembered version") << "srv-a" << 2 << false;
  QTest::newRow("same rating key on another server") << "srv-b" << 0 << false;
}

void TestPlayQueues::duplicateCheck() {
  QFETCH(QString, serverId);
  QFETCH(int, rememberedVersion);
  QFETCH(bool, refused);
  const PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie("40", "Film"));
  // The version is 0 while the screen starts and changes to the row's value only afterwards, so
  // the screen and the new opening can differ.
  wait(settings_->setMediaVersionPreference(QStringLiteral("40"), 0));
  VideoPlayerScreenState screen;
  screen.setMetadataValue(QVariant::fromValue(movie.withServer(QStringLiteral("srv-a"), QStringLiteral("A"))));
  screen.start();
  wait(settings_->setMediaVersionPreference(QStringLiteral("40"), rememberedVersion));

  auto opening = startTask(navigateToVideoPlayer(nullptr, movie.withServer(serverId, QStringLiteral("Other"))));
  if (refused) {
    QTRY_VERIFY(opening->done);
    // A refused opening completes at once with no value and leaves the stack as it was.
    QCOMPARE(*opening->value, std::nullopt);
    QCOMPARE(AppNavigator::instance().depth(), 1);
    return;
  }
  QTRY_VERIFY(currentPage());
  const auto opened = currentPage()->metadata.value<PlexMetadata>();
  QCOMPARE(opened.serverId, std::optional<QString>(serverId));
  QCOMPARE(currentPage()->selectedMediaIndex, rememberedVersion);
  AppNavigator::instance().pop();
  QTRY_VERIFY(opening->done);
  QCOMPARE(*opening->value, std::nullopt);  // popped without a result
}

void TestPlayQueues::replacementIsNeverRefused() {
  PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie("41", "Film"));
  wait(settings_->setMediaVersionPreference(QStringLiteral("41"), 0));
  // This screen already holds movie 41 at version 0, so an ordinary opening would be refused; the
  // last option, true, asks for a replacement and skips that check.
  VideoPlayerScreenState screen;
  screen.setMetadataValue(QVariant::fromValue(movie));
  screen.start();
  auto first = startTask(navigateToVideoPlayer(nullptr, movie, VideoPlayerOptions{false, std::nullopt, std::nullopt, true}));
  QTRY_VERIFY(currentPage());
  QCOMPARE(AppNavigator::instance().depth(), 1);  // replaced the first route
  // The replacement carries the tracks.
  AudioTrack german;
  german.id = QStringLiteral("2");
  VideoPlayerOptions carry{false, german, SubtitleTrack::off(), true};
  auto second = startTask(navigateToVideoPlayer(nullptr, movie, carry));
  // The second replacement removes the first player's page, and that completes the first opening.
  QTRY_VERIFY(first->done);
  QCOMPARE(currentPage()->preferredAudioTrack.value<AudioTrack>().id, QStringLiteral("2"));
  // Subtitles switched off travel as a real track with the id "no", so the new player can tell
  // "off" from "no preference".
  QCOMPARE(currentPage()->preferredSubtitleTrack.value<SubtitleTrack>().id, QStringLiteral("no"));
  AppNavigator::instance().resetTo();
  QTRY_VERIFY(second->done);
}

void TestPlayQueues::laterScreenKeepsItsGuard() {
  // A version switch: the new screen starts before the old one goes; the old screen's
  // teardown must leave the new screen's guard alone.
  PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie("42", "Film"));
  // Held by pointer so that it can be destroyed while the replacement is alive. Both screens show
  // item 42, so comparing rating keys would not tell whose registration it is.
  auto old = std::make_unique<VideoPlayerScreenState>();
  old->setMetadataValue(QVariant::fromValue(movie));
  old->start();
  VideoPlayerScreenState replacement;
  replacement.setMetadataValue(QVariant::fromValue(movie));
  replacement.setSelectedMediaIndex(1);
  replacement.start();
  old.reset();
  QCOMPARE(VideoPlayerScreenState::activeRatingKey(), std::optional<QString>("42"));
  // Version 1 belongs only to the replacement, which proves that the remaining registration is the
  // new screen's and not a leftover of the old one.
  QCOMPARE(VideoPlayerScreenState::activeMediaIndex(), std::optional<int>(1));
}

void TestPlayQueues::leftPlayerFreesItsItemAtOnce() {
  // The page (and the screen with it) goes only after its exit transition: the same item
  // opens again as soon as its route has left the stack. The screen starts while its page is
  // being made, before the page is on its route, as the real player page does.
  const PlexMetadata movie = PlexMetadata::fromJson(FakePlexServer::movie("43", "Film"));
  wait(settings_->setMediaVersionPreference(QStringLiteral("43"), 0));
  std::vector<std::unique_ptr<VideoPlayerScreenState>> screens;  // outlive their pages
  FakePlayerPage::onMade = [&screens](FakePlayerPage* page) {
    auto screen = std::make_unique<VideoPlayerScreenState>();
    screen->setMetadataValue(page->metadata);
    // Ties the screen to its page, which is not on a route at this point.
    screen->setView(page);
    screen->start();
    screens.push_back(std::move(screen));
  };
  // The hook holds a reference to the local list of screens. This guard is declared after the
  // list, so it clears the hook before the list is destroyed.
  const auto forget = qScopeGuard([] { FakePlayerPage::onMade = nullptr; });
  auto first = startTask(navigateToVideoPlayer(nullptr, movie));
  QTRY_VERIFY(currentPage());
  QCOMPARE(screens.size(), size_t(1));
  QCOMPARE(VideoPlayerScreenState::activeRatingKey(), std::optional<QString>("43"));
  AppNavigator::instance().pop();
  QTRY_VERIFY(first->done);
  // The first screen is still alive in the list, so the item was released by the route leaving the
  // stack and not by the screen's destructor.
  QCOMPARE(VideoPlayerScreenState::activeRatingKey(), std::nullopt);

  // Back and play again at once: the second player opens while the first screen still lives.
  auto again = startTask(navigateToVideoPlayer(nullptr, movie));
  // Waits for either outcome, so a refusal is reported at once with its own message and does not
  // run into the timeout.
  QTRY_VERIFY(currentPage() || again->done);
  QVERIFY2(!again->done, "the second opening was refused");
  QCOMPARE(currentPage()->metadata.value<PlexMetadata>().ratingKey, QStringLiteral("43"));
  QCOMPARE(screens.size(), size_t(2));
  QCOMPARE(VideoPlayerScreenState::activeRatingKey(), std::optional<QString>("43"));
  AppNavigator::instance().pop();
  QTRY_VERIFY(again->done);
  QCOMPARE(VideoPlayerScreenState::activeRatingKey(), std::nullopt);
}

// --- Start-up properties

void TestPlayQueues::startupProperties_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("audioOffset");
  QTest::addColumn<int>("opacity");
  QTest::addColumn<QStringList>("expected");  // name=value of the optional and derived entries
  QTest::addColumn<QStringList>("absent");
  // Settings at their neutral value are left out: position 100 gives no sub-pos and offset 0 no
  // audio-delay. The background colour is written even when fully transparent.
  QTest::newRow("defaults") << 100 << 0 << 0 << QStringList{"sub-back-color=#00000000"}
                            << QStringList{"sub-pos", "audio-delay", "sub-delay", "af"};
  // The offset is set in milliseconds and written in seconds: 250 becomes 0.25. Opacity is a
  // percentage that fills the alpha byte, so 100 gives FF.
  QTest::newRow("full background, quarter second") << 80 << 250 << 100
                                                   << QStringList{"sub-back-color=#FF000000", "sub-pos=80",
                                                                  "audio-delay=0.25"}
                                                   << QStringList{"sub-delay"};
  // Half opacity is 127.5 of 255 and is cut down to 127, which is 7F. Whole seconds keep one
  // decimal, so -1000 becomes -1.0.
  QTest::newRow("half background, negative, whole second") << 100 << -1000 << 50
                                                           << QStringList{"sub-back-color=#7F000000",
                                                                          "audio-delay=-1.0"}
                                                           << QStringList{"sub-pos"};
}

void TestPlayQueues::startupProperties() {
  QFETCH(int, position);
  QFETCH(int, audioOffset);
  QFETCH(int, opacity);
  QFETCH(QStringList, expected);
  QFETCH(QStringList, absent);
  // Settings outlast a row, so every row writes all three values.
  wait(settings_->setSubtitlePosition(position));
  wait(settings_->setAudioSyncOffset(audioOffset));
  wait(settings_->setSubtitleBackgroundOpacity(opacity));
  const auto properties = VideoPlayerScreenState::startupProperties(*settings_);
  QStringList names, pairs;
  // The properties are an ordered list of name and value pairs. Names alone serve the order and
  // absence checks, the joined pairs serve the value checks.
  for (const auto& [name, value] : properties) {
    names << name;
    pairs << name + "=" + value;
  }
  // The fixed head of the list, in order.
  QCOMPARE(names.mid(0, 3), (QStringList{"sub-ass", "sub-ass-video-aspect-override", "demuxer-max-bytes"}));
  // 134217728 bytes is 128 × 1024 × 1024, or 128 MiB.
  QVERIFY(pairs.contains("demuxer-max-bytes=134217728"));
  for (const QString& entry : expected) QVERIFY2(pairs.contains(entry), qPrintable(pairs.join(' ')));
  for (const QString& name : absent) QVERIFY2(!names.contains(name), qPrintable(name));
}

void TestPlayQueues::languageNormalisation() {
  // Loads a small table of its own, so the results do not depend on the full language data.
  LanguageCodes::loadFromJson(R"({"en": {"639-2": "eng"}, "de": {"639-2": "ger", "639-2/B": "deu"}})");
  // The region is dropped before the lookup: "en-US" becomes "en", which maps to "eng". Empty,
  // missing and unknown codes such as "xx" give no value.
  QCOMPARE(VideoPlayerScreenState::iso6391ToPlex6392(QStringLiteral("en-US")), std::optional<QString>("eng"));
  QCOMPARE(VideoPlayerScreenState::iso6391ToPlex6392(QStringLiteral("")), std::nullopt);
  QCOMPARE(VideoPlayerScreenState::iso6391ToPlex6392(std::nullopt), std::nullopt);
  QCOMPARE(VideoPlayerScreenState::iso6391ToPlex6392(QStringLiteral("xx")), std::nullopt);
  // The label takes season 2, episode 3 and the title that episodeJson built from key 5.
  QCOMPARE(VideoPlayerScreenState::episodeLabel(PlexMetadata::fromJson(episodeJson(5, 2, 3))),
           QStringLiteral("S2 E3 · Episode 5"));
}

// Supplies main() with the application object the event loop and the QML items need. The moc
// include after it is required because classes with Q_OBJECT are defined in this .cpp file.
QTEST_MAIN(TestPlayQueues)
#include "test_play_queues.moc"
