/*
 * Turns a source's item count into a count of grid rows and announces only the difference at the
 * end. Source signals and column changes all lead to follow(), which compares wanted() with rows_.
 */
#include "widgets/grid_rows.h"

#include <algorithm>

void GridRows::setSource(QAbstractItemModel* source) {
  if (source_ == source) return;
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &QAbstractItemModel::rowsInserted, this, &GridRows::follow);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, &GridRows::follow);
    connect(source_, &QAbstractItemModel::modelReset, this, &GridRows::follow);
    connect(source_, &QAbstractItemModel::layoutChanged, this, &GridRows::follow);
    // The pointer is already cleared when this comes: the rows go with the items.
    connect(source_, &QObject::destroyed, this, [this] {
      follow();
      emit sourceChanged();
    });
  }
  follow();
  emit sourceChanged();
}

void GridRows::setColumns(int columns) {
  // wanted() divides by this, so it must not reach zero.
  columns = std::max(1, columns);
  if (columns_ == columns) return;
  columns_ = columns;
  follow();
  emit columnsChanged();
}

int GridRows::wanted() const {
  if (!source_) return 0;
  // Rounds up so that a part-filled last row counts: 10 items in 4 columns give 13 / 4 = 3, and no
  // items give 0.
  return (source_->rowCount() + columns_ - 1) / columns_;
}

void GridRows::follow() {
  const int now = wanted();
  if (now == rows_) return;
  if (now < rows_) {
    beginRemoveRows({}, now, rows_ - 1);
    rows_ = now;
    endRemoveRows();
  } else {
    beginInsertRows({}, rows_, now - 1);
    rows_ = now;
    endInsertRows();
  }
  emit countChanged();
}

int GridRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

