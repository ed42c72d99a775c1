#pragma once
// The application's navigator (QML singleton Navigator): named routes over the root's
// page stack, each push awaitable until its route leaves the stack, every change reported to
// routeObserver. Screens reach it from C++ through AppNavigator::instance().
#include "main/route_observer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;
#include <QQuickItem>

class AppNavigator : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Navigator)
  QML_SINGLETON
  Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
  Q_PROPERTY(QString currentRouteName READ currentRouteName NOTIFY stackChanged)
  Q_PROPERTY(QQuickItem* currentPage READ currentPage NOTIFY stackChanged)

 public:
  static inline const QString kFirstRoute = QStringLiteral("/");
  // A page whose property of this name is true is never popped; replacing or resetting the
  // stack still removes it.
  static constexpr char kRefusesPop[] = "refusesPop";

  static AppNavigator& instance();
  static AppNavigator* create(QQmlEngine*, QJSEngine*);

  // The view type that a route name shows (a type of this module unless another is named).
  void registerRoute(const QString& name, const QString& qmlType, const QString& module = QStringLiteral("Orbel"));
  bool hasRoute(const QString& name) const;

  // Takes the page stack the pages live in, and shows the first route on it. A new stack
  // replaces the old one (whose routes complete).
  Q_INVOKABLE void attach(QQuickItem* stackView);
  void detach();

  // Pushes the named route; completes with the result it is popped with (or replaced with).
  QCoro::Task<QVariant> pushNamed(QString name, QVariantMap arguments = {});
  // Replaces the current route; the replaced route completes with `result`.
  Q_INVOKABLE void pushReplacementNamed(const QString& name, const QVariantMap& arguments = {},
                                        const QVariant& result = {});
  // Removes every route and shows `name` alone (the first route when empty).
  Q_INVOKABLE void resetTo(const QString& name = QString(), const QVariantMap& arguments = {});
  Q_INVOKABLE bool canPop() const;
  // Whether the page holding `context` is on the stack above the first route.
  Q_INVOKABLE bool routeCanPop(QObject* context) const;
  // Pops the current route with `result`; the last route is never popped.
  Q_INVOKABLE bool pop(const QVariant& result = {});
  // Pops the current route only when it is the one holding `context`.
  Q_INVOKABLE bool popRouteOf(QObject* context, const QVariant& result = {});
  Q_INVOKABLE void pushNamedFromQml(const QString& name, const QVariantMap& arguments = {});

  int depth() const { return int(routes_.size()); }
  PageRoute* currentRoute() const { return routes_.isEmpty() ? nullptr : routes_.last(); }
  QString currentRouteName() const;
  QQuickItem* currentPage() const;
  QList<PageRoute*> routes() const { return routes_; }
  // The route whose page holds `context` (an item of the page or an object inside it), or null.
  PageRoute* routeFor(QObject* context) const;
  // Whether `context` lies in a page this navigator made (on the stack or gone from it).
  static bool isNavigatorPage(QObject* context);

 signals:
  void stackChanged();

 private:
  AppNavigator() = default;
  QQmlComponent* componentFor(const QString& name);
  QQuickItem* show(const char* method, PageRoute* route);
  PageRoute* makeRoute(const QString& name, const QVariantMap& arguments);
  void retire(PageRoute* route, const QVariant& result);

  QPointer<QQuickItem> stack_;
  QHash<QString, QPair<QString, QString>> routeTypes_;  // name -> (module, type)
  QHash<QString, QPointer<QQmlComponent>> components_;
  QList<PageRoute*> routes_;
};

// Whether a page is still shown, for work that resumes after a wait. Taken once the page is on
// the navigator: a page whose route has left the navigator counts as gone (it may not be
// destroyed yet); a page shown outside the navigator has no route and counts as shown.
class PageMount {
 public:
  void take(QObject* context) {
    route_ = AppNavigator::instance().routeFor(context);
    hadRoute_ = !route_.isNull() || AppNavigator::isNavigatorPage(context);
  }
  bool mounted() const { return !hadRoute_ || (route_ && route_->isActive()); }

 private:
  QPointer<PageRoute> route_;
  bool hadRoute_ = false;
};
