/*
 * Keeps a process-wide map from concrete type to its single service instance. The first request
 * creates the instance and runs its initialization; later ones find the map entry and wait on its
 * completion if that is still under way.
 */
#include "services/base_shared_preferences_service.h"

#include "services/preferences_store.h"
#include "utils/shared_completion.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <map>
#include <memory>
#include <typeindex>

namespace {
struct InstanceSlot {
  // Lives until the process ends: the map below owns it and lets it go at exit.
  std::shared_ptr<BaseSharedPreferencesService> instance;
  SharedCompletion ready;  // copies share one future: waiters look at it, not isCompleted()
};

std::map<std::type_index, InstanceSlot>& instances() {
  static std::map<std::type_index, InstanceSlot> map;
  return map;
}
}  // namespace

BaseSharedPreferencesService::~BaseSharedPreferencesService() = default;

QCoro::Task<> BaseSharedPreferencesService::onInit() { co_return; }

QCoro::Task<> BaseSharedPreferencesService::initializeWith(PreferencesStore* prefs) {
  // Set before `onInit`, so that overrides can already read the store.
  prefs_ = prefs;
  co_await onInit();
}

QCoro::Task<BaseSharedPreferencesService*> BaseSharedPreferencesService::initializeInstanceOf(
    const std::type_info& type, std::function<BaseSharedPreferencesService*()> create) {
  auto& map = instances();
  const auto it = map.find(std::type_index(type));
  if (it != map.end()) {
    // A copy, so the waiter holds its own share of the instance across the suspension.
    InstanceSlot slot = it->second;
    QFuture<void> ready = slot.ready.future();
    if (!ready.isFinished()) co_await ready;
    co_return slot.instance.get();
  }
  InstanceSlot slot;
  slot.instance.reset(create());
  // Entered before the first suspension; otherwise a request arriving during initialization would
  // create a second instance.
  map.emplace(std::type_index(type), slot);
  try {
    co_await slot.instance->initializeWith(&PreferencesStore::shared());
  } catch (...) {
    // Completed on failure too, or the waiting requests would stay suspended for good.
    slot.ready.complete();
    throw;
  }
  slot.ready.complete();
  co_return slot.instance.get();
}
