#include "utils/dialogs.h"

#include "utils/app_logger.h"
#include "utils/snackbar_helper.h"

#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoro/QCoroQml>
#include <QCoro/QCoroSignal>

void DialogRequest::finish(const QVariant& answer) {
  if (finished_) return;
  finished_ = true;
  answer_ = answer;
  emit finished(answer);
}

namespace {

// The dialogs open in a window, and the item that had the keys before the first of them opened.
struct OpenDialogs {
  QPointer<QQuickWindow> window;  // gone: the entry is stale (a new window at the same address)
  int count = 0;
  QPointer<QQuickItem> focusBefore;
};

QHash<QQuickWindow*, OpenDialogs>& openDialogs() {
  static QHash<QQuickWindow*, OpenDialogs> dialogs;
  return dialogs;
}

// A closed dialog leaves the keys on the window's root, where nothing takes them. Once the last
// dialog of the window has gone they go back to the item that had them before the first one
// opened; a dialog opened while another was closing keeps them meanwhile.
void keepFocusAcross(QQuickWindow* window, QObject* dialog) {
  OpenDialogs& open = openDialogs()[window];
  if (!open.window) open = {window, 0, {}};
  if (open.count++ == 0) open.focusBefore = window->activeFocusItem();
  // Tied to the window's content: a window being torn down has dropped it (and its dialogs go
  // after that), so this never runs on a window half destroyed.
  QObject::connect(dialog, &QObject::destroyed, window->contentItem(), [window] {
    auto found = openDialogs().find(window);
    if (found == openDialogs().end() || --found->count > 0) return;
    const QPointer<QQuickItem> before = found->focusBefore;
    openDialogs().erase(found);
    QQuickItem* focused = window->activeFocusItem();
    if ((!focused || focused == window->contentItem()) && before && before != window->contentItem() &&
        before->isVisible() && before->isEnabled())
      before->forceActiveFocus();
  });
}

}  // namespace

QCoro::Task<QVariant> openDialog(QObject* context, QString typeName, DialogRequest* request) {
  QQuickItem* item = NoticeService::itemOf(context);
  QQmlEngine* engine = item ? qmlEngine(item) : nullptr;
  if (!engine || !item->window()) {
    delete request;
    co_return QVariant();
  }
  QQmlComponent component(engine);
  component.setData(QStringLiteral("import Orbel\n%1 {}\n").arg(typeName).toUtf8(), engine->baseUrl());
  QObject* dialog = component.isReady()
                        ? component.createWithInitialProperties(
                              {{QStringLiteral("request"), QVariant::fromValue(request)},
                               {QStringLiteral("parent"), QVariant::fromValue(item->window()->contentItem())}})
                        : nullptr;
  if (!dialog) {
    appLogger().e(QStringLiteral("Could not open the dialog ") + typeName, component.errorString());
    delete request;
    co_return QVariant();
  }
  // The dialog owns its request and goes with the window's content, once it has closed.
  request->setParent(dialog);
  dialog->setParent(item->window()->contentItem());
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  keepFocusAcross(item->window(), dialog);
  // A dialog that goes before it is answered answers nothing.
  QObject::connect(dialog, &QObject::destroyed, request, [request] { request->finish(QVariant()); });
  // The answer is awaited on an object of this call's own: the request goes with the dialog,
  // possibly before a queued delivery of its answer would reach it.
  DialogRequest answered;
  QObject::connect(request, &DialogRequest::finished, &answered, &DialogRequest::finish);
  QMetaObject::invokeMethod(dialog, "open");
  QVariant answer;
  if (!request->isFinished()) {
    auto answering = qCoro(&answered, &DialogRequest::finished);
    answer = co_await answering;
  } else {
    answer = request->answer();
  }
  co_return answer;
}

QCoro::Task<bool> showDeleteConfirmation(QObject* context, QString title, QString message) {
  auto* request = new DialogRequest();
  request->title = title;
  request->message = message;
  auto opening = openDialog(context, QStringLiteral("DeleteConfirmationDialog"), request);
  const QVariant answer = co_await opening;
  co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<std::optional<QString>> showTextInputDialog(QObject* context, QString title, QString labelText,
                                                        QString hintText) {
  auto* request = new DialogRequest();
  request->title = title;
  request->labelText = labelText;
  request->hintText = hintText;
  auto opening = openDialog(context, QStringLiteral("TextInputDialog"), request);
  const QVariant answer = co_await opening;
  if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return answer.toString();
}

namespace {
void registerQmlTask() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    QCoro::Qml::registerTypes();
  }
}
}  // namespace

QCoro::QmlTask DialogService::showDeleteConfirmation(QObject* context, const QString& title,
                                                     const QString& message) {
  registerQmlTask();
  return ::showDeleteConfirmation(context, title, message);
}

QCoro::QmlTask DialogService::showTextInputDialog(QObject* context, const QString& title, const QString& labelText,
                                                  const QString& hintText) {
  registerQmlTask();
  return [](QObject* c, QString t, QString l, QString h) -> QCoro::Task<QVariant> {
    auto asking = ::showTextInputDialog(c, t, l, h);
    const std::optional<QString> text = co_await asking;
    co_return text ? QVariant(*text) : QVariant();
  }(context, title, labelText, hintText);
}
