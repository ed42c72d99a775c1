// The libraries screen's logic over two fake servers: the first selection and its repair, the
// saved tab, the reset of a library's filters on a switch, hiding and showing (the side rail
// follows), the new order (stored, the rail reloads), the four maintenance actions with their
// requests, and the management sheet's keys.
#include "library_fixture.h"
#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "screens/libraries/libraries_screen.h"
#include "screens/libraries/library_management_sheet.h"
#include "screens/libraries/tabs/library_browse_tab.h"
#include "screens/side_navigation_rail.h"
#include "screens/tab_navigation.h"
#include "services/storage_service.h"
#include "test_classes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QStringList railKeys(const SideNavigationRailState& rail) {
  QStringList keys;
  for (const QVariant& v : rail.libraries()) keys.append(v.toMap().value("key").toString());
  return keys;
}

}  // namespace

class TestLibrariesScreen : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void firstSelectionRepairsStoredKey();
  void savedTabIsRestored_data();
  void savedTabIsRestored();
  void switchResetsFiltersOfNewLibrary();
  void switchedLibrarysFirstPageCarriesNoFilter();
  void hidingSelectedSelectsFirstVisible();
  void reorderIsStoredAndRailFollows();
  void actionsSendRequests_data();
  void actionsSendRequests();
  void failedActionChangesNothing();
  void managementSheetKeys();

 private:
  QString key(const QString& server, const QString& section) { return server + QLatin1Char(':') + section; }
  std::unique_ptr<LibraryServers> servers_;
};

void TestLibrariesScreen::init() {
  servers_ = std::make_unique<LibraryServers>();
  QVERIFY(servers_->connect());
}

void TestLibrariesScreen::cleanup() {
  LibraryServers::disconnect();
  servers_.reset();
}

void TestLibrariesScreen::firstSelectionRepairsStoredKey() {
  StorageService* storage = wait(StorageService::getInstance());
  const QString hidden = key(LibraryServers::kFirstId, "1");
  wait(storage->saveSelectedLibraryKey(hidden));
  wait(MainAppState::instance().hiddenLibrariesProvider()->hideLibrary(hidden));
  LibrariesScreenState screen;
  screen.initializeWithLibraries();
  const QString first = key(LibraryServers::kSecondId, "2");
  QTRY_COMPARE(screen.selectedLibraryGlobalKey(), first);
  QTRY_COMPARE(storage->getSelectedLibraryKey(), std::optional<QString>(first));
  QCOMPARE(screen.body(), QStringLiteral("tabs"));
  QCOMPARE(screen.visibleLibraries().size(), 2);
  // Both visible libraries are of one server: the picker shows no server name.
  QCOMPARE(screen.pickerLibrary().value("serverName").toString(), QString());
}

void TestLibrariesScreen::savedTabIsRestored_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("shown");
  QTest::newRow("3 restores Playlists") << 3 << 3;
  QTest::newRow("4 is ignored") << 4 << 0;
  QTest::newRow("-1 is ignored") << -1 << 0;
}

void TestLibrariesScreen::savedTabIsRestored() {
  QFETCH(int, stored);
  QFETCH(int, shown);
  StorageService* storage = wait(StorageService::getInstance());
  const QString movies = key(LibraryServers::kSecondId, "2");
  wait(storage->saveLibraryTab(movies, stored));
  LibrariesScreenState screen;
  wait(screen.loadLibraryContent(movies));
  QCOMPARE(screen.tabs()->currentIndex(), shown);
  // Restoring stores nothing; a settled change by the user does.
  QCOMPARE(storage->getLibraryTab(movies), std::optional<qint64>(stored));
  screen.selectChip(1);
  QTRY_COMPARE(storage->getLibraryTab(movies), std::optional<qint64>(1));
}

void TestLibrariesScreen::switchResetsFiltersOfNewLibrary() {
  StorageService* storage = wait(StorageService::getInstance());
  const QString movies = key(LibraryServers::kSecondId, "2");
  const QString shows = key(LibraryServers::kSecondId, "3");
  const OrderedMap<QString> filters{{QStringLiteral("genre"), QStringLiteral("31")}};
  wait(storage->saveLibraryFilters(filters, movies));
  wait(storage->saveLibraryFilters(filters, shows));
  LibrariesScreenState screen;
  wait(screen.loadLibraryContent(movies));  // the first selection keeps them
  QCOMPARE(storage->getLibraryFilters(movies).size(), 1);
  wait(screen.loadLibraryContent(shows));  // a switch resets the new library's
  QVERIFY(storage->getLibraryFilters(shows).isEmpty());
  QCOMPARE(storage->getLibraryFilters(movies).size(), 1);
  // After a full refresh the reselection (the stored library) counts as a switch too.
  wait(storage->saveLibraryFilters(filters, shows));
  screen.fullRefresh();
  QTRY_COMPARE(screen.selectedLibraryGlobalKey(), shows);
  QTRY_VERIFY(storage->getLibraryFilters(shows).isEmpty());
}

// The Browse tab follows the screen's selection as the view binds it: the moment the screen
// tells of the new library, the tab loads it. Its first page after a switch asks for no filter
// of the library shown before, nor for the new library's own saved ones.
void TestLibrariesScreen::switchedLibrarysFirstPageCarriesNoFilter() {
  StorageService* storage = wait(StorageService::getInstance());
  const QString movies = key(LibraryServers::kSecondId, "2");
  const QString shows = key(LibraryServers::kSecondId, "3");
  const OrderedMap<QString> filters{{QStringLiteral("genre"), QStringLiteral("31")}};
  wait(storage->saveLibraryFilters(filters, movies));
  wait(storage->saveLibraryFilters(filters, shows));
  LibrariesScreenState screen;
  LibraryBrowseTabState browse;
  connect(&screen, &LibrariesScreenState::selectionChanged, &browse,
          [&] { browse.setLibraryGlobalKey(screen.selectedLibraryGlobalKey()); });
  wait(screen.loadLibraryContent(movies));
  QTRY_VERIFY(!servers_->requestsTo(QStringLiteral("/library/sections/2/all")).isEmpty());
  // The first selection keeps the saved filters.
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).first().query().queryItemValue("genre"),
           QStringLiteral("31"));
  wait(screen.loadLibraryContent(shows));
  QTRY_VERIFY(!servers_->requestsTo(QStringLiteral("/library/sections/3/all")).isEmpty());
  for (const auto& request : servers_->requestsTo(QStringLiteral("/library/sections/3/all")))
    QVERIFY2(!request.query().hasQueryItem(QStringLiteral("genre")), qPrintable(request.query().toString()));
  QTRY_VERIFY(!browse.isLoading());
  QVERIFY(browse.selectedFilters().isEmpty());
}

void TestLibrariesScreen::hidingSelectedSelectsFirstVisible() {
  MainAppState& root = MainAppState::instance();
  SideNavigationRailState rail(root.librariesProvider(), root.hiddenLibrariesProvider());
  LibrariesScreenState screen;
  QStringList all;
  for (const PlexLibrary& library : root.librariesProvider()->libraries()) all.append(library.globalKey());
  const QString movies = key(LibraryServers::kSecondId, "2");
  QStringList withoutMovies = all;
  withoutMovies.removeAll(movies);
  wait(screen.loadLibraryContent(movies));
  wait(screen.toggleVisibility(movies));
  QCOMPARE(screen.selectedLibraryGlobalKey(), withoutMovies.first());
  QTRY_COMPARE(railKeys(rail), withoutMovies);
  // Showing it again does not select it.
  wait(screen.toggleVisibility(movies));
  QCOMPARE(screen.selectedLibraryGlobalKey(), withoutMovies.first());
  QTRY_COMPARE(railKeys(rail), all);
  // All hidden: "No libraries found", the manage button stays.
  for (const QString& k : all) wait(screen.toggleVisibility(k));
  QCOMPARE(screen.body(), QStringLiteral("empty"));
  QVERIFY(screen.hasLibraries());
  QCOMPARE(screen.managementLibraries().size(), 3);
  QVERIFY(screen.managementLibraries().first().toMap().value("hidden").toBool());
}

void TestLibrariesScreen::reorderIsStoredAndRailFollows() {
  MainAppState& root = MainAppState::instance();
  SideNavigationRailState rail(root.librariesProvider(), root.hiddenLibrariesProvider());
  LibrariesScreenState screen;
  QSignalSpy orderChanged(&screen, &LibrariesScreenState::libraryOrderChanged);
  const QString one = key(LibraryServers::kFirstId, "1");
  const QString movies = key(LibraryServers::kSecondId, "2");
  const QString shows = key(LibraryServers::kSecondId, "3");
  // The sheet drags the third library to the top.
  LibraryManagementSheetState sheet;
  sheet.setOrder({one, movies, shows});
  connect(&sheet, &LibraryManagementSheetState::reorderRequested, &screen, &LibrariesScreenState::reorderLibraries);
  sheet.reorder(2, 0);
  QTRY_COMPARE(orderChanged.size(), 1);
  QCOMPARE(railKeys(rail), (QStringList{shows, one, movies}));
  StorageService* storage = wait(StorageService::getInstance());
  QCOMPARE(storage->getLibraryOrder(), std::optional<QStringList>({shows, one, movies}));
  // The main screen's answer (a reload from the servers) keeps it.
  wait(root.librariesProvider()->refresh());
  QCOMPARE(railKeys(rail), (QStringList{shows, one, movies}));
}

void TestLibrariesScreen::actionsSendRequests_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("query");
  QTest::newRow("scan") << "scan" << QByteArray("GET") << "/library/sections/2/refresh" << "";
  QTest::newRow("analyze") << "analyze" << QByteArray("PUT") << "/library/sections/2/analyze" << "";
  QTest::newRow("refresh") << "refresh" << QByteArray("GET") << "/library/sections/2/refresh" << "force=1";
  QTest::newRow("empty trash") << "empty_trash" << QByteArray("PUT") << "/library/sections/2/emptyTrash" << "";
}

void TestLibrariesScreen::actionsSendRequests() {
  QFETCH(QString, id);
  QFETCH(QByteArray, method);
  QFETCH(QString, path);
  QFETCH(QString, query);
  LibrariesScreenState screen;
  QVERIFY(wait(screen.performLibraryAction(id, key(LibraryServers::kSecondId, "2"))));
  const auto requests = servers_->requestsTo(path);
  QCOMPARE(requests.size(), 1);
  QCOMPARE(requests.first().method, method);
  QCOMPARE(requests.first().query().toString(), query);
  QCOMPARE(requests.first().header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());
  QCOMPARE(screen.libraryMenuItems(key(LibraryServers::kSecondId, "2")).size(), 4);
}

void TestLibrariesScreen::failedActionChangesNothing() {
  servers_->second().answerAll(500);
  LibrariesScreenState screen;
  QVERIFY(!wait(screen.performLibraryAction(QStringLiteral("empty_trash"), key(LibraryServers::kSecondId, "2"))));
  QVERIFY(!wait(screen.performLibraryAction(QStringLiteral("unknown"), key(LibraryServers::kSecondId, "2"))));
}

void TestLibrariesScreen::managementSheetKeys() {
  LibraryManagementSheetState sheet;
  sheet.setOrder({"a", "b", "c"});
  QSignalSpy reorder(&sheet, &LibraryManagementSheetState::reorderRequested);
  QSignalSpy toggle(&sheet, &LibraryManagementSheetState::visibilityToggleRequested);
  QSignalSpy close(&sheet, &LibraryManagementSheetState::closeRequested);
  auto press = [&](int key) { sheet.handleKey(key, false); sheet.handleKey(key, true); };
  press(Qt::Key_Down);
  press(Qt::Key_Right);
  press(Qt::Key_Return);
  QCOMPARE(toggle.first().first().toString(), QStringLiteral("b"));
  press(Qt::Key_Left);
  press(Qt::Key_Return);  // move mode on "b"
  QCOMPARE(sheet.movingIndex(), 1);
  press(Qt::Key_Up);
  press(Qt::Key_Up);  // at the top: nothing
  QVERIFY(sheet.handleKey(Qt::Key_Left, false));  // consumed
  QCOMPARE(sheet.order(), (QStringList{"b", "a", "c"}));
  press(Qt::Key_Escape);  // back restores the order of the move's start
  QCOMPARE(sheet.order(), (QStringList{"a", "b", "c"}));
  QCOMPARE(sheet.focusedIndex(), 1);
  QCOMPARE(reorder.size(), 0);
  QCOMPARE(close.size(), 0);
  press(Qt::Key_Return);
  press(Qt::Key_Down);
  press(Qt::Key_Return);  // stored
  QCOMPARE(reorder.last().first().toStringList(), (QStringList{"a", "c", "b"}));
  // A back key-up without its key-down does not close the sheet; a whole press does.
  QVERIFY(sheet.handleKey(Qt::Key_Escape, true));
  QCOMPARE(close.size(), 0);
  press(Qt::Key_Escape);
  QCOMPARE(close.size(), 1);
}

int runLibrariesScreenTests(int argc, char** argv) {
  TestLibrariesScreen tests;
  return test_classes::run(tests, argc, argv);
}

#include "test_libraries_screen.moc"
