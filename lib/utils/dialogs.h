#pragma once
// The shared dialogs: the one delete confirmation and the one name prompt. Both are modal and
// answer through their task; closing them any other way (back key, a press outside) answers
// false or nothing. From QML: Dialogs.showDeleteConfirmation(view, title, message).then(...).
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

// True only when the delete button was chosen.
QCoro::Task<bool> showDeleteConfirmation(QObject* context, QString title, QString message);
// The text entered (exactly as typed), or nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showTextInputDialog(QObject* context, QString title, QString labelText,
                                                        QString hintText);

// What one open dialog shows and its answer; the dialog view calls finish once.
class DialogRequest : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the dialog functions")
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString message MEMBER message CONSTANT)
  Q_PROPERTY(QString labelText MEMBER labelText CONSTANT)
  Q_PROPERTY(QString hintText MEMBER hintText CONSTANT)

 public:
  using QObject::QObject;
  QString title, message, labelText, hintText;

  // The first answer counts; later ones are ignored.
  Q_INVOKABLE void finish(const QVariant& answer);
  bool isFinished() const { return finished_; }
  QVariant answer() const { return answer_; }

 signals:
  void finished(const QVariant& answer);

 private:
  bool finished_ = false;
  QVariant answer_;
};

// QML singleton Dialogs.
class DialogService : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Dialogs)
  QML_SINGLETON

 public:
  using QObject::QObject;
  // Resolves to true or false.
  Q_INVOKABLE QCoro::QmlTask showDeleteConfirmation(QObject* context, const QString& title, const QString& message);
  // Resolves to the text or null.
  Q_INVOKABLE QCoro::QmlTask showTextInputDialog(QObject* context, const QString& title, const QString& labelText,
                                                 const QString& hintText);
};

// Opens the dialog view `typeName` of this module for `request` over the context's window and
// waits for its answer; the dialog takes the request. Null when the context is in no window
// (nothing is shown).
QCoro::Task<QVariant> openDialog(QObject* context, QString typeName, DialogRequest* request);
