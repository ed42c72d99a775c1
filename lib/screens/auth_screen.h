#pragma once
// The logic of the sign-in screen (AuthScreen.qml): PIN sign-in with the account service. An
// attempt asks for a PIN, opens the sign-in page in the system browser (or shows it as a QR
// code), polls the PIN until it is claimed, stores the account token, then saves and connects
// the account's servers and replaces the screen by the main screen. Every failure returns to
// the start view with a message. At most one attempt is live: a retry cancels the running one,
// and a cancelled attempt never changes the screen again.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/plex_server.h"

class PlexAuthService;
class StorageService;
class LibrariesProvider;
class MultiServerProvider;
class UserProfileProvider;

class AuthScreenController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool authenticating READ authenticating NOTIFY stateChanged)
  // Shown under the start buttons; empty when there is none.
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool qrMode READ qrMode NOTIFY stateChanged)
  Q_PROPERTY(QString qrAddress READ qrAddress NOTIFY stateChanged)
  // "start", "waiting" (for the browser) or "qr".
  Q_PROPERTY(QString currentView READ currentView NOTIFY stateChanged)

 public:
  static constexpr std::chrono::milliseconds kRetryDelay{100};

  explicit AuthScreenController(QObject* parent = nullptr);
  ~AuthScreenController() override;

  bool authenticating() const { return authenticating_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool qrMode() const { return qrMode_; }
  QString qrAddress() const { return qrAddress_.value_or(QString()); }
  QString currentView() const;

  // The screen is shown: creates the account client.
  Q_INVOKABLE void start();
  // "Sign in with Plex": QR mode off, then a new attempt.
  Q_INVOKABLE void signInWithPlex();
  // "Show QR Code": QR mode on, then a new attempt.
  Q_INVOKABLE void showQRCode();
  // "Retry": cancels the running attempt and starts a new one in the same mode shortly after.
  Q_INVOKABLE void retryAuthentication();

  // Tests: the store (null: the process-wide one), the profile holder (null: the root's) and a
  // shorter PIN poll.
  void setStorage(StorageService* storage) { storageOverride_ = storage; }
  void setUserProfileProvider(UserProfileProvider* provider) { profileProviderOverride_ = provider; }
  void setPinPollTiming(std::chrono::milliseconds interval, std::chrono::milliseconds limit);
  // Tests: the library and server holders the connection goes through (null: the root's).
  void setServerHolders(LibrariesProvider* libraries, MultiServerProvider* multiServer) {
    librariesOverride_ = libraries;
    multiServerOverride_ = multiServer;
  }

 signals:
  void stateChanged();
  // The account client's creation has ended (successfully or not).
  void accountServiceReady();

 private:
  struct Attempt {
    bool cancelled = false;
  };

  QCoro::Task<> startAuthentication();
  QCoro::Task<> connectToAllServersAndNavigate(std::shared_ptr<PlexAuthService> service, StorageService* storage);
  QCoro::Task<std::shared_ptr<PlexAuthService>> accountService();
  QCoro::Task<StorageService*> storage();
  UserProfileProvider* userProfileProvider() const;
  void setState(bool authenticating, std::optional<QString> errorText);
  void setQrAddress(std::optional<QString> address);

  bool authenticating_ = false;
  std::optional<QString> errorText_;
  bool qrMode_ = false;
  std::optional<QString> qrAddress_;
  std::shared_ptr<Attempt> attempt_;
  std::shared_ptr<PlexAuthService> authService_;
  bool creatingService_ = false;

  StorageService* storageOverride_ = nullptr;
  UserProfileProvider* profileProviderOverride_ = nullptr;
  LibrariesProvider* librariesOverride_ = nullptr;
  MultiServerProvider* multiServerOverride_ = nullptr;
  std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> pollTiming_;
};
