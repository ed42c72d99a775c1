/*
 * Keeps hasFocus_ in step with one attached item: a new item, its destruction and its activeFocus
 * changes all end in sync(), which signals only real changes.
 */
#include "focus/focus_node.h"

void FocusNode::setItem(QQuickItem* item) {
  if (item == item_) return;
  disconnect(focusConnection_);
  disconnect(goneConnection_);
  item_ = item;
  if (item) {
    focusConnection_ = connect(item, &QQuickItem::activeFocusChanged, this, &FocusNode::sync);
    goneConnection_ = connect(item, &QObject::destroyed, this, [this] {
      // Cleared first, so that sync() finds no item and reports the focus as lost.
      item_ = nullptr;
      sync();
      emit itemChanged();
    });
  }
  sync();
  emit itemChanged();
}

void FocusNode::sync() {
  const bool focused = item_ && item_->hasActiveFocus();
  if (focused == hasFocus_) return;
  hasFocus_ = focused;
  emit hasFocusChanged(focused);
}

void FocusNode::requestFocus() {
  if (item_) item_->forceActiveFocus(Qt::OtherFocusReason);
}
