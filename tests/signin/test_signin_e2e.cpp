// The whole way in through the real application module under X: the fake account service
// hands out a PIN, the sign-in screen (by keys and gamepad A) shows a QR code that decodes to
// the sign-in address, the PIN is claimed after a few polls, the account's server is saved and
// connected and the main screen opens online; then a switch to a protected home user through
// the PIN dialog (one refused PIN first), after which the home holds the focus, and sign-out by
// keys, after which the sign-in button holds the keys with its focus shown.
#include "focus/back_key.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "providers/server_state_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/user_profile_provider.h"
#include "screens/auth_screen.h"
#include "services/connectivity_monitor.h"
#include "services/plex_auth_service.h"
#include "services/storage_service.h"

#include "fake_plex_server.h"
#include "signin_test_util.h"
#include "wait_task.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using testing_support::FakeAccountService;
using testing_support::FakePlexServer;

namespace {
// Every wait ends on what it waits for; the bound only stops a broken run, and is wide enough
// for a sanitizer build on a busy machine.
constexpr int kWait = 60000;
}  // namespace

class TestSigninEndToEnd : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  // One path, as a user takes it: each step needs the account the one before left.
  void signInSwitchUserThenSignOut();

 private:
  void signInWithTheQrCode();
  void switchToAProtectedHomeUser();
  void signOutClearsTheAccount();
  // An item of the page on top (a page on its way out may still be in the window).
  QQuickItem* page(const QString& name) {
    QQuickItem* current = AppNavigator::instance().currentPage();
    QQuickItem* found = current ? findItem(current, name) : nullptr;
    return found ? found : findInWindow(&view_, name);
  }
  // Waits until the navigator's stack has finished its transition.
  bool settled() {
    QQuickItem* stack = findInWindow(&view_, QStringLiteral("navigatorStack"));
    return QTest::qWaitFor([stack] { return stack && !stack->property("busy").toBool(); },
                           testing_support::scaledWaitMs(kWait));
  }
  FakeAccountService account_;
  FakePlexServer server_{QStringLiteral("server-token")};
  QQuickView view_;
  int invalidations_ = 0;
};

void TestSigninEndToEnd::initTestCase() {
  // The servers are loopback fakes: online whatever the machine's own network state.
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  QVERIFY(account_.start());
  QVERIFY(server_.start());
  server_.setMachineIdentifier(QStringLiteral("server-1"));
  account_.setHomeUsers(threeUserHome());
  const nlohmann::json resources = nlohmann::json::array({FakeAccountService::serverResource(
      QStringLiteral("Living Room"), QStringLiteral("server-1"), QStringLiteral("server-token"),
      nlohmann::json::array({FakeAccountService::connection(QStringLiteral("http"), QStringLiteral("127.0.0.1"),
                                                            server_.port(), server_.baseUrl(), true)}))});
  account_.setResources(resources);
  account_.addSwitchableUser(QStringLiteral("kid-uuid"), QStringLiteral("0042"), QStringLiteral("kid-token"));
  account_.setResourcesFor(QStringLiteral("kid-token"), resources);
  // Claimed at the third check.
  account_.setPinClaim(3, account_.accountToken());
  PlexAuthEndpoints::setDefaults({account_.accountApiBase(), account_.clientsApiBase(), account_.signInPageUrl()});

  view_.engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  view_.setResizeMode(QQuickView::SizeRootObjectToView);
  QQmlComponent component(view_.engine());
  component.setData("import Orbel\nMain {}\n", QUrl::fromLocalFile(QStringLiteral(ORBEL_BIN_DIR "/data/main.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  QVERIFY2(root, qPrintable(component.errorString()));
  view_.setContent(QUrl(), &component, root);
  view_.resize(1280, 720);
  view_.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view_));
  QTRY_VERIFY_WITH_TIMEOUT(AppStartup::instance().rootStarted(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(AppNavigator::instance().depth() > 0, kWait);
  // Nothing is stored: the first screen sends the user to sign in.
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/auth"), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(page("authScreen"), kWait);
  QVERIFY(settled());
}

void TestSigninEndToEnd::signInWithTheQrCode() {
  auto* controller = page("authScreen")->findChild<AuthScreenController*>();
  QVERIFY(controller);

  // By keys, as a remote or a gamepad would: down to "Show QR Code", gamepad A presses it.
  QTRY_VERIFY_WITH_TIMEOUT(page("signInButton")->hasActiveFocus(), kWait);
  QTest::keyClick(&view_, Qt::Key_Down);
  QTRY_VERIFY_WITH_TIMEOUT(page("qrButton")->hasActiveFocus(), kWait);
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent a(type, LogicalKeys::gameButtonA, Qt::NoModifier);
    QCoreApplication::sendEvent(&view_, &a);
  }
  QTRY_COMPARE_WITH_TIMEOUT(controller->currentView(), QStringLiteral("qr"), kWait);

  StorageService& store = *wait(StorageService::getInstance());
  const QString clientId = store.getClientIdentifier().value_or(QString());
  QVERIFY(!clientId.isEmpty());
  const QString address = account_.signInPageUrl() + QStringLiteral("#?clientID=") + clientId +
                          QStringLiteral("&code=CODE1000&context%5Bdevice%5D%5Bproduct%5D=Orbel");
  // The code is drawn in a frame still to come.
  QTRY_COMPARE_WITH_TIMEOUT(decodeQr(grabItem(&view_, page("qrCode"))), address, kWait);
  saveArtifact(&view_, QStringLiteral("e2e_auth_qr_mode"));

  // Claimed at the third check; then the server is saved and connected and the shell opens.
  QTRY_VERIFY_WITH_TIMEOUT(AppNavigator::instance().currentRouteName() == QLatin1String("/main") ||
                               !controller->errorText().isEmpty(),
                           30000);
  QCOMPARE(account_.requestsTo(QStringLiteral("/api/v2/pins/1000")).size(), 3);
  QCOMPARE(store.getPlexToken(), std::optional<QString>(account_.accountToken()));
  QVERIFY2(controller->errorText().isEmpty(), qPrintable(controller->errorText()));
  QTRY_VERIFY_WITH_TIMEOUT(page("mainScreen"), kWait);
  QCOMPARE(page("mainScreen")->property("isOfflineMode").toBool(), false);
  QVERIFY(page("mainScreen")->property("client").value<QObject*>());
  QVERIFY(store.getServersListJson().value_or(QString()).contains(QStringLiteral("server-1")));
  QCOMPARE(MainAppState::instance().multiServerProvider()->onlineServerIds(), QStringList{QStringLiteral("server-1")});
  // The home users were loaded before the shell opened.
  UserProfileProvider& profiles = *MainAppState::instance().userProfileProvider();
  QVERIFY(profiles.isInitialized());
  QCOMPARE(profiles.currentUserUuid(), QStringLiteral("admin-uuid"));
  QVERIFY(settled());
  saveArtifact(&view_, QStringLiteral("e2e_main_online"));
}

void TestSigninEndToEnd::switchToAProtectedHomeUser() {
  UserProfileProvider& profiles = *MainAppState::instance().userProfileProvider();
  // The shell set its invalidation once the home users were loaded; counted here.
  QTRY_VERIFY_WITH_TIMEOUT(profiles.dataInvalidationCallback(), kWait);
  const UserProfileProvider::DataInvalidationCallback shell = profiles.dataInvalidationCallback();
  profiles.setDataInvalidationCallback([this, shell](QList<PlexServer> servers) -> QCoro::Task<> {
    ++invalidations_;
    auto running = shell(servers);
    co_await running;
  });
  QSignalSpy serverState(MainAppState::instance().serverStateProvider(), &ServerStateProvider::changed);
  AppNavigator::instance().pushNamed(QStringLiteral("/profiles"));
  QTRY_VERIFY_WITH_TIMEOUT(page("profileTile_1"), kWait);
  QVERIFY(settled());
  saveArtifact(&view_, QStringLiteral("e2e_profile_screen"));

  click(&view_, page("profileTile_1"));
  QTRY_VERIFY_WITH_TIMEOUT(page("pinField") && page("pinField")->hasActiveFocus(), kWait);
  typeText(&view_, QStringLiteral("1111"));
  QTest::keyClick(&view_, Qt::Key_Return);
  // The dialog opened again (the refused one may still be on its way out): its own field.
  QQuickItem* error = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((error = findInWindow(&view_, "pinError")) && error->isVisible(), kWait);
  QCOMPARE(error->property("text").toString(), QStringLiteral("Invalid PIN"));
  QQuickItem* field = findItem(error->parentItem(), "pinField");
  QVERIFY(field);
  QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWait);
  typeText(&view_, QStringLiteral("0042"));
  QTest::keyClick(&view_, Qt::Key_Return);

  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/main"), kWait);
  StorageService& store = *wait(StorageService::getInstance());
  QCOMPARE(store.getPlexToken(), std::optional<QString>("kid-token"));
  QCOMPARE(store.getCurrentUserUUID(), std::optional<QString>("kid-uuid"));
  QCOMPARE(profiles.currentUserUuid(), QStringLiteral("kid-uuid"));
  QCOMPARE(invalidations_, 1);
  // The shell reconnected to the new user's servers and told every server-bound view.
  QCOMPARE(serverState.count(), 1);
  QCOMPARE(MainAppState::instance().multiServerProvider()->onlineServerIds(), QStringList{QStringLiteral("server-1")});
  QCOMPARE(account_.requestsTo(QStringLiteral("/clients/api/v2/home/users/kid-uuid/switch")).size(), 2);
  // The shell went offline and back on the way (the switch drops every server first): the focus
  // stays in the content, on the rebuilt home, and the first key finds its place there (with no
  // carousel and no row, the app bar).
  QTRY_VERIFY_WITH_TIMEOUT(page("homeScreen") && page("homeScreen")->hasActiveFocus(), kWait);
  QTest::keyClick(&view_, Qt::Key_Down);
  QTRY_VERIFY_WITH_TIMEOUT(page("homeRefreshButton")->hasActiveFocus(), kWait);
}

void TestSigninEndToEnd::signOutClearsTheAccount() {
  StorageService& store = *wait(StorageService::getInstance());
  wait(store.saveHiddenLibraries({QStringLiteral("server-1:1")}));
  UserProfileProvider& profiles = *MainAppState::instance().userProfileProvider();
  // By keys from the refresh button: right twice to the avatar, select opens the account menu,
  // down to Logout, select; right to the dialog's Logout, select.
  QVERIFY(page("homeRefreshButton")->hasActiveFocus());
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right}) QTest::keyClick(&view_, key);
  QTRY_VERIFY_WITH_TIMEOUT(page("homeUserButton")->hasActiveFocus(), kWait);
  QTest::keyClick(&view_, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(page("switchProfileItem") && page("switchProfileItem")->hasActiveFocus(), kWait);
  QTest::keyClick(&view_, Qt::Key_Down);
  QTRY_VERIFY_WITH_TIMEOUT(page("logoutItem")->hasActiveFocus(), kWait);
  QTest::keyClick(&view_, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(page("logoutButton") && page("cancelButton")->hasActiveFocus(), kWait);
  // The dialog, opened by keys, shows the focus on the answer it gave the keys to.
  QVERIFY(page("cancelButton")->property("showFocus").toBool());
  QTest::keyClick(&view_, Qt::Key_Right);
  QTRY_VERIFY_WITH_TIMEOUT(page("logoutButton")->hasActiveFocus(), kWait);
  QTest::keyClick(&view_, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().currentRouteName(), QStringLiteral("/auth"), kWait);
  QVERIFY(settled());
  // The sign-in screen, entered by keys, shows its first button focused before any other key:
  // the keys stay there once the dialog and the home have gone.
  QTRY_VERIFY_WITH_TIMEOUT(!findInWindow(&view_, "logoutButton"), kWait);
  QQuickItem* signIn = page("signInButton");
  QVERIFY(signIn);
  const auto focusChain = [this] {
    QStringList chain;
    for (QQuickItem* at = view_.activeFocusItem(); at; at = at->parentItem())
      chain << (at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : at->objectName());
    return chain.join(QStringLiteral(" < "));
  };
  QTRY_VERIFY2_WITH_TIMEOUT(signIn->hasActiveFocus(), qPrintable(focusChain()), kWait);
  QVERIFY(signIn->property("showFocus").toBool());
  // Its ring, faded in.
  QQuickItem* ring = nullptr;
  for (QQuickItem* candidate : signIn->findChildren<QQuickItem*>())
    if (candidate->property("shown").isValid()) ring = candidate;
  QVERIFY(ring);
  QTRY_COMPARE(ring->opacity(), 1.0);
  saveArtifact(&view_, QStringLiteral("e2e_signed_out_by_keys"));
  QVERIFY(!store.getPlexToken());
  QVERIFY(!store.getServersListJson());
  QVERIFY(store.getHiddenLibraries().isEmpty());
  QVERIFY(!store.getCurrentUserUUID());
  QVERIFY(!profiles.home());
  QVERIFY(!profiles.dataInvalidationCallback());
}

void TestSigninEndToEnd::signInSwitchUserThenSignOut() {
  signInWithTheQrCode();
  if (QTest::currentTestFailed()) return;
  switchToAProtectedHomeUser();
  if (QTest::currentTestFailed()) return;
  signOutClearsTheAccount();
}

QTEST_MAIN(TestSigninEndToEnd)
#include "test_signin_e2e.moc"
