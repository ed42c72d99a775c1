#pragma once
// Whether a page's view is still shown, for work that resumes after a wait. The page's route
// becomes known only after the navigator has shown the page (after the view was created), so
// the route is looked up at the first question that finds it, not when the view is set.
#include <QPointer>
#include <QQuickItem>

#include "main/app_navigator.h"

class PagePresence {
 public:
  void setView(QQuickItem* view) {
    view_ = view;
    routeKnown_ = false;
  }
  bool shown() {
    if (!routeKnown_ && view_) {
      mount_.take(view_);
      routeKnown_ = AppNavigator::instance().routeFor(view_) != nullptr;
    }
    return mount_.mounted();
  }

 private:
  QPointer<QQuickItem> view_;
  PageMount mount_;
  bool routeKnown_ = false;
};
