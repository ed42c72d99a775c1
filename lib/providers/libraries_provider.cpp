/*
 * Gathers the libraries of the servers through the aggregation service, drops the music ones and
 * keeps the rest in the saved order. A load moves the state to loading and then to loaded or
 * error, emitting changed at each step, while servers that answer late are merged by
 * addLateLibraries. setAggregationService must run before loadLibraries, which otherwise just logs
 * a warning. The snapshot in lastStatus_ lets onServerStatus tell a server that came back from one
 * that stayed online.
 */
#include "providers/libraries_provider.h"

#include "models/content_type_helper.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/data_aggregation_service.h"
#include "services/multi_server_manager.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/ordered_map.h"

LibrariesProvider::LibrariesProvider(StorageService* storage, QObject* parent) : QObject(parent), store_(storage) {}

QCoro::Task<StorageService*> LibrariesProvider::storage_() {
  if (!store_) {
    auto getting = StorageService::getInstance();
    store_ = co_await getting;
  }
  co_return store_;
}

void LibrariesProvider::setAggregationService(DataAggregationService* service) {
  aggregationService_ = service;
  // The old connection is cut first; otherwise a second call with the same manager would leave two
  // connections, each running onServerStatus for one event.
  disconnect(statusConnection_);
  statusConnection_ = {};
  MultiServerManager* manager = service ? service->serverManager() : nullptr;
  if (!manager) return;
  // Taken before connecting, so servers that are already online do not count as having come back
  // at the first event.
  lastStatus_ = manager->serverStatus();
  statusConnection_ = connect(manager, &MultiServerManager::statusChanged, this, &LibrariesProvider::onServerStatus);
}

// A server online now that was offline (or not known) before: its libraries were missing or
// left behind by a failed answer, so the list is loaded again.
void LibrariesProvider::onServerStatus(const OrderedMap<bool>& status) {
  bool cameBack = false;
  // With a online and b offline before, and both online now, b makes this true. An id that
  // lastStatus_ does not hold counts as offline, so a newly added server that is online triggers a
  // reload too.
  for (const auto& [id, online] : status) cameBack = cameBack || (online && !lastStatus_.value(id, false));
  lastStatus_ = status;
  // The state is initial before the first load and after clear(), so a returning server does not
  // start a load then.
  if (!cameBack || loadState_ == LibrariesLoadState::initial) return;
  appLogger().i(QStringLiteral("LibrariesProvider: A server is reachable again, reloading libraries"));
  loadLibraries();  // not awaited
}

QCoro::Task<> LibrariesProvider::loadLibraries() {
  if (!aggregationService_) {
    appLogger().w(QStringLiteral("LibrariesProvider: Cannot load libraries - not initialized"));
    co_return;
  }
  QPointer<LibrariesProvider> self(this);
  loadState_ = LibrariesLoadState::loading;
  emit changed();
  QString failure;
  try {
    // A server answering after the others adds its libraries when it answers.
    auto fetching = aggregationService_->getLibrariesFromAllServers(
        [self](const QString& serverId, QList<PlexLibrary> late) {
          // A late answer can arrive after this object is gone, so the callback reaches it through
          // the QPointer rather than through this.
          if (self) self->addLateLibraries(serverId, late);
        });
    QList<PlexLibrary> libraries = co_await fetching;
    if (!self) co_return;
    libraries.removeIf([](const PlexLibrary& library) { return ContentTypeHelper::isMusicLibrary(library); });
    auto getting = storage_();
    StorageService* storage = co_await getting;
    if (!self) co_return;
    libraries_ = applyLibraryOrder(libraries, storage->getLibraryOrder());
    loadState_ = LibrariesLoadState::loaded;
    appLogger().i(QStringLiteral("LibrariesProvider: Loaded %1 libraries").arg(libraries_.size()));
    emit changed();
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The exception may come out of a wait during which this object was destroyed, so self is tested
  // before the state is touched.
  if (!self) co_return;
  appLogger().e(QStringLiteral("LibrariesProvider: Failed to load libraries"), failure);
  loadState_ = LibrariesLoadState::error;
  emit changed();
}

void LibrariesProvider::addLateLibraries(const QString& serverId, QList<PlexLibrary> libraries) {
  libraries.removeIf([](const PlexLibrary& library) { return ContentTypeHelper::isMusicLibrary(library); });
  QList<PlexLibrary> all = libraries_;
  // Entries already held for this server go first, so its answer replaces them instead of listing
  // them twice.
  all.removeIf([&](const PlexLibrary& library) { return library.serverId.value_or(QString()) == serverId; });
  all += libraries;
  // The store can only be fetched with a wait, which this plain function cannot do. Until
  // storage_() has fetched it, the late libraries stay at the end.
  libraries_ = store_ ? applyLibraryOrder(all, store_->getLibraryOrder()) : all;
  appLogger().i(QStringLiteral("LibrariesProvider: %1 libraries of a late server joined").arg(libraries.size()));
  emit changed();
}

QCoro::Task<> LibrariesProvider::refresh() {
  if (!aggregationService_) {
    appLogger().w(QStringLiteral("LibrariesProvider: Cannot refresh - not initialized"));
    co_return;
  }
  auto loading = loadLibraries();
  co_await loading;
}

void LibrariesProvider::clear() {
  libraries_.clear();
  // Going back to initial also keeps onServerStatus from loading again until the next
  // loadLibraries call.
  loadState_ = LibrariesLoadState::initial;
  emit changed();
  appLogger().d(QStringLiteral("LibrariesProvider: Cleared library data"));
}

QCoro::Task<> LibrariesProvider::updateLibraryOrder(QList<PlexLibrary> libraries) {
  QPointer<LibrariesProvider> self(this);
  // Views get the new order at once, before the save has begun.
  libraries_ = libraries;
  emit changed();
  QStringList keys;
  for (const PlexLibrary& library : libraries) keys.append(library.globalKey());
  auto getting = storage_();
  StorageService* storage = co_await getting;
  auto saving = storage->saveLibraryOrder(keys);
  co_await saving;
  appLogger().d(QStringLiteral("LibrariesProvider: Updated library order"));
}

QList<PlexLibrary> LibrariesProvider::applyLibraryOrder(const QList<PlexLibrary>& libraries,
                                                        const std::optional<QStringList>& savedOrder) {
  // With no saved order the libraries stay as they came.
  if (!savedOrder || savedOrder->isEmpty()) return libraries;
  OrderedMap<PlexLibrary> byKey;
  for (const PlexLibrary& library : libraries) byKey.insert(library.globalKey(), library);
  QList<PlexLibrary> ordered;
  for (const QString& key : *savedOrder) {
    const PlexLibrary* library = byKey.find(key);
    if (!library) continue;
    ordered.append(*library);
    // Taking out each placed library leaves in byKey just those the saved order does not name, and
    // a key saved twice places its library once. For libraries A, B, C and the saved order C, X,
    // A, C and A are placed, X matches nothing and is skipped, and the leftover B follows: C, A,
    // B.
    byKey.remove(key);
  }
  for (const auto& [key, library] : byKey) ordered.append(library);
  return ordered;
}
