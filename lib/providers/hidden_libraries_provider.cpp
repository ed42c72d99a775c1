#include "providers/hidden_libraries_provider.h"

#include <QPointer>

#include "services/storage_service.h"

HiddenLibrariesProvider::HiddenLibrariesProvider(StorageService* storage, QObject* parent)
    : QObject(parent), storage_(storage) {
  initialize_();
}

QCoro::Task<> HiddenLibrariesProvider::initialize_() {
  if (loaded_) co_return;
  QPointer<HiddenLibrariesProvider> self(this);
  if (!storage_) {
    auto getting = StorageService::getInstance();
    StorageService* storage = co_await getting;
    if (!self) co_return;
    storage_ = storage;
  }
  if (loaded_) co_return;
  hidden_ = storage_->getHiddenLibraries();
  loaded_ = true;
  emit changed();
}

QCoro::Task<> HiddenLibrariesProvider::store_(QStringList keys) {
  QPointer<HiddenLibrariesProvider> self(this);
  hidden_ = keys;
  auto saving = storage_->saveHiddenLibraries(keys);
  co_await saving;
  if (self) emit changed();
}

QCoro::Task<> HiddenLibrariesProvider::hideLibrary(QString globalKey) {
  QPointer<HiddenLibrariesProvider> self(this);
  if (!loaded_) {
    auto loading = initialize_();
    co_await loading;
    if (!self) co_return;
  }
  if (hidden_.contains(globalKey)) co_return;
  auto storing = store_(hidden_ + QStringList{globalKey});
  co_await storing;
}

QCoro::Task<> HiddenLibrariesProvider::unhideLibrary(QString globalKey) {
  QPointer<HiddenLibrariesProvider> self(this);
  if (!loaded_) {
    auto loading = initialize_();
    co_await loading;
    if (!self) co_return;
  }
  if (!hidden_.contains(globalKey)) co_return;
  QStringList keys = hidden_;
  keys.removeAll(globalKey);
  auto storing = store_(keys);
  co_await storing;
}

QCoro::Task<> HiddenLibrariesProvider::refresh() {
  QPointer<HiddenLibrariesProvider> self(this);
  if (!storage_) {
    auto getting = StorageService::getInstance();
    StorageService* storage = co_await getting;
    if (!self) co_return;
    storage_ = storage;
  }
  hidden_ = storage_->getHiddenLibraries();
  emit changed();
}
