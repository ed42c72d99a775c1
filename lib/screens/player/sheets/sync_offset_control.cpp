/*
 * Holds a sync offset in milliseconds that taps, held buttons, slider drags and a reset change,
 * and writes it to the player property named by propertyName_. Every change is shown at once.
 * Steps and the reset also write immediately, whereas drag() moves only the shown value and
 * release() writes the result, which spares the player a write per slider movement.
 */
#include "screens/player/sheets/sync_offset_control.h"

#include "i18n/translations.h"
#include "mpv/player.h"
#include "utils/clock.h"
#include "utils/formatters.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

SyncOffsetController::SyncOffsetController(QObject* parent) : QObject(parent) {}

SyncOffsetController::~SyncOffsetController() = default;

void SyncOffsetController::setPlayer(Player* player) {
  if (player_ == player) return;
  player_ = player;
  emit playerChanged();
}

void SyncOffsetController::setInitialOffset(int offset) {
  // Both values are compared: if 100 was set and the user moved to 150, setting 100 again still
  // takes effect and returns to 100.
  if (offset == initialOffset_ && currentOffset_ == offset) return;
  // A caller that rebuilds with another stored value shows that value.
  initialOffset_ = offset;
  currentOffset_ = offset;
  emit initialOffsetChanged();
  emit offsetChanged();
}

QString SyncOffsetController::offsetText() const { return formatSyncOffset(currentOffset_); }

QString SyncOffsetController::description() const {
  if (currentOffset_ > 0) return t().videoControls().playsLater(label_);
  if (currentOffset_ < 0) return t().videoControls().playsEarlier(label_);
  return t().videoControls().noOffset();
}

// Limits only what the slider is given; the stored offset and its text keep a value beyond the
// slider's range.
double SyncOffsetController::sliderValue() const { return std::clamp(currentOffset_, -kSliderLimit, kSliderLimit); }

void SyncOffsetController::step(double by) {
  currentOffset_ = std::clamp(currentOffset_ + by, -kLimit, kLimit);
  emit offsetChanged();
  applyOffset(currentOffset_);
}

void SyncOffsetController::increment() { step(kTapStep); }
void SyncOffsetController::decrement() { step(-kTapStep); }

// An earlier repeat is ended first, so two holds cannot step at once. The step is captured by
// value because the timer calls back after this method has returned.
void SyncOffsetController::startRepeat(double by) {
  longPressTimer_.reset();
  Clock* clock = clock_ ? clock_ : &Clock::system();
  longPressTimer_ = clock->startPeriodic(200ms, [this, by] { step(by); });
}

void SyncOffsetController::startLongPressIncrement() { startRepeat(kHoldStep); }
void SyncOffsetController::startLongPressDecrement() { startRepeat(-kHoldStep); }
void SyncOffsetController::stopLongPress() { longPressTimer_.reset(); }

void SyncOffsetController::reset() {
  currentOffset_ = 0;
  emit offsetChanged();
  applyOffset(0);
}

void SyncOffsetController::drag(double value) {
  currentOffset_ = std::clamp(value, -kLimit, kLimit);
  emit offsetChanged();
}

void SyncOffsetController::release() { applyOffset(currentOffset_); }

// Writes the offset divided by 1000, so 250 goes out as 0.25. The value is a parameter and not
// read from the member again, so offsetApplied reports what was written even if the offset moved
// on during the await.
QCoro::Task<> SyncOffsetController::applyOffset(double offsetMs) {
  QPointer<SyncOffsetController> self(this);
  QPointer<Player> player = player_;
  if (!player) co_return;
  try {
    co_await player->setProperty(propertyName_, playerDecimalText(offsetMs / 1000.0));
  } catch (...) {
    // Not stored: the shown value stays, nothing else happens.
    co_return;
  }
  if (self) emit offsetApplied(int(std::lround(offsetMs)));
}
