#pragma once
// The account's server list in the credentials store, refreshed from the account service at
// start-up.
#include <QList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "models/plex_server.h"
#include "services/plex_auth_service.h"

class PreferencesStore;
class StorageService;

enum class ServerRefreshResult {
  success,       // the account service answered; the list was replaced, or kept when it listed no server
  noToken,       // no account token is stored; nothing was asked
  authError,     // the account service answered 401: the token is no longer valid
  networkError,  // any other failure; the stored list is unchanged
};

class ServerRegistry {
 public:
  // Over the given store (the process-wide one in the application).
  explicit ServerRegistry(StorageService* storage, PlexAuthEndpoints endpoints = PlexAuthEndpoints::defaults());

  // The stored servers; empty when none are stored or the stored text does not read (one bad
  // entry empties the whole list).
  QList<PlexServer> getServers();
  // Raises after logging when the store refuses.
  QCoro::Task<> saveServers(QList<PlexServer> servers);
  // Never raises.
  QCoro::Task<ServerRefreshResult> refreshServersFromApi();

 private:
  StorageService* storage_;
  PlexAuthEndpoints endpoints_;
};

// The start-up update check. This system reports no update.
class UpdateService {
 public:
  static inline const QString kSkippedVersionKey = QStringLiteral("update_skipped_version");

  // Never anything, and nothing is asked.
  static QCoro::Task<std::optional<QVariantMap>> checkForUpdatesOnStartup();
  // Stores the version directly in the preferences store (`store` null: the application's).
  static QCoro::Task<> skipVersion(QString version, PreferencesStore* store = nullptr);
};
