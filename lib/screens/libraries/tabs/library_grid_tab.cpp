/*
 * Feeds a grid with one library's collections or with its server's playlists. The base class
 * drives each load: loadData awaits the subclass's fetchItems and parks the answer in pending_,
 * and commitLoaded then hands it to the model, so an answer the base drops does not reach the
 * model. A notifier signal runs the same load again through refresh.
 */
#include "screens/libraries/tabs/library_grid_tab.h"

#include <QPointer>

#include "i18n/translations.h"
#include "services/plex_client.h"
#include "utils/library_refresh_notifier.h"

LibraryGridTabState::LibraryGridTabState(QObject* parent)
    : BaseLibraryTabState(parent), model_(new MediaItemModel(this)) {}

// The tab may be gone when the items arrive (its page was closed meanwhile).
QCoro::Task<> LibraryGridTabState::loadData() {
  QPointer<LibraryGridTabState> self(this);
  QList<MediaCardItem> items = co_await fetchItems();
  if (self) pending_ = std::move(items);
}

void LibraryGridTabState::commitLoaded() {
  // The list is moved out, and the clear below puts pending_ back into a known empty state for the
  // next load.
  model_->setItems(std::move(pending_));
  pending_.clear();
}

void LibraryGridTabState::clearItems() {
  // An empty model is left alone, so clearing twice does not reset it again.
  if (model_->count() > 0) model_->setItems({});
}

LibraryCollectionsTabState::LibraryCollectionsTabState(QObject* parent) : LibraryGridTabState(parent) {
  // Queued, so the reload starts from the event loop after the notifier's emit has returned; with
  // this as context, the connection ends with the tab.
  connect(&LibraryRefreshNotifier::instance(), &LibraryRefreshNotifier::collectionsStream, this,
          [this] { refresh(); }, Qt::QueuedConnection);
}

QString LibraryCollectionsTabState::emptyMessage() const { return t().libraries().noCollections(); }
QString LibraryCollectionsTabState::tabName() const { return t().collections().title(); }

QCoro::Task<QList<MediaCardItem>> LibraryCollectionsTabState::fetchItems() {
  // The shared pointer sits in the coroutine frame, which keeps the client alive until the answer
  // is in.
  std::shared_ptr<PlexClient> client = getClientForLibrary();
  const QList<PlexMetadata> collections = co_await client->getLibraryCollections(library_.key);
  co_return QList<MediaCardItem>(collections.begin(), collections.end());
}

LibraryPlaylistsTabState::LibraryPlaylistsTabState(QObject* parent) : LibraryGridTabState(parent) {
  connect(&LibraryRefreshNotifier::instance(), &LibraryRefreshNotifier::playlistsStream, this,
          [this] { refresh(); }, Qt::QueuedConnection);
}

QString LibraryPlaylistsTabState::emptyMessage() const { return t().playlists().noPlaylists(); }
QString LibraryPlaylistsTabState::tabName() const { return t().playlists().title(); }

QCoro::Task<QList<MediaCardItem>> LibraryPlaylistsTabState::fetchItems() {
  std::shared_ptr<PlexClient> client = getClientForLibrary();
  const QList<PlexPlaylist> playlists = co_await client->getLibraryPlaylists();
  co_return QList<MediaCardItem>(playlists.begin(), playlists.end());
}
