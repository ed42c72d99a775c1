/*
 * Turns a new list of rows into removals, moves, updates and insertions against the rows in place,
 * so that the view of a kept handle survives. Beside the rows it holds one items model per handle,
 * created on insertion and dropped on removal; the views reach it through ItemsRole. Handles must
 * be unique within a list, since both the lookup and the matching go by them.
 */
#include "screens/home/home_rows_model.h"

#include "widgets/media_item_model.h"

#include <QSet>

HomeRowsModel::HomeRowsModel(QObject* parent) : QAbstractListModel(parent) {}

HomeRowsModel::~HomeRowsModel() = default;

void HomeRowsModel::setRows(const QList<HomeRow>& rows) {
  QSet<int> wanted;
  for (const HomeRow& row : rows) wanted.insert(row.handle);
  const int before = count();

  // From the end to the start, so that a removal does not shift the rows still to be looked at.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (wanted.contains(rows_[i].handle)) continue;
    beginRemoveRows({}, i, i);
    const int handle = rows_[i].handle;
    rows_.removeAt(i);
    // Deletion waits for the event loop, as a view may still hold the items model while the row is
    // being taken away.
    if (MediaItemModel* model = models_.take(handle)) model->deleteLater();
    endRemoveRows();
  }
  // Before step i, the first i rows already match the new list. A kept row is therefore found at i
  // or further down, and a move goes upwards.
  for (int i = 0; i < rows.size(); ++i) {
    const HomeRow& row = rows[i];
    MediaItemModel* model = models_.value(row.handle);
    if (model && rows_[i].handle != row.handle) {
      // Kept rows keep their order; should one come out of place, it moves with its view.
      const int from = positionOf(row.handle);
      beginMoveRows({}, from, from, {}, i);
      rows_.move(from, i);
      endMoveRows();
    }
    if (model) {
      // Compared before the row is overwritten; unchanged items are not set again, which leaves
      // the cards' model undisturbed.
      const bool itemsChanged = rows_[i].hub.items != row.hub.items;
      rows_[i] = row;
      if (itemsChanged) model->setMetadata(row.hub.items);
      emit dataChanged(index(i), index(i));
      continue;
    }
    beginInsertRows({}, i, i);
    // The items model is in the hash before endInsertRows, so that a delegate built on that signal
    // finds it.
    model = new MediaItemModel(this);
    model->setMetadata(row.hub.items);
    models_.insert(row.handle, model);
    rows_.insert(i, row);
    endInsertRows();
  }
  if (count() != before) emit countChanged();
}

int HomeRowsModel::positionOf(int handle) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].handle == handle) return i;
  return -1;
}

int HomeRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant HomeRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const HomeRow& row = rows_[index.row()];
  switch (role) {
    case HandleRole: return row.handle;
    case HubRole:
      return QVariantMap{{QStringLiteral("key"), row.hub.key},
                         {QStringLiteral("title"), row.hub.title},
                         {QStringLiteral("hubIdentifier"), row.hub.hubIdentifier.value_or(QString())},
                         {QStringLiteral("more"), row.hub.more},
                         {QStringLiteral("serverName"), row.hub.serverName.value_or(QString())}};
    case IconRole: return row.icon;
    case ShowServerNameRole: return row.showServerName;
    case ShowRankNumbersRole: return row.showRankNumbers;
    case ContinueWatchingRole: return row.isContinueWatching;
    case ItemsRole: return QVariant::fromValue(static_cast<QObject*>(models_.value(row.handle)));
    default: return {};
  }
}

QHash<int, QByteArray> HomeRowsModel::roleNames() const {
  return {{HandleRole, "handle"},
          {HubRole, "hub"},
          {IconRole, "icon"},
          {ShowServerNameRole, "showServerName"},
          {ShowRankNumbersRole, "showRankNumbers"},
          {ContinueWatchingRole, "isContinueWatching"},
          {ItemsRole, "items"}};
}
