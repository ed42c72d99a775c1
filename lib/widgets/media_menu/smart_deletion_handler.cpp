#include "widgets/media_menu/smart_deletion_handler.h"

#include "main/app_navigator.h"
#include "utils/clock.h"
#include "utils/dialogs.h"
#include "widgets/media_menu/item_downloads.h"

#include <QPointer>
#include <exception>
#include <memory>

namespace {
Clock*& injectedClock() {
  static Clock* clock = nullptr;
  return clock;
}

// The one run of a deletion: its dialog (null until shown) and whether it has finished.
struct Deletion {
  QPointer<DialogRequest> dialog;
  bool finished = false;
  bool delayOver = false;
  std::unique_ptr<ClockTimer> delay;
};

// Closes exactly the dialog this deletion opened, if it is still open.
void closeDialog(Deletion& run) {
  if (run.dialog) run.dialog->finish(QVariant());
}
}  // namespace

void SmartDeletionHandler::setClock(Clock* clock) { injectedClock() = clock; }

QCoro::Task<> SmartDeletionHandler::deleteWithProgress(QObject* context, QString globalKey, ItemDownloads& downloads) {
  auto run = std::make_shared<Deletion>();
  PageMount mount;
  mount.take(context);
  QPointer<QObject> view(context);
  Clock& clock = injectedClock() ? *injectedClock() : Clock::system();
  // Acts once, at the first tick; the timer is dropped when the deletion ends.
  std::weak_ptr<Deletion> weak = run;
  run->delay = clock.startPeriodic(kDialogDelay, [weak, view, mount, globalKey]() {
    auto current = weak.lock();
    if (!current || current->delayOver) return;
    current->delayOver = true;
    if (current->finished || !view || !mount.mounted()) return;
    auto* request = new DialogRequest();
    request->title = globalKey;
    current->dialog = request;
    openDialog(view, QStringLiteral("DeletionProgressDialog"), request);
  });
  std::exception_ptr failure;
  try {
    co_await downloads.deleteDownload(globalKey);
  } catch (...) {
    failure = std::current_exception();
  }
  run->finished = true;
  run->delay.reset();
  closeDialog(*run);
  if (failure) std::rethrow_exception(failure);
}
