#pragma once
// The PIN prompt of a protected home user (PinEntryDialog.qml): a modal dialog over the view of
// `context` that a press outside does not close.
#include <QObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

// The entered PIN (digits, leading zeros kept), or none when cancelled or when the context is
// in no window. With `errorMessage` (the previous PIN was refused) the dialog shows it under
// an emptied field and shakes once.
QCoro::Task<std::optional<QString>> showPinEntryDialog(QObject* context, QString displayName,
                                                       std::optional<QString> errorMessage);
