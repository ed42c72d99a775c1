/*
 * Each launch method wraps its work in an action and hands it to executeWithLoading, which runs
 * it, turns an empty queue or an exception into a result and a notice, and closes the spinner. The
 * action asks the server for a queue and passes it to launchFromQueue, which records it in the
 * playback state and opens the player. Client and page are held weakly and tested again after
 * awaits, since either can go away while a request runs. The actions capture the launcher itself,
 * so it has to stay alive until the returned task has completed.
 */
#include "widgets/media_menu/play_queue_launcher.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "main/video_player_navigation.h"
#include "providers/playback_state_provider.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <stdexcept>

namespace {
// Returned as a result, not thrown, when the page has gone, so such a launch ends without a log
// entry or a notice.
const QString kNotMounted = QStringLiteral("Context not mounted");

// A launch that cannot go on for a reason of its own (no client for the server, an item
// without the keys a queue needs): its text goes to the log, the user reads `shown`.
class LaunchFailure : public std::runtime_error {
 public:
  explicit LaunchFailure(const std::string& what, bool serverMissing = false)
      : std::runtime_error(what), serverMissing(serverMissing) {}
  // Chooses the user's sentence in shown(): the connection text when there is no client, otherwise
  // the general request text.
  bool serverMissing;
  QString shown() const { return serverMissing ? t().errors().connectionFailed() : t().errors().requestFailed(); }
};

// What the user reads of a failed launch: the error mapper's sentence, or a launch failure's own.
QString shownFailure() {
  // The bare throw rethrows the exception being handled, so this may only be called from inside a
  // catch block; with no active exception it would terminate the program.
  try {
    throw;
  } catch (const LaunchFailure& failure) {
    return failure.shown();
  } catch (...) {
    return describeCurrentFailure();
  }
}

// A missing response, a response without a metadata list and an empty list all count as nothing to
// play. Code past this test may call first() on the list.
bool hasItems(const std::optional<PlayQueueResponse>& response) {
  return response && response->metadata && !response->metadata->isEmpty();
}
}  // namespace

PlayQueueLauncher::PlayQueueLauncher(QObject* context, PlexClient* client, std::optional<QString> serverId,
                                     std::optional<QString> serverName)
    : context_(context), client_(client), serverId_(std::move(serverId)), serverName_(std::move(serverName)) {
  // Remembered at construction so that mounted() can tell a context that never belonged to a
  // navigator page from one whose page has since gone.
  hadPage_ = context && AppNavigator::isNavigatorPage(context);
}

PlayQueueLauncher::~PlayQueueLauncher() = default;

// A destroyed context is never mounted. One that had no page at construction counts as mounted for
// as long as it exists; otherwise its route must still be found and be active.
bool PlayQueueLauncher::mounted() const {
  if (!context_) return false;
  if (!hadPage_) return true;
  PageRoute* route = AppNavigator::instance().routeFor(context_);
  return route && route->isActive();
}

// The state given through setPlaybackState wins while it exists, then the application's. Null is a
// valid answer, and launchFromQueue then skips the recording.
PlaybackStateProvider* PlayQueueLauncher::playbackState() const {
  if (playbackState_) return playbackState_;
  return MainAppState::exists() ? MainAppState::instance().playbackStateProvider() : nullptr;
}

// The action is taken by value on purpose: its coroutine reads the lambda's captures, and they
// live in this frame until the await below has finished.
QCoro::Task<PlayQueueResult> PlayQueueLauncher::executeWithLoading(QString label, Action action, bool showLoading,
                                                                   std::optional<QString> emptyNotice) {
  // The spinner: shown while the page is there; dismissing twice does nothing.
  QPointer<DialogRequest> spinner;
  if (showLoading && mounted()) {
    auto* request = new DialogRequest();
    spinner = request;
    openDialog(context_, QStringLiteral("PlayQueueLoadingDialog"), request);
  }
  // The weak pointer turns null when the request is deleted, so a spinner that has already been
  // destroyed is not touched.
  auto dismiss = [spinner]() mutable {
    if (spinner) spinner->finish(QVariant());
    spinner = nullptr;
  };
  try {
    // Exceptions thrown in the action come out of this await, so the launch methods can throw
    // LaunchFailure freely and their callers still receive a PlayQueueError.
    const PlayQueueResult result = co_await action(dismiss);
    if (std::holds_alternative<PlayQueueEmpty>(result) && mounted())
      showErrorSnackBar(context_, emptyNotice.value_or(t().messages().failedToCreatePlayQueueNoItems()));
    dismiss();
    co_return result;
  } catch (...) {
    // Both texts are read while the exception is still active. The technical one goes to the log
    // and the result, the translated one only to the notice.
    const QString error = currentFailureText();
    appLogger().e(QStringLiteral("Failed to ") + label, error);
    // One whole sentence in the interface's language: no action name is put inside it.
    const QString shown = shownFailure();
    if (mounted()) showErrorSnackBar(context_, t().messages().failedPlayback(shown));
    dismiss();
    co_return PlayQueueError{error};
  }
}

QCoro::Task<PlayQueueResult> PlayQueueLauncher::launchFromCollectionOrPlaylist(
    std::variant<PlexMetadata, PlexPlaylist> item, bool shuffle) {
  const bool isCollection = std::holds_alternative<PlexMetadata>(item);
  const QString contextKey =
      isCollection ? std::get<PlexMetadata>(item).ratingKey : std::get<PlexPlaylist>(item).ratingKey;
  // Id and name are replaced separately: a collection with an id but no name keeps the launcher's
  // name.
  std::optional<QString> serverId = serverId_, serverName = serverName_;
  if (isCollection) {
    const PlexMetadata& collection = std::get<PlexMetadata>(item);
    if (collection.serverId) serverId = collection.serverId;
    if (collection.serverName) serverName = collection.serverName;
  } else {
    const PlexPlaylist& playlist = std::get<PlexPlaylist>(item);
    if (playlist.serverId) serverId = playlist.serverId;
    if (playlist.serverName) serverName = playlist.serverName;
  }
  // Actions are named before they are awaited: GCC 12 destroys a capturing lambda inside a
  // co_await expression twice.
  Action action = [this, isCollection, contextKey, shuffle, serverId, serverName](
                      std::function<void()> dismiss) -> QCoro::Task<PlayQueueResult> {
    // A weak copy, because the client may be destroyed while the identifier is being fetched; that
    // is why it is tested again before the second request.
    QPointer<PlexClient> client = client_;
    if (!client) throw LaunchFailure("No server client", true);
    std::optional<PlayQueueResponse> queue;
    if (isCollection) {
      const std::optional<QString> machineId = co_await client->fetchMachineIdentifier();
      if (!machineId) throw LaunchFailure("Could not get server machine identifier");
      const QString uri = QStringLiteral("server://") + *machineId +
                          QStringLiteral("/com.plexapp.plugins.library/library/collections/") + contextKey;
      if (!client) throw LaunchFailure("No server client", true);
      queue = co_await client->requestPlayQueue(uri, std::nullopt, std::nullopt, shuffle);
    } else {
      // Only the check matters; the parsed number is dropped and the key is sent as text. "42"
      // passes, "42a" fails before any request is made.
      bool isNumber = false;
      contextKey.toLongLong(&isNumber);
      if (!isNumber) throw LaunchFailure("Playlist key is not a number: " + contextKey.toStdString());
      queue = co_await client->requestPlayQueue(std::nullopt, contextKey, std::nullopt, shuffle);
    }
    // A queue that arrives without items is read once more by its id. If the second reading is
    // empty too, the first one is kept and the launch ends as PlayQueueEmpty.
    if (queue && !hasItems(queue) && client) {
      auto reread = co_await client->getPlayQueue(queue->playQueueID);
      if (hasItems(reread)) queue = std::move(reread);
    }
    dismiss();
    co_return co_await launchFromQueue(std::move(queue), contextKey, serverId, serverName, false, std::nullopt);
  };
  co_return co_await executeWithLoading(QStringLiteral("shuffle"), std::move(action), false);
}

QCoro::Task<PlayQueueResult> PlayQueueLauncher::launchShuffledShow(PlexMetadata item) {
  // Refused before executeWithLoading, so a wrong item type shows no spinner or notice and is not
  // logged.
  if (!item.isShow() && !item.isSeason())
    co_return PlayQueueError{QStringLiteral("Shuffle play only works for shows and seasons")};
  const std::optional<QString> serverId = item.serverId ? item.serverId : serverId_;
  // The name follows the source of the id, so an item's server id is never paired with the
  // launcher's server name.
  const std::optional<QString> serverName = item.serverId ? item.serverName : serverName_;
  Action action = [this, item, serverId, serverName](std::function<void()> dismiss) -> QCoro::Task<PlayQueueResult> {
    // For a season the queue is requested with its parent's key: a season 12 under show 10 asks
    // for 10, and 10 is also the context key that gets recorded.
    QString showKey = item.ratingKey;
    if (item.isSeason()) {
      if (!item.parentRatingKey) throw LaunchFailure("Season is missing parentRatingKey");
      showKey = *item.parentRatingKey;
    }
    QPointer<PlexClient> client = client_;
    if (!client) throw LaunchFailure("No server client", true);
    auto queue = co_await client->requestShowPlayQueue(showKey, true);
    // Closed before launchFromQueue, which opens the player, so the spinner is not left open over
    // that navigation.
    dismiss();
    co_return co_await launchFromQueue(std::move(queue), showKey, serverId, serverName, true, std::nullopt);
  };
  // A show or season with nothing to play says so in its own words.
  co_return co_await executeWithLoading(QStringLiteral("shuffle"), std::move(action), true,
                                        t().messages().noEpisodesFoundGeneral());
}

QCoro::Task<PlayQueueResult> PlayQueueLauncher::launchFromPlaylistItem(PlexPlaylist playlist, PlexMetadata item) {
  Action action = [this, playlist, item](std::function<void()> dismiss) -> QCoro::Task<PlayQueueResult> {
    bool isNumber = false;
    playlist.ratingKey.toLongLong(&isNumber);
    if (!isNumber) throw LaunchFailure("Playlist key is not a number: " + playlist.ratingKey.toStdString());
    QPointer<PlexClient> client = client_;
    if (!client) throw LaunchFailure("No server client", true);
    // The playlist supplies the queue and item.key the entry to start from; shuffle is off, so the
    // order is kept.
    auto queue = co_await client->requestPlayQueue(std::nullopt, playlist.ratingKey, item.key, false);
    dismiss();
    // Has to be read before the queue is moved into the call below. Without a selected item,
    // playback starts at the first one.
    std::optional<PlexMetadata> selected = queue ? queue->selectedItem() : std::nullopt;
    co_return co_await launchFromQueue(std::move(queue), playlist.ratingKey, serverId_, serverName_, false,
                                       std::move(selected));
  };
  co_return co_await executeWithLoading(QStringLiteral("play"), std::move(action), true);
}

QCoro::Task<PlayQueueResult> PlayQueueLauncher::launchFromQueue(std::optional<PlayQueueResponse> response,
                                                                QString contextKey, std::optional<QString> serverId,
                                                                std::optional<QString> serverName,
                                                                bool copyServerInfo,
                                                                std::optional<PlexMetadata> selectedItem) {
  // Tested first, so an empty queue leaves the recorded playback state as it was.
  if (!hasItems(response)) co_return PlayQueueEmpty{};
  if (!mounted()) co_return PlayQueueError{kNotMounted};
  QPointer<PlaybackStateProvider> state = playbackState();
  if (state) {
    // The client is set before the queue is recorded, so the new queue is not stored beside the
    // client of an earlier one.
    state->setClient(client_);
    co_await state->setPlaybackFromPlayQueue(*response, contextKey);
  }
  // Recording is awaited and the page may close meanwhile; without this second test the player
  // could open after the user has left.
  if (!mounted()) co_return PlayQueueError{kNotMounted};
  PlexMetadata item = selectedItem ? *selectedItem : response->metadata->first();
  // The server is stamped on only when the caller asks for it and an id is known; otherwise the
  // item keeps what the queue delivered.
  if (copyServerInfo && serverId) item = item.withServer(serverId, serverName);
  co_await navigateToVideoPlayer(context_, std::move(item));
  co_return PlayQueueSuccess{};
}
