#include "watch_together/watch_together_provider.h"

#include "utils/app_logger.h"

void WatchTogetherProvider::callHostExitedPlayer() {
  if (!onHostExitedPlayer) {
    appLogger().w(QStringLiteral("WatchTogether: onHostExitedPlayer callback not set!"));
    return;
  }
  onHostExitedPlayer();
}
