#pragma once
// Base of the stores that live in the key-value preferences store: one instance per
// concrete type for the process, handed out only after the store is loaded and the
// instance's onInit has completed.
#include <QCoro/QCoroTask>
#include <functional>
#include <typeinfo>

class PreferencesStore;

class BaseSharedPreferencesService {
 public:
  virtual ~BaseSharedPreferencesService();

  // Attaches the instance to a store and runs onInit. initializeInstance does this for the
  // process-wide instance; tests use it for instances over a store of their own.
  QCoro::Task<> initializeWith(PreferencesStore* prefs);

  PreferencesStore* prefs() const { return prefs_; }

 protected:
  // The one instance of T: the first request creates it, attaches the shared store and
  // waits for onInit; requests made meanwhile wait for that same instance.
  template <class T>
  static QCoro::Task<T*> initializeInstance(std::function<T*()> create) {
    // A named callable: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    std::function<BaseSharedPreferencesService*()> createBase = [create]() -> BaseSharedPreferencesService* {
      return create();
    };
    BaseSharedPreferencesService* instance = co_await initializeInstanceOf(typeid(T), std::move(createBase));
    co_return static_cast<T*>(instance);
  }

  virtual QCoro::Task<> onInit();

  PreferencesStore* prefs_ = nullptr;

 private:
  static QCoro::Task<BaseSharedPreferencesService*> initializeInstanceOf(
      const std::type_info& type, std::function<BaseSharedPreferencesService*()> create);
};
