#pragma once
// What must survive a restart about the signed-in account and the way the user looks at
// libraries. The account token and the saved server list (which carries the servers'
// access tokens) live in the protected credential store; everything else in the
// key-value preferences store, which this service shares with SettingsService.
//
// Getters answer at once from memory; saves and clears complete when the backing store
// has taken the change. Stored JSON that cannot be read back gives the defaults.
#include "services/base_shared_preferences_service.h"

#include "utils/ordered_map.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class CredentialStore;

class StorageService : public BaseSharedPreferencesService {
 public:
  // Key-value store keys.
  static inline const QString kClientIdentifier = QStringLiteral("client_identifier");
  static inline const QString kCurrentUserUUID = QStringLiteral("current_user_uuid");
  static inline const QString kHomeUsersCache = QStringLiteral("home_users_cache");
  static inline const QString kHomeUsersCacheExpiry = QStringLiteral("home_users_cache_expiry");
  static inline const QString kServerEndpointPrefix = QStringLiteral("server_endpoint_");
  static inline const QString kHiddenLibraries = QStringLiteral("hidden_libraries");
  static inline const QString kLibraryOrder = QStringLiteral("library_order");
  static inline const QString kSelectedLibraryKey = QStringLiteral("selected_library_key");
  static inline const QString kLibraryFiltersPrefix = QStringLiteral("library_filters_");
  static inline const QString kLibrarySortPrefix = QStringLiteral("library_sort_");
  static inline const QString kLibraryGroupingPrefix = QStringLiteral("library_grouping_");
  static inline const QString kLibraryTabPrefix = QStringLiteral("library_tab_");
  // Keys that are only read or removed.
  static inline const QString kServerUrl = QStringLiteral("server_url");
  static inline const QString kServerData = QStringLiteral("server_data");
  static inline const QString kUserProfile = QStringLiteral("user_profile");
  static inline const QString kServerOrder = QStringLiteral("server_order");
  static inline const QString kSelectedLibraryIndex = QStringLiteral("selected_library_index");
  static inline const QString kLibraryFilters = QStringLiteral("library_filters");
  // Protected entries.
  static inline const QString kPlexToken = QStringLiteral("plex_token");
  static inline const QString kServersList = QStringLiteral("servers_list");
  static inline const QString kLegacyToken = QStringLiteral("token");

  static constexpr qint64 kHomeUsersCacheLifetimeMs = 3600000;

  // The process-wide instance, initialised.
  static QCoro::Task<StorageService*> getInstance();

  // Over the application's protected store, or the given one (tests use their own).
  explicit StorageService(std::unique_ptr<CredentialStore> credentials = nullptr);
  ~StorageService() override;

  // The clock for the home-copy expiry, in milliseconds since the Unix epoch.
  void setClock(std::function<qint64()> nowMs);
  CredentialStore& credentials() const { return *credentials_; }

  std::optional<QString> getPlexToken() const;
  // Stores the token and registers it for log redaction.
  QCoro::Task<> savePlexToken(QString token);

  std::optional<QString> getClientIdentifier() const;
  QCoro::Task<> saveClientIdentifier(QString identifier);

  std::optional<QString> getCurrentUserUUID() const;
  QCoro::Task<> saveCurrentUserUUID(QString uuid);

  // Stores the home copy with an expiry one hour from now.
  QCoro::Task<> saveHomeUsersCache(nlohmann::ordered_json home);
  // The home copy while it is valid; an expired one is removed in the background.
  std::optional<nlohmann::ordered_json> getHomeUsersCache();
  QCoro::Task<> clearHomeUsersCache();

  std::optional<QString> getServerEndpoint(const QString& serverId) const;
  // Stores the address and registers it for log redaction.
  QCoro::Task<> saveServerEndpoint(QString serverId, QString url);

  // The saved server list, exactly as it was handed over.
  std::optional<QString> getServersListJson() const;
  QCoro::Task<> saveServersListJson(QString json);

  // Hidden libraries, an ordered set of global keys (never null).
  QStringList getHiddenLibraries() const;
  QCoro::Task<> saveHiddenLibraries(QStringList globalKeys);
  std::optional<QStringList> getLibraryOrder() const;
  QCoro::Task<> saveLibraryOrder(QStringList globalKeys);
  std::optional<QString> getSelectedLibraryKey() const;
  QCoro::Task<> saveSelectedLibraryKey(QString globalKey);

  // The library's filters, else the filters common to all libraries, else none.
  OrderedMap<QString> getLibraryFilters(const QString& libraryKey) const;
  QCoro::Task<> saveLibraryFilters(OrderedMap<QString> filters, QString libraryKey);
  // {"key": sort key, "descending": flag}; a plain stored sort key reads as ascending.
  std::optional<nlohmann::ordered_json> getLibrarySort(const QString& libraryKey) const;
  QCoro::Task<> saveLibrarySort(QString libraryKey, QString sortKey, bool descending);
  std::optional<QString> getLibraryGrouping(const QString& libraryKey) const;
  QCoro::Task<> saveLibraryGrouping(QString libraryKey, QString grouping);
  std::optional<qint64> getLibraryTab(const QString& libraryKey) const;
  QCoro::Task<> saveLibraryTab(QString libraryKey, qint64 tabIndex);

  QCoro::Task<> clearServersList();
  QCoro::Task<> clearServerOrder();
  QCoro::Task<> clearMultiServerData();
  // Also empties the log redaction registry once everything is removed.
  QCoro::Task<> clearCredentials();
  QCoro::Task<> clearLibraryPreferences();
  QCoro::Task<> clearUserData();

 protected:
  QCoro::Task<> onInit() override;

 private:
  QCoro::Task<> setKey(QString key, QString value);
  QCoro::Task<> removeKeys(QStringList keys);
  QCoro::Task<> clearKeysWithPrefix(QString prefix);
  std::optional<nlohmann::ordered_json> readJsonMap(const QString& key, bool legacyStringOk = false) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  std::unique_ptr<CredentialStore> credentials_;
  std::function<qint64()> nowMs_;
  // In-memory copy of the protected entries.
  std::optional<QString> plexToken_;
  std::optional<QString> legacyToken_;
  std::optional<QString> serversListJson_;
};
