// The search tab against the fake server: one search per pause in typing (on a manual clock),
// no search for the text last searched, numbered searches (a late older answer and an answer
// for an emptied field change nothing), a result marked watched elsewhere fetched again, the
// failure without servers, the field's keys and the grid's column rule; then the screen in a
// window by keys: type, results, open, back.
#include "focus/input_mode_tracker.h"
#include "list_fixture.h"
#include "main/app_navigator.h"
#include "main/route_names.h"
#include "manual_clock.h"
#include "next_frame.h"
#include "screens/search/search_screen.h"
#include "signin_test_util.h"
#include "utils/watch_state_notifier.h"
#include "widgets/image_provider.h"

#include <QQmlEngine>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using testing_support::ManualClock;
using Action = SearchScreenState::InputKeyAction;

namespace {

QStringList titlesOf(const QList<PlexMetadata>& items) {
  QStringList titles;
  for (const PlexMetadata& item : items) titles.append(item.title);
  return titles;
}

// Reads the server's own request log rather than the state, so a comparison shows what was really
// sent, one entry per request. FullyDecoded turns percent escapes back into the typed text.
QStringList searchedQueries(testing_support::FakePlexServer& fake) {
  QStringList queries;
  for (const auto& r : fake.requestsTo(QStringLiteral("/hubs/search")))
    queries << r.query().queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
  return queries;
}

}  // namespace

// The state tests share one pattern: build a SearchScreenState, give it the manual clock before
// the first text, move the clock by hand past the 500 ms pause, then wait for searchesSettled
// before reading results. The clock decides when a search starts, but its answer still comes
// through the event loop, hence both steps. The two window tests at the end set no manual clock
// and poll with QTRY macros instead.
class TestSearch : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void typingRunsOneSearchAfterThePause();
  void sameTextAgainRunsNoSearch();
  void lateOlderAnswerIsDropped();
  void emptiedFieldForgetsTheRunningSearch();
  void failsWithoutServers();
  void fullRefreshClearsEverything();
  void watchedNoticeRefreshesTheResult();
  void fieldKeys_data();
  void fieldKeys();
  void columnCount_data();
  void columnCount();
  void screenByKeys_data();
  void screenByKeys();
  void focusTakenElsewhereStays();

 private:
  // Feeds the growing prefixes of the word, as a field would while being typed in, and advances
  // the clock after each one, the last included.
  void type(SearchScreenState& state, const QString& word, int msBetween);
  // Made anew by init and destroyed by cleanup, so request logs and stored results do not leak
  // from one test into the next.
  std::unique_ptr<ListServer> server_;
  // Shared by all tests and not reset between them, so tests count in steps from wherever it
  // stands and must not rely on an absolute time.
  ManualClock clock_;
};

// Runs once, before the first init. The detail route is a bare Rectangle, so opening a result can
// be checked by route name without loading a real page.
void TestSearch::initTestCase() {
  AppNavigator::instance().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("SearchScreen"));
  AppNavigator::instance().registerRoute(Routes::kMediaDetail, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
}

// Sets up three words that have results; a text not listed here, such as "zzz", finds nothing. The
// order of titles matters: the watched test expects "Beta Ray" as the second result.
void TestSearch::init() {
  server_ = std::make_unique<ListServer>();
  QVERIFY(server_->connect());
  server_->setSearchResults(QStringLiteral("matrix"), {"The Matrix", "The Matrix Reloaded"});
  server_->setSearchResults(QStringLiteral("alpha"), {"Alpha Dog"});
  server_->setSearchResults(QStringLiteral("beta"), {"Beta Test", "Beta Ray"});
}

// Disconnects while the fake server still exists, then destroys it. After failsWithoutServers this
// is the second disconnect in a row.
void TestSearch::cleanup() {
  ListServer::disconnect();
  server_.reset();
}

void TestSearch::type(SearchScreenState& state, const QString& word, int msBetween) {
  for (int i = 1; i <= word.size(); ++i) {
    state.onSearchChanged(word.left(i));
    clock_.advance(std::chrono::milliseconds(msBetween));
  }
}

void TestSearch::typingRunsOneSearchAfterThePause() {
  SearchScreenState state;
  state.setClock(&clock_);
  type(state, QStringLiteral("matrix"), 400);  // 400 ms after the last key now
  // 400 + 99 = 499 ms since the last key, one short of the pause. The 400 ms gaps between the keys
  // were too short as well, so the count is still 0.
  clock_.advance(std::chrono::milliseconds(99));
  QCOMPARE(state.searchCount(), 0);
  QCOMPARE(state.contentState(), QStringLiteral("prompt"));
  clock_.advance(std::chrono::milliseconds(1));
  QCOMPARE(state.searchCount(), 1);  // 500 ms after the last key
  QCOMPARE(state.contentState(), QStringLiteral("searching"));
  wait(state.searchesSettled());
  QCOMPARE(searchedQueries(server_->fake()), QStringList{"matrix"});
  QCOMPARE(titlesOf(state.searchResults()), (QStringList{"The Matrix", "The Matrix Reloaded"}));
  QCOMPARE(state.contentState(), QStringLiteral("results"));
  QCOMPARE(state.lastSearchedQuery(), QStringLiteral("matrix"));
  // The result carries the id of the server that gave it, which later requests for that item
  // depend on.
  QCOMPARE(state.searchResults()[0].serverId, std::optional<QString>(ListServer::kServerId));

  // A text of spaces is an empty field: the prompt, nothing searched.
  state.onSearchChanged(QStringLiteral("   "));
  // Twice the pause, so a search wrongly started for the spaces would show up in the count below.
  clock_.advance(std::chrono::milliseconds(1000));
  QCOMPARE(state.contentState(), QStringLiteral("prompt"));
  QCOMPARE(state.searchCount(), 1);
  // No results: the no-results state.
  state.onSearchChanged(QStringLiteral("zzz"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  QCOMPARE(state.contentState(), QStringLiteral("noResults"));
}

// A result marked watched elsewhere (its page, the player) is fetched again from its server:
// the card's watched mark follows without a new search.
void TestSearch::watchedNoticeRefreshesTheResult() {
  SearchScreenState state;
  state.setClock(&clock_);
  state.onSearchChanged(QStringLiteral("beta"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  QCOMPARE(state.searchResults().size(), 2);
  QCOMPARE(state.model()->card(1).value(QStringLiteral("watched")).toBool(), false);
  // The server's copy has to change before the notice goes out, because the notice makes the state
  // fetch the item again and the new viewCount must already be there.
  nlohmann::json watched = ListServer::movie(502, QStringLiteral("Beta Ray"));
  watched["viewCount"] = 1;
  server_->fake().addItem(watched);
  WatchStateNotifier::instance().notifyWatched(state.searchResults()[1], true);
  // The fetch is asynchronous, so this polls. An unset viewCount counts as 0 and keeps the loop
  // going.
  QTRY_COMPARE(state.searchResults()[1].viewCount.value_or(0), 1);
  QCOMPARE(state.model()->card(1).value(QStringLiteral("watched")).toBool(), true);
  QCOMPARE(state.model()->card(0).value(QStringLiteral("watched")).toBool(), false);
  // Item 501 is the other result: no request for it shows that the one marked item was fetched,
  // not the whole list.
  QCOMPARE(server_->fake().requestsTo(QStringLiteral("/library/metadata/501")).size(), 0);
}

void TestSearch::sameTextAgainRunsNoSearch() {
  SearchScreenState state;
  state.setClock(&clock_);
  state.onSearchChanged(QStringLiteral("matrix"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  // The same word with a space before or after it counts as the same text. The check inside the
  // loop is stricter than the count below: the pause is not even started.
  for (const QString& again : {QStringLiteral("matrix"), QStringLiteral("matrix "), QStringLiteral(" matrix")}) {
    state.onSearchChanged(again);
    QVERIFY(!state.debouncePending());
  }
  clock_.advance(std::chrono::milliseconds(1000));
  QCOMPARE(state.searchCount(), 1);
  // Emptying forgets the query: the same word searches again.
  state.onSearchChanged(QString());
  state.onSearchChanged(QStringLiteral("matrix"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  // One request from before the field was emptied and one from after it; the three repeats in
  // between added none.
  QCOMPARE(searchedQueries(server_->fake()), (QStringList{"matrix", "matrix"}));
}

void TestSearch::lateOlderAnswerIsDropped() {
  SearchScreenState state;
  state.setClock(&clock_);
  // "alpha" is answered late, "beta" at once.
  server_->fake().http().setDelay(std::chrono::milliseconds(400));
  state.onSearchChanged(QStringLiteral("alpha"));
  clock_.advance(std::chrono::milliseconds(500));
  // The request for "alpha" must have reached the server before the delay is lowered, or it could
  // be answered at once and would no longer be the late one. The delay runs in real time, not on
  // the manual clock.
  QTRY_COMPARE(searchedQueries(server_->fake()).size(), 1);
  server_->fake().http().setDelay(std::chrono::milliseconds(0));
  state.onSearchChanged(QStringLiteral("beta"));
  clock_.advance(std::chrono::milliseconds(500));
  // The results of "beta" are shown while "alpha" may still be on its way; the newer search does
  // not wait for the older one.
  QTRY_COMPARE(state.contentState(), QStringLiteral("results"));
  QCOMPARE(titlesOf(state.searchResults()), (QStringList{"Beta Test", "Beta Ray"}));
  // Gives the late "alpha" answer time to arrive. The same titles are then compared a second time,
  // and that comparison is the point of the test.
  wait(state.searchesSettled());
  QCOMPARE(searchedQueries(server_->fake()), (QStringList{"alpha", "beta"}));
  QCOMPARE(titlesOf(state.searchResults()), (QStringList{"Beta Test", "Beta Ray"}));
  QCOMPARE(state.lastSearchedQuery(), QStringLiteral("beta"));
}

void TestSearch::emptiedFieldForgetsTheRunningSearch() {
  SearchScreenState state;
  state.setClock(&clock_);
  server_->fake().http().hold();
  state.onSearchChanged(QStringLiteral("matrix"));
  clock_.advance(std::chrono::milliseconds(500));
  // Makes sure the search is really under way, with its answer held back, before the field is
  // emptied.
  QTRY_COMPARE(searchedQueries(server_->fake()).size(), 1);
  // A word still waiting in the debounce is dropped too.
  state.onSearchChanged(QStringLiteral("matrix reloaded"));
  state.onSearchChanged(QString());
  // The prompt returns at once, while the server still holds the answer.
  QCOMPARE(state.contentState(), QStringLiteral("prompt"));
  server_->fake().http().release();
  wait(state.searchesSettled());
  // Moves past the pause so that "matrix reloaded", had it stayed pending, would have raised the
  // search count to 2.
  clock_.advance(std::chrono::milliseconds(1000));
  QCOMPARE(state.contentState(), QStringLiteral("prompt"));
  QVERIFY(state.searchResults().isEmpty());
  QCOMPARE(state.lastSearchedQuery(), QString());
  QCOMPARE(state.searchCount(), 1);
}

void TestSearch::failsWithoutServers() {
  SearchScreenState state;
  state.setClock(&clock_);
  state.onSearchChanged(QStringLiteral("matrix"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  // The first search succeeded, so there are results on screen that the failing second search
  // could wrongly remove.
  ListServer::disconnect();
  state.onSearchChanged(QStringLiteral("alpha"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  // The spinner goes; the previous results stay.
  QVERIFY(!state.isSearching());
  QCOMPARE(titlesOf(state.searchResults()), (QStringList{"The Matrix", "The Matrix Reloaded"}));
  // The failed "alpha" does not replace the last searched query, which keeps matching the results
  // still shown.
  QCOMPARE(state.lastSearchedQuery(), QStringLiteral("matrix"));
}

void TestSearch::fullRefreshClearsEverything() {
  SearchScreenState state;
  state.setClock(&clock_);
  // The state does not own the text field, so it asks for the field to be emptied by signal; the
  // spy counts those requests.
  QSignalSpy cleared(&state, &SearchScreenState::clearFieldRequested);
  state.onSearchChanged(QStringLiteral("matrix"));
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  // No clock step follows: refresh skips the pause and searches at once, although the text equals
  // the one last searched.
  state.refresh();  // the same search again
  wait(state.searchesSettled());
  QCOMPARE(state.searchCount(), 2);
  state.fullRefresh();
  QCOMPARE(cleared.size(), 1);
  QCOMPARE(state.contentState(), QStringLiteral("prompt"));
  QCOMPARE(state.text(), QString());
  state.refresh();  // nothing to search
  QCOMPARE(state.searchCount(), 2);
}

// The results column states whether the text should find anything, and fieldKeys checks that
// before the key itself. The cursor is a position in the text: 6 is the end of "matrix", 0 its
// start.
void TestSearch::fieldKeys_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("results");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<int>("action");
  QTest::newRow("down with results") << "matrix" << true << int(Qt::Key_Down) << 6 << int(Action::focusFirstResult);
  QTest::newRow("down without results") << "zzz" << false << int(Qt::Key_Down) << 3 << int(Action::none);
  QTest::newRow("left at the start") << "matrix" << true << int(Qt::Key_Left) << 0 << int(Action::sidebar);
  QTest::newRow("left inside the text") << "matrix" << true << int(Qt::Key_Left) << 3 << int(Action::none);
  QTest::newRow("back with text") << "matrix" << true << int(Qt::Key_Escape) << 6 << int(Action::clearField);
  QTest::newRow("back in the empty field") << "" << false << int(Qt::Key_Escape) << 0 << int(Action::sidebar);
  QTest::newRow("other keys") << "matrix" << true << int(Qt::Key_A) << 6 << int(Action::none);
}

// A held key gives the same action as a press, while a release gives none, so one press does not
// act a second time when the key goes up.
void TestSearch::fieldKeys() {
  QFETCH(QString, text);
  QFETCH(bool, results);
  QFETCH(int, key);
  QFETCH(int, cursor);
  QFETCH(int, action);
  SearchScreenState state;
  state.setClock(&clock_);
  // For the row with empty text this starts no search, and the wait below has nothing to wait for.
  state.onSearchChanged(text);
  clock_.advance(std::chrono::milliseconds(500));
  wait(state.searchesSettled());
  QCOMPARE(state.resultCount() > 0, results);
  QCOMPARE(int(state.searchInputKeyAction(key, KeyEventKind::down, cursor)), action);
  QCOMPARE(int(state.searchInputKeyAction(key, KeyEventKind::repeat, cursor)), action);
  QCOMPARE(int(state.searchInputKeyAction(key, KeyEventKind::up, cursor)), int(Action::none));
}

void TestSearch::columnCount_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("maxCard");
  QTest::addColumn<int>("columns");
  QTest::newRow("exact fit") << 1000.0 - 8 << 192.0 << 5;  // (992 + 8) / 200
  // The count is rounded up: (1001 + 8) / 200 = 5.045 gives 6 columns, so cards never grow wider
  // than maxCard.
  QTest::newRow("a little more") << 1001.0 << 192.0 << 6;
  QTest::newRow("narrow") << 100.0 << 192.0 << 1;
  // Even without any width there is one column, so a layout that divides by the count has
  // something to divide by: (0 + 8) / 200 = 0.04 rounds up to 1.
  QTest::newRow("nothing") << 0.0 << 192.0 << 1;
  // (100000 + 8) / (10 + 8) = 5556 columns, held at the upper limit of 100.
  QTest::newRow("capped") << 100000.0 << 10.0 << 100;
}

void TestSearch::columnCount() {
  QFETCH(double, width);
  QFETCH(double, maxCard);
  QFETCH(int, columns);
  QCOMPARE(SearchScreenState::calculateColumnCount(width, maxCard), columns);
}

void TestSearch::screenByKeys_data() {
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QSize>("size");
  QTest::newRow("light 1280") << "light" << QSize(1280, 720);
  QTest::newRow("dark 1920") << "dark" << QSize(1920, 1080);
}

void TestSearch::screenByKeys() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  auto view = showView(kShellQml, size);
  QVERIFY(view);
  // The engine takes ownership of the provider, so it is not deleted here.
  view->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  setThemeMode(view.get(), theme);
  // The tracker belongs to the application-wide state and outlives this view, so the end of the
  // test puts it back to pointer mode.
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  const QString suffix = theme + QLatin1Char('_') + QString::number(size.width());
  QQuickItem* field = nullptr;
  // The pointer is assigned inside the polled condition, and the null check comes first because
  // the field may not exist yet.
  QTRY_VERIFY((field = findInWindow(view.get(), "searchField")) && field->hasActiveFocus());
  saveArtifact(view.get(), QStringLiteral("search_prompt_") + suffix);

  typeText(view.get(), QStringLiteral("matrix"));
  // Waits for the second card, since the steps below move from the first to the second.
  QTRY_VERIFY(findInWindow(view.get(), "searchResult_1"));
  saveArtifact(view.get(), QStringLiteral("search_results_") + suffix);
  // Down to the first result, right along the row, up back to the field.
  QTest::keyClick(view.get(), Qt::Key_Down);
  QTRY_VERIFY(findInWindow(view.get(), "searchResult_0")->hasActiveFocus());
  QTest::keyClick(view.get(), Qt::Key_Right);
  QTRY_VERIFY(findInWindow(view.get(), "searchResult_1")->hasActiveFocus());
  QTest::keyClick(view.get(), Qt::Key_Up);
  QTRY_VERIFY(field->hasActiveFocus());
  // Open the first result and come back.
  QTest::keyClick(view.get(), Qt::Key_Down);
  QTRY_VERIFY(findInWindow(view.get(), "searchResult_0")->hasActiveFocus());
  QTest::keyClick(view.get(), Qt::Key_Return);
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), Routes::kMediaDetail);
  AppNavigator::instance().pop();
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), AppNavigator::kFirstRoute);
  // The results are still there after coming back, without typing the word again.
  QVERIFY(findInWindow(view.get(), "searchResult_0"));
  // Back in the field empties it and shows the prompt again.
  field->forceActiveFocus();
  // With text in the field this key clears it; in an empty field it would lead to the sidebar, as
  // the fieldKeys table shows.
  QTest::keyClick(view.get(), Qt::Key_Escape);
  QTRY_COMPARE(field->property("text").toString(), QString());
  QTRY_VERIFY(findInWindow(view.get(), "searchPrompt")->isVisible());
  // Real keys on a loaded machine may pause past the debounce mid-word (one search per pause is
  // checked on the test clock above): the word as typed is searched last.
  QCOMPARE(searchedQueries(server_->fake()).last(), QStringLiteral("matrix"));
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  // The navigator also outlives the view, so the next data row must find it at its first route.
  AppNavigator::instance().resetTo();
}

void TestSearch::focusTakenElsewhereStays() {
  // The field takes the focus a frame after the tab is shown; a key that took the focus
  // elsewhere before that frame (back to the rail) keeps it there.
  auto view = showView(kShellQml, QSize(1280, 720));
  QVERIFY(view);
  QQuickItem* field = nullptr;
  QTRY_VERIFY((field = findInWindow(view.get(), "searchField")) && field->hasActiveFocus());
  auto* state = findInWindow(view.get(), "searchScreen")->property("controller").value<SearchScreenState*>();
  QVERIFY(state);
  // A bare item stands in for the rail: it only has to be able to hold the focus.
  auto rail = std::make_unique<QQuickItem>(view->contentItem());
  // The order of these two calls is the case under test: the request for focus comes first, and
  // the rail takes the focus before the frame in which that request is carried out.
  state->focusSearchInput();
  rail->forceActiveFocus();
  // Lets the waiting request have its frame, and two more, before checking that the rail was left
  // alone.
  for (int i = 0; i < 3; ++i) QVERIFY(nextFrame(view.get()));
  QVERIFY(rail->hasActiveFocus());
  // With the focus nowhere, the field takes it.
  rail.reset();
  // Deleting the focused item hands its focus to nobody, which is the starting point for the
  // second half.
  QVERIFY(!field->hasActiveFocus());
  state->focusSearchInput();
  QTRY_VERIFY(field->hasActiveFocus());
  AppNavigator::instance().resetTo();
}

// Written out instead of using a QTest main macro because MainAppState has to start after the
// application object exists and before any test runs.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestSearch test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_search.moc"
