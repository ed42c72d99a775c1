#pragma once
// The navigator's stack of pages, drawn by Qt Quick alone. QML element PageStack. The shell is
// on screen from the first frame, and the stack of the controls library would load that
// library (and its style) before the sign-in screen is drawn; this one keeps it out until a
// screen that uses it comes. Pages are made from a component with initial properties, fill the
// stack, hold its focus while on top and are hidden once covered; a page that leaves is
// destroyed once its exit has played. Each page carries the attached PageStack.status
// (Inactive, Deactivating, Activating, Active), PageStack.view and the signals activating,
// activated, deactivating and deactivated, as a page of the controls' stack would.
#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QVariantAnimation;

class PageStackAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int status READ status NOTIFY statusChanged)
  Q_PROPERTY(QQuickItem* view READ view NOTIFY viewChanged)

 public:
  explicit PageStackAttached(QObject* page);

  int status() const { return status_; }
  QQuickItem* view() const;
  void setStatus(int status);

 signals:
  void statusChanged();
  void viewChanged();
  void activating();
  void activated();
  void deactivating();
  void deactivated();

 private:
  int status_ = 0;
};

class PageStack : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(PageStackAttached)
  Q_PROPERTY(QQuickItem* currentItem READ currentItem NOTIFY currentItemChanged)
  Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  // The transitions' lengths: a push and a pop take `shortDuration`, a replacement `longDuration`.
  Q_PROPERTY(int shortDuration MEMBER shortDuration_ NOTIFY durationsChanged)
  Q_PROPERTY(int longDuration MEMBER longDuration_ NOTIFY durationsChanged)

 public:
  enum Status { Inactive, Deactivating, Activating, Active };
  Q_ENUM(Status)
  enum Operation { Immediate, Transition };
  Q_ENUM(Operation)

  explicit PageStack(QQuickItem* parent = nullptr);

  QQuickItem* currentItem() const { return pages_.isEmpty() ? nullptr : pages_.last().data(); }
  int depth() const { return int(pages_.size()); }
  bool busy() const { return !moves_.isEmpty(); }

  // The page made from `component` goes on top; null when it cannot be made.
  Q_INVOKABLE QQuickItem* push(QQmlComponent* component, const QVariantMap& properties = {},
                               Operation operation = Transition);
  // The top page gives way to the one made from `component`.
  Q_INVOKABLE QQuickItem* replace(QQmlComponent* component, const QVariantMap& properties = {},
                                  Operation operation = Transition);
  // Every page gives way to the one made from `component`.
  Q_INVOKABLE QQuickItem* reset(QQmlComponent* component, const QVariantMap& properties = {},
                                Operation operation = Transition);
  // The top page leaves; the one under it comes back. Nothing when only one is left.
  Q_INVOKABLE void pop(Operation operation = Transition);

  static PageStackAttached* qmlAttachedProperties(QObject* object);

 signals:
  void currentItemChanged();
  void depthChanged();
  void busyChanged();
  void durationsChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  // One page's part in a transition: opacity and horizontal offset from one value to another.
  struct Motion {
    qreal fromOpacity = 1, toOpacity = 1, fromX = 0, toX = 0;
    QEasingCurve::Type easing = QEasingCurve::Linear;
  };
  struct Move {
    QPointer<QQuickItem> page;
    bool entering = false;
    bool leaving = false;  // destroyed at the end (otherwise covered: hidden)
    QVariantAnimation* animation = nullptr;
  };

  // Finishes the running moves and makes the page of a new move; null when it cannot be made.
  QQuickItem* make(QQmlComponent* component, const QVariantMap& properties);
  // Shows `entering` on top with its motion and takes the `outgoing` pages off (or under) it.
  void change(QQuickItem* entering, const QList<QQuickItem*>& outgoing, bool outgoingLeave,
              Operation operation, const Motion& enter, const Motion& exit, int duration);
  void animate(QQuickItem* page, bool entering, bool leaving, const Motion& motion, int duration);
  void settle(QQuickItem* page, bool entering, bool leaving);
  void finishMoves();
  static void setStatus(QQuickItem* page, Status status);

  QList<QPointer<QQuickItem>> pages_;
  QList<Move> moves_;
  int shortDuration_ = 200;
  int longDuration_ = 300;
};
