/*
 * Keeps the account's server list as one JSON text in the storage service and replaces it with
 * what the account service returns. refreshServersFromApi() fetches with the stored token,
 * compares the answer with getServers() to log new entries, then writes it through saveServers().
 * A failed read ends as an empty list, a failed write as an exception, and a failed refresh as a
 * result value. The update check at the end has no result to give.
 */
#include "services/server_registry.h"

#include <QSet>
#include <QVariantMap>
#include <nlohmann/json.hpp>

#include "services/plex_http_client.h"
#include "services/preferences_store.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"

ServerRegistry::ServerRegistry(StorageService* storage, PlexAuthEndpoints endpoints)
    : storage_(storage), endpoints_(std::move(endpoints)) {}

QList<PlexServer> ServerRegistry::getServers() {
  const std::optional<QString> stored = storage_->getServersListJson();
  if (!stored || stored->isEmpty()) return {};
  try {
    const nlohmann::json list = nlohmann::json::parse(stored->toStdString());
    // Caught just below, so valid JSON of another shape, such as {}, gives an empty list just as a
    // parse error does.
    if (!list.is_array()) throw std::invalid_argument("The stored server list is not a JSON list");
    QList<PlexServer> servers;
    for (const nlohmann::json& entry : list) servers.append(PlexServer::fromJson(entry));
    return servers;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load servers from storage"), QString::fromUtf8(e.what()));
  }
  return {};
}

QCoro::Task<> ServerRegistry::saveServers(QList<PlexServer> servers) {
  std::optional<QString> failure;
  try {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PlexServer& server : servers) list.push_back(server.toJson());
    auto saving = storage_->saveServersListJson(QString::fromStdString(list.dump()));
    co_await saving;
    appLogger().d(QStringLiteral("Saved %1 servers to storage").arg(servers.size()));
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  appLogger().e(QStringLiteral("Failed to save servers to storage"), *failure);
  // Thrown again as a plain runtime_error with the same message, so callers need not know the
  // store's own exception types.
  throw std::runtime_error(failure->toStdString());
}

QCoro::Task<ServerRefreshResult> ServerRegistry::refreshServersFromApi() {
  const std::optional<QString> token = storage_->getPlexToken();
  if (!token || token->isEmpty()) {
    appLogger().d(QStringLiteral("No Plex token available, skipping server refresh"));
    co_return ServerRefreshResult::noToken;
  }

  std::optional<PlexHttpException> httpFailure;
  QString failure;
  try {
    appLogger().d(QStringLiteral("Refreshing servers from Plex API..."));
    auto creating = PlexAuthService::create(endpoints_, storage_);
    const std::unique_ptr<PlexAuthService> auth = co_await creating;
    auto fetching = auth->fetchServers(*token);
    const QList<PlexServer> servers = co_await fetching;
    // An empty answer counts as success but is not saved, so it cannot wipe the list stored
    // earlier.
    if (servers.isEmpty()) {
      appLogger().w(QStringLiteral("API returned no servers, keeping existing data"));
      co_return ServerRefreshResult::success;
    }
    QSet<QString> known;
    // Has to be read before saveServers() below, or every fetched server would count as known. The
    // comparison only feeds the log: the fetched list is saved whole, so a stored server missing
    // from it is dropped.
    for (const PlexServer& server : getServers()) known.insert(server.clientIdentifier);
    for (const PlexServer& server : servers)
      if (!known.contains(server.clientIdentifier)) appLogger().i(QStringLiteral("Discovered new server: ") + server.name);
    auto saving = saveServers(servers);
    co_await saving;
    appLogger().i(QStringLiteral("Refreshed %1 servers from API").arg(servers.size()));
    co_return ServerRefreshResult::success;
  } catch (const PlexHttpException& e) {
    // Copied because the caught exception ends with its handler, while the status code is needed
    // after it.
    httpFailure = e;
    failure = e.message();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Only an answered 401 leads to authError. A failure without a response, a 500 or a failed save
  // falls through to networkError.
  if (httpFailure && httpFailure->response() && httpFailure->statusCode() == 401) {
    appLogger().e(QStringLiteral("Plex token is invalid (401), user must re-authenticate"), failure);
    co_return ServerRefreshResult::authError;
  }
  appLogger().w(QStringLiteral("Failed to refresh servers from API, using cached data"), failure);
  co_return ServerRefreshResult::networkError;
}

QCoro::Task<std::optional<QVariantMap>> UpdateService::checkForUpdatesOnStartup() { co_return std::nullopt; }

QCoro::Task<> UpdateService::skipVersion(QString version, PreferencesStore* store) {
  PreferencesStore& target = store ? *store : PreferencesStore::shared();
  auto saving = target.setString(kSkippedVersionKey, version);
  co_await saving;
}
