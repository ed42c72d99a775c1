// The account service client against a loopback fake: PIN sign-in and polling, the
// sign-in address, the server list with its malformed entries, the user, profile and home
// reads, the user switch query, and the time-outs.
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

#include "account_test_env.h"
#include "fake_account_service.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "models/plex_home.h"
#include "models/plex_user_profile.h"
#include "models/user_switch_response.h"
#include "services/plex_auth_service.h"
#include "services/plex_client.h"
#include "services/plex_http_client.h"
#include "wait_task.h"
#include "test_classes.h"

using json = nlohmann::json;
using testing_support::FakeAccountService;

namespace {
// The request's headers of the service's own making, in the order sent.
QList<QPair<QByteArray, QByteArray>> plexHeaders(const testing_support::HttpRequest& request) {
  // Headers that the HTTP layer adds, such as Host, are left out, so the tests can compare the
  // rest as an exact list. An additional or missing identification header then fails the
  // comparison, as does a different order.
  QList<QPair<QByteArray, QByteArray>> out;
  for (const auto& header : request.headerList)
    if (header.first == "Accept" || header.first.startsWith("X-Plex-")) out << header;
  return out;
}

// Runs the callable and hands back what it threw, or null when it ended normally. Callers rethrow
// the result where they catch the expected type and can look at its fields; another type passes
// that catch and ends the test.
template <class F>
std::exception_ptr failureOf(F&& run) {
  try {
    run();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}
}  // namespace

class TestPlexAuthService : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void pinCreatedAndPolledToItsToken();
  void pollStopsOnCancelAndReturnsAFirstToken();
  void pollGivesUpAfterItsLimit();
  void checkPinFailuresCountAsNotYet();
  void signInAddressCarriesItsParametersInTheFragment();
  void serversReadFromResources_data();
  void serversReadFromResources();
  void remoteHttpsConnectionGetsNoPlainTwin();
  void refusedAndMisshapenAnswersRaise();
  void userProfileAndHome();
  void switchQuery();
  void silentServiceTimesOut();
  void createKeepsOneClientIdentifier();

 private:
  std::unique_ptr<PlexAuthService> service();

  // Made anew for every test and data row, so PIN numbers, recorded requests and forced answers
  // don't carry over.
  std::unique_ptr<FakeAccountService> fake_;
};

// Points a client at the running fake, so the fake must have been started before its addresses are
// read. Polls come every 20 ms and give up after 5 s, which keeps tests on the real clock short.
std::unique_ptr<PlexAuthService> TestPlexAuthService::service() {
  auto s = std::make_unique<PlexAuthService>(
      QStringLiteral("client-1"),
      PlexAuthEndpoints{fake_->accountApiBase(), fake_->clientsApiBase(), fake_->signInPageUrl()});
  s->setPinPollTiming(std::chrono::milliseconds(20), std::chrono::milliseconds(5000));
  return s;
}

void TestPlexAuthService::init() {
  fake_ = std::make_unique<FakeAccountService>();
  QVERIFY(fake_->start());
}

void TestPlexAuthService::cleanup() { fake_.reset(); }

void TestPlexAuthService::pinCreatedAndPolledToItsToken() {
  // The token is handed out at the third check, so two polls must come back empty and be followed
  // by another.
  fake_->setPinClaim(3, QStringLiteral("fresh-token"));
  auto s = service();
  const json pin = wait(s->createPin());
  QVERIFY(pin["id"].is_number_integer());
  QCOMPARE(QString::fromStdString(pin["code"].get<std::string>()), QStringLiteral("CODE1000"));

  const auto created = fake_->requestsTo(QStringLiteral("/api/v2/pins"));
  QCOMPARE(created.size(), 1);
  QCOMPARE(created[0].method, QByteArray("POST"));
  QCOMPARE(created[0].target, QByteArray("/api/v2/pins?strong=true"));
  // The comparison covers the full list, so it also shows that no token header is sent: creating a
  // PIN happens before anyone is signed in.
  QCOMPARE(plexHeaders(created[0]),
           (QList<QPair<QByteArray, QByteArray>>{
               {"Accept", "application/json"}, {"X-Plex-Product", "Orbel"}, {"X-Plex-Client-Identifier", "client-1"}}));

  // The callback answers whether the user has cancelled; here it never does, so only the token can
  // end the poll before its limit.
  const auto token = wait(s->pollPinUntilClaimed(pin["id"].get<qint64>(), [] { return false; }));
  QCOMPARE(token, std::optional<QString>(QStringLiteral("fresh-token")));
  // Exactly three requests: two without a token and the one that brought it. A fourth would mean
  // that polling went on after success.
  QCOMPARE(fake_->requestsTo(QStringLiteral("/api/v2/pins/1000")).size(), 3);
}

void TestPlexAuthService::pollStopsOnCancelAndReturnsAFirstToken() {
  auto s = service();
  const qint64 id = wait(s->createPin())["id"].get<qint64>();
  // Drops the request that created the PIN, so what is counted afterwards is polling alone.
  fake_->clearRequests();
  // Cancellation is tested before the first check, so a poll that is already cancelled sends
  // nothing and ends without a token.
  QCOMPARE(wait(s->pollPinUntilClaimed(id, [] { return true; })), std::optional<QString>());
  QVERIFY(fake_->requests().isEmpty());

  // Claimed at the first check (the default): one request, no pause.
  QCOMPARE(wait(s->pollPinUntilClaimed(id, [] { return false; })), std::optional<QString>("account-token"));
  QCOMPARE(fake_->requests().size(), 1);

  // Cancelled after the first unclaimed check: the poll ends at the next test.
  fake_->setPinClaim(0, QString());
  const qint64 unclaimed = wait(s->createPin())["id"].get<qint64>();
  fake_->clearRequests();
  int asked = 0;
  // The callback counts its own calls: the first gives 1 > 1, false, so one check goes out; the
  // second gives 2 > 1, true, and the poll ends before a second request.
  QCOMPARE(wait(s->pollPinUntilClaimed(unclaimed, [&asked] { return ++asked > 1; })), std::optional<QString>());
  QCOMPARE(fake_->requests().size(), 1);
}

void TestPlexAuthService::pollGivesUpAfterItsLimit() {
  fake_->setPinClaim(0, QString());
  auto s = service();
  testing_support::ManualClock clock;
  // Replaces the timing from service() with 50 ms steps and a 400 ms limit on the manual clock,
  // which makes the number of checks exact: 400 / 50 = 8.
  s->setPinPollTiming(std::chrono::milliseconds(50), std::chrono::milliseconds(400), &clock);
  const qint64 id = wait(s->createPin())["id"].get<qint64>();
  const QString path = QStringLiteral("/api/v2/pins/%1").arg(id);
  // Started without waiting for its end, because the poll can only finish when the loop below
  // moves the clock.
  auto polling = startTask(s->pollPinUntilClaimed(id, [] { return false; }));
  // A check at 0, 50, ..., 350 ms; at 400 ms the limit is reached.
  for (int checks = 1; checks <= 8; ++checks) {
    QTRY_COMPARE(fake_->requestsTo(path).size(), checks);
    // The clock may move only once the poll has set its pause timer. Moving it earlier would leave
    // that timer counting from the new time, and the steps would no longer match the checks.
    QTRY_COMPARE(clock.activeTimers(), 1);  // pausing
    QVERIFY(!polling->done);
    clock.advance(std::chrono::milliseconds(50));
  }
  QTRY_VERIFY(polling->done);
  QVERIFY(polling->ok());
  QCOMPARE(*polling->value, std::optional<QString>());
  // The eighth advance goes from 350 to 400 ms and ends the poll without a ninth request, so
  // reaching the limit counts as past it.
  QCOMPARE(fake_->requestsTo(path).size(), 8);
}

void TestPlexAuthService::checkPinFailuresCountAsNotYet() {
  auto s = service();
  QCOMPARE(wait(s->checkPin(99)), std::optional<QString>());  // unknown PIN: 404
  fake_->answerAll(500);
  QCOMPARE(wait(s->checkPin(1000)), std::optional<QString>());
  // Ends the forced 500, so that the routes set below are answered again.
  fake_->answerAll(0);
  // The answer is valid JSON but the token is a number. It must not be turned into the text "12"
  // and taken for a sign-in.
  fake_->http().route("GET", "/api/v2/pins/7", testing_support::HttpResponse::json(R"({"authToken": 12})"));
  QCOMPARE(wait(s->checkPin(7)), std::optional<QString>());
  // A list where an object is expected must not raise either, or one odd answer would end the
  // whole poll.
  fake_->http().route("GET", "/api/v2/pins/8", testing_support::HttpResponse::json(R"([1, 2])"));
  QCOMPARE(wait(s->checkPin(8)), std::optional<QString>());
  // The last case fails before there is any answer. It gives the same empty result as a bad status
  // or body, so a poll survives a short loss of connection.
  fake_->refuse();
  QCOMPARE(wait(s->checkPin(1000)), std::optional<QString>());
}

void TestPlexAuthService::signInAddressCarriesItsParametersInTheFragment() {
  // Built directly, not through service(), so that the default sign-in address is what gets
  // tested.
  PlexAuthService s(QStringLiteral("id with space/é"), PlexAuthEndpoints{});
  // The space becomes %20, the slash %2F and é its two UTF-8 bytes, %C3%A9, while !()*'~ stay as
  // they are. As the parameters stand behind the #, a browser keeps them to itself and doesn't
  // send them to the web server.
  QCOMPARE(s.getAuthUrl(QStringLiteral("AB!(c)*'~")),
           QStringLiteral("https://app.plex.tv/auth#?clientID=id%20with%20space%2F%C3%A9&code=AB!(c)*'~"
                          "&context%5Bdevice%5D%5Bproduct%5D=Orbel"));
}

void TestPlexAuthService::serversReadFromResources_data() {
  QTest::addColumn<QByteArray>("resources");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("failure");
  // What the log says of each skipped entry: the field at fault, never a value.
  QTest::addColumn<QStringList>("warnings");
  // The one complete entry with a local https address; the plain-HTTP twin checked later comes
  // from it.
  const QByteArray good =
      R"({"name": "Den", "provides": "server", "clientIdentifier": "s1", "accessToken": "t1",
          "connections": [{"protocol": "https", "address": "192.168.1.10", "port": 32400, "local": true,
                           "uri": "https://192-168-1-10.h.plex.direct:32400"}]})";
  const QByteArray player = R"({"name": "TV", "provides": "player", "clientIdentifier": "p1"})";
  const QByteArray noToken =
      R"({"name": "Bad", "provides": "server", "clientIdentifier": "b1",
          "connections": [{"protocol": "http", "address": "10.0.0.1", "port": 1, "uri": "http://10.0.0.1:1"}]})";
  // The entry has a token, but its only connection lacks address, port and uri. With no usable
  // connection left, the whole server is skipped.
  const QByteArray noConnections =
      R"({"name": "Bad2", "provides": "server", "clientIdentifier": "b2", "accessToken": "x",
          "connections": [{"protocol": "http"}]})";
  // A date that can't be read costs only the date: the server is kept and lastSeenAt stays empty.
  const QByteArray badDate =
      R"({"name": "Attic", "provides": "server", "clientIdentifier": "s2", "accessToken": "t2", "lastSeenAt": "soon",
          "connections": [{"protocol": "http", "address": "10.0.0.2", "port": 32400, "uri": "http://10.0.0.2:32400"}]})";
  // A wrong type in "owned" does cost the whole entry, unlike the bad date above. The token has a
  // telling value so that the test can search the log for it.
  const QByteArray ownedAsText =
      R"({"name": "Loft", "provides": "server", "clientIdentifier": "b3", "accessToken": "secret-t3", "owned": "yes",
          "connections": [{"protocol": "http", "address": "10.0.0.3", "port": 1, "uri": "http://10.0.0.3:1"}]})";
  QTest::newRow("players only") << "[" + player + "]" << QStringList() << QString() << QStringList();
  QTest::newRow("empty") << QByteArray("[]") << QStringList() << QString() << QStringList();
  // Of the five server entries two survive, in the order of the answer. The player is filtered out
  // without a warning, since it isn't malformed.
  QTest::newRow("valid beside malformed")
      << "[" + noToken + "," + good + "," + player + "," + noConnections + "," + badDate + "," + ownedAsText + "]"
      << QStringList{"Den", "Attic"} << QString()
      << QStringList{"Skipped an unreadable server entry: \"accessToken\"",
                     "Skipped an unreadable server entry: \"connections\"",
                     "Skipped an unreadable server entry: account record: \"owned\" must be a boolean"};
  // The message counts 3: the entry without a token twice and the one without connections once.
  // The player isn't counted. Raising instead of returning an empty list lets a caller tell
  // unreadable servers from having none.
  QTest::newRow("all malformed") << "[" + noToken + "," + noConnections + "," + noToken + "," + player + "]"
                                 << QStringList()
                                 << QStringLiteral("No valid servers found. All 3 server(s) have malformed data.")
                                 << QStringList{"\"accessToken\"", "\"connections\""};
  // A bare number has no "provides" to filter by, so it counts as one malformed server.
  QTest::newRow("an entry that is not an object")
      << QByteArray("[5]") << QStringList()
      << QStringLiteral("No valid servers found. All 1 server(s) have malformed data.")
      << QStringList{"Skipped an unreadable server entry: account record: expected a JSON object, got number"};
}

void TestPlexAuthService::serversReadFromResources() {
  QFETCH(QByteArray, resources);
  QFETCH(QStringList, names);
  QFETCH(QString, failure);
  QFETCH(QStringList, warnings);
  // The log is shared by the whole program, so a warning left by an earlier row could otherwise
  // satisfy this one.
  MemoryLogOutput::clearLogs();
  fake_->setResources(json::parse(resources.constData()));
  auto s = service();
  QList<PlexServer> servers;
  // The failure is caught and kept, so that the checks of the log and the request run for good and
  // bad rows alike.
  const auto error = failureOf([&] { servers = wait(s->fetchServers(QStringLiteral("account-token"))); });
  for (const QString& warning : warnings) QVERIFY2(logged(warning), qPrintable(warning));
  QVERIFY(!logged(QStringLiteral("secret-t3")));
  const auto requests = fake_->requestsTo(QStringLiteral("/clients/api/v2/resources"));
  QCOMPARE(requests.size(), 1);
  QCOMPARE(requests[0].target,
           QByteArray("/clients/api/v2/resources?includeHttps=1&includeRelay=1&includeIPv6=1"));
  QCOMPARE(requests[0].header("X-Plex-Token"), QByteArray("account-token"));
  // Rows that expect a failure end inside this block; the code after it may rely on a list having
  // been read.
  if (!failure.isEmpty()) {
    QVERIFY(error);
    try {
      std::rethrow_exception(error);
    } catch (const ServerParsingException& e) {
      QCOMPARE(e.message(), failure);
    }
    return;
  }
  QVERIFY(!error);
  QStringList read;
  for (const PlexServer& server : servers) read << server.name;
  QCOMPARE(read, names);
  // Only the row with mixed entries has Den first, and there Attic is known to be second, which
  // makes the look at index 1 valid.
  if (!servers.isEmpty() && servers[0].name == u"Den") {
    // The local https address is followed by its plain-HTTP twin.
    QCOMPARE(servers[0].connections.size(), 2);
    QCOMPARE(servers[0].connections[1].protocol, QStringLiteral("http"));
    // Only the scheme differs from the original; host and port 32400 are carried over.
    QCOMPARE(servers[0].connections[1].uri, QStringLiteral("http://192-168-1-10.h.plex.direct:32400"));
    QVERIFY(!servers[1].lastSeenAt);
  }
}

void TestPlexAuthService::remoteHttpsConnectionGetsNoPlainTwin() {
  // A plain-HTTP twin would carry the server's token in the clear across the internet.
  const PlexServer server = PlexServer::fromJson(json::parse(R"({
      "name": "Far", "clientIdentifier": "f", "accessToken": "t", "connections": [
        {"protocol": "https", "address": "203.0.113.5", "port": 32400, "uri": "https://203-0-113-5.h.plex.direct:32400"},
        {"protocol": "https", "address": "10.0.0.9", "port": 443, "uri": "https://relay.h.plex.direct:443",
         "local": true, "relay": true},
        {"protocol": "https", "address": "192.168.1.10", "port": 32400, "local": true,
         "uri": "https://192-168-1-10.h.plex.direct:32400"}]})"));
  // Three connections go in and four come out. The first gets no twin because it isn't local, the
  // second because it is a relay, although it is marked local and has a private address. Only the
  // third qualifies, and its twin stands at index 3.
  QCOMPARE(server.connections.size(), 4);
  QCOMPARE(server.connections[3].uri, QStringLiteral("http://192-168-1-10.h.plex.direct:32400"));
  // The given connections keep their places and stay https; a twin is added and never replaces its
  // source.
  for (int i = 0; i < 3; ++i) QCOMPARE(server.connections[i].protocol, QStringLiteral("https"));
}

void TestPlexAuthService::refusedAndMisshapenAnswersRaise() {
  auto s = service();
  // A rejected token: the failure carries the answer with its status and body.
  auto error = failureOf([&] { wait(s->fetchServers(QStringLiteral("wrong"))); });
  try {
    std::rethrow_exception(error);
  } catch (const PlexHttpException& e) {
    QCOMPARE(e.statusCode(), std::optional<int>(401));
    QVERIFY(e.response());
    // Reads into the parsed body, so callers can tell errors apart by the service's own code and
    // not only by the status.
    QCOMPARE(e.response()->data()["errors"][0]["code"].get<int>(), 1001);
  }
  // The request succeeds but the body is an object instead of a list. That is reported as
  // PlexResponseError, so a misshapen answer can be told from a refused one.
  fake_->setResources(json::object());
  error = failureOf([&] { wait(s->fetchServers(QStringLiteral("account-token"))); });
  QVERIFY_THROWS_EXCEPTION(PlexResponseError, std::rethrow_exception(error));
  fake_->answerAll(503);
  // Creating a PIN raises on a server error, whereas checkPin takes one as "not yet". Without a
  // PIN there is nothing to poll, so the caller has to learn of it.
  error = failureOf([&] { wait(s->createPin()); });
  QVERIFY_THROWS_EXCEPTION(PlexHttpException, std::rethrow_exception(error));
}

void TestPlexAuthService::userProfileAndHome() {
  auto s = service();
  const json user = wait(s->getUserInfo(QStringLiteral("account-token")));
  QCOMPARE(QString::fromStdString(user["username"].get<std::string>()), QStringLiteral("alice"));
  QCOMPARE(fake_->requestsTo(QStringLiteral("/api/v2/user")).size(), 1);
  // The account data and the profile come from paths that both end in /user but belong to
  // different bases. The request counts make sure that neither call goes to the other's address.
  const PlexUserProfile profile = wait(s->getUserProfile(QStringLiteral("account-token")));
  QCOMPARE(profile.defaultAudioLanguage, std::optional<QString>("en"));
  QCOMPARE(fake_->requestsTo(QStringLiteral("/clients/api/v2/user")).size(), 1);
  const PlexHome home = wait(s->getHomeUsers(QStringLiteral("account-token")));
  QCOMPARE(home.users.size(), 2);
  QCOMPARE(home.adminUser()->uuid, QStringLiteral("admin-uuid"));
  const auto request = fake_->requestsTo(QStringLiteral("/clients/api/v2/home/users")).value(0);
  // The same three headers as for creating a PIN, now followed by the token of the signed-in
  // account.
  QCOMPARE(plexHeaders(request),
           (QList<QPair<QByteArray, QByteArray>>{{"Accept", "application/json"},
                                                 {"X-Plex-Product", "Orbel"},
                                                 {"X-Plex-Client-Identifier", "client-1"},
                                                 {"X-Plex-Token", "account-token"}}));
}

void TestPlexAuthService::switchQuery() {
  // The PIN begins with zeros, so it only works if it is handled as text throughout; as a number
  // it would be sent as 42.
  fake_->addSwitchableUser(QStringLiteral("kid-uuid"), QStringLiteral("0042"), QStringLiteral("kid-token"));
  fake_->addSwitchableUser(QStringLiteral("guest-uuid"), QString(), QStringLiteral("guest-token"));
  auto s = service();
  const UserSwitchResponse guest = wait(s->switchToUser(QStringLiteral("guest-uuid"), QStringLiteral("account-token")));
  QCOMPARE(guest.authToken, QStringLiteral("guest-token"));
  const auto plain = fake_->requestsTo(QStringLiteral("/clients/api/v2/home/users/guest-uuid/switch")).value(0);
  QCOMPARE(plain.method, QByteArray("POST"));
  // Without a PIN the parameter is left out altogether and not sent empty.
  QVERIFY(!plain.query().hasQueryItem(QStringLiteral("pin")));
  QVERIFY(plain.header("X-Plex-Token").isEmpty());  // identification travels in the query
  QCOMPARE(plain.header("Accept"), QByteArray("application/json"));
  // The POST has no body, and it states this length explicitly.
  QCOMPARE(plain.header("Content-Length"), QByteArray("0"));
  const QList<QPair<QString, QString>> items = plain.query().queryItems();
  QStringList keys;
  for (const auto& item : items) keys << item.first;
  // The order is part of the check. The optional PIN comes after these keys, which is why the
  // second request can be tested by the end of its target.
  QCOMPARE(keys, (QStringList{"includeSubscriptions", "includeProviders", "includeSettings", "includeSharedSettings",
                              "X-Plex-Product", "X-Plex-Version", "X-Plex-Client-Identifier", "X-Plex-Platform",
                              "X-Plex-Platform-Version", "X-Plex-Token", "X-Plex-Language"}));
  QCOMPARE(plain.query().queryItemValue("X-Plex-Token"), QStringLiteral("account-token"));

  const UserSwitchResponse kid =
      wait(s->switchToUser(QStringLiteral("kid-uuid"), QStringLiteral("account-token"), QStringLiteral("0042")));
  QCOMPARE(kid.authToken, QStringLiteral("kid-token"));
  const auto withPin = fake_->requestsTo(QStringLiteral("/clients/api/v2/home/users/kid-uuid/switch")).value(0);
  QVERIFY(withPin.target.endsWith("&pin=0042"));

  // A wrong PIN: 403 with the service's error list in the failure's answer.
  const auto error = failureOf(
      [&] { wait(s->switchToUser(QStringLiteral("kid-uuid"), QStringLiteral("account-token"), QStringLiteral("1"))); });
  // The refusal reaches the caller with status and error code intact, so a wrong PIN can be told
  // from other failures and asked for again.
  try {
    std::rethrow_exception(error);
  } catch (const PlexHttpException& e) {
    QCOMPARE(e.statusCode(), std::optional<int>(403));
    QCOMPARE(e.response()->data()["errors"][0]["code"].get<int>(), 1041);
  }
}

void TestPlexAuthService::silentServiceTimesOut() {
  // The fake takes the connection but doesn't answer, so it is the receive limit that must run out
  // and not the connect limit.
  fake_->http().setMode(testing_support::FakeHttpServer::Mode::Stall);
  auto s = service();
  // Both limits are cut to 300 ms. The bound of 5 s below leaves room for a slow machine, yet is
  // far under the default of 30 s, so it shows that the shortened value was used.
  s->setTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
  QElapsedTimer timer;
  timer.start();
  const auto error = failureOf([&] { wait(s->fetchServers(QStringLiteral("account-token"))); });
  QVERIFY(timer.elapsed() < 5000);
  try {
    std::rethrow_exception(error);
  } catch (const PlexHttpException& e) {
    QCOMPARE(e.kind(), PlexHttpFailureKind::receiveTimeout);
  }
  // The defaults are checked by value, since waiting for them would hold up the run.
  QCOMPARE(PlexAuthService::connectTimeout, std::chrono::milliseconds(10000));
  QCOMPARE(PlexAuthService::receiveTimeout, std::chrono::milliseconds(30000));
}

void TestPlexAuthService::createKeepsOneClientIdentifier() {
  // This class has no storage fixture, so the test brings its own. It starts empty, which the next
  // line confirms.
  AccountTestEnv env;
  QVERIFY(!env.storage->getClientIdentifier());
  // With nothing stored, create makes a new UUID and saves it before it returns the service.
  const auto first = wait(PlexAuthService::create(PlexAuthEndpoints{}, env.storage.get()));
  QVERIFY(!QUuid::fromString(first->clientIdentifier()).isNull());
  QCOMPARE(env.storage->getClientIdentifier(), std::optional<QString>(first->clientIdentifier()));
  // The second service finds the stored identifier and takes it over. If it made a new one, the
  // account service would see another device after each start.
  const auto second = wait(PlexAuthService::create(PlexAuthEndpoints{}, env.storage.get()));
  QCOMPARE(second->clientIdentifier(), first->clientIdentifier());
}

int runPlexAuthServiceTests(int argc, char** argv) {
  TestPlexAuthService test;
  return test_classes::run(test, argc, argv);
}

#include "test_plex_auth_service.moc"
