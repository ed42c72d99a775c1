// The credentials and server-list store against the real gnome-keyring on the private
// session bus, over a real INI file: saves, reads after a restart, clears, the home
// copy's expiry, the per-library view state and the log redaction it feeds.
#include "models/plex_server.h"
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "utils/log_redaction.h"

#include "wait_task.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>
#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

// A server list of ten servers with four addresses each: about 7 KB of JSON.
QString bigServerList() {
  ordered_json list = ordered_json::array();
  for (int i = 0; i < 10; ++i) {
    PlexServer server;
    server.name = QStringLiteral("Server %1").arg(i);
    // Pads the hexadecimal digit on the left with 'a' to 40 characters, so server 9 gets 39 times
    // 'a' followed by 9.
    server.clientIdentifier = QStringLiteral("%1").arg(i, 40, 16, QChar('a'));
    // The shared start "access-token-" is what credentialsSurviveARestart looks for in the
    // preferences file, so one search covers the tokens of the whole list.
    server.accessToken = QStringLiteral("access-token-%1-").arg(i) + QString(20, QChar('x'));
    for (int c = 0; c < 2; ++c) {
      PlexConnection https;
      https.protocol = "https";
      https.address = QStringLiteral("192.168.%1.%2").arg(i).arg(c + 10);
      https.port = 32400;
      https.uri = QStringLiteral("https://192-168-%1-%2.%3.plex.direct:32400").arg(i).arg(c + 10).arg(server.clientIdentifier);
      https.local = c == 0;
      server.connections.append(https);
    }
    list.push_back(server.toJson());
  }
  // Compact text without line breaks. The restart test compares it character for character, so the
  // store must hand it back unchanged and not as re-serialised JSON.
  return QString::fromStdString(list.dump());
}
}  // namespace

// Qt Test calls init() before and cleanup() after each test slot, so a test starts with an empty
// folder, preferences object and keyring service. A test plays a restart by calling makeStore()
// again: the new store shares service_ and prefs_ with store_ but has to load the credentials from
// the keyring itself. makeStore() stands outside the slots section so that Qt Test does not run it
// as a test.
class TestStorage : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void credentialsSurviveARestart();
  void clearCredentialsEmptiesEverything();
  void homeUsersCacheExpiry();
  void libraryViewState();
  void libraryFiltersFallBack();
  void clearLibraryPreferencesKeepsOthers();
  void clearUserDataRemovesBoth();
  void storedAddressesAndTokensAreRedacted();
  void oneInitialisedInstance();

 private:
  std::unique_ptr<StorageService> makeStore();

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<PreferencesStore> prefs_;
  QString service_;
  std::unique_ptr<StorageService> store_;
};

std::unique_ptr<StorageService> TestStorage::makeStore() {
  auto store = std::make_unique<StorageService>(std::make_unique<CredentialStore>(service_));
  // The store gets a plain pointer, so prefs_ keeps ownership and has to outlive it. Waiting here
  // lets tests use the synchronous getters straight after makeStore().
  wait(store->initializeWith(prefs_.get()));
  return store;
}

void TestStorage::init() {
  // The tracked values are static and outlive a test. They are cleared before makeStore(), because
  // loading a store registers values again.
  LogRedactionManager::clearTrackedValues();
  dir_ = std::make_unique<QTemporaryDir>();
  prefs_ = std::make_unique<PreferencesStore>(dir_->filePath("preferences.ini"));
  // A keyring service of its own per test, so tests never see each other's entries.
  service_ = QStringLiteral("orbel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  store_ = makeStore();
  // A session-only store would pass the plain save and read checks and fail later in the restart
  // checks, so the missing keyring is reported here, before the test body runs.
  QVERIFY2(!store_->credentials().isSessionOnly(), "the test keyring is not reachable");
}

void TestStorage::cleanup() {
  // Keyring entries are not part of the temporary folder and would stay behind on the bus, so they
  // are removed through the store while it still exists.
  if (store_) wait(store_->clearCredentials());
  // Released in the reverse of the order in init(): the store refers to the preferences, and the
  // preferences file lies in the folder.
  store_.reset();
  prefs_.reset();
  dir_.reset();
}

void TestStorage::credentialsSurviveARestart() {
  QVERIFY(!store_->getPlexToken());
  QVERIFY(!store_->getServersListJson());
  const QString servers = bigServerList();
  // Guards the test data: with a short list the comparison after the restart would say nothing
  // about long secrets.
  QVERIFY(servers.size() > 5000);
  wait(store_->savePlexToken("account-token-123"));
  wait(store_->saveServersListJson(servers));
  wait(store_->saveClientIdentifier("client-1"));
  wait(store_->saveCurrentUserUUID("uuid-1"));
  QCOMPARE(store_->getPlexToken(), std::optional<QString>("account-token-123"));

  // Nothing secret reaches the preferences file.
  QFile file(prefs_->filePath());
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray ini = file.readAll();
  QVERIFY(!ini.contains("account-token-123"));
  QVERIFY(!ini.contains("access-token-"));

  // A new store over the same keyring and file reads everything back whole.
  const auto restarted = makeStore();
  QCOMPARE(restarted->getPlexToken(), std::optional<QString>("account-token-123"));
  QCOMPARE(restarted->getServersListJson(), std::optional<QString>(servers));
  QCOMPARE(restarted->getClientIdentifier(), std::optional<QString>("client-1"));
  QCOMPARE(restarted->getCurrentUserUUID(), std::optional<QString>("uuid-1"));
  const auto parsed = ordered_json::parse(restarted->getServersListJson()->toStdString());
  // Reading the tenth entry through PlexServer shows that the list is still usable at its far end.
  QCOMPARE(PlexServer::fromJson(parsed[9]).name, QString("Server 9"));

  // Clearing the server list is narrower than clearCredentials(): the account token has to stay.
  wait(restarted->clearServersList());
  QVERIFY(!restarted->getServersListJson());
  QCOMPARE(restarted->getPlexToken(), std::optional<QString>("account-token-123"));
  // Asks yet another store, since the one that did the clearing could be answering from memory
  // while the keyring entry is still there.
  QVERIFY(!makeStore()->getServersListJson());
}

void TestStorage::clearCredentialsEmptiesEverything() {
  wait(store_->savePlexToken("tok-A"));
  wait(store_->saveServersListJson("[]"));
  wait(store_->saveClientIdentifier("cid"));
  wait(store_->saveCurrentUserUUID("uuid"));
  wait(store_->saveServerEndpoint("srv1", "https://plex.example.com:32400"));
  wait(store_->saveServerEndpoint("srv2", "https://other.example.com:32400"));
  wait(store_->saveHomeUsersCache(ordered_json::parse(R"({"users":[]})")));
  // These keys go straight into the preferences, past the store, to show that clearCredentials()
  // also removes entries that no save call in this test wrote.
  wait(prefs_->setString("server_url", "https://legacy.example.com"));
  wait(prefs_->setString("server_order", "[]"));
  wait(prefs_->setString("user_profile", "{}"));
  // The counterexample: this key has to survive the clearing.
  wait(prefs_->setString("selected_library_key", "srv1:1"));
  // Without this check the empty token list at the end would prove nothing, as it could have been
  // empty from the start.
  QVERIFY(!LogRedactionManager::trackedTokens().isEmpty());

  wait(store_->clearCredentials());
  QVERIFY(!store_->getPlexToken());
  QVERIFY(!store_->getServersListJson());
  QVERIFY(!store_->getClientIdentifier());
  QVERIFY(!store_->getCurrentUserUUID());
  // Endpoints are kept per server, so two are saved to show that the clearing does not stop at
  // one.
  QVERIFY(!store_->getServerEndpoint("srv1"));
  QVERIFY(!store_->getServerEndpoint("srv2"));
  QVERIFY(!store_->getHomeUsersCache());
  // home_users_cache_expiry was written by saveHomeUsersCache(), next to the copy itself. The key
  // serves as the failure message, which names the entry left behind.
  for (const char* key : {"server_url", "server_order", "user_profile", "home_users_cache_expiry"}) {
    QVERIFY2(!prefs_->containsKey(key), key);
  }
  QCOMPARE(store_->getSelectedLibraryKey(), std::optional<QString>("srv1:1"));
  QVERIFY(LogRedactionManager::trackedTokens().isEmpty());
  QVERIFY(LogRedactionManager::trackedUrls().isEmpty());

  const auto restarted = makeStore();
  QVERIFY(!restarted->getPlexToken());
  QVERIFY(!restarted->getServersListJson());
}

void TestStorage::homeUsersCacheExpiry() {
  // A clock in milliseconds that the test moves by hand. The lambda captures it by reference, so a
  // later change to now is what the store sees next.
  qint64 now = 1'700'000'000'000;
  store_->setClock([&now] { return now; });
  const ordered_json home = ordered_json::parse(R"({"id":1,"name":"Home","users":[{"id":5,"title":"Kid"}]})");
  wait(store_->saveHomeUsersCache(home));
  // The copy is valid for one hour: 1,700,000,000,000 + 3,600,000 = 1,700,003,600,000.
  QCOMPARE(prefs_->getInt("home_users_cache_expiry"), std::optional<qint64>(now + 3600000));

  now += 3600000;  // the expiry itself still counts as valid
  QCOMPARE(store_->getHomeUsersCache(), std::optional<ordered_json>(home));
  // One millisecond past the expiry is enough for the copy to be refused.
  now += 1;
  QVERIFY(!store_->getHomeUsersCache());
  // The getter is synchronous and does not report when the removal is done, so both keys are
  // polled while the event loop runs.
  QTRY_VERIFY(!prefs_->containsKey("home_users_cache") && !prefs_->containsKey("home_users_cache_expiry"));

  // An expiry without the copy: nothing, and nothing removed.
  wait(prefs_->setInt("home_users_cache_expiry", now + 10));
  // The expiry lies 10 ms ahead, so it is the missing copy and not the time that gives nothing
  // here. The same expiry keeps the next value valid.
  QVERIFY(!store_->getHomeUsersCache());
  QVERIFY(prefs_->containsKey("home_users_cache_expiry"));
  // A copy that is not an object reads as an empty object while valid.
  wait(prefs_->setString("home_users_cache", "[1]"));
  QCOMPARE(store_->getHomeUsersCache(), std::optional<ordered_json>(ordered_json::object()));
}

void TestStorage::libraryViewState() {
  QVERIFY(store_->getHiddenLibraries().isEmpty());
  // The repeated "srv:2" is dropped and its first position kept, so the order of the list is not
  // sorted.
  wait(store_->saveHiddenLibraries({"srv:2", "srv:1", "srv:2"}));
  QCOMPARE(*prefs_->getString("hidden_libraries"), QString(R"(["srv:2","srv:1"])"));
  QCOMPARE(store_->getHiddenLibraries(), QStringList({"srv:2", "srv:1"}));
  // Valid JSON of the wrong type and, below, text that does not parse both read as an empty list,
  // so a damaged entry hides no library.
  wait(prefs_->setString("hidden_libraries", "{}"));
  QVERIFY(store_->getHiddenLibraries().isEmpty());
  wait(prefs_->setString("hidden_libraries", "[broken"));
  QVERIFY(store_->getHiddenLibraries().isEmpty());

  // Unlike the hidden libraries, a missing order is told apart from a saved one: nullopt and not
  // an empty list.
  QVERIFY(!store_->getLibraryOrder());
  wait(store_->saveLibraryOrder({"b:1", "a:3"}));
  QCOMPARE(store_->getLibraryOrder(), std::optional<QStringList>({"b:1", "a:3"}));
  wait(prefs_->setString("library_order", "[broken"));
  QVERIFY(!store_->getLibraryOrder());
  // Elements that are not strings are taken over as their JSON text, while a string loses its
  // quotes.
  wait(prefs_->setString("library_order", "[1,true,\"x\"]"));
  QCOMPARE(store_->getLibraryOrder(), std::optional<QStringList>({"1", "true", "x"}));

  QVERIFY(!store_->getLibrarySort("srv:1"));
  wait(store_->saveLibrarySort("srv:1", "titleSort", true));
  QCOMPARE(*prefs_->getString("library_sort_srv:1"), QString(R"({"key":"titleSort","descending":true})"));
  // A bare word is not JSON. It is read as the sort key itself, with descending set to false.
  wait(prefs_->setString("library_sort_srv:2", "titleSort"));
  QCOMPARE(store_->getLibrarySort("srv:2"), std::optional<ordered_json>(ordered_json::parse(R"({"key":"titleSort","descending":false})")));

  wait(store_->saveLibraryGrouping("srv:1", "folders"));
  QCOMPARE(store_->getLibraryGrouping("srv:1"), std::optional<QString>("folders"));
  wait(store_->saveLibraryTab("srv:1", 7));
  QCOMPARE(store_->getLibraryTab("srv:1"), std::optional<qint64>(7));
  // A library without a saved tab gives nullopt, so callers can tell it from tab 0.
  QVERIFY(!store_->getLibraryTab("srv:9"));
  wait(store_->saveSelectedLibraryKey("srv:1"));
  QCOMPARE(store_->getSelectedLibraryKey(), std::optional<QString>("srv:1"));
}

void TestStorage::libraryFiltersFallBack() {
  QVERIFY(store_->getLibraryFilters("srv:1").isEmpty());
  wait(prefs_->setString("library_filters", R"({"genre":"12"})"));
  QCOMPARE(store_->getLibraryFilters("srv:1").value("genre"), QString("12"));
  // The key without a library suffix is a fallback shared by libraries that have no filters of
  // their own, here srv:7 as well as srv:1.
  QCOMPARE(store_->getLibraryFilters("srv:7").value("genre"), QString("12"));
  wait(prefs_->setString("library_filters", R"({"year":1999,"unwatched":true,"none":null})"));
  const auto filters = store_->getLibraryFilters("srv:1");
  // Filter values come back as strings whatever their JSON type; even null becomes the text
  // "null".
  QCOMPARE(filters.value("year"), QString("1999"));
  QCOMPARE(filters.value("unwatched"), QString("true"));
  QCOMPARE(filters.value("none"), QString("null"));
  OrderedMap<QString> own;
  own.insert("sort", "x");
  wait(store_->saveLibraryFilters(own, "srv:1"));
  QCOMPARE(store_->getLibraryFilters("srv:1"), own);
  // A damaged entry of its own still counts as the library's entry: the result is empty and does
  // not fall back to the shared filters, which are still stored.
  wait(prefs_->setString("library_filters_srv:1", "not json"));
  QVERIFY(store_->getLibraryFilters("srv:1").isEmpty());
}

void TestStorage::clearLibraryPreferencesKeepsOthers() {
  wait(store_->saveLibraryTab("srv:1", 2));
  wait(store_->saveLibraryTab("srv:2", 1));
  OrderedMap<QString> filters;
  filters.insert("genre", "1");
  wait(store_->saveLibraryFilters(filters, "srv:1"));
  wait(store_->saveLibrarySort("srv:1", "addedAt", true));
  wait(store_->saveLibraryGrouping("srv:1", "all"));
  wait(store_->saveHiddenLibraries({"srv:3"}));
  wait(store_->saveLibraryOrder({"srv:1"}));
  wait(store_->saveSelectedLibraryKey("srv:1"));
  wait(prefs_->setString("library_filters", "{}"));
  wait(prefs_->setInt("selected_library_index", 3));
  // This setting and the account token belong to neither library nor view state, so they show that
  // the clearing stays within its bounds.
  wait(prefs_->setInt("buffer_size", 64));
  wait(store_->savePlexToken("keep-me"));

  wait(store_->clearLibraryPreferences());
  // Goes by prefix over what is left, so a forgotten per-library key such as library_tab_ for the
  // second server would show up without being listed here.
  for (const QString& key : prefs_->getKeys()) {
    QVERIFY2(!key.startsWith("library_"), qPrintable(key));
  }
  QVERIFY(!prefs_->containsKey("hidden_libraries"));
  QVERIFY(!prefs_->containsKey("selected_library_index"));
  // The selected library's key is kept although selected_library_index is removed.
  QCOMPARE(store_->getSelectedLibraryKey(), std::optional<QString>("srv:1"));
  QCOMPARE(prefs_->getInt("buffer_size"), std::optional<qint64>(64));
  QCOMPARE(store_->getPlexToken(), std::optional<QString>("keep-me"));
}

void TestStorage::clearUserDataRemovesBoth() {
  wait(store_->savePlexToken("tok"));
  wait(store_->saveLibraryTab("srv:1", 2));
  wait(store_->clearUserData());
  // The token is a credential and the tab a library preference, so the two checks cover both
  // halves of what clearUserData() clears.
  QVERIFY(!store_->getPlexToken());
  QVERIFY(!store_->getLibraryTab("srv:1"));
}

void TestStorage::storedAddressesAndTokensAreRedacted() {
  wait(store_->savePlexToken("persisted-token-1"));
  wait(prefs_->setString("server_url", "https://legacy.example.com:32400"));
  wait(store_->saveServerEndpoint("srv", "https://chosen.example.com:32400"));
  QCOMPARE(redactSensitiveData("via https://chosen.example.com:32400"),
           QString("via https://chos...[REDACTED_URL]...om:32400"));

  // A new process registers the stored token and address while loading.
  LogRedactionManager::clearTrackedValues();
  // The tracked values were just cleared, so the redaction below can only come from what this
  // store registers while loading, not from the saves above.
  const auto restarted = makeStore();
  // A token is replaced whole, whereas an address keeps its two ends.
  QCOMPARE(redactSensitiveData("t=persisted-token-1"), QString("t=[REDACTED_TOKEN]"));
  QCOMPARE(redactSensitiveData("at https://legacy.example.com:32400"),
           QString("at https://lega...[REDACTED_URL]...om:32400"));
}

void TestStorage::oneInitialisedInstance() {
  // Both requests are made before the first has finished loading the keyring.
  auto first = StorageService::getInstance();
  auto second = StorageService::getInstance();
  // wait() takes its task by rvalue reference, hence the moves.
  StorageService* a = wait(std::move(first));
  StorageService* b = wait(std::move(second));
  // Two null pointers would also compare equal, so the first one is checked before the comparison.
  QVERIFY(a);
  QCOMPARE(a, b);
  // The shared instance works on the process-wide preferences, not on the prefs_ of this fixture.
  QCOMPARE(a->prefs(), &PreferencesStore::shared());
  // The settings store shares the same loaded preferences.
  SettingsService* settings = wait(SettingsService::getInstance());
  QCOMPARE(settings->prefs(), a->prefs());
}

// Creates a core application without a display, which the nested event loops in wait() need.
QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
