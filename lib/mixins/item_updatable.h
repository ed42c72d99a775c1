#pragma once
// A screen controller whose lists can take a fresh copy of one item: cards and rows are
// handed updateItem as the callback to run after the item changed. The item is fetched
// again from its own server (the server id, when known, picks the client) and put into the
// lists only while the controller still exists; every failure keeps the old entry, silently.
#include "models/plex_metadata.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class PlexClient;

class ItemUpdatable {
 public:
  virtual ~ItemUpdatable() = default;

  // Completes when the update is done or given up. `serverId` is the item's server when the
  // caller knows it (lists that mix servers must pass it: rating keys repeat across servers).
  QCoro::Task<> updateItem(QString ratingKey, QString serverId = {});

 protected:
  // The client to fetch with; null or a thrown NoClientAvailableError gives up.
  virtual std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) = 0;
  // Replace the entry with that rating key (and the item's server) in every list shown.
  virtual void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) = 0;
};

#define ItemUpdatable_iid "orbel.ItemUpdatable"
Q_DECLARE_INTERFACE(ItemUpdatable, ItemUpdatable_iid)
