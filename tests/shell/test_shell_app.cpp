// The real application module in a window under Xvfb, started as the host starts it, against
// a fake account service and fake media servers on 127.0.0.1 and the test run's keyring:
// where the first screen sends the user (sign-in, online, offline), and the screens it leads to
// drawn in the light, dark and black (OLED) themes, written as PNG files into the build folder
// (build/screenshots/).
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "main/setup_screen.h"
#include "providers/download_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/user_profile_provider.h"
#include "providers/theme_provider.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "services/server_registry.h"
#include "services/storage_service.h"
#include "main/theme_scope.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "log_test_util.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "utils/snackbar_helper.h"

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "next_frame.h"
#include "wait_task.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include "screens/main_screen.h"
#include "main/route_names.h"
#include "services/gamepad_service.h"
#include "watch_together/watch_together_provider.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QKeyEvent>
#include <QQuickView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

Q_DECLARE_METATYPE(ThemeMode)

namespace {
const QString kShots = QStringLiteral(ORBEL_BIN_DIR "/../screenshots");

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (auto* found = findItem(child, name)) return found;
  return nullptr;
}

// The dialog holding the item `name` has finished opening: shown whole, at full size.
bool dialogOpened(QQuickWindow* window, const QString& name) {
  QQuickItem* item = findItem(window->contentItem(), name);
  if (!item || !item->isVisible()) return false;
  for (QQuickItem* up = item; up; up = up->parentItem())
    if (up->opacity() < 1.0 || up->scale() < 1.0) return false;
  return true;
}

nlohmann::json resourceFor(const QString& name, const QString& id, quint16 port) {
  const QString uri = QStringLiteral("http://127.0.0.1:%1").arg(port);
  return FakeAccountService::serverResource(
      name, id, QStringLiteral("token-") + id,
      nlohmann::json::array({FakeAccountService::connection("http", "127.0.0.1", port, uri, true)}));
}
}  // namespace

class TestShellApp : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();

  void noStoredAccountGoesToSignIn();
  void reachableServerOpensTheMainScreenOnline();
  void serversDownOpenTheMainScreenOfflineOnceDownloadsAreLoaded();
  void rejectedTokenGoesToSignIn();
  void noNetworkStartsOfflineWithoutAskingAnyone();
  void serverGoneBeforeTheResultStartsOffline();
  void slowServerListUsesTheStoredOne();
  void lateRejectionStillGoesToSignIn();
  void leavingTheFirstScreenEndsItsCheck();
  void leavingTheFirstScreenAtOnceStartsNothing();

  void mainScreenByKeysAlone();
  void libraryPickedBeforeTheTabWasBuilt();
  void connectionBannerAndReconnect();
  void connectionSwitchFocusesTheRail();
  void sideRailByPointer();
  void railEntryStaysUnderThePointer_data();
  void railEntryStaysUnderThePointer();
  void mainScreenByGamepad();
  void watchTogetherGuestHooks();
  void bottomBarWithoutSideNavigation();
  void mainScreenSizes_data();
  void mainScreenSizes();
  void railInEachLanguage();

  void screensInEachTheme_data();
  void screensInEachTheme();

 private:
  StorageService& storage() const { return *wait(StorageService::getInstance()); }
  void storeAccount(const nlohmann::json& resources);
  // Two libraries (Movies, Shows) at the living-room server.
  void serveTwoLibraries();
  // Shows the first screen again and waits until it has replaced itself.
  QString startFromTheFirstScreen();
  QQuickItem* stack() const { return findItem(root_, QStringLiteral("navigatorStack")); }
  QQuickItem* currentPage() const { return AppNavigator::instance().currentPage(); }
  ThemeScope* theme() const;
  void shoot(const QString& name);

  FakeAccountService account_;
  FakePlexServer living_{QStringLiteral("token-srv-living")};
  FakePlexServer gone_{QStringLiteral("token-srv-gone")};
  std::unique_ptr<QQuickView> view_;
  QQuickItem* root_ = nullptr;
};

void TestShellApp::initTestCase() {
  QDir().mkpath(kShots);
  QVERIFY(account_.start());
  QVERIFY(living_.start());
  QVERIFY(gone_.start());
  gone_.refuse();
  MainAppState::setAccountEndpoints({account_.accountApiBase(), account_.clientsApiBase(), account_.signInPageUrl()});
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});

  view_ = std::make_unique<QQuickView>();
  view_->engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  QQmlComponent component(view_->engine());
  component.setData("import Orbel\nMain {}\n", QUrl::fromLocalFile(QStringLiteral(ORBEL_BIN_DIR "/data/main.qml")));
  root_ = qobject_cast<QQuickItem*>(component.create());
  QVERIFY2(root_, qPrintable(component.errorString()));
  view_->setContent(QUrl(), &component, root_);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setGeometry(10, 10, 1280, 720);
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  view_->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(view_.get()));
  QTRY_VERIFY(AppStartup::instance().rootStarted());
  QTRY_VERIFY(stack());
  // Without a stored setting the log keeps info and above.
  QCOMPARE(loggerMinimumLevel(), LogLevel::info);
  // The first run has nothing stored: it ends on the sign-in screen.
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/auth"), 20000);
}

void TestShellApp::init() {
  wait(storage().clearCredentials());
  MainAppState::instance().multiServerProvider()->clearAllConnections();
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  account_.answerAll(0);
  account_.http().release();
  account_.setAccountToken(QStringLiteral("account-token"));
  account_.setResources(nlohmann::json::array());
  account_.clearRequests();
  living_.clearRequests();
  living_.route("GET", QStringLiteral("/library/sections"),
                FakePlexServer::container({{"Directory", nlohmann::json::array()}}));
  living_.route("GET", QStringLiteral("/library/onDeck"), FakePlexServer::container());
  MemoryLogOutput::clearLogs();
  MainAppState::instance().userProfileProvider()->setDataInvalidationCallback({});
  SetupScreenState::setServerRefreshLimit(SetupScreenState::kServerRefreshLimit);
}

void TestShellApp::cleanupTestCase() {
  AppNavigator::instance().detach();
  view_.reset();
}

void TestShellApp::storeAccount(const nlohmann::json& resources) {
  wait(storage().savePlexToken(QStringLiteral("account-token")));
  QList<PlexServer> servers;
  for (const auto& resource : resources) servers.append(PlexServer::fromJson(resource));
  ServerRegistry registry(&storage());
  wait(registry.saveServers(servers));
  account_.setResources(resources);
}

void TestShellApp::serveTwoLibraries() {
  living_.route("GET", QStringLiteral("/library/sections"),
                FakePlexServer::container({{"Directory", nlohmann::json::array({
                                                             FakePlexServer::library("1", "Movies", "movie"),
                                                             FakePlexServer::library("2", "Shows", "show"),
                                                         })}}));
}

QString TestShellApp::startFromTheFirstScreen() {
  AppNavigator& navigator = AppNavigator::instance();
  navigator.resetTo(AppNavigator::kFirstRoute);
  // Bounds of the suite's scale, and a run out of either says which one it was.
  if (!QTest::qWaitFor([&] { return navigator.currentRouteName() != AppNavigator::kFirstRoute; },
                       testing_support::scaledWaitMs(30000))) {
    qWarning("the first screen was still shown when the start-up's bound ran out");
    return QString();
  }
  if (!QTest::qWaitFor([&] { return !stack()->property("busy").toBool(); }, testing_support::scaledWaitMs(10000))) {
    qWarning("the page stack was still busy on %s when the bound ran out", qPrintable(navigator.currentRouteName()));
    return QString();
  }
  return navigator.currentRouteName();
}

void TestShellApp::noStoredAccountGoesToSignIn() {
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/auth"));
  // No token: the account service is not asked.
  QVERIFY(account_.requests().isEmpty());
  QVERIFY(findItem(currentPage(), QStringLiteral("signInButton")));
}

void TestShellApp::reachableServerOpensTheMainScreenOnline() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  living_.route("GET", QStringLiteral("/library/onDeck"),
                FakePlexServer::container({{"Metadata", nlohmann::json::array({FakePlexServer::movie("7", "Kept")})}}));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QCOMPARE(main->property("isOfflineMode").toBool(), false);
  // The home tab holds the content's focus, and its carousel takes it when it is first shown.
  QTRY_VERIFY(findItem(main, "heroCarousel") && findItem(main, "heroCarousel")->hasActiveFocus());
  auto* client = qobject_cast<PlexClient*>(main->property("client").value<QObject*>());
  QVERIFY(client);
  QCOMPARE(client->serverId(), QStringLiteral("srv-living"));
  QCOMPARE(client->config().baseUrl, living_.baseUrl());
  // The account's list was refreshed, the server asked, the libraries loaded.
  QVERIFY(!account_.requestsTo("/clients/api/v2/resources").isEmpty());
  QVERIFY(!living_.requestsTo("/library/sections").isEmpty());
  QVERIFY(logged(QStringLiteral("Servers connected - performing startup sync")));
  // The shell shows the online tab set and the server.
  QObject* state = main->property("state").value<QObject*>();
  QCOMPARE(state->property("tabs").toList().size(), 5);
  QCOMPARE(state->property("serverName").toString(), QStringLiteral("Living Room"));
  QCOMPARE(state->property("onlineServerCount").toInt(), 1);
  // Online, the shell loads the home users and takes part in a switch of home user.
  QTRY_VERIFY(MainAppState::instance().userProfileProvider()->dataInvalidationCallback());
}

void TestShellApp::serversDownOpenTheMainScreenOfflineOnceDownloadsAreLoaded() {
  storeAccount(nlohmann::json::array({resourceFor("Attic", "srv-gone", gone_.port())}));
  bool downloadsLoadedAtSwitch = false;
  auto watch = connect(&AppNavigator::instance(), &AppNavigator::stackChanged, this, [&] {
    if (AppNavigator::instance().currentRouteName() == QLatin1String("/main"))
      downloadsLoadedAtSwitch = MainAppState::instance().downloadProvider()->isLoaded();
  });
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  disconnect(watch);
  QVERIFY(downloadsLoadedAtSwitch);
  QQuickItem* main = currentPage();
  QCOMPARE(main->property("isOfflineMode").toBool(), true);
  QObject* state = main->property("state").value<QObject*>();
  QCOMPARE(state->property("tabs").toList().size(), 2);
  QCOMPARE(state->property("currentTabId").toString(), QStringLiteral("downloads"));
  QVERIFY(!logged(QStringLiteral("Error during multi-server connection")));
  QVERIFY(!MainAppState::instance().userProfileProvider()->dataInvalidationCallback());

  // A server comes online: the online tab set with that server, and the home users.
  const nlohmann::json living = resourceFor("Living Room", "srv-living", living_.port());
  account_.setResources(nlohmann::json::array({living}));
  MemoryLogOutput::clearLogs();
  wait(MainAppState::instance().multiServerProvider()->reconnectWithServers({PlexServer::fromJson(living)},
                                                                            storage().getClientIdentifier()));
  QTRY_COMPARE(state->property("isOfflineMode").toBool(), false);
  QCOMPARE(state->property("tabs").toList().size(), 5);
  QCOMPARE(state->property("serverName").toString(), QStringLiteral("Living Room"));
  QTRY_VERIFY(MainAppState::instance().userProfileProvider()->dataInvalidationCallback());
  // The server's libraries and the home's rows are loaded again (nothing of them is still on
  // its way to the server when the next start begins).
  QTRY_VERIFY(logged(QStringLiteral("LibrariesProvider: Loaded")));
  QTRY_VERIFY(logged(QStringLiteral("on deck items from all servers")));
  QTRY_VERIFY(logged(QStringLiteral("global hubs from all servers")));
}

namespace {
// The requests a server got, for a failure message.
QByteArray targetsOf(const QList<testing_support::HttpRequest>& requests) {
  QByteArray out;
  for (const auto& request : requests) out += request.method + ' ' + request.target + "; ";
  return out;
}
}  // namespace

void TestShellApp::rejectedTokenGoesToSignIn() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  account_.setAccountToken(QStringLiteral("a-newer-token"));  // the stored one is refused with 401
  // The refusal in time, however slow the machine: past the limit the stored servers would be
  // tried first (a late refusal has a test of its own).
  SetupScreenState::setServerRefreshLimit(std::chrono::milliseconds(testing_support::scaledWaitMs(60000)));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/auth"));
  QVERIFY(logged(QStringLiteral("Plex token is invalid, redirecting to auth screen")));
  // The saved servers are not tried.
  QVERIFY2(living_.requests().isEmpty(), targetsOf(living_.requests()).constData());
}

void TestShellApp::noNetworkStartsOfflineWithoutAskingAnyone() {
  storeAccount(nlohmann::json::array(
      {resourceFor("Living Room", "srv-living", living_.port()), resourceFor("Attic", "srv-gone", gone_.port())}));
  // A real kind listed with "none" still means no network.
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("wifi"), QStringLiteral("none")});
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QCOMPARE(currentPage()->property("isOfflineMode").toBool(), true);
  QVERIFY(account_.requests().isEmpty());
  QVERIFY2(living_.requests().isEmpty(), targetsOf(living_.requests()).constData());
}

void TestShellApp::serverGoneBeforeTheResultStartsOffline() {
  // The server connects, then is marked offline while the libraries load: the result counts
  // one connected server but has no client to open the main screen with.
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  living_.route("GET", QStringLiteral("/library/sections"), [](const HttpRequest&, const QStringList&) {
    MainAppState::instance().serverManager().updateServerStatus(QStringLiteral("srv-living"), false);
    return FakePlexServer::json(FakePlexServer::container({{"Directory", nlohmann::json::array()}}));
  });
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QCOMPARE(currentPage()->property("isOfflineMode").toBool(), true);
  QVERIFY(logged(QStringLiteral("Successfully connected to 1 servers")));
  QVERIFY(!logged(QStringLiteral("Error during multi-server connection")));
}

void TestShellApp::slowServerListUsesTheStoredOne() {
  // The account service takes the request and keeps its answer back; the time allowed for
  // it is over at once, so the check goes on with the stored list.
  const nlohmann::json living = resourceFor("Living Room", "srv-living", living_.port());
  storeAccount(nlohmann::json::array({living}));
  account_.setResources(nlohmann::json::array({living, resourceFor("Den", "srv-den", living_.port())}));
  account_.http().hold();
  SetupScreenState::setServerRefreshLimit(std::chrono::milliseconds(0));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QCOMPARE(currentPage()->property("isOfflineMode").toBool(), false);
  QVERIFY(!account_.requestsTo("/clients/api/v2/resources").isEmpty());
  QCOMPARE(ServerRegistry(&storage()).getServers().size(), 1);
  // The late answer still updates the stored list.
  account_.http().release();
  QTRY_COMPARE(ServerRegistry(&storage()).getServers().size(), 2);
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"));
}

void TestShellApp::lateRejectionStillGoesToSignIn() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  account_.setAccountToken(QStringLiteral("a-newer-token"));  // the stored one is refused with 401
  account_.http().hold();
  SetupScreenState::setServerRefreshLimit(std::chrono::milliseconds(0));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  account_.http().release();
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/auth"));
  QCOMPARE(AppNavigator::instance().depth(), 1);
  QVERIFY(logged(QStringLiteral("Plex token is invalid, redirecting to auth screen")));
}

void TestShellApp::leavingTheFirstScreenEndsItsCheck() {
  // A server of this case alone: nothing but this check can know its address.
  FakePlexServer marker{QStringLiteral("token-srv-marker")};
  QVERIFY(marker.start());
  storeAccount(nlohmann::json::array({resourceFor("Marker", "srv-marker", marker.port())}));
  account_.http().hold();
  AppNavigator& navigator = AppNavigator::instance();
  navigator.resetTo(AppNavigator::kFirstRoute);
  QTRY_VERIFY(!account_.requestsTo("/clients/api/v2/resources").isEmpty());  // the check waits for it
  navigator.resetTo(QStringLiteral("/auth"));
  QTRY_VERIFY(!stack()->property("busy").toBool());
  // The answer comes: the list is refreshed, and the check, resumed in the same turn, stops
  // there instead of connecting.
  account_.http().release();
  QTRY_VERIFY(logged(QStringLiteral("Refreshed 1 servers from API")));
  QVERIFY(!logged(QStringLiteral("Starting server connection")));
  QCOMPARE(navigator.currentRouteName(), QStringLiteral("/auth"));
  QCOMPARE(navigator.depth(), 1);
  QVERIFY(marker.requests().isEmpty());
}

void TestShellApp::leavingTheFirstScreenAtOnceStartsNothing() {
  // No stored account: a check that ran would open the sign-in screen. The first screen is
  // left before its check could start (that waits for the splash's first frame).
  AppNavigator& navigator = AppNavigator::instance();
  navigator.resetTo(AppNavigator::kFirstRoute);
  QPointer<SetupScreenState> check = currentPage()->findChild<SetupScreenState*>();
  QVERIFY(check);
  navigator.resetTo(QStringLiteral("/main"), {{QStringLiteral("isOfflineMode"), true}});
  // The first screen goes once its exit is drawn, after the frame its check waits for.
  QTRY_VERIFY_WITH_TIMEOUT(!check, 10000);
  QCOMPARE(navigator.currentRouteName(), QStringLiteral("/main"));
  QCOMPARE(navigator.depth(), 1);
}

namespace {
// Holds back the window's close and counts the attempts (the test's window must stay).
struct CloseCatcher : QObject {
  int closes = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Close) return false;
    ++closes;
    e->ignore();
    return true;
  }
};
}  // namespace

void TestShellApp::mainScreenByKeysAlone() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  serveTwoLibraries();
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QObject* state = main->property("state").value<QObject*>();
  CloseCatcher catcher;
  view_->installEventFilter(&catcher);  // runs before the shell's own close handling
  const auto focused = [&](const char* name) {
    QQuickItem* item = findItem(main, QString::fromLatin1(name));
    return item && item->hasActiveFocus();
  };
  const auto key = [&](Qt::Key k) { QTest::keyClick(view_.get(), k); };
  const auto focusName = [&] { return view_->activeFocusItem() ? view_->activeFocusItem()->objectName() : QString(); };
  QTRY_VERIFY(focused("contentScope"));
  QVERIFY(!state->property("isSidebarFocused").toBool());

  // Holding back does nothing until it is released (X11 sends a release before each repeated
  // press: not a key-up); then focus goes to the rail, on Home, and the window stays.
  QTest::keyPress(view_.get(), Qt::Key_Escape);
  for (int i = 0; i < 4; ++i) {
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
      QKeyEvent repeat(type, Qt::Key_Escape, Qt::NoModifier, QString(), true);
      QCoreApplication::sendEvent(view_.get(), &repeat);
    }
    QVERIFY(!state->property("isSidebarFocused").toBool());
  }
  QTest::keyRelease(view_.get(), Qt::Key_Escape);
  QVERIFY(state->property("isSidebarFocused").toBool());
  QCOMPARE(catcher.closes, 0);
  QTRY_VERIFY(focused("railItem_home"));
  QTRY_COMPARE(findItem(main, "sideRail")->width(), 220.0);

  // Each tab from the rail: select opens it and moves into the content; back returns to the
  // rail item that was focused.
  const QList<std::pair<const char*, int>> tabs{{"railItem_search", 2}, {"railItem_downloads", 3},
                                                {"railItem_settings", 4}};
  key(Qt::Key_Return);
  QCOMPARE(state->property("currentIndex").toInt(), 0);
  QTRY_VERIFY(focused("contentScope"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused("railItem_home"));
  key(Qt::Key_Down);  // the Libraries header
  QTRY_VERIFY(focused("railItem_libraries"));
  // The group closed, down passes over its entries; open, it goes into them.
  QObject* railState = findItem(main, "sideRail")->property("railState").value<QObject*>();
  QTRY_COMPARE(railState->property("libraries").toList().size(), 2);
  const QString firstLibrary = QStringLiteral("railLibrary_") +
                               railState->property("libraries").toList().first().toMap().value("key").toString();
  key(Qt::Key_Return);
  QVERIFY(!railState->property("librariesExpanded").toBool());
  QCOMPARE(state->property("currentIndex").toInt(), 0);  // the header never changes the tab
  key(Qt::Key_Down);
  QTRY_VERIFY(focused("railItem_search"));
  key(Qt::Key_Up);
  QTRY_VERIFY(focused("railItem_libraries"));
  key(Qt::Key_Return);
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(qPrintable(firstLibrary)));
  // A library picked: the Libraries tab with it; back returns to that entry, not to Home.
  key(Qt::Key_Return);
  QCOMPARE(state->property("currentIndex").toInt(), 1);
  QCOMPARE(QStringLiteral("railLibrary_") + state->property("selectedLibraryKey").toString(), firstLibrary);
  QTRY_VERIFY(focused("contentScope"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(qPrintable(firstLibrary)));
  key(Qt::Key_Down);  // the second library
  QTRY_VERIFY(focusName().startsWith(u"railLibrary_") && !focused(qPrintable(firstLibrary)));
  for (const auto& [item, index] : tabs) {
    key(Qt::Key_Down);
    QTRY_VERIFY2(focused(item), qPrintable(focusName()));
    key(Qt::Key_Return);
    QCOMPARE(state->property("currentIndex").toInt(), index);
    QTRY_VERIFY(focused("contentScope"));
    QVERIFY(findItem(main, QStringLiteral("tab_") + state->property("currentTabId").toString())->property("item").value<QObject*>());
    key(Qt::Key_Escape);
    QTRY_VERIFY2(focused(item), item);
    QTRY_COMPARE(findItem(main, "sideRail")->width(), 220.0);  // opened again
  }
  // Right from the rail goes into the content; left from the content's edge back to the rail.
  key(Qt::Key_Right);
  QTRY_VERIFY(focused("contentScope"));
  QTRY_COMPARE(findItem(main, "sideRail")->width(), 80.0);
  key(Qt::Key_Left);
  QTRY_VERIFY(focused("railItem_settings"));
  // Back from the rail leaves the application.
  QCOMPARE(catcher.closes, 0);
  key(Qt::Key_Escape);
  QCOMPARE(catcher.closes, 1);
  view_->removeEventFilter(&catcher);
}

// The second library picked in the rail while the Libraries tab was never opened: the tab is
// built then, and it shows that library, not the stored or the first one.
void TestShellApp::libraryPickedBeforeTheTabWasBuilt() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  serveTwoLibraries();
  wait(storage().saveSelectedLibraryKey(QStringLiteral("srv-living:1")));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QObject* railState = findItem(main, "sideRail")->property("railState").value<QObject*>();
  QTRY_COMPARE(railState->property("libraries").toList().size(), 2);
  const QString second = railState->property("libraries").toList().at(1).toMap().value("key").toString();
  QCOMPARE(second, QStringLiteral("srv-living:2"));
  QVERIFY(!findItem(main, QStringLiteral("tab_libraries"))->property("item").value<QObject*>());
  const auto focused = [&](const QString& name) {
    QQuickItem* item = findItem(main, name);
    return item && item->hasActiveFocus();
  };
  QTRY_VERIFY(focused(QStringLiteral("contentScope")));
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("railItem_home")));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("railItem_libraries")));
  QTRY_VERIFY(railState->property("librariesExpanded").toBool());
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("railLibrary_srv-living:1")));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("railLibrary_") + second));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QObject* libraries = nullptr;
  QTRY_VERIFY((libraries = findItem(main, QStringLiteral("tab_libraries"))->property("item").value<QObject*>()));
  QObject* controller = libraries->property("controller").value<QObject*>();
  QTRY_COMPARE(controller->property("selectedLibraryGlobalKey").toString(), second);
  // Its first tab asked the server for that library's hubs, and the first library was never shown.
  QTRY_VERIFY(!living_.requestsTo(QStringLiteral("/hubs/sections/2")).isEmpty());
  QVERIFY(living_.requestsTo(QStringLiteral("/hubs/sections/1")).isEmpty());
  QCOMPARE(controller->property("selectedLibraryGlobalKey").toString(), second);
  QTRY_COMPARE(storage().getSelectedLibraryKey(), std::optional<QString>(second));
}

void TestShellApp::connectionBannerAndReconnect() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  auto* state = qobject_cast<MainScreenState*>(main->property("state").value<QObject*>());
  QVERIFY(state);
  QVERIFY(!state->showConnectionBanner());
  // The server is lost while the shell stays online: the banner comes.
  MainAppState::instance().serverManager().updateServerStatus(QStringLiteral("srv-living"), false);
  state->handleServerStatusChanged();
  // The shell hears of the loss only at the next turn of the loop: still online here.
  QVERIFY2(!state->isOfflineMode(), "the shell went offline before its server was lost");
  QVERIFY(state->showConnectionBanner());
  QTRY_VERIFY(findItem(main, "connectionBanner")->isVisible());
  QCOMPARE(state->bannerText(), QStringLiteral("Connection to server lost"));
  // Its buttons answer select keys (a gamepad's A is Enter), as Space. (The keys are sent
  // without turning the event loop, in which the lost server would turn the shell offline.)
  const auto select = [&](const char* button, int key) {
    findItem(main, button)->forceActiveFocus();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier);
      QCoreApplication::sendEvent(view_.get(), &event);
    }
  };
  // Dismissed, it comes back at the next report that still finds no server.
  select("dismissButton", Qt::Key_Return);
  QVERIFY(!state->showConnectionBanner());
  state->handleServerStatusChanged();
  QVERIFY(state->showConnectionBanner());
  // Reconnect asks the servers again; the server answers, the banner goes.
  living_.clearRequests();
  select("reconnectButton", Qt::Key_Enter);
  QVERIFY(state->isReconnecting());
  QCOMPARE(state->bannerText(), QStringLiteral("Reconnecting to server..."));
  QTRY_VERIFY(!state->isReconnecting());
  QVERIFY(!living_.requests().isEmpty());
  QVERIFY(!state->showConnectionBanner());
}

// A real loss or return of the connection puts the focus on the rail wherever it was, the rail
// not taken as focused: the next back settles there, the one after leaves. A switch of home
// user passes through offline and back and leaves the focus in the content.
void TestShellApp::connectionSwitchFocusesTheRail() {
  const nlohmann::json living = resourceFor("Living Room", "srv-living", living_.port());
  storeAccount(nlohmann::json::array({living}));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  auto* state = qobject_cast<MainScreenState*>(main->property("state").value<QObject*>());
  QVERIFY(state);
  CloseCatcher catcher;
  view_->installEventFilter(&catcher);
  const auto focusName = [&] { return view_->activeFocusItem() ? view_->activeFocusItem()->objectName() : QString(); };
  const auto inRail = [&] { return focusName().startsWith(QLatin1String("railItem_")); };
  QTRY_VERIFY(findItem(main, "contentScope")->hasActiveFocus());
  MultiServerProvider* servers = MainAppState::instance().multiServerProvider();

  // The home user's switch: offline and back, the focus stays in the content.
  QTRY_VERIFY(MainAppState::instance().userProfileProvider()->dataInvalidationCallback());
  wait(MainAppState::instance().userProfileProvider()->dataInvalidationCallback()({PlexServer::fromJson(living)}));
  QVERIFY(!state->isOfflineMode());
  QVERIFY(nextFrame(view_.get()) && nextFrame(view_.get()));
  QVERIFY2(findItem(main, "contentScope")->hasActiveFocus(), qPrintable(focusName()));

  // The server is lost: offline, the focus on the rail's entry, the rail not taken as focused.
  servers->clearAllConnections();
  QTRY_VERIFY(state->isOfflineMode());
  QTRY_VERIFY2(inRail(), qPrintable(focusName()));
  QVERIFY(!state->isSidebarFocused());
  // Back in the content, then the server returns: the rail again.
  findItem(main, "contentScope")->forceActiveFocus();
  wait(servers->reconnectWithServers({PlexServer::fromJson(living)}, storage().getClientIdentifier()));
  QTRY_VERIFY(!state->isOfflineMode());
  QTRY_VERIFY2(inRail(), qPrintable(focusName()));
  QVERIFY(!state->isSidebarFocused());
  // The first back settles on the rail, the second leaves.
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QVERIFY(state->isSidebarFocused());
  QCOMPARE(catcher.closes, 0);
  QTRY_VERIFY(inRail());
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QCOMPARE(catcher.closes, 1);
  view_->removeEventFilter(&catcher);
}

// The same walk with SDL's virtual game controller: B is back, the d-pad moves, A selects. The
// pad's clock stands still, so a held direction never repeats however slowly frames come.
void TestShellApp::sideRailByPointer() {
  // The rail open over the content (sent there by back) dims the content; a press there closes
  // the rail and goes no further. Opened by the pointer, a click on an entry picks it and
  // closes the rail though the pointer is still over it.
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  auto* state = qobject_cast<MainScreenState*>(main->property("state").value<QObject*>());
  QQuickItem* rail = findItem(main, "sideRail");
  QQuickItem* scrim = findItem(main, "railScrim");
  QVERIFY(state && rail && scrim);
  QTRY_VERIFY(findItem(main, "contentScope")->hasActiveFocus());
  QVERIFY(!scrim->isVisible());
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QVERIFY(state->isSidebarFocused());
  QTRY_COMPARE(rail->width(), 220.0);
  QTRY_COMPARE(scrim->opacity(), 1.0);
  QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(900, 400));
  QVERIFY(!state->isSidebarFocused());
  QTRY_COMPARE(rail->width(), 80.0);
  QTRY_VERIFY(!scrim->isVisible());
  QTest::mouseMove(view_.get(), QPoint(40, 300));
  QTRY_COMPARE(rail->width(), 220.0);
  QVERIFY(scrim->isVisible());
  QQuickItem* search = findItem(main, "railItem_search");
  QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                    search->mapToScene(QPointF(search->width() / 2, search->height() / 2)).toPoint());
  QCOMPARE(state->currentIndex(), 2);
  QTRY_COMPARE(rail->width(), 80.0);
  QTRY_VERIFY(!scrim->isVisible());

  // Opened by the pointer, then the pointer leaves the window from over the rail and comes back
  // over the content: the rail closes (the window's leave can end the rail's hover tracking
  // without telling it, so the content's own hover says where the pointer is).
  QTest::mouseMove(view_.get(), QPoint(40, 300));
  QTRY_COMPARE(rail->width(), 220.0);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view_.get(), &leave);
  QTRY_COMPARE(rail->width(), 80.0);
  // The scene may then hand the rail a hover at the pointer's last position (when a page goes
  // from over it): with the pointer outside, that opens nothing.
  auto* railState = rail->property("railState").value<QObject*>();
  QVERIFY(railState);
  QMetaObject::invokeMethod(railState, "hoverEnter");
  QVERIFY(!railState->property("isHovered").toBool());
  // A pointer back over the content, then over the rail, opens it again; over the content once
  // more (the rail's own hover maybe none the wiser) closes it.
  QTest::mouseMove(view_.get(), QPoint(900, 400));
  QTest::mouseMove(view_.get(), QPoint(40, 300));
  QTRY_COMPARE(rail->width(), 220.0);
  QMetaObject::invokeMethod(railState, "hoverEnter");  // a stale hover while over the rail
  QTest::mouseMove(view_.get(), QPoint(900, 400));
  QTest::mouseMove(view_.get(), QPoint(905, 405));
  QTRY_COMPARE(rail->width(), 80.0);
  QTRY_VERIFY(!scrim->isVisible());
}

void TestShellApp::railEntryStaysUnderThePointer_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<int>("index");
  QTest::newRow("settings") << "railItem_settings" << 4;
  QTest::newRow("downloads") << "railItem_downloads" << 3;
}

// The pointer comes onto the collapsed rail over an entry below the Libraries group: as the rail
// opens and the group's libraries come in above it, the entry stays under the pointer, and a
// click there picks that entry, not a library.
void TestShellApp::railEntryStaysUnderThePointer() {
  QFETCH(QString, entry);
  QFETCH(int, index);
  serveTwoLibraries();
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  auto* state = qobject_cast<MainScreenState*>(main->property("state").value<QObject*>());
  QQuickItem* rail = findItem(main, "sideRail");
  QVERIFY(state && rail);
  QTest::mouseMove(view_.get(), QPoint(900, 400));
  QTRY_COMPARE(rail->width(), 80.0);
  QTRY_VERIFY(findItem(main, "contentScope")->hasActiveFocus());
  QQuickItem* target = findItem(main, entry);
  QVERIFY(target);
  const QPoint at = target->mapToScene(QPointF(30, target->height() / 2)).toPoint();
  QTest::mouseMove(view_.get(), at);
  QTRY_COMPARE(rail->width(), 220.0);
  // Both libraries in, the group fully open.
  QQuickItem* library = nullptr;
  QTRY_VERIFY((library = findItem(main, QStringLiteral("railLibrary_srv-living:2"))) && library->isVisible() &&
              library->parentItem() && library->parentItem()->parentItem() &&
              library->parentItem()->parentItem()->height() > 2 * library->height());
  QTRY_VERIFY(settledPicture(view_.get()));
  const QRectF shown = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
  QVERIFY2(shown.contains(at), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
  QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at);
  QCOMPARE(state->currentIndex(), index);
  QTest::mouseMove(view_.get(), QPoint(900, 400));
  QTRY_COMPARE(rail->width(), 80.0);
  // Closed again, the entries are back in their places: the one under the pointer before too.
  QTRY_VERIFY(target->mapRectToScene(QRectF(0, 0, target->width(), target->height())).contains(at));
}

void TestShellApp::mainScreenByGamepad() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QObject* state = main->property("state").value<QObject*>();
  CloseCatcher catcher;
  view_->installEventFilter(&catcher);
  GamepadService& service = GamepadService::instance();
  // A controller is plugged in (a joystick node in folders of the test's own): SDL starts.
  QTemporaryDir devices;
  QFile node(devices.filePath("js0"));
  QVERIFY(node.open(QIODevice::WriteOnly));
  service.presence().setFolders(devices.path(), devices.path());
  if (!service.isListening()) wait(service.start());
  const auto realNow = service.now;
  service.now = [] { return qint64(1000); };
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  QVERIFY2(index >= 0, SDL_GetError());
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  QVERIFY(pad);
  const auto focused = [&](const char* name) {
    QQuickItem* item = findItem(main, QString::fromLatin1(name));
    return item && item->hasActiveFocus();
  };
  // A press and its release, each read at once.
  const auto press = [&](SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(pad, button, 1);
    service.poll();
    SDL_JoystickSetVirtualButton(pad, button, 0);
    service.poll();
  };
  service.poll();  // the pad's arrival opens it as a controller
  QTRY_VERIFY(focused("contentScope"));
  press(SDL_CONTROLLER_BUTTON_B);
  QTRY_VERIFY(focused("railItem_home"));
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  QTRY_VERIFY(focused("railItem_libraries"));
  const QList<std::pair<const char*, int>> tabs{{"railItem_search", 2}, {"railItem_downloads", 3},
                                                {"railItem_settings", 4}};
  for (const auto& [item, tab] : tabs) {
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    QTRY_VERIFY2(focused(item), item);
    press(SDL_CONTROLLER_BUTTON_A);
    QTRY_COMPARE(state->property("currentIndex").toInt(), tab);
    QTRY_VERIFY(focused("contentScope"));
    press(SDL_CONTROLLER_BUTTON_B);
    QTRY_VERIFY2(focused(item), item);
  }
  press(SDL_CONTROLLER_BUTTON_B);
  QTRY_COMPARE(catcher.closes, 1);
  view_->removeEventFilter(&catcher);
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  service.now = realNow;
}

// A guest's hooks: the host's switch opens the player on the item (nothing for a server without
// a client or an item the server lacks); the host leaving closes the player only when it is the
// top page.
void TestShellApp::watchTogetherGuestHooks() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  living_.addItem(FakePlexServer::movie(QStringLiteral("42"), QStringLiteral("Arrival")));
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  AppNavigator& navigator = AppNavigator::instance();
  // A stand-in page under the player's route name (the player needs a native player).
  navigator.registerRoute(Routes::kVideoPlayer, QStringLiteral("Item"), QStringLiteral("QtQuick"));
  navigator.registerRoute(QStringLiteral("/elsewhere"), QStringLiteral("Item"), QStringLiteral("QtQuick"));
  WatchTogetherProvider* provider = MainAppState::instance().watchTogetherProvider();
  QTRY_VERIFY(provider->onMediaSwitched && provider->onHostExitedPlayer);

  provider->callMediaSwitched(QStringLiteral("42"), QStringLiteral("srv-gone"), QStringLiteral("Arrival"));
  QTRY_VERIFY(logged(QStringLiteral("WatchTogether: Server srv-gone not available")));
  provider->callMediaSwitched(QStringLiteral("99"), QStringLiteral("srv-living"), QStringLiteral("Missing"));
  QTRY_VERIFY(!living_.requestsTo(QStringLiteral("/library/metadata/99")).isEmpty());
  provider->callMediaSwitched(QStringLiteral("42"), QStringLiteral("srv-living"), QStringLiteral("Arrival"));
  QTRY_COMPARE(navigator.currentRouteName(), Routes::kVideoPlayer);
  QCOMPARE(navigator.depth(), 2);  // the missing item opened nothing
  const QVariantMap arguments = navigator.currentRoute()->arguments();
  QCOMPARE(arguments.value("metadata").value<PlexMetadata>().ratingKey, QStringLiteral("42"));
  QCOMPARE(arguments.value("metadata").value<PlexMetadata>().serverId, std::optional<QString>(QStringLiteral("srv-living")));
  QCOMPARE(arguments.value("selectedMediaIndex").toInt(), 0);
  QCOMPARE(arguments.value("isOffline").toBool(), false);

  navigator.pushNamedFromQml(QStringLiteral("/elsewhere"));
  provider->callHostExitedPlayer();
  QCOMPARE(navigator.depth(), 3);  // the top page is not the player
  navigator.pop();
  provider->callHostExitedPlayer();
  QCOMPARE(navigator.depth(), 1);
  provider->callHostExitedPlayer();  // the main screen itself is never popped
  QCOMPARE(navigator.currentRouteName(), QStringLiteral("/main"));

  provider->onHostExitedPlayer = nullptr;
  provider->callHostExitedPlayer();
  QVERIFY(logged(QStringLiteral("WatchTogether: onHostExitedPlayer callback not set!")));
  navigator.registerRoute(Routes::kVideoPlayer, QStringLiteral("VideoPlayerScreen"));
}

// Without side navigation: a bottom bar under the content picks the tabs; no rail, no back
// handling (back leaves nothing) and the page may be popped. The Libraries tab follows the
// layout: its app bar shows the library picker (with the rail again, the chips).
void TestShellApp::bottomBarWithoutSideNavigation() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  serveTwoLibraries();
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  auto* state = qobject_cast<MainScreenState*>(main->property("state").value<QObject*>());
  QVERIFY(main->property("refusesPop").toBool());
  QVERIFY(!findItem(main, QStringLiteral("bottomNavigationBar"))->isVisible());
  state->setUsesSideNavigation(false);
  QQuickItem* bar = findItem(main, QStringLiteral("bottomNavigationBar"));
  QVERIFY(bar->isVisible());
  QVERIFY(!findItem(main, QStringLiteral("railScope"))->isVisible());
  QVERIFY(!main->property("refusesPop").toBool());
  QQuickItem* content = findItem(main, QStringLiteral("contentScope"));
  QTRY_COMPARE(content->x(), 0.0);
  QCOMPARE(content->y() + content->height(), bar->y());
  QQuickItem* search = findItem(bar, QStringLiteral("bottomTab_search"));
  QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                    search->mapToScene(QPointF(search->width() / 2, search->height() / 2)).toPoint());
  QCOMPARE(state->currentIndex(), 2);
  QVERIFY(!state->isSidebarFocused());
  CloseCatcher catcher;
  view_->installEventFilter(&catcher);
  content->forceActiveFocus();
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QCOMPARE(catcher.closes, 0);
  QVERIFY(!state->isSidebarFocused());
  view_->removeEventFilter(&catcher);
  theme()->setAnimated(false);
  wait(MainAppState::instance().themeProvider()->setThemeMode(ThemeMode::light));
  shoot(QStringLiteral("main_bottom_bar_light"));
  QQuickItem* libraries = findItem(bar, QStringLiteral("bottomTab_libraries"));
  QVERIFY(libraries);
  QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                    libraries->mapToScene(QPointF(libraries->width() / 2, libraries->height() / 2)).toPoint());
  QQuickItem* picker = nullptr;
  QTRY_VERIFY((picker = findItem(main, QStringLiteral("libraryPicker"))) && picker->isVisible());
  // The face names the selected library (the stored choice may be either, from a test before).
  QObject* librariesState = findItem(main, QStringLiteral("librariesScreen"))->property("controller").value<QObject*>();
  QTRY_COMPARE(findItem(picker, QStringLiteral("libraryPickerTitle"))->property("text").toString(),
               librariesState->property("selectedLibraryGlobalKey").toString() == QLatin1String("srv-living:2")
                   ? QStringLiteral("Shows")
                   : QStringLiteral("Movies"));
  QVERIFY(!findItem(picker, QStringLiteral("libraryPickerServer"))->isVisible());  // one server
  shoot(QStringLiteral("main_bottom_bar_libraries_light"));
  state->setUsesSideNavigation(true);
  QTRY_VERIFY(!picker->isVisible());
  QVERIFY(findItem(main, QStringLiteral("tabChip_0"))->isVisible());
}

void TestShellApp::mainScreenSizes_data() {
  QTest::addColumn<ThemeMode>("mode");
  QTest::addColumn<QSize>("size");
  QTest::newRow("light_1280x720") << ThemeMode::light << QSize(1280, 720);
  QTest::newRow("dark_1280x720") << ThemeMode::dark << QSize(1280, 720);
  QTest::newRow("light_1920x1080") << ThemeMode::light << QSize(1920, 1080);
  QTest::newRow("dark_1920x1080") << ThemeMode::dark << QSize(1920, 1080);
}

// The shell reached by keys at both window sizes: the rail opened on a library, then a tab.
void TestShellApp::mainScreenSizes() {
  QFETCH(ThemeMode, mode);
  QFETCH(QSize, size);
  const QString tag = QString::fromLatin1(QTest::currentDataTag());
  theme()->setAnimated(false);
  wait(MainAppState::instance().themeProvider()->setThemeMode(mode));
  view_->resize(size);
  QTRY_COMPARE(root_->size(), QSizeF(size));
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  serveTwoLibraries();
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QObject* railState = findItem(main, "sideRail")->property("railState").value<QObject*>();
  QTRY_COMPARE(railState->property("libraries").toList().size(), 2);
  const auto step = [&](Qt::Key key, const QString& name) {
    QTest::keyClick(view_.get(), key);
    QTRY_VERIFY2(findItem(main, name) && findItem(main, name)->hasActiveFocus(),
                 qPrintable(name + QStringLiteral(", focus on ") +
                            (view_->activeFocusItem() ? view_->activeFocusItem()->objectName() : QString())));
  };
  const QString firstLibrary =
      railState->property("libraries").toList().first().toMap().value("key").toString();
  QTRY_VERIFY(findItem(main, QStringLiteral("contentScope"))->hasActiveFocus());
  step(Qt::Key_Escape, QStringLiteral("railItem_home"));
  // Straight on, while the rail and its library group are still opening.
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(findItem(main, QStringLiteral("railItem_libraries"))->hasActiveFocus());
  step(Qt::Key_Down, QStringLiteral("railLibrary_") + firstLibrary);
  QTRY_COMPARE(findItem(main, "sideRail")->width(), 220.0);
  shoot(QStringLiteral("main_rail_keys_") + tag);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  step(Qt::Key_Down, QStringLiteral("railItem_search"));
  step(Qt::Key_Down, QStringLiteral("railItem_downloads"));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QTRY_COMPARE(findItem(main, "sideRail")->width(), 80.0);
  QCOMPARE(main->property("state").value<QObject*>()->property("currentIndex").toInt(), 3);
  shoot(QStringLiteral("main_downloads_") + tag);
  view_->resize(1280, 720);
  QTRY_COMPARE(root_->size(), QSizeF(1280, 720));
}

// The rail opened by keys, its library group open, in German (long words) and Chinese (other
// glyphs), both themes and sizes: every entry shows its text in that language, whole.
void TestShellApp::railInEachLanguage() {
  const auto restore = qScopeGuard([this] {
    wait(LocaleSettings::instance().setLocale(AppLocale::en));
    wait(MainAppState::instance().themeProvider()->setThemeMode(ThemeMode::light));
    view_->resize(1280, 720);
  });
  theme()->setAnimated(false);
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  serveTwoLibraries();
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QQuickItem* rail = findItem(main, "sideRail");
  QObject* railState = rail->property("railState").value<QObject*>();
  QTRY_COMPARE(railState->property("libraries").toList().size(), 2);
  QTRY_VERIFY(findItem(main, QStringLiteral("contentScope"))->hasActiveFocus());
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QTRY_VERIFY(findItem(main, QStringLiteral("railItem_home"))->hasActiveFocus());
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(findItem(main, QStringLiteral("railItem_libraries"))->hasActiveFocus());
  QTRY_VERIFY(railState->property("librariesExpanded").toBool());
  QTRY_COMPARE(rail->width(), 220.0);

  for (const AppLocale locale : {AppLocale::de, AppLocale::zh}) {
    wait(LocaleSettings::instance().setLocale(locale));
    const QList<std::pair<const char*, QString>> entries{
        {"railItem_home", t().navigation().home()},
        {"railItem_libraries", t().navigation().libraries()},
        {"railItem_search", t().navigation().search()},
        {"railItem_downloads", t().navigation().downloads()},
        {"railItem_settings", t().navigation().settings()}};
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      wait(MainAppState::instance().themeProvider()->setThemeMode(mode));
      for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        view_->resize(size);
        QTRY_COMPARE(root_->size(), QSizeF(size));
        QTRY_COMPARE(rail->width(), 220.0);
        for (const auto& [name, text] : entries) {
          QQuickItem* entry = findItem(main, QString::fromLatin1(name));
          QVERIFY2(entry && entry->isVisible(), name);
          QCOMPARE(entry->property("label").toString(), text);
          QQuickItem* label = nullptr;
          for (QQuickItem* item : entry->findChildren<QQuickItem*>())
            if (item->property("truncated").isValid() && item->property("text").toString() == text) label = item;
          QVERIFY2(label, name);
          QVERIFY2(!label->property("truncated").toBool(), qPrintable(text));
        }
        shoot(QStringLiteral("main_rail_open_%1_%2_%3")
                  .arg(languageCode(locale), mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"))
                  .arg(size.width()));
      }
    }
  }
}

ThemeScope* TestShellApp::theme() const {
  return view_->engine()->singletonInstance<ThemeScope*>(qmlTypeId("Orbel", 1, 0, "Theme"));
}

void TestShellApp::shoot(const QString& name) {
  // Once the page transition is over (software GL draws slowly: frames, not the clock, drive
  // the animations).
  QTRY_VERIFY_WITH_TIMEOUT(!stack()->property("busy").toBool(), 10000);
  QVERIFY(settledPicture(view_.get()));  // the focus look and any fade
  const QImage image = view_->grabWindow();
  QVERIFY(!image.isNull());
  QVERIFY(image.save(kShots + u'/' + name + QStringLiteral(".png")));
}

void TestShellApp::screensInEachTheme_data() {
  QTest::addColumn<ThemeMode>("mode");
  QTest::addColumn<QRgb>("background");
  QTest::newRow("light") << ThemeMode::light << 0xFFF7F7F8u;
  QTest::newRow("dark") << ThemeMode::dark << 0xFF0E0F12u;
  QTest::newRow("oled") << ThemeMode::oled << 0xFF000000u;
}

void TestShellApp::screensInEachTheme() {
  QFETCH(ThemeMode, mode);
  QFETCH(QRgb, background);
  const QString tag = QString::fromLatin1(QTest::currentDataTag());
  theme()->setAnimated(false);
  wait(MainAppState::instance().themeProvider()->setThemeMode(mode));
  QCOMPARE(theme()->background().rgba(), background);
  AppNavigator& navigator = AppNavigator::instance();

  // The first screen: the splash on black in every theme, held while the account service
  // takes its time.
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  account_.http().setDelay(std::chrono::milliseconds(3000));
  navigator.resetTo(AppNavigator::kFirstRoute);
  QTRY_VERIFY(!account_.requests().isEmpty());
  shoot(QStringLiteral("first_screen_") + tag);
  const QImage first = view_->grabWindow();
  QCOMPARE(first.pixel(5, 5) | 0xFF000000u, 0xFF000000u);
  QVERIFY(qGray(first.pixel(first.width() / 2 - 35, first.height() / 2 - 35)) > 150);  // the lit sphere
  account_.http().setDelay(std::chrono::milliseconds(0));

  // Where it leads, online.
  QTRY_COMPARE_WITH_TIMEOUT(navigator.currentRouteName(), QStringLiteral("/main"), 20000);
  shoot(QStringLiteral("main_online_") + tag);
  const QImage online = view_->grabWindow();
  QCOMPARE(online.pixel(online.width() - 5, online.height() / 2) | 0xFF000000u, background);

  // Offline, and the sign-in screen.
  QQuickItem* rail = findItem(currentPage(), QStringLiteral("sideRail"));
  QMetaObject::invokeMethod(currentPage()->property("state").value<QObject*>(), "focusSidebar");
  QTRY_COMPARE(rail->width(), 220.0);
  shoot(QStringLiteral("main_rail_open_") + tag);
  QMetaObject::invokeMethod(currentPage()->property("state").value<QObject*>(), "focusContent");
  QTRY_COMPARE(rail->width(), 80.0);
  navigator.resetTo(QStringLiteral("/main"), {{QStringLiteral("isOfflineMode"), true}});
  shoot(QStringLiteral("main_offline_") + tag);
  navigator.resetTo(QStringLiteral("/auth"));
  shoot(QStringLiteral("auth_") + tag);
  const QImage auth = view_->grabWindow();
  QCOMPARE(auth.pixel(5, 5) | 0xFF000000u, background);

  // The shared dialogs and a notice over the main screen.
  navigator.resetTo(QStringLiteral("/main"), {{QStringLiteral("isOfflineMode"), true}});
  QTRY_VERIFY_WITH_TIMEOUT(!stack()->property("busy").toBool(), 10000);
  showErrorSnackBar(currentPage(), t().errors().connectionFailed());
  std::optional<bool> deleted;
  auto confirming = [](QObject* context, std::optional<bool>& out) -> QCoro::Task<> {
    auto asking = showDeleteConfirmation(context, t().downloads().deleteDownload(),
                                         t().downloads().deleteConfirm(QStringLiteral("Arrival")));
    out = co_await asking;
  }(currentPage(), deleted);
  QTRY_VERIFY(dialogOpened(view_.get(), QStringLiteral("deleteButton")));
  shoot(QStringLiteral("delete_dialog_") + tag);
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QTRY_VERIFY(deleted.has_value());
  std::optional<std::optional<QString>> named;
  auto naming = [](QObject* context, std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
    auto asking = showTextInputDialog(context, QStringLiteral("New playlist"), QStringLiteral("Name"),
                                      QStringLiteral("My playlist"));
    out = co_await asking;
  }(currentPage(), named);
  QTRY_VERIFY(dialogOpened(view_.get(), QStringLiteral("textField")));
  QTRY_VERIFY(findItem(view_->contentItem(), QStringLiteral("textField"))->hasActiveFocus());
  shoot(QStringLiteral("text_dialog_") + tag);
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QTRY_VERIFY(named.has_value());
}

QTEST_MAIN(TestShellApp)
#include "test_shell_app.moc"
