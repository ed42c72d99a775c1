// The sign-in screen in a real window against the fake account service: both layouts, the QR
// code that decodes to the sign-in address, the browser path, the time-out, the retry that
// cancels the running attempt, and the failures that return to the start view.
#include "focus/input_mode_tracker.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "screens/auth_screen.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "services/data_aggregation_service.h"
#include "services/multi_server_manager.h"
#include "services/plex_auth_service.h"

#include "signin_test_util.h"
#include "wait_task.h"
#include "test_classes.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using testing_support::FakeAccountService;

namespace {

// Asks for the instance on each call, so no test holds on to a reference obtained in an earlier
// one.
StorageService& store() { return *wait(StorageService::getInstance()); }

// Receives the addresses the screen opens in the system browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  // Called by name: setUrlHandler is given the string "open", so this must stay a slot of that
  // name taking a QUrl.
  void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

// QTest runs init before and cleanup after each test and each data row, so every attempt starts
// with a new environment and PIN numbering from 1000. A test first prepares the fake account where
// it needs to, then opens the screen, clicks its buttons and follows the controller's currentView
// and errorText.
class TestAuthScreen : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void qrCodeInBothLayouts_data();
  void qrCodeInBothLayouts();
  void browserSignInTimesOut();
  void retryCancelsTheRunningAttempt();
  void accountWithoutServers_data();
  void accountWithoutServers();
  void pinCreationFails();
  void serverStepFailures_data();
  void serverStepFailures();

 private:
  AuthScreenController* openScreen(QSize size = QSize(1280, 720));
  QString pinPath(int index) const;
  std::unique_ptr<SigninEnv> env_;
  std::unique_ptr<QQuickView> view_;
  UrlCatcher urls_;
};

void TestAuthScreen::initTestCase() {
  // A plain Rectangle stands as the first route, so the stack's bottom page brings in no other
  // screen of the application.
  AppNavigator::instance().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"),
                                         QStringLiteral("QtQuick"));
  // Both schemes go to the catcher, so a sign-in page is recorded here instead of opening in the
  // machine's browser.
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls_, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls_, "open");
}

void TestAuthScreen::init() {
  env_ = std::make_unique<SigninEnv>();
  // The addresses come from the account just started, and must be in place before a test opens the
  // screen that uses them.
  PlexAuthEndpoints::setDefaults(
      {env_->account.accountApiBase(), env_->account.clientsApiBase(), env_->account.signInPageUrl()});
  env_->account.setResources(oneServerResources());
  // No PIN is claimed by default, so an attempt runs into its time-out unless the test claims one.
  env_->account.setPinClaim(0, QString());
  urls_.opened.clear();
}

void TestAuthScreen::cleanup() {
  // The view goes first, because its screen may still be polling the account and using the
  // storage. The user data is cleared next, while the environment still stands, and the endpoints
  // return to their defaults last.
  view_.reset();
  wait(store().clearUserData());
  env_.reset();
  PlexAuthEndpoints::setDefaults({});
}

// Returns null when the window is not exposed or no controller turns up in time, so callers verify
// the result before using it.
AuthScreenController* TestAuthScreen::openScreen(QSize size) {
  view_ = showView(kShellQml, size);
  if (!view_) return nullptr;
  // Works only after showView, because the shell attaches its stack to the navigator as it
  // completes.
  AppNavigator::instance().resetTo(QStringLiteral("/auth"));
  auto* controller = view_->rootObject()->findChild<AuthScreenController*>();
  if (!controller) {
    (void)QTest::qWaitFor(
        [&] { return (controller = view_->rootObject()->findChild<AuthScreenController*>()) != nullptr; },
        testing_support::scaledWaitMs(5000));
  }
  // A check every 40 ms and a limit of 400 ms leave room for about ten checks, so time-outs come
  // quickly. A test that needs a longer attempt sets its own timing before it clicks.
  if (controller) controller->setPinPollTiming(std::chrono::milliseconds(40), std::chrono::milliseconds(400));
  return controller;
}

// The index counts the PINs made in one test: 0 gives /api/v2/pins/1000, and the one made by a
// retry, index 1, gives /api/v2/pins/1001.
QString TestAuthScreen::pinPath(int index) const { return QStringLiteral("/api/v2/pins/%1").arg(1000 + index); }

void TestAuthScreen::qrCodeInBothLayouts_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("wide");
  QTest::addColumn<int>("qrSize");
  // 900 and 899 lie on either side of the width where the layout changes. The 1280 row also takes
  // the keyboard and dark theme steps.
  QTest::newRow("900: wide") << 900 << true << 300;
  QTest::newRow("899: narrow") << 899 << false << 200;
  QTest::newRow("1280: wide") << 1280 << true << 300;
}

void TestAuthScreen::qrCodeInBothLayouts() {
  QFETCH(int, width);
  QFETCH(bool, wide);
  QFETCH(int, qrSize);
  AuthScreenController* controller = openScreen(QSize(width, 720));
  QVERIFY(controller);
  // The code must stay on screen through every check below, however slow the machine.
  controller->setPinPollTiming(std::chrono::milliseconds(40), std::chrono::minutes(5));
  QQuickItem* screen = findInWindow(view_.get(), "authScreen");
  QCOMPARE(screen->property("wide").toBool(), wide);
  QTRY_VERIFY(findInWindow(view_.get(), "signInButton")->hasActiveFocus());
  if (width == 1280) {
    saveArtifact(view_.get(), QStringLiteral("auth_start"));
    // A keyboard user: Down moves to the second button, which shows the focus decoration.
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTRY_VERIFY(findInWindow(view_.get(), "qrButton")->hasActiveFocus());
    QVERIFY(settledPicture(view_.get()));
    saveArtifact(view_.get(), QStringLiteral("auth_start_keyboard"));
    // The tracker belongs to the application's shared state and would carry the key press's mode
    // into later steps and tests, so it is put back to pointer.
    MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  }

  // The waiting view's ring is drawn only once it shows (its arc is not even made before).
  QVERIFY(!findInWindow(view_.get(), "progressArc"));
  // The progress shows until the PIN exists, then the code.
  env_->account.http().setDelay(std::chrono::milliseconds(300));
  click(view_.get(), findInWindow(view_.get(), "qrButton"));
  // Compared without retrying: the click itself must switch the view. The 300 ms delay holds back
  // the PIN reply, which leaves time to check the ring before the code replaces it.
  QCOMPARE(controller->currentView(), QStringLiteral("waiting"));
  QVERIFY(findInWindow(view_.get(), "progress")->isVisible());
  QQuickItem* arc = findInWindow(view_.get(), "progressArc");
  QVERIFY(arc && arc->isVisible() && arc->width() > 0);
  QVERIFY(arc->property("running").toBool());
  env_->account.http().setDelay(std::chrono::milliseconds(0));
  QTRY_COMPARE(controller->currentView(), QStringLiteral("qr"));

  QQuickItem* qr = findInWindow(view_.get(), "qrCode");
  QCOMPARE(qr->width(), qreal(qrSize));
  const QString clientId = store().getClientIdentifier().value_or(QString());
  QVERIFY(!clientId.isEmpty());
  // Built from the stored client identifier and the first PIN's code, CODE1000. %5B and %5D are
  // the encoded square brackets, so the last key reads context[device][product].
  const QString expected = env_->account.signInPageUrl() + QStringLiteral("#?clientID=") + clientId +
                           QStringLiteral("&code=CODE1000&context%5Bdevice%5D%5Bproduct%5D=Orbel");
  QCOMPARE(controller->qrAddress(), expected);
  // Each try grabs a new picture, since the view can turn to "qr" before the code has been
  // painted.
  QTRY_COMPARE(decodeQr(grabItem(view_.get(), qr)), expected);
  saveArtifact(view_.get(),
               wide ? QStringLiteral("auth_qr_mode_%1").arg(width) : QStringLiteral("auth_qr_mode_narrow"));
  // In QR mode the address is only shown, not handed to the browser.
  QVERIFY(urls_.opened.isEmpty());

  if (width == 1280) {
    // The dark theme: the code still decodes on its white square.
    setThemeMode(view_.get(), QStringLiteral("dark"));
    QTRY_COMPARE(decodeQr(grabItem(view_.get(), qr)), expected);
    saveArtifact(view_.get(), QStringLiteral("auth_qr_mode_dark"));
    click(view_.get(), findInWindow(view_.get(), "qrRetryButton"));
    // The retry click puts the view back to "start" at once, so this waits for the new code and
    // cannot be met by the old one.
    QTRY_COMPARE(controller->currentView(), QStringLiteral("qr"));
    // The theme provider is shared by the whole executable, so later tests would otherwise run in
    // the dark.
    setThemeMode(view_.get(), QStringLiteral("light"));
  }
}

void TestAuthScreen::browserSignInTimesOut() {
  AuthScreenController* controller = openScreen();
  QVERIFY(controller);
  // A QR attempt that times out first.
  click(view_.get(), findInWindow(view_.get(), "qrButton"));
  QTRY_COMPARE(controller->currentView(), QStringLiteral("qr"));
  // Nobody claims the PIN, so the 400 ms limit brings the start view back.
  QTRY_COMPARE(controller->currentView(), QStringLiteral("start"));
  QCOMPARE(controller->errorText(), QStringLiteral("Authentication timed out. Please try again."));
  // The expired code is gone: the next QR attempt waits for its own PIN.
  QVERIFY(controller->qrAddress().isEmpty());
  env_->account.http().setDelay(std::chrono::milliseconds(300));
  click(view_.get(), findInWindow(view_.get(), "qrButton"));
  QCOMPARE(controller->currentView(), QStringLiteral("waiting"));
  env_->account.http().setDelay(std::chrono::milliseconds(0));
  QTRY_COMPARE(controller->currentView(), QStringLiteral("qr"));
  QTRY_COMPARE(controller->currentView(), QStringLiteral("start"));

  // Then the browser path: the sign-in page opens, no QR code shows.
  controller->setPinPollTiming(std::chrono::milliseconds(40), std::chrono::milliseconds(1500));
  // The 1500 ms limit set above leaves time to check focus and save a picture of the waiting view
  // before the attempt ends.
  click(view_.get(), findInWindow(view_.get(), "signInButton"));
  QTRY_COMPARE(urls_.opened.size(), 1);
  const QString clientId = store().getClientIdentifier().value_or(QString());
  // FullyEncoded keeps the brackets as %5B and %5D, as in the expected text. The code is CODE1002
  // because the two QR attempts above used 1000 and 1001.
  QCOMPARE(urls_.opened[0].toString(QUrl::FullyEncoded),
           env_->account.signInPageUrl() + QStringLiteral("#?clientID=") + clientId +
               QStringLiteral("&code=CODE1002&context%5Bdevice%5D%5Bproduct%5D=Orbel"));
  QCOMPARE(controller->currentView(), QStringLiteral("waiting"));
  QVERIFY(controller->errorText().isEmpty());
  QVERIFY(!findInWindow(view_.get(), "qrView")->isVisible());
  QTRY_VERIFY(findInWindow(view_.get(), "retryButton")->hasActiveFocus());
  saveArtifact(view_.get(), QStringLiteral("auth_code_mode"));

  QTRY_COMPARE(controller->currentView(), QStringLiteral("start"));
  QCOMPARE(controller->errorText(), QStringLiteral("Authentication timed out. Please try again."));
  QVERIFY(findInWindow(view_.get(), "errorText")->isVisible());
  // A timed-out attempt must leave no account token behind.
  QVERIFY(!store().getPlexToken());
  saveArtifact(view_.get(), QStringLiteral("auth_timed_out"));
}

void TestAuthScreen::retryCancelsTheRunningAttempt() {
  AuthScreenController* controller = openScreen();
  QVERIFY(controller);
  // With a minute's limit neither attempt can time out during the checks, so polling of the first
  // PIN can stop only through the retry.
  controller->setPinPollTiming(std::chrono::milliseconds(40), std::chrono::milliseconds(60000));
  click(view_.get(), findInWindow(view_.get(), "qrButton"));
  QTRY_COMPARE(controller->currentView(), QStringLiteral("qr"));
  const QString first = controller->qrAddress();
  // Two checks show that the first PIN is really being polled; without them, its silence later on
  // would prove nothing.
  QTRY_VERIFY(env_->account.requestsTo(pinPath(0)).size() >= 2);

  click(view_.get(), findInWindow(view_.get(), "qrRetryButton"));
  // The view passes through "start" within the click, while qrMode stays on so that the next
  // attempt shows a code again.
  QCOMPARE(controller->currentView(), QStringLiteral("start"));
  QVERIFY(controller->qrMode());
  QTRY_COMPARE(controller->currentView(), QStringLiteral("qr"));
  QVERIFY(first != controller->qrAddress());
  // The old PIN is no longer checked: the new one is checked three times more, on the same
  // cadence the old one would keep, and the old one not once meanwhile.
  QTRY_VERIFY(env_->account.requestsTo(pinPath(1)).size() >= 2);
  // Counted only after the new PIN has been checked twice, so a request for the old one still
  // under way at the click is already included.
  const qsizetype oldChecks = env_->account.requestsTo(pinPath(0)).size();
  const qsizetype newChecks = env_->account.requestsTo(pinPath(1)).size();
  // Three more checks at 40 ms take about 120 ms, in which a surviving poll of the old PIN would
  // have shown up.
  QTRY_VERIFY(env_->account.requestsTo(pinPath(1)).size() >= newChecks + 3);
  QCOMPARE(env_->account.requestsTo(pinPath(0)).size(), oldChecks);
  // Claimed, the new PIN signs in.
  env_->account.claimPin(1001, QStringLiteral("token-of-the-new-pin"));
  QTRY_COMPARE(store().getPlexToken(), std::optional<QString>("token-of-the-new-pin"));
}

void TestAuthScreen::accountWithoutServers_data() {
  QTest::addColumn<bool>("withNames");
  QTest::addColumn<QString>("message");
  QTest::newRow("user name and e-mail") << true << "No servers found for alice (alice@example.com)";
  // With both values empty only the fixed text is left: two spaces, one from each side of the
  // missing name, and empty brackets.
  QTest::newRow("neither sent") << false << "No servers found for  ()";
}

// The PIN is claimed and the account is valid, but its resource list is empty. That ends the
// sign-in and removes the token too, unlike the failures in serverStepFailures, which keep it.
void TestAuthScreen::accountWithoutServers() {
  QFETCH(bool, withNames);
  QFETCH(QString, message);
  // Must come before the click, as the message is made from the user the service reports.
  if (!withNames) env_->account.setUser({{"id", 1}, {"uuid", "admin-uuid"}});
  env_->account.setResources(nlohmann::json::array());
  env_->account.setPinClaim(1, env_->account.accountToken());
  AuthScreenController* controller = openScreen();
  QVERIFY(controller);
  click(view_.get(), findInWindow(view_.get(), "signInButton"));
  QTRY_COMPARE(controller->errorText(), message);
  QCOMPARE(controller->currentView(), QStringLiteral("start"));
  // Every credential is gone, the account token included.
  QVERIFY(!store().getPlexToken());
  QVERIFY(!store().getServersListJson());
}

void TestAuthScreen::pinCreationFails() {
  AuthScreenController* controller = openScreen();
  QVERIFY(controller);
  // Set once the screen is open, so the error meets the PIN request and not the opening of the
  // page.
  env_->account.answerAll(500);
  click(view_.get(), findInWindow(view_.get(), "qrButton"));
  QTRY_COMPARE(controller->currentView(), QStringLiteral("start"));
  // The human text, never the failure's class name.
  QCOMPARE(controller->errorText(),
             QStringLiteral("Authentication failed: The server ran into a problem. Please try again in a moment."));
  QVERIFY(!store().getPlexToken());
  // Either QR mode has been left or it holds no address; both mean that no code is offered.
  QVERIFY(!controller->qrMode() || controller->qrAddress().isEmpty());
}

void TestAuthScreen::serverStepFailures_data() {
  QTest::addColumn<bool>("malformed");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("serversSaved");
  // Here the list can be read and is saved even though connecting then fails; in the malformed row
  // no valid server is left to save.
  QTest::newRow("no server connects")
      << false << "Failed to connect to any servers. Please check your network and try again." << true;
  QTest::newRow("every server entry malformed") << true << "Failed to load servers: No valid servers found." << false;
}

void TestAuthScreen::serverStepFailures() {
  QFETCH(bool, malformed);
  QFETCH(QString, message);
  QFETCH(bool, serversSaved);
  // A server whose only address refuses connections, or entries that cannot be read.
  nlohmann::json resources = nlohmann::json::array({FakeAccountService::serverResource(
      QStringLiteral("Gone"), QStringLiteral("server-9"), QStringLiteral("server-token"),
      nlohmann::json::array({FakeAccountService::connection(QStringLiteral("http"), QStringLiteral("127.0.0.1"), 9,
                                                            QStringLiteral("http://127.0.0.1:9"), true)}))});
  // A string where a list of connections belongs makes the only entry unreadable, so the step
  // fails before any connection is tried.
  if (malformed) resources[0]["connections"] = "none";
  env_->account.setResources(resources);
  env_->account.setPinClaim(1, env_->account.accountToken());

  MultiServerManager manager;
  // Two seconds for connecting stay well below the 15 seconds allowed for the error text further
  // down.
  manager.setConnectLimit(std::chrono::milliseconds(2000));
  DataAggregationService aggregation(&manager);
  MultiServerProvider multiServer(&manager, &aggregation);
  LibrariesProvider libraries;
  AuthScreenController* controller = openScreen();
  QVERIFY(controller);
  // The holders are handed over before the click, so the server step that follows the sign-in
  // works with this test's manager.
  controller->setServerHolders(&libraries, &multiServer);
  click(view_.get(), findInWindow(view_.get(), "signInButton"));
  QTRY_VERIFY_WITH_TIMEOUT(!controller->errorText().isEmpty(), 15000);
  // Only the beginning is compared, so the text may go on with details of the failure.
  QVERIFY2(controller->errorText().startsWith(message), qPrintable(controller->errorText()));
  QCOMPARE(controller->currentView(), QStringLiteral("start"));
  // The token stays, so the next start goes through the stored-server path.
  QCOMPARE(store().getPlexToken(), std::optional<QString>(env_->account.accountToken()));
  QCOMPARE(store().getServersListJson().has_value(), serversSaved);
  // The failure must not navigate: the user stays on the sign-in page and can try again.
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/auth"));
  manager.dispose();
}

// The returned status is combined into the executable's exit code by main, so a failure here fails
// the whole run.
int runAuthScreenTests(int argc, char** argv) {
  TestAuthScreen test;
  return test_classes::run(test, argc, argv);
}

#include "test_auth_screen.moc"
