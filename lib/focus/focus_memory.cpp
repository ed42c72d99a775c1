/*
 * Keeps focus nodes and last focused positions so that focus can return to where it was. The
 * tracker learns of focus from its nodes' signals, while the grid and hub memories rely on callers
 * to report it. Nodes are made on first request and, when dropped, are detached first and deleted
 * later through the event loop.
 */
#include "focus/focus_memory.h"

#include <algorithm>

FocusMemoryTracker::FocusMemoryTracker(const QString& prefix, std::function<void()> onChanged, QObject* parent)
    : QObject(parent), debugLabelPrefix(prefix), onChanged(std::move(onChanged)) {}

FocusMemoryTracker::~FocusMemoryTracker() { dispose(); }

FocusNode* FocusMemoryTracker::get(const QString& key) {
  if (FocusNode* node = nodes_.value(key)) return node;
  auto* node = new FocusNode(debugLabelPrefix + QLatin1Char('_') + key, this);
  nodes_.insert(key, node);
  connect(node, &FocusNode::hasFocusChanged, this, [this, key](bool focused) {
    // A signal that repeats the known state returns without notifying. Losing focus leaves
    // lastFocusedKey_ as it is, since restoreFocus needs it after focus has gone.
    if (focused && !focusedKeys_.contains(key)) {
      focusedKeys_.insert(key);
      lastFocusedKey_ = key;
    } else if (!focused && focusedKeys_.contains(key)) {
      focusedKeys_.remove(key);
    } else {
      return;
    }
    if (onChanged) onChanged();
    emit changed();
  });
  return node;
}

bool FocusMemoryTracker::restoreFocus(const QString& fallbackKey) {
  if (lastFocusedKey_) {
    if (FocusNode* node = nodes_.value(*lastFocusedKey_)) {
      node->requestFocus();
      return true;
    }
  }
  if (FocusNode* node = nodes_.value(fallbackKey)) {
    node->requestFocus();
    return true;
  }
  return false;
}

void FocusMemoryTracker::removeNode(const QString& key) {
  FocusNode* node = nodes_.take(key);
  focusedKeys_.remove(key);
  if (!node) return;
  // Cut before detach, so a focus change during removal cannot reach the handler set up in get and
  // put the key back or notify.
  node->disconnect(this);
  node->detach();
  node->deleteLater();
}

void FocusMemoryTracker::pruneExcept(const QStringList& keep) {
  const QSet<QString> kept(keep.begin(), keep.end());
  // A copy of the keys, because removeNode takes entries out of nodes_ during the loop.
  const QStringList keys = nodes_.keys();
  for (const QString& key : keys)
    if (!kept.contains(key)) removeNode(key);
  // removeNode does not forget the last key; pruning does. After dispose it remains, so a node
  // made again under that key can be restored.
  if (lastFocusedKey_ && !kept.contains(*lastFocusedKey_)) lastFocusedKey_.reset();
}

void FocusMemoryTracker::dispose() {
  const QStringList keys = nodes_.keys();
  for (const QString& key : keys) removeNode(key);
  focusedKeys_.clear();
}

int HubFocusMemory::globalLastIndex = 0;

QHash<QString, int>& HubFocusMemory::memory() {
  static QHash<QString, int> perHub;
  return perHub;
}

void HubFocusMemory::setForHub(const QString& hubKey, int index) {
  memory().insert(hubKey, index);
  globalLastIndex = index;
}

int HubFocusMemory::getForHub(const QString& hubKey, int itemCount) {
  // An empty hub would give std::clamp an upper bound of -1, below its lower bound.
  if (itemCount < 1) return 0;
  // A hub with no entry starts from the index last set for any hub: after 7 was set elsewhere, a
  // new hub of 5 items gets 4.
  const int index = memory().value(hubKey, globalLastIndex);
  return std::clamp(index, 0, itemCount - 1);
}

FocusNode* GridFocusNodeMixin::getGridItemFocusNode(int index, const QString& debugLabelPrefix) {
  if (FocusNode* node = gridItemFocusNodes.value(index)) return node;
  // Made without a parent, so the map is what keeps track of the node until cleanup or disposal
  // deletes it.
  auto* node = new FocusNode(debugLabelPrefix + QLatin1Char('_') + QString::number(index), nullptr);
  gridItemFocusNodes.insert(index, node);
  return node;
}

void GridFocusNodeMixin::trackGridItemFocus(int index, bool hasFocus) {
  if (!hasFocus) return;
  lastFocusedGridIndex = index;
  lastFocusedGeneration = gridGeneration;
}

void GridFocusNodeMixin::cleanupGridFocusNodes(int itemCount) {
  for (auto it = gridItemFocusNodes.begin(); it != gridItemFocusNodes.end();) {
    // With itemCount 10, nodes 0 to 9 stay and 10 upwards go. erase returns the next entry, so
    // only the other branch advances.
    if (it.key() >= itemCount) {
      it.value()->detach();
      it.value()->deleteLater();
      it = gridItemFocusNodes.erase(it);
    } else {
      ++it;
    }
  }
}

void GridFocusNodeMixin::disposeGridFocusNodes() {
  for (FocusNode* node : std::as_const(gridItemFocusNodes)) {
    node->detach();
    node->deleteLater();
  }
  gridItemFocusNodes.clear();
}

int GridFocusNodeMixin::gridEntryIndex(int itemCount) const {
  // Index 12 tracked in generation 2 is returned for 20 items, but gives 0 for 12 items or once
  // gridGeneration is 3.
  if (lastFocusedGridIndex && *lastFocusedGridIndex >= 0 && *lastFocusedGridIndex < itemCount &&
      lastFocusedGeneration == gridGeneration)
    return *lastFocusedGridIndex;
  return 0;
}
