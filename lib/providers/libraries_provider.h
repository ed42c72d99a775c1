#pragma once
// The libraries of every connected server in the user's saved order, without music
// libraries, and the set of libraries the user has hidden. Both notify (changed) after every
// change views show.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "models/plex_library.h"

class DataAggregationService;
class StorageService;

class LibrariesProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(LibrariesLoadState loadState READ loadState NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
 public:
  enum class LibrariesLoadState { initial, loading, loaded, error };
  Q_ENUM(LibrariesLoadState)

  // `storage` null means the process-wide store.
  explicit LibrariesProvider(StorageService* storage = nullptr, QObject* parent = nullptr);

  // A copy of the list in display order.
  QList<PlexLibrary> libraries() const { return libraries_; }
  int count() const { return int(libraries_.size()); }
  LibrariesLoadState loadState() const { return loadState_; }

  DataAggregationService* aggregationService() const { return aggregationService_; }
  // Set by the connection start-up once a server connected, and after a profile switch.
  void setAggregationService(DataAggregationService* service) { aggregationService_ = service; }

  // Loads the libraries of every online server; a failure keeps the old list.
  QCoro::Task<> loadLibraries();
  QCoro::Task<> refresh();
  void clear();
  // Takes the given list as the new order and stores its global keys.
  QCoro::Task<> updateLibraryOrder(QList<PlexLibrary> libraries);

  // Libraries named in the saved order first, in that order; the rest after them in the order
  // they came.
  static QList<PlexLibrary> applyLibraryOrder(const QList<PlexLibrary>& libraries,
                                              const std::optional<QStringList>& savedOrder);

 signals:
  void changed();

 private:
  QCoro::Task<StorageService*> storage_();

  StorageService* store_;
  DataAggregationService* aggregationService_ = nullptr;
  QList<PlexLibrary> libraries_;
  LibrariesLoadState loadState_ = LibrariesLoadState::initial;
};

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
  QCoro::Task<> store_(QStringList keys);

  StorageService* storage_;
  QStringList hidden_;
  bool loaded_ = false;
};
