// The Browse tab against the fake server's request log: the first page's query, paging and its
// end, a newer load replacing an older one, the view state stored per library and restored,
// the alphabet bar's conditions and jump (with its end when the server has fewer items than
// its letter counts say), the card moves of the grid, the filter and sort sheets, the folder
// tree's lazy children, and the other three tabs, including one closed while its answer was on
// its way.
#include "i18n/locale_settings.h"
#include "library_fixture.h"
#include "posted_work.h"
#include "screens/libraries/filters_bottom_sheet.h"
#include "screens/libraries/folder_tree_view.h"
#include "screens/libraries/tabs/library_browse_tab.h"
#include "screens/libraries/tabs/library_grid_tab.h"
#include "screens/libraries/tabs/library_recommended_tab.h"
#include "services/storage_service.h"
#include "test_classes.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

using testing_support::HttpRequest;

namespace {

QString param(const HttpRequest& r, const char* name) {
  return r.query().queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// A Browse tab on `library`, its first load finished.
std::unique_ptr<LibraryBrowseTabState> browse(const PlexLibrary& library) {
  auto tab = std::make_unique<LibraryBrowseTabState>();
  tab->setLibrary(library);
  if (!QTest::qWaitFor([&] { return !tab->isLoading() && tab->hasLoadedOnce(); }, testing_support::scaledWaitMs(10000)))
    return nullptr;
  // The first-letter counts, the filters and the sorts arrive beside the first page.
  if (!QTest::qWaitFor([&] { return !tab->firstCharacters().isEmpty(); }, testing_support::scaledWaitMs(2000)))
    qWarning("No first-letter counts came");
  if (!QTest::qWaitFor([&] { return !tab->sortOptions().isEmpty() && !tab->libraryFilters().isEmpty(); },
                       testing_support::scaledWaitMs(2000)))
    qWarning("No filters or sorts came");
  return tab;
}

// How a tab's fetch ended, kept outside the tab so that it can be read after the tab is gone.
struct FetchEnd {
  bool done = false;
  bool failed = false;
};

// Tabs that report when their fetch has ended: the Collections tab as its items go back to its
// load, the Recommended tab once its load has handled the answers.
class ReportingCollectionsTab : public LibraryCollectionsTabState {
 public:
  std::shared_ptr<FetchEnd> end = std::make_shared<FetchEnd>();

 protected:
  QCoro::Task<QList<MediaCardItem>> fetchItems() override {
    const std::shared_ptr<FetchEnd> report = end;
    QCoro::Task<QList<MediaCardItem>> fetch = LibraryCollectionsTabState::fetchItems();
    QList<MediaCardItem> items;
    try {
      items = co_await fetch;
    } catch (...) {
      report->failed = true;
    }
    report->done = true;
    co_return items;
  }
};

class ReportingRecommendedTab : public LibraryRecommendedTabState {
 public:
  std::shared_ptr<FetchEnd> end = std::make_shared<FetchEnd>();

 protected:
  QCoro::Task<> loadData() override {
    const std::shared_ptr<FetchEnd> report = end;
    QCoro::Task<> load = LibraryRecommendedTabState::loadData();
    try {
      co_await load;
    } catch (...) {
      report->failed = true;
    }
    report->done = true;
  }
};

// A tab built in memory the test keeps: once destroyed, its bytes are cleared, and anything
// written into the dead tab afterwards shows as bytes no longer zero (a write into freed heap
// memory would go unnoticed without the address sanitizer).
template <class Tab>
struct TabInKeptMemory {
  alignas(Tab) std::array<std::byte, sizeof(Tab)> bytes{};
  Tab* tab = new (bytes.data()) Tab();

  void destroy() {
    tab->~Tab();
    tab = nullptr;
    std::memset(bytes.data(), 0, bytes.size());
  }
  bool untouched() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
  }
  ~TabInKeptMemory() {
    if (tab) tab->~Tab();
  }
};

// Closes the tab while the server keeps back its answer to `path`, then lets the answer go:
// the fetch ends without writing into the closed tab.
template <class Tab>
void closeWhileFetching(LibraryServers& servers, const QString& path) {
  servers.second().http().holdPath(path);
  auto kept = std::make_unique<TabInKeptMemory<Tab>>();
  const std::shared_ptr<FetchEnd> end = kept->tab->end;
  kept->tab->setLibrary(servers.movieLibrary());
  QTRY_COMPARE(servers.requestsTo(path).size(), 1);
  QCOMPARE(servers.requestsTo(path).first().header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());
  kept->destroy();
  QVERIFY(servers.second().http().releaseOne(path));
  QTRY_VERIFY(end->done);
  QVERIFY(!end->failed);
  QVERIFY(postedWorkDone());
  QVERIFY2(kept->untouched(), "the answer was written into the closed tab");
}

}  // namespace

class TestBrowseTab : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void firstPageSendsPagingTypeAndToken();
  void firstPageDoesNotWaitForTheFilters();
  void failedFiltersFailTheLoad();
  void paging_data();
  void paging();
  void newerLoadCancelsOlder();
  void viewStateIsStoredPerLibraryAndRestored();
  void sortKeyByDirection();
  void alphaBarConditions_data();
  void alphaBarConditions();
  void jumpBeyondLoadedPagesLoadsUntilLetter();
  void jumpWhileAPageLoadsWaitsForIt();
  void jumpsNextPageGoesWithANewerLoad();
  void jumpStopsWhenServerHasFewerItems_data();
  void jumpStopsWhenServerHasFewerItems();
  void jumpInListViewMovesOnlyTheMarker();
  void cardMoves_data();
  void cardMoves();
  void gridEntryForgetsFocusAfterFirstPage();
  void filterValueExtraction_data();
  void filterValueExtraction();
  void filterSheetReportsMaps();
  void sortSheetOutcomes();
  void folderTreeLoadsChildrenLazily();
  void recommendedRows();
  void collectionsAndPlaylists();
  void closedTabTakesNoAnswer_data();
  void closedTabTakesNoAnswer();
  void failuresReadAsSentences_data();
  void failuresReadAsSentences();
  void pageAnswersThatDoNotRead_data();
  void pageAnswersThatDoNotRead();

 private:
  std::unique_ptr<LibraryServers> servers_;
};

void TestBrowseTab::init() {
  servers_ = std::make_unique<LibraryServers>();
  QVERIFY(servers_->connect());
}

void TestBrowseTab::cleanup() {
  LibraryServers::disconnect();
  servers_.reset();
}

void TestBrowseTab::firstPageSendsPagingTypeAndToken() {
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  const auto pages = servers_->requestsTo(QStringLiteral("/library/sections/2/all"));
  QCOMPARE(pages.size(), 1);
  const HttpRequest& first = pages.first();
  QCOMPARE(param(first, "X-Plex-Container-Start"), QStringLiteral("0"));
  QCOMPARE(param(first, "X-Plex-Container-Size"), QStringLiteral("500"));
  QCOMPARE(param(first, "type"), QStringLiteral("1"));
  QCOMPARE(param(first, "includeCollections"), QStringLiteral("1"));
  QVERIFY(!first.query().hasQueryItem(QStringLiteral("sort")));
  QCOMPARE(first.header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());
  QCOMPARE(tab->itemCount(), 500);
  QCOMPARE(tab->selectedGrouping(), QStringLiteral("movies"));
  QCOMPARE(tab->sortLabel(), QStringLiteral("Sort"));
}

void TestBrowseTab::firstPageDoesNotWaitForTheFilters() {
  // The server keeps back its answer to the filters or the sorts, whichever is asked first, and
  // whatever it answers after it: the first page, which needs neither, is asked for meanwhile.
  const QStringList lists{QStringLiteral("/library/sections/2/filters"), QStringLiteral("/library/sections/2/sorts")};
  connect(&servers_->second().http(), &testing_support::FakeHttpServer::requestReceived, this,
          [this, lists](const HttpRequest& r) {
            if (lists.contains(r.path())) servers_->second().http().hold();
          });
  auto tab = std::make_unique<LibraryBrowseTabState>();
  tab->setLibrary(servers_->movieLibrary());
  QTRY_VERIFY(!servers_->requestsTo(QStringLiteral("/library/sections/2/all")).isEmpty());
  const HttpRequest page = servers_->requestsTo(QStringLiteral("/library/sections/2/all")).first();
  QCOMPARE(param(page, "X-Plex-Container-Start"), QStringLiteral("0"));
  QVERIFY(!page.query().hasQueryItem(QStringLiteral("sort")));
  disconnect(&servers_->second().http(), &testing_support::FakeHttpServer::requestReceived, this, nullptr);
  servers_->second().http().release();
  QTRY_VERIFY(tab->hasLoadedOnce() && !tab->isLoading());
  QTRY_VERIFY(!tab->libraryFilters().isEmpty() && !tab->sortOptions().isEmpty());
  QCOMPARE(tab->itemCount(), 500);
  QCOMPARE(tab->errorMessage(), QString());
}

void TestBrowseTab::failedFiltersFailTheLoad() {
  // The filters refused: the load fails as a whole, with the error view's text and no items,
  // whatever the page asked for beside them brought.
  servers_->second().route("GET", QStringLiteral("/library/sections/{id}/filters"), nlohmann::json::object(), 500);
  auto tab = std::make_unique<LibraryBrowseTabState>();
  tab->setLibrary(servers_->movieLibrary());
  QTRY_VERIFY(!tab->errorMessage().isEmpty());
  QTRY_VERIFY(!tab->isLoading());
  QCOMPARE(tab->itemCount(), 0);
  QVERIFY(LibraryServers::flush());
  QCOMPARE(tab->itemCount(), 0);
  QVERIFY(tab->libraryFilters().isEmpty());
}

void TestBrowseTab::paging_data() {
  QTest::addColumn<int>("total");
  QTest::addColumn<QList<int>>("starts");  // every page asked for
  QTest::newRow("499 ends after one page") << 499 << QList<int>{0};
  QTest::newRow("500 allows one more") << 500 << QList<int>{0, 500};
  QTest::newRow("1001 takes three") << 1001 << QList<int>{0, 500, 1000};
}

void TestBrowseTab::paging() {
  QFETCH(int, total);
  QFETCH(QList<int>, starts);
  servers_->setMovieTitles(LibraryServers::generatedTitles(total));
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  // Scrolling to the end asks for pages until a short one ends paging; a second scroll while
  // a page loads sends nothing.
  for (int i = 0; i < 5; ++i) {
    tab->handleScroll(1000, 1000);
    tab->handleScroll(1000, 1000);
    QTRY_VERIFY(!tab->isLoading());
  }
  QList<int> asked;
  for (const HttpRequest& r : servers_->requestsTo(QStringLiteral("/library/sections/2/all")))
    asked.append(param(r, "X-Plex-Container-Start").toInt());
  QCOMPARE(asked, starts);
  QCOMPARE(tab->itemCount(), total);
  QVERIFY(!tab->hasMoreItems());
}

void TestBrowseTab::newerLoadCancelsOlder() {
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  // A sort chosen while the next page is still on its way: that page is cancelled without an
  // error and the new first page replaces the list.
  servers_->second().stall();
  tab->handleScroll(1000, 1000);
  QTRY_COMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size(), 2);
  servers_->second().serve();
  tab->beginSortSheet();
  tab->sortSheetChanged(0, true);
  tab->endSortSheet();
  QTRY_COMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size(), 3);
  QTRY_VERIFY(!tab->isLoading());
  QCOMPARE(tab->errorMessage(), QString());
  QCOMPARE(tab->itemCount(), 500);
  QCOMPARE(tab->items().first().title, servers_->movieTitles().first());
  QCOMPARE(param(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).last(), "sort"),
           QStringLiteral("titleSort:desc"));

  // A library change while its first page is outstanding: the old answer never lands.
  servers_->second().stall();
  tab->setLibrary(servers_->showLibrary());
  tab->setLibrary(servers_->movieLibrary());
  servers_->second().serve();
  tab->retryContent();
  QTRY_VERIFY(tab->hasLoadedOnce() && !tab->isLoading());
  QCOMPARE(tab->errorMessage(), QString());
  QCOMPARE(tab->itemCount(), 500);
}

void TestBrowseTab::viewStateIsStoredPerLibraryAndRestored() {
  {
    auto tab = browse(servers_->movieLibrary());
    QVERIFY(tab);
    wait(tab->setFilters(OrderedMap<QString>{{QStringLiteral("genre"), QStringLiteral("31")}}));
    tab->beginSortSheet();
    tab->sortSheetChanged(1, true);  // addedAt, descending
    tab->endSortSheet();
    tab->applyGrouping(QStringLiteral("folders"));
    QTRY_VERIFY(!tab->isLoading());
  }
  StorageService* storage = wait(StorageService::getInstance());
  const QString key = servers_->movieLibrary().globalKey();
  QTRY_COMPARE(storage->getLibraryGrouping(key), std::optional<QString>(QStringLiteral("folders")));
  QCOMPARE(storage->getLibraryFilters(key).value(QStringLiteral("genre")), QStringLiteral("31"));
  // Another library keeps its own (none).
  QVERIFY(storage->getLibraryFilters(servers_->showLibrary().globalKey()).isEmpty());

  servers_->second().clearRequests();
  auto again = browse(servers_->movieLibrary());
  QVERIFY(again);
  QCOMPARE(again->selectedGrouping(), QStringLiteral("folders"));
  QCOMPARE(again->filtersLabel(), QStringLiteral("Filters (1)"));
  QCOMPARE(again->sortLabel(), QStringLiteral("Date Added"));
  QVERIFY(again->isSortDescending());
  const HttpRequest page = servers_->requestsTo(QStringLiteral("/library/sections/2/all")).first();
  QCOMPARE(param(page, "genre"), QStringLiteral("31"));
  QCOMPARE(param(page, "sort"), QStringLiteral("addedAt:desc"));
  QVERIFY(!page.query().hasQueryItem(QStringLiteral("type")));  // folders sends no type
  QVERIFY(!again->isFiltersChipVisible());
  QVERIFY(!again->shouldShowAlphaJumpBar());

  // Grouping chosen again unchanged: nothing is sent.
  const auto before = servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size();
  again->applyGrouping(QStringLiteral("folders"));
  QVERIFY(LibraryServers::flush());
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size(), before);

  // "Clear" in the sort sheet reloads unsorted but keeps the stored sort for the next load.
  again->applyGrouping(QStringLiteral("movies"));
  again->beginSortSheet();
  again->sortSheetCleared();
  again->endSortSheet();
  QTRY_VERIFY(!again->isLoading());
  QTRY_VERIFY(!servers_->requestsTo(QStringLiteral("/library/sections/2/all")).last().query().hasQueryItem(QStringLiteral("sort")));
  QCOMPARE(QString::fromStdString(storage->getLibrarySort(key)->value("key", std::string())), QStringLiteral("addedAt"));
}

void TestBrowseTab::sortKeyByDirection() {
  PlexSort withDesc{QStringLiteral("addedAt"), QStringLiteral("addedAt:desc"), QStringLiteral("Date Added"), {}};
  PlexSort without{QStringLiteral("rating"), std::nullopt, QStringLiteral("Rating"), {}};
  QCOMPARE(withDesc.getSortKey(true), QStringLiteral("addedAt:desc"));
  QCOMPARE(without.getSortKey(true), QStringLiteral("rating:desc"));
  QCOMPARE(without.getSortKey(false), QStringLiteral("rating"));
  QCOMPARE(LibraryBrowseTabState::getGroupingTypeId(QStringLiteral("episodes")), std::optional<QString>("4"));
  QCOMPARE(LibraryBrowseTabState::getGroupingOptions(QStringLiteral("Show")),
           (QStringList{"shows", "seasons", "episodes", "folders"}));
  QCOMPARE(LibraryBrowseTabState::getDefaultGrouping(QStringLiteral("photo")), QStringLiteral("all"));
}

void TestBrowseTab::alphaBarConditions_data() {
  QTest::addColumn<int>("letters");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("sortIndex");  // -1 none, 0 titleSort, 1 addedAt
  QTest::addColumn<bool>("shown");
  QTest::newRow("5 buckets") << 5 << 200 << -1 << false;
  QTest::newRow("79 items") << 10 << 79 << -1 << false;
  QTest::newRow("6 buckets, 80 items") << 6 << 80 << -1 << true;
  QTest::newRow("title sort keeps it") << 6 << 80 << 0 << true;
  QTest::newRow("added sort hides it") << 6 << 80 << 1 << false;
}

void TestBrowseTab::alphaBarConditions() {
  QFETCH(int, letters);
  QFETCH(int, count);
  QFETCH(int, sortIndex);
  QFETCH(bool, shown);
  QStringList titles;
  for (int i = 0; i < count; ++i) titles.append(QStringLiteral("%1 %2").arg(QChar('A' + i * letters / count)).arg(i));
  servers_->setMovieTitles(titles);
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  if (sortIndex >= 0) {
    tab->beginSortSheet();
    tab->sortSheetChanged(sortIndex, false);
    tab->endSortSheet();
    QTRY_VERIFY(!tab->isLoading());
  }
  QTRY_COMPARE(tab->firstCharacters().size(), letters);
  QCOMPARE(tab->shouldShowAlphaJumpBar(), shown);
}

void TestBrowseTab::jumpBeyondLoadedPagesLoadsUntilLetter() {
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  tab->setGridLayout(1000, 5, false);
  QSignalSpy jumped(tab.get(), &LibraryBrowseTabState::jumpedTo);
  // "Z" starts far beyond the first page: pages load until it is there, and the grid goes to its
  // first item, which is then the way back into the grid (the card focused before is out of view).
  const int zStart = int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("Z.*"))));
  QVERIFY(zStart > 1000);
  tab->trackGridItemFocus(4);
  tab->jumpToIndex(zStart);
  QTRY_COMPARE(jumped.size(), 1);
  QCOMPARE(jumped.first().at(0).toInt(), zStart);
  QVERIFY(jumped.first().at(1).toBool());
  QCOMPARE(tab->itemCount(), 1200);
  QCOMPARE(tab->currentVisibleIndex(), zStart);
  QCOMPARE(tab->gridEntryIndex(), zStart);
  // Each page asked for once, the one after another asked for ahead included, none past the end.
  QList<int> starts;
  for (const HttpRequest& r : servers_->requestsTo(QStringLiteral("/library/sections/2/all")))
    starts.append(param(r, "X-Plex-Container-Start").toInt());
  QCOMPARE(starts, (QList<int>{0, 500, 1000}));
  // A letter already loaded scrolls to its item without a request.
  servers_->second().clearRequests();
  const int mStart = int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("M.*"))));
  tab->jumpToIndex(mStart);
  QTRY_COMPARE(jumped.size(), 2);
  QCOMPARE(jumped.last().at(0).toInt(), mStart);
  QVERIFY(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).isEmpty());
  QVERIFY(tab->scrollOffsetFor(mStart, 1e9) > 0);
}

void TestBrowseTab::jumpWhileAPageLoadsWaitsForIt() {
  // A letter chosen while the next page, asked for by a scroll, is on its way: the jump waits
  // for that page and goes on from it (it used to count the page as loading nothing, and
  // stopped at the last item loaded).
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  tab->setGridLayout(1000, 5, false);
  const QString all = QStringLiteral("/library/sections/2/all");
  testing_support::FakeHttpServer& http = servers_->second().http();
  http.holdPath(all);
  const auto release = qScopeGuard([&http] { http.release(); });
  tab->handleScroll(1000, 1000);
  QTRY_COMPARE(servers_->requestsTo(all).size(), 2);
  QSignalSpy jumped(tab.get(), &LibraryBrowseTabState::jumpedTo);
  const int zStart = int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("Z.*"))));
  QVERIFY(zStart > 1000);
  tab->jumpToIndex(zStart);
  QVERIFY(http.releaseOne(all));
  QTRY_COMPARE(servers_->requestsTo(all).size(), 3);
  QVERIFY(http.releaseOne(all));
  QTRY_COMPARE(jumped.size(), 1);
  QCOMPARE(jumped.first().at(0).toInt(), zStart);
  QCOMPARE(tab->itemCount(), 1200);
}

void TestBrowseTab::jumpsNextPageGoesWithANewerLoad() {
  // A jump asks for its next page as soon as the last one's answer is in; a sort chosen then
  // cancels both, and neither answer lands in the new list.
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  tab->setGridLayout(1000, 5, false);
  const QString all = QStringLiteral("/library/sections/2/all");
  testing_support::FakeHttpServer& http = servers_->second().http();
  http.holdPath(all);
  const auto release = qScopeGuard([&http] { http.release(); });
  tab->jumpToIndex(int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("Z.*")))));
  QTRY_COMPARE(servers_->requestsTo(all).size(), 2);
  QVERIFY(http.releaseOne(all));
  QTRY_COMPARE(servers_->requestsTo(all).size(), 3);
  QCOMPARE(param(servers_->requestsTo(all).last(), "X-Plex-Container-Start"), QStringLiteral("1000"));
  tab->beginSortSheet();
  tab->sortSheetChanged(0, true);
  tab->endSortSheet();
  QTRY_COMPARE(servers_->requestsTo(all).size(), 4);
  QCOMPARE(param(servers_->requestsTo(all).last(), "X-Plex-Container-Start"), QStringLiteral("0"));
  http.release();
  QTRY_VERIFY(!tab->isLoading() && tab->itemCount() > 0);
  QVERIFY(LibraryServers::flush());
  QCOMPARE(servers_->requestsTo(all).size(), 4);
  QCOMPARE(tab->errorMessage(), QString());
  QCOMPARE(tab->itemCount(), 500);
  QCOMPARE(tab->items().last().title, servers_->movieTitles().at(499));
}

void TestBrowseTab::jumpStopsWhenServerHasFewerItems_data() {
  QTest::addColumn<bool>("failingPages");
  QTest::newRow("letter counts beyond the last item") << false;
  QTest::newRow("later pages fail") << true;
}

void TestBrowseTab::jumpStopsWhenServerHasFewerItems() {
  QFETCH(bool, failingPages);
  // The counts claim 3000 more items under "Z" than the server has.
  servers_->setFirstCharacterOverride({{{"key", "Z"}, {"title", "Z"}, {"size", 3000}}});
  servers_->setMovieTitles(LibraryServers::generatedTitles(1000));
  if (failingPages) servers_->failPagesFrom(500);
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  tab->setGridLayout(1000, 5, false);
  QSignalSpy jumped(tab.get(), &LibraryBrowseTabState::jumpedTo);
  tab->jumpToIndex(3500);
  QTRY_COMPARE(jumped.size(), 1);
  // The loop ends; the focus goes to the last item loaded.
  QCOMPARE(jumped.first().at(0).toInt(), tab->itemCount() - 1);
  QCOMPARE(tab->itemCount(), failingPages ? 500 : 1000);
  const auto asked = servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size();
  QVERIFY(LibraryServers::flush());
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size(), asked);
  QVERIFY(asked <= 3);
}

void TestBrowseTab::jumpInListViewMovesOnlyTheMarker() {
  // In list view a jump loads what it must and moves the bar's marker; the list neither scrolls
  // nor takes the focus from the bar (a grid shown before leaves its measures behind), and the
  // way back from the bar is the card left.
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  tab->setGridLayout(1000, 5, false);
  tab->setGridLayout(1000, 1, true);
  tab->trackGridItemFocus(2);
  QSignalSpy jumped(tab.get(), &LibraryBrowseTabState::jumpedTo);
  const int mStart = int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("M.*"))));
  QVERIFY(mStart >= LibraryBrowseTabState::kPageSize);
  tab->jumpToIndex(mStart);
  QTRY_VERIFY(tab->itemCount() > mStart);
  QTRY_VERIFY(!tab->isJumping());
  QCOMPARE(tab->currentVisibleIndex(), mStart);
  const int bStart = int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("B.*"))));
  tab->jumpToIndex(bStart);
  QCOMPARE(tab->currentVisibleIndex(), bStart);
  QVERIFY(!tab->isJumping());
  QCOMPARE(jumped.size(), 0);
  QCOMPARE(tab->gridEntryIndex(), 2);
}

void TestBrowseTab::cardMoves_data() {
  QTest::addColumn<bool>("listMode");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("direction");
  QTest::addColumn<QString>("target");
  QTest::newRow("up from 3") << false << 3 << "up" << "chips";
  QTest::newRow("up from 7") << false << 7 << "up" << "";
  QTest::newRow("left from 5") << false << 5 << "left" << "sidebar";
  QTest::newRow("left from 6") << false << 6 << "left" << "";
  QTest::newRow("right from 9") << false << 9 << "right" << "alpha";
  QTest::newRow("right from 8") << false << 8 << "right" << "";
  QTest::newRow("list: left from 4") << true << 4 << "left" << "sidebar";
  QTest::newRow("list: up from 1") << true << 1 << "up" << "";
  QTest::newRow("list: up from 0") << true << 0 << "up" << "chips";
  QTest::newRow("list: right from 0") << true << 0 << "right" << "";
  QTest::newRow("list: right from 4") << true << 4 << "right" << "";
}

void TestBrowseTab::cardMoves() {
  QFETCH(bool, listMode);
  QFETCH(int, index);
  QFETCH(QString, direction);
  QFETCH(QString, target);
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  QVERIFY(tab->shouldShowAlphaJumpBar());
  tab->setGridLayout(1000, 5, listMode);
  QCOMPARE(tab->cardMove(index, direction), target);
  tab->setPhone(true);
  QCOMPARE(tab->cardMove(9, QStringLiteral("right")), QString());
}

void TestBrowseTab::gridEntryForgetsFocusAfterFirstPage() {
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  tab->trackGridItemFocus(12);
  QCOMPARE(tab->gridEntryIndex(), 12);
  tab->reloadFirstPage();
  QTRY_VERIFY(!tab->isLoading() && tab->itemCount() == 500);
  QCOMPARE(tab->gridEntryIndex(), 0);
}

void TestBrowseTab::filterValueExtraction_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::newRow("query") << "/library/sections/2/all?genre=31" << "31";
  QTest::newRow("query without it") << "/library/sections/2/all?year=1999" << "/library/sections/2/all?year=1999";
  QTest::newRow("path") << "/library/sections/2/genre/44" << "44";
  QTest::newRow("plain") << "Drama" << "Drama";
}

void TestBrowseTab::filterValueExtraction() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  QCOMPARE(FiltersBottomSheetState::extractFilterValue(key, QStringLiteral("genre")), value);
}

void TestBrowseTab::filterSheetReportsMaps() {
  auto tab = browse(servers_->movieLibrary());
  QVERIFY(tab);
  FiltersBottomSheetState sheet;
  sheet.setFilters(tab->filtersForView());
  sheet.setSelectedFilters({});
  sheet.setProperty("serverId", LibraryServers::kSecondId);
  QSignalSpy reported(&sheet, &FiltersBottomSheetState::filtersChanged);
  QSignalSpy closed(&sheet, &FiltersBottomSheetState::closeRequested);
  // The yes/no filter comes first.
  QCOMPARE(sheet.rows().first().toMap().value("title").toString(), QStringLiteral("Unwatched"));
  QVERIFY(!sheet.hasWorkingFilters());
  sheet.selectRow(0);
  QCOMPARE(reported.last().first().toMap(), (QVariantMap{{"unwatched", "1"}}));
  QCOMPARE(closed.size(), 1);
  // A value filter: its values come from the server; choosing one reports the extracted value.
  sheet.selectRow(1);
  QTRY_COMPARE(sheet.values().size(), 2);
  QVERIFY(sheet.allSelected());
  sheet.selectValue(0);
  QCOMPARE(reported.last().first().toMap(), (QVariantMap{{"unwatched", "1"}, {"genre", "31"}}));
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/genre")).first().header("X-Plex-Token"),
           LibraryServers::kSecondToken.toUtf8());
  sheet.selectValue(-1);
  QCOMPARE(reported.last().first().toMap(), (QVariantMap{{"unwatched", "1"}}));
  sheet.clearAll();
  QCOMPARE(reported.last().first().toMap(), QVariantMap());

  // The tab takes the map, stores it and reloads with it.
  tab->applyFilters(QVariantMap{{"unwatched", "1"}});
  QTRY_COMPARE(param(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).last(), "unwatched"), QStringLiteral("1"));
}

void TestBrowseTab::sortSheetOutcomes() {
  SortBottomSheetState sheet;
  sheet.setProperty("sortOptions", QVariantList{QVariantMap{{"key", "titleSort"}, {"defaultDescending", false}},
                                                QVariantMap{{"key", "addedAt"}, {"defaultDescending", true}}});
  sheet.setSelectedIndex(0);
  sheet.setDescending(false);
  QSignalSpy changed(&sheet, &SortBottomSheetState::sortChanged);
  QSignalSpy closed(&sheet, &SortBottomSheetState::closeRequested);
  sheet.selectOption(1);  // another option: its default direction, the sheet stays
  QCOMPARE(changed.last(), (QList<QVariant>{1, true}));
  sheet.selectOption(1);  // the same again: its current direction
  QCOMPARE(changed.last(), (QList<QVariant>{1, true}));
  QCOMPARE(closed.size(), 0);
  sheet.changeDirection(1, false);
  QCOMPARE(changed.last(), (QList<QVariant>{1, false}));
  QCOMPARE(closed.size(), 1);
  sheet.clear();
  QCOMPARE(sheet.selectedIndex(), -1);
  QCOMPARE(sheet.initialFocusIndex(), 0);
}

void TestBrowseTab::folderTreeLoadsChildrenLazily() {
  FolderTreeViewState tree;
  tree.setLibraryKey(QStringLiteral("3"));
  tree.setServerId(LibraryServers::kSecondId);
  QTRY_COMPARE(tree.rootCount(), 3);
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).size(), 1);
  QCOMPARE(param(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).first(), "includeCollections"),
           QStringLiteral("0"));
  // Opening a folder twice in quick succession sends one request.
  tree.activate(0);
  tree.activate(0);
  QTRY_COMPARE(tree.rows().size(), 5);
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).size(), 2);
  const QVariantMap sub = tree.rows().at(1).toMap();
  QCOMPARE(sub.value("depth").toInt(), 1);
  QCOMPARE(sub.value("id").toString(), QStringLiteral("0-0"));
  QVERIFY(sub.value("isFolder").toBool());
  // Closing and reopening shows the children again without a request.
  tree.activate(0);
  QCOMPARE(tree.rows().size(), 3);
  tree.activate(0);
  QCOMPARE(tree.rows().size(), 5);
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).size(), 2);
  // An item that is no folder asks for its page.
  QSignalSpy open(&tree, &FolderTreeViewState::openItemRequested);
  tree.activate(4);
  QCOMPARE(open.size(), 1);
  QVERIFY(tree.itemAt(4).isValid());

  // Without a server the tree shows its failure.
  FolderTreeViewState orphan;
  orphan.setLibraryKey(QStringLiteral("3"));
  QTRY_VERIFY(!orphan.errorMessage().isEmpty());
  QCOMPARE(orphan.errorMessage(), QStringLiteral("Failed to load folders: No client available"));
}

void TestBrowseTab::recommendedRows() {
  LibraryRecommendedTabState tab;
  QSignalSpy loaded(&tab, &BaseLibraryTabState::dataLoaded);
  QSignalSpy focus(&tab, &BaseLibraryTabState::focusFirstItemRequested);
  tab.setLibrary(servers_->movieLibrary());
  QTRY_COMPARE(loaded.size(), 1);
  QStringList titles;
  for (const PlexHub& hub : tab.hubs()) titles.append(hub.title);
  QCOMPARE(titles, (QStringList{"Continue Watching", "Recently Added Movies", "Top Rated"}));
  QCOMPARE(param(servers_->requestsTo(QStringLiteral("/hubs/sections/2")).first(), "count"), QStringLiteral("12"));
  QCOMPARE(tab.verticalTarget(0, true), -1);
  QCOMPARE(tab.verticalTarget(2, false), 2);
  QCOMPARE(tab.verticalTarget(2, true), 1);
  // Not the current tab: no focus; once it becomes current, once.
  QCOMPARE(focus.size(), 0);
  tab.setActive(true);
  QCOMPARE(focus.size(), 1);
  tab.refresh();
  QTRY_COMPARE(loaded.size(), 2);
  QCOMPARE(focus.size(), 1);
}

void TestBrowseTab::collectionsAndPlaylists() {
  LibraryCollectionsTabState collections;
  LibraryPlaylistsTabState playlists;
  collections.setLibrary(servers_->movieLibrary());
  playlists.setLibrary(servers_->movieLibrary());
  QTRY_COMPARE(collections.contentState(), QStringLiteral("content"));
  QTRY_COMPARE(playlists.contentState(), QStringLiteral("content"));
  QCOMPARE(playlists.model()->count(), 1);
  // A failed request reads as an empty list on this server.
  servers_->second().answerAll(500);
  collections.refresh();
  QTRY_COMPARE(collections.contentState(), QStringLiteral("empty"));
  QCOMPARE(collections.emptyMessage(), QStringLiteral("No collections in this library"));
}

void TestBrowseTab::closedTabTakesNoAnswer_data() {
  QTest::addColumn<QString>("tab");
  QTest::newRow("collections") << "collections";
  QTest::newRow("recommended, rows after the continue-watching items") << "recommended";
}

void TestBrowseTab::closedTabTakesNoAnswer() {
  // A page closed while its tab was loading: the answer arrives for a tab that is gone.
  QFETCH(QString, tab);
  if (tab == QLatin1String("collections"))
    closeWhileFetching<ReportingCollectionsTab>(*servers_, QStringLiteral("/library/sections/2/collections"));
  else
    closeWhileFetching<ReportingRecommendedTab>(*servers_, QStringLiteral("/hubs/sections/2"));
}

void TestBrowseTab::failuresReadAsSentences_data() {
  QTest::addColumn<QString>("tab");
  QTest::addColumn<int>("status");  // 0: the server refuses connections
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("message");
  const QString serverProblem = QStringLiteral("The server ran into a problem. Please try again in a moment.");
  const QString noConnection =
      QStringLiteral("Unable to connect to Plex server. Check that the server is running and reachable, then try again.");
  QTest::newRow("recommended, 500") << "recommended" << 500 << "en" << "Failed to load Recommended: " + serverProblem;
  QTest::newRow("recommended, connection refused")
      << "recommended" << 0 << "en" << "Failed to load Recommended: " + noConnection;
  QTest::newRow("browse, 500") << "browse" << 500 << "en" << "Failed to load library content: " + serverProblem;
  QTest::newRow("browse, connection refused")
      << "browse" << 0 << "en" << "Failed to load library content: " + noConnection;
  QTest::newRow("browse, 500, German")
      << "browse" << 500 << "de"
      << QStringLiteral("Fehler beim Laden von Inhalt der Bibliothek: Auf dem Server ist ein Fehler aufgetreten. "
                        "Bitte gleich erneut versuchen.");
  QTest::newRow("recommended, connection refused, German")
      << "recommended" << 0 << "de"
      << QStringLiteral("Fehler beim Laden von Empfohlen: Verbindung zum Plex-Server fehlgeschlagen. Bitte prüfen, "
                        "ob der Server läuft und erreichbar ist, und erneut versuchen.");
}

void TestBrowseTab::failuresReadAsSentences() {
  // The movie library's server refuses or fails: the tab says so in a sentence of the
  // interface's language, never with the request's status line, address or an exception's text.
  QFETCH(QString, tab);
  QFETCH(int, status);
  QFETCH(QString, language);
  QFETCH(QString, message);
  if (language == QLatin1String("de")) wait(LocaleSettings::instance().setLocale(AppLocale::de));
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  if (status) servers_->second().answerAll(status);
  else servers_->second().refuse();
  if (tab == QLatin1String("browse")) {
    LibraryBrowseTabState browse;
    browse.setLibrary(servers_->movieLibrary());
    QTRY_VERIFY_WITH_TIMEOUT(!browse.isLoading() && !browse.errorMessage().isEmpty(), 20000);
    QCOMPARE(browse.errorMessage(), message);
    return;
  }
  LibraryRecommendedTabState recommended;
  recommended.setLibrary(servers_->movieLibrary());
  QTRY_COMPARE_WITH_TIMEOUT(recommended.contentState(), QStringLiteral("error"), 20000);
  QCOMPARE(recommended.errorMessage(), message);
}

void TestBrowseTab::pageAnswersThatDoNotRead_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("items");  // -1: the load fails
  const nlohmann::json movie = testing_support::FakePlexServer::movie(QStringLiteral("7001"), QStringLiteral("Alpha"));
  const nlohmann::json oneBad = {{"MediaContainer", {{"size", 2}, {"Metadata", nlohmann::json::array({7, movie})}}}};
  QTest::newRow("not JSON") << QByteArray(R"({"MediaContainer": {"Metadata": [)") << -1;
  QTest::newRow("list that is not a list") << QByteArray(R"({"MediaContainer": {"Metadata": 7}})") << -1;
  QTest::newRow("one unreadable entry") << QByteArray::fromStdString(oneBad.dump()) << 1;
  // Pages longer than a first screen: the first screen is read ahead of the rest, yet the page
  // counts only once it reads whole.
  const auto longPage = [&](int items) {
    nlohmann::json many = nlohmann::json::array({movie});
    for (int i = 1; i < items; ++i)
      many.push_back(testing_support::FakePlexServer::movie(QString::number(7001 + i), QStringLiteral("Film %1").arg(i)));
    return QByteArray::fromStdString(nlohmann::json({{"MediaContainer", {{"size", items}, {"Metadata", many}}}}).dump());
  };
  QTest::newRow("long page") << longPage(400) << 400;
  // Long enough that its first screen is shown before the cut is found.
  const QByteArray cut = longPage(3000);
  QTest::newRow("long page cut short") << cut.left(cut.size() - 40) << -1;
}

void TestBrowseTab::pageAnswersThatDoNotRead() {
  // A page is read away from the GUI thread: what fails there fails the load with a sentence,
  // as any failure does, and the records that read arrive stamped with their server.
  QFETCH(QByteArray, body);
  QFETCH(int, items);
  servers_->second().route("GET", QStringLiteral("/library/sections/{id}/all"), testing_support::HttpResponse::json(body));
  LibraryBrowseTabState tab;
  tab.setLibrary(servers_->movieLibrary());
  QTRY_VERIFY_WITH_TIMEOUT(!tab.isLoading(), 20000);
  if (items < 0) {
    QCOMPARE(tab.contentState(), QStringLiteral("error"));
    QVERIFY(tab.errorMessage().startsWith(QStringLiteral("Failed to load library content: ")));
    QCOMPARE(tab.itemCount(), 0);
    return;
  }
  QCOMPARE(tab.contentState(), QStringLiteral("content"));
  QCOMPARE(tab.itemCount(), items);
  QCOMPARE(tab.items().first().title, QStringLiteral("Alpha"));
  QCOMPARE(tab.items().first().serverId, std::optional<QString>(LibraryServers::kSecondId));
  QCOMPARE(tab.model()->rowCount(), items);
  QCOMPARE(tab.model()->card(items - 1).value(QStringLiteral("title")).toString(), tab.items().last().title);
  QVERIFY(!tab.hasMoreItems());
}

int runBrowseTabTests(int argc, char** argv) {
  TestBrowseTab tests;
  return test_classes::run(tests, argc, argv);
}

#include "test_browse_tab.moc"
