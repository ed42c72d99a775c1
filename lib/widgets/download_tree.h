#pragma once
// The rows of the download manager list: every held download of a movie or an episode, as the
// movies followed by a show -> season -> episode tree, with the combined status and progress of
// shows and seasons and the actions each row offers. Pure data: rebuilt from the download
// holder's two maps on every change.
#include "models/download_models.h"
#include "models/plex_metadata.h"
#include "utils/ordered_map.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

enum class DownloadNodeType { movie, show, season, episode };

struct DownloadTreeNode {
  // A movie or episode: its global key. A show: server id ":" show rating key. A season: the
  // show's key ":" season rating key.
  QString key;
  QString title;
  DownloadNodeType type = DownloadNodeType::movie;
  double progress = 0;  // 0..1
  DownloadStatus status = DownloadStatus::queued;
  QList<DownloadTreeNode> children;
  std::optional<qint64> index;                       // an episode's number, for its season's order
  std::optional<DownloadProgress> downloadProgress;  // items only
  // Set on a movie or show whose title another server's movie or show shares, so the two rows
  // tell their servers apart.
  std::optional<QString> serverName;

  bool hasChildren() const { return !children.isEmpty(); }
  int completedChildrenCount() const;
};

// One action button of a row.
struct DownloadRowAction {
  QString id;       // "pause", "resume", "retry", "cancel", "delete", "pauseAll", "resumeAll", "deleteAll"
  QString tooltip;  // translated
  int codePoint = 0;
};

// A visible row: a node with its depth (0 movies and shows, 1 seasons, 2 episodes).
struct DownloadTreeRow {
  const DownloadTreeNode* node = nullptr;
  int depth = 0;
};

namespace download_tree {

// The top-level nodes: movies first, then shows, each sorted by status rank then title; where
// a title comes from two servers, its nodes name their server. Downloads without metadata and
// items that are neither movies nor episodes are left out.
// `serverNames` (server id -> name) names the servers whose items carry no name of their own;
// a server known by neither is named by its id.
QList<DownloadTreeNode> buildTree(const OrderedMap<DownloadProgress>& downloads,
                                  const OrderedMap<PlexMetadata>& metadata,
                                  const QHash<QString, QString>& serverNames = {});
// Depth first; children follow a node only when its key is expanded.
QList<DownloadTreeRow> flattenTree(const QList<DownloadTreeNode>& roots, const QSet<QString>& expanded);
DownloadStatus determineAggregateStatus(const QList<DownloadStatus>& statuses);
// The row's title as shown: its title, and its server's name when it has one.
QString displayTitle(const DownloadTreeNode& node);
// Every movie or episode below the node (the node itself when it is one).
QList<const DownloadTreeNode*> leaves(const DownloadTreeNode& node);
// The buttons of a row, in order (at most two), by id and with their translated tooltips.
QStringList actionIdsFor(const DownloadTreeNode& node);
QList<DownloadRowAction> actionsFor(const DownloadTreeNode& node);
// One button by its id; no code point for an unknown id.
DownloadRowAction rowAction(const QString& id);
// The symbol of a status and its colour name ("orange", "blue", "grey", "green", "red").
int statusCodePoint(DownloadStatus status);
QString statusColorName(DownloadStatus status);

}  // namespace download_tree
