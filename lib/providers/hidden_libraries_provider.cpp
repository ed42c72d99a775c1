/*
 * Keeps the hidden keys in memory and writes changes through to the store. Hiding and unhiding
 * first wait for the list to be loaded, then hand a complete new list to store_, which saves it
 * and emits changed. Since the object may be destroyed during a wait, ensureStorage_,
 * ensureLoaded_ and store_ test a QPointer before members are touched again.
 */
#include "providers/hidden_libraries_provider.h"

#include <QPointer>

#include "services/storage_service.h"

HiddenLibrariesProvider::HiddenLibrariesProvider(StorageService* storage, QObject* parent)
    : QObject(parent), storage_(storage) {
  initialize_();
}

QCoro::Task<bool> HiddenLibrariesProvider::ensureStorage_() {
  if (storage_) co_return true;
  QPointer<HiddenLibrariesProvider> self(this);
  auto getting = StorageService::getInstance();
  StorageService* storage = co_await getting;
  if (!self) co_return false;
  storage_ = storage;
  co_return true;
}

QCoro::Task<bool> HiddenLibrariesProvider::ensureLoaded_() {
  if (loaded_) co_return true;
  QPointer<HiddenLibrariesProvider> self(this);
  auto loading = initialize_();
  co_await loading;
  co_return !self.isNull();
}

QCoro::Task<> HiddenLibrariesProvider::initialize_() {
  if (loaded_) co_return;
  auto taking = ensureStorage_();
  // Another load may have finished during the wait, so loaded_ is tested again. The helper's
  // answer must be tested first, because loaded_ cannot be read once this object is gone.
  if (!co_await taking || loaded_) co_return;
  hidden_ = storage_->getHiddenLibraries();
  loaded_ = true;
  emit changed();
}

QCoro::Task<> HiddenLibrariesProvider::store_(QStringList keys) {
  QPointer<HiddenLibrariesProvider> self(this);
  // Memory changes before the save, so a hide or unhide started while it runs builds on the new
  // list.
  hidden_ = keys;
  auto saving = storage_->saveHiddenLibraries(keys);
  co_await saving;
  if (self) emit changed();
}

QCoro::Task<> HiddenLibrariesProvider::hideLibrary(QString globalKey) {
  auto loading = ensureLoaded_();
  if (!co_await loading || hidden_.contains(globalKey)) co_return;
  auto storing = store_(hidden_ + QStringList{globalKey});
  co_await storing;
}

QCoro::Task<> HiddenLibrariesProvider::unhideLibrary(QString globalKey) {
  auto loading = ensureLoaded_();
  if (!co_await loading || !hidden_.contains(globalKey)) co_return;
  QStringList keys = hidden_;
  keys.removeAll(globalKey);
  auto storing = store_(keys);
  co_await storing;
}

QCoro::Task<> HiddenLibrariesProvider::refresh() {
  auto taking = ensureStorage_();
  if (!co_await taking) co_return;
  hidden_ = storage_->getHiddenLibraries();
  emit changed();
}
