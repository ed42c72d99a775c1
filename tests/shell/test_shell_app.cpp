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
#include "theme/theme_scope.h"
#include "i18n/translations.h"
#include "log_test_util.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "utils/snackbar_helper.h"

#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "wait_task.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include "screens/main_screen.h"

#include <QQuickView>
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
  void connectionBannerAndReconnect();

  void screensInEachTheme_data();
  void screensInEachTheme();

 private:
  StorageService& storage() const { return *wait(StorageService::getInstance()); }
  void storeAccount(const nlohmann::json& resources);
  // Shows the first screen again and waits until it has replaced itself.
  QString startFromTheFirstScreen();
  QQuickItem* stack() const { return findItem(root_, QStringLiteral("navigatorStack")); }
  QQuickItem* currentPage() const { return AppNavigator::instance().currentPage(); }
  ThemeScope* theme() const;
  void shoot(const QString& name);

  FakeAccountService account_;
  FakePlexServer living_;
  FakePlexServer gone_;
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

QString TestShellApp::startFromTheFirstScreen() {
  AppNavigator& navigator = AppNavigator::instance();
  navigator.resetTo(AppNavigator::kFirstRoute);
  if (!QTest::qWaitFor([&] { return navigator.currentRouteName() != AppNavigator::kFirstRoute; }, 30000))
    return QString();
  if (!QTest::qWaitFor([&] { return !stack()->property("busy").toBool(); }, 10000)) return QString();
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
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QQuickItem* main = currentPage();
  QCOMPARE(main->property("isOfflineMode").toBool(), false);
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
  wait(MainAppState::instance().multiServerProvider()->reconnectWithServers({PlexServer::fromJson(living)},
                                                                            storage().getClientIdentifier()));
  QTRY_COMPARE(state->property("isOfflineMode").toBool(), false);
  QCOMPARE(state->property("tabs").toList().size(), 5);
  QCOMPARE(state->property("serverName").toString(), QStringLiteral("Living Room"));
  QTRY_VERIFY(MainAppState::instance().userProfileProvider()->dataInvalidationCallback());
}

void TestShellApp::rejectedTokenGoesToSignIn() {
  storeAccount(nlohmann::json::array({resourceFor("Living Room", "srv-living", living_.port())}));
  account_.setAccountToken(QStringLiteral("a-newer-token"));  // the stored one is refused with 401
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/auth"));
  QVERIFY(logged(QStringLiteral("Plex token is invalid, redirecting to auth screen")));
  // The saved servers are not tried.
  QVERIFY(living_.requests().isEmpty());
}

void TestShellApp::noNetworkStartsOfflineWithoutAskingAnyone() {
  storeAccount(nlohmann::json::array(
      {resourceFor("Living Room", "srv-living", living_.port()), resourceFor("Attic", "srv-gone", gone_.port())}));
  // A real kind listed with "none" still means no network.
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("wifi"), QStringLiteral("none")});
  QCOMPARE(startFromTheFirstScreen(), QStringLiteral("/main"));
  QCOMPARE(currentPage()->property("isOfflineMode").toBool(), true);
  QVERIFY(account_.requests().isEmpty());
  QVERIFY(living_.requests().isEmpty());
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
  FakePlexServer marker;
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
  QTRY_VERIFY(focused("contentScope"));
  QVERIFY(!state->property("isSidebarFocused").toBool());

  // Holding back does nothing until it is released; then focus goes to the rail, on Home.
  QTest::keyPress(view_.get(), Qt::Key_Escape);
  QVERIFY(!state->property("isSidebarFocused").toBool());
  QTest::keyRelease(view_.get(), Qt::Key_Escape);
  QVERIFY(state->property("isSidebarFocused").toBool());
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
  for (const auto& [item, index] : tabs) {
    key(Qt::Key_Down);
    QTRY_VERIFY2(focused(item), item);
    key(Qt::Key_Return);
    QCOMPARE(state->property("currentIndex").toInt(), index);
    QTRY_VERIFY(focused("contentScope"));
    QVERIFY(findItem(main, QStringLiteral("tab_") + state->property("currentTabId").toString())->property("item").value<QObject*>());
    key(Qt::Key_Escape);
    QTRY_VERIFY2(focused(item), item);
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
  if (state->isOfflineMode()) QSKIP("losing the last server switches to the offline tab set");
  QVERIFY(state->showConnectionBanner());
  QTRY_VERIFY(findItem(main, "connectionBanner")->isVisible());
  QCOMPARE(state->bannerText(), QStringLiteral("Connection to server lost"));
  // Dismissed, it comes back at the next report that still finds no server.
  state->dismissBanner();
  QVERIFY(!state->showConnectionBanner());
  state->handleServerStatusChanged();
  QVERIFY(state->showConnectionBanner());
  // Reconnect asks the servers again; the server answers, the banner goes.
  living_.clearRequests();
  state->attemptReconnect();
  QVERIFY(state->isReconnecting());
  QCOMPARE(state->bannerText(), QStringLiteral("Reconnecting to server..."));
  QTRY_VERIFY(!state->isReconnecting());
  QVERIFY(!living_.requests().isEmpty());
  QVERIFY(!state->showConnectionBanner());
}

ThemeScope* TestShellApp::theme() const {
  return view_->engine()->singletonInstance<ThemeScope*>(qmlTypeId("Orbel", 1, 0, "Theme"));
}

void TestShellApp::shoot(const QString& name) {
  // Once the page transition is over (software GL draws slowly: frames, not the clock, drive
  // the animations).
  QTRY_VERIFY_WITH_TIMEOUT(!stack()->property("busy").toBool(), 10000);
  QTest::qWait(100);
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
