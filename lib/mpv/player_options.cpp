/*
 * Sends the options one at a time: the await finishes one before the next is sent, so when two
 * options touch the same thing the later one wins.
 */
#include "mpv/player_options.h"

#include "mpv/player.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QPointer>

QCoro::Task<> applyUserPlayerOptions(Player& player, OrderedMap<QString> options) {
  // The player can be destroyed during an await, so it is tested again before each option.
  QPointer<Player> alive(&player);
  for (const auto& entry : options.entries()) {
    if (!alive) co_return;
    try {
      co_await alive->setProperty(entry.first, entry.second);
    } catch (...) {
      appLogger().w(QStringLiteral("Failed to set player option ") + entry.first, currentFailureText());
    }
  }
}
