#pragma once
// The account's Plex Home for the whole application: its users, the active one, that user's
// playback profile, a loading flag and the last failure. Switches the active home user (asking
// for the PIN of a protected one) and forgets everything on logout. The root makes it with
// nothing loaded; the sign-in screen and the main screen initialise it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/plex_home.h"
#include "models/plex_home_user.h"
#include "models/plex_server.h"
#include "models/plex_user_profile.h"
#include "services/plex_auth_service.h"

class StorageService;

class UserProfileProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
  // The last failure for display; empty when there is none.
  Q_PROPERTY(QString error READ errorText NOTIFY changed)
  Q_PROPERTY(bool hasHome READ hasHome NOTIFY changed)
  // The home's users for the views, in list order: maps of uuid, displayName, thumb, admin,
  // restricted, protected.
  Q_PROPERTY(QVariantList homeUsers READ homeUsersForViews NOTIFY changed)
  Q_PROPERTY(QString currentUserUuid READ currentUserUuid NOTIFY changed)
  Q_PROPERTY(QVariantMap currentUser READ currentUserForViews NOTIFY changed)

 public:
  // Run after a profile switch with the new user's servers (the main screen's
  // _invalidateAllScreens); a failure reaches the switch.
  using DataInvalidationCallback = std::function<QCoro::Task<>(QList<PlexServer>)>;
  // Shows the PIN dialog over `context`; the entered PIN, or none when cancelled.
  using PinDialog = std::function<QCoro::Task<std::optional<QString>>(QObject* context, QString displayName,
                                                                      std::optional<QString> errorMessage)>;

  // Fixed texts of the holder's failures.
  static inline const QString kIncorrectPin = QStringLiteral("Incorrect PIN. Please try again.");

  explicit UserProfileProvider(QObject* parent = nullptr);
  ~UserProfileProvider() override;

  // The store that initialisation takes (null: the process-wide store).
  void setStorage(StorageService* storage) { storageOverride_ = storage; }
  // Replaces the PIN dialog (tests drive the holder without views).
  void setPinDialog(PinDialog dialog) { pinDialog_ = std::move(dialog); }

  const std::optional<PlexHome>& home() const { return home_; }
  const std::optional<PlexHomeUser>& currentUser() const { return currentUser_; }
  const std::optional<PlexUserProfile>& profileSettings() const { return profileSettings_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& error() const { return error_; }
  bool isInitialized() const { return isInitialized_; }

  const DataInvalidationCallback& dataInvalidationCallback() const { return dataInvalidationCallback_; }
  void setDataInvalidationCallback(DataInvalidationCallback callback) {
    dataInvalidationCallback_ = std::move(callback);
  }

  QCoro::Task<> initialize();
  QCoro::Task<> loadHomeUsers(bool forceRefresh = false);
  QCoro::Task<> refreshProfileSettings();
  // True when `user` is the active user afterwards. `context` is the view the PIN dialog is
  // shown over; once it has gone no dialog opens.
  QCoro::Task<bool> switchToUser(PlexHomeUser user, QObject* context);
  QCoro::Task<> refreshCurrentUser();
  // Clears the stored user data (the process-wide store when the holder was never
  // initialised) and forgets the home; fails, keeping the home, when the store could not be
  // cleared.
  QCoro::Task<> logout();
  Q_INVOKABLE bool hasMultipleUsers() const;

  // For the views: starts the refresh without waiting.
  Q_INVOKABLE void startRefreshCurrentUser();

  QString errorText() const { return error_.value_or(QString()); }
  bool hasHome() const { return home_.has_value(); }
  QVariantList homeUsersForViews() const;
  QString currentUserUuid() const { return currentUser_ ? currentUser_->uuid : QString(); }
  QVariantMap currentUserForViews() const;
  static QVariantMap userForViews(const PlexHomeUser& user);

 signals:
  void changed();

 private:
  void loadCachedData();
  QCoro::Task<bool> attemptUserSwitch(PlexHomeUser user, QPointer<QObject> context,
                                      std::optional<QString> errorMessage);
  QCoro::Task<> invalidateAllData(QList<PlexServer> servers);
  QCoro::Task<bool> ensureServices();
  // The account client and the store, then the cached home; throws when either cannot be had.
  QCoro::Task<> createServices();
  void setLoading(bool loading);
  void setError(std::optional<QString> error);
  void notify() { emit changed(); }
  static bool contextShown(const QPointer<QObject>& context);

  std::optional<PlexHome> home_;
  std::optional<PlexHomeUser> currentUser_;
  std::optional<PlexUserProfile> profileSettings_;
  bool isLoading_ = false;
  std::optional<QString> error_;
  bool isInitialized_ = false;
  std::shared_ptr<PlexAuthService> authService_;
  StorageService* storage_ = nullptr;
  DataInvalidationCallback dataInvalidationCallback_;

  StorageService* storageOverride_ = nullptr;
  PinDialog pinDialog_;
};
