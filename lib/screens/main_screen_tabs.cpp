/*
 * Keeps which tab is shown by its position in the visible list and carries that choice across
 * online and offline mode, where the same position means a different tab. Selections and route
 * events become calls on the screens found through `screenFor`, made only for the capabilities
 * each screen has. A mode switch goes through tab ids, and `offlineAutoSwitch_` remembers whether
 * the offline tab was forced by the switch or picked by the user.
 */
#include "screens/main_screen_tabs.h"

#include "mixins/screen_capabilities.h"
#include "utils/app_logger.h"

#include <algorithm>

MainScreenTabs::MainScreenTabs(bool isOfflineMode)
    : isOfflineMode_(isOfflineMode), offlineAutoSwitch_(isOfflineMode) {
  // Started offline, the screen returns to Home when it comes online.
  if (!isOfflineMode) lastOnlineTabId_ = NavigationTabId::discover;
}

NavigationTabId MainScreenTabs::tabIdForIndex(bool isOffline, int index) {
  const QList<NavigationTab> tabs = NavigationTab::getVisibleTabs(isOffline);
  if (tabs.isEmpty()) return NavigationTabId::discover;
  return tabs[std::clamp(index, 0, int(tabs.size()) - 1)].id;
}

// Carries a position over by tab id: Search, 2 online, has no offline position, so the -1 is
// raised to 0, Downloads. An index out of range counts as the first tab of the old mode.
int MainScreenTabs::normalizeIndexForMode(int index, bool fromOffline, bool toOffline) {
  if (fromOffline == toOffline) return index;
  const QList<NavigationTab> from = NavigationTab::getVisibleTabs(fromOffline);
  const NavigationTabId id = (index >= 0 && index < from.size()) ? from[index].id : from.first().id;
  return std::max(NavigationTab::indexFor(id, toOffline), 0);
}

void MainScreenTabs::selectTab(int index) {
  const int previous = currentIndex_;
  currentIndex_ = index;
  visitedTabs_.insert(index);
  if (isOfflineMode_) {
    // Picking another tab offline makes the choice the user's own, so coming online keeps it;
    // picking the shown tab again leaves the flag as it was.
    if (index != previous) offlineAutoSwitch_ = false;
  } else {
    lastOnlineTabId_ = tabIdForIndex(false, index);
  }

  if (!isOfflineMode_) {
    if (previous == 0 && index != 0)
      withCapability<TabVisibilityAware>(screen(NavigationTabId::discover), [](auto& s) { s.onTabHidden(); });
    // Home refreshes even when picked again, but hears `onTabShown` only when coming from another
    // tab.
    if (index == 0) {
      if (previous != 0)
        withCapability<TabVisibilityAware>(screen(NavigationTabId::discover), [](auto& s) { s.onTabShown(); });
      onDiscoverBecameVisible();
    }
    if (index == 1 && previous != 1)
      withCapability<FocusableTab>(screen(NavigationTabId::libraries), [](auto& s) { s.focusActiveTabIfReady(); });
    if (index == 2)
      withCapability<SearchInputFocusable>(screen(NavigationTabId::search), [](auto& s) { s.focusSearchInput(); });
  }
  if (index == settingsIndex() && previous != index)
    withCapability<FocusableTab>(screen(NavigationTabId::settings), [](auto& s) { s.focusActiveTabIfReady(); });
}

void MainScreenTabs::onDiscoverBecameVisible() {
  appLogger().d(QStringLiteral("Navigated to home"));
  withCapability<Refreshable>(screen(NavigationTabId::discover), [](auto& s) { s.refresh(); });
}

void MainScreenTabs::selectLibrary(const QString& key) {
  selectedLibraryKey_ = key;
  currentIndex_ = 1;
  visitedTabs_.insert(1);
  if (!isOfflineMode_) lastOnlineTabId_ = NavigationTabId::libraries;
  // If the Libraries screen is not built yet, the stored key lets `MainScreenState::setTabScreen`
  // load it later.
  QObject* libraries = screen(NavigationTabId::libraries);
  withCapability<LibraryLoadable>(libraries, [&](auto& s) { s.loadLibraryByKey(key); });
  withCapability<FocusableTab>(libraries, [](auto& s) { s.focusActiveTabIfReady(); });
}

bool MainScreenTabs::handleOfflineStatusChanged(bool isOffline) {
  if (isOffline == isOfflineMode_) return false;
  const bool wasOffline = isOfflineMode_;
  // Must be read before `currentIndex_` changes, while the index still belongs to the old mode.
  const NavigationTabId prevId = tabIdForIndex(wasOffline, currentIndex_);
  isOfflineMode_ = isOffline;
  if (isOffline) selectedLibraryKey_.clear();
  // The visited entries are positions too, so they would mark the wrong tabs in the new mode.
  visitedTabs_.clear();
  if (isOffline) {
    lastOnlineTabId_ = prevId;
    currentIndex_ = normalizeIndexForMode(currentIndex_, wasOffline, isOffline);
    // True from Home, which lands on Downloads; false from Downloads or Settings, which keep their
    // tab.
    offlineAutoSwitch_ = prevId != NavigationTabId::downloads && currentTabId() == NavigationTabId::downloads;
  } else {
    // A forced stay returns to the last online tab, or to Home after an offline start.
    if (offlineAutoSwitch_)
      currentIndex_ = std::max(NavigationTab::indexFor(lastOnlineTabId_.value_or(NavigationTabId::discover), false), 0);
    else
      currentIndex_ = normalizeIndexForMode(currentIndex_, wasOffline, isOffline);
    offlineAutoSwitch_ = false;
  }
  visitedTabs_.insert(currentIndex_);
  return true;
}

void MainScreenTabs::afterFocusContent() {
  if (currentIndex_ == 1 && !isOfflineMode_)
    withCapability<FocusableTab>(screen(NavigationTabId::libraries), [](auto& s) { s.focusActiveTabIfReady(); });
  if (currentIndex_ == settingsIndex())
    withCapability<FocusableTab>(screen(NavigationTabId::settings), [](auto& s) { s.focusActiveTabIfReady(); });
}

void MainScreenTabs::routePushed() {
  if (!homeShownOnline()) return;
  // The first push seen with Home shown online only sets the flag; later ones refresh.
  if (!initialPushSeen_) {
    initialPushSeen_ = true;
    return;
  }
  onDiscoverBecameVisible();
}

void MainScreenTabs::routeCovered() {
  if (!homeShownOnline()) return;
  withCapability<TabVisibilityAware>(screen(NavigationTabId::discover), [](auto& s) { s.onTabHidden(); });
}

void MainScreenTabs::routeUncovered() {
  if (!homeShownOnline()) return;
  withCapability<TabVisibilityAware>(screen(NavigationTabId::discover), [](auto& s) { s.onTabShown(); });
  onDiscoverBecameVisible();
}
