#pragma once
// The page routes of the application's navigator and the one observer of them: a screen
// subscribes its own route to hear when that route is pushed or popped, and when another route
// covers it or uncovers it again.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <QQuickItem>

// One page on the navigator's stack.
class PageRoute : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

 public:
  PageRoute(QString name, QVariantMap arguments, QObject* parent = nullptr);
  ~PageRoute() override;

  QString name() const { return name_; }
  QVariantMap arguments() const { return arguments_; }
  QQuickItem* page() const { return page_; }
  // On the stack: pushed and not yet popped or replaced.
  bool isActive() const { return active_; }
  bool isCompleted() const { return completed_; }

 signals:
  void activeChanged();
  // The route left the stack with this result.
  void completed(const QVariant& result);

 private:
  friend class AppNavigator;
  void setPage(QQuickItem* page);
  void complete(const QVariant& result);

  QString name_;
  QVariantMap arguments_;
  QPointer<QQuickItem> page_;
  bool active_ = true;
  bool completed_ = false;
};

// What a subscriber hears about its route.
class RouteAware {
 public:
  virtual ~RouteAware() = default;
  // The route is on the stack (heard once, when subscribing).
  virtual void didPush() {}
  virtual void didPop() {}
  // Another route was pushed above this one.
  virtual void didPushNext() {}
  // The route above was popped and this one shows again.
  virtual void didPopNext() {}
};

class RouteObserver : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Subscribes `subscriber` to `route` (a subscriber may follow several routes) and tells it at
  // once that its route is pushed.
  void subscribe(RouteAware* subscriber, PageRoute* route);
  // Removes the subscriber from every route.
  void unsubscribe(RouteAware* subscriber);

  // Called by the navigator.
  void didPush(PageRoute* route, PageRoute* previousRoute);
  void didPop(PageRoute* route, PageRoute* previousRoute);
  void didReplace(PageRoute* newRoute, PageRoute* oldRoute);

 signals:
  void pushed(PageRoute* route, PageRoute* previousRoute);
  void popped(PageRoute* route, PageRoute* previousRoute);
  void replaced(PageRoute* newRoute, PageRoute* oldRoute);

 private:
  QList<RouteAware*> subscribersOf(PageRoute* route) const;
  QHash<PageRoute*, QList<RouteAware*>> subscribers_;
};

// The process-wide observer the root installs on the navigator; never replaced.
RouteObserver& routeObserver();
