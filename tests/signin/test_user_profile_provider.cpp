// The home-user holder against the fake account service and a private store: initialisation
// from the copy or the service, the switch with and without a PIN (refused PINs reopen the
// dialog), its failures, and sign-out.
#include "providers/user_profile_provider.h"

#include "signin_test_util.h"
#include "utils/log_redaction.h"
#include "wait_task.h"
#include "test_classes.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using testing_support::FakeAccountService;

namespace {

// A PIN dialog that answers from a script and records how it was opened.
struct ScriptedPinDialog {
  // Opening is one record per time the dialog was shown, so the size of openings counts the
  // prompts and the order shows which prompt carried which error.
  struct Opening {
    QString displayName;
    std::optional<QString> errorMessage;
  };
  QList<std::optional<QString>> answers;
  QList<Opening> openings;

  // The returned callable captures this, so the struct has to outlive the provider that holds it.
  // Captures of a lambda coroutine live in the closure and not in the coroutine frame, so a
  // co_await added to the body would make later use of them depend on the closure still existing.
  UserProfileProvider::PinDialog function() {
    return [this](QObject*, QString displayName, std::optional<QString> errorMessage)
               -> QCoro::Task<std::optional<QString>> {
      openings.append({displayName, errorMessage});
      // An exhausted script gives the same answer as a cancelled dialog, so an unexpected extra
      // opening ends the switch instead of looping on.
      co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    };
  }
};

// Both the home and the looked-up user are dereferenced unchecked, so the home must be loaded and
// must contain the uuid; the tests call signIn() first. The result is a copy, independent of the
// provider's own list.
PlexHomeUser userOf(const UserProfileProvider& provider, const QString& uuid) {
  return *provider.home()->getUserByUUID(uuid);
}

}  // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so no row
// sees the storage, requests or PIN script of another. A slot ending in _data only supplies the
// rows for the slot it is named after.
class TestUserProfileProvider : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void initializeSettlesTheCurrentUser_data();
  void initializeSettlesTheCurrentUser();
  void initializeFailsAsAWhole();
  void switchToUnprotectedUser();
  void wrongPinsReopenTheDialogUntilTheRightOne();
  void switchFailures_data();
  void switchFailures();
  void switchFailureSaysWhatToDo_data();
  void switchFailureSaysWhatToDo();
  void switchToTheActiveUserMakesNoRequest();
  void logoutClearsTheAccountAndANewSignInLoadsAgain();

 private:
  // Kept out of the slots so that Qt Test does not run it as a test of its own.
  void signIn();
  std::unique_ptr<SigninEnv> env_;
  std::unique_ptr<UserProfileProvider> provider_;
  // The provider's dialog function points at this object, which stays in place for the whole run
  // while the provider is replaced for each row.
  ScriptedPinDialog dialog_;
  QObject context_;
};

void TestUserProfileProvider::init() {
  env_ = std::make_unique<SigninEnv>();
  // The URLs carry the port of this row's fake service, so they have to be set again for each new
  // environment. They are defaults outside the provider and would outlive it, which is why
  // cleanup() resets them.
  PlexAuthEndpoints::setDefaults({env_->account.accountApiBase(), env_->account.clientsApiBase(),
                                  env_->account.signInPageUrl()});
  env_->account.setResources(oneServerResources());
  env_->account.addSwitchableUser("guest-uuid", QString(), "guest-token");
  // The leading zeros are deliberate: a PIN turned into a number and back would arrive as "42",
  // which the fake refuses because it compares text.
  env_->account.addSwitchableUser("kid-uuid", "0042", "kid-token");
  env_->account.setResourcesFor("guest-token", oneServerResources());
  // The differing server name lets a test tell the kid's own server list from the one the admin or
  // the guest gets.
  env_->account.setResourcesFor("kid-token", oneServerResources("Kid's Room"));
  // Assigning over the object drops old answers and openings but keeps its address, which is what
  // function() captures.
  dialog_ = {};
  provider_ = std::make_unique<UserProfileProvider>();
  provider_->setStorage(env_->storage.get());
  provider_->setPinDialog(dialog_.function());
}

// The provider goes first because it was given a plain pointer to the storage that env_ owns.
void TestUserProfileProvider::cleanup() {
  provider_.reset();
  env_.reset();
  PlexAuthEndpoints::setDefaults({});
}

// The token is saved before initialize(), which cannot load the home without one. A failed QVERIFY
// in here returns only from this helper: the calling test is marked as failed but carries on.
void TestUserProfileProvider::signIn() {
  wait(env_->storage->savePlexToken(env_->account.accountToken()));
  wait(provider_->initialize());
  QVERIFY(provider_->isInitialized());
}

void TestUserProfileProvider::initializeSettlesTheCurrentUser_data() {
  QTest::addColumn<bool>("freshCopy");
  QTest::addColumn<QString>("storedUuid");
  QTest::addColumn<bool>("homeRequested");
  QTest::addColumn<QString>("currentUuid");  // empty: none
  QTest::addColumn<QString>("storedAfter");

  // With no stored choice, a home loaded from the service settles on its admin and writes that
  // uuid to the storage.
  QTest::newRow("loaded, nothing stored: the admin") << false << "" << true << "admin-uuid" << "admin-uuid";
  QTest::newRow("loaded, stored uuid") << false << "guest-uuid" << true << "guest-uuid" << "guest-uuid";
  // A stored uuid that matches nobody in the loaded home does not fall back to the admin: the
  // current user stays empty and "gone-uuid" is left in the storage.
  QTest::newRow("loaded, stored uuid gone: none") << false << "gone-uuid" << true << "" << "gone-uuid";
  QTest::newRow("fresh copy, stored uuid") << true << "kid-uuid" << false << "kid-uuid" << "kid-uuid";
  // The admin default belongs to the load from the service. With a saved copy and no stored uuid,
  // nobody is chosen and nothing is written.
  QTest::newRow("fresh copy, nothing stored: none") << true << "" << false << "" << "";
}

void TestUserProfileProvider::initializeSettlesTheCurrentUser() {
  QFETCH(bool, freshCopy);
  QFETCH(QString, storedUuid);
  QFETCH(bool, homeRequested);
  QFETCH(QString, currentUuid);
  QFETCH(QString, storedAfter);

  // The home goes through PlexHome and back so that the copy has the form the class itself writes.
  // This and the stored uuid must be in place before signIn(), which already runs initialize().
  if (freshCopy) wait(env_->storage->saveHomeUsersCache(PlexHome::fromJson(threeUserHome()).toJson()));
  if (!storedUuid.isEmpty()) wait(env_->storage->saveCurrentUserUUID(storedUuid));
  signIn();

  // This compares whether the home was requested at all, not how often.
  QCOMPARE(!env_->account.requestsTo("/clients/api/v2/home/users").isEmpty(), homeRequested);
  // The profile settings are fetched either way.
  QCOMPARE(env_->account.requestsTo("/clients/api/v2/user").size(), 1);
  QVERIFY(provider_->profileSettings().has_value());
  QCOMPARE(provider_->profileSettings()->defaultAudioLanguage, std::optional<QString>("en"));
  QVERIFY(provider_->home().has_value());
  QCOMPARE(provider_->home()->users.size(), 3);
  QCOMPARE(provider_->currentUserUuid(), currentUuid);
  // An absent uuid is mapped to an empty string so that it can be compared with the empty cell of
  // the last row.
  QCOMPARE(env_->storage->getCurrentUserUUID().value_or(QString()), storedAfter);
  QVERIFY(provider_->hasMultipleUsers());
  QVERIFY(!provider_->error());

  // Later calls return at once.
  env_->account.clearRequests();
  wait(provider_->initialize());
  QVERIFY(env_->account.requests().isEmpty());
}

void TestUserProfileProvider::initializeFailsAsAWhole() {
  // Without a token the home cannot load; the holder still initialises with the error kept.
  wait(provider_->initialize());
  QVERIFY(provider_->isInitialized());
  QVERIFY(!provider_->home());
  QVERIFY(provider_->error()->startsWith("Failed to load profiles: "));

  // The service not answering at all: the home load fails, initialisation still completes.
  UserProfileProvider other;
  // A second holder is needed here because provider_ already counts as initialised, and another
  // initialize() on it would return without a request.
  other.setStorage(env_->storage.get());
  wait(env_->storage->savePlexToken(env_->account.accountToken()));
  // The forced status covers each route, so the profile request fails along with the home and
  // profileSettings() stays empty.
  env_->account.answerAll(500);
  wait(other.initialize());
  QVERIFY(other.isInitialized());
  QVERIFY(other.error()->startsWith("Failed to load profiles: "));
  QVERIFY(!other.profileSettings());
}

void TestUserProfileProvider::switchToUnprotectedUser() {
  signIn();
  QList<QList<PlexServer>> invalidations;
  QStringList currentDuringInvalidation;
  // The callback refers to locals of this test but stays installed in the provider until
  // cleanup(), so nothing may trigger an invalidation after the test function returns.
  provider_->setDataInvalidationCallback([&](QList<PlexServer> servers) -> QCoro::Task<> {
    currentDuringInvalidation.append(provider_->currentUserUuid());
    invalidations.append(servers);
    co_return;
  });
  // The spy is created after signIn() so that it counts only what the switch emits.
  QSignalSpy changes(provider_.get(), &UserProfileProvider::changed);

  QVERIFY(wait(provider_->switchToUser(userOf(*provider_, "guest-uuid"), &context_)));
  QVERIFY(dialog_.openings.isEmpty());
  const auto switches = env_->account.requestsTo("/clients/api/v2/home/users/guest-uuid/switch");
  QCOMPARE(switches.size(), 1);
  // An unprotected user is switched to without any pin item, not with an empty one.
  QVERIFY(!switches[0].query().hasQueryItem("pin"));
  QCOMPARE(env_->storage->getPlexToken(), std::optional<QString>("guest-token"));
  QCOMPARE(env_->storage->getCurrentUserUUID(), std::optional<QString>("guest-uuid"));
  QCOMPARE(invalidations.size(), 1);
  // The new user is in place before the screens are invalidated.
  QCOMPARE(currentDuringInvalidation, QStringList{"guest-uuid"});
  // The list handed to the callback is the one the fake keeps for guest-token.
  QCOMPARE(invalidations[0].size(), 1);
  QCOMPARE(invalidations[0][0].clientIdentifier, QStringLiteral("server-1"));
  QVERIFY(!provider_->isLoading());
  QVERIFY(changes.count() > 0);
}

void TestUserProfileProvider::wrongPinsReopenTheDialogUntilTheRightOne() {
  signIn();
  bool invalidated = false;
  provider_->setDataInvalidationCallback([&](QList<PlexServer> servers) -> QCoro::Task<> {
    // The flag turns true only for exactly one server with the kid's server name, which proves
    // that the list was fetched with the new token and not the admin's.
    invalidated = servers.size() == 1 && servers[0].name == QStringLiteral("Kid's Room");
    co_return;
  });
  // The first three answers each draw a 403 from the fake and the fourth matches, so four openings
  // and four switch requests are expected.
  dialog_.answers = {QString("1111"), QString("2222"), QString("3333"), QString("0042")};

  QVERIFY(wait(provider_->switchToUser(userOf(*provider_, "kid-uuid"), &context_)));

  QCOMPARE(dialog_.openings.size(), 4);
  QCOMPARE(dialog_.openings[0].displayName, QStringLiteral("Kid"));
  QVERIFY(!dialog_.openings[0].errorMessage);
  for (int i = 1; i < 4; ++i) QCOMPARE(dialog_.openings[i].errorMessage, std::optional<QString>("Invalid PIN"));
  const auto switches = env_->account.requestsTo("/clients/api/v2/home/users/kid-uuid/switch");
  QCOMPARE(switches.size(), 4);
  // The PIN goes as text, leading zeros kept.
  QCOMPARE(switches.last().query().queryItemValue("pin"), QStringLiteral("0042"));
  QCOMPARE(env_->storage->getPlexToken(), std::optional<QString>("kid-token"));
  QCOMPARE(env_->storage->getCurrentUserUUID(), std::optional<QString>("kid-uuid"));
  QCOMPARE(provider_->currentUserUuid(), QStringLiteral("kid-uuid"));
  QVERIFY(invalidated);
  QVERIFY(!provider_->error());
  QVERIFY(!provider_->isLoading());

  // The request carries PIN and token in its query; the log redaction hides both.
  const QString logged = redactSensitiveData(switches.last().target);
  QVERIFY2(!logged.contains("0042") && !logged.contains(env_->account.accountToken()), qPrintable(logged));
  // A token in running text, with no query key in front of it, has to be hidden as well.
  QVERIFY(!redactSensitiveData(QStringLiteral("switched, token kid-token")).contains("kid-token"));
}

void TestUserProfileProvider::switchFailures_data() {
  QTest::addColumn<QString>("uuid");
  QTest::addColumn<QList<std::optional<QString>>>("answers");
  QTest::addColumn<QString>("error");  // empty: none
  QTest::addColumn<bool>("failInvalidation");
  QTest::addColumn<QString>("currentAfter");
  QTest::addColumn<QString>("tokenAfter");

  QTest::newRow("dialog cancelled") << "kid-uuid" << QList<std::optional<QString>>{std::nullopt} << "" << false
                                    << "admin-uuid" << "account-token";
  // The refused "9" leaves no error behind once the user cancels: error() is empty, as after a
  // plain cancel.
  QTest::newRow("cancelled after a refused PIN")
      << "kid-uuid" << QList<std::optional<QString>>{QString("9"), std::nullopt} << "" << false << "admin-uuid"
      << "account-token";
  // The service grants this switch and hands out nosrv-token, but the server list for it is empty.
  // The old user and token must therefore still be in place afterwards.
  QTest::newRow("new user without servers")
      << "nosrv-uuid" << QList<std::optional<QString>>{} << "Failed to switch to Empty: No servers are shared with this profile. Switch to another profile or sign out."
      << false << "admin-uuid" << "account-token";
  // The expected text is only a prefix, as the reason after the name is not pinned down here.
  QTest::newRow("user unknown to the service") << "other-uuid" << QList<std::optional<QString>>{}
                                               << "Failed to switch to Other: " << false << "admin-uuid" << "account-token";
  // By the time the callback throws, the new user and token are already stored, so the switch
  // reports failure yet is not rolled back.
  QTest::newRow("invalidation fails: the new user stays")
      << "guest-uuid" << QList<std::optional<QString>>{} << "Failed to switch to Visitor: screens broke" << true
      << "guest-uuid" << "guest-token";
}

void TestUserProfileProvider::switchFailures() {
  QFETCH(QString, uuid);
  QFETCH(QList<std::optional<QString>>, answers);
  QFETCH(QString, error);
  QFETCH(bool, failInvalidation);
  QFETCH(QString, currentAfter);
  QFETCH(QString, tokenAfter);

  nlohmann::json home = threeUserHome();
  home["users"].push_back({{"id", 4}, {"uuid", "nosrv-uuid"}, {"title", "Empty"}});
  // This user is in the home but is never registered as switchable, so userOf() finds it while the
  // switch route answers 404.
  home["users"].push_back({{"id", 5}, {"uuid", "other-uuid"}, {"title", "Other"}});
  env_->account.setHomeUsers(home);
  env_->account.addSwitchableUser("nosrv-uuid", QString(), "nosrv-token");
  // The empty list has to be set explicitly: without an entry for nosrv-token the fake would
  // answer 401, which is a different failure.
  env_->account.setResourcesFor("nosrv-token", nlohmann::json::array());
  signIn();
  if (failInvalidation)
    provider_->setDataInvalidationCallback([](QList<PlexServer>) -> QCoro::Task<> {
      throw std::runtime_error("screens broke");
      // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
      // the call itself instead of travelling through the returned task.
      co_return;
    });
  dialog_.answers = answers;

  QVERIFY(!wait(provider_->switchToUser(userOf(*provider_, uuid), &context_)));
  if (error.isEmpty())
    QVERIFY(!provider_->error());
  else
    QVERIFY2(provider_->error() && provider_->error()->startsWith(error), qPrintable(provider_->errorText()));
  QCOMPARE(provider_->currentUserUuid(), currentAfter);
  QCOMPARE(env_->storage->getPlexToken(), std::optional<QString>(tokenAfter));
  QVERIFY(!provider_->isLoading());
}

void TestUserProfileProvider::switchFailureSaysWhatToDo_data() {
  QTest::addColumn<int>("status");  // 0: the account service refuses the connection
  QTest::addColumn<QString>("error");
  QTest::newRow("server error") << 500
                                << "Failed to switch to Visitor: The server ran into a problem. Please try again in a moment.";
  QTest::newRow("refused") << 401
                           << "Failed to switch to Visitor: The server refused the request. Check that this account may "
                              "use it, then try again.";
  QTest::newRow("no connection") << 0 << "Failed to switch to Visitor: Unable to connect to Plex server. Check that the server is running and reachable, then try again.";
}

// The failure is said in words, never as the status line ("Bad response: HTTP status 500").
void TestUserProfileProvider::switchFailureSaysWhatToDo() {
  QFETCH(int, status);
  QFETCH(QString, error);
  signIn();
  // The failure is switched on only after signIn(), so that initialisation succeeds and the switch
  // alone meets it.
  if (status) env_->account.answerAll(status);
  else env_->account.refuse();
  QVERIFY(!wait(provider_->switchToUser(userOf(*provider_, "guest-uuid"), &context_)));
  QCOMPARE(provider_->errorText(), error);
  QCOMPARE(provider_->currentUserUuid(), QStringLiteral("admin-uuid"));
  QCOMPARE(env_->storage->getPlexToken(), std::optional<QString>(QStringLiteral("account-token")));
}

void TestUserProfileProvider::switchToTheActiveUserMakesNoRequest() {
  signIn();
  env_->account.clearRequests();
  QSignalSpy changes(provider_.get(), &UserProfileProvider::changed);
  QVERIFY(wait(provider_->switchToUser(userOf(*provider_, "admin-uuid"), &context_)));
  QVERIFY(env_->account.requests().isEmpty());
  // A switch to the user already active succeeds without emitting a change.
  QCOMPARE(changes.count(), 0);

  // Without services a switch fails at once.
  UserProfileProvider fresh;
  // This holder was given neither storage nor dialog. The user comes from provider_ because the
  // fresh one has no home to look in.
  QVERIFY(!wait(fresh.switchToUser(userOf(*provider_, "guest-uuid"), &context_)));
  QCOMPARE(fresh.errorText(), QStringLiteral("Services not initialized"));
}

void TestUserProfileProvider::logoutClearsTheAccountAndANewSignInLoadsAgain() {
  signIn();
  // These values are not left behind by signing in, so they are stored by hand; otherwise the
  // checks after logout would pass on an empty storage.
  wait(env_->storage->saveServersListJson(QStringLiteral("[]")));
  wait(env_->storage->saveHiddenLibraries({QStringLiteral("server-1:1")}));
  wait(env_->storage->saveLibraryTab(QStringLiteral("server-1:1"), 2));
  provider_->setDataInvalidationCallback([](QList<PlexServer>) -> QCoro::Task<> { co_return; });

  wait(provider_->logout());
  QVERIFY(!provider_->home());
  QVERIFY(!provider_->currentUser());
  QVERIFY(!provider_->profileSettings());
  QVERIFY(!provider_->dataInvalidationCallback());
  // This has to be reset, since initialize() does nothing on a holder that is already initialised.
  QVERIFY(!provider_->isInitialized());
  QVERIFY(!provider_->isLoading());
  QVERIFY(!env_->storage->getPlexToken());
  QVERIFY(!env_->storage->getServersListJson());
  QVERIFY(env_->storage->getHiddenLibraries().isEmpty());
  QVERIFY(!env_->storage->getLibraryTab(QStringLiteral("server-1:1")));
  QVERIFY(!env_->storage->getCurrentUserUUID());
  QVERIFY(!env_->storage->getHomeUsersCache());

  // The next account: its own home and profile.
  env_->account.setAccountToken("second-token");
  // Bob can become current only if logout removed both leftovers: a kept copy of the home would
  // bring back the old users, and a kept "admin-uuid" would match nobody here and leave no current
  // user.
  env_->account.setHomeUsers({{"id", 8},
                              {"name", "Other home"},
                              {"users", {{{"id", 9}, {"uuid", "bob-uuid"}, {"title", "Bob"}, {"admin", true}}}}});
  env_->account.setProfile({{"profile", {{"defaultAudioLanguage", "fr"}}}});
  wait(env_->storage->savePlexToken("second-token"));
  wait(provider_->initialize());
  QCOMPARE(provider_->home()->name, QStringLiteral("Other home"));
  QCOMPARE(provider_->currentUserUuid(), QStringLiteral("bob-uuid"));
  QCOMPARE(provider_->profileSettings()->defaultAudioLanguage, std::optional<QString>("fr"));
  QVERIFY(!provider_->hasMultipleUsers());
}

// The test class is declared in this .cpp, so its moc output has to be included after it.
int runUserProfileProviderTests(int argc, char** argv) {
  TestUserProfileProvider test;
  return test_classes::run(test, argc, argv);
}

#include "test_user_profile_provider.moc"
