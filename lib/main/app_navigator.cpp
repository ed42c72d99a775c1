/*
 * Keeps a list of routes in step with the pages of a QML stack item and lets a push wait for its
 * page's result. A change updates routes_, calls the stack's QML function by name, then emits
 * stackChanged and tells the route observer. A route that leaves is completed with its result,
 * which resumes the push waiting for it in a later turn of the event loop. attach must have
 * supplied the stack before anything can be shown.
 */
#include "main/app_navigator.h"

#include "utils/app_logger.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <coroutine>

namespace {
// Set on every page the navigator makes, so a page can tell it was one after its route left.
constexpr char kPageMark[] = "orbelNavigatorPage";

// The first of `context` and the objects holding it (its parents, and an item's parent items)
// that `matches`, or null.
template <typename Matches>
QObject* firstAncestor(QObject* context, Matches matches) {
  for (QObject* o = context; o; o = o->parent()) {
    if (matches(o)) return o;
    // An item's visual parent need not be its QObject parent, so both chains are followed; the
    // visual one is searched first.
    if (auto* item = qobject_cast<QQuickItem*>(o))
      for (QQuickItem* i = item->parentItem(); i; i = i->parentItem())
        if (matches(i)) return i;
  }
  return nullptr;
}
// Awaits a route's completion. The result arrives later through the navigator's own event
// queue, not the route's: the route is deleted right after it completes, and a delivery queued
// on it would go with it and leave the awaiting push suspended for good.
class RouteCompletion {
 public:
  RouteCompletion(PageRoute* route, QObject* receiver) : route_(route), receiver_(receiver) {}

  // A route already completed would not signal again, so waiting for it would never end.
  bool await_ready() const noexcept { return route_->isCompleted(); }
  void await_suspend(std::coroutine_handle<> awaiting) {
    connection_ = QObject::connect(
        route_, &PageRoute::completed, receiver_,
        [this, awaiting](const QVariant& result) {
          // Done before resuming, because connection_ lives in the frame that may end there.
          QObject::disconnect(connection_);
          result_ = result;
          awaiting.resume();  // may end the frame this awaiter lives in: touch nothing after
        },
        Qt::QueuedConnection);
  }
  QVariant await_resume() const { return result_; }

 private:
  PageRoute* route_;
  QObject* receiver_;
  QMetaObject::Connection connection_;
  QVariant result_;
};
}  // namespace

AppNavigator& AppNavigator::instance() {
  static auto* navigator = new AppNavigator();
  return *navigator;
}

AppNavigator* AppNavigator::create(QQmlEngine*, QJSEngine*) {
  // Without this the QML engine would take the shared instance as its own and delete it.
  QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
  return &instance();
}

void AppNavigator::registerRoute(const QString& name, const QString& qmlType, const QString& module) {
  routeTypes_.insert(name, {module, qmlType});
  // A component cached under this name may be of the earlier type; the next show builds a new one.
  components_.remove(name);
}

bool AppNavigator::hasRoute(const QString& name) const { return routeTypes_.contains(name); }

QString AppNavigator::currentRouteName() const { return routes_.isEmpty() ? QString() : routes_.last()->name(); }

QQuickItem* AppNavigator::currentPage() const { return routes_.isEmpty() ? nullptr : routes_.last()->page(); }

bool AppNavigator::canPop() const { return routes_.size() > 1; }

bool AppNavigator::routeCanPop(QObject* context) const {
  PageRoute* route = routeFor(context);
  // True also for a route covered by others, whereas popRouteOf acts only on the top one.
  return route && routes_.indexOf(route) > 0;
}

bool AppNavigator::popRouteOf(QObject* context, const QVariant& result) {
  PageRoute* route = routeFor(context);
  // A request from a covered page does nothing, so it cannot close the page above it.
  return route && route == currentRoute() && pop(result);
}

bool AppNavigator::isNavigatorPage(QObject* context) {
  return firstAncestor(context, [](QObject* o) { return o->property(kPageMark).toBool(); }) != nullptr;
}

// The predicate records the route as it matches, since firstAncestor answers only with the object.
// The innermost page around the context decides.
PageRoute* AppNavigator::routeFor(QObject* context) const {
  PageRoute* found = nullptr;
  firstAncestor(context, [&](QObject* o) {
    for (PageRoute* route : routes_)
      if (route->page() == o) found = route;
    return found != nullptr;
  });
  return found;
}

QQmlComponent* AppNavigator::componentFor(const QString& name) {
  if (auto cached = components_.value(name)) return cached;
  QQmlEngine* engine = stack_ ? qmlEngine(stack_) : nullptr;
  if (!engine || !routeTypes_.contains(name)) return nullptr;
  auto* component = new QQmlComponent(engine, stack_);
  const auto [module, type] = routeTypes_.value(name);
  // Compiles a one-line document that creates the type: module "A" and type "B" give "import A"
  // and then "B {}". A failure is not cached, so the next request tries again.
  component->setData(QStringLiteral("import %1\n%2 {}\n").arg(module, type).toUtf8(),
                     engine->baseUrl());
  if (component->isError()) {
    appLogger().e(QStringLiteral("Route ") + name + QStringLiteral(" cannot be shown"), component->errorString());
    delete component;
    return nullptr;
  }
  components_.insert(name, component);
  return component;
}

PageRoute* AppNavigator::makeRoute(const QString& name, const QVariantMap& arguments) {
  return new PageRoute(name, arguments, this);
}

// Calls the stack's QML function, which takes the component and arguments and returns the page.
// The route learns its page only after that call, so routeFor cannot find the route while the
// function is still running. Null means that no page was made.
QQuickItem* AppNavigator::show(const char* method, PageRoute* route) {
  QQmlComponent* component = componentFor(route->name());
  if (!component) return nullptr;
  QVariant page;
  QMetaObject::invokeMethod(stack_, method, Q_RETURN_ARG(QVariant, page),
                            Q_ARG(QVariant, QVariant::fromValue(component)),
                            Q_ARG(QVariant, QVariant(route->arguments())));
  auto* item = page.value<QQuickItem*>();
  if (item) item->setProperty(kPageMark, true);
  route->setPage(item);
  return item;
}

void AppNavigator::retire(PageRoute* route, const QVariant& result) {
  route->complete(result);
  // Deletion waits for the event loop because callers still pass the route to the observer after
  // retiring it.
  route->deleteLater();
}

void AppNavigator::attach(QQuickItem* stackView) {
  detach();
  stack_ = stackView;
  resetTo(kFirstRoute);
}

void AppNavigator::detach() {
  // The list is emptied first, so code reacting to a completion no longer sees the old routes.
  const QList<PageRoute*> old = std::exchange(routes_, {});
  for (PageRoute* route : old) retire(route, QVariant());
  stack_ = nullptr;
  if (!old.isEmpty()) emit stackChanged();
}

QCoro::Task<QVariant> AppNavigator::pushNamed(QString name, QVariantMap arguments) {
  if (!stack_ || !hasRoute(name)) co_return QVariant();
  PageRoute* previous = currentRoute();
  PageRoute* route = makeRoute(name, arguments);
  QPointer<PageRoute> guard(route);
  // Listed before its page exists, so the route is already the current one while the QML function
  // runs; a failure takes it out again.
  routes_.append(route);
  if (!show("pushPage", route)) {
    routes_.removeOne(route);
    retire(route, QVariant());
    co_return QVariant();
  }
  emit stackChanged();
  routeObserver().didPush(route, previous);
  // A slot or observer may have closed the new route already. The guard covers one that is
  // deleted, isCompleted one that still awaits deletion; either way the caller gets an empty
  // value.
  if (!guard || route->isCompleted()) co_return QVariant();
  co_return co_await RouteCompletion(route, this);
}

void AppNavigator::pushNamedFromQml(const QString& name, const QVariantMap& arguments) {
  // The task is dropped: the push runs on, but its result reaches nobody.
  pushNamed(name, arguments);
}

void AppNavigator::pushReplacementNamed(const QString& name, const QVariantMap& arguments, const QVariant& result) {
  if (!stack_ || !hasRoute(name)) return;
  if (routes_.isEmpty()) {
    resetTo(name, arguments);
    return;
  }
  // The old route is set aside, not retired, until the new page is shown; on failure it goes back
  // on top and its push keeps waiting. On success [a, b] becomes [a, c], and result goes to
  // whoever pushed b.
  PageRoute* old = routes_.takeLast();
  PageRoute* route = makeRoute(name, arguments);
  routes_.append(route);
  if (!show("replacePage", route)) {
    routes_.removeOne(route);
    routes_.append(old);
    retire(route, QVariant());
    return;
  }
  retire(old, result);
  emit stackChanged();
  routeObserver().didReplace(route, old);
}

void AppNavigator::resetTo(const QString& name, const QVariantMap& arguments) {
  if (!stack_) return;
  const QString target = name.isEmpty() ? kFirstRoute : name;
  if (!hasRoute(target)) return;
  const QList<PageRoute*> old = std::exchange(routes_, {});
  PageRoute* route = makeRoute(target, arguments);
  routes_.append(route);
  show("resetPages", route);
  // Every push still waiting on the former stack ends with an empty value.
  for (PageRoute* r : old) retire(r, QVariant());
  emit stackChanged();
  routeObserver().didPush(route, nullptr);
}

bool AppNavigator::pop(const QVariant& result) {
  // The last remaining route stays, so a pop never empties the stack.
  if (!canPop()) return false;
  // A page may refuse to be popped (the main screen): the request does nothing.
  if (QQuickItem* page = currentPage(); page && page->property(kRefusesPop).toBool()) return false;
  PageRoute* route = routes_.takeLast();
  QVariant ignored;
  QMetaObject::invokeMethod(stack_, "popPage", Q_RETURN_ARG(QVariant, ignored));
  // The completion is delivered through the event queue, so stackChanged and didPop come before
  // the waiting push continues.
  retire(route, result);
  emit stackChanged();
  routeObserver().didPop(route, currentRoute());
  return true;
}
