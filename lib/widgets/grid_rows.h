#pragma once
// The rows of a grid built as a list of rows: one row per `columns` items of `source`. The row
// count follows the source by rows added or removed at the end, never by a reset, so that a
// list over it keeps its row views (and the focus inside them) when a page of items arrives,
// the items are replaced or the column count changes; each row's cards follow their items
// through GridRowItems.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class GridRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  using QAbstractListModel::QAbstractListModel;

  QAbstractItemModel* source() const { return source_; }
  void setSource(QAbstractItemModel* source);
  int columns() const { return columns_; }
  void setColumns(int columns);

  int rowCount(const QModelIndex& parent = {}) const override;
  // A row carries no data of its own: its view finds its items by its index.
  QVariant data(const QModelIndex&, int) const override { return {}; }

 signals:
  void sourceChanged();
  void columnsChanged();
  void countChanged();

 private:
  // The rows the source's items fill now.
  int wanted() const;
  // Adds or removes the difference at the end.
  void follow();

  QPointer<QAbstractItemModel> source_;
  int columns_ = 1;
  int rows_ = 0;  // rows announced to the views
};
