/*
 * Shows a sleep timer service to QML and starts, extends or cancels its timer. Active state and
 * time left are read from the service on each call, and its changed signal is passed on so that
 * bindings read them again. Starting a timer hands the service a callback that holds guarded
 * pointers and not this controller, so expiry still works once the sheet is gone.
 */
#include "screens/player/sheets/sleep_timer_views.h"

#include "i18n/translations.h"
#include "mpv/player.h"
#include "services/sleep_timer_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/formatters.h"
#include "utils/snackbar_helper.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
constexpr int kChoices[] = {5, 10, 15, 30, 45, 60, 90, 120};

QString choiceLabel(int minutes) { return formatDurationTextual(qint64(minutes) * 60000, false); }

// The expiry callback does not await this task, so a failing pause is caught and logged here. The
// pointer is taken by value because the coroutine can outlive the call that started it.
QCoro::Task<> pauseQuietly(QPointer<Player> player) {
  try {
    if (player) co_await player->pause();
  } catch (...) {
    appLogger().w(QStringLiteral("Sleep timer could not pause the player"), currentFailureText());
  }
}
}  // namespace

SleepTimerViewController::SleepTimerViewController(QObject* parent) : QObject(parent) {
  setService(&SleepTimerService::instance());
}

// Needs a non-null service, since the other methods use it unchecked. The old connection goes
// first; setting the same service again would otherwise deliver each change twice.
void SleepTimerViewController::setService(SleepTimerService* service) {
  if (service_) service_->disconnect(this);
  service_ = service;
  connect(service_, &SleepTimerService::changed, this, &SleepTimerViewController::changed);
  emit changed();
}

void SleepTimerViewController::setPlayer(Player* player) {
  if (player_ == player) return;
  player_ = player;
  emit playerChanged();
}

void SleepTimerViewController::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

bool SleepTimerViewController::active() const { return service_->isActive() && service_->remainingTime().has_value(); }

QString SleepTimerViewController::remainingText() const {
  const auto remaining = service_->remainingTime();
  return remaining ? formatDurationWithSeconds(*remaining) : QString();
}

QString SleepTimerViewController::statusText() const {
  return active() ? t().videoControls().playbackWillPauseIn(remainingText()) : QString();
}

QString SleepTimerViewController::formatSleepTimer(const SleepTimerService& service) {
  const auto remaining = service.remainingTime();
  if (service.isActive() && remaining)
    return QStringLiteral("Active (") + formatDurationWithSeconds(*remaining) + QStringLiteral(")");
  return QStringLiteral("Off");
}

QVariantList SleepTimerViewController::durations() const {
  QVariantList out;
  for (int minutes : kChoices) out << QVariantMap{{"minutes", minutes}, {"label", choiceLabel(minutes)}};
  return out;
}

void SleepTimerViewController::chooseDuration(int minutes) {
  // Local copies for the callback, which may run after this controller is destroyed and so must
  // not reach its members.
  QPointer<Player> player = player_;
  SleepTimerService* service = service_;
  // The notice at expiry goes to whatever screen the window shows then.
  QPointer<QQuickItem> root = view_ && view_->window() ? view_->window()->contentItem() : nullptr;
  service_->startTimer(std::chrono::minutes(minutes), [player, service, root] {
    // If no player was set, or it has gone by expiry, the service's current player is paused
    // instead.
    pauseQuietly(player ? player : QPointer<Player>(service->currentPlayer()));
    if (root) showSuccessSnackBar(root, t().videoControls().sleepTimerCompleted());
  });
  // Copied before closeRequested, whose handlers may destroy the page; the guarded pointer is then
  // null and the notice is skipped.
  QPointer<QQuickItem> view = view_;
  emit closeRequested();
  if (view) showSuccessSnackBar(view, t().messages().sleepTimerSet(choiceLabel(minutes)));
}

void SleepTimerViewController::extend() { service_->extendTimer(); }

void SleepTimerViewController::cancel() {
  service_->cancelTimer();
  emit closeRequested();
}
