#pragma once
// The neighbours of the playing item, from the application's play-queue state: the next and
// previous items only in play-queue mode; outside it, none and no server request.
#include "models/plex_metadata.h"

#include <optional>

#include <QCoro/QCoroTask>

class PlaybackStateProvider;

struct AdjacentEpisodes {
  std::optional<PlexMetadata> next;
  std::optional<PlexMetadata> previous;
};

class EpisodeNavigationService {
 public:
  // `current` is not consulted: the provider's current queue item decides. Never fails.
  QCoro::Task<AdjacentEpisodes> loadAdjacentEpisodes(PlaybackStateProvider* provider, PlexMetadata current);
};
