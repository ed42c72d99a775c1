#include "widgets/download_tree_model.h"

#include "i18n/translations.h"

#include <QVariantMap>

DownloadTreeModel::DownloadTreeModel(QObject* parent) : QAbstractListModel(parent) {}

void DownloadTreeModel::setData(const OrderedMap<DownloadProgress>& downloads,
                                const OrderedMap<PlexMetadata>& metadata) {
  QList<DownloadTreeNode> roots = download_tree::buildTree(downloads, metadata);
  QList<DownloadTreeRow> rows = download_tree::flattenTree(roots, expanded_);
  bool sameRows = rows.size() == rows_.size();
  for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
    sameRows = rows[i].node->key == rows_[i].node->key && rows[i].depth == rows_[i].depth;
  if (sameRows) {
    // Same rows in the same places (progress of a running transfer): the views keep their focus.
    roots_ = std::move(roots);
    rows_ = download_tree::flattenTree(roots_, expanded_);
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
    return;
  }
  beginResetModel();
  roots_ = std::move(roots);
  rows_ = download_tree::flattenTree(roots_, expanded_);
  endResetModel();
  emit countChanged();
}

void DownloadTreeModel::relayout() {
  beginResetModel();
  rows_ = download_tree::flattenTree(roots_, expanded_);
  endResetModel();
  emit countChanged();
}

int DownloadTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> DownloadTreeModel::roleNames() const {
  return {{KeyRole, "key"},
          {TitleRole, "title"},
          {DepthRole, "depth"},
          {HasChildrenRole, "hasChildren"},
          {ExpandedRole, "expanded"},
          {StatusRole, "status"},
          {StatusIconRole, "statusIcon"},
          {StatusColorRole, "statusColor"},
          {ProgressRole, "progress"},
          {ShowProgressRole, "showProgress"},
          {SummaryRole, "summary"},
          {ProgressLineRole, "progressLine"},
          {ActionsRole, "actions"}};
}

QVariant DownloadTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const DownloadTreeRow& row = rows_[index.row()];
  const DownloadTreeNode& node = *row.node;
  const bool running = node.status == DownloadStatus::downloading || node.status == DownloadStatus::queued;
  switch (role) {
    case KeyRole: return node.key;
    case TitleRole: return node.title;
    case DepthRole: return row.depth;
    case HasChildrenRole: return node.hasChildren();
    case ExpandedRole: return expanded_.contains(node.key);
    case StatusRole: return int(node.status);
    case StatusIconRole: return download_tree::statusCodePoint(node.status);
    case StatusColorRole: return download_tree::statusColorName(node.status);
    case ProgressRole: return node.progress;
    case ShowProgressRole: return running;
    case SummaryRole:
      if (!node.hasChildren()) return QString();
      return t().downloads().childrenCompleted(node.completedChildrenCount(), int(node.children.size()));
    case ProgressLineRole:
      if (!running || node.hasChildren() || !node.downloadProgress) return QString();
      return QStringLiteral("%1% - %2").arg(node.progress * 100.0, 0, 'f', 1).arg(node.downloadProgress->speedFormatted());
    case ActionsRole: {
      QVariantList actions;
      for (const DownloadRowAction& a : download_tree::actionsFor(node))
        actions << QVariantMap{{QStringLiteral("id"), a.id},
                               {QStringLiteral("tooltip"), a.tooltip},
                               {QStringLiteral("icon"), a.codePoint}};
      return actions;
    }
    default: return {};
  }
}

void DownloadTreeModel::toggleExpansion(int row) {
  if (row < 0 || row >= rows_.size() || !rows_[row].node->hasChildren()) return;
  const QString key = rows_[row].node->key;
  if (!expanded_.remove(key)) expanded_.insert(key);
  relayout();
}

void DownloadTreeModel::trigger(int row, const QString& action) {
  if (row < 0 || row >= rows_.size()) return;
  const DownloadTreeNode& node = *rows_[row].node;
  if (!node.hasChildren()) {
    emit actionRequested(action, node.key);
    return;
  }
  // Collected first: a request may change the rows before the next one goes out.
  QList<QPair<QString, QString>> requests;
  for (const DownloadTreeNode* leaf : download_tree::leaves(node)) {
    if (action == QLatin1String("pauseAll") &&
        (leaf->status == DownloadStatus::downloading || leaf->status == DownloadStatus::queued))
      requests.append({QStringLiteral("pause"), leaf->key});
    else if (action == QLatin1String("resumeAll") && leaf->status == DownloadStatus::paused)
      requests.append({QStringLiteral("resume"), leaf->key});
    else if (action == QLatin1String("deleteAll"))
      requests.append({QStringLiteral("delete"), leaf->key});
  }
  for (const auto& [kind, key] : requests) emit actionRequested(kind, key);
}

QString DownloadTreeModel::keyAt(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].node->key : QString();
}

int DownloadTreeModel::rowOf(const QString& key) const {
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (rows_[i].node->key == key) return int(i);
  return -1;
}
