/*
 * Opens the modal PIN prompt and reduces its answer to an optional string.
 */
#include "screens/profile/pin_entry_dialog.h"

#include "utils/dialogs.h"

QCoro::Task<std::optional<QString>> showPinEntryDialog(QObject* context, QString displayName,
                                                       std::optional<QString> errorMessage) {
  // The dialog takes the request over.
  auto* request = new DialogRequest();
  request->title = displayName;
  request->message = errorMessage.value_or(QString());
  auto opening = openDialog(context, QStringLiteral("PinEntryDialog"), request);
  const QVariant answer = co_await opening;
  // Anything but a non-empty string counts as no PIN; the text is never parsed, so "0042" keeps
  // its zeros.
  if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty()) co_return std::nullopt;
  co_return answer.toString();
}
