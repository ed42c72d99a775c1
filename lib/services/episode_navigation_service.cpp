/*
 * Looks up the next queue item, then the previous one, through the playback state provider, and
 * gives an empty pair when there is no provider, no queue id or no queue mode.
 */
#include "services/episode_navigation_service.h"

#include "providers/playback_state_provider.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QPointer>

QCoro::Task<AdjacentEpisodes> EpisodeNavigationService::loadAdjacentEpisodes(PlaybackStateProvider* provider,
                                                                             PlexMetadata) {
  // Turns null if the provider is destroyed while a lookup is suspended, hence the check after
  // each co_await.
  QPointer<PlaybackStateProvider> state(provider);
  if (!state || !state->playQueueId() || !state->isPlayQueueMode()) co_return AdjacentEpisodes{};
  try {
    AdjacentEpisodes result;
    result.next = co_await state->getNextEpisode();
    if (!state) co_return AdjacentEpisodes{};
    result.previous = co_await state->getPreviousEpisode();
    if (!state) co_return AdjacentEpisodes{};
    auto name = [](const std::optional<PlexMetadata>& item) {
      return item ? item->title : QStringLiteral("null");
    };
    appLogger().d((state->isShuffleActive() ? QStringLiteral("Shuffle") : QStringLiteral("Sequential")) +
                  QStringLiteral(" mode - Next: ") + name(result.next) + QStringLiteral(", Previous: ") +
                  name(result.previous));
    co_return result;
  } catch (...) {
    // A failure in either lookup drops both neighbours, even a next item already found.
    appLogger().d(QStringLiteral("Could not load adjacent episodes"), currentFailureText());
    co_return AdjacentEpisodes{};
  }
}
