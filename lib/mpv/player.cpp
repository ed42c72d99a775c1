/*
 * Holds the parts of the player that do not depend on the native channel: the disposal check, the
 * play toggle, the clamped seek and number formatting.
 */
#include "mpv/player.h"

#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QLocale>
#include <QPointer>
#include <cmath>

// The base class is initialised first, so it reads both texts before they are moved into the
// members.
PlayerPlatformError::PlayerPlatformError(QString code, QString message)
    : std::runtime_error(QStringLiteral("PlatformException(%1, %2)").arg(code, message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)) {}

Player::Player(QObject* parent) : QObject(parent) {}
Player::~Player() = default;

void Player::checkDisposed() const {
  if (isDisposed()) throw PlayerDisposedError();
}

QCoro::Task<> Player::playOrPause() {
  checkDisposed();
  if (state().playing)
    co_await pause();
  else
    co_await play();
}

PlayerDuration seekWithClamping(Player& player, PlayerDuration offset) {
  const PlayerState& state = player.state();
  PlayerDuration target = state.position + offset;
  if (target < PlayerDuration(0)) target = PlayerDuration(0);
  // From position 5000 ms an offset of -10000 gives 0. While the duration is still 0, the target
  // is 0 too.
  if (target > state.duration) target = state.duration;
  // Started, not awaited: callers show the target before the player reports it.
  [](QPointer<Player> player, PlayerDuration target) -> QCoro::Task<> {
    // Nobody awaits this task, so a failure has to be caught and logged here.
    try {
      if (player) co_await player->seek(target);
    } catch (...) {
      appLogger().w(QStringLiteral("Seek failed"), currentFailureText());
    }
  }(&player, target);
  return target;
}

QString playerDecimalText(double value) {
  // Shortest round-trip form; a whole number gets ".0".
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // 1 becomes "1.0", while 1.25, exponent forms, infinity and NaN are left as they are.
  if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
    text += QStringLiteral(".0");
  return text;
}
