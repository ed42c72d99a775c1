/*
 * Holds the state of a row of tabs and turns stepping requests, from the view or the gamepad's
 * callbacks, into a new index plus a signal asking the view to move focus. Each setter returns
 * early on an equal value, so `changed` marks a real change and two-way bindings settle.
 */
#include "screens/tab_navigation.h"

#include "services/gamepad_service.h"

#include <QPointer>

TabNavigation::TabNavigation(QObject* parent) : QObject(parent) {
  // The registered callbacks hold a guarded pointer, which turns null once this object is
  // destroyed.
  QPointer<TabNavigation> self(this);
  GamepadService::setTabHost(
      this, [self] { if (self) self->goToPreviousTab(); }, [self] { if (self) self->goToNextTab(); },
      [self] { return self && self->shown_; });
}

// Only this host's registration goes; another screen's stays in place.
TabNavigation::~TabNavigation() { GamepadService::clearTabHost(this); }

void TabNavigation::setTabCount(int count) {
  if (tabCount_ == count) return;
  tabCount_ = count;
  emit changed();
}

void TabNavigation::setCurrentIndex(int index) {
  if (currentIndex_ == index) return;
  currentIndex_ = index;
  emit changed();
}

void TabNavigation::setTabBarFocused(bool value) {
  if (tabBarFocused_ == value) return;
  tabBarFocused_ = value;
  emit changed();
}

void TabNavigation::setShown(bool value) {
  if (shown_ == value) return;
  shown_ = value;
  emit changed();
}

void TabNavigation::focusTabBar() {
  setTabBarFocused(true);
  emit chipFocusRequested(currentIndex_);
}

void TabNavigation::step(int delta) {
  const int next = currentIndex_ + delta;
  // With three tabs, a step of 1 from index 2 gives 3 and is dropped; with no tabs every step is.
  if (next < 0 || next >= tabCount_) return;
  // Written directly, not through the setters, so that one `changed` covers both fields.
  tabBarFocused_ = true;
  currentIndex_ = next;
  emit changed();
  emit chipFocusRequested(next);
}

void TabNavigation::goToNextTab() { step(1); }
void TabNavigation::goToPreviousTab() { step(-1); }
void TabNavigation::onTabBarBack() { emit sidebarFocusRequested(); }
