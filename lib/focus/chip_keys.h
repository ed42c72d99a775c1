#pragma once
// Keys of the chips in tab and filter bars (the parent owns their focus nodes and steers):
// back through the back-key protocol; select and arrows at the key-down and every repeat.
// ArrowRight without a neighbour is swallowed (focus stays on the last chip); ArrowUp without
// an action goes on to the enclosing handlers.
#include "focus/back_key.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

struct ChipKeyCallbacks {
  std::function<void()> onSelect;
  std::function<void()> onNavigateDown;
  std::function<void()> onNavigateUp;
  std::function<void()> onNavigateLeft;
  std::function<void()> onNavigateRight;
  std::function<void()> onBack;
};

struct FocusableChipStateMixin {
  static KeyEventResult handleChipKeyEvent(int key, KeyEventKind kind, const ChipKeyCallbacks& callbacks);
};

// QML singleton ChipKeys: handle(event, released, {select, navigateDown, navigateUp,
// navigateLeft, navigateRight, back}); sets event.accepted.
class ChipKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE bool handle(QObject* event, bool released, const QJSValue& callbacks);
};
