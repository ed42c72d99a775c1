/*
 * Carries a route's result to whoever awaits it, and tells subscribers when their route is
 * entered, covered, uncovered or popped. RouteObserver keeps a list of subscribers per route;
 * didPush() and didPop() call those lists before emitting their signals, while didReplace() only
 * emits.
 */
#include "main/route_observer.h"

#include <QQuickItem>

PageRoute::PageRoute(QString name, QVariantMap arguments, QObject* parent)
    : QObject(parent), name_(std::move(name)), arguments_(std::move(arguments)) {}

// A route that goes without having completed still releases whoever awaits it.
PageRoute::~PageRoute() { complete(QVariant()); }

void PageRoute::setPage(QQuickItem* page) { page_ = page; }

// Only the first call delivers a result: after complete(true), the destructor's empty one emits
// nothing.
void PageRoute::complete(const QVariant& result) {
  if (active_) {
    active_ = false;
    emit activeChanged();
  }
  if (completed_) return;
  completed_ = true;
  emit completed(result);
}

void RouteObserver::subscribe(RouteAware* subscriber, PageRoute* route) {
  if (!subscriber || !route) return;
  if (!subscribers_.contains(route)) {
    // A route that goes takes its subscriptions with it.
    connect(route, &QObject::destroyed, this, [this, route] { subscribers_.remove(route); });
  }
  auto& list = subscribers_[route];
  if (list.contains(subscriber)) return;
  list.append(subscriber);
  // The subscriber hears of its own route's push here, as didPush() below tells only the previous
  // route's subscribers.
  subscriber->didPush();
}

void RouteObserver::unsubscribe(RouteAware* subscriber) {
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    it->removeAll(subscriber);
    it = it->isEmpty() ? subscribers_.erase(it) : std::next(it);
  }
}

// Returns a copy of the list, so a callback that subscribes or unsubscribes does not disturb the
// loop running over it.
QList<RouteAware*> RouteObserver::subscribersOf(PageRoute* route) const { return subscribers_.value(route); }

void RouteObserver::didPush(PageRoute* route, PageRoute* previousRoute) {
  if (previousRoute)
    for (RouteAware* s : subscribersOf(previousRoute)) s->didPushNext();
  emit pushed(route, previousRoute);
}

void RouteObserver::didPop(PageRoute* route, PageRoute* previousRoute) {
  for (RouteAware* s : subscribersOf(route)) s->didPop();
  if (previousRoute)
    for (RouteAware* s : subscribersOf(previousRoute)) s->didPopNext();
  emit popped(route, previousRoute);
}

void RouteObserver::didReplace(PageRoute* newRoute, PageRoute* oldRoute) { emit replaced(newRoute, oldRoute); }

RouteObserver& routeObserver() {
  static auto* observer = new RouteObserver();
  return *observer;
}
