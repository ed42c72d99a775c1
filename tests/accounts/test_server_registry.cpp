// The stored server list and its refresh from a fake account service: unreadable data,
// the answers that keep or replace the list, the results the first screen acts on, and the
// update check.
#include <QTest>
#include <nlohmann/json.hpp>

#include "account_test_env.h"
#include "fake_account_service.h"
#include "services/server_registry.h"
#include "log_test_util.h"
#include "utils/app_logger.h"
#include "test_classes.h"

using json = nlohmann::json;
using testing_support::FakeAccountService;

namespace {

// The token is derived from the id, so id "s1" carries "tok-s1" and entries with different ids
// also differ in their tokens. The single connection is complete, which lets the entry pass the
// strict reading of PlexServer::fromJson.
json resource(const QString& name, const QString& id) {
  return FakeAccountService::serverResource(
      name, id, "tok-" + id,
      json::array({FakeAccountService::connection("http", "192.168.1.2", 32400, "http://192.168.1.2:32400", true)}));
}

QStringList namesOf(const QList<PlexServer>& servers) {
  QStringList names;
  for (const PlexServer& server : servers) names << server.name;
  return names;
}

}  // namespace

// QTest calls init before and cleanup after each test function and each data row, so no stored
// list, token or recorded request carries over from one case to the next.
class TestServerRegistry : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void storedListReadsWholeOrNotAtAll();
  void refreshResults_data();
  void refreshResults();
  void refreshReplacesTheListAndNamesNewServers();
  void updateCheckReportsNothing();

 private:
  // Members are destroyed in reverse order of declaration. The registry therefore goes before the
  // environment whose storage it was given, the same order that cleanup uses.
  std::unique_ptr<AccountTestEnv> env_;
  std::unique_ptr<FakeAccountService> fake_;
  std::unique_ptr<ServerRegistry> registry_;
};

// The order matters: the registry takes a raw storage pointer from the environment and addresses
// from the fake, so both must exist, and the fake must be started, before the registry is built.
void TestServerRegistry::init() {
  env_ = std::make_unique<AccountTestEnv>();
  fake_ = std::make_unique<FakeAccountService>();
  QVERIFY(fake_->start());
  registry_ = std::make_unique<ServerRegistry>(
      env_->storage.get(), PlexAuthEndpoints{fake_->accountApiBase(), fake_->clientsApiBase(), fake_->signInPageUrl()});
  // The log memory is shared by the whole process. Clearing it last keeps lines from earlier tests
  // and from this set-up out of the later logged() checks.
  MemoryLogOutput::clearLogs();
}

// The registry is dropped first because it was built on a storage pointer that the environment
// owns. Resetting an empty pointer does nothing, so this also works when init stopped early.
void TestServerRegistry::cleanup() {
  registry_.reset();
  fake_.reset();
  env_.reset();
}

void TestServerRegistry::storedListReadsWholeOrNotAtAll() {
  QVERIFY(registry_->getServers().isEmpty());
  const PlexServer den = PlexServer::fromJson(resource("Den", "s1"));
  wait(registry_->saveServers({den, PlexServer::fromJson(resource("Attic", "s2"))}));
  QCOMPARE(namesOf(registry_->getServers()), (QStringList{"Den", "Attic"}));
  // Comparing the whole record shows that the token and the connections come back from storage
  // too, not just the name.
  QCOMPARE(registry_->getServers().first(), den);

  // One malformed server empties the whole list.
  wait(env_->storage->saveServersListJson(QString::fromStdString(
      json::array({den.toJson(), json{{"name", "Broken"}}}).dump())));
  QVERIFY(registry_->getServers().isEmpty());
  QVERIFY(logged("Failed to load servers from storage"));
  // Text that is no JSON and JSON that is an object instead of a list both give an empty list. The
  // caller sees no exception in either case.
  wait(env_->storage->saveServersListJson("not json"));
  QVERIFY(registry_->getServers().isEmpty());
  wait(env_->storage->saveServersListJson("{}"));
  QVERIFY(registry_->getServers().isEmpty());
}

// A status of 0 leaves the fake's normal answer in place: the row "no server listed" uses it and
// succeeds. Other values are sent as the HTTP status.
void TestServerRegistry::refreshResults_data() {
  QTest::addColumn<bool>("withToken");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("resources");
  QTest::addColumn<ServerRefreshResult>("expected");
  QTest::newRow("no token") << false << 0 << QByteArray("[]") << ServerRefreshResult::noToken;
  // An empty list is a valid answer and counts as success, yet the stored server stays. A caller
  // can't conclude from success that the list was replaced.
  QTest::newRow("no server listed") << true << 0 << QByteArray("[]") << ServerRefreshResult::success;
  QTest::newRow("token rejected") << true << 401 << QByteArray("[]") << ServerRefreshResult::authError;
  QTest::newRow("service failing") << true << 500 << QByteArray("[]") << ServerRefreshResult::networkError;
  // Of the statuses tried here only 401 asks for a new sign-in. A 403 is reported like a 500, as a
  // network error.
  QTest::newRow("forbidden") << true << 403 << QByteArray("[]") << ServerRefreshResult::networkError;
  // Both entries claim to be servers but lack an identifier, a token and connections. An answer
  // with entries of which none can be read is a failure, unlike the empty list above.
  QTest::newRow("every entry malformed")
      << true << 0 << QByteArray(R"([{"provides": "server", "name": "x"}, {"provides": "server"}])")
      << ServerRefreshResult::networkError;
}

void TestServerRegistry::refreshResults() {
  QFETCH(bool, withToken);
  QFETCH(int, status);
  QFETCH(QByteArray, resources);
  QFETCH(ServerRefreshResult, expected);
  const PlexServer stored = PlexServer::fromJson(resource("Stored", "s0"));
  // One server is stored beforehand so that each row can show whether the refresh left the list
  // alone.
  wait(registry_->saveServers({stored}));
  if (withToken) wait(env_->storage->savePlexToken(fake_->accountToken()));
  fake_->setResources(json::parse(resources.constData()));
  fake_->answerAll(status);
  QCOMPARE(wait(registry_->refreshServersFromApi()), expected);
  QCOMPARE(registry_->getServers(), QList<PlexServer>{stored});  // kept in every case here
  // Without a token the registry must decide by itself, before anything is sent to the service.
  if (!withToken) QVERIFY(fake_->requests().isEmpty());
}

void TestServerRegistry::refreshReplacesTheListAndNamesNewServers() {
  wait(registry_->saveServers({PlexServer::fromJson(resource("Gone", "s0")), PlexServer::fromJson(resource("Den", "s1"))}));
  wait(env_->storage->savePlexToken(fake_->accountToken()));
  // The answer drops "Gone", repeats "Den" and adds "New", so one refresh covers removal, keeping
  // and discovery.
  fake_->setResources(json::array({resource("Den", "s1"), resource("New", "s2")}));
  QCOMPARE(wait(registry_->refreshServersFromApi()), ServerRefreshResult::success);
  QCOMPARE(namesOf(registry_->getServers()), (QStringList{"Den", "New"}));
  QVERIFY(logged("Discovered new server: New"));
  // Den was already stored, so it must not be announced again.
  QVERIFY(!logged("Discovered new server: Den"));
  // The refresh made the installation's client identifier.
  QVERIFY(env_->storage->getClientIdentifier());
}

void TestServerRegistry::updateCheckReportsNothing() {
  QVERIFY(!wait(UpdateService::checkForUpdatesOnStartup()));
  // The skipped version goes into the preferences passed in, and the next line reads it back by
  // its literal key. Renaming that key would lose the choice already stored by users.
  wait(UpdateService::skipVersion("2.0.0", env_->prefs.get()));
  QCOMPARE(env_->prefs->getString("update_skipped_version"), std::optional<QString>("2.0.0"));
}

int runServerRegistryTests(int argc, char** argv) {
  TestServerRegistry test;
  return test_classes::run(test, argc, argv);
}

#include "test_server_registry.moc"
