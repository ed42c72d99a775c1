/*
 * Steps through a play queue of which loadedItems_ may hold just a window.
 * setPlaybackFromPlayQueue fills the state, setCurrentItem moves the current id, and
 * getCurrentIndex turns that id into a position in the window. getNextEpisode and
 * getPreviousEpisode build on that position and have ensureItemsLoaded fetch another window when
 * the neighbour lies outside. Fetching needs a client from setClient; without one, lookups stay
 * within the items held.
 */
#include "providers/playback_state_provider.h"

#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

namespace {
// The queue's own total wins, then the size field, then the number of items sent. A total of 120
// with 50 items sent gives 120; with neither field set, the same 50 items give 50.
int totalOf(const PlayQueueResponse& response) {
  if (response.playQueueTotalCount) return int(*response.playQueueTotalCount);
  if (response.size) return int(*response.size);
  return response.metadata ? int(response.metadata->size()) : 0;
}
}  // namespace

PlexClient* PlaybackStateProvider::client() const { return static_cast<PlexClient*>(client_.data()); }
void PlaybackStateProvider::setClient(PlexClient* client) { client_ = client; }

QCoro::Task<> PlaybackStateProvider::setPlaybackFromPlayQueue(PlayQueueResponse response,
                                                              std::optional<QString> contextRatingKey) {
  playQueueId_ = response.playQueueID;
  totalCount_ = totalOf(response);
  isShuffleActive_ = response.playQueueShuffled;
  currentPlayQueueItemId_ = response.playQueueSelectedItemID;
  loadedItems_ = response.metadata.value_or(QList<PlexMetadata>());
  contextRatingKey_ = std::move(contextRatingKey);
  playbackMode_ = PlaybackMode::playQueue;
  emit changed();
  co_return;
}

void PlaybackStateProvider::setCurrentItem(const PlexMetadata& item) {
  // An item without a queue id cannot be found in the window, so the current id stays as it was.
  if (!isPlayQueueMode() || !item.playQueueItemID) return;
  currentPlayQueueItemId_ = item.playQueueItemID;
  emit changed();
}

void PlaybackStateProvider::clearShuffle() {
  // Outside any queue there is nothing to clear and nobody to tell.
  if (!playQueueId_ && !playbackMode_ && !currentPlayQueueItemId_ && !contextRatingKey_ && totalCount_ == 0 &&
      !isShuffleActive_ && loadedItems_.isEmpty())
    return;
  playQueueId_.reset();
  currentPlayQueueItemId_.reset();
  contextRatingKey_.reset();
  playbackMode_.reset();
  totalCount_ = 0;
  isShuffleActive_ = false;
  loadedItems_ = QList<PlexMetadata>();
  emit changed();
}

QCoro::Task<bool> PlaybackStateProvider::ensureItemsLoaded(qint64 centerItemId) {
  if (!client_ || !playQueueId_) co_return false;
  // An id that is already in the window needs no request. An item without an id never matches.
  for (const PlexMetadata& item : std::as_const(loadedItems_))
    if (item.playQueueItemID == centerItemId) co_return true;
  try {
    QPointer<PlexClient> client = this->client();
    auto response = co_await client->getPlayQueue(*playQueueId_, QString::number(centerItemId));
    if (!response || !response->metadata) co_return false;
    // The new window replaces the old one instead of being joined to it. Positions found before
    // this call no longer hold, so callers must look the current item up again.
    loadedItems_ = *response->metadata;
    totalCount_ = totalOf(*response);
    isShuffleActive_ = response->playQueueShuffled;
    emit changed();
    co_return true;
  } catch (...) {
    appLogger().d(QStringLiteral("Could not load play queue window"), currentFailureText());
    co_return false;
  }
}

QCoro::Task<PlaybackStateProvider::IndexLookupResult> PlaybackStateProvider::getCurrentIndex(bool loadIfMissing) {
  if (!isPlayQueueMode() || loadedItems_.isEmpty() || !currentPlayQueueItemId_) co_return IndexLookupResult{};
  for (int i = 0; i < loadedItems_.size(); ++i)
    if (loadedItems_[i].playQueueItemID == currentPlayQueueItemId_) co_return IndexLookupResult{i, false, false};
  // An empty result here means that no load was allowed or possible, which differs from the last
  // return, where a load was tried and the current item still was not found.
  if (!loadIfMissing || !client_ || !playQueueId_) co_return IndexLookupResult{};
  if (co_await ensureItemsLoaded(*currentPlayQueueItemId_)) {
    for (int i = 0; i < loadedItems_.size(); ++i)
      if (loadedItems_[i].playQueueItemID == currentPlayQueueItemId_) co_return IndexLookupResult{i, true, false};
  }
  co_return IndexLookupResult{std::nullopt, true, true};
}

QCoro::Task<std::optional<PlexMetadata>> PlaybackStateProvider::getNextEpisode() {
  // Each pass may load one window; a window that brings no following item ends the lookup.
  for (int loads = 0; loads <= kMaxWindowLoads; ++loads) {
    // Tested on each pass, because the queue may have been cleared while the previous pass waited
    // for its window.
    if (!isPlayQueueMode()) co_return std::nullopt;
    const IndexLookupResult current = co_await getCurrentIndex(true);
    if (!current.index) {
      // The queue is dropped only when the lookup reports the item as missing after a load
      // attempt; an empty result leaves it as it is.
      if (current.missing) clearShuffle();
      co_return std::nullopt;
    }
    const int next = *current.index + 1;
    if (next < loadedItems_.size()) co_return loadedItems_[next];
    const std::optional<qint64> lastId = loadedItems_.isEmpty() ? std::nullopt : loadedItems_.last().playQueueItemID;
    // next is a position in the window, not in the queue, so reaching totalCount_ is possible only
    // when the window holds the whole queue. With the last 20 items of 120 held and the final one
    // current, next is 20, so the id after the last one is requested, and a failed load or an
    // unchanged window ends the lookup.
    if (next >= totalCount_ || !client_ || !playQueueId_ || !lastId || loads == kMaxWindowLoads) co_return std::nullopt;
    const QList<PlexMetadata> before = loadedItems_;
    if (!co_await ensureItemsLoaded(*lastId + 1)) co_return std::nullopt;
    // The same window again can never bring the item: stop rather than ask once more.
    if (loadedItems_ == before) co_return std::nullopt;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<PlexMetadata>> PlaybackStateProvider::getPreviousEpisode() {
  for (int loads = 0; loads <= kMaxWindowLoads; ++loads) {
    if (!isPlayQueueMode()) co_return std::nullopt;
    // Looked up without loading: if the current item is not in the window the answer is nothing,
    // and the queue is kept, unlike in getNextEpisode.
    const IndexLookupResult current = co_await getCurrentIndex(false);
    if (!current.index) co_return std::nullopt;
    if (*current.index > 0) co_return loadedItems_[*current.index - 1];
    // An index was found, so the window has at least one item and first() is valid.
    const std::optional<qint64> firstId = loadedItems_.first().playQueueItemID;
    if (!client_ || !playQueueId_ || !firstId || *firstId <= 0 || loads == kMaxWindowLoads) co_return std::nullopt;
    const QList<PlexMetadata> before = loadedItems_;
    // The next pass searches this new window for the current item, so the window has to hold that
    // item as well as the one before it; otherwise the lookup ends with nothing.
    if (!co_await ensureItemsLoaded(*firstId - 1)) co_return std::nullopt;
    if (loadedItems_ == before) co_return std::nullopt;
  }
  co_return std::nullopt;
}
