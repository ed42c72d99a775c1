// The list pages' logic against the fake server, without views: loading and its states, the
// app-bar key rules and the back rule, the replacement of one item, the playlist's key cursor,
// move mode and its serialised server changes (refused changes undone by entry, overlapping
// changes), and the hub page's fetch, sort options and local sorting.
#include "list_fixture.h"
#include "screens/lists/collection_detail_screen.h"
#include "screens/lists/hub_detail_screen.h"
#include "screens/lists/playlist_detail_screen.h"
#include "services/data_aggregation_service.h"
#include "test_classes.h"

#include <QSignalSpy>
#include <QTest>

using testing_support::FakePlexServer;
using testing_support::HttpResponse;

namespace {

QList<qint64> idsOf(const QList<PlexMetadata>& items) {
  QList<qint64> ids;
  for (const PlexMetadata& item : items) ids.append(item.playlistItemID.value_or(-1));
  return ids;
}

QStringList titlesOf(const QList<PlexMetadata>& items) {
  QStringList titles;
  for (const PlexMetadata& item : items) titles.append(item.title);
  return titles;
}

constexpr auto down = KeyEventKind::down;

// Presses (key-down) each key in turn; the results as "h" (handled) or "i" (ignored).
template <class Handler>
QString press(Handler&& handler, const QList<int>& keys, KeyEventKind kind = down) {
  QString results;
  for (int key : keys) results += handler(key, kind) == KeyEventResult::handled ? QLatin1Char('h') : QLatin1Char('i');
  return results;
}

}  // namespace

class TestListLogic : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void collectionLoadStates();
  void appBarKeys_data();
  void appBarKeys();
  void backRuleBetweenContentAndAppBar();
  void changedItemIsReplacedInPlace();
  void playlistCursorKeys();
  void moveModeByKeysSendsOneMove();
  void moveModeBackRestoresOrder();
  void refusedChangesAreUndoneByEntry();
  void overlappingEditsAreSerialised();
  void dragSendsTheEntryDroppedAfter();
  void entriesWithoutIdCannotChange();
  void smartPlaylistIsReadOnly();
  void hubSectionIds_data();
  void hubSectionIds();
  void hubFetchAndSortOptions();
  void hubLocalSort_data();
  void hubLocalSort();
  void hubFailureKeepsItems();

 private:
  std::unique_ptr<ListServer> server_;
  std::unique_ptr<PlaylistDetailScreenState> loadedPlaylist(bool smart = false);
};

void TestListLogic::init() {
  server_ = std::make_unique<ListServer>();
  QVERIFY(server_->connect());
}

void TestListLogic::cleanup() {
  ListServer::disconnect();
  server_.reset();
}

std::unique_ptr<PlaylistDetailScreenState> TestListLogic::loadedPlaylist(bool smart) {
  auto state = std::make_unique<PlaylistDetailScreenState>();
  state->setPlaylist(server_->playlist(smart));
  wait(state->loadItems());
  return state;
}

void TestListLogic::collectionLoadStates() {
  CollectionDetailScreenState state;
  state.setCollection(server_->collection());
  QCOMPARE(state.stateSliver(), QStringLiteral("empty"));
  QCOMPARE(state.appBarButtonCount(), 1);

  // Opening: the spinner, then the items and three buttons.
  server_->fake().http().hold();
  state.reload();
  QTRY_VERIFY(state.isLoading());
  QCOMPARE(state.stateSliver(), QStringLiteral("loading"));
  server_->fake().http().release();
  QTRY_VERIFY(!state.isLoading());
  QCOMPARE(titlesOf(state.items()), (QStringList{"Film 1", "Film 2", "Film 3"}));
  QCOMPARE(state.stateSliver(), QString());
  QCOMPARE(state.appBarButtonCount(), 3);
  QCOMPARE(state.model()->count(), 3);

  // A reload keeps the items on screen without a spinner.
  server_->fake().http().hold();
  state.reload();
  QTRY_VERIFY(state.isLoading());
  QCOMPARE(state.stateSliver(), QString());
  QCOMPARE(state.itemCount(), 3);
  server_->fake().http().release();
  QTRY_VERIFY(!state.isLoading());

  // A failed reload (the server has no client) shows the error above the old items.
  PlexMetadata gone = server_->collection();
  gone.serverId = QStringLiteral("srv-gone");
  state.setCollection(gone);
  wait(state.loadItems());
  QCOMPARE(state.stateSliver(), QStringLiteral("error"));
  QCOMPARE(state.errorMessage(), QStringLiteral("Failed to load collection items: No client available"));
  QCOMPARE(state.itemCount(), 3);

  // Retry clears the error while it runs and loads again.
  state.setCollection(server_->collection());
  server_->setCollectionItems(0);
  wait(state.loadItems());
  QCOMPARE(state.stateSliver(), QStringLiteral("empty"));
  QCOMPARE(state.emptyMessage(), QStringLiteral("Collection is empty"));
  QCOMPARE(state.appBarButtonCount(), 1);
}

void TestListLogic::appBarKeys_data() {
  QTest::addColumn<int>("items");
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("results");
  QTest::addColumn<int>("finalButton");
  QTest::newRow("right to the last, then not past it") << 3 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
                                                      << "hhi" << 2;
  QTest::newRow("left on the first is not handled") << 3 << QList<int>{Qt::Key_Left} << "i" << 0;
  QTest::newRow("right then left") << 3 << QList<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Left} << "hhi" << 0;
  QTest::newRow("up and other keys go on") << 3 << QList<int>{Qt::Key_Up, Qt::Key_A} << "ii" << 0;
  QTest::newRow("a lone delete button") << 0 << QList<int>{Qt::Key_Right, Qt::Key_Left} << "ii" << 0;
}

void TestListLogic::appBarKeys() {
  QFETCH(int, items);
  QFETCH(QList<int>, keys);
  QFETCH(QString, results);
  QFETCH(int, finalButton);
  server_->setCollectionItems(items);
  CollectionDetailScreenState state;
  state.setCollection(server_->collection());
  wait(state.loadItems());
  state.navigateToAppBar();
  QSignalSpy focusMoves(&state, &BaseMediaListDetailScreen::focusAppBarButtonRequested);
  auto handler = [&](int key, KeyEventKind kind) { return state.handleAppBarKeyEvent(key, kind); };
  QCOMPARE(press(handler, keys), results);
  QCOMPARE(state.focusedAppBarButton(), finalButton);
  QCOMPARE(focusMoves.size(), int(results.count(QLatin1Char('h'))));
  // A held arrow moves once: repeats are not handled.
  QCOMPARE(press(handler, {Qt::Key_Right, Qt::Key_Left}, KeyEventKind::repeat), QStringLiteral("ii"));
}

void TestListLogic::backRuleBetweenContentAndAppBar() {
  CollectionDetailScreenState state;
  state.setCollection(server_->collection());
  wait(state.loadItems());
  QSignalSpy grid(&state, &BaseMediaListDetailScreen::focusGridItemRequested);
  QSignalSpy closed(&state, &BaseMediaListDetailScreen::closeRequested);

  // Down from the app bar returns to the cell that had focus last (0 at first).
  state.navigateToAppBar();
  QCOMPARE(state.handleAppBarKeyEvent(Qt::Key_Down, down), KeyEventResult::handled);
  QCOMPARE(grid.takeLast().at(0).toInt(), 0);
  state.trackGridItemFocus(2, true);
  state.navigateToAppBar();
  state.navigateToGrid();
  QCOMPARE(grid.takeLast().at(0).toInt(), 2);
  QVERIFY(!state.isAppBarFocused());

  // A reload that shortens the list brings the remembered cell inside it.
  server_->setCollectionItems(2);
  wait(state.loadItems());
  state.navigateToGrid();
  QCOMPARE(grid.takeLast().at(0).toInt(), 1);

  // Back in the content goes to the app bar and its pop request is ignored; the next closes.
  state.handleBackFromContent();
  QVERIFY(state.isAppBarFocused());
  state.onPopRequested();
  QCOMPARE(closed.size(), 0);
  state.onPopRequested();
  QCOMPARE(closed.size(), 1);
  // Back at the app bar's key-up closes at once, without a result.
  QCOMPARE(state.handleAppBarKeyEvent(Qt::Key_Escape, KeyEventKind::down), KeyEventResult::handled);
  QCOMPARE(closed.size(), 1);
  QCOMPARE(state.handleAppBarKeyEvent(Qt::Key_Escape, KeyEventKind::up), KeyEventResult::handled);
  QCOMPARE(closed.size(), 2);
  QVERIFY(!closed.last().at(0).isValid());
}

void TestListLogic::changedItemIsReplacedInPlace() {
  CollectionDetailScreenState state;
  state.setCollection(server_->collection());
  wait(state.loadItems());
  nlohmann::json renamed = ListServer::movie(11, QStringLiteral("Film 2 (Director's Cut)"));
  server_->fake().addItem(renamed);
  wait(state.updateItem(QStringLiteral("11")));
  QCOMPARE(titlesOf(state.items()), (QStringList{"Film 1", "Film 2 (Director's Cut)", "Film 3"}));
  QCOMPARE(state.items()[1].serverId, std::optional<QString>(ListServer::kServerId));
  // A key that is not listed changes nothing.
  state.updateItemInLists(QStringLiteral("999"), PlexMetadata::fromJson(ListServer::movie(999, "Other")));
  QCOMPARE(state.itemCount(), 3);
  QCOMPARE(state.items()[0].title, QStringLiteral("Film 1"));
}

void TestListLogic::playlistCursorKeys() {
  auto state = loadedPlaylist();
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 102, 103, 104}));
  QCOMPARE(state->appBarButtonCount(), 3);
  auto handler = [&](int key, KeyEventKind kind) { return state->handleListKeyEvent(key, kind); };
  struct Step {
    int key;
    char result;
    int index;
    int column;
  };
  const QList<Step> steps = {
      {Qt::Key_Right, 'h', 0, 2}, {Qt::Key_Right, 'i', 0, 2}, {Qt::Key_Left, 'h', 0, 0}, {Qt::Key_Left, 'h', 0, 1},
      {Qt::Key_Left, 'i', 0, 1},  {Qt::Key_Right, 'h', 0, 0}, {Qt::Key_Down, 'h', 1, 0}, {Qt::Key_Down, 'h', 2, 0},
      {Qt::Key_Down, 'h', 3, 0},  {Qt::Key_Down, 'i', 3, 0},  {Qt::Key_Up, 'h', 2, 0},
  };
  for (const Step& step : steps) {
    QCOMPARE(press(handler, {step.key}), QString(QLatin1Char(step.result)));
    QCOMPARE(state->focusedIndex(), step.index);
    QCOMPARE(state->focusedColumn(), step.column);
  }
  // Repeats do nothing; up on the first row goes to the app bar.
  QCOMPARE(press(handler, {Qt::Key_Up}, KeyEventKind::repeat), QStringLiteral("i"));
  QCOMPARE(press(handler, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}), QStringLiteral("hhh"));
  QVERIFY(state->isAppBarFocused());
  QCOMPARE(state->focusedAppBarButton(), 0);
  // Down from the app bar: back to the list, cursor where it was.
  QSignalSpy list(state.get(), &PlaylistDetailScreenState::focusListRequested);
  QCOMPARE(state->handleAppBarKeyEvent(Qt::Key_Down, down), KeyEventResult::handled);
  QCOMPARE(list.size(), 1);
  QVERIFY(!state->isAppBarFocused());
  QCOMPARE(state->focusedIndex(), 0);
}

void TestListLogic::moveModeByKeysSendsOneMove() {
  auto state = loadedPlaylist();
  auto handler = [&](int key, KeyEventKind kind) { return state->handleListKeyEvent(key, kind); };
  // Handle of row 0, move mode, two rows down, commit.
  QCOMPARE(press(handler, {Qt::Key_Left, Qt::Key_Return}), QStringLiteral("hh"));
  QVERIFY(state->isMoving());
  QCOMPARE(state->movingIndex(), std::optional<int>(0));
  // Only up, down, select and back act in move mode.
  QCOMPARE(press(handler, {Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}), QStringLiteral("iii"));
  QCOMPARE(press(handler, {Qt::Key_Down, Qt::Key_Down}), QStringLiteral("hh"));
  QCOMPARE(idsOf(state->items()), (QList<qint64>{102, 103, 101, 104}));
  QCOMPARE(state->focusedIndex(), 2);
  QCOMPARE(press(handler, {Qt::Key_Return}), QStringLiteral("h"));
  QVERIFY(!state->isMoving());
  QCOMPARE(state->focusedColumn(), 0);
  wait(state->editsSettled());
  const auto moves = server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/101/move"));
  QCOMPARE(moves.size(), 1);
  QCOMPARE(moves[0].query().queryItemValue(QStringLiteral("after")), QStringLiteral("103"));
  QCOMPARE(server_->playlistOrder(), idsOf(state->items()));

  // Committing without moving still sends a move after the present predecessor.
  QCOMPARE(press(handler, {Qt::Key_Left, Qt::Key_Return, Qt::Key_Return}), QStringLiteral("hhh"));
  wait(state->editsSettled());
  const auto again = server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/101/move"));
  QCOMPARE(again.size(), 2);
  QCOMPARE(again[1].query().queryItemValue(QStringLiteral("after")), QStringLiteral("103"));
}

void TestListLogic::moveModeBackRestoresOrder() {
  auto state = loadedPlaylist();
  auto handler = [&](int key, KeyEventKind kind) { return state->handleListKeyEvent(key, kind); };
  QSignalSpy closed(state.get(), &BaseMediaListDetailScreen::closeRequested);
  QCOMPARE(press(handler, {Qt::Key_Down, Qt::Key_Left, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down}),
           QStringLiteral("hhhhh"));
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 103, 104, 102}));
  // Back (acted on at its key-up) restores the order and the cursor, still on the handle.
  QCOMPARE(state->handleListKeyEvent(Qt::Key_Escape, KeyEventKind::down), KeyEventResult::handled);
  QCOMPARE(state->handleListKeyEvent(Qt::Key_Escape, KeyEventKind::up), KeyEventResult::handled);
  QVERIFY(!state->isMoving());
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 102, 103, 104}));
  QCOMPARE(state->focusedIndex(), 1);
  QCOMPARE(state->focusedColumn(), 1);
  QVERIFY(!state->isAppBarFocused());
  // The pop request of that back does not close the page.
  state->onPopRequested();
  QCOMPARE(closed.size(), 0);
  // A pop request in move mode cancels it too.
  auto fresh = loadedPlaylist();
  QSignalSpy freshClosed(fresh.get(), &BaseMediaListDetailScreen::closeRequested);
  QCOMPARE(press([&](int key, KeyEventKind kind) { return fresh->handleListKeyEvent(key, kind); },
                 {Qt::Key_Left, Qt::Key_Return, Qt::Key_Down}),
           QStringLiteral("hhh"));
  fresh->onPopRequested();
  QCOMPARE(freshClosed.size(), 0);
  QVERIFY(!fresh->isMoving());
  QCOMPARE(idsOf(fresh->items()), (QList<qint64>{101, 102, 103, 104}));
  QVERIFY(server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/102/move")).isEmpty());
}

void TestListLogic::refusedChangesAreUndoneByEntry() {
  auto state = loadedPlaylist();
  auto handler = [&](int key, KeyEventKind kind) { return state->handleListKeyEvent(key, kind); };
  server_->refuseMoveOf(102);
  server_->refuseRemovalOf(104);
  // A refused key move: back to the order before it, cursor on its old row.
  QCOMPARE(press(handler, {Qt::Key_Down, Qt::Key_Left, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}),
           QStringLiteral("hhhhhh"));
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 103, 104, 102}));
  wait(state->editsSettled());
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 102, 103, 104}));
  QCOMPARE(state->focusedIndex(), 1);
  // A refused removal puts the entry back on its row; the cursor stays.
  state->removeItem(3);
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 102, 103}));
  QCOMPARE(state->focusedIndex(), 1);
  wait(state->editsSettled());
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 102, 103, 104}));
  // An accepted removal stays removed, on screen and on the server.
  state->removeItem(0);
  wait(state->editsSettled());
  QCOMPARE(idsOf(state->items()), (QList<qint64>{102, 103, 104}));
  QCOMPARE(server_->playlistOrder(), idsOf(state->items()));
}

void TestListLogic::overlappingEditsAreSerialised() {
  server_->setPlaylistEntries(5);
  auto state = loadedPlaylist();
  server_->refuseMoveOf(105);
  server_->fake().http().hold();
  // Move the last entry to the top (refused), then remove the entry at row 2 and drag the
  // entry at row 3 up by one while the first answer is still out.
  state->onReorder(4, 0);
  QCOMPARE(idsOf(state->items()), (QList<qint64>{105, 101, 102, 103, 104}));
  state->removeItem(2);
  state->onReorder(3, 2);
  QCOMPARE(idsOf(state->items()), (QList<qint64>{105, 101, 104, 103}));
  QCOMPARE(state->pendingEdits(), 3);
  // One change at a time: only the first request went out.
  QTRY_COMPARE(server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/105/move")).size(), 1);
  QCOMPARE(server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/102")).size(), 0);
  QCOMPARE(server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/104/move")).size(), 0);
  server_->fake().http().release();
  wait(state->editsSettled());
  // The refused move went back behind its old predecessor; the other two changes stand, and
  // the server holds exactly what is shown.
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 104, 103, 105}));
  QCOMPARE(server_->playlistOrder(), idsOf(state->items()));
}

void TestListLogic::dragSendsTheEntryDroppedAfter() {
  auto state = loadedPlaylist();
  // Dragging row 0 down by one row: the list reports the insertion point 2.
  state->onReorder(0, 2);
  QCOMPARE(idsOf(state->items()), (QList<qint64>{102, 101, 103, 104}));
  wait(state->editsSettled());
  auto moves = server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/101/move"));
  QCOMPARE(moves.size(), 1);
  QCOMPARE(moves[0].query().queryItemValue(QStringLiteral("after")), QStringLiteral("102"));
  // Up to the top: after 0.
  state->onReorder(3, 0);
  wait(state->editsSettled());
  moves = server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/104/move"));
  QCOMPARE(moves.size(), 1);
  QCOMPARE(moves[0].query().queryItemValue(QStringLiteral("after")), QStringLiteral("0"));
  QCOMPARE(server_->playlistOrder(), idsOf(state->items()));
  // The drag did not move the keyboard cursor; dropping in place sends nothing.
  QCOMPARE(state->focusedIndex(), 0);
  server_->fake().clearRequests();
  state->onReorder(1, 1);
  state->onReorder(1, 2);
  QVERIFY(server_->fake().requests().isEmpty());
}

void TestListLogic::entriesWithoutIdCannotChange() {
  server_->setPlaylistEntries(3, {1});
  auto state = loadedPlaylist();
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, -1, 103}));
  // Dragging the entry without an id, or one that would land behind it, changes nothing.
  state->onReorder(1, 0);
  state->onReorder(0, 2);
  state->removeItem(1);
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, -1, 103}));
  // A key move that ends behind it is undone at its commit.
  auto handler = [&](int key, KeyEventKind kind) { return state->handleListKeyEvent(key, kind); };
  QCOMPARE(press(handler, {Qt::Key_Left, Qt::Key_Return, Qt::Key_Down}), QStringLiteral("hhh"));
  QCOMPARE(idsOf(state->items()), (QList<qint64>{-1, 101, 103}));
  QCOMPARE(press(handler, {Qt::Key_Return}), QStringLiteral("h"));
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, -1, 103}));
  QCOMPARE(state->focusedIndex(), 0);
  wait(state->editsSettled());
  QVERIFY(server_->fake().requestsTo(QStringLiteral("/playlists/pl1/items/101/move")).isEmpty());
}

void TestListLogic::smartPlaylistIsReadOnly() {
  auto state = loadedPlaylist(true);
  QCOMPARE(state->appBarButtonCount(), 2);
  QCOMPARE(state->getAppBarButtons().size(), 2);
  state->onReorder(0, 2);
  state->removeItem(0);
  QCOMPARE(idsOf(state->items()), (QList<qint64>{101, 102, 103, 104}));
  server_->setPlaylistEntries(0);
  wait(state->loadItems());
  QCOMPARE(state->appBarButtonCount(), 0);
  QCOMPARE(state->stateSliver(), QStringLiteral("empty"));
  QCOMPARE(state->emptyMessage(), QStringLiteral("This playlist is empty"));
}

void TestListLogic::hubSectionIds_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("section");
  QTest::newRow("hub of a section") << "/hubs/sections/12/recentlyAdded" << "12";
  QTest::newRow("library path") << "/library/sections/7/all?type=1" << "7";
  QTest::newRow("bare sections") << "/x/sections/42" << "42";
  QTest::newRow("no digits") << "/hubs/sections/abc/more" << "";
  QTest::newRow("none") << "/hubs/home/continueWatching" << "";
}

void TestListLogic::hubSectionIds() {
  QFETCH(QString, key);
  QFETCH(QString, section);
  QCOMPARE(HubDetailScreenState::sectionIdOf(key).value_or(QString()), section);
}

void TestListLogic::hubFetchAndSortOptions() {
  const nlohmann::json few = nlohmann::json::array({ListServer::movie(1, "B"), ListServer::movie(2, "A")});
  server_->fake().route("GET", QStringLiteral("/hubs/sections/7/recent"),
                        FakePlexServer::container({{"Metadata", nlohmann::json::array(
                            {ListServer::movie(1, "B"), ListServer::movie(2, "A"), ListServer::movie(3, "C")})}}));
  {
    // A hub without more is never fetched; the section's own sorts are offered.
    HubDetailScreenState state;
    state.setHub(server_->hub(few, false));
    wait(state.settled());
    QCOMPARE(titlesOf(state.items()), (QStringList{"B", "A"}));
    QVERIFY(server_->fake().requestsTo(QStringLiteral("/hubs/sections/7/recent")).isEmpty());
    QCOMPARE(server_->fake().requestsTo(QStringLiteral("/library/sections/7/sorts")).size(), 1);
    QCOMPARE(state.sortOptions().size(), 3);
  }
  {
    // With more: the full list, in server order, stamped with the server.
    HubDetailScreenState state;
    state.setHub(server_->hub(few, true));
    wait(state.settled());
    QCOMPARE(titlesOf(state.items()), (QStringList{"B", "A", "C"}));
    QCOMPARE(state.items()[2].serverId, std::optional<QString>(ListServer::kServerId));
  }
  {
    // A key with a query of its own is asked exactly as it stands.
    server_->fake().clearRequests();
    HubDetailScreenState state;
    state.setHub(server_->hub(few, true, QStringLiteral("/hubs/sections/7/recent?type=1&sectionID=7")));
    wait(state.settled());
    const auto asked = server_->fake().requestsTo(QStringLiteral("/hubs/sections/7/recent"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().query().toString(), QStringLiteral("type=1&sectionID=7"));
  }
  {
    // "Recently Added in Movies", split by library out of a recently-added hub, keeps that hub's
    // key, whose full list also holds the TV library's episodes: its page lists the movies only.
    nlohmann::json movieA = ListServer::movie(1, "Movie A"), movieB = ListServer::movie(2, "Movie B");
    nlohmann::json episode = FakePlexServer::episode("30", "20", "10", 1);
    movieA["librarySectionTitle"] = movieB["librarySectionTitle"] = "Movies";
    episode["librarySectionTitle"] = "TV Shows";
    server_->fake().route("GET", QStringLiteral("/hubs/home/recentlyAdded"),
                          FakePlexServer::container({{"Metadata", nlohmann::json::array({movieA, episode, movieB})}}));
    PlexHub whole = server_->hub(nlohmann::json::array({movieA, episode}), true, QStringLiteral("/hubs/home/recentlyAdded"));
    whole.hubIdentifier = QStringLiteral("recentlyAdded");
    const QList<PlexHub> parts = DataAggregationService::splitRecentlyAddedHubs({whole});
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].title, QStringLiteral("Recently Added in Movies"));
    HubDetailScreenState state;
    state.setHub(parts[0]);
    wait(state.settled());
    QCOMPARE(titlesOf(state.items()), (QStringList{"Movie A", "Movie B"}));
    HubDetailScreenState shows;
    shows.setHub(parts[1]);
    wait(shows.settled());
    QCOMPARE(shows.items().size(), 1);
    QCOMPARE(shows.items()[0].type, QStringLiteral("episode"));
    // A hub of the server's own ("home.movies.recent") is never taken for a split one.
    PlexHub own = whole;
    own.hubIdentifier = QStringLiteral("home.movies.recent");
    QCOMPARE(DataAggregationService::splitHubLibrary(own), std::nullopt);
  }
  {
    // A key without a section: the four default options.
    HubDetailScreenState state;
    state.setHub(server_->hub(few, false, QStringLiteral("/hubs/home/onDeck")));
    wait(state.settled());
    QStringList keys;
    for (const PlexSort& sort : state.sortOptions()) keys << sort.key;
    QCOMPARE(keys, (QStringList{"titleSort", "year", "addedAt", "rating"}));
    QCOMPARE(state.sortOptions()[1].title, QStringLiteral("Release Year"));
  }
}

void TestListLogic::hubLocalSort_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<bool>("descending");
  QTest::addColumn<QStringList>("order");
  QTest::newRow("year newest first, none last") << "year" << true << QStringList{"b", "C", "a", "none"};
  QTest::newRow("year ascending, none first") << "year" << false << QStringList{"none", "a", "C", "b"};
  QTest::newRow("title by code units") << "titleSort" << false << QStringList{"C", "a", "b", "none"};
  QTest::newRow("unknown key sorts by title") << "viewCount" << true << QStringList{"none", "b", "a", "C"};
  QTest::newRow("rating, absent as 0") << "rating" << true << QStringList{"a", "C", "b", "none"};
}

void TestListLogic::hubLocalSort() {
  QFETCH(QString, key);
  QFETCH(bool, descending);
  QFETCH(QStringList, order);
  QList<PlexMetadata> items;
  auto add = [&](const QString& title, std::optional<qint64> year, std::optional<double> rating) {
    PlexMetadata m;
    m.title = title;
    m.year = year;
    m.rating = rating;
    items.append(m);
  };
  add("a", 1990, 9.0);
  add("none", std::nullopt, std::nullopt);
  add("b", 2020, 5.0);
  add("C", 2000, 7.5);
  PlexSort sort{key, std::nullopt, key, std::nullopt};
  QCOMPARE(titlesOf(HubDetailScreenState::sorted(items, sort, descending)), order);
}

void TestListLogic::hubFailureKeepsItems() {
  const nlohmann::json few = nlohmann::json::array({ListServer::movie(1, "Kept"), ListServer::movie(2, "Also kept")});
  server_->fake().route("GET", QStringLiteral("/hubs/sections/7/recent"), HttpResponse::text("down", 503));
  HubDetailScreenState state;
  state.setHub(server_->hub(few, true));
  wait(state.settled());
  QCOMPARE(state.contentState(), QStringLiteral("error"));
  QVERIFY(state.errorMessage().startsWith(QStringLiteral("Error: ")));
  QCOMPARE(titlesOf(state.items()), (QStringList{"Kept", "Also kept"}));
  // A chosen sort survives the retry, which fills the grid again.
  state.pickSort(0);  // title ascending
  QCOMPARE(titlesOf(state.items()), (QStringList{"Also kept", "Kept"}));
  server_->fake().route("GET", QStringLiteral("/hubs/sections/7/recent"),
                        FakePlexServer::container({{"Metadata", nlohmann::json::array(
                            {ListServer::movie(3, "Zed"), ListServer::movie(1, "Kept"), ListServer::movie(4, "Able")})}}));
  state.retry();
  QCOMPARE(state.contentState(), QString());  // the old items show while it runs
  wait(state.settled());
  QCOMPARE(titlesOf(state.items()), (QStringList{"Able", "Kept", "Zed"}));
  // Clearing the sort restores the server order.
  state.clearSort();
  QCOMPARE(titlesOf(state.items()), (QStringList{"Zed", "Kept", "Able"}));
  // A picked sort takes its default direction, the current one when picked again.
  state.pickSort(1);  // year, descending by default
  QVERIFY(state.isDescending());
  state.pickDirection(false);
  state.pickSort(1);
  QVERIFY(!state.isDescending());
}

int runListLogicTests(int argc, char** argv) {
  TestListLogic test;
  return test_classes::run(test, argc, argv);
}

#include "test_list_logic.moc"
