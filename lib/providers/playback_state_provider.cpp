#include "providers/playback_state_provider.h"

void PlaybackStateProvider::clearShuffle() {
  if (!playQueueId_ && itemCount_ == 0) return;
  playQueueId_.reset();
  itemCount_ = 0;
  emit changed();
}
