/*
 * Splits persistent data between two stores: protected entries are read once in onInit and then
 * served from member copies, while the rest is read from the preferences on each get. onInit must
 * have finished before the getters for protected entries can answer. Saves funnel through setKey
 * or a direct integer write, and a rejected preferences change becomes an exception. The clears
 * are nested, from clearUserData through clearCredentials to clearMultiServerData, and run their
 * independent parts side by side through awaitAll.
 */
#include "services/storage_service.h"

#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "utils/json_text.h"
#include "utils/log_redaction.h"

#include <QDateTime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

using ordered_json = nlohmann::ordered_json;

namespace {

// Waits for every task (they are already running) and then rethrows the first failure.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks) {
  std::exception_ptr failure;
  for (auto& task : tasks) {
    try {
      co_await task;
    } catch (...) {
      // First means first in the list, not in time: if tasks 1 and 3 fail, the error of task 1 is
      // kept even when task 3 failed earlier. The loop goes on so that no task is still running
      // when the caller hears of the failure.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// A change the preferences file did not take fails the operation.
void requireSaved(bool saved, const PreferencesStore& prefs) {
  if (!saved) throw std::runtime_error("The preferences file could not be saved: " + prefs.filePath().toStdString());
}

// Keeps the order and any duplicates. An empty list becomes an empty array, which reads back as an
// empty list and not as a missing value.
ordered_json jsonList(const QStringList& values) {
  ordered_json list = ordered_json::array();
  for (const QString& v : values) list.push_back(v.toStdString());
  return list;
}

}  // namespace

QCoro::Task<StorageService*> StorageService::getInstance() {
  co_return co_await initializeInstance<StorageService>([] { return new StorageService(); });
}

// A null store means this service creates its own. The time source starts as the system clock
// until setClock replaces it.
StorageService::StorageService(std::unique_ptr<CredentialStore> credentials)
    : credentials_(credentials ? std::move(credentials) : std::make_unique<CredentialStore>()),
      nowMs_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

StorageService::~StorageService() = default;

void StorageService::setClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }

QCoro::Task<> StorageService::onInit() {
  auto reading = credentials_->readAll({kPlexToken, kLegacyToken, kServersList});
  const QList<std::optional<QString>> values = co_await reading;
  // The positions follow the order of the keys passed to readAll; changing one without the other
  // would mix up the tokens and the server list.
  plexToken_ = values[0];
  legacyToken_ = values[1];
  serversListJson_ = values[2];
  // Values stored by an earlier run are registered here, since the save methods only register what
  // is saved in this run.
  LogRedactionManager::registerServerUrl(prefs_->getString(kServerUrl).value_or(QString()));
  LogRedactionManager::registerToken(legacyToken_.value_or(QString()));
  LogRedactionManager::registerToken(plexToken_.value_or(QString()));
}

QCoro::Task<> StorageService::setKey(QString key, QString value) {
  auto saving = prefs_->setString(key, value);
  requireSaved(co_await saving, *prefs_);
}

QCoro::Task<> StorageService::removeKeys(QStringList keys) {
  auto saving = prefs_->removeKeys(keys);
  requireSaved(co_await saving, *prefs_);
}

QCoro::Task<> StorageService::clearKeysWithPrefix(QString prefix) {
  QStringList keys;
  // Matching keys are collected first and removed in one call, so the key list is not changed
  // while it is walked. With no match the preferences are not written.
  for (const QString& key : prefs_->getKeys()) {
    if (key.startsWith(prefix)) keys.append(key);
  }
  if (!keys.isEmpty()) co_await removeKeys(keys);
}

// Tells a missing key from a bad one: missing gives nullopt, while text that is no JSON object
// gives an empty object. With legacyStringOk such text is taken as a bare sort key instead, so
// titleSort reads as key "titleSort" with descending false.
std::optional<ordered_json> StorageService::readJsonMap(const QString& key, bool legacyStringOk) const {
  const auto text = prefs_->getString(key);
  if (!text) return std::nullopt;
  auto json = parseJsonText(*text);
  if (json && json->is_object()) return *json;
  if (legacyStringOk) {
    ordered_json legacy = ordered_json::object();
    legacy["key"] = text->toStdString();
    legacy["descending"] = false;
    return legacy;
  }
  return ordered_json::object();
}

// Missing text, broken JSON and JSON that is no array all give nullopt, so callers can't tell them
// apart. Elements need not be strings, as each is turned into text.
std::optional<QStringList> StorageService::getStringList(const QString& key) const {
  const auto text = prefs_->getString(key);
  if (!text) return std::nullopt;
  const auto json = parseJsonText(*text);
  if (!json || !json->is_array()) return std::nullopt;
  QStringList out;
  for (const auto& element : *json) out.append(jsonValueText(element));
  return out;
}

// Account token.
std::optional<QString> StorageService::getPlexToken() const { return plexToken_; }

QCoro::Task<> StorageService::savePlexToken(QString token) {
  // The member is set before the first suspension, so getPlexToken already answers with the new
  // token while the store is still writing.
  plexToken_ = token;
  co_await credentials_->write(kPlexToken, token);
  LogRedactionManager::registerToken(token);
}

std::optional<QString> StorageService::getClientIdentifier() const { return prefs_->getString(kClientIdentifier); }
QCoro::Task<> StorageService::saveClientIdentifier(QString identifier) {
  co_await setKey(kClientIdentifier, identifier);
}

std::optional<QString> StorageService::getCurrentUserUUID() const { return prefs_->getString(kCurrentUserUUID); }
QCoro::Task<> StorageService::saveCurrentUserUUID(QString uuid) { co_await setKey(kCurrentUserUUID, uuid); }

// Home copy.
QCoro::Task<> StorageService::saveHomeUsersCache(ordered_json home) {
  // The copy goes first and its expiry second. If the second write does not happen, the new copy
  // merely keeps the old, earlier expiry; the reverse order could give an old copy a fresh hour.
  co_await setKey(kHomeUsersCache, compactJson(home));
  auto saving = prefs_->setInt(kHomeUsersCacheExpiry, nowMs_() + kHomeUsersCacheLifetimeMs);
  requireSaved(co_await saving, *prefs_);
}

std::optional<ordered_json> StorageService::getHomeUsersCache() {
  const auto expiry = prefs_->getInt(kHomeUsersCacheExpiry);
  // The limit is inclusive: a copy saved at 1,000,000 expires at 4,600,000 and is still returned
  // in that very millisecond. The removal below is started but not awaited, so this getter stays
  // synchronous and a failed removal does not reach its caller.
  if (expiry && *expiry >= nowMs_()) return readJsonMap(kHomeUsersCache);
  // Stale or missing expiry: drop the copy in the background.
  clearHomeUsersCache();
  return std::nullopt;
}

QCoro::Task<> StorageService::clearHomeUsersCache() {
  const QStringList keys{kHomeUsersCache, kHomeUsersCacheExpiry};
  co_await removeKeys(keys);
}

// Servers.
std::optional<QString> StorageService::getServerEndpoint(const QString& serverId) const {
  return prefs_->getString(kServerEndpointPrefix + serverId);
}

QCoro::Task<> StorageService::saveServerEndpoint(QString serverId, QString url) {
  co_await setKey(kServerEndpointPrefix + serverId, url);
  LogRedactionManager::registerServerUrl(url);
}

std::optional<QString> StorageService::getServersListJson() const { return serversListJson_; }

QCoro::Task<> StorageService::saveServersListJson(QString json) {
  serversListJson_ = json;
  co_await credentials_->write(kServersList, json);
}

// Libraries.
QStringList StorageService::getHiddenLibraries() const {
  const auto list = getStringList(kHiddenLibraries);
  if (!list) return {};
  QStringList unique;
  // The first occurrence decides the position: a, b, a gives a, b. Saving removes duplicates too,
  // but stored text is not relied on to be free of them.
  for (const QString& key : *list) {
    if (!unique.contains(key)) unique.append(key);
  }
  return unique;
}

QCoro::Task<> StorageService::saveHiddenLibraries(QStringList globalKeys) {
  globalKeys.removeDuplicates();
  co_await setKey(kHiddenLibraries, compactJson(jsonList(globalKeys)));
}

std::optional<QStringList> StorageService::getLibraryOrder() const { return getStringList(kLibraryOrder); }

QCoro::Task<> StorageService::saveLibraryOrder(QStringList globalKeys) {
  co_await setKey(kLibraryOrder, compactJson(jsonList(globalKeys)));
}

std::optional<QString> StorageService::getSelectedLibraryKey() const {
  return prefs_->getString(kSelectedLibraryKey);
}

QCoro::Task<> StorageService::saveSelectedLibraryKey(QString globalKey) {
  co_await setKey(kSelectedLibraryKey, globalKey);
}

OrderedMap<QString> StorageService::getLibraryFilters(const QString& libraryKey) const {
  auto text = prefs_->getString(kLibraryFiltersPrefix + libraryKey);
  // The common filters step in only when the library has no entry of its own. A saved empty object
  // is an entry, so a library whose filters were all removed stays unfiltered; unreadable text
  // also gives no filters rather than the common ones.
  if (!text) text = prefs_->getString(kLibraryFilters);
  if (!text) return {};
  const auto json = parseJsonText(*text);
  if (!json || !json->is_object()) return {};
  OrderedMap<QString> filters;
  for (const auto& [name, value] : json->items()) filters.insert(QString::fromStdString(name), jsonValueText(value));
  return filters;
}

QCoro::Task<> StorageService::saveLibraryFilters(OrderedMap<QString> filters, QString libraryKey) {
  // The ordered JSON type keeps the filters in the order of the map, and getLibraryFilters inserts
  // them in that same order.
  ordered_json object = ordered_json::object();
  for (const auto& [name, value] : filters) object[name.toStdString()] = value.toStdString();
  co_await setKey(kLibraryFiltersPrefix + libraryKey, compactJson(object));
}

std::optional<ordered_json> StorageService::getLibrarySort(const QString& libraryKey) const {
  // The flag accepts entries that hold only a sort key as plain text; saveLibrarySort itself
  // writes the object form.
  return readJsonMap(kLibrarySortPrefix + libraryKey, true);
}

QCoro::Task<> StorageService::saveLibrarySort(QString libraryKey, QString sortKey, bool descending) {
  ordered_json object = ordered_json::object();
  object["key"] = sortKey.toStdString();
  object["descending"] = descending;
  co_await setKey(kLibrarySortPrefix + libraryKey, compactJson(object));
}

std::optional<QString> StorageService::getLibraryGrouping(const QString& libraryKey) const {
  return prefs_->getString(kLibraryGroupingPrefix + libraryKey);
}

QCoro::Task<> StorageService::saveLibraryGrouping(QString libraryKey, QString grouping) {
  co_await setKey(kLibraryGroupingPrefix + libraryKey, grouping);
}

std::optional<qint64> StorageService::getLibraryTab(const QString& libraryKey) const {
  return prefs_->getInt(kLibraryTabPrefix + libraryKey);
}

QCoro::Task<> StorageService::saveLibraryTab(QString libraryKey, qint64 tabIndex) {
  // Written as an integer because getLibraryTab reads it with getInt, so setKey, which stores
  // strings, does not fit here.
  auto saving = prefs_->setInt(kLibraryTabPrefix + libraryKey, tabIndex);
  requireSaved(co_await saving, *prefs_);
}

// Clears.
QCoro::Task<> StorageService::clearServersList() {
  // Forgotten in memory first, so getServersListJson gives nothing from this moment, even while
  // the removal is running.
  serversListJson_.reset();
  co_await credentials_->remove(kServersList);
}

QCoro::Task<> StorageService::clearServerOrder() {
  const QStringList keys{kServerOrder};
  co_await removeKeys(keys);
}

QCoro::Task<> StorageService::clearMultiServerData() {
  // Each call starts its removal at once and the vector only collects the running tasks. The three
  // parts touch different entries, so their order does not matter.
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(clearServersList());
  tasks.push_back(clearServerOrder());
  tasks.push_back(clearKeysWithPrefix(kServerEndpointPrefix));
  co_await awaitAll(std::move(tasks));
}

QCoro::Task<> StorageService::clearCredentials() {
  plexToken_.reset();
  legacyToken_.reset();
  std::vector<QCoro::Task<>> tasks;
  // The client identifier goes too, so getClientIdentifier answers nothing until a new one is
  // saved. The cached home users and their expiry are removed together, as a copy without an
  // expiry counts as stale.
  const QStringList keys{kServerUrl,       kServerData,    kClientIdentifier,    kUserProfile,
                        kCurrentUserUUID, kHomeUsersCache, kHomeUsersCacheExpiry};
  tasks.push_back(removeKeys(keys));
  tasks.push_back(clearMultiServerData());  // the one keyring removal among these
  // Every removal is tried, whatever fails before it; the first failure is reported at the end.
  std::exception_ptr failure;
  try {
    co_await awaitAll(std::move(tasks));
  } catch (...) {
    failure = std::current_exception();
  }
  // The tokens leave the keyring one after the other and after the server list: the Secret
  // Service can fail a removal that races another removal in the same collection ("object does
  // not exist"), which would report a sign-out that did clear everything as failed.
  const QStringList tokenKeys{kLegacyToken, kPlexToken};
  for (const QString& key : tokenKeys) {
    try {
      co_await credentials_->remove(key);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Comes after the last removal, so anything logged while the removals run is still redacted. It
  // also runs when one of them failed, because the error is only rethrown afterwards.
  LogRedactionManager::clearTrackedValues();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> StorageService::clearLibraryPreferences() {
  // The library last opened (selected_library_key) stays: it outlives sign-out on purpose, and
  // the library browser passes over it when it names no library the user can see.
  std::vector<QCoro::Task<>> tasks;
  // The common filters key needs its own place here: the prefix used below ends in an underscore,
  // so "library_filters_" does not match "library_filters".
  const QStringList keys{kSelectedLibraryIndex, kLibraryFilters, kLibraryOrder, kHiddenLibraries};
  tasks.push_back(removeKeys(keys));
  tasks.push_back(clearKeysWithPrefix(kLibrarySortPrefix));
  tasks.push_back(clearKeysWithPrefix(kLibraryFiltersPrefix));
  tasks.push_back(clearKeysWithPrefix(kLibraryGroupingPrefix));
  tasks.push_back(clearKeysWithPrefix(kLibraryTabPrefix));
  co_await awaitAll(std::move(tasks));
}

QCoro::Task<> StorageService::clearUserData() {
  std::vector<QCoro::Task<>> tasks;
  // The two halves remove separate sets of keys and can overlap in time. If both fail, the caller
  // sees the error from clearCredentials, which stands first in the list.
  tasks.push_back(clearCredentials());
  tasks.push_back(clearLibraryPreferences());
  co_await awaitAll(std::move(tasks));
}
