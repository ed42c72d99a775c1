/*
 * Turns key presses and row drops into changes of one working list of library keys, and reports
 * the outcomes by signals; nothing is stored here. handleKey settles the back key first, then
 * reads other presses by mode: movingIndex_ of 0 or more means a row is being carried, -1 plain
 * navigation. Select at the end of a move and reorder after a drop both send the whole list in
 * reorderRequested.
 */
#include "screens/libraries/library_management_sheet.h"

#include "focus/back_key.h"

#include <algorithm>

void LibraryManagementSheetState::setOrder(const QStringList& order) {
  if (orderSet_) return;  // the sheet keeps its own working order once open
  orderSet_ = true;
  order_ = order;
  emit changed();
}

void LibraryManagementSheetState::leaveMoveMode() {
  movingIndex_ = -1;
  moveStartIndex_ = -1;
  orderBeforeMove_.clear();
}

bool LibraryManagementSheetState::handleKey(int key, bool released, bool autoRepeat) {
  const KeyEventKind kind = released ? KeyEventKind::up : autoRepeat ? KeyEventKind::repeat : KeyEventKind::down;
  if (DpadKeyExtension::isBackKey(key)) {
    if (kind == KeyEventKind::down) backKeyDownSeen_ = true;
    if (kind == KeyEventKind::up) {
      if (!backKeyDownSeen_) return true;  // the up of a press that closed something else
      backKeyDownSeen_ = false;
    }
    return handleBackKeyAction(key, kind, [this] {
             if (movingIndex_ < 0) {
               emit closeRequested();
               return;
             }
             if (!orderBeforeMove_.isEmpty()) order_ = orderBeforeMove_;
             focusedIndex_ = moveStartIndex_ >= 0 ? moveStartIndex_ : 0;
             leaveMoveMode();
             emit changed();
           }) == KeyEventResult::handled;
  }
  if (kind == KeyEventKind::up) return false;
  const int rows = int(order_.size());
  const bool up = DpadKeyExtension::isUpKey(key), down = DpadKeyExtension::isDownKey(key);
  const bool left = DpadKeyExtension::isLeftKey(key), right = DpadKeyExtension::isRightKey(key);
  const bool select = DpadKeyExtension::isSelectKey(key);
  if (movingIndex_ >= 0) {
    if (up && movingIndex_ > 0) {
      order_.swapItemsAt(movingIndex_, movingIndex_ - 1);
      focusedIndex_ = --movingIndex_;
    } else if (down && movingIndex_ < rows - 1) {
      order_.swapItemsAt(movingIndex_, movingIndex_ + 1);
      focusedIndex_ = ++movingIndex_;
    } else if (select) {
      emit reorderRequested(order_);
      leaveMoveMode();
    } else {
      // An arrow that can't move the row is still taken, so the focus doesn't leave it mid-move;
      // other keys are passed on.
      return up || down || left || right;
    }
    emit changed();
    return true;
  }
  if (up && focusedIndex_ > 0) {
    --focusedIndex_;
    focusedColumn_ = 0;
  } else if (down && focusedIndex_ < rows - 1) {
    ++focusedIndex_;
    focusedColumn_ = 0;
  } else if (left && focusedColumn_ > 0) {
    --focusedColumn_;
  } else if (right && focusedColumn_ < 2) {
    ++focusedColumn_;
  } else if (select && rows > 0) {
    if (focusedColumn_ == 0) {
      movingIndex_ = moveStartIndex_ = focusedIndex_;
      // Back during the move restores this copy, so it is made before the first swap.
      orderBeforeMove_ = order_;
    } else if (focusedColumn_ == 1) {
      emit visibilityToggleRequested(order_.value(focusedIndex_));
      return true;
    } else {
      emit optionsRequested(order_.value(focusedIndex_));
      return true;
    }
  } else {
    return up || down || left || right;
  }
  emit changed();
  return true;
}

void LibraryManagementSheetState::reorder(int from, int to) {
  if (from < 0 || from >= order_.size()) return;
  // Taking the row out shifts those after it up by one. With A B C D, from 0 and to 3, to becomes
  // 2 and the result is B C A D: A lands before D, as dropped.
  if (from < to) --to;
  to = std::clamp(to, 0, int(order_.size()) - 1);
  const QString key = order_.takeAt(from);
  order_.insert(to, key);
  emit changed();
  emit reorderRequested(order_);
}
