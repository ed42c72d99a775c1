/*
 * Supplies the collection-specific parts of a media list page: the item request, the messages, the
 * app bar buttons, playback and deletion. The base class's load calls back into these overrides,
 * and loadItems here adds the first focus once it is done. Deletion runs as a detached coroutine
 * that waits for the user and then for the server, so it checks after each wait that the page is
 * still there before using it.
 */
#include "screens/lists/collection_detail_screen.h"

#include "i18n/translations.h"
#include "screens/lists/list_record.h"
#include "providers/playback_state_provider.h"  // completes the launcher's header
#include "widgets/media_menu/play_queue_launcher.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "services/error_message_mapper.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

CollectionDetailScreenState::CollectionDetailScreenState(QObject* parent) : BaseMediaListDetailScreen(parent) {}

void CollectionDetailScreenState::setCollection(const PlexMetadata& collection) {
  collection_ = collection;
  emit mediaItemChanged();
  emit stateChanged();
}

void CollectionDetailScreenState::setCollectionValue(const QVariant& value) {
  // A value that holds no metadata is ignored and the current collection stays.
  if (auto item = metadataFromVariant(value)) setCollection(*item);
}

QString CollectionDetailScreenState::emptyMessage() const { return t().collections().empty(); }

QCoro::Task<QList<PlexMetadata>> CollectionDetailScreenState::fetchItems() {
  std::shared_ptr<PlexClient> client = getClientForMediaItem();
  auto fetching = client->getCollectionItems(collection_.ratingKey);
  co_return co_await fetching;
}

QString CollectionDetailScreenState::getLoadSuccessMessage(int count) const {
  // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
  return QStringLiteral("Loaded %1 items for collection: %2").arg(count).arg(collection_.title);
}

QString CollectionDetailScreenState::getLoadErrorMessage(const QString& error) const {
  return t().collections().failedToLoadItems(error);
}

// The number of buttons must agree with appBarButtonCount in the header: three with items, one
// without.
QList<AppBarButtonConfig> CollectionDetailScreenState::getAppBarButtons() {
  QList<AppBarButtonConfig> buttons;
  if (hasItems()) {
    buttons.append({0xE037, t().discover().play(), [this] { playItems(); }, {}});
    buttons.append({0xE043, t().common().shuffle(), [this] { shufflePlayItems(); }, {}});
  }
  buttons.append({0xE92E, t().common().delete_(), [this] { startDeleteCollection(); }, QStringLiteral("red")});
  return buttons;
}

QCoro::Task<> CollectionDetailScreenState::loadItems() {
  QPointer<CollectionDetailScreenState> self(this);
  co_await BaseMediaListDetailScreen::loadItems();
  // The page can be destroyed during the base load, so the member call goes through the guarded
  // pointer.
  if (self) self->autoFocusFirstItemAfterLoad();
}

QCoro::Task<> CollectionDetailScreenState::launchPlayback(std::shared_ptr<PlexClient> client, bool shuffle) {
  // The launcher gets a raw pointer; the client parameter, held by this coroutine's frame, keeps
  // the object alive until the launch has finished.
  PlayQueueLauncher launcher(noticeContext(), client.get(), collection_.serverId, collection_.serverName);
  co_await launcher.launchFromCollectionOrPlaylist(collection_, shuffle);
}

void CollectionDetailScreenState::startDeleteCollection() {
  startDetached(deleteCollection(), QStringLiteral("Failed to delete collection"));
}

QCoro::Task<> CollectionDetailScreenState::deleteCollection() {
  QPointer<CollectionDetailScreenState> self(this);
  std::optional<qint64> section = collection_.librarySectionID;
  // The request needs a section id. When the collection carries none, its first loaded item
  // supplies it; with neither, the deletion stops before the user is asked.
  if (!section && !items_.isEmpty()) section = items_.first().librarySectionID;
  if (!section) {
    if (mounted()) showErrorSnackBar(noticeContext(), t().collections().unknownLibrarySection());
    co_return;
  }
  auto asking = showDeleteConfirmation(noticeContext(), t().collections().deleteCollection(),
                                       t().collections().deleteConfirm(collection_.title));
  const bool confirmed = co_await asking;
  // Nothing has been sent yet, so declining or leaving the page during the question ends here
  // without effect.
  if (!confirmed || !self || !self->mounted()) co_return;
  try {
    std::shared_ptr<PlexClient> client = getClientForMediaItem();
    // The section was copied into a local before the question, so a reload that changes items_
    // meanwhile does not affect it.
    auto deleting = client->deleteCollection(QString::number(*section), collection_.ratingKey);
    const bool deleted = co_await deleting;
    if (!self || !self->mounted()) co_return;
    if (deleted) {
      showSuccessSnackBar(noticeContext(), t().collections().deleted());
      closePage(true);
    } else {
      // A refusal without an exception leaves the page open with the collection still shown.
      showErrorSnackBar(noticeContext(), t().collections().deleteFailed());
    }
  } catch (...) {
    // Logged even if the page is gone; only the snack bar needs a living, mounted page.
    appLogger().e(QStringLiteral("Failed to delete collection"), currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("collection"));
    if (self && self->mounted()) showErrorSnackBar(self->noticeContext(), t().collections().deleteFailedWithError(text));
  }
}
