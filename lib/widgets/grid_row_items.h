#pragma once
// The items of one row of a grid built as a list of rows: `count` rows of `source` from
// `first`, with the source's roles and `itemIndex` (the item's place in the source). A grid
// row that the list gives to another row moves `first`: its cards are given the new items
// (dataChanged) instead of being made again, and only a shorter or longer row adds or removes
// cards.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class GridRowItems : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(int first READ first WRITE setFirst NOTIFY firstChanged)
  Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

 public:
  using QAbstractListModel::QAbstractListModel;

  QAbstractItemModel* source() const { return source_; }
  void setSource(QAbstractItemModel* source);
  int first() const { return first_; }
  void setFirst(int first);
  int count() const { return count_; }
  void setCount(int count);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void sourceChanged();
  void firstChanged();
  void countChanged();

 private:
  // How many of the source's rows from `first` this row holds.
  int shown() const;
  // Brings the rows to what the source holds now: adds or removes the difference at the end and
  // gives every row kept from `changedFrom` on its new item.
  void refresh(int changedFrom = 0);
  void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

  QPointer<QAbstractItemModel> source_;
  int first_ = 0;
  int count_ = 1;
  int rows_ = 0;  // rows announced to the views
  int indexRole_ = -1;
  QHash<int, QByteArray> roles_;
};
