#pragma once
// The set of libraries the user has hidden, by global key ("server id:section key"); the
// library browser and the merged home rows leave them out. Notifies (changed) after every
// change.
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

class StorageService;

class HiddenLibrariesProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList hiddenLibraryKeys READ hiddenLibraryKeys NOTIFY changed)
 public:
  // Starts the first load at once. `storage` null means the process-wide store.
  explicit HiddenLibrariesProvider(StorageService* storage = nullptr, QObject* parent = nullptr);

  // Global keys of hidden libraries, in the order they were hidden.
  QStringList hiddenLibraryKeys() const { return hidden_; }
  QSet<QString> hiddenLibraryKeySet() const { return QSet<QString>(hidden_.begin(), hidden_.end()); }
  bool isLoaded() const { return loaded_; }

  QCoro::Task<> hideLibrary(QString globalKey);
  QCoro::Task<> unhideLibrary(QString globalKey);
  // Reads the set from the store again.
  QCoro::Task<> refresh();

 signals:
  void changed();

 private:
  QCoro::Task<> initialize_();
  // The store, taken once; false when this holder went meanwhile.
  QCoro::Task<bool> ensureStorage_();
  // The list loaded; false when this holder went meanwhile.
  QCoro::Task<bool> ensureLoaded_();
  QCoro::Task<> store_(QStringList keys);

  StorageService* storage_;
  QStringList hidden_;
  bool loaded_ = false;
};
