/*
 * Presents the download tree to QML as a flat list model. New data is built into a tree and
 * flattened with the current expansion set, then either announced as changed values or, when rows
 * differ, as a full reset. The rows are pointers into the tree held beside them, so the two must
 * be replaced together with no read in between. Opening a row and pressing its buttons work on
 * those same rows, and button presses leave as signals, without changing the tree here.
 */
#include "widgets/download_tree_model.h"

#include "i18n/translations.h"
#include "utils/formatters.h"

#include <algorithm>

namespace {
// The roles that can change while the rows stay in place (key and depth cannot).
QList<int> changeRoles() {
  using R = DownloadTreeModel::Role;
  // The order fixes the positions in rowValues(), which setData() compares index by index. A role
  // whose value can change but is not listed here would go unannounced when the rows stay in
  // place.
  return {R::TitleRole,    R::HasChildrenRole, R::ExpandedRole, R::StatusRole,     R::StatusIconRole,
          R::StatusColorRole, R::ProgressRole, R::ShowProgressRole, R::DetailRole, R::FirstActionRole,
          R::SecondActionRole};
}
}  // namespace

DownloadTreeModel::DownloadTreeModel(QObject* parent) : QAbstractListModel(parent) {}

void DownloadTreeModel::setData(const OrderedMap<DownloadProgress>& downloads,
                                const OrderedMap<PlexMetadata>& metadata, const QHash<QString, QString>& serverNames) {
  QList<DownloadTreeNode> roots = download_tree::buildTree(downloads, metadata, serverNames);
  // Expansion is remembered by key, not by row, so it survives the rebuild. Keys no longer in the
  // tree stay in the set, and a show that comes back is open again.
  QList<DownloadTreeRow> rows = download_tree::flattenTree(roots, expanded_);
  bool sameRows = rows.size() == rows_.size();
  for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
    sameRows = rows[i].node->key == rows_[i].node->key && rows[i].depth == rows_[i].depth;
  if (sameRows) {
    // Same rows in the same places (progress of a running transfer): only what changed is told,
    // and the views keep their items and focus.
    QList<QVariantList> before;
    before.reserve(rows_.size());
    // Must run before roots_ is replaced: the current rows point into the old tree, which the
    // assignment below lets go.
    for (int i = 0; i < int(rows_.size()); ++i) before << rowValues(i);
    roots_ = std::move(roots);
    rows_ = download_tree::flattenTree(roots_, expanded_);
    const QList<int> roles = changeRoles();
    for (int i = 0; i < int(rows_.size()); ++i) {
      const QVariantList after = rowValues(i);
      QList<int> changed;
      for (qsizetype r = 0; r < roles.size(); ++r)
        if (after[r] != before[i][r]) changed << roles[r];
      // Sent row by row with just the roles that differ, so an unchanged row causes no signal.
      if (!changed.isEmpty()) emit dataChanged(index(i), index(i), changed);
    }
    return;
  }
  // A row came, went or moved. The reset has to open before the tree and rows change, as views may
  // not read them in between.
  beginResetModel();
  roots_ = std::move(roots);
  rows_ = download_tree::flattenTree(roots_, expanded_);
  endResetModel();
  emit countChanged();
}

QVariantList DownloadTreeModel::rowValues(int row) const {
  QVariantList values;
  const QModelIndex at = index(row);
  for (int role : changeRoles()) values << data(at, role);
  return values;
}

// A flat list: a valid parent is a row, and rows have no children of their own in the model's
// sense. The depth role carries the nesting.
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
          {DetailRole, "detail"},
          {FirstActionRole, "firstAction"},
          {SecondActionRole, "secondAction"}};
}

QVariant DownloadTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const DownloadTreeRow& row = rows_[index.row()];
  const DownloadTreeNode& node = *row.node;
  // Queued counts as running too, so a waiting download also shows its progress and detail.
  const bool running = node.status == DownloadStatus::downloading || node.status == DownloadStatus::queued;
  switch (role) {
    case KeyRole: return node.key;
    case TitleRole: return download_tree::displayTitle(node);
    case DepthRole: return row.depth;
    case HasChildrenRole: return node.hasChildren();
    case ExpandedRole: return expanded_.contains(node.key);
    case StatusRole: return int(node.status);
    case StatusIconRole: return download_tree::statusCodePoint(node.status);
    case StatusColorRole: return download_tree::statusColorName(node.status);
    case ProgressRole: return node.progress;
    case ShowProgressRole: return running;
    case DetailRole:
      if (node.hasChildren())
        return t().downloads().childrenCompleted(node.completedChildrenCount(), int(node.children.size()));
      // Rows without children show a detail only while running; the others get an empty string.
      if (!running || !node.downloadProgress) return QString();
      return QStringLiteral("%1% - %2").arg(formatDecimal(node.progress * 100.0, 1), node.downloadProgress->speedFormatted());
    case FirstActionRole:
    // A list with fewer ids gives an empty string here, which means no button.
    case SecondActionRole: return download_tree::actionIdsFor(node).value(role == FirstActionRole ? 0 : 1);
    default: return {};
  }
}

void DownloadTreeModel::toggleExpansion(int row) {
  if (row < 0 || row >= rows_.size() || !rows_[row].node->hasChildren()) return;
  // Only the rows below it come or go: every other row keeps its item (and the focus on it), and
  // opening many shows in a row never remakes the whole list each time.
  const DownloadTreeRow parent = rows_[row];
  // remove() tells whether the key was there, so one call both tests for and clears the expansion.
  // Keys of open seasons below stay in the set, and reopening the show brings their episodes back.
  if (expanded_.remove(parent.node->key)) {
    // Ends one past the last deeper row. With a show at row 2 and its seasons and episodes in rows
    // 3 to 5, end becomes 6; rows 3 to 5 are announced, last one included, and 6 - 2 - 1 = 3 rows
    // are removed.
    qsizetype end = row + 1;
    while (end < rows_.size() && rows_[end].depth > parent.depth) ++end;
    if (end > row + 1) {
      beginRemoveRows({}, row + 1, int(end) - 1);
      rows_.remove(row + 1, end - row - 1);
      endRemoveRows();
    }
  } else {
    expanded_.insert(parent.node->key);
    QList<DownloadTreeRow> below = download_tree::flattenTree(parent.node->children, expanded_);
    // flattenTree() counts depth from 0, so it is shifted below the parent: seasons under a show
    // (0) get 1, episodes under a season (1) get 2.
    for (DownloadTreeRow& r : below) r.depth += parent.depth + 1;
    // The children check at the top guarantees at least one row here, so the last row is never
    // before the first.
    beginInsertRows({}, row + 1, row + int(below.size()));
    rows_.insert(row + 1, below.size(), {});
    std::copy(below.cbegin(), below.cend(), rows_.begin() + row + 1);
    endInsertRows();
  }
  emit dataChanged(index(row), index(row), {ExpandedRole});
  emit countChanged();
}

// A download passes the action on as it is. A show or season turns an "All" action into single
// requests for the leaves it fits: pausing skips those already paused or finished, deleting takes
// every leaf.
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
  // The requests hold copies of the keys, so no node is touched once a receiver may have rebuilt
  // the tree.
  for (const auto& [kind, key] : requests) emit actionRequested(kind, key);
}

QString DownloadTreeModel::keyAt(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].node->key : QString();
}

// Searches the visible rows only: an episode in a collapsed season gives -1.
int DownloadTreeModel::rowOf(const QString& key) const {
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (rows_[i].node->key == key) return int(i);
  return -1;
}

int DownloadTreeModel::actionIcon(const QString& action) const { return download_tree::rowAction(action).codePoint; }

QString DownloadTreeModel::actionTooltip(const QString& action) const { return download_tree::rowAction(action).tooltip; }
