#pragma once
// The libraries of every connected server in the user's saved order, without music
// libraries. Notifies (changed) after every change views show. A server that comes online
// again (after a stall or an outage that cost it its libraries) has them loaded anew.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "models/plex_library.h"
#include "utils/ordered_map.h"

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
  // Set by the connection start-up once a server connected, and after a profile switch; the
  // provider follows the servers' status from then on.
  void setAggregationService(DataAggregationService* service);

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
  void addLateLibraries(const QString& serverId, QList<PlexLibrary> libraries);
  void onServerStatus(const OrderedMap<bool>& status);

  StorageService* store_;
  DataAggregationService* aggregationService_ = nullptr;
  QList<PlexLibrary> libraries_;
  LibrariesLoadState loadState_ = LibrariesLoadState::initial;
  QMetaObject::Connection statusConnection_;
  OrderedMap<bool> lastStatus_;
};
