#pragma once
// A focus node: a handle on the item that takes focus for a key, index or caller. Qt Quick's
// activeFocus stays the truth: the node reports its item's activeFocus and focuses it on
// request. A view given a node attaches its item to it; a node without an item does nothing.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FocusNode : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(bool hasFocus READ hasFocus NOTIFY hasFocusChanged)
  Q_PROPERTY(QString debugLabel MEMBER debugLabel)

 public:
  explicit FocusNode(QObject* parent = nullptr) : QObject(parent) {}
  FocusNode(const QString& label, QObject* parent) : QObject(parent), debugLabel(label) {}

  QQuickItem* item() const { return item_; }
  void setItem(QQuickItem* item);
  bool hasFocus() const { return hasFocus_; }
  // Focuses the item (and, through its scopes, the window's focus chain).
  Q_INVOKABLE void requestFocus();
  // Leaves the focus tree: the item is let go of.
  Q_INVOKABLE void detach() { setItem(nullptr); }

  QString debugLabel;

 signals:
  void itemChanged();
  void hasFocusChanged(bool focused);

 private:
  void sync();

  QPointer<QQuickItem> item_;
  QMetaObject::Connection focusConnection_;
  QMetaObject::Connection goneConnection_;
  bool hasFocus_ = false;
};
