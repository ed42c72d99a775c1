// The home tab's rules without servers: which hubs are dropped, how they are reordered, each
// row's icon and server name, where the trending rows and the keys lead, the carousel's timing
// and dots on a manual clock, and what a carousel page shows.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "focus/back_key.h"
#include "manual_clock.h"
#include "screens/home/hero_carousel.h"
#include "screens/home/hero_page_data.h"
#include "screens/home/home_hub_rules.h"
#include "screens/home/home_keys.h"

using testing_support::ManualClock;
using namespace std::chrono_literals;

namespace {

// The title doubles as the key. A null identifier leaves hubIdentifier untouched, while an empty
// but non-null one would be stored, so QString() stands for a server that sent none.
PlexHub hub(const QString& title, const QString& identifier = QString()) {
  PlexHub h;
  h.title = title;
  h.key = title;
  if (!identifier.isNull()) h.hubIdentifier = identifier;
  return h;
}

// Together with titles() below this turns hub lists into string lists and back, so the ordering
// tests can state input and expected output as plain titles.
QList<PlexHub> hubs(const QStringList& titles) {
  QList<PlexHub> list;
  for (const QString& title : titles) list.append(hub(title));
  return list;
}

QStringList titles(const QList<PlexHub>& list) {
  QStringList out;
  for (const PlexHub& h : list) out << h.title;
  return out;
}

// Only what a page needs to exist; a test sets the optional fields it is about, and those left
// alone count as not sent by the server.
PlexMetadata item(const QString& type) {
  PlexMetadata m;
  m.ratingKey = QStringLiteral("1");
  m.type = type;
  m.title = QStringLiteral("Title");
  return m;
}

}  // namespace

// Each function ending in _data fills the rows for the test of the same name. The carousel tests
// build their own state, and those about timing a clock of their own too, so no test depends on
// the order they run in.
class TestHomeLogic : public QObject {
  Q_OBJECT
 private slots:
  void continueWatchingHubsAreDropped_data();
  void continueWatchingHubsAreDropped();
  void recentlyHubsAreReordered_data();
  void recentlyHubsAreReordered();
  void hubIcons_data();
  void hubIcons();
  void duplicateTitlesAndTrendingPlace();
  void verticalNavigation_data();
  void verticalNavigation();
  void keysOfCarouselAndAppBar_data();
  void keysOfCarouselAndAppBar();
  void carouselAdvancesWithProgress();
  void carouselPauseHideAndNoAnimation();
  void carouselWithOneItem();
  void carouselDots_data();
  void carouselDots();
  void carouselPage();
};

// The neutral title "Something" proves the identifier is enough by itself, and the rows with no
// identifier or with "x" prove the same for the title. "Recently Added Movies" has both and
// matches neither way.
void TestHomeLogic::continueWatchingHubsAreDropped_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("identifier");
  QTest::addColumn<bool>("dropped");
  QTest::newRow("on-deck identifier") << "Something" << "home.ondeck" << true;
  QTest::newRow("continue identifier") << "Something" << "home.Continue" << true;
  QTest::newRow("title continue watching") << "Continue Watching" << QString() << true;
  QTest::newRow("title on deck, any case") << "Movies On Deck" << "x" << true;
  QTest::newRow("recently added") << "Recently Added Movies" << "home.movies.recent" << false;
  QTest::newRow("no identifier") << "Top Unwatched" << QString() << false;
}

void TestHomeLogic::continueWatchingHubsAreDropped() {
  QFETCH(QString, title);
  QFETCH(QString, identifier);
  QFETCH(bool, dropped);
  QCOMPARE(home_hub_rules::isContinueWatchingHub(hub(title, identifier)), dropped);
}

void TestHomeLogic::recentlyHubsAreReordered_data() {
  QTest::addColumn<QStringList>("in");
  QTest::addColumn<QStringList>("out");
  // Hubs pair up by their last word. "Recently Added Movies" gathers the released and then the
  // unwatched movies, and only after them comes "Recently Added TV" with its own follower; the
  // added hubs keep their order among themselves.
  QTest::newRow("released and top unwatched follow their added hub")
      << QStringList{"Recently Added Movies", "Recently Added TV", "Recently Released Movies", "Recently Released TV",
                     "Top Unwatched Movies"}
      << QStringList{"Recently Added Movies", "Recently Released Movies", "Top Unwatched Movies", "Recently Added TV",
                     "Recently Released TV"};
  // Here the follower comes first in the input, so a rule that looked only at hubs after the added
  // one would leave it in front.
  QTest::newRow("released before added moves after it")
      << QStringList{"Recently Released TV", "Recently Added TV"}
      << QStringList{"Recently Added TV", "Recently Released TV"};
  // "Films" and "Movies" mean the same to a reader but differ as words, so the hub keeps its place
  // and is not pushed to the end.
  QTest::newRow("no partner with the same last word stays")
      << QStringList{"Genres", "Recently Released Films", "Recently Added Movies"}
      << QStringList{"Genres", "Recently Released Films", "Recently Added Movies"};
  QTest::newRow("untouched") << QStringList{"A", "B"} << QStringList{"A", "B"};
}

void TestHomeLogic::recentlyHubsAreReordered() {
  QFETCH(QStringList, in);
  QFETCH(QStringList, out);
  QCOMPARE(titles(home_hub_rules::reorderHubs(hubs(in))), out);
}

// Many titles match more than one word, so the rows mostly pin which word is tried first.
// "Recently Played Shows" gets the number of "Recently Added Movies", so recent wins over played;
// "Unplayed Shows" contains "played" as well, so the negative form has to be tried before the
// positive one. "Staff Picks" matches nothing and shows the fallback.
void TestHomeLogic::hubIcons_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("icon");
  QTest::newRow("trending") << "Trending Now" << 0xE8E5;
  QTest::newRow("imdb") << "IMDb Top 250" << 0xE80E;
  QTest::newRow("recently added takes recent") << "Recently Added Movies" << 0xEFD6;
  QTest::newRow("top unwatched takes top") << "Top Unwatched Movies" << 0xEA3F;
  QTest::newRow("top rated before top") << "Top Rated" << 0xF09A;
  QTest::newRow("swedish horror") << "Skräck" << 0xF174;
  QTest::newRow("unwatched before watched") << "Unplayed Shows" << 0xE8F5;
  QTest::newRow("watched") << "Recently Played Shows" << 0xEFD6;
  QTest::newRow("watched alone") << "Watched Shows" << 0xE8F4;
  QTest::newRow("decades") << "Best of the 90s" << 0xE8B3;
  QTest::newRow("start watching") << "Start Watching" << 0xE037;
  QTest::newRow("anything else") << "Staff Picks" << 0xE65F;
}

void TestHomeLogic::hubIcons() {
  QFETCH(QString, title);
  QFETCH(int, icon);
  QCOMPARE(home_hub_rules::hubIcon(title), icon);
}

void TestHomeLogic::duplicateTitlesAndTrendingPlace() {
  const QList<PlexHub> two = hubs({"Recently Added Movies", "Genres", "Recently Added Movies"});
  // The result is a set, so a title that occurs twice is named once.
  QCOMPARE(home_hub_rules::duplicateHubTitles(two), QSet<QString>{"Recently Added Movies"});
  // Exact comparison: a different case is another title.
  QVERIFY(home_hub_rules::duplicateHubTitles(hubs({"Genres", "genres"})).isEmpty());

  // The first list gives 1, between its two added hubs; the second gives 1 as well, between
  // "Genres" and the TV hub. Without a recently added hub, or with no hubs at all, the answer is
  // 0, ahead of everything.
  QCOMPARE(home_hub_rules::trendingInsertionIndex(hubs({"Recently Added TV", "Recently Added Movies"})), 1);
  QCOMPARE(home_hub_rules::trendingInsertionIndex(hubs({"Genres", "Recently Added TV"})), 1);
  QCOMPARE(home_hub_rules::trendingInsertionIndex(hubs({"Genres", "Collections"})), 0);
  QCOMPARE(home_hub_rules::trendingInsertionIndex({}), 0);
}

// The enum travels as an int because the column holds plain numbers. The target is a row only for
// toRow; the other kinds go with -1.
void TestHomeLogic::verticalNavigation_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("up");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("target");
  using M = home_hub_rules::VerticalMove;
  // Having no rows is a different answer from standing on the last one: notHandled here, stay for
  // row 7 of 8 below.
  QTest::newRow("no rows") << 0 << 0 << false << int(M::notHandled) << -1;
  QTest::newRow("up from the first row: carousel") << 8 << 0 << true << int(M::toHero) << -1;
  QTest::newRow("down") << 8 << 2 << false << int(M::toRow) << 3;
  QTest::newRow("up") << 8 << 5 << true << int(M::toRow) << 4;
  QTest::newRow("down on the last row: nothing") << 8 << 7 << false << int(M::stay) << -1;
}

void TestHomeLogic::verticalNavigation() {
  QFETCH(int, rows);
  QFETCH(int, position);
  QFETCH(bool, up);
  QFETCH(int, kind);
  QFETCH(int, target);
  const auto move = home_hub_rules::verticalNavigation(rows, position, up);
  QCOMPARE(int(move.kind), kind);
  QCOMPARE(move.row, target);
}

// An empty action and "none" are different answers: the first is a key the carousel has no rule
// for, the second a known key with nothing to do in that place. Page and count matter to the
// carousel rows only; the app bar rows carry zeros that are not passed on.
void TestHomeLogic::keysOfCarouselAndAppBar_data() {
  QTest::addColumn<QString>("where");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("action");
  QTest::newRow("hero down") << "hero" << int(Qt::Key_Down) << 0 << 3 << "firstRow";
  QTest::newRow("hero up") << "hero" << int(Qt::Key_Up) << 1 << 3 << "appBar";
  QTest::newRow("hero left on first page") << "hero" << int(Qt::Key_Left) << 0 << 3 << "sidebar";
  QTest::newRow("hero left later") << "hero" << int(Qt::Key_Left) << 2 << 3 << "previous";
  QTest::newRow("hero right") << "hero" << int(Qt::Key_Right) << 1 << 3 << "next";
  // By key the carousel does not wrap: page 2 of 3 is the end, though the automatic advance goes
  // from there to page 0.
  QTest::newRow("hero right on last page") << "hero" << int(Qt::Key_Right) << 2 << 3 << "none";
  QTest::newRow("hero select") << "hero" << int(Qt::Key_Return) << 1 << 3 << "play";
  QTest::newRow("hero gamepad A") << "hero" << LogicalKeys::gameButtonA << 1 << 3 << "play";
  QTest::newRow("hero menu key") << "hero" << int(Qt::Key_Menu) << 1 << 3 << "menu";
  QTest::newRow("hero gamepad X") << "hero" << LogicalKeys::gameButtonX << 0 << 3 << "menu";
  // With a count of 0 there is no item to open a menu for, even though the page number reads 0.
  QTest::newRow("hero menu key, no page") << "hero" << int(Qt::Key_Menu) << 0 << 0 << "none";
  QTest::newRow("hero other key") << "hero" << int(Qt::Key_X) << 1 << 3 << "";
  QTest::newRow("refresh left") << "refresh" << int(Qt::Key_Left) << 0 << 0 << "sidebar";
  QTest::newRow("refresh right") << "refresh" << int(Qt::Key_Right) << 0 << 0 << "watchTogether";
  QTest::newRow("refresh up stays") << "refresh" << int(Qt::Key_Up) << 0 << 0 << "none";
  QTest::newRow("together left") << "watchTogether" << int(Qt::Key_Left) << 0 << 0 << "refresh";
  QTest::newRow("together right") << "watchTogether" << int(Qt::Key_Right) << 0 << 0 << "user";
  QTest::newRow("together down") << "watchTogether" << int(Qt::Key_Down) << 0 << 0 << "hero";
  QTest::newRow("user right stays") << "user" << int(Qt::Key_Right) << 0 << 0 << "none";
  QTest::newRow("user left") << "user" << int(Qt::Key_Left) << 0 << 0 << "watchTogether";
  QTest::newRow("user select") << "user" << int(Qt::Key_Enter) << 0 << 0 << "activate";
}

void TestHomeLogic::keysOfCarouselAndAppBar() {
  QFETCH(QString, where);
  QFETCH(int, key);
  QFETCH(int, page);
  QFETCH(int, count);
  QFETCH(QString, action);
  // The carousel answers by page position, the app bar by which of its buttons has the focus,
  // hence the two functions behind one table.
  const QString got =
      where == "hero" ? home_keys::heroAction(key, page, count) : home_keys::appBarAction(where, key);
  QCOMPARE(got, action);
}

void TestHomeLogic::carouselAdvancesWithProgress() {
  ManualClock clock;
  HeroCarouselState hero;
  // Set before anything can start the timer, so that all periods run on the manual clock and the
  // test takes no real time.
  hero.setClock(&clock);
  hero.setCount(3, true);
  hero.setAttached(true);
  // The view lands on each page it is asked for.
  QSignalSpy moves(&hero, &HeroCarouselState::animateToPage);
  // The carousel only asks for a page; its current index follows once the view reports the page
  // back. Without this reply currentIndex() would not reach 1 below.
  connect(&hero, &HeroCarouselState::animateToPage, &hero, [&](int index, int) { hero.pageChanged(index); });

  // False says that animations are not disabled. With a count, a view on screen and this call, the
  // timer runs.
  hero.dependenciesChanged(false);
  QVERIFY(hero.autoScrollRunning());
  clock.advance(1000ms);
  // The 8 s period is divided into 40 steps of 200 ms, so 1000 ms is 5 steps.
  QCOMPARE(hero.indicatorProgress(), 5.0 / 40);
  clock.advance(6800ms);
  // 7800 ms in total is step 39, the last one before the page moves.
  QCOMPARE(hero.indicatorProgress(), 39.0 / 40);
  QCOMPARE(moves.count(), 0);
  clock.advance(200ms);  // 8 s: the next page, in 500 ms
  QCOMPARE(moves.count(), 1);
  QCOMPARE(moves[0], (QList<QVariant>{1, 500}));
  QCOMPARE(hero.currentIndex(), 1);
  QCOMPARE(hero.indicatorProgress(), 0.0);

  // A second dependency change does not start a second timer; the last page wraps to the first.
  hero.dependenciesChanged(false);
  // Two periods from page 1: page 2 after 8 s and page 0 after 16 s, which makes 3 moves. A second
  // timer would have added more.
  clock.advance(16000ms);
  QCOMPARE(moves.count(), 3);
  QCOMPARE(moves[2], (QList<QVariant>{0, 500}));
  QCOMPARE(hero.currentIndex(), 0);

  // A page reached by the user restarts the period.
  clock.advance(7000ms);
  hero.pageChanged(2);
  clock.advance(7000ms);
  QCOMPARE(moves.count(), 3);
  clock.advance(1000ms);
  QCOMPARE(moves.count(), 4);

  // Not on screen: ticks do nothing.
  hero.setAttached(false);
  clock.advance(8000ms);
  QCOMPARE(moves.count(), 4);
}

void TestHomeLogic::carouselPauseHideAndNoAnimation() {
  ManualClock clock;
  HeroCarouselState hero;
  hero.setClock(&clock);
  hero.setCount(4, true);
  hero.setAttached(true);
  // Nobody answers the requests in this test, so it only counts them and leaves the page index out
  // of it.
  QSignalSpy moves(&hero, &HeroCarouselState::animateToPage);
  hero.dependenciesChanged(false);

  // Pausing stops the mark where it is; resuming starts it from 0 and the next page 8 s later.
  clock.advance(2000ms);
  // 2000 ms is 10 steps of 200 ms. The mark must still read 10 after another 20 s, which shows the
  // steps have stopped along with the moves.
  hero.pauseAutoScroll();
  QCOMPARE(hero.indicatorProgress(), 10.0 / 40);
  clock.advance(20000ms);
  QCOMPARE(hero.indicatorProgress(), 10.0 / 40);
  QCOMPARE(moves.count(), 0);
  // Hiding and showing the tab does not end a pause.
  hero.onTabHidden();
  hero.onTabShown();
  QVERIFY(!hero.autoScrollRunning());
  hero.resumeAutoScroll();
  QCOMPARE(hero.indicatorProgress(), 0.0);
  // 7999 ms without a move and then one with the next millisecond pin the period to exactly 8 s,
  // counted from the resume and not from the 2 s already used.
  clock.advance(7999ms);
  QCOMPARE(moves.count(), 0);
  clock.advance(1ms);
  QCOMPARE(moves.count(), 1);

  // Hidden: no advance; shown again: the period starts afresh.
  clock.advance(3000ms);
  hero.onTabHidden();
  clock.advance(20000ms);
  QCOMPARE(moves.count(), 1);
  hero.onTabShown();
  clock.advance(7999ms);
  QCOMPARE(moves.count(), 1);
  clock.advance(1ms);
  QCOMPARE(moves.count(), 2);

  // Animations disabled by the platform: the pages never move by themselves.
  HeroCarouselState still;
  // It shares the clock with the first carousel, which goes on running, so its requests are
  // counted by a spy of its own.
  still.setClock(&clock);
  still.setCount(4, true);
  still.setAttached(true);
  QSignalSpy stillMoves(&still, &HeroCarouselState::animateToPage);
  // True says animations are disabled. The two calls after it are the other ways that start the
  // timer, and neither may get past that setting.
  still.dependenciesChanged(true);
  still.onTabShown();
  still.resumeAutoScroll();
  clock.advance(30000ms);
  QCOMPARE(stillMoves.count(), 0);
  QVERIFY(!still.autoScrollRunning());
}

// One page is first and last at once, which is the smallest case for wrapping, dots and keys;
// after it comes the step down to none.
void TestHomeLogic::carouselWithOneItem() {
  ManualClock clock;
  HeroCarouselState hero;
  hero.setClock(&clock);
  hero.setCount(1, true);
  hero.setAttached(true);
  QSignalSpy moves(&hero, &HeroCarouselState::animateToPage);
  hero.dependenciesChanged(false);
  clock.advance(8000ms);
  // Each tick animates to the same page.
  QCOMPARE(moves.count(), 1);
  // The page after the only one wraps back to 0, so the request is still made and names the same
  // page.
  QCOMPARE(moves[0][0].toInt(), 0);
  QCOMPARE(hero.dotStart(), 0);
  QCOMPARE(hero.dotEnd(), 0);
  // Right finds the last page and does nothing; left finds the first page and leaves for the
  // sidebar. Both hold for page 0 of 1.
  QCOMPARE(home_keys::heroAction(Qt::Key_Right, 0, 1), QStringLiteral("none"));
  QCOMPARE(home_keys::heroAction(Qt::Key_Left, 0, 1), QStringLiteral("sidebar"));

  // An empty list: the tick does nothing.
  hero.setCount(0, true);
  clock.advance(8000ms);
  QCOMPARE(moves.count(), 1);
}

// At most five dots show, centred on the current page and pushed back inside the ends: 4 of 9
// gives 2 to 6, while 0 of 6 gives 0 to 4. An outer dot shrinks to 5 when more pages lie beyond
// it. For 3 of 6 the left one is small because page 0 is out of view, and the right one stays 8
// because page 5 is the last.
void TestHomeLogic::carouselDots_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("end");
  QTest::addColumn<QList<int>>("sizes");
  QTest::newRow("five or fewer") << 4 << 2 << 0 << 3 << QList<int>{8, 8, 8, 8};
  QTest::newRow("six, index 3") << 6 << 3 << 1 << 5 << QList<int>{5, 8, 8, 8, 8};
  QTest::newRow("six, index 0") << 6 << 0 << 0 << 4 << QList<int>{8, 8, 8, 8, 5};
  QTest::newRow("nine, index 4") << 9 << 4 << 2 << 6 << QList<int>{5, 8, 8, 8, 5};
}

void TestHomeLogic::carouselDots() {
  QFETCH(int, count);
  QFETCH(int, current);
  QFETCH(int, start);
  QFETCH(int, end);
  QFETCH(QList<int>, sizes);
  HeroCarouselState hero;
  hero.setCount(count, true);
  hero.pageChanged(current);
  // No manual clock is set here, so the automatic advance is stopped and only the layout for the
  // given page is left to read.
  hero.stop();
  QCOMPARE(hero.dotStart(), start);
  QCOMPARE(hero.dotEnd(), end);
  QList<int> got;
  // The range is checked first: a wrong window fails there with its own numbers before the sizes
  // are asked for.
  for (int i = start; i <= end; ++i) got << hero.dotSize(i);
  QCOMPARE(got, sizes);
}

void TestHomeLogic::carouselPage() {
  // A tenth watched of a 100-minute movie: 90 minutes left.
  PlexMetadata movie = item("movie");
  // Times are in milliseconds: 600000 of 6000000 is the fraction 0.1, and the remaining 5400000
  // divided by 60000 gives the 90 minutes.
  movie.viewOffset = 600000;
  movie.duration = 6000000;
  movie.year = 2020;
  movie.rating = 7.4;
  // The part up to the slash is a country and is cut off for display, leaving "PG-13".
  movie.contentRating = QStringLiteral("us/PG-13");
  QVariantMap page = HeroPageData::build(movie, false, QString());
  QCOMPARE(page["playLabel"].toString(), QStringLiteral("90 min left"));
  QCOMPARE(page["playedFraction"].toDouble(), 0.1);
  QCOMPARE(page["factsLine"].toString(), QStringLiteral("Movie • ★ 7.4 • PG-13 • 2020"));
  // A blank rating from the server leaves no empty place between the bullets.
  for (const char* blank : {"", " ", "us/ "}) {
    PlexMetadata unrated = movie;
    unrated.contentRating = QString::fromLatin1(blank);
    QCOMPARE(HeroPageData::factsLine(unrated), QStringLiteral("Movie • ★ 7.4 • 2020"));
    unrated.rating.reset();
    unrated.year.reset();
    // With rating, year and content rating all gone only the word "Movie" would remain, and then
    // the line is left empty altogether.
    QCOMPARE(HeroPageData::factsLine(unrated), QString());
  }
  // This movie was given no summary, so the key is absent from the map; a view has to test for the
  // key rather than for an empty text.
  QVERIFY(!page.contains("summary"));
  // Halves are rounded away from zero; no progress without both values above 0.
  movie.viewOffset = 6000000 - 90000;
  QCOMPARE(HeroPageData::progress(movie)->minutesLeft, 2);
  // Under a minute left says so, never "0 min left" nor "1 min left".
  for (const qint64 left : {59999, 30000, 29999, 1}) {
    movie.viewOffset = 6000000 - left;
    QCOMPARE(HeroPageData::build(movie, false, QString())["playLabel"].toString(),
             QStringLiteral("Less than a minute left"));
  }
  movie.viewOffset = 6000000 - 60000;
  QCOMPARE(HeroPageData::build(movie, false, QString())["playLabel"].toString(), QStringLiteral("1 min left"));
  // An offset of 0 is a movie not started: no progress, so the label falls back to the plain one.
  movie.viewOffset = 0;
  QCOMPARE(HeroPageData::build(movie, false, QString())["playLabel"].toString(), QStringLiteral("Play"));

  // An unwatched episode 2 of season 5 with spoilers hidden: the numbers and its title.
  PlexMetadata episode = item("episode");
  episode.title = QStringLiteral("The Reveal");
  episode.grandparentTitle = QStringLiteral("The Show");
  episode.parentIndex = 5;
  episode.index = 2;
  episode.summary = QStringLiteral("Everyone dies.");
  // The true hides spoilers. The summary is then left out of the map and spoilerLine takes its
  // place, while the heading is the show's name and not the episode's.
  page = HeroPageData::build(episode, true, QStringLiteral("http://tmdb/backdrop.jpg"));
  QCOMPARE(page["title"].toString(), QStringLiteral("The Show"));
  QVERIFY(!page.contains("summary"));
  QCOMPARE(page["spoilerLine"].toString(), QStringLiteral("S5, E2: The Reveal"));
  QCOMPARE(page["backdropUrl"].toString(), QStringLiteral("http://tmdb/backdrop.jpg"));
  // The spoken name joins show and episode titles, since the heading alone would not tell episodes
  // apart.
  QCOMPARE(page["accessibleName"].toString(), QStringLiteral("The Show, The Reveal"));
  QVERIFY(page["factsLine"].toString().isEmpty());
  // Shown: the bold prefix and the summary; an empty summary reads "No description available".
  page = HeroPageData::build(episode, false, QString());
  // The prefix is a field of its own, with its trailing space, so the view can style it apart from
  // the summary that follows.
  QCOMPARE(page["summaryPrefix"].toString(), QStringLiteral("S5, E2: "));
  QCOMPARE(page["summary"].toString(), QStringLiteral("Everyone dies."));
  episode.summary = QString();
  QCOMPARE(HeroPageData::build(episode, false, QString())["summary"].toString(),
           QStringLiteral("No description available"));

  // Backdrop choice: art, else the show's art, else the poster.
  PlexMetadata art = item("movie");
  art.thumb = QStringLiteral("/thumb");
  page = HeroPageData::build(art, false, QString());
  QCOMPARE(page["artPath"].toString(), QStringLiteral("/thumb"));
  QCOMPARE(page["artKind"].toString(), QStringLiteral("poster"));
  // The thumb is still set, so this shows that the show's art is preferred to the poster and not
  // merely used when the poster is missing.
  art.grandparentArt = QStringLiteral("/gart");
  page = HeroPageData::build(art, false, QString());
  QCOMPARE(page["artPath"].toString(), QStringLiteral("/gart"));
  QCOMPARE(page["artKind"].toString(), QStringLiteral("art"));
}

QTEST_MAIN(TestHomeLogic)
#include "test_home_logic.moc"
