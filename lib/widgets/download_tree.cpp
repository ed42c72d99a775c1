/*
 * Turns the download map and the metadata map into a tree of nodes, then into the flat rows,
 * labels, icons and button ids a list needs. Building goes bottom up: episodes are gathered by
 * show and then by season, and progress and status are combined from episodes to seasons and from
 * seasons to shows. Flattening walks that finished tree and stores pointers into it, so the tree
 * must outlive its rows and stay unchanged while they are used. There is no state between calls;
 * node keys tie the tree to the caller's set of expanded nodes.
 */
#include "widgets/download_tree.h"

#include "i18n/translations.h"

#include <QHash>
#include <algorithm>

namespace {

// Position of a status in the top-level order, smallest first. A status without its own case, such
// as partial, gets 99 and goes last.
int statusRank(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::downloading: return 0;
    case DownloadStatus::queued: return 1;
    case DownloadStatus::paused: return 2;
    case DownloadStatus::completed: return 3;
    case DownloadStatus::failed: return 4;
    case DownloadStatus::cancelled: return 5;
    default: return 99;
  }
}

// Status outweighs title: a downloading "Zulu" (0) comes before a queued "Alpha" (1). Nodes equal
// in both keep the order they had, so rows with the same title do not swap between rebuilds of the
// same data.
void sortByStatusThenTitle(QList<DownloadTreeNode>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const DownloadTreeNode& a, const DownloadTreeNode& b) {
    const int ra = statusRank(a.status), rb = statusRank(b.status);
    if (ra != rb) return ra < rb;
    return a.title < b.title;  // by character codes, case-sensitive
  });
}

// Plain average in which every node weighs the same, whatever it contains. The empty case returns
// 0 because 0 / 0 would give NaN.
double mean(const QList<DownloadTreeNode>& nodes) {
  if (nodes.isEmpty()) return 0;
  double sum = 0;
  for (const DownloadTreeNode& n : nodes) sum += n.progress;
  return sum / double(nodes.size());
}

DownloadTreeNode itemNode(const QString& key, const PlexMetadata& item, const DownloadProgress& progress,
                          DownloadNodeType type) {
  DownloadTreeNode node;
  node.key = key;
  node.type = type;
  node.title = item.title;
  if (type == DownloadNodeType::episode && item.index)
    node.title = t().downloads().episodeWithNumber(*item.index, item.title);
  node.progress = progress.progress / 100.0;
  node.status = progress.status;
  node.index = item.index;
  node.downloadProgress = progress;
  return node;
}

// Takes the place of a missing show or season key, so such episodes still appear, gathered in one
// group per server or per show.
const QString kUnknown = QStringLiteral("unknown");

// The server part of a node's key (movies and shows: "server:rating key").
QString serverOf(const DownloadTreeNode& node) { return node.key.section(QLatin1Char(':'), 0, 0); }

// Movies and shows whose title another server's node of the same kind shares get their
// server's name.
void nameServersOfSharedTitles(QList<DownloadTreeNode>& nodes, const QHash<QString, QString>& serverNames) {
  // Sets of servers, not counts of nodes: two nodes with one title on the same server give a set
  // of size 1 and stay unnamed.
  QHash<QString, QSet<QString>> serversOfTitle;
  for (const DownloadTreeNode& node : nodes) serversOfTitle[node.title].insert(serverOf(node));
  for (DownloadTreeNode& node : nodes) {
    if (serversOfTitle.value(node.title).size() < 2) continue;
    const QString server = serverOf(node);
    // Falls back to the server id when no name is known for it.
    node.serverName = serverNames.value(server, server);
  }
}

}  // namespace

int DownloadTreeNode::completedChildrenCount() const {
  // Direct children only: a show counts its seasons whose combined status is completed, not its
  // episodes.
  return int(std::count_if(children.begin(), children.end(),
                           [](const DownloadTreeNode& c) { return c.status == DownloadStatus::completed; }));
}

namespace download_tree {

// One status for a group. The first one present in the list below wins, however few children have
// it: nine completed and one failed give failed, and adding a queued one gives queued.
DownloadStatus determineAggregateStatus(const QList<DownloadStatus>& statuses) {
  if (statuses.isEmpty()) return DownloadStatus::queued;
  for (DownloadStatus s : {DownloadStatus::downloading, DownloadStatus::queued, DownloadStatus::paused,
                           DownloadStatus::failed})
    if (statuses.contains(s)) return s;
  // A group of cancelled downloads is cancelled, not done.
  if (std::all_of(statuses.begin(), statuses.end(), [](DownloadStatus s) { return s == DownloadStatus::cancelled; }))
    return DownloadStatus::cancelled;
  // Reached by groups that are all completed, and also by a mix of completed and cancelled.
  return DownloadStatus::completed;
}

// The first pass makes the movie nodes and only collects episode keys per show; the second builds
// each show from its keys. Shared titles can be detected only once both lists are whole, so server
// names come after that.
QList<DownloadTreeNode> buildTree(const OrderedMap<DownloadProgress>& downloads,
                                  const OrderedMap<PlexMetadata>& metadata,
                                  const QHash<QString, QString>& knownServerNames) {
  QList<DownloadTreeNode> movies;
  // Show key -> its episodes' keys, in order of first appearance; the server is part of the key.
  OrderedMap<QStringList> showGroups;
  QHash<QString, QString> serverNames = knownServerNames;  // and the names the items carry
  for (const auto& [key, progress] : downloads) {
    // Only keys with metadata get past this check into a show group, which is why the later passes
    // dereference find() without testing it.
    const PlexMetadata* item = metadata.find(key);
    if (!item) continue;
    // A name carried by an item replaces the one passed in for that server; with several items,
    // the last one read counts.
    if (item->serverId && item->serverName) serverNames.insert(*item->serverId, *item->serverName);
    const QString kind = item->type.toLower();
    if (kind == QLatin1String("episode")) {
      const QString showKey =
          item->serverId.value_or(QString()) + QLatin1Char(':') + item->grandparentRatingKey.value_or(kUnknown);
      QStringList keys = showGroups.value(showKey);
      keys << key;
      showGroups.insert(showKey, keys);
    } else if (kind == QLatin1String("movie")) {
      movies << itemNode(key, *item, progress, DownloadNodeType::movie);
    }
  }
  QList<DownloadTreeNode> shows;
  for (const auto& [showKey, keys] : showGroups) {
    OrderedMap<QStringList> seasonGroups;
    for (const QString& key : keys) {
      const QString seasonKey = metadata.find(key)->parentRatingKey.value_or(kUnknown);
      QStringList seasonKeys = seasonGroups.value(seasonKey);
      seasonKeys << key;
      seasonGroups.insert(seasonKey, seasonKeys);
    }
    QList<DownloadTreeNode> seasons;
    QHash<QString, qint64> seasonNumbers;  // season node key -> number of its first episode
    for (const auto& [seasonKey, episodeKeys] : seasonGroups) {
      DownloadTreeNode season;
      // The show key in front keeps seasons of different shows apart, even when both use the
      // placeholder, so expanding one does not expand the other.
      season.key = showKey + QLatin1Char(':') + seasonKey;
      season.type = DownloadNodeType::season;
      for (const QString& key : episodeKeys)
        season.children << itemNode(key, *metadata.find(key), *downloads.find(key), DownloadNodeType::episode);
      // An episode without a number counts as 0 and goes before episode 1; equal numbers keep the
      // order of the downloads.
      std::stable_sort(season.children.begin(), season.children.end(),
                       [](const DownloadTreeNode& a, const DownloadTreeNode& b) {
                         return a.index.value_or(0) < b.index.value_or(0);
                       });
      // The first in download order, since sorting the children leaves episodeKeys as it was. It
      // supplies the season's title and its number.
      const PlexMetadata& first = *metadata.find(episodeKeys.first());
      if (first.parentIndex) season.title = t().mediaDetail().seasonNumber(*first.parentIndex);
      else season.title = first.parentTitle.value_or(t().downloads().unknownSeason());
      season.progress = mean(season.children);
      QList<DownloadStatus> statuses;
      for (const DownloadTreeNode& e : season.children) statuses << e.status;
      season.status = determineAggregateStatus(statuses);
      // The number is kept beside the nodes because a season's own index stays unset. A season
      // without a number sorts as 0.
      seasonNumbers.insert(season.key, first.parentIndex.value_or(0));
      seasons << season;
    }
    std::stable_sort(seasons.begin(), seasons.end(), [&seasonNumbers](const auto& a, const auto& b) {
      return seasonNumbers.value(a.key) < seasonNumbers.value(b.key);
    });
    DownloadTreeNode show;
    show.key = showKey;
    show.type = DownloadNodeType::show;
    show.title = metadata.find(keys.first())->grandparentTitle.value_or(t().downloads().unknownShow());
    // Averages the seasons, not the episodes: one season with a single finished episode (1.0) and
    // one with ten untouched episodes (0.0) give 0.5, not 1/11.
    show.progress = mean(seasons);
    QList<DownloadStatus> statuses;
    for (const DownloadTreeNode& s : seasons) statuses << s.status;
    // Works on the seasons' combined statuses, so the seasons must be complete before this point.
    show.status = determineAggregateStatus(statuses);
    show.children = seasons;
    shows << show;
  }
  // Two separate calls, so a movie and a show with the same title do not count as sharing it.
  nameServersOfSharedTitles(movies, serverNames);
  nameServersOfSharedTitles(shows, serverNames);
  // Sorting compares the bare title; the server name added above has no influence on the order.
  sortByStatusThenTitle(movies);
  sortByStatusThenTitle(shows);
  return movies + shows;
}

QString displayTitle(const DownloadTreeNode& node) {
  return node.serverName ? node.title + QStringLiteral(" • ") + *node.serverName : node.title;
}

namespace {
// The node itself gets a row before its key is looked up, so a collapsed node is still listed. An
// expanded season under a collapsed show gives no row, as the walk stops at the show.
void flattenInto(const DownloadTreeNode& node, int depth, const QSet<QString>& expanded,
                 QList<DownloadTreeRow>& rows) {
  rows << DownloadTreeRow{&node, depth};
  if (!expanded.contains(node.key)) return;
  for (const DownloadTreeNode& child : node.children) flattenInto(child, depth + 1, expanded, rows);
}

// A leaf is recognised by having no children, not by its type. The pointers lead into the node
// passed in and last no longer than it does.
void collectLeaves(const DownloadTreeNode& node, QList<const DownloadTreeNode*>& out) {
  if (!node.hasChildren()) {
    out << &node;
    return;
  }
  for (const DownloadTreeNode& child : node.children) collectLeaves(child, out);
}
}  // namespace

// The rows point at nodes inside roots; destroying or changing that list leaves them dangling.
QList<DownloadTreeRow> flattenTree(const QList<DownloadTreeNode>& roots, const QSet<QString>& expanded) {
  QList<DownloadTreeRow> rows;
  for (const DownloadTreeNode& root : roots) flattenInto(root, 0, expanded, rows);
  return rows;
}

QList<const DownloadTreeNode*> leaves(const DownloadTreeNode& node) {
  QList<const DownloadTreeNode*> out;
  collectLeaves(node, out);
  return out;
}

// Maps an id to its button. An unknown id gives a default action with an empty id and tooltip and
// code point 0.
DownloadRowAction rowAction(const QString& id) {
  const auto& text = t().downloads();
  if (id == QLatin1String("pause")) return {id, text.pause(), 0xE034};
  if (id == QLatin1String("resume")) return {id, text.resume(), 0xE037};
  if (id == QLatin1String("cancel")) return {id, t().common().cancel(), 0xE5CD};
  if (id == QLatin1String("retry")) return {id, text.retryDownload(), 0xE5D5};
  if (id == QLatin1String("delete")) return {id, t().common().delete_(), 0xE92E};
  if (id == QLatin1String("pauseAll")) return {id, text.pauseAll(), 0xE034};
  if (id == QLatin1String("resumeAll")) return {id, text.resumeAll(), 0xE037};
  if (id == QLatin1String("deleteAll")) return {id, text.deleteAll(), 0xE16C};
  return {};
}

// The order matters: the model hands out the first id as the first button and the second as the
// second. Movies and episodes get ids for a single download, shows and seasons the "All" forms,
// which the model's trigger() splits into one request per leaf.
QStringList actionIdsFor(const DownloadTreeNode& node) {
  if (node.type == DownloadNodeType::movie || node.type == DownloadNodeType::episode) {
    switch (node.status) {
      case DownloadStatus::downloading: return {QStringLiteral("pause"), QStringLiteral("cancel")};
      case DownloadStatus::paused: return {QStringLiteral("resume")};
      case DownloadStatus::queued: return {QStringLiteral("cancel")};
      case DownloadStatus::failed: return {QStringLiteral("retry"), QStringLiteral("delete")};
      case DownloadStatus::completed:
      case DownloadStatus::cancelled: return {QStringLiteral("delete")};
      case DownloadStatus::partial: return {};
    }
    return {};
  }
  // The combined status decides here, so a season with one paused and one failed episode counts as
  // paused and offers resumeAll.
  switch (node.status) {
    case DownloadStatus::downloading:
    case DownloadStatus::queued: return {QStringLiteral("pauseAll"), QStringLiteral("deleteAll")};
    case DownloadStatus::paused: return {QStringLiteral("resumeAll"), QStringLiteral("deleteAll")};
    case DownloadStatus::completed:
    case DownloadStatus::failed:
    case DownloadStatus::cancelled: return {QStringLiteral("deleteAll")};
    case DownloadStatus::partial: return {};
  }
  return {};
}

QList<DownloadRowAction> actionsFor(const DownloadTreeNode& node) {
  QList<DownloadRowAction> actions;
  for (const QString& id : actionIdsFor(node)) actions << rowAction(id);
  return actions;
}

// Partial shares the symbol of downloading, which is also the fallback.
int statusCodePoint(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::queued: return 0xEFD6;
    case DownloadStatus::downloading: return 0xF001;
    case DownloadStatus::paused: return 0xE1A2;
    case DownloadStatus::completed: return 0xF0BE;
    case DownloadStatus::failed: return 0xF8B6;
    case DownloadStatus::cancelled: return 0xE888;
    case DownloadStatus::partial: return 0xF001;
  }
  return 0xF001;
}

// Colours are shared: orange for queued and partial, grey for paused and cancelled, so there the
// symbol tells the two apart.
QString statusColorName(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::queued:
    case DownloadStatus::partial: return QStringLiteral("orange");
    case DownloadStatus::downloading: return QStringLiteral("blue");
    case DownloadStatus::completed: return QStringLiteral("green");
    case DownloadStatus::failed: return QStringLiteral("red");
    case DownloadStatus::paused:
    case DownloadStatus::cancelled: return QStringLiteral("grey");
  }
  return QStringLiteral("grey");
}

}  // namespace download_tree
