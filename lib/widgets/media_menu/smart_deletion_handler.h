#pragma once
// Deletes a download and shows a progress dialog only when the deletion takes longer than half
// a second, so quick deletions do not flash a dialog.
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>

class Clock;
class ItemDownloads;

class SmartDeletionHandler {
 public:
  static constexpr std::chrono::milliseconds kDialogDelay{500};

  // Completes when the deletion has finished and fails with its failure. The dialog opens at
  // the delay when the deletion is still running and `context`'s view is still shown, and it
  // is closed (exactly that dialog) when the deletion ends, whatever became of the view.
  static QCoro::Task<> deleteWithProgress(QObject* context, QString globalKey, ItemDownloads& downloads);
  // Tests: the clock the delay runs on (the system clock when null).
  static void setClock(Clock* clock);
};
