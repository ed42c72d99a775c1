#pragma once
// The rows of the home page as they stand, top to bottom: Continue Watching, the servers' hubs
// and the two trending rows. A row is known by its handle: a row that keeps its handle keeps
// its view (focused card, scroll position) across updates; a new handle starts it afresh.
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "models/plex_hub.h"

class MediaItemModel;

struct HomeRow {
  int handle = 0;
  PlexHub hub;
  int icon = 0;
  bool showServerName = false;
  bool showRankNumbers = false;
  bool isContinueWatching = false;
};

class HomeRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Held by the home screen")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { HandleRole = Qt::UserRole + 1, HubRole, IconRole, ShowServerNameRole, ShowRankNumbersRole,
              ContinueWatchingRole, ItemsRole };

  explicit HomeRowsModel(QObject* parent = nullptr);
  ~HomeRowsModel() override;

  // Rows that keep their handle are updated in place (their relative order never changes);
  // the others are removed or inserted.
  void setRows(const QList<HomeRow>& rows);
  const QList<HomeRow>& rows() const { return rows_; }
  int count() const { return int(rows_.size()); }
  // The row's place, or -1.
  Q_INVOKABLE int positionOf(int handle) const;
  MediaItemModel* itemsOf(int handle) const { return models_.value(handle); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  QList<HomeRow> rows_;
  QHash<int, MediaItemModel*> models_;
};
