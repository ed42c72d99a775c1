/*
 * Keeps the pages in a list with the visible one last, and runs the moves between them. Push,
 * replace and reset build a page with make(), pop() takes the last one off, and all four hand the
 * entering and outgoing pages to change(). That starts an animation for the entering page and the
 * top outgoing one, or puts pages straight into their end state through settle(), where an
 * animated move also ends. pages_ holds what is on the stack, while moves_ holds the running
 * animations, including those of pages already taken off.
 */
#include "main/page_stack.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QVariantAnimation>

namespace {

// The shell's transitions: a pushed page slides in a little and fades in over the page it covers,
// which fades out; a popped page slides out and fades over the one coming back; a replacement
// cross-fades, more slowly.
constexpr qreal kSlide = 24;

}  // namespace

PageStackAttached::PageStackAttached(QObject* page) : QObject(page) {
  if (auto* item = qobject_cast<QQuickItem*>(page))
    connect(item, &QQuickItem::parentChanged, this, &PageStackAttached::viewChanged);
}

// Null for an object that is not an item, and for an item whose direct visual parent is not a
// PageStack, such as one nested deeper inside a page.
QQuickItem* PageStackAttached::view() const {
  auto* page = qobject_cast<QQuickItem*>(parent());
  return page ? qobject_cast<PageStack*>(page->parentItem()) : nullptr;
}

void PageStackAttached::setStatus(int status) {
  if (status_ == status) return;
  status_ = status;
  switch (status) {
    case PageStack::Inactive: emit deactivated(); break;
    case PageStack::Deactivating: emit deactivating(); break;
    case PageStack::Activating: emit activating(); break;
    case PageStack::Active: emit activated(); break;
  }
  emit statusChanged();
}

PageStack::PageStack(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemIsFocusScope); }

PageStackAttached* PageStack::qmlAttachedProperties(QObject* object) { return new PageStackAttached(object); }

void PageStack::setStatus(QQuickItem* page, Status status) {
  if (!page) return;
  if (auto* attached = qobject_cast<PageStackAttached*>(qmlAttachedPropertiesObject<PageStack>(page, true)))
    attached->setStatus(status);
}

QQuickItem* PageStack::make(QQmlComponent* component, const QVariantMap& properties) {
  if (!component || !component->isReady()) return nullptr;
  // Every move starts from pages at rest, and without pages destroyed from outside.
  finishMoves();
  pages_.removeAll(nullptr);
  QQmlContext* context = component->creationContext() ? component->creationContext() : qmlContext(this);
  // Creation is split in two so that the arguments are in place before completeCreate() finishes
  // the bindings and runs Component.onCompleted.
  QObject* object = component->beginCreate(context);
  auto* page = qobject_cast<QQuickItem*>(object);
  if (!page) {
    if (object) {
      // A root that is not a visual item is refused, but a creation once begun has to be completed
      // before the object is deleted.
      component->completeCreate();
      delete object;
    }
    return nullptr;
  }
  // Explicit C++ ownership keeps the JavaScript garbage collector from deleting a page that is
  // returned to QML; settle() decides when it goes.
  QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
  page->setParent(this);
  page->setParentItem(this);
  page->setSize(size());
  // Arguments the page does not declare are left out: setting them would fail the component
  // for every later page made from it.
  QVariantMap known;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it)
    if (QQmlProperty(page, it.key()).isValid()) known.insert(it.key(), it.value());
  if (!known.isEmpty()) component->setInitialProperties(page, known);
  component->completeCreate();
  return page;
}

QQuickItem* PageStack::push(QQmlComponent* component, const QVariantMap& properties, Operation operation) {
  QQuickItem* page = make(component, properties);
  if (!page) return nullptr;
  QList<QQuickItem*> covered;
  // The covered page stays in pages_, so change() is told that it is not leaving and only hides it
  // in the end.
  if (QQuickItem* top = currentItem()) covered.append(top);
  pages_.append(page);
  change(page, covered, false, operation, {0, 1, kSlide, 0, QEasingCurve::OutCubic}, {1, 0, 0, 0, QEasingCurve::Linear},
         shortDuration_);
  return page;
}

QQuickItem* PageStack::replace(QQmlComponent* component, const QVariantMap& properties, Operation operation) {
  QQuickItem* page = make(component, properties);
  if (!page) return nullptr;
  QList<QQuickItem*> leaving;
  // Taken off before the new page is added, so a depth of three stays three; the old page lives on
  // until settle() deletes it.
  if (!pages_.isEmpty()) leaving.append(pages_.takeLast());
  pages_.append(page);
  change(page, leaving, true, operation, {0, 1, 0, 0, QEasingCurve::OutCubic}, {1, 0, 0, 0, QEasingCurve::InCubic},
         longDuration_);
  return page;
}

QQuickItem* PageStack::reset(QQmlComponent* component, const QVariantMap& properties, Operation operation) {
  QQuickItem* page = make(component, properties);
  if (!page) return nullptr;
  // Listed from the top down, because change() animates only the first: with pages A, B, C the
  // list is C, B, A, so C fades out while B and A go at once.
  QList<QQuickItem*> leaving(pages_.crbegin(), pages_.crend());
  pages_ = {page};
  change(page, leaving, true, operation, {0, 1, 0, 0, QEasingCurve::OutCubic}, {1, 0, 0, 0, QEasingCurve::InCubic},
         longDuration_);
  return page;
}

void PageStack::pop(Operation operation) {
  pages_.removeAll(nullptr);
  if (pages_.size() < 2) return;
  finishMoves();
  QQuickItem* leaving = pages_.takeLast();
  change(currentItem(), {leaving}, true, operation, {0, 1, 0, 0, QEasingCurve::Linear},
         {1, 0, 0, kSlide, QEasingCurve::OutCubic}, shortDuration_);
}

void PageStack::change(QQuickItem* entering, const QList<QQuickItem*>& outgoing, bool outgoingLeave,
                       Operation operation, const Motion& enter, const Motion& exit, int duration) {
  // The first page, and a page with nothing to go from, comes at once.
  const bool animated = operation == Transition && duration > 0 && !outgoing.isEmpty();
  entering->setVisible(true);
  entering->setFocus(true);
  const bool wasBusy = busy();
  if (animated) {
    animate(entering, true, false, enter, duration);
    // Only the page on screen plays its exit; those under it go at once.
    animate(outgoing.first(), false, outgoingLeave, exit, duration);
    for (qsizetype i = 1; i < outgoing.size(); ++i) settle(outgoing[i], false, outgoingLeave);
  } else {
    for (QQuickItem* page : outgoing) settle(page, false, outgoingLeave);
    settle(entering, true, false);
  }
  // The new top is announced once its transition has started: busy by then.
  if (busy() != wasBusy) emit busyChanged();
  emit currentItemChanged();
  emit depthChanged();
}

void PageStack::animate(QQuickItem* page, bool entering, bool leaving, const Motion& motion, int duration) {
  setStatus(page, entering ? Activating : Deactivating);
  page->setOpacity(motion.fromOpacity);
  page->setX(motion.fromX);
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(duration);
  animation->setEasingCurve(motion.easing);
  QPointer<QQuickItem> target(page);
  connect(animation, &QVariantAnimation::valueChanged, this, [target, motion](const QVariant& value) {
    if (!target) return;
    const qreal t = value.toReal();
    // With t at 0.5, a pushed page has opacity 0.5 and x = 24 + (0 - 24) * 0.5 = 12.
    target->setOpacity(motion.fromOpacity + (motion.toOpacity - motion.fromOpacity) * t);
    target->setX(motion.fromX + (motion.toX - motion.fromX) * t);
  });
  connect(animation, &QAbstractAnimation::finished, this, [this, animation] {
    for (qsizetype i = 0; i < moves_.size(); ++i) {
      if (moves_[i].animation != animation) continue;
      // Taken out of moves_ before settling, so code that reacts to the status change cannot find
      // this finished move and settle it again.
      const Move move = moves_.takeAt(i);
      settle(move.page, move.entering, move.leaving);
      break;
    }
    animation->deleteLater();
    if (moves_.isEmpty()) emit busyChanged();
  });
  moves_.append({page, entering, leaving, animation});
  animation->start();
}

// Puts a page into its end state, whether or not it was animated. Opacity and offset are reset
// even for a page being hidden, so a covered one that faded to 0 is fully drawn when it comes
// back.
void PageStack::settle(QQuickItem* page, bool entering, bool leaving) {
  if (!page) return;
  page->setOpacity(1);
  page->setX(0);
  if (entering) {
    setStatus(page, Active);
    return;
  }
  page->setVisible(false);
  setStatus(page, Inactive);
  // Deletion is deferred, since this can run inside a signal handler of the very page that leaves.
  if (leaving) page->deleteLater();
}

void PageStack::finishMoves() {
  if (moves_.isEmpty()) return;
  // The list is emptied first, so handlers run by settle() see the stack as not busy, and a nested
  // call returns at once.
  const QList<Move> moves = std::exchange(moves_, {});
  for (const Move& move : moves) {
    move.animation->stop();
    move.animation->deleteLater();
    settle(move.page, move.entering, move.leaving);
  }
  emit busyChanged();
}

void PageStack::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() == oldGeometry.size()) return;
  for (const QPointer<QQuickItem>& page : std::as_const(pages_))
    if (page) page->setSize(newGeometry.size());
  // Pages that are leaving are no longer in pages_ but still on screen, so they are resized
  // through their moves.
  for (const Move& move : std::as_const(moves_))
    if (move.page) move.page->setSize(newGeometry.size());
}
