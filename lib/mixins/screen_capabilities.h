#pragma once
// The operations through which the main screen and the library screens drive the screens they
// hold without knowing them: a screen's controller implements the ones it offers, and a caller
// reaches each with qobject_cast, skipping the call when the controller lacks it or is gone.
#include <QObject>
#include <QString>

// A light reload of the screen's data.
class Refreshable {
 public:
  virtual ~Refreshable() = default;
  virtual void refresh() = 0;
};

// Drop everything cached and reload (after a switch of home user).
class FullRefreshable {
 public:
  virtual ~FullRefreshable() = default;
  virtual void fullRefresh() = 0;
};

// Put focus on the screen's active tab chip when the screen is ready for it.
class FocusableTab {
 public:
  virtual ~FocusableTab() = default;
  virtual void focusActiveTabIfReady() = 0;
};

// Show the library with this global key.
class LibraryLoadable {
 public:
  virtual ~LibraryLoadable() = default;
  virtual void loadLibraryByKey(const QString& key) = 0;
};

// Focus the search field once the frame is built.
class SearchInputFocusable {
 public:
  virtual ~SearchInputFocusable() = default;
  virtual void focusSearchInput() = 0;
};

// Told when its tab is entered or left, or covered by a page and uncovered again.
class TabVisibilityAware {
 public:
  virtual ~TabVisibilityAware() = default;
  virtual void onTabShown() = 0;
  virtual void onTabHidden() = 0;
};

#define Refreshable_iid "orbel.Refreshable"
#define FullRefreshable_iid "orbel.FullRefreshable"
#define FocusableTab_iid "orbel.FocusableTab"
#define LibraryLoadable_iid "orbel.LibraryLoadable"
#define SearchInputFocusable_iid "orbel.SearchInputFocusable"
#define TabVisibilityAware_iid "orbel.TabVisibilityAware"
Q_DECLARE_INTERFACE(Refreshable, Refreshable_iid)
Q_DECLARE_INTERFACE(FullRefreshable, FullRefreshable_iid)
Q_DECLARE_INTERFACE(FocusableTab, FocusableTab_iid)
Q_DECLARE_INTERFACE(LibraryLoadable, LibraryLoadable_iid)
Q_DECLARE_INTERFACE(SearchInputFocusable, SearchInputFocusable_iid)
Q_DECLARE_INTERFACE(TabVisibilityAware, TabVisibilityAware_iid)

// Calls `op` on the capability `I` of `screen` when the screen exists and has it.
template <typename I, typename Op>
bool withCapability(QObject* screen, Op&& op) {
  if (!screen) return false;
  I* capability = qobject_cast<I*>(screen);
  if (!capability) return false;
  op(*capability);
  return true;
}
