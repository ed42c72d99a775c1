#pragma once
// Remembered focus: when the user leaves a region with the keys and comes back, focus returns
// to the item focused last. One shape per kind of region: nodes by text key (the side rail,
// the settings list), the index last focused in each hub row (process-wide), grid nodes by
// index with a generation that a fresh load raises, and the first item of a library tab.
#include "focus/focus_node.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class FocusMemoryTracker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString debugLabelPrefix MEMBER debugLabelPrefix)
  Q_PROPERTY(QString lastFocusedKey READ lastFocusedKeyText NOTIFY changed)

 public:
  explicit FocusMemoryTracker(QObject* parent = nullptr) : QObject(parent) {}
  FocusMemoryTracker(const QString& prefix, std::function<void()> onChanged, QObject* parent = nullptr);
  ~FocusMemoryTracker() override;

  // The key's node, made on first request with the label prefix + "_" + key.
  Q_INVOKABLE FocusNode* get(const QString& key);
  Q_INVOKABLE FocusNode* nodeFor(const QString& key) const { return nodes_.value(key); }
  Q_INVOKABLE bool isFocused(const QString& key) const { return focusedKeys_.contains(key); }
  const std::optional<QString>& lastFocusedKey() const { return lastFocusedKey_; }
  QString lastFocusedKeyText() const { return lastFocusedKey_.value_or(QString()); }
  // Focuses the last focused key's node, else the fallback's; never makes a node.
  Q_INVOKABLE bool restoreFocus(const QString& fallbackKey);
  Q_INVOKABLE void pruneExcept(const QStringList& keep);
  Q_INVOKABLE void dispose();

  QString debugLabelPrefix;
  std::function<void()> onChanged;

 signals:
  void changed();

 private:
  void removeNode(const QString& key);

  QHash<QString, FocusNode*> nodes_;
  QSet<QString> focusedKeys_;
  std::optional<QString> lastFocusedKey_;
};

class HubFocusMemory {
 public:
  static void setForHub(const QString& hubKey, int index);
  static int getForHub(const QString& hubKey, int itemCount);
  static int globalLastIndex;

 private:
  static QHash<QString, int>& memory();
};

// Grid nodes by item index, for the screen state that shows the grid (it owns the nodes).
class GridFocusNodeMixin {
 public:
  virtual ~GridFocusNodeMixin() { disposeGridFocusNodes(); }

  FocusNode* getGridItemFocusNode(int index, const QString& debugLabelPrefix);
  void trackGridItemFocus(int index, bool hasFocus);
  void cleanupGridFocusNodes(int itemCount);
  void disposeGridFocusNodes();
  // Where focus enters the grid: the remembered index when it is set, in range and of the
  // current generation, else 0.
  int gridEntryIndex(int itemCount) const;

  QMap<int, FocusNode*> gridItemFocusNodes;
  std::optional<int> lastFocusedGridIndex;
  int gridGeneration = 0;
  int lastFocusedGeneration = 0;
};

// The focus node of a library tab's first item, made with the tab's label and owned by it.
class LibraryTabFocusMixin {
 public:
  explicit LibraryTabFocusMixin(const QString& debugLabel) : firstItemFocusNode(new FocusNode(debugLabel, nullptr)) {}
  virtual ~LibraryTabFocusMixin() { delete firstItemFocusNode; }
  LibraryTabFocusMixin(const LibraryTabFocusMixin&) = delete;
  LibraryTabFocusMixin& operator=(const LibraryTabFocusMixin&) = delete;

  void focusFirstItem(int itemCount) {
    if (itemCount > 0) firstItemFocusNode->requestFocus();
  }

  FocusNode* firstItemFocusNode;
};

// QML singleton HubFocusMemory.
class HubFocusMemoryQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(HubFocusMemory)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void setForHub(const QString& hubKey, int index) { HubFocusMemory::setForHub(hubKey, index); }
  Q_INVOKABLE int getForHub(const QString& hubKey, int itemCount) const {
    return HubFocusMemory::getForHub(hubKey, itemCount);
  }
};
