/*
 * Drives the sign-in view through one coroutine per attempt, from PIN request to token to
 * connected servers, and reports progress by changing a few fields and emitting stateChanged. Each
 * attempt owns a shared cancel flag; after a wait in the PIN phase the coroutine checks that flag
 * and whether the controller still exists before it touches either. The account client is created
 * once and shared by start() and the attempts. Once the token is stored, a second coroutine loads
 * the user, saves and connects the servers and opens the main screen. Failures end in
 * setState(false, message), which brings back the start view.
 */
#include "screens/auth_screen.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "providers/user_profile_provider.h"
#include "screens/auth_screen_servers.h"
#include "services/error_message_mapper.h"
#include "services/plex_auth_service.h"
#include "services/plex_client.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace {

// A failure of the attempt whose text is shown as it stands.
class AttemptFailure : public std::runtime_error {
 public:
  // The text is kept as UTF-8, so non-ASCII translations survive the trip through what().
  explicit AttemptFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Only web addresses go to the system browser.
bool canOpen(const QUrl& url) {
  // QUrl lower-cases the scheme while parsing, so "HTTPS" passes as well; an address without a
  // scheme is refused.
  return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

AuthScreenController::AuthScreenController(QObject* parent) : QObject(parent) {}

AuthScreenController::~AuthScreenController() {
  // Whatever the running attempt brings later is dropped.
  if (attempt_) attempt_->cancelled = true;
}

QString AuthScreenController::currentView() const {
  if (!authenticating_) return QStringLiteral("start");
  // QR mode alone is not enough: until the PIN has been created there is no address to draw, so
  // the view stays "waiting".
  if (qrMode_ && qrAddress_) return QStringLiteral("qr");
  return QStringLiteral("waiting");
}

// Replaces both values and signals once; passing no text clears the previous failure.
void AuthScreenController::setState(bool authenticating, std::optional<QString> errorText) {
  authenticating_ = authenticating;
  errorText_ = std::move(errorText);
  emit stateChanged();
}

void AuthScreenController::setQrAddress(std::optional<QString> address) {
  qrAddress_ = std::move(address);
  emit stateChanged();
}

void AuthScreenController::setPinPollTiming(std::chrono::milliseconds interval, std::chrono::milliseconds limit) {
  // Kept for a client that does not exist yet; accountService() applies it right after creation.
  pollTiming_ = std::make_pair(interval, limit);
  if (authService_) authService_->setPinPollTiming(interval, limit);
}

QCoro::Task<StorageService*> AuthScreenController::storage() {
  if (storageOverride_) co_return storageOverride_;
  auto taking = StorageService::getInstance();
  co_return co_await taking;
}

QCoro::Task<std::shared_ptr<PlexAuthService>> AuthScreenController::accountService() {
  if (authService_) co_return authService_;
  // One creation at a time: two at once could each store a new client identifier.
  if (creatingService_) {
    // Later callers wait for the running creation to end, then look at authService_ to learn
    // whether it succeeded.
    auto ready = qCoro(this, &AuthScreenController::accountServiceReady);
    co_await ready;
    if (!authService_) throw std::runtime_error("The account client could not be created");
    co_return authService_;
  }
  // The controller may be destroyed during the waits below, so members are touched again only
  // after checking this pointer.
  QPointer<AuthScreenController> self(this);
  creatingService_ = true;
  std::shared_ptr<PlexAuthService> service;
  try {
    auto taking = storage();
    StorageService* store = co_await taking;
    auto creating = PlexAuthService::create(PlexAuthEndpoints::defaults(), store);
    service = co_await creating;
  } catch (...) {
    // Clearing the flag lets a later call try again, and the signal wakes the waiting callers,
    // which would otherwise hang after a failure.
    if (self) {
      creatingService_ = false;
      emit accountServiceReady();
    }
    throw;
  }
  if (!self) co_return service;
  // The client must be in place before the signal, because the woken callers read authService_ at
  // once.
  authService_ = service;
  if (pollTiming_) authService_->setPinPollTiming(pollTiming_->first, pollTiming_->second);
  creatingService_ = false;
  emit accountServiceReady();
  co_return authService_;
}

// May be null when there is neither an override nor a root; the sign-in then goes on without
// loading the home users.
UserProfileProvider* AuthScreenController::userProfileProvider() const {
  if (profileProviderOverride_) return profileProviderOverride_;
  return MainAppState::exists() ? MainAppState::instance().userProfileProvider() : nullptr;
}

void AuthScreenController::start() {
  // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
  // while captures would die with the temporary lambda at the first suspension.
  [](QPointer<AuthScreenController> self) -> QCoro::Task<> {
    try {
      auto creating = self->accountService();
      co_await creating;
    } catch (...) {
      appLogger().e(QStringLiteral("The account client could not be created"), currentFailureText());
    }
  }(this);
}

void AuthScreenController::signInWithPlex() {
  // The mode is set before the attempt starts, since the attempt reads it to choose between
  // browser and QR code.
  qrMode_ = false;
  startAuthentication();
}

void AuthScreenController::showQRCode() {
  qrMode_ = true;
  startAuthentication();
}

void AuthScreenController::retryAuthentication() {
  if (attempt_) attempt_->cancelled = true;
  // Shows the start view during the pause; qrMode_ is left alone, so the new attempt runs in the
  // same mode.
  authenticating_ = false;
  qrAddress_.reset();
  emit stateChanged();
  [](QPointer<AuthScreenController> self) -> QCoro::Task<> {
    auto pause = QCoro::sleepFor(kRetryDelay);
    co_await pause;
    if (self) self->startAuthentication();
  }(this);
}

QCoro::Task<> AuthScreenController::startAuthentication() {
  QPointer<AuthScreenController> self(this);
  // A fresh flag for each attempt: cancelling the old one cannot affect the new one, and the
  // shared pointer keeps the flag alive for a poll that outlasts the controller.
  auto attempt = std::make_shared<Attempt>();
  if (attempt_) attempt_->cancelled = true;
  attempt_ = attempt;
  // True once this attempt may no longer touch the screen.
  auto gone = [self, attempt] { return !self || attempt->cancelled; };

  authenticating_ = true;
  errorText_.reset();
  if (!qrMode_) qrAddress_.reset();
  emit stateChanged();

  std::shared_ptr<PlexAuthService> service;
  StorageService* store = nullptr;
  try {
    auto taking = storage();
    store = co_await taking;
    if (gone()) co_return;
    auto creating = accountService();
    service = co_await creating;
    if (gone()) co_return;

    auto creatingPin = service->createPin();
    const nlohmann::json pin = co_await creatingPin;
    if (gone()) co_return;
    const auto id = pin.find("id");
    const auto code = pin.find("code");
    // Both fields are checked before they are read, so a malformed answer ends in the handler
    // below as an ordinary failure.
    if (id == pin.end() || !id->is_number_integer() || code == pin.end() || !code->is_string())
      throw std::runtime_error("The PIN answer has no id or code");
    const qint64 pinId = id->get<qint64>();
    const QString address = service->getAuthUrl(QString::fromStdString(code->get<std::string>()));

    if (qrMode_) {
      setQrAddress(address);
    } else {
      const QUrl url(address);
      if (!canOpen(url) || !QDesktopServices::openUrl(url)) throw AttemptFailure(t().errors().couldNotLaunchUrl());
    }

    // The poll asks this function whether to stop; it captures only the attempt and so stays valid
    // after the controller is gone.
    auto polling = service->pollPinUntilClaimed(pinId, [attempt] { return attempt->cancelled; });
    const std::optional<QString> token = co_await polling;
    // Tested before the missing token, so that a cancelled poll is not reported as a timeout.
    if (gone()) co_return;
    if (!token) {
      // The expired code must not show again when the next attempt starts.
      qrAddress_.reset();
      setState(false, t().auth().authenticationTimeout());
      co_return;
    }
    // The system browser is not ours to close.
    auto saving = store->savePlexToken(*token);
    co_await saving;
    if (gone()) co_return;
    qrAddress_.reset();
    // With authenticating_ still true, leaving QR mode turns the view from "qr" to "waiting" while
    // the servers connect.
    qrMode_ = false;
    emit stateChanged();
  } catch (...) {
    // Both texts are taken inside the handler, where the current exception is available; a
    // cancelled attempt then drops them unseen.
    const QString text = describeFailure(std::current_exception(), QStringLiteral("sign-in"));
    const QString logged = currentFailureText();
    if (gone()) co_return;
    appLogger().e(QStringLiteral("Authentication failed"), logged);
    qrAddress_.reset();
    setState(false, t().errors().authenticationFailed(text));
    co_return;
  }
  // Outside the try block, because the server phase handles its own failures and words them
  // differently.
  auto completing = connectToAllServersAndNavigate(service, store);
  co_await completing;
}

QCoro::Task<> AuthScreenController::connectToAllServersAndNavigate(std::shared_ptr<PlexAuthService> service,
                                                                   StorageService* store) {
  QPointer<AuthScreenController> self(this);
  setState(true, std::nullopt);
  QString failure;
  QString shown;
  try {
    const QString token = store->getPlexToken().value_or(QString());
    auto fetchingUser = service->getUserInfo(token);
    const nlohmann::json user = co_await fetchingUser;
    // A field that is missing or not a string gives an empty text, so an incomplete user record
    // does not stop the sign-in.
    auto text = [&user](const char* key) {
      const auto value = user.find(key);
      return value != user.end() && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
    };
    const QString username = text("username");
    const QString email = text("email");
    if (!self) co_return;

    auto fetchingServers = service->fetchServers(token);
    const QList<PlexServer> servers = co_await fetchingServers;
    if (!self) co_return;
    // An account without servers is signed out again: the credentials just stored are cleared
    // before the message appears.
    if (servers.isEmpty()) {
      auto clearing = store->clearCredentials();
      co_await clearing;
      if (self) setState(false, t().serverSelection().noServersFoundForAccount(username, email));
      co_return;
    }

    auto saving = saveAccountServers(store, servers);
    co_await saving;
    if (!self) co_return;

    // The home users load while the servers connect; the main screen waits for both.
    UserProfileProvider* profiles = userProfileProvider();
    // A QCoro task starts running when it is called, so emplacing it here begins the loading; the
    // optional stays empty without a profile holder.
    std::optional<QCoro::Task<>> profileInit;
    if (profiles) profileInit.emplace(profiles->initialize());

    auto connecting =
        connectAccountServers(service->clientIdentifier(), servers, {librariesOverride_, multiServerOverride_});
    const ConnectionResult connection = co_await connecting;
    if (!self) co_return;
    // One connected server is enough to go on; with 5 servers and 1 connection the main screen
    // still opens.
    if (connection.connectedCount < 1) {
      setState(false, t().serverSelection().allServerConnectionsFailed());
      co_return;
    }
    // An exception raised while the home users were loading surfaces at this wait and goes to the
    // handler below.
    if (profileInit) co_await *profileInit;
    if (!self) co_return;
    AppNavigator::instance().pushReplacementNamed(
        QStringLiteral("/main"),
        {{QStringLiteral("client"), QVariant::fromValue<QObject*>(connection.firstClient.get())},
         {QStringLiteral("isOfflineMode"), false}});
    co_return;
  } catch (...) {
    // Copied while the exception is still current, as both are used after the handler has ended.
    failure = currentFailureText();
    shown = describeFailure(std::current_exception(), QStringLiteral("servers"));
  }
  appLogger().e(QStringLiteral("Failed to connect to servers"), failure);
  if (self) setState(false, t().serverSelection().failedToLoadServers(shown));
}
