#include "screens/profile/pin_entry_dialog.h"

#include "utils/dialogs.h"

#include <memory>

QCoro::Task<std::optional<QString>> showPinEntryDialog(QObject* context, QString displayName,
                                                       std::optional<QString> errorMessage) {
  auto request = std::make_unique<DialogRequest>();
  request->title = displayName;
  request->message = errorMessage.value_or(QString());
  auto opening = openDialog(context, QStringLiteral("PinEntryDialog"), request.get());
  const QVariant answer = co_await opening;
  // The dialog still reads the request while it closes: it goes with the next turn of the loop.
  request.release()->deleteLater();
  if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty()) co_return std::nullopt;
  co_return answer.toString();
}
