#pragma once
// The visible rows of the download manager list (DownloadTreeView.qml) over the download
// holder's two maps: rebuilt on every change, keeping which shows and seasons are expanded.
// Opening or closing a show or season inserts or removes only the rows below it.
// When the rows stay in place only the values that differ are announced, so a progress tick
// touches the running row and its parents and leaves every other row (and its buttons) alone.
// Row buttons come back as actionRequested(action, global key), once per download the button
// covers (every leaf of a show or season for its "all" buttons).
#include "widgets/download_tree.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class DownloadTreeModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by the downloads screen")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    TitleRole,
    DepthRole,
    HasChildrenRole,
    ExpandedRole,
    StatusRole,
    StatusIconRole,
    StatusColorRole,
    ProgressRole,
    ShowProgressRole,
    DetailRole,        // a show's or season's "n/m episodes", or a running download's percent and speed
    FirstActionRole,   // the row's button ids ("" when none): plain strings that change with the status only
    SecondActionRole,
  };

  explicit DownloadTreeModel(QObject* parent = nullptr);

  void setData(const OrderedMap<DownloadProgress>& downloads, const OrderedMap<PlexMetadata>& metadata,
               const QHash<QString, QString>& serverNames = {});
  int count() const { return int(rows_.size()); }
  const QList<DownloadTreeNode>& roots() const { return roots_; }
  const QList<DownloadTreeRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Select on a row: expands or collapses a show or season; nothing for a download.
  Q_INVOKABLE void toggleExpansion(int row);
  // A row's button by its id ("pause", "deleteAll", ...).
  Q_INVOKABLE void trigger(int row, const QString& action);
  Q_INVOKABLE QString keyAt(int row) const;
  Q_INVOKABLE int rowOf(const QString& key) const;
  // A button's symbol and tooltip by its id.
  Q_INVOKABLE int actionIcon(const QString& action) const;
  Q_INVOKABLE QString actionTooltip(const QString& action) const;

 signals:
  void countChanged();
  void actionRequested(const QString& action, const QString& globalKey);

 private:
  QVariantList rowValues(int row) const;

  QList<DownloadTreeNode> roots_;
  QList<DownloadTreeRow> rows_;
  QSet<QString> expanded_;
};
