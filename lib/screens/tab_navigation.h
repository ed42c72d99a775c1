#pragma once
// The common mechanics of a screen with a row of tab chips over its tabs: the current tab,
// stepping to the previous or next tab with focus following the chip (no wrap), putting focus on
// the chip bar, leaving it towards the side rail, and the gamepad's shoulder buttons for the
// stepping while the screen's tab is the one shown.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class TabNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int tabCount READ tabCount WRITE setTabCount NOTIFY changed)
  Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY changed)
  Q_PROPERTY(bool isTabBarFocused READ isTabBarFocused WRITE setTabBarFocused NOTIFY changed)
  // Whether the host's tab is the one shown; the shoulder buttons reach only a shown host.
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)

 public:
  explicit TabNavigation(QObject* parent = nullptr);
  ~TabNavigation() override;

  int tabCount() const { return tabCount_; }
  void setTabCount(int count);
  int currentIndex() const { return currentIndex_; }
  void setCurrentIndex(int index);
  bool isTabBarFocused() const { return tabBarFocused_; }
  void setTabBarFocused(bool value);
  bool shown() const { return shown_; }
  void setShown(bool value);

  Q_INVOKABLE void focusTabBar();
  Q_INVOKABLE void goToNextTab();
  Q_INVOKABLE void goToPreviousTab();
  // Back on a chip, or left from the first one: focus to the side rail (when there is one).
  Q_INVOKABLE void onTabBarBack();

 signals:
  void changed();
  // The view focuses the chip at `index`.
  void chipFocusRequested(int index);
  // The view asks the enclosing main screen to focus its rail.
  void sidebarFocusRequested();

 private:
  void step(int delta);

  int tabCount_ = 0;
  int currentIndex_ = 0;
  bool tabBarFocused_ = false;
  bool shown_ = true;
};
