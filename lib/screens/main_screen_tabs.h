#pragma once
// The main screen's tab logic, apart from its views: the current tab, the tabs built so far, the
// switch between the online and offline tab set (and back to the tab the user had), the picked
// library, and the calls that tell tab screens they were entered or left. Tab screens are
// reached through `screenFor` and their capabilities; a call is skipped while a screen has not
// been built.
#include "screens/navigation_tab.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class MainScreenTabs {
 public:
  explicit MainScreenTabs(bool isOfflineMode);

  // The controller of a tab's screen, or null while it has not been built.
  std::function<QObject*(NavigationTabId)> screenFor;

  int currentIndex() const { return currentIndex_; }
  const QSet<int>& visitedTabs() const { return visitedTabs_; }
  bool isOfflineMode() const { return isOfflineMode_; }
  std::optional<NavigationTabId> lastOnlineTabId() const { return lastOnlineTabId_; }
  bool offlineAutoSwitch() const { return offlineAutoSwitch_; }
  const QString& selectedLibraryKey() const { return selectedLibraryKey_; }  // empty: none
  NavigationTabId currentTabId() const { return tabIdForIndex(isOfflineMode_, currentIndex_); }
  // The Settings index of the mode (4 online, 1 offline).
  int settingsIndex() const { return NavigationTab::indexFor(NavigationTabId::settings, isOfflineMode_); }

  void selectTab(int index);
  void selectLibrary(const QString& key);
  // Follows a new offline state; true when the tab set changed (the screens of the old mode
  // are dropped then and focus belongs to the rail).
  bool handleOfflineStatusChanged(bool isOffline);
  // After focus moved from the rail into the content.
  void afterFocusContent();

  // Route events of the page holding the main screen.
  void routePushed();
  void routeCovered();
  void routeUncovered();

  static NavigationTabId tabIdForIndex(bool isOffline, int index);
  static int normalizeIndexForMode(int index, bool fromOffline, bool toOffline);

 private:
  QObject* screen(NavigationTabId id) const { return screenFor ? screenFor(id) : nullptr; }
  void onDiscoverBecameVisible();
  bool homeShownOnline() const { return !isOfflineMode_ && currentIndex_ == 0; }

  int currentIndex_ = 0;
  QSet<int> visitedTabs_{0};
  QString selectedLibraryKey_;
  bool isOfflineMode_ = false;
  std::optional<NavigationTabId> lastOnlineTabId_;
  bool offlineAutoSwitch_ = false;
  bool initialPushSeen_ = false;
};
