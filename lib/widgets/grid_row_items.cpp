/*
 * Shows a run of consecutive source rows as a model of its own and passes source changes on as
 * narrowly as it can. A new source resets the model; moved windows and structural changes go
 * through refresh(), which brings rows_, the count the views know, to what shown() gives.
 */
#include "widgets/grid_row_items.h"

#include <algorithm>

void GridRowItems::setSource(QAbstractItemModel* source) {
  if (source_ == source) return;
  if (source_) disconnect(source_, nullptr, this, nullptr);
  // Role names change with the source, and views take up new ones only on a reset.
  beginResetModel();
  source_ = source;
  roles_.clear();
  indexRole_ = -1;
  if (source_) {
    roles_ = source_->roleNames();
    // The item's place in the source: its own role of that name when it has one.
    indexRole_ = roles_.key("itemIndex", -1);
    if (indexRole_ < 0) {
      indexRole_ = Qt::UserRole + 0x4000;
      roles_.insert(indexRole_, "itemIndex");
    }
    connect(source_, &QAbstractItemModel::dataChanged, this, &GridRowItems::sourceDataChanged);
    // Items added or removed move only the items after them: a page appended past this row
    // leaves its cards as they are.
    connect(source_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int start) { refresh(start - first_); });
    connect(source_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int start) { refresh(start - first_); });
    connect(source_, &QAbstractItemModel::rowsMoved, this, [this] { refresh(); });
    connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { refresh(); });
    connect(source_, &QAbstractItemModel::modelReset, this, [this] { refresh(); });
    connect(source_, &QObject::destroyed, this, [this] { setSource(nullptr); });
  }
  rows_ = shown();
  endResetModel();
  emit sourceChanged();
}

void GridRowItems::setFirst(int first) {
  first = std::max(0, first);
  if (first_ == first) return;
  first_ = first;
  refresh();
  emit firstChanged();
}

void GridRowItems::setCount(int count) {
  count = std::max(0, count);
  if (count_ == count) return;
  count_ = count;
  refresh();
  emit countChanged();
}

int GridRowItems::shown() const {
  if (!source_) return 0;
  // With 10 source rows, first_ 8 and count_ 4 this gives 2; with first_ 12 it gives 0.
  return std::clamp(source_->rowCount() - first_, 0, count_);
}

void GridRowItems::refresh(int changedFrom) {
  const int now = shown();
  if (now < rows_) {
    beginRemoveRows({}, now, rows_ - 1);
    rows_ = now;
    endRemoveRows();
  }
  // Inserted rows are read fresh, so only earlier ones need dataChanged: growing from 2 to 4 rows
  // inserts 2 and 3 and reports 0 to 1.
  const int kept = rows_;
  if (now > rows_) {
    beginInsertRows({}, rows_, now - 1);
    rows_ = now;
    endInsertRows();
  }
  // Negative when the source changed ahead of this row. With first_ 8 and four rows, an insertion
  // at 12 gives 4 and reports nothing.
  changedFrom = std::max(0, changedFrom);
  if (changedFrom < kept) emit dataChanged(index(changedFrom), index(kept - 1));
}

void GridRowItems::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
  // A range wholly outside this row ends with from above to and is dropped.
  const int from = std::max(topLeft.row() - first_, 0);
  const int to = std::min(bottomRight.row() - first_, rows_ - 1);
  if (from <= to) emit dataChanged(index(from), index(to), roles);
}

int GridRowItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant GridRowItems::data(const QModelIndex& index, int role) const {
  if (!source_ || !index.isValid() || index.row() >= rows_) return {};
  const int row = first_ + index.row();
  // Answered here even when the source has an itemIndex role itself.
  if (role == indexRole_) return row;
  return source_->data(source_->index(row, 0), role);
}

QHash<int, QByteArray> GridRowItems::roleNames() const { return roles_; }
