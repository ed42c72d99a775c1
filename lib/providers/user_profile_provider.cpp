/*
 * Manages the users of a Plex home: loading and caching them, switching between them with a PIN
 * where needed, and signing out. createServices() supplies the storage and account service that
 * the other operations need, and fills the home and current user from the cache. A switch contacts
 * the service first, then stores the new token and user, then updates the members and runs the
 * data invalidation callback. Most failures are logged and turned into error_ for the screen,
 * while logout() rethrows to its caller.
 */
#include "providers/user_profile_provider.h"

#include "models/user_switch_response.h"
#include "screens/profile/pin_entry_dialog.h"
#include "services/plex_http_client.h"
#include "services/storage_service.h"
#include "i18n/translations.h"
#include "utils/app_logger.h"
#include "services/error_message_mapper.h"
#include "utils/failure_text.h"
#include "utils/log_redaction.h"

#include <QQuickItem>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

const QString kNoToken = QStringLiteral("No account authentication token is available");

// An empty stored token counts as none, so callers need to test only the optional.
std::optional<QString> storedToken(const StorageService& storage) {
  std::optional<QString> token = storage.getPlexToken();
  if (token && token->isEmpty()) token.reset();
  return token;
}

// The service's message when it refused the PIN (HTTP 403 whose first error has code 1041).
std::optional<QString> wrongPinMessage(const PlexHttpException& failure) {
  // Each level of the body is checked for presence and type before it is read, and any mismatch
  // means an ordinary failure. A 403 with {"errors":[{"code":1041,"message":"Bad PIN"}]} gives
  // "Bad PIN"; with the message missing or empty it gives kIncorrectPin, and with the code as the
  // string "1041" it gives nothing.
  if (failure.statusCode() != 403 || !failure.response()) return std::nullopt;
  const nlohmann::json& body = failure.response()->data();
  if (!body.is_object()) return std::nullopt;
  const auto errors = body.find("errors");
  if (errors == body.end() || !errors->is_array() || errors->empty()) return std::nullopt;
  const nlohmann::json& first = errors->front();
  if (!first.is_object()) return std::nullopt;
  const auto code = first.find("code");
  if (code == first.end() || !code->is_number_integer() || code->get<qint64>() != 1041) return std::nullopt;
  const auto message = first.find("message");
  if (message != first.end() && message->is_string() && !message->get_ref<const std::string&>().empty())
    return QString::fromStdString(message->get<std::string>());
  return UserProfileProvider::kIncorrectPin;
}

}  // namespace

UserProfileProvider::UserProfileProvider(QObject* parent) : QObject(parent), pinDialog_(&showPinEntryDialog) {}

UserProfileProvider::~UserProfileProvider() = default;

void UserProfileProvider::setLoading(bool loading) {
  isLoading_ = loading;
  notify();
}

void UserProfileProvider::setError(std::optional<QString> error) {
  error_ = std::move(error);
  notify();
}

// Decides whether a dialog can be put on the context. A destroyed object reads as null through the
// QPointer, and a Quick item must be in a window; other objects count as shown while they exist.
bool UserProfileProvider::contextShown(const QPointer<QObject>& context) {
  if (!context) return false;
  if (auto* item = qobject_cast<QQuickItem*>(context.data())) return item->window() != nullptr;
  return true;
}

QCoro::Task<> UserProfileProvider::initialize() {
  if (isInitialized_) {
    appLogger().d(QStringLiteral("UserProfileProvider: Already initialized, skipping"));
    co_return;
  }
  try {
    auto creating = createServices();
    co_await creating;

    // createServices() may already have filled home_ from the cache, in which case no request is
    // made here.
    if (!home_) {
      try {
        auto loading = loadHomeUsers();
        co_await loading;
      } catch (...) {
        appLogger().w(QStringLiteral("UserProfileProvider: Failed to load home users during initialization"),
                      currentFailureText());
      }
    }
    // Profile settings are optional for start-up: a failure is logged and initialization still
    // counts as done.
    try {
      auto refreshing = refreshProfileSettings();
      co_await refreshing;
    } catch (...) {
      appLogger().w(QStringLiteral("Failed to fetch user profile settings from API"), currentFailureText());
    }
    isInitialized_ = true;
    notify();
  } catch (...) {
    appLogger().e(QStringLiteral("UserProfileProvider: Critical initialization failure"), currentFailureText());
    // Both services are dropped so that a later initialize() or ensureServices() creates them
    // afresh.
    authService_.reset();
    storage_ = nullptr;
    isInitialized_ = false;
    setError(QStringLiteral("Failed to initialize profile services"));
  }
}

void UserProfileProvider::loadCachedData() {
  if (!storage_) return;
  if (const std::optional<nlohmann::ordered_json> cached = storage_->getHomeUsersCache()) {
    // A cache that cannot be parsed is logged and leaves home_ as it was.
    try {
      home_ = PlexHome::fromJson(*cached);
    } catch (...) {
      appLogger().w(QStringLiteral("Failed to load cached home data"), currentFailureText());
    }
  }
  const std::optional<QString> uuid = storage_->getCurrentUserUUID();
  // The stored id is resolved against home_, so the cache has to be read first. Without a home or
  // an id the current user stays unchanged.
  if (uuid && !uuid->isEmpty() && home_) currentUser_ = home_->getUserByUUID(*uuid);
  notify();
}

QCoro::Task<> UserProfileProvider::createServices() {
  StorageService* storage = storageOverride_;
  if (!storage) {
    auto taking = StorageService::getInstance();
    storage = co_await taking;
  }
  // Neither member is assigned until the account service exists, so a failure here leaves both as
  // they were. loadCachedData() comes last because it returns at once without storage_.
  auto creating = PlexAuthService::create(PlexAuthEndpoints::defaults(), storage);
  authService_ = co_await creating;
  storage_ = storage;
  loadCachedData();
}

// Reports failure as false instead of throwing, so a caller can show its own error.
QCoro::Task<bool> UserProfileProvider::ensureServices() {
  if (authService_ && storage_) co_return true;
  try {
    auto creating = createServices();
    co_await creating;
  } catch (...) {
    appLogger().w(QStringLiteral("UserProfileProvider: Services could not be created"), currentFailureText());
  }
  co_return authService_ && storage_;
}

QCoro::Task<> UserProfileProvider::loadHomeUsers(bool forceRefresh) {
  auto ensuring = ensureServices();
  if (!co_await ensuring) {
    setError(QStringLiteral("Failed to initialize services"));
    co_return;
  }
  // A home already held, even one from the cache that ensureServices() just read, is enough unless
  // a refresh is forced.
  if (!forceRefresh && home_) co_return;

  isLoading_ = true;
  error_.reset();
  notify();
  try {
    const std::optional<QString> token = storedToken(*storage_);
    // Thrown so that a missing token takes the same path as a failed request: error_ is set and
    // loading ends.
    if (!token) throw std::runtime_error(kNoToken.toStdString());
    auto fetching = authService_->getHomeUsers(*token);
    // The steps after this read the local copy, since home_ can be reset by a logout while the
    // cache is being written.
    const PlexHome home = co_await fetching;
    home_ = home;
    auto caching = storage_->saveHomeUsersCache(home.toJson());
    co_await caching;
    // A current user already known is kept. Otherwise, with no stored id, the home's admin becomes
    // current and the id is saved for the next start; with a stored id that user is looked up.
    if (!currentUser_) {
      const std::optional<QString> uuid = storage_->getCurrentUserUUID();
      if (!uuid || uuid->isEmpty()) {
        currentUser_ = home.adminUser();
        if (currentUser_) {
          auto saving = storage_->saveCurrentUserUUID(currentUser_->uuid);
          co_await saving;
        }
      } else {
        currentUser_ = home.getUserByUUID(*uuid);
      }
    }
    notify();
  } catch (...) {
    // Two texts are made from one exception: this one goes to the log, while describeFailure()
    // supplies the reason inside the translated message for the screen.
    const QString text = currentFailureText();
    error_ = t().errors().failedToLoadProfiles(describeFailure(std::current_exception(), QStringLiteral("home users")));
    notify();
    appLogger().e(QStringLiteral("Failed to load home users"), text);
  }
  // Reached after success and failure alike; it clears only the loading flag, so error_ stays
  // visible.
  setLoading(false);
}

// Works quietly: missing services, a missing token or a failed request are only logged, and the
// settings held before stay in place.
QCoro::Task<> UserProfileProvider::refreshProfileSettings() {
  if (!authService_ || !storage_) {
    appLogger().w(QStringLiteral("refreshProfileSettings: Services not initialized, skipping"));
    co_return;
  }
  const std::optional<QString> token = storedToken(*storage_);
  if (!token) {
    appLogger().w(QStringLiteral("refreshProfileSettings: No authentication token, skipping"));
    co_return;
  }
  try {
    auto fetching = authService_->getUserProfile(*token);
    profileSettings_ = co_await fetching;
    notify();
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to fetch user profile settings from API"), currentFailureText());
  }
}

QCoro::Task<bool> UserProfileProvider::switchToUser(PlexHomeUser user, QObject* context) {
  if (!authService_ || !storage_) {
    setError(QStringLiteral("Services not initialized"));
    co_return false;
  }
  // Choosing the current user again succeeds without a PIN prompt or a request.
  if (currentUser_ && currentUser_->uuid == user.uuid) co_return true;
  isLoading_ = true;
  error_.reset();
  notify();
  auto attempting = attemptUserSwitch(std::move(user), QPointer<QObject>(context), std::nullopt);
  co_return co_await attempting;
}

// One round of a switch. errorMessage is empty in the first round and holds the service's refusal
// in a retry, where the PIN dialog receives it. The result is true only after the new user is
// stored and the invalidation callback has finished.
QCoro::Task<bool> UserProfileProvider::attemptUserSwitch(PlexHomeUser user, QPointer<QObject> context,
                                                         std::optional<QString> errorMessage) {
  const QString displayName = user.displayName();
  std::optional<QString> rejection;  // the service refused the PIN
  QString failure;  // for the log
  QString shown;    // for the screen
  // Keeps the account service alive for this attempt even if a logout drops it meanwhile.
  const std::shared_ptr<PlexAuthService> service = authService_;
  try {
    const std::optional<QString> token = storedToken(*storage_);
    if (!token) throw std::runtime_error(kNoToken.toStdString());

    std::optional<QString> pin;
    // Without a shown context there is nothing to attach the dialog to, so the request goes out
    // without a PIN and the service decides.
    if (user.isProtected && contextShown(context)) {
      auto asking = pinDialog_(context.data(), displayName, errorMessage);
      pin = co_await asking;
      // No PIN means the prompt was given up: the switch ends without an error message.
      if (!pin) {
        setLoading(false);
        co_return false;
      }
    }

    auto switching = service->switchToUser(user.uuid, *token, pin);
    const UserSwitchResponse response = co_await switching;
    // The new user's token is a credential from the moment it arrives.
    LogRedactionManager::registerToken(response.authToken);

    // Servers are fetched with the new token before anything is stored, so a failure or an empty
    // list leaves the previous token and user in force.
    auto fetching = service->fetchServers(response.authToken);
    const QList<PlexServer> servers = co_await fetching;
    // Nothing shared with this profile: say what can be done instead.
    if (servers.isEmpty()) throw std::runtime_error(t().errors().noServersForProfile().toStdString());

    auto savingToken = storage_->savePlexToken(response.authToken);
    co_await savingToken;
    auto savingUser = storage_->saveCurrentUserUUID(user.uuid);
    co_await savingUser;

    // The members change only after both saves have succeeded, and before the callback, so code it
    // runs already sees the new user. Loading stays on until the callback is done.
    currentUser_ = user;
    profileSettings_ = response.profile;
    notify();

    auto invalidating = invalidateAllData(servers);
    co_await invalidating;

    setLoading(false);
    co_return true;
  } catch (const PlexHttpException& http) {
    // Only a refused PIN sets rejection; any other HTTP failure, including a 403 with another
    // code, is reported like the rest.
    rejection = wrongPinMessage(http);
    if (!rejection) {
      failure = http.message();
      shown = describeFailure(std::current_exception(), QStringLiteral("home users"));
    }
  } catch (...) {
    failure = currentFailureText();
    shown = describeFailure(std::current_exception(), QStringLiteral("home users"));
  }

  // The retry is made here because C++ does not allow co_await inside a catch handler; the
  // handlers above only record what happened.
  if (rejection) {
    appLogger().w(QStringLiteral("Incorrect PIN for user ") + displayName);
    error_.reset();
    notify();
    // With no screen to ask on, another round would send the same request without a PIN and could
    // repeat without end, so the attempt stops here.
    if (!contextShown(context)) {
      setLoading(false);
      co_return false;
    }
    auto retrying = attemptUserSwitch(std::move(user), context, rejection);
    co_return co_await retrying;
  }

  error_ = t().errors().switchProfileFailedBecause(displayName, shown);
  notify();
  appLogger().e(QStringLiteral("Failed to switch to user ") + displayName, failure);
  setLoading(false);
  co_return false;
}

QCoro::Task<> UserProfileProvider::invalidateAllData(QList<PlexServer> servers) {
  // Without a callback there is nothing to reload, and the switch still succeeds.
  if (!dataInvalidationCallback_) co_return;
  // A copy: the callback may be replaced (a logout) while it runs.
  const DataInvalidationCallback callback = dataInvalidationCallback_;
  auto running = callback(std::move(servers));
  co_await running;
}

QCoro::Task<> UserProfileProvider::refreshCurrentUser() {
  if (!currentUser_) co_return;
  // Copied because currentUser_ may be reset while the load is suspended.
  const QString uuid = currentUser_->uuid;
  auto loading = loadHomeUsers(true);
  co_await loading;
  // loadHomeUsers() leaves a known current user alone, so the refreshed entry has to be looked up
  // here. After a failed load home_ still holds the earlier data; after a logout it may be empty,
  // and then nothing is restored.
  if (home_) {
    currentUser_ = home_->getUserByUUID(uuid);
    notify();
  }
}

void UserProfileProvider::startRefreshCurrentUser() {
  // The pointer is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while the lambda object is gone once this statement ends. Nobody awaits the task, so
  // exceptions are logged inside it.
  [](QPointer<UserProfileProvider> self) -> QCoro::Task<> {
    try {
      auto refreshing = self->refreshCurrentUser();
      co_await refreshing;
    } catch (...) {
      appLogger().e(QStringLiteral("Failed to refresh the current user"), currentFailureText());
    }
  }(this);
}

QCoro::Task<> UserProfileProvider::logout() {
  setLoading(true);
  try {
    // The stored credentials are cleared whether or not this holder was ever initialised: a
    // sign-out that leaves a token behind would sign the next start in again.
    StorageService* storage = storage_ ? storage_ : storageOverride_;
    if (!storage) {
      auto taking = StorageService::getInstance();
      storage = co_await taking;
    }
    // The store is cleared before the members. If that throws, the user and home in memory stay as
    // they were and the caller gets the exception.
    auto clearing = storage->clearUserData();
    co_await clearing;
    home_.reset();
    currentUser_.reset();
    profileSettings_.reset();
    // The callback is dropped with the session and must be set again before a later switch can
    // reload data. The account service and storage_ are kept, while clearing isInitialized_ lets
    // initialize() run in full again.
    dataInvalidationCallback_ = nullptr;
    error_.reset();
    isInitialized_ = false;
    notify();
    appLogger().i(QStringLiteral("User logged out successfully"));
  } catch (...) {
    // Reported to the caller: the sign-in data may still be stored.
    appLogger().e(QStringLiteral("Error during logout"), currentFailureText());
    setLoading(false);
    throw;
  }
  setLoading(false);
}

// No home counts as 0 users, and a home with 1 user gives false; 2 or more give true.
bool UserProfileProvider::hasMultipleUsers() const {
  const qsizetype count = home_ ? home_->users.size() : 0;
  const bool result = home_ && count > 1;
  appLogger().d(QStringLiteral("hasMultipleUsers: home held: %1, users: %2, result: %3")
                    .arg(home_ ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(count)
                    .arg(result ? QStringLiteral("true") : QStringLiteral("false")));
  return result;
}

// Copies the fields into a map, so what a view holds does not follow later changes to the user.
// The keys are the names views read.
QVariantMap UserProfileProvider::userForViews(const PlexHomeUser& user) {
  return {{QStringLiteral("uuid"), user.uuid},
          {QStringLiteral("displayName"), user.displayName()},
          {QStringLiteral("thumb"), user.thumb},
          {QStringLiteral("admin"), user.admin},
          {QStringLiteral("restricted"), user.restricted},
          {QStringLiteral("isProtected"), user.isProtected}};
}

// Keeps the home's order; without a home the list is empty.
QVariantList UserProfileProvider::homeUsersForViews() const {
  QVariantList users;
  if (!home_) return users;
  for (const PlexHomeUser& user : home_->users) users.append(userForViews(user));
  return users;
}

// An empty map stands for no current user.
QVariantMap UserProfileProvider::currentUserForViews() const {
  return currentUser_ ? userForViews(*currentUser_) : QVariantMap();
}
