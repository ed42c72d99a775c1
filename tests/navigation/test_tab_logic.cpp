// The tab table and the main screen's tab logic: indices of each mode, the switch between the
// online and offline tab sets and the tab kept across it, and which screen hears what; the side
// rail's width, its collapse timing and its library entries.
#include "mixins/screen_capabilities.h"
#include "screens/main_screen_tabs.h"
#include "screens/navigation_tab.h"
#include "screens/side_navigation_rail.h"

#include <QMap>
#include <QtTest>

namespace {
// A tab screen that records the capability calls it receives.
class RecordingScreen : public QObject,
                        public Refreshable,
                        public FocusableTab,
                        public LibraryLoadable,
                        public SearchInputFocusable,
                        public TabVisibilityAware {
  Q_OBJECT
  Q_INTERFACES(Refreshable FocusableTab LibraryLoadable SearchInputFocusable TabVisibilityAware)
 public:
  QStringList calls;
  void refresh() override { calls << "refresh"; }
  void focusActiveTabIfReady() override { calls << "focusTab"; }
  void loadLibraryByKey(const QString& key) override { calls << "load:" + key; }
  void focusSearchInput() override { calls << "focusSearch"; }
  void onTabShown() override { calls << "shown"; }
  void onTabHidden() override { calls << "hidden"; }
};
// A screen with none of the capabilities.
class PlainScreen : public QObject {
  Q_OBJECT
};

struct Screens {
  QMap<NavigationTabId, QObject*> built;
  std::function<QObject*(NavigationTabId)> lookup() {
    return [this](NavigationTabId id) { return built.value(id); };
  }
};
}  // namespace

class TestTabLogic : public QObject {
  Q_OBJECT

 private slots:
  void tabTable() {
    QCOMPARE(NavigationTab::getVisibleTabs(false).size(), 5);
    const QList<NavigationTab> offline = NavigationTab::getVisibleTabs(true);
    QCOMPARE(offline.size(), 2);
    QCOMPARE(offline[0].id, NavigationTabId::downloads);
    QCOMPARE(offline[1].id, NavigationTabId::settings);
    QCOMPARE(NavigationTab::indexFor(NavigationTabId::downloads, false), 3);
    QCOMPARE(NavigationTab::indexFor(NavigationTabId::settings, false), 4);
    QCOMPARE(NavigationTab::indexFor(NavigationTabId::downloads, true), 0);
    QCOMPARE(NavigationTab::indexFor(NavigationTabId::settings, true), 1);
    QCOMPARE(NavigationTab::indexFor(NavigationTabId::search, true), -1);
    QCOMPARE(NavigationTab::all()[0].getLabel(), QStringLiteral("Home"));
    QCOMPARE(NavigationTab::all()[4].icon, u'\uE8B8');
    // Index of one mode into the other; out of range takes the first entry.
    QCOMPARE(MainScreenTabs::normalizeIndexForMode(2, false, true), 0);
    QCOMPARE(MainScreenTabs::normalizeIndexForMode(4, false, true), 1);
    QCOMPARE(MainScreenTabs::normalizeIndexForMode(1, true, false), 4);
    QCOMPARE(MainScreenTabs::normalizeIndexForMode(9, true, false), 3);
    QCOMPARE(MainScreenTabs::normalizeIndexForMode(3, true, true), 3);
    QCOMPARE(MainScreenTabs::tabIdForIndex(true, 7), NavigationTabId::settings);
  }

  // Online tab, then the steps (a tab picked offline, or none), then the tab offline and online.
  void modeSwitch_data() {
    QTest::addColumn<bool>("startOffline");
    QTest::addColumn<int>("onlineTab");
    QTest::addColumn<int>("offlinePick");  // -1: none
    QTest::addColumn<int>("whileOffline");
    QTest::addColumn<int>("backOnline");
    QTest::newRow("home returns") << false << 0 << -1 << 0 << 0;
    QTest::newRow("libraries returns") << false << 1 << -1 << 0 << 1;
    QTest::newRow("search returns") << false << 2 << -1 << 0 << 2;
    QTest::newRow("downloads stays") << false << 3 << -1 << 0 << 3;
    QTest::newRow("settings stays") << false << 4 << -1 << 1 << 4;
    QTest::newRow("search then settings picked offline") << false << 2 << 1 << 1 << 4;
    QTest::newRow("search then downloads re-picked offline") << false << 2 << 0 << 0 << 2;
    QTest::newRow("started offline goes home") << true << -1 << -1 << 0 << 0;
    QTest::newRow("started offline, settings picked") << true << -1 << 1 << 1 << 4;
  }
  void modeSwitch() {
    QFETCH(bool, startOffline);
    QFETCH(int, onlineTab);
    QFETCH(int, offlinePick);
    QFETCH(int, whileOffline);
    QFETCH(int, backOnline);
    MainScreenTabs tabs(startOffline);
    if (!startOffline) {
      tabs.selectTab(onlineTab);
      QVERIFY(tabs.handleOfflineStatusChanged(true));
    }
    QVERIFY(!tabs.handleOfflineStatusChanged(true));  // no change, nothing happens
    if (offlinePick >= 0) tabs.selectTab(offlinePick);
    QCOMPARE(tabs.currentIndex(), whileOffline);
    QVERIFY(tabs.visitedTabs().contains(whileOffline));
    QVERIFY(tabs.handleOfflineStatusChanged(false));
    QCOMPARE(tabs.currentIndex(), backOnline);
    QCOMPARE(tabs.visitedTabs(), QSet<int>{backOnline});  // screens of the old mode dropped
    QVERIFY(!tabs.offlineAutoSwitch());
  }

  void goingOfflineDropsPickedLibrary() {
    MainScreenTabs tabs(false);
    tabs.selectLibrary(QStringLiteral("srv:7"));
    QCOMPARE(tabs.currentIndex(), 1);
    QCOMPARE(tabs.selectedLibraryKey(), QStringLiteral("srv:7"));
    tabs.handleOfflineStatusChanged(true);
    QVERIFY(tabs.selectedLibraryKey().isEmpty());
    QVERIFY(tabs.offlineAutoSwitch());
    QCOMPARE(tabs.lastOnlineTabId(), NavigationTabId::libraries);
  }

  // Which screen hears what when tabs are selected.
  void screenCalls() {
    RecordingScreen home, libraries, search, settings;
    Screens screens;
    screens.built = {{NavigationTabId::discover, &home}, {NavigationTabId::libraries, &libraries},
                     {NavigationTabId::search, &search}, {NavigationTabId::settings, &settings}};
    MainScreenTabs tabs(false);
    tabs.screenFor = screens.lookup();

    tabs.selectTab(0);  // Home again: refreshed, not shown again
    QCOMPARE(home.calls, QStringList{"refresh"});
    tabs.selectTab(1);
    QCOMPARE(home.calls, (QStringList{"refresh", "hidden"}));
    QCOMPARE(libraries.calls, QStringList{"focusTab"});
    tabs.selectTab(1);  // already there: no second focus
    QCOMPARE(libraries.calls, QStringList{"focusTab"});
    tabs.selectTab(2);
    tabs.selectTab(2);
    QCOMPARE(search.calls, (QStringList{"focusSearch", "focusSearch"}));  // every time
    tabs.selectTab(4);
    tabs.selectTab(4);
    QCOMPARE(settings.calls, QStringList{"focusTab"});
    tabs.selectTab(0);
    QCOMPARE(home.calls, (QStringList{"refresh", "hidden", "shown", "refresh"}));

    libraries.calls.clear();
    tabs.selectLibrary(QStringLiteral("k1"));
    QCOMPARE(libraries.calls, (QStringList{"load:k1", "focusTab"}));
    QCOMPARE(home.calls.last(), QStringLiteral("refresh"));  // picking a library is not a tab switch
    libraries.calls.clear();
    tabs.afterFocusContent();
    QCOMPARE(libraries.calls, QStringList{"focusTab"});

    // Route events reach Home only while it is the current tab online; the first push only marks.
    tabs.selectTab(0);
    home.calls.clear();
    tabs.routePushed();
    tabs.routeCovered();
    tabs.routeUncovered();
    tabs.routePushed();
    QCOMPARE(home.calls, (QStringList{"hidden", "shown", "refresh", "refresh"}));
    tabs.selectTab(2);
    home.calls.clear();
    tabs.routeCovered();
    QCOMPARE(home.calls, QStringList{});
  }

  // Offline the Settings index is 1; screens without a capability or not built are skipped.
  void offlineAndMissingScreens() {
    RecordingScreen settings;
    PlainScreen plain;
    Screens screens;
    screens.built = {{NavigationTabId::settings, &settings}, {NavigationTabId::discover, &plain}};
    MainScreenTabs tabs(true);
    tabs.screenFor = screens.lookup();
    tabs.selectTab(1);
    QCOMPARE(settings.calls, QStringList{"focusTab"});
    tabs.handleOfflineStatusChanged(false);
    QCOMPARE(tabs.currentIndex(), 4);
    tabs.selectTab(0);  // Home is plain, Libraries absent: nothing to call, nothing breaks
    tabs.selectTab(1);
    QCOMPARE(tabs.currentIndex(), 1);
  }

  // Width follows always-open, pointer and focus; leaving collapses only after 150 ms.
  void railWidthAndCollapse() {
    SideNavigationRailState rail(nullptr, nullptr);
    qint64 now = 10'000;
    rail.now = [&] { return now; };
    QCOMPARE(rail.railWidth(), 80);
    rail.hoverEnter();
    QCOMPARE(rail.railWidth(), 220);
    rail.hoverExit();
    now += 149;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 220);
    now += 1;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 80);
    // Back within 150 ms: no collapse in between, and the old exit is forgotten.
    rail.hoverEnter();
    rail.hoverExit();
    now += 100;
    rail.hoverEnter();
    now += 500;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 220);
    rail.hoverExit();
    now += 150;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 80);
    // A timer that fires early (a coarse timer may) still collapses the rail once the time is up.
    rail.hoverEnter();
    rail.hoverExit();
    now += 140;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 220);
    now += 10;
    QTRY_COMPARE(rail.railWidth(), 80);
    // Further exits (the pointer moving on over the content) keep the first one's time.
    rail.hoverEnter();
    rail.hoverExit();
    now += 100;
    rail.hoverExit();
    now += 50;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 80);
    rail.setSidebarFocused(true);  // focus sent to the rail
    QCOMPARE(rail.railWidth(), 220);
    rail.setSidebarFocused(false);
    rail.setAlwaysExpanded(true);  // stays open whatever the pointer does
    rail.hoverEnter();
    rail.hoverExit();
    now += 1000;
    rail.checkCollapse();
    QCOMPARE(rail.railWidth(), 220);
  }

  void railLibraries() {
    const auto library = [](const char* key, const char* title, const char* type, const char* server) {
      PlexLibrary l;
      l.key = key, l.title = title, l.type = type;
      l.serverId = QString::fromLatin1(server);
      if (*server) l.serverName = QStringLiteral("Server ") + server;
      return l;
    };
    const QList<PlexLibrary> all{library("1", "Movies", "movie", "a"), library("2", "Movies", "movie", "b"),
                                 library("3", "Shows", "show", "a"), library("4", "Music", "artist", "a"),
                                 library("5", "Photos", "PHOTO", "a"), library("6", "Other", "mixed", "a")};
    QVariantList items = SideNavigationRailState::libraryItems(all, {all[3].globalKey()});
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[0].toMap()["serverName"].toString(), QStringLiteral("Server a"));  // repeated title
    QCOMPARE(items[1].toMap()["serverName"].toString(), QStringLiteral("Server b"));
    QCOMPARE(items[2].toMap()["serverName"].toString(), QString());  // unique title
    QCOMPARE(items[2].toMap()["icon"].toInt(), 0xE63B);
    QCOMPARE(items[3].toMap()["icon"].toInt(), 0xE432);  // type compared in lower case
    QCOMPARE(items[4].toMap()["icon"].toInt(), 0xE2C7);
    // Hiding one of two same-titled libraries makes the other's title unique.
    items = SideNavigationRailState::libraryItems(all, {all[1].globalKey()});
    QCOMPARE(items[0].toMap()["serverName"].toString(), QString());
  }
};

QTEST_GUILESS_MAIN(TestTabLogic)
#include "test_tab_logic.moc"
