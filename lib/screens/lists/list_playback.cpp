/*
 * Starts playback of a collection or playlist by having the server create a play queue and opening
 * the player on one of its items. Both launch functions wrap the server calls in a task that
 * yields the item to play, and runLaunch awaits it, opens the player or shows the error. The
 * context object decides whether anything still appears: once it is gone, the result is dropped.
 */
#include "screens/lists/list_playback.h"

#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/route_names.h"
#include "models/play_queue_response.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/error_message_mapper.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QPointer>

namespace {

// Opens the player on the queue's item `item`.
void openPlayer(const PlexMetadata& item) {
  AppNavigator::instance().pushNamed(Routes::kVideoPlayer, {{QStringLiteral("metadata"), QVariant::fromValue(item)}});
}

// The launching task may have failed before it gets here; its exception is kept and rethrown by
// the co_await, so it has to stand inside the try. Failures are logged even when the context is
// gone.
QCoro::Task<> runLaunch(QObject* context, QString label, QCoro::Task<std::optional<PlexMetadata>> launching) {
  QPointer<QObject> guard(context);
  try {
    std::optional<PlexMetadata> first = co_await launching;
    if (!first) {
      if (guard) showErrorSnackBar(guard, t().messages().failedToCreatePlayQueueNoItems());
      co_return;
    }
    if (guard) openPlayer(*first);
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to ") + label, currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("play queue"));
    if (guard) showErrorSnackBar(guard, t().messages().failedPlayback(label, text));
  }
}

// Gives nothing for a missing or empty queue. With `selected` set, the queue's selected item is
// preferred and the first one is the fallback.
std::optional<PlexMetadata> firstOrSelected(const std::optional<PlayQueueResponse>& queue, bool selected) {
  if (!queue || !queue->metadata || queue->metadata->isEmpty()) return std::nullopt;
  if (selected)
    if (auto item = queue->selectedItem()) return item;
  return queue->metadata->first();
}

}  // namespace

QCoro::Task<> launchListPlayback(QObject* context, std::shared_ptr<PlexClient> client,
                                 std::optional<QString> serverId, std::optional<QString> serverName, ListRecord list,
                                 bool shuffle) {
  auto launching = [](std::shared_ptr<PlexClient> client, ListRecord list,
                      bool shuffle) -> QCoro::Task<std::optional<PlexMetadata>> {
    std::optional<PlayQueueResponse> queue;
    // A queue without items is requested once more, so at most two requests are made. A thrown
    // error leaves the loop at once and is not retried.
    for (int attempt = 0; attempt < 2 && !firstOrSelected(queue, false); ++attempt) {
      if (const auto* collection = std::get_if<PlexMetadata>(&list)) {
        auto naming = client->getMachineIdentifier();
        const std::optional<QString> machine = co_await naming;
        if (!machine) throw std::runtime_error("Could not get server machine identifier");
        // A collection is named by a URI that contains the server's machine identifier, so that
        // has to be fetched first; a playlist needs only its ratingKey.
        const QString uri = QStringLiteral("server://") + *machine +
                            QStringLiteral("/com.plexapp.plugins.library/library/collections/") +
                            collection->ratingKey;
        auto creating = client->createPlayQueue(uri, std::nullopt, std::nullopt, shuffle);
        queue = co_await creating;
      } else {
        auto creating = client->createPlayQueue(std::nullopt, std::get<PlexPlaylist>(list).ratingKey, std::nullopt,
                                                shuffle);
        queue = co_await creating;
      }
    }
    co_return firstOrSelected(queue, false);
  }(std::move(client), std::move(list), shuffle);
  Q_UNUSED(serverId);
  Q_UNUSED(serverName);
  co_await runLaunch(context, t().common().shuffle(), std::move(launching));
}

QCoro::Task<> launchPlaylistFromItem(QObject* context, std::shared_ptr<PlexClient> client,
                                     std::optional<QString> serverId, std::optional<QString> serverName,
                                     PlexPlaylist playlist, PlexMetadata item) {
  auto launching = [](std::shared_ptr<PlexClient> client, PlexPlaylist playlist,
                      PlexMetadata item) -> QCoro::Task<std::optional<PlexMetadata>> {
    // The queue covers the playlist unshuffled, with the picked item's key passed along. The
    // selected item is then asked for, since the first would be wrong when, say, the third entry
    // was picked.
    auto creating = client->createPlayQueue(std::nullopt, playlist.ratingKey, item.key, false);
    const std::optional<PlayQueueResponse> queue = co_await creating;
    co_return firstOrSelected(queue, true);
  }(std::move(client), std::move(playlist), std::move(item));
  Q_UNUSED(serverId);
  Q_UNUSED(serverName);
  co_await runLaunch(context, t().discover().play(), std::move(launching));
}
