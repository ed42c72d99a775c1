// The library browser in the real program (build/bin/orbel, a process of its own) against two
// fake media servers on loopback, driven by X key and pointer events as a user drives it, in a
// 1280 x 720 window. Keys only: the rail's Libraries group, a library of the second server,
// Browse, a filter and a sort from their sheets, the grid and a jump from the alphabet bar to a
// letter beyond the first page, an item's page and back to the same card, Collections,
// Playlists and the management sheet, where one library is hidden and another moved (the rail
// follows). Then the pointer: the tab chips, the sort chip and its sheet, a card and the page's
// back arrow, and the management sheet's buttons. Last, from a restart with filters saved: a
// switch of library by the rail (the new library's first page carries no filter) and the
// folder view by keys, a folder opened in place and an episode's page. Every step waits for the page it leads to,
// drawn whole (which tab chip is filled, whether a sheet dims the window, whether the rail is
// there), and for the requests the fakes receive; the pictures are kept as artefacts. A step
// run alone, or after one that failed, walks by keys from a restart to where it starts.
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "library_fixture.h"
#include "real_program.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "wait_task.h"

using nlohmann::json;
using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;

using namespace real_program;

namespace {

const QString kPages = QStringLiteral("/library/sections/2/all");
constexpr QRgb kWhite = 0xffffffff;

// The light theme's pictures of the Libraries tab, 1280 x 720, the rail closed (80 wide) on the
// left. The four tab chips along the top: the chosen one filled dark, the others white.
constexpr int kChipX[4] = {104, 248, 336, 448};
constexpr int kChipY = 31;
// Places the pointer goes to.
constexpr QPoint kSortChip(322, 93);        // Browse's sort chip, right of the grouping and filters chips
constexpr QPoint kDateAddedRow(640, 444);   // the sort sheet's second row
constexpr QPoint kFirstCard(204, 300);      // the grid's first card
constexpr QPoint kFirstEye(928, 316);       // the management sheet's first row's eye
constexpr QPoint kSheetClose(963, 252);     // the management sheet's close button
constexpr QPoint kFirstRowTop(640, 292);    // the management sheet's first row, above its texts
constexpr QPoint kSecondRowTop(640, 348);   // and its second
constexpr QPoint kLetterM(1257, 412);       // the alphabet bar's "M", left of the letter
bool dark(QRgb pixel) { return qGray(pixel) < 80; }
bool light(QRgb pixel) { return qGray(pixel) > 200; }

// The rail closed (its white strip, the app bar's own background right of the tab chips) and
// nothing over the window.
bool railClosed(const QImage& image) {
  const QRgb bar = image.pixel(700, kChipY);
  return image.pixel(40, image.height() - 20) == kWhite && bar != kWhite && light(bar);
}
// The rail drawn open (220 wide, white where the closed rail leaves the content).
bool railOpen(const QImage& image) {
  const int bottom = image.height() - 20;
  return image.pixel(40, bottom) == kWhite && image.pixel(150, bottom) == kWhite && image.pixel(260, bottom) != kWhite;
}
// A sheet or dialog over the window: its scrim dims the rail.
bool dimmed(const QImage& image) {
  const QRgb rail = image.pixel(40, image.height() - 20);
  return qGray(rail) < 200 && qGray(rail) > 60;
}
// The Libraries tab with tab `chip` chosen, nothing over it.
bool onTab(const QImage& image, int chip) {
  if (!railClosed(image)) return false;
  for (int i = 0; i < 4; ++i)
    if (dark(image.pixel(kChipX[i], kChipY)) != (i == chip)) return false;
  return true;
}
// The Browse grid at 1280 x 720 beside the rail and the alphabet bar: five columns from x 88,
// each 232.8 wide. A card of column `column` in the row under the chips bar wears the focus
// ring (dark, just outside its cell's left edge).
bool ringInColumn(const QImage& image, int column) {
  const int x = 88 + int(column * 232.8);
  for (int dx = -3; dx <= 3; ++dx)
    if (dark(image.pixel(x + dx, 300)) && dark(image.pixel(x + dx, 400))) return true;
  return false;
}
// The row under the chips bar drawn whole: every card's artwork shows its dark placeholder icon
// (the icons fade in after the cards). Without the alphabet bar the columns are 236.8 wide.
bool rowDrawn(const QImage& image, bool alphabetBar = true) {
  const double width = alphabetBar ? 232.8 : 236.8;
  for (int column = 0; column < 5; ++column) {
    const int x = 88 + int((column + 0.5) * width);
    if (!dark(image.pixel(x, 308)) || !dark(image.pixel(x - 10, 304))) return false;
  }
  return true;
}
// A page over the main screen (an item's page): no rail, one background from edge to edge.
bool pageOverTheRail(const QImage& image) {
  const int bottom = image.height() - 20;
  return image.pixel(40, bottom) != kWhite && image.pixel(40, bottom) == image.pixel(150, bottom) &&
         light(image.pixel(40, bottom));
}

// The rail's upper part, where its entries are.
QImage railEntries(const QImage& image) { return image.copy(0, 0, 220, 520); }

QString queryValue(const HttpRequest& request, const QString& name) {
  return request.query().queryItemValue(name, QUrl::FullyDecoded);
}

}  // namespace

class TestRealBinaryLibraries : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();
  void railToALibraryOfTheSecondServer();
  void browseFilterSortAndJumpByKeys();
  void openAnItemAndBackToTheSameCard();
  void collectionsPlaylistsAndTheManagementSheet();
  void tabsChipCardAndBackArrowByPointer();
  void oneServerActionSendsOneRequest();
  void switchWithFiltersAndFolderViewByKeys();

 private:
  // Keys, then the picture for which `wanted` holds that differs from the one before (by a
  // focus move at least) and stays; kept as `name`.
  bool step(const QStringList& keys, const QString& name, const Wanted& wanted);
  // Waits for the page `wanted` describes, drawn whole and still; kept as `name`.
  bool settle(const QString& name, const Wanted& wanted);
  // Stops the program, forgets what the libraries stored (the first server's library hidden
  // when `firstHidden`; the second server's two libraries with a genre filter saved and its
  // movies chosen when `filtersSaved`), starts it again signed in and waits for its home.
  bool restartAtHome(bool firstHidden, bool filtersSaved = false);
  // From a restart, by keys, to where step `target` starts.
  bool walkTo(int step);
  // Select on the alphabet bar's focused "M": the grid's jump, drawn still; kept as `name`.
  bool jumpToM(const QString& name);
  // The Browse tab's page requests (the home's rows ask the same path without paging).
  QList<HttpRequest> pages() const {
    QList<HttpRequest> paged;
    for (const HttpRequest& r : servers_.requestsTo(kPages))
      if (r.query().hasQueryItem(QStringLiteral("X-Plex-Container-Start"))) paged.append(r);
    return paged;
  }
  int pageRequests() const { return int(pages().size()); }
  QString stored(const QString& key) const {
    PreferencesStore prefs(dir_.filePath("home/config/Orbel/preferences.ini"));
    return prefs.getString(key).value_or(QString());
  }

  QTemporaryDir dir_;
  FakeAccountService account_;
  LibraryServers servers_;
  Program orbel_;
  QImage last_;
  QImage railBefore_;  // the rail with the libraries group open, before the management sheet
  QString firstM_;     // rating key of the first item under "M"
  int passed_ = -1;    // the step that passed last, when the one after it runs next
};

bool TestRealBinaryLibraries::step(const QStringList& keys, const QString& name, const Wanted& wanted) {
  // A focus moving from one letter of the alphabet bar to the next changes a few hundred pixels.
  const QImage before = last_;
  orbel_.keys(keys);
  return settle(name, [&](const QImage& image) { return difference(image, before) > 0.0002 && wanted(image); });
}

bool TestRealBinaryLibraries::settle(const QString& name, const Wanted& wanted) {
  const QImage next = orbel_.await(wanted);
  if (next.isNull()) return false;
  last_ = next;
  orbel_.save(name, last_);
  return true;
}

void TestRealBinaryLibraries::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) QFAIL("xdotool is missing");
  QVERIFY(dir_.isValid());
  QVERIFY(account_.start());
  // The first item under "M" and the first card have pages of their own.
  const QStringList titles = servers_.movieTitles();
  const auto m = std::find_if(titles.begin(), titles.end(), [](const QString& t) { return t.startsWith('M'); });
  QVERIFY(m != titles.end());
  QVERIFY(m - titles.begin() >= 500);  // beyond the first page
  firstM_ = QString::number(1000 + (m - titles.begin()));
  json movie = FakePlexServer::movie(firstM_, *m);
  movie["summary"] = "The first film under M.";
  movie["librarySectionID"] = 2;
  servers_.second().addItem(movie);
  // The episode in the show library's first folder has a page of its own.
  servers_.second().addItem(FakePlexServer::episode(QStringLiteral("78"), QStringLiteral("70"), QStringLiteral("69"), 1));
  json firstCard = FakePlexServer::movie(QStringLiteral("1000"), titles.first());
  firstCard["librarySectionID"] = 2;
  servers_.second().addItem(firstCard);
  for (FakePlexServer* server : {&servers_.first(), &servers_.second()})
    server->route("GET", "/hubs", FakePlexServer::container({{"Hub", json::array()}}));
  servers_.first().route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", json::array()}}));
  const auto resource = [](const QString& name, const QString& id, const QString& token, const FakePlexServer& server) {
    return FakeAccountService::serverResource(
        name, id, token,
        json::array({FakeAccountService::connection("http", "127.0.0.1", server.port(), server.baseUrl(), true)}));
  };
  account_.setResources(json::array(
      {resource(QStringLiteral("Erster"), LibraryServers::kFirstId, QStringLiteral("token-one"), servers_.first()),
       resource(QStringLiteral("Zweiter"), LibraryServers::kSecondId, LibraryServers::kSecondToken, servers_.second())}));
  // The PIN stays open until the test claims it.
  account_.setPinClaim(0, QString());
  QVERIFY(keyRepeatOff());

  QVERIFY(storeStartSettings(dir_.filePath("home"), ThemeMode::light));
  QVERIFY(orbel_.start(dir_.filePath("home"), account_));

  // Sign in: "Sign in with Plex", the PIN claimed at its first check, then the home.
  const QImage signIn = orbel_.await([](const QImage& image) {
    return signInShown(image) && image.pixel(40, 40) == qRgb(0xF7, 0xF7, 0xF8);
  });
  QVERIFY(!signIn.isNull());
  QCOMPARE(signIn.size(), QSize(1280, 720));
  orbel_.keys({"Down", "Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!account_.requestsTo("/api/v2/pins/1000").isEmpty(), kWait);
  account_.claimPin(1000, account_.accountToken());
  QTRY_VERIFY_WITH_TIMEOUT(!servers_.first().requestsTo("/hubs").isEmpty() && !servers_.second().requestsTo("/hubs").isEmpty(),
                           kWait);
  QVERIFY(settle("libraries_0_home", [](const QImage& image) { return railShownWhole(image, kLightRail); }));
}

void TestRealBinaryLibraries::init() {
  const int current = currentStep(*this);
  // The library switch starts from a restart with filters saved, whatever ran before.
  const bool fresh = QByteArray(QTest::currentTestFunction()) == "switchWithFiltersAndFolderViewByKeys";
  if (current > 0 && (passed_ != current - 1 || fresh)) QVERIFY(walkTo(current));
}

void TestRealBinaryLibraries::cleanup() { passed_ = QTest::currentTestFailed() ? -1 : currentStep(*this); }

bool TestRealBinaryLibraries::restartAtHome(bool firstHidden, bool filtersSaved) {
  // A program that failed a step may have ended badly; that step has said so.
  (void)orbel_.stop();
  const bool stored = storeStartSettings(dir_.filePath("home"), ThemeMode::light, [&](SettingsService&, PreferencesStore& prefs) {
    QStringList libraryKeys;
    for (const QString& key : prefs.getKeys())
      if (key.startsWith(QLatin1String("library_")) || key.startsWith(QLatin1String("selected_library")) ||
          key == StorageService::kHiddenLibraries)
        libraryKeys.append(key);
    if (!wait(prefs.removeKeys(libraryKeys))) return false;
    if (filtersSaved) {
      for (const QString& section : {QStringLiteral("2"), QStringLiteral("3")})
        if (!wait(prefs.setString(StorageService::kLibraryFiltersPrefix + LibraryServers::kSecondId + ':' + section,
                                  QStringLiteral("{\"genre\":\"31\"}"))))
          return false;
      if (!wait(prefs.setString(StorageService::kSelectedLibraryKey, LibraryServers::kSecondId + ":2"))) return false;
    }
    return !firstHidden || wait(prefs.setString(StorageService::kHiddenLibraries, "[\"" + LibraryServers::kFirstId + ":1\"]"));
  });
  if (!stored) return false;
  storeSignedIn(account_);
  servers_.first().clearRequests();
  servers_.second().clearRequests();
  if (!orbel_.start(dir_.filePath("home"), account_)) return false;
  if (!QTest::qWaitFor([&] { return !servers_.first().requestsTo("/hubs").isEmpty() && !servers_.second().requestsTo("/hubs").isEmpty(); },
                       testing_support::scaledWaitMs(kWait)))
    return false;
  return settle("libraries_restarted_home", [](const QImage& image) { return railShownWhole(image, kLightRail); });
}

bool TestRealBinaryLibraries::walkTo(int target) {
  // The steps' places in the walk.
  enum { rail, browse, openItem, collections, pointer, action, folders };
  if (!restartAtHome(target == pointer, target == folders)) return false;
  // The last step starts on the home.
  if (target == folders) return true;
  // The rail, its Libraries group (the rail as the management sheet finds it), the second
  // server's movies (the first server's library above them unless hidden): Recommended.
  if (!step({"Escape"}, "libraries_walk_rail", railOpen) || !step({"Down"}, "libraries_walk_group", railOpen))
    return false;
  railBefore_ = last_;
  for (int down = target == pointer ? 1 : 2; down > 0; --down)
    if (!step({"Down"}, "libraries_walk_library", railOpen)) return false;
  if (!step({"Return"}, "libraries_walk_recommended", [](const QImage& image) { return onTab(image, 0); })) return false;
  if (target == browse || target == action) return true;
  // The tab chips; the pointer's walk starts with the rail open beside them.
  if (!step({"Escape"}, "libraries_walk_chips", [](const QImage& image) { return onTab(image, 0); })) return false;
  if (target == pointer) return step({"Left"}, "libraries_walk_rail_again", railOpen);
  // Browse, its grouping chip, the grid's first card.
  const auto browseTab = [](const QImage& image) { return onTab(image, 1); };
  if (!step({"Right"}, "libraries_walk_browse", browseTab) || !step({"Down"}, "libraries_walk_grouping", browseTab) ||
      !step({"Down"}, "libraries_walk_first_card", [](const QImage& image) { return onTab(image, 1) && ringInColumn(image, 0); }))
    return false;
  if (target == collections) return true;
  // Along the row to the alphabet bar, down to "M" (focused: its round mark filled dark), select:
  // the first M card. The bar is entered on "#" or on "A" (the first letter with items).
  for (int right = 0; right < 5; ++right)
    if (!step({"Right"}, "libraries_walk_right", browseTab)) return false;
  for (int letter = 0; !dark(last_.pixel(kLetterM)); ++letter)
    if (letter > 13 || !step({"Down"}, "libraries_walk_letter", browseTab)) return false;
  const int column = (firstM_.toInt() - 1000) % 5;
  return jumpToM("libraries_walk_jumped_to_m") &&
         step({"Left"}, "libraries_walk_first_m_card",
              [column](const QImage& image) { return onTab(image, 1) && ringInColumn(image, column) && rowDrawn(image); });
}

bool TestRealBinaryLibraries::jumpToM(const QString& name) {
  // The rows scroll (a change far beyond a focus move's) to the M row under the chips; no card
  // wears the ring and "M" keeps its filled mark.
  const QImage before = last_;
  orbel_.keys({"Return"});
  return settle(name, [&](const QImage& image) {
    if (difference(image, before) < 0.003 || !onTab(image, 1) || !rowDrawn(image) || !dark(image.pixel(kLetterM)))
      return false;
    for (int column = 0; column < 5; ++column)
      if (ringInColumn(image, column)) return false;
    return true;
  });
}

void TestRealBinaryLibraries::cleanupTestCase() { QVERIFY(orbel_.stop()); }

void TestRealBinaryLibraries::railToALibraryOfTheSecondServer() {
  // Back from the home's content opens the rail on Home; down to the Libraries group, which
  // opens: the first server's library, then the second's two.
  QVERIFY(step({"Escape"}, "libraries_1_rail", railOpen));
  QVERIFY(step({"Down"}, "libraries_2_rail_group", railOpen));
  railBefore_ = last_;
  // Down past the first library to the second server's movies, select: the Libraries tab, never
  // opened before, shows that library on Recommended, whose hubs it asks that server for.
  QVERIFY(step({"Down"}, "libraries_2_first_server_library", railOpen));
  QVERIFY(step({"Down"}, "libraries_2_second_server_movies", railOpen));
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsTo("/hubs/sections/2").isEmpty(), kWait);
  QVERIFY(settle("libraries_3_recommended", [](const QImage& image) { return onTab(image, 0); }));
  QCOMPARE(servers_.requestsTo("/hubs/sections/2").first().header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());
  QVERIFY(servers_.first().requestsTo("/hubs/sections/1").isEmpty());
}

void TestRealBinaryLibraries::browseFilterSortAndJumpByKeys() {
  // Every key waits for its answer on screen before the next goes, as a user's eyes do.
  const auto browse = [](const QImage& image) { return onTab(image, 1); };
  // Back goes to the tab chips; right shows Browse, whose first page was asked for with the
  // paging, the library's type and the server's token when the library was chosen.
  QVERIFY(step({"Escape"}, "libraries_4_tab_chips", [](const QImage& image) { return onTab(image, 0); }));
  QVERIFY(step({"Right"}, "libraries_5_browse", browse));
  QVERIFY(pageRequests() > 0);
  const HttpRequest first = pages().first();
  QCOMPARE(queryValue(first, "X-Plex-Container-Start"), QStringLiteral("0"));
  QCOMPARE(queryValue(first, "X-Plex-Container-Size"), QStringLiteral("500"));
  QCOMPARE(queryValue(first, "type"), QStringLiteral("1"));
  QCOMPARE(queryValue(first, "includeCollections"), QStringLiteral("1"));
  QCOMPARE(first.header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());

  // Down to the grouping chip, right to the filters chip, select: the sheet; down to the genre
  // row, select: its values; down to the first genre, select: the sheet closes and the first
  // page asks for that genre.
  QVERIFY(step({"Down"}, "libraries_6_grouping_chip", browse));
  QVERIFY(step({"Right"}, "libraries_7_filters_chip", browse));
  QVERIFY(step({"Return"}, "libraries_8_filters_sheet", dimmed));
  QVERIFY(step({"Down"}, "libraries_9_genre_row", dimmed));
  QVERIFY(step({"Return"}, "libraries_10_genre_values", dimmed));
  QVERIFY(step({"Down"}, "libraries_11_first_genre", dimmed));
  const int beforeGenre = pageRequests();
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(pageRequests() > beforeGenre, kWait);
  QCOMPARE(queryValue(pages().last(), "genre"), QStringLiteral("31"));
  QCOMPARE(pages().last().header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());
  QVERIFY(settle("libraries_12_filtered", browse));

  // Right to the sort chip, select: the sheet on Title; down to Date Added, select, back: the
  // items come newest first. Again to Title, for the alphabet bar.
  QVERIFY(step({"Right"}, "libraries_13_sort_chip", browse));
  QVERIFY(step({"Return"}, "libraries_14_sort_sheet", dimmed));
  QVERIFY(step({"Down"}, "libraries_15_date_added_row", dimmed));
  QVERIFY(step({"Return"}, "libraries_16_date_added_chosen", dimmed));
  orbel_.keys({"Escape"});
  QTRY_COMPARE_WITH_TIMEOUT(queryValue(pages().last(), "sort"), QStringLiteral("addedAt:desc"), kWait);
  QCOMPARE(queryValue(pages().last(), "genre"), QStringLiteral("31"));
  QVERIFY(settle("libraries_17_date_added", browse));
  QVERIFY(step({"Return"}, "libraries_18_sort_sheet_again", dimmed));
  QVERIFY(step({"Up"}, "libraries_19_title_row", dimmed));
  QVERIFY(step({"Return"}, "libraries_20_title_chosen", dimmed));
  const int beforeTitle = int(servers_.requestsTo("/library/sections/2/firstCharacter").size());
  orbel_.keys({"Escape"});
  QTRY_COMPARE_WITH_TIMEOUT(queryValue(pages().last(), "sort"), QStringLiteral("titleSort"), kWait);
  // The alphabet bar comes with the letters of the title-sorted library.
  QTRY_VERIFY_WITH_TIMEOUT(servers_.requestsTo("/library/sections/2/firstCharacter").size() > beforeTitle, kWait);
  QVERIFY(settle("libraries_21_title_sort", browse));

  // Down into the grid, right past the row's last card to the bar, down to "M" (the bar is
  // entered on "#" while the letters with items are still coming, else on "A"), select: "M"
  // lies beyond the first page, so the next is asked for, and the grid scrolls to its first
  // row while the focus stays on the bar's "M"; left goes into the grid at the first M card.
  QVERIFY(step({"Down"}, "libraries_22_first_card",
               [](const QImage& image) { return onTab(image, 1) && ringInColumn(image, 0); }));
  for (int column = 1; column < 5; ++column)
    QVERIFY(step({"Right"}, QStringLiteral("libraries_23_card_%1").arg(column),
                 [column](const QImage& image) { return onTab(image, 1) && ringInColumn(image, column); }));
  QVERIFY(step({"Right"}, "libraries_24_alphabet_bar", browse));
  for (int letter = 1; !dark(last_.pixel(kLetterM)); ++letter) {
    QVERIFY2(letter <= 14, "\"M\" never took the focus");
    QVERIFY(step({"Down"}, QStringLiteral("libraries_25_letter_%1").arg(letter), browse));
  }
  const int beforeJump = pageRequests();
  QVERIFY(jumpToM("libraries_26_jumped_to_m"));
  QVERIFY(pageRequests() > beforeJump);
  QCOMPARE(queryValue(pages().last(), "X-Plex-Container-Start"), QStringLiteral("500"));
  const int column = (firstM_.toInt() - 1000) % 5;
  QVERIFY(step({"Left"}, "libraries_26_first_m_card",
               [column](const QImage& image) { return onTab(image, 1) && ringInColumn(image, column) && rowDrawn(image); }));
}

void TestRealBinaryLibraries::openAnItemAndBackToTheSameCard() {
  // Left from the bar put the focus on the first M card, which select opens; back shows the grid
  // as it was, the same card focused.
  const QImage grid = last_;
  const QString path = "/library/metadata/" + firstM_;
  const int before = int(servers_.second().requestsTo(path).size());
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(servers_.second().requestsTo(path).size() > before, kWait);
  QCOMPARE(servers_.second().requestsTo(path).last().header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());
  QVERIFY(settle("libraries_27_item_page", pageOverTheRail));
  orbel_.keys({"Escape"});
  const int column = (firstM_.toInt() - 1000) % 5;
  QVERIFY(settle("libraries_28_back_on_the_card",
                 [column](const QImage& image) { return onTab(image, 1) && ringInColumn(image, column) && rowDrawn(image); }));
  // The same rows at the same place (edges drawn a fraction of a pixel apart aside).
  const double moved = difference(last_, grid);
  QVERIFY2(moved < 0.005, qPrintable(QStringLiteral("the grid came back changed (%1)").arg(moved)));
}

void TestRealBinaryLibraries::collectionsPlaylistsAndTheManagementSheet() {
  // Back to the chips, right: Collections, then Playlists, each asked for.
  QVERIFY(step({"Escape"}, "libraries_29_tab_chips", [](const QImage& image) { return onTab(image, 1); }));
  QVERIFY(step({"Right"}, "libraries_30_collections", [](const QImage& image) { return onTab(image, 2); }));
  QVERIFY(!servers_.requestsTo("/library/sections/2/collections").isEmpty());
  QVERIFY(step({"Right"}, "libraries_31_playlists", [](const QImage& image) { return onTab(image, 3); }));
  QVERIFY(!servers_.requestsTo("/playlists").isEmpty());
  QCOMPARE(servers_.requestsTo("/playlists").last().header("X-Plex-Token"), LibraryServers::kSecondToken.toUtf8());

  // Right to the manage button, select: the sheet, its first row lit (the sheet's white
  // elsewhere).
  QVERIFY(step({"Right"}, "libraries_32_manage_button", [](const QImage& image) { return onTab(image, 3); }));
  QVERIFY(step({"Return"}, "libraries_33_management_sheet", [](const QImage& image) {
    return dimmed(image) && image.pixel(kSecondRowTop) == kWhite && image.pixel(kFirstRowTop) != kWhite;
  }));
  // Right to the first library's eye, select: hidden. Left, down to the second, select: moving;
  // down past the third, select: placed. Back closes the sheet.
  QVERIFY(step({"Right"}, "libraries_34_eye", dimmed));
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(stored("hidden_libraries").contains(LibraryServers::kFirstId), kWait);
  QVERIFY(settle("libraries_35_hidden", dimmed));
  QVERIFY(step({"Left"}, "libraries_36_first_row", dimmed));
  QVERIFY(step({"Down"}, "libraries_37_second_row", dimmed));
  QVERIFY(step({"Return"}, "libraries_38_moving", dimmed));
  QVERIFY(step({"Down"}, "libraries_39_moved", dimmed));
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!stored("library_order").isEmpty(), kWait);
  const QString order = stored("library_order");
  QVERIFY2(order.indexOf(LibraryServers::kSecondId + ":3") < order.indexOf(LibraryServers::kSecondId + ":2"),
           qPrintable(order));
  QVERIFY(settle("libraries_40_placed", dimmed));
  QVERIFY(step({"Escape"}, "libraries_41_sheet_closed", [](const QImage& image) { return onTab(image, 3); }));

  // The rail follows: left along the chips (each showing its tab) to the rail, whose group
  // shows the second server's two libraries in their new order and not the hidden one.
  QVERIFY(step({"Left"}, "libraries_42_playlists_chip", [](const QImage& image) { return onTab(image, 3); }));
  for (int chip = 2; chip >= 0; --chip)
    QVERIFY(step({"Left"}, QStringLiteral("libraries_43_chip_%1").arg(chip),
                 [chip](const QImage& image) { return onTab(image, chip); }));
  QVERIFY(step({"Left"}, "libraries_44_rail_after", railOpen));
  QVERIFY(difference(railEntries(last_), railEntries(railBefore_)) > 0.01);
}

void TestRealBinaryLibraries::tabsChipCardAndBackArrowByPointer() {
  // A click on the content beside the open rail closes it: Recommended, the tab left last.
  orbel_.click(900, 600);
  QVERIFY(settle("libraries_50_pointer_recommended", [](const QImage& image) { return onTab(image, 0); }));
  // The Browse chip.
  orbel_.click(kChipX[1] + 30, kChipY);
  QVERIFY(settle("libraries_51_pointer_browse", [](const QImage& image) { return onTab(image, 1); }));
  // The sort chip opens its sheet; Date Added, then a click on the dimmed window closes it:
  // newest first.
  orbel_.click(kSortChip.x(), kSortChip.y());
  QVERIFY(settle("libraries_52_pointer_sort_sheet", dimmed));
  const int beforeSort = pageRequests();
  orbel_.click(kDateAddedRow.x(), kDateAddedRow.y());
  orbel_.click(640, 100);
  QTRY_VERIFY_WITH_TIMEOUT(pageRequests() > beforeSort, kWait);
  QCOMPARE(queryValue(pages().last(), "sort"), QStringLiteral("addedAt:desc"));
  QVERIFY(settle("libraries_53_pointer_sorted", [](const QImage& image) { return onTab(image, 1) && rowDrawn(image, false); }));

  // A click on the first card opens its item; the page's back arrow comes back to the grid.
  const QImage grid = last_;
  const QString newest = pages().last().query().toString();
  orbel_.click(kFirstCard.x(), kFirstCard.y());
  QTRY_VERIFY_WITH_TIMEOUT(!servers_.second().requestsTo("/library/metadata/1000").isEmpty(), kWait);
  QVERIFY(settle("libraries_54_pointer_item_page", pageOverTheRail));
  orbel_.click(28, 28);
  QVERIFY(settle("libraries_55_pointer_back", [](const QImage& image) { return onTab(image, 1) && rowDrawn(image, false); }));
  QVERIFY2(difference(last_, grid) < 0.01, qPrintable(QString::number(difference(last_, grid))));

  // Collections and Playlists by their chips.
  orbel_.click(kChipX[2] + 30, kChipY);
  QVERIFY(settle("libraries_56_pointer_collections", [](const QImage& image) { return onTab(image, 2); }));
  orbel_.click(kChipX[3] + 30, kChipY);
  QVERIFY(settle("libraries_57_pointer_playlists", [](const QImage& image) { return onTab(image, 3); }));

  // The manage button opens the sheet; the hidden library's eye shows it again; the sheet's
  // close button closes it.
  orbel_.click(1204, 31);
  QVERIFY(settle("libraries_58_pointer_management", dimmed));
  orbel_.click(kFirstEye.x(), kFirstEye.y());
  QTRY_VERIFY_WITH_TIMEOUT(!stored("hidden_libraries").contains(LibraryServers::kFirstId), kWait);
  QVERIFY(settle("libraries_59_pointer_shown_again", dimmed));
  orbel_.click(kSheetClose.x(), kSheetClose.y());
  QVERIFY(settle("libraries_60_pointer_sheet_closed", [](const QImage& image) { return onTab(image, 3); }));
}

// The scans (and metadata refreshes) both servers got for any of their libraries.
int scanRequests(const LibraryServers& servers) {
  int count = 0;
  for (const FakePlexServer* server : {&const_cast<LibraryServers&>(servers).first(), &const_cast<LibraryServers&>(servers).second()})
    for (const HttpRequest& request : server->requests())
      if (request.path().startsWith(QLatin1String("/library/sections/")) && request.path().endsWith(QLatin1String("/refresh")))
        ++count;
  return count;
}

void TestRealBinaryLibraries::oneServerActionSendsOneRequest() {
  // The manage button opens the sheet; by keys to the first library's options, its first action
  // (Scan Library Files) and its confirmation, confirmed: the library's server gets one scan,
  // and the notices show over the sheet, which stays until back closes it.
  orbel_.click(1204, 31);
  QVERIFY(settle("libraries_61_action_sheet", dimmed));
  QVERIFY(step({"Right"}, "libraries_62_action_eye", dimmed));
  QVERIFY(step({"Right"}, "libraries_63_action_options", dimmed));
  QVERIFY(step({"Return"}, "libraries_64_action_options_sheet", dimmed));
  QVERIFY(step({"Return"}, "libraries_65_action_confirm", dimmed));
  const int before = scanRequests(servers_);
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(scanRequests(servers_) > before, kWait);
  // The notice drawn over the still open sheet: by then a second request sent with the first
  // would have come too.
  QVERIFY(settle("libraries_66_action_notice", dimmed));
  QCOMPARE(scanRequests(servers_) - before, 1);
  orbel_.keys({"Escape"});
  QVERIFY(settle("libraries_67_action_sheet_closed", [](const QImage& image) { return railClosed(image) && !dimmed(image); }));
  QCOMPARE(scanRequests(servers_) - before, 1);
}

void TestRealBinaryLibraries::switchWithFiltersAndFolderViewByKeys() {
  // Both libraries of the second server have a genre filter saved, its movies chosen last. The
  // rail's movies: the first choice since the start keeps the movies' filter.
  QVERIFY(step({"Escape"}, "libraries_70_rail", railOpen));
  QVERIFY(step({"Down"}, "libraries_71_rail_group", railOpen));
  QVERIFY(step({"Down"}, "libraries_72_first_server_library", railOpen));
  QVERIFY(step({"Down"}, "libraries_73_movies", railOpen));
  QVERIFY(step({"Return"}, "libraries_74_movies", [](const QImage& image) { return onTab(image, 0); }));
  QTRY_VERIFY_WITH_TIMEOUT(pageRequests() > 0, kWait);
  QCOMPARE(queryValue(pages().first(), "genre"), QStringLiteral("31"));

  // Back to the chips, left to the rail, down to the shows, select: a switch, whose Browse tab
  // asks for its first page without the filter saved for the shows before.
  const QString showPages = QStringLiteral("/library/sections/3/all");
  const auto shows = [&] {
    QList<HttpRequest> paged;
    for (const HttpRequest& r : servers_.requestsTo(showPages))
      if (r.query().hasQueryItem(QStringLiteral("X-Plex-Container-Start"))) paged.append(r);
    return paged;
  };
  QVERIFY(step({"Escape"}, "libraries_75_chips", [](const QImage& image) { return onTab(image, 0); }));
  QVERIFY(step({"Left"}, "libraries_76_rail", railOpen));
  QVERIFY(step({"Down"}, "libraries_77_shows_entry", railOpen));
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsTo("/hubs/sections/3").isEmpty(), kWait);
  QVERIFY(settle("libraries_78_shows", [](const QImage& image) { return onTab(image, 0); }));
  QTRY_VERIFY_WITH_TIMEOUT(!shows().isEmpty(), kWait);
  for (const HttpRequest& request : shows())
    QVERIFY2(!request.query().hasQueryItem(QStringLiteral("genre")), qPrintable(request.query().toString()));

  // Browse, its grouping chip, the sheet: down to "Folders", select, back: the folder tree.
  const auto browse = [](const QImage& image) { return onTab(image, 1); };
  QVERIFY(step({"Escape"}, "libraries_79_chips", [](const QImage& image) { return onTab(image, 0); }));
  QVERIFY(step({"Right"}, "libraries_80_browse", browse));
  QVERIFY(step({"Down"}, "libraries_81_grouping_chip", browse));
  QVERIFY(step({"Return"}, "libraries_82_grouping_sheet", dimmed));
  for (int down = 1; down <= 3; ++down)
    QVERIFY(step({"Down"}, QStringLiteral("libraries_83_grouping_%1").arg(down), dimmed));
  QVERIFY(step({"Return"}, "libraries_84_folders_chosen", dimmed));
  const QString folders = QStringLiteral("/library/sections/3/folder");
  orbel_.keys({"Escape"});
  QTRY_VERIFY_WITH_TIMEOUT(!servers_.requestsTo(folders).isEmpty(), kWait);
  QVERIFY(settle("libraries_85_folder_tree", browse));

  // Down into the tree, select: the first folder opens in place; down past its sub-folder to
  // its episode, select: the episode's page; back: the tree again.
  QVERIFY(step({"Down"}, "libraries_86_first_folder", browse));
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(servers_.requestsTo(folders).size() == 2, kWait);
  QCOMPARE(servers_.requestsTo(folders).last().query().queryItemValue(QStringLiteral("parent")), QStringLiteral("10"));
  QVERIFY(settle("libraries_87_folder_open", browse));
  QVERIFY(step({"Down"}, "libraries_88_sub_folder", browse));
  QVERIFY(step({"Down"}, "libraries_89_episode", browse));
  orbel_.keys({"Return"});
  QTRY_VERIFY_WITH_TIMEOUT(!servers_.second().requestsTo("/library/metadata/78").isEmpty(), kWait);
  QVERIFY(settle("libraries_90_episode_page", pageOverTheRail));
  QVERIFY(step({"Escape"}, "libraries_91_back_in_the_tree", browse));
  // No card of the grid under the tree (rating keys from 1000) was opened on the way.
  for (const HttpRequest& request : servers_.second().requests())
    QVERIFY2(!request.path().startsWith(QStringLiteral("/library/metadata/1")), qPrintable(request.path()));
}

QTEST_MAIN(TestRealBinaryLibraries)
#include "test_real_binary_libraries.moc"
