/*
 * Runs an item's context menu from opening to the end of the chosen action. showContextMenu
 * gathers the place and state of the item, builds the entries and waits in askEntry; the view
 * answers through choose, and runAction sends the id to one handler. Popups, pickers and the file
 * sheet all follow one pattern: fields are filled, stateChanged is emitted, and the coroutine
 * waits for a signal. The object or its page may go during a wait, so handlers keep a QPointer to
 * themselves and test it, and usually shown(), before going on.
 */
#include "widgets/media_menu/media_context_menu.h"

#include "focus/back_key.h"
#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "main/route_names.h"
#include "providers/multi_server_provider.h"
#include "providers/offline_mode_provider.h"
#include "providers/provider_extensions.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"
#include "utils/library_refresh_notifier.h"
#include "utils/signal_or_end.h"
#include "utils/snackbar_helper.h"
#include "widgets/media_item_model.h"
#include "widgets/media_menu/file_info_rows.h"
#include "widgets/media_menu/item_downloads.h"
#include "widgets/media_menu/item_playback.h"
#include "widgets/media_menu/media_menu_entries.h"
#include "widgets/media_menu/smart_deletion_handler.h"

#include <QQuickWindow>
#include <QRegularExpression>

// What one action works on: the item, its server client (null for actions that need none)
// and whether the application is offline.
struct MediaContextMenuState::Run {
  MediaNavigationItem item;
  std::shared_ptr<PlexClient> client;
  bool offline = false;

  // Null means the item is a playlist. The accessors below rely on that and read the playlist from
  // the variant without another test.
  const PlexMetadata* metadata() const { return std::get_if<PlexMetadata>(&item); }
  QString ratingKey() const {
    return metadata() ? metadata()->ratingKey : std::get<PlexPlaylist>(item).ratingKey;
  }
  QString title() const { return metadata() ? metadata()->title : std::get<PlexPlaylist>(item).title; }
  std::optional<QString> serverId() const {
    return metadata() ? metadata()->serverId : std::get<PlexPlaylist>(item).serverId;
  }
  // A missing server id enters the key as an empty string, the same way showContextMenu builds the
  // key for its download check.
  QString globalKey() const { return buildGlobalKey(serverId().value_or(QString()), ratingKey()); }
};

namespace {
// Entries whose action needs no server: offline marks (decided later) and deleting a download.
bool needsServer(const QString& id) { return id != QLatin1String("delete_download"); }

// Metadata is tried first, then a playlist; a value that is neither gives no item, and show() then
// opens nothing.
std::optional<MediaNavigationItem> itemFromVariant(const QVariant& value) {
  if (auto metadata = metadataFromArgument(value)) return MediaNavigationItem(*metadata);
  if (auto playlist = playlistFromArgument(value)) return MediaNavigationItem(*playlist);
  return std::nullopt;
}

// The point is in scene coordinates: an unscaled anchor of 200 by 100 at (40, 60) gives (140,
// 110).
QPointF centreInWindow(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Lowered so that the later comparisons with words such as "movie" or "season" do not depend on
// the case the server sent.
QString lowerType(const MediaNavigationItem& item) {
  if (const auto* m = std::get_if<PlexMetadata>(&item)) return m->type.toLower();
  return std::get<PlexPlaylist>(item).type.toLower();
}
}  // namespace

MediaContextMenuState::MediaContextMenuState(QObject* parent) : QObject(parent) {}
MediaContextMenuState::~MediaContextMenuState() = default;

void MediaContextMenuState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

// No collection is stored as an empty string, and that is what the later emptiness tests on
// collectionId_ look for.
void MediaContextMenuState::setPlace(bool isInContinueWatching, std::optional<QString> collectionId) {
  isInContinueWatching_ = isInContinueWatching;
  collectionId_ = collectionId.value_or(QString());
  emit placeChanged();
}

// The object that notices, dialogs and launches are started from: the view if there is one,
// otherwise the parent. It can be null once both are gone, which shown() rules out.
QObject* MediaContextMenuState::context() const { return view_ ? static_cast<QObject*>(view_.data()) : parent(); }

// Asked again after each wait before a notice is shown, since the answer may have changed
// meanwhile.
bool MediaContextMenuState::shown() const { return mount_.mounted() && (view_ || parent()); }

// A check that has been set decides alone. Otherwise the application state is asked, and without
// one the menu counts as online.
bool MediaContextMenuState::isOffline() const {
  if (offlineCheck_) return offlineCheck_();
  return MainAppState::exists() && MainAppState::instance().offlineModeProvider()->isOffline();
}

// The lookup may throw as well as return null, so both callers wrap it in a try block.
std::shared_ptr<PlexClient> MediaContextMenuState::clientFor(const MediaNavigationItem& item) const {
  const std::optional<QString> serverId =
      std::visit([](const auto& i) -> std::optional<QString> { return i.serverId; }, item);
  return itemClientWithFallback(serverId);
}

// This flag covers the whole flow, including the action and its dialogs, and not just the visible
// popup, which has popupOpen_.
void MediaContextMenuState::setOpen(bool open) {
  if (isMenuOpen_ == open) return;
  isMenuOpen_ = open;
  emit stateChanged();
}

// Used as the popup's anchor by the next showContextMenu and again by the add-to submenu, so the
// point has to be in the same scene coordinates as centreInWindow gives.
void MediaContextMenuState::storeTapPosition(qreal x, qreal y) { tapPosition_ = QPointF(x, y); }

// Places the panel again for a content width the view has measured, with the anchor, screen and
// row count that askEntry stored.
QRectF MediaContextMenuState::panelRect(qreal contentWidth) const {
  return placeMediaMenu(popupAnchor_, popupScreen_, popupCount_, contentWidth);
}

// With 3 items, indexes 0 to 2 are accepted; a model of another type or an index outside the range
// opens nothing.
void MediaContextMenuState::showForModel(QObject* model, int index, QQuickItem* anchor, bool byKeyboard) {
  auto* items = qobject_cast<MediaItemModel*>(model);
  if (!items || index < 0 || index >= items->count()) return;
  showContextMenu(items->item(index), anchor, byKeyboard);
}

// The returned task is dropped on purpose of not waiting: a QCoro task starts when called and runs
// on without its handle.
void MediaContextMenuState::show(const QVariant& item, QQuickItem* anchor, bool byKeyboard) {
  if (auto chosen = itemFromVariant(item)) showContextMenu(*chosen, anchor, byKeyboard);
}

// The flag is cleared before entryChosen is emitted, because that signal resumes askEntry and its
// caller may open the next popup; clearing it afterwards could close that new one. A second choice
// finds the flag down and is ignored. An empty id counts as a dismissal.
void MediaContextMenuState::choose(const QString& id) {
  if (!popupOpen_) return;
  popupOpen_ = false;
  emit stateChanged();
  emit entryChosen(id);
}

// Follows the same order as choose: close first, then signal, so that whatever askPicker's caller
// opens next is not touched.
void MediaContextMenuState::choosePickerRow(const QString& key) {
  if (!pickerOpen_) return;
  pickerOpen_ = false;
  emit stateChanged();
  emit pickerRowChosen(key);
}

// Does nothing unless the sheet is open, so repeated closing emits fileInfoClosed once per
// opening.
void MediaContextMenuState::closeFileInfo() {
  if (!fileInfoOpen_) return;
  fileInfoOpen_ = false;
  emit stateChanged();
  emit fileInfoClosed();
}

// All popup fields are set before stateChanged, so the view never reads a new entry list with an
// old position. An empty result means that nothing was chosen.
QCoro::Task<QString> MediaContextMenuState::askEntry(QList<MediaMenuEntry> entries, QPointF anchor, bool focusFirst) {
  // The size used when the view is in no window yet; otherwise the window's own size limits where
  // the panel can go.
  QSizeF screen(1280, 720);
  if (view_ && view_->window()) screen = view_->window()->size();
  popupEntries_ = mediaMenuEntriesForView(entries);
  popupAnchor_ = anchor;
  popupScreen_ = screen;
  popupCount_ = int(entries.size());
  popupRect_ = placeMediaMenu(anchor, screen, popupCount_);
  focusFirstItem_ = focusFirst;
  popupOpen_ = true;
  emit stateChanged();
  // Ends with nothing when the menu goes first (as its screen goes).
  const std::optional<QString> id = co_await SignalOrEnd(this, &MediaContextMenuState::entryChosen);
  co_return id.value_or(QString());
}

// Returns the key of the chosen row, or an empty string for a dismissal or when this object goes
// first. A row therefore needs a key that is not empty.
QCoro::Task<QString> MediaContextMenuState::askPicker(QString title, QVariantList rows) {
  pickerTitle_ = title;
  pickerRows_ = rows;
  pickerOpen_ = true;
  emit stateChanged();
  const std::optional<QString> key = co_await SignalOrEnd(this, &MediaContextMenuState::pickerRowChosen);
  co_return key.value_or(QString());
}

// The sections are built before the sheet is opened, and the wait ends with closeFileInfo or with
// the end of this object.
QCoro::Task<> MediaContextMenuState::showFileInfoSheet(PlexFileInfo info, QString title) {
  fileInfoTitle_ = title;
  fileInfoSections_ = fileInfoSectionsForView(buildFileInfoSections(info));
  fileInfoOpen_ = true;
  emit stateChanged();
  co_await SignalOrEnd(this, &MediaContextMenuState::fileInfoClosed);
}

QCoro::Task<> MediaContextMenuState::showContextMenu(MediaNavigationItem item, QQuickItem* anchor, bool byKeyboard) {
  // One menu at a time: while a popup is open or its action still runs, further requests are
  // dropped.
  if (isMenuOpen_) co_return;
  setOpen(true);
  QPointer<MediaContextMenuState> self(this);
  // Taken before the first wait, because shown() judges by mount_ after each of them.
  mount_.take(context());
  // A keyboard opening has no pointer position, so the anchor's centre replaces any tap position
  // stored earlier.
  if (byKeyboard) {
    openedByKeyboard_ = true;
    if (anchor) tapPosition_ = centreInWindow(anchor);
  }
  // Remembered before the popup opens and takes the focus, and held weakly because the item may be
  // destroyed while the menu is up.
  QPointer<QQuickItem> focused;
  if (view_ && view_->window()) focused = view_->window()->activeFocusItem();

  MediaMenuPlace place;
  place.isInContinueWatching = isInContinueWatching_;
  if (!collectionId_.isEmpty()) place.collectionId = collectionId_;
  {
    const QString serverId = std::visit([](const auto& i) { return i.serverId.value_or(QString()); }, item);
    const QString ratingKey = std::visit([](const auto& i) { return i.ratingKey; }, item);
    place.isDownloaded = ItemDownloads::instance().isDownloaded(buildGlobalKey(serverId, ratingKey));
  }
  place.isOffline = isOffline();
  // Whether a client exists is looked up only when offline; online, hasClient keeps the default of
  // MediaMenuPlace. A lookup that throws counts as no client.
  if (place.isOffline) {
    try {
      place.hasClient = clientFor(item) != nullptr;
    } catch (const std::exception&) {
      place.hasClient = false;
    }
  }
  // The flag is read and cleared in one step, so that a later opening by pointer does not start
  // with the first entry focused.
  const bool focusFirst = std::exchange(openedByKeyboard_, false);
  const QList<MediaMenuEntry> entries = buildMediaMenuEntries(item, place);
  // Nothing to offer (a playlist while offline): no empty panel.
  if (entries.isEmpty()) {
    setOpen(false);
    co_return;
  }
  QPointF anchorPoint;
  // The stored position comes first, then the anchor's top left corner, and with neither the popup
  // starts at (0, 0).
  if (tapPosition_) anchorPoint = *tapPosition_;
  else if (anchor) anchorPoint = anchor->mapToScene(QPointF(0, 0));

  const QString id = co_await askEntry(entries, anchorPoint, focusFirst);
  // Tested before any member is touched: after the wait this object may have been destroyed, and
  // only the coroutine's own variables are sure to exist.
  if (!self) co_return;
  BackKeyUpSuppressor::suppressAfterClose();

  auto restoreFocus = [self, focused] {
    if (focused && focused->isVisible() && focused->isEnabled()) focused->forceActiveFocus();
  };
  // Even when the page has gone, the open flag has to be lowered, or later openings would be
  // refused by the guard at the top.
  if (!shown()) {
    setOpen(false);
    restoreFocus();
    co_return;
  }
  // The action is awaited with isMenuOpen_ still set, so no second menu can start on top of its
  // dialogs.
  if (!id.isEmpty()) co_await runAction(id, item);
  if (!self) co_return;
  setOpen(false);
  // The two ids that open another page leave the focus alone, so it is not pulled back to the old
  // item.
  if (id != QLatin1String("series") && id != QLatin1String("season")) restoreFocus();
}

// Settles the client and the offline state once in a Run and passes that by value to one handler.
// An id that matches no branch does nothing.
QCoro::Task<> MediaContextMenuState::runAction(QString id, MediaNavigationItem item) {
  QPointer<MediaContextMenuState> self(this);
  Run run{item, nullptr, isOffline()};
  // An offline mark is stored locally and needs no client, but it does need a server id. A mark
  // without one takes the server path below.
  const bool offlineMark = (id == QLatin1String("watch") || id == QLatin1String("unwatch")) && run.offline &&
                           run.serverId().has_value();
  // Only actions that talk to a server look for its client; a missing one is said, not hidden.
  if (needsServer(id) && !offlineMark) {
    QString missing;
    // The text of the exception is kept for the log; the user sees the general notice about a
    // missing client.
    try {
      run.client = clientFor(item);
    } catch (const std::exception& e) {
      missing = QString::fromUtf8(e.what());
    }
    // Past this block, handlers use run.client without a null test, so an action that calls the
    // server must not be exempted from the lookup.
    if (!run.client) {
      appLogger().w(QStringLiteral("Menu action ") + id + QStringLiteral(" without a server: ") + missing);
      showErrorSnackBar(context(), t().errors().noClientAvailable());
      co_return;
    }
  }
  try {
    if (id == QLatin1String("watch") || id == QLatin1String("unwatch")) co_await markWatched(run, id == QLatin1String("watch"));
    else if (id == QLatin1String("remove_from_continue_watching")) co_await removeFromContinueWatching(run);
    else if (id == QLatin1String("remove_from_collection")) co_await handleRemoveFromCollection(run);
    else if (id == QLatin1String("series") || id == QLatin1String("season")) co_await navigateToRelated(run, id == QLatin1String("series"));
    else if (id == QLatin1String("fileinfo")) co_await showFileInfo(run);
    else if (id == QLatin1String("add_to")) co_await showAddToSubmenu(run);
    else if (id == QLatin1String("shuffle_play")) {
      // A playlist has no metadata and is passed over here; its shuffle runs through the "shuffle"
      // id below.
      if (run.metadata()) co_await launchShuffledShow(context(), run.client, *run.metadata());
    } else if (id == QLatin1String("play") || id == QLatin1String("shuffle"))
      co_await launchFromCollectionOrPlaylist(context(), run.client, run.item, id == QLatin1String("shuffle"));
    else if (id == QLatin1String("delete")) co_await handleDelete(run);
    else if (id == QLatin1String("download")) co_await handleDownload(run);
    else if (id == QLatin1String("delete_download")) co_await handleDeleteDownload(run);
    else if (id == QLatin1String("delete_media")) co_await handleDeleteMediaItem(run);
  } catch (const std::exception& e) {
    // A failure the action did not report itself: logged, never shown, never fatal.
    appLogger().e(QStringLiteral("Menu action ") + id + QStringLiteral(" failed"), failureText(e));
  }
}

QCoro::Task<> MediaContextMenuState::markWatched(Run run, bool watched) {
  // Points into run, which is a parameter held by the coroutine, so it stays valid across the
  // waits.
  const PlexMetadata* m = run.metadata();
  if (!m) co_return;
  QPointer<MediaContextMenuState> self(this);
  // Must match the offlineMark test in runAction: in exactly this case no client was looked up,
  // and the calls further down would use a null one.
  if (run.offline && m->serverId) {
    co_await ItemDownloads::instance().markWatchedOffline(m->ratingKey, *m->serverId, watched);
    if (!self || !shown()) co_return;
    showAppSnackBar(context(), watched ? t().messages().markedAsWatchedOffline() : t().messages().markedAsUnwatchedOffline());
    emit refreshRequested(m->ratingKey);
    co_return;
  }
  // The item goes with the mark, so the client announces the change.
  QCoro::Task<> marking = watched ? run.client->markAsWatched(m->ratingKey, *m) : run.client->markAsUnwatched(m->ratingKey, *m);
  const QString done = watched ? t().messages().markedAsWatched() : t().messages().markedAsUnwatched();
  // A task can only be moved, not copied. The request is already under way at this point, since
  // QCoro tasks start when they are called; executeAction waits for its outcome.
  co_await executeAction(run, std::move(marking), done);
}

// Gives a server call its common ending: a success notice and a refresh of the item, or an error
// notice. The refresh is requested only after the call has succeeded.
QCoro::Task<> MediaContextMenuState::executeAction(Run run, QCoro::Task<> call, QString successText) {
  QPointer<MediaContextMenuState> self(this);
  try {
    // Awaited inside the try block, because this is where a failure of the call is thrown.
    co_await call;
    if (!self || !shown()) co_return;
    showSuccessSnackBar(context(), successText);
    emit refreshRequested(run.ratingKey());
  } catch (const std::exception& e) {
    if (self && shown()) showErrorSnackBar(context(), t().messages().errorLoading(describeCurrentFailure()));
  }
}

QCoro::Task<> MediaContextMenuState::removeFromContinueWatching(Run run) {
  QPointer<MediaContextMenuState> self(this);
  try {
    co_await run.client->removeFromOnDeck(run.ratingKey());
    // Nothing is announced once the page has gone, though the removal on the server stands.
    if (!self || !shown()) co_return;
    showSuccessSnackBar(context(), t().messages().removedFromContinueWatching());
    // The row that shows continue watching removes the card; a plain view reloads the item.
    if (isSignalConnected(QMetaMethod::fromSignal(&MediaContextMenuState::removedFromContinueWatching)))
      emit removedFromContinueWatching();
    else emit refreshRequested(run.ratingKey());
  } catch (const std::exception& e) {
    if (self && shown()) showErrorSnackBar(context(), t().messages().errorLoading(describeCurrentFailure()));
  }
}

QCoro::Task<> MediaContextMenuState::handleRemoveFromCollection(Run run) {
  QPointer<MediaContextMenuState> self(this);
  // Tested before the question is asked, so the user never confirms a removal that has no
  // collection to work on.
  if (collectionId_.isEmpty()) {
    appLogger().e(QStringLiteral("Cannot remove from collection: collectionId is null"));
    co_return;
  }
  // Copied because setPlace may change the member while the confirmation is open; the removal then
  // still concerns the collection the user was asked about.
  const QString collectionId = collectionId_;
  const bool confirmed = co_await showDeleteConfirmation(context(), t().collections().removeFromCollection(),
                                                         t().collections().removeFromCollectionConfirm(run.title()));
  if (!self || !confirmed || !shown()) co_return;
  try {
    appLogger().d(QStringLiteral("Removing item %1 from collection %2").arg(run.ratingKey(), collectionId));
    const bool removed = co_await run.client->removeFromCollection(collectionId, run.ratingKey());
    if (!self || !shown()) co_return;
    // A refusal comes back as false and gets the plain failure text, while an exception gets the
    // text that includes its description.
    if (removed) {
      showSuccessSnackBar(context(), t().collections().removedFromCollection());
      LibraryRefreshNotifier::instance().notifyCollectionsChanged();
      emit listRefreshRequested();
    } else {
      showErrorSnackBar(context(), t().collections().removeFromCollectionFailed());
    }
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to remove from collection"), failureText(e));
    if (self && shown())
      showErrorSnackBar(context(), t().collections().removeFromCollectionError(describeCurrentFailure()));
  }
}

QCoro::Task<> MediaContextMenuState::navigateToRelated(Run run, bool series) {
  const PlexMetadata* m = run.metadata();
  if (!m) co_return;
  // From an episode, the grandparent key leads to the show and the parent key to the season. A
  // missing or empty key ends the action without a notice.
  const std::optional<QString> key = series ? m->grandparentRatingKey : m->parentRatingKey;
  if (!key || key->isEmpty()) co_return;
  QPointer<MediaContextMenuState> self(this);
  const QString ratingKey = m->ratingKey;
  try {
    const std::optional<PlexMetadata> related = co_await run.client->getMetadataWithImages(*key);
    // An item the server does not return also ends the action quietly; only exceptions are
    // reported.
    if (!self || !related || !shown()) co_return;
    const QVariantMap arguments{{QStringLiteral("item"), metadataArgument(*related)},
                                {QStringLiteral("isOffline"), false}};
    const QString route = series ? Routes::kMediaDetail : Routes::kSeasonDetail;
    co_await AppNavigator::instance().pushNamed(route, arguments);
    // The refresh carries the key of the item the menu was opened on, not of the page that was
    // shown. It needs this object but no visible page, so shown() is not asked.
    if (self) emit refreshRequested(ratingKey);
  } catch (const std::exception& e) {
    if (self && shown())
      showErrorSnackBar(context(), (series ? t().messages().errorLoadingSeries() : t().messages().errorLoadingSeason()) +
                                       QStringLiteral(": ") + describeCurrentFailure());
  }
}

QCoro::Task<> MediaContextMenuState::showFileInfo(Run run) {
  QPointer<MediaContextMenuState> self(this);
  // The spinner: opened without waiting, closed exactly (it is no page of the navigator).
  QPointer<DialogRequest> spinner = new DialogRequest();
  openDialog(context(), QStringLiteral("BusyDialog"), spinner.data());
  // The request is held in a QPointer, so closing is skipped when it has already been destroyed.
  auto closeSpinner = [spinner] {
    if (spinner) spinner->finish(QVariant());
  };
  try {
    const std::optional<PlexFileInfo> info = co_await run.client->fetchFileInfo(run.ratingKey());
    // Closed before the tests that may return, so the spinner goes even if the page has gone or
    // there is no information. The catch block closes it for the failing path.
    closeSpinner();
    if (!self || !shown()) co_return;
    if (!info) {
      showErrorSnackBar(context(), t().messages().fileInfoNotAvailable());
      co_return;
    }
    co_await showFileInfoSheet(*info, run.title());
    BackKeyUpSuppressor::suppressAfterClose();
  } catch (const std::exception& e) {
    closeSpinner();
    if (self && shown()) showErrorSnackBar(context(), t().messages().errorLoadingFileInfo(describeCurrentFailure()));
  }
}

// Opens a second popup through askEntry at the position of the first. This works because choose
// lowered popupOpen_ before the action began, while isMenuOpen_ still holds off other menus.
QCoro::Task<> MediaContextMenuState::showAddToSubmenu(Run run) {
  QPointer<MediaContextMenuState> self(this);
  const QList<MediaMenuEntry> entries{
      {QStringLiteral("playlist"), 0xE05F, t().playlists().playlist()},
      {QStringLiteral("collection"), 0xE3D3, t().collections().collection()}};
  const QString choice = co_await askEntry(entries, tapPosition_.value_or(QPointF(0, 0)), false);
  if (!self) co_return;
  BackKeyUpSuppressor::suppressAfterClose();
  if (!shown()) co_return;
  if (choice == QLatin1String("playlist")) co_await showAddToPlaylistDialog(run);
  else if (choice == QLatin1String("collection")) co_await showAddToCollectionDialog(run);
}

// Loads the playlists, lets the user pick one, then builds the item's URI and either creates a
// playlist with it or adds it to the chosen one. A dismissed picker or name dialog ends the flow
// without a notice.
QCoro::Task<> MediaContextMenuState::showAddToPlaylistDialog(Run run) {
  QPointer<MediaContextMenuState> self(this);
  try {
    const QList<PlexPlaylist> playlists = co_await run.client->getPlaylists();
    if (!self || !shown()) co_return;
    // The first row's key is a reserved word that shares one space with the rating keys below, so
    // it must never equal one of them.
    QVariantList rows{QVariantMap{{QStringLiteral("key"), QString::fromLatin1(kCreateNew)},
                                  {QStringLiteral("title"), t().playlists().createNewPlaylist()},
                                  {QStringLiteral("icon"), 0xE145},
                                  {QStringLiteral("enabled"), true}}};
    for (const PlexPlaylist& p : playlists) {
      QString subtitle;
      // A count of 1 has its own wording and 7 uses the counted one; without a count the subtitle
      // stays empty.
      if (p.leafCount) subtitle = *p.leafCount == 1 ? t().playlists().oneItem() : t().playlists().itemCount(*p.leafCount);
      // Smart playlists are listed with their own icon but disabled, so the user sees them without
      // being able to pick them.
      rows.append(QVariantMap{{QStringLiteral("key"), p.ratingKey},
                              {QStringLiteral("title"), p.title},
                              {QStringLiteral("subtitle"), subtitle},
                              {QStringLiteral("icon"), p.smart ? 0xE65F : 0xE05F},
                              {QStringLiteral("enabled"), !p.smart}});
    }
    const QString chosen = co_await askPicker(t().playlists().selectPlaylist(), rows);
    if (!self) co_return;
    BackKeyUpSuppressor::suppressAfterClose();
    if (chosen.isEmpty() || !shown()) co_return;
    // Built only after a choice, so a dismissed picker costs no further request.
    const QString uri = co_await run.client->buildMetadataUri(run.ratingKey());
    appLogger().d(QStringLiteral("Built URI for %1: %2").arg(lowerType(run.item), uri));
    if (!self || !shown()) co_return;
    if (chosen == QLatin1String(kCreateNew)) {
      const std::optional<QString> name = co_await showTextInputDialog(
          context(), t().playlists().create(), t().playlists().playlistName(), t().playlists().enterPlaylistName());
      if (!self) co_return;
      BackKeyUpSuppressor::suppressAfterClose();
      if (!name || name->isEmpty() || !shown()) co_return;
      appLogger().d(QStringLiteral("Creating playlist \"%1\" with URI length: %2").arg(*name).arg(uri.size()));
      // The URI goes along with the name, so creating the playlist and putting the item in it is
      // one call, unlike the collection flow.
      const std::optional<PlexPlaylist> created = co_await run.client->createPlaylist(*name, uri);
      if (!self || !shown()) co_return;
      if (!created) {
        appLogger().e(QStringLiteral("Failed to create playlist - API returned null"));
        showErrorSnackBar(context(), t().playlists().errorCreating());
      } else {
        appLogger().d(QStringLiteral("Successfully created playlist: ") + created->title);
        showSuccessSnackBar(context(), t().playlists().created());
        LibraryRefreshNotifier::instance().notifyPlaylistsChanged();
      }
      co_return;
    }
    appLogger().d(QStringLiteral("Adding to playlist %1 with URI: %2").arg(chosen, uri));
    // A false answer and an exception are told apart: the first gets the adding error, the second
    // falls to the handler below with its description.
    const bool added = co_await run.client->addToPlaylist(chosen, uri);
    if (!self || !shown()) co_return;
    if (added) {
      appLogger().d(QStringLiteral("Successfully added item(s) to playlist ") + chosen);
      showSuccessSnackBar(context(), t().playlists().itemAdded());
      LibraryRefreshNotifier::instance().notifyPlaylistsChanged();
    } else {
      appLogger().e(QStringLiteral("Failed to add item(s) to playlist %1 - API returned false").arg(chosen));
      showErrorSnackBar(context(), t().playlists().errorAdding());
    }
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Error in add to playlist flow"), failureText(e));
    if (self && shown())
      showErrorSnackBar(context(), t().playlists().errorLoading() + QStringLiteral(": ") + describeCurrentFailure());
  }
}

// Tries four sources in turn and stops at the first that gives an id: the item itself, its full
// metadata, its key path, and the item at its grandparent key. Failed requests are logged and the
// search goes on, so an empty result means that all of them gave nothing.
QCoro::Task<std::optional<qint64>> MediaContextMenuState::sectionIdFor(Run run) {
  const PlexMetadata* m = run.metadata();
  if (!m) co_return std::nullopt;
  // A copy of the metadata that the later steps use across the requests.
  const PlexMetadata item = *m;
  appLogger().d(QStringLiteral("Attempting to get section ID for ") + item.title);
  appLogger().d(QStringLiteral("  - librarySectionID: ") +
                (item.librarySectionID ? QString::number(*item.librarySectionID) : QStringLiteral("null")));
  appLogger().d(QStringLiteral("  - key: ") + item.key);
  std::optional<qint64> sectionId = item.librarySectionID;
  if (!sectionId) {
    appLogger().d(QStringLiteral("  - Fetching full metadata for: ") + item.ratingKey);
    // Caught here and not by the caller, so that a failed request still leaves the key path and
    // the grandparent to try.
    try {
      const std::optional<PlexMetadata> full = co_await run.client->getMetadataWithImages(item.ratingKey);
      if (full) sectionId = full->librarySectionID;
      appLogger().d(QStringLiteral("  - Section ID from full metadata: ") +
                    (sectionId ? QString::number(*sectionId) : QStringLiteral("null")));
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Failed to get full metadata for section ID: ") + failureText(e));
    }
  }
  if (!sectionId) {
    // A key such as "/library/sections/12/all" gives 12. The expression is static, so it is built
    // once for all calls.
    static const QRegularExpression sectionPath(QStringLiteral("/library/sections/(\\d+)"));
    const QRegularExpressionMatch match = sectionPath.match(item.key);
    if (match.hasMatch()) {
      bool ok = false;
      // Digits alone do not make a valid id: a number too large for 64 bits sets ok to false, and
      // the search continues.
      const qint64 value = match.captured(1).toLongLong(&ok);
      if (ok) sectionId = value;
      appLogger().d(QStringLiteral("  - Extracted from key: ") + (ok ? QString::number(value) : QStringLiteral("null")));
    }
  }
  // The log lines call it the parent, but the item asked for here is the one at
  // grandparentRatingKey.
  if (!sectionId && item.grandparentRatingKey) {
    appLogger().d(QStringLiteral("  - Trying to get from parent: ") + *item.grandparentRatingKey);
    try {
      const std::optional<PlexMetadata> parent = co_await run.client->getMetadataWithImages(*item.grandparentRatingKey);
      if (parent) sectionId = parent->librarySectionID;
      appLogger().d(QStringLiteral("  - Parent sectionId: ") +
                    (sectionId ? QString::number(*sectionId) : QStringLiteral("null")));
    } catch (const std::exception& e) {
      appLogger().w(QStringLiteral("Failed to get parent metadata for section ID: ") + failureText(e));
    }
  }
  appLogger().d(QStringLiteral("  - Final sectionId: ") + (sectionId ? QString::number(*sectionId) : QStringLiteral("null")));
  co_return sectionId;
}

// Works like the playlist flow with one step more: collections belong to a library section, so its
// id has to be found before they can be listed or created.
QCoro::Task<> MediaContextMenuState::showAddToCollectionDialog(Run run) {
  QPointer<MediaContextMenuState> self(this);
  try {
    const std::optional<qint64> sectionId = co_await sectionIdFor(run);
    if (!self) co_return;
    // Without a section nothing can be listed, so the flow stops with a notice. The page is tested
    // only for that notice, since the stop itself needs none.
    if (!sectionId) {
      if (shown()) showErrorSnackBar(context(), t().collections().unableToDetermineSection());
      co_return;
    }
    const QString section = QString::number(*sectionId);
    const QList<PlexMetadata> collections = co_await run.client->getLibraryCollections(section);
    if (!self || !shown()) co_return;
    QVariantList rows{QVariantMap{{QStringLiteral("key"), QString::fromLatin1(kCreateNew)},
                                  {QStringLiteral("title"), t().collections().createNewCollection()},
                                  {QStringLiteral("icon"), 0xE145},
                                  {QStringLiteral("enabled"), true}}};
    // The existing collections follow the reserved first row, each enabled; a collection without a
    // child count gets an empty subtitle.
    for (const PlexMetadata& c : collections)
      rows.append(QVariantMap{{QStringLiteral("key"), c.ratingKey},
                              {QStringLiteral("title"), c.title},
                              {QStringLiteral("subtitle"),
                               c.childCount ? t().collections().itemCount(*c.childCount) : QString()},
                              {QStringLiteral("icon"), 0xE3D3},
                              {QStringLiteral("enabled"), true}});
    const QString chosen = co_await askPicker(t().collections().selectCollection(), rows);
    if (!self) co_return;
    BackKeyUpSuppressor::suppressAfterClose();
    // An empty key is a dismissed picker and ends the flow before any URI is built.
    if (chosen.isEmpty() || !shown()) co_return;
    const QString uri = co_await run.client->buildMetadataUri(run.ratingKey());
    appLogger().d(QStringLiteral("Built URI for %1: %2").arg(lowerType(run.item), uri));
    if (!self || !shown()) co_return;
    if (chosen == QLatin1String(kCreateNew)) {
      const std::optional<QString> name =
          co_await showTextInputDialog(context(), t().collections().createNewCollection(),
                                       t().collections().collectionName(), t().collections().enterCollectionName());
      if (!self) co_return;
      BackKeyUpSuppressor::suppressAfterClose();
      if (!name || name->isEmpty() || !shown()) co_return;
      const QString type = lowerType(run.item);
      // Stays empty for a type not listed here, and the collection is then created without one. A
      // season, for example, sends 3.
      std::optional<int> collectionType;
      if (type == QLatin1String("movie")) collectionType = 1;
      else if (type == QLatin1String("show")) collectionType = 2;
      else if (type == QLatin1String("season")) collectionType = 3;
      else if (type == QLatin1String("episode")) collectionType = 4;
      appLogger().d(QStringLiteral("Creating collection \"%1\" with type %2")
                        .arg(*name, collectionType ? QString::number(*collectionType) : QStringLiteral("null")));
      // Creation takes no item and only returns the new id, so a second call has to add the item.
      // The success notice and the refresh wait for both.
      const std::optional<QString> id = co_await run.client->createCollection(section, *name, collectionType);
      if (!self || !shown()) co_return;
      if (!id) {
        appLogger().e(QStringLiteral("Failed to create collection - API returned null"));
        showErrorSnackBar(context(), t().collections().errorAddingToCollection());
        co_return;
      }
      appLogger().d(QStringLiteral("Successfully created collection with ID: ") + *id);
      appLogger().d(QStringLiteral("Adding item to new collection %1 with URI: %2").arg(*id, uri));
      const bool added = co_await run.client->addToCollection(*id, uri);
      if (!self || !shown()) co_return;
      if (added) {
        appLogger().d(QStringLiteral("Successfully added item to new collection"));
        showSuccessSnackBar(context(), t().collections().created());
        LibraryRefreshNotifier::instance().notifyCollectionsChanged();
      } else {
        appLogger().e(QStringLiteral("Failed to add item to new collection"));
        showErrorSnackBar(context(), t().collections().errorAddingToCollection());
      }
      co_return;
    }
    appLogger().d(QStringLiteral("Adding to collection %1 with URI: %2").arg(chosen, uri));
    // An existing collection needs this one call; its rating key, taken from the picker row,
    // serves as the collection id.
    const bool added = co_await run.client->addToCollection(chosen, uri);
    if (!self || !shown()) co_return;
    if (added) {
      appLogger().d(QStringLiteral("Successfully added item(s) to collection ") + chosen);
      showSuccessSnackBar(context(), t().collections().addedToCollection());
      LibraryRefreshNotifier::instance().notifyCollectionsChanged();
    } else {
      appLogger().e(QStringLiteral("Failed to add item(s) to collection %1 - API returned false").arg(chosen));
      showErrorSnackBar(context(), t().collections().errorAddingToCollection());
    }
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Error in add to collection flow"), failureText(e));
    if (self && shown())
      showErrorSnackBar(context(),
                        t().collections().errorAddingToCollection() + QStringLiteral(": ") + describeCurrentFailure());
  }
}

QCoro::Task<> MediaContextMenuState::handleDelete(Run run) {
  QPointer<MediaContextMenuState> self(this);
  // This action serves playlists and collections alone, so an item with metadata is handled as a
  // collection throughout.
  const bool isPlaylist = !run.metadata();
  const QString title = isPlaylist ? t().playlists().delete_() : t().collections().deleteCollection();
  const QString message =
      isPlaylist ? t().playlists().deleteMessage(run.title()) : t().collections().deleteConfirm(run.title());
  auto asking = showDeleteConfirmation(context(), title, message);
  const bool confirmed = co_await asking;
  if (!self || !confirmed || !shown()) co_return;
  try {
    bool deleted = false;
    if (isPlaylist) {
      deleted = co_await run.client->deletePlaylist(run.ratingKey());
    } else {
      const std::optional<qint64> section = run.metadata()->librarySectionID;
      // A collection without a section id is still deleted by its rating key, with "0" sent in the
      // section's place.
      const QString sectionId = section ? QString::number(*section) : QStringLiteral("0");
      auto deleting = run.client->deleteCollection(sectionId, run.ratingKey());
      deleted = co_await deleting;
    }
    if (!self || !shown()) co_return;
    if (deleted) {
      showSuccessSnackBar(context(), isPlaylist ? t().playlists().deleted() : t().collections().deleted());
      // The list is asked to reload, not the item, because the item no longer exists.
      emit listRefreshRequested();
    } else {
      showErrorSnackBar(context(), isPlaylist ? t().playlists().errorDeleting() : t().collections().deleteFailed());
    }
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to delete ") +
                      (isPlaylist ? t().playlists().playlist() : t().collections().collection()),
                  failureText(e));
    // The playlist notice is a fixed text, while the one for collections includes the description
    // of the failure; the log has the details for both.
    if (self && shown())
      showErrorSnackBar(context(), isPlaylist ? t().playlists().errorDeleting()
                                              : t().collections().deleteFailedWithError(describeCurrentFailure()));
  }
}

QCoro::Task<> MediaContextMenuState::handleDownload(Run run) {
  QPointer<MediaContextMenuState> self(this);
  // A playlist has no metadata and cannot be queued here, so the action ends at once.
  if (!run.metadata()) co_return;
  try {
    const int queued = co_await ItemDownloads::instance().queueDownload(*run.metadata(), run.client);
    if (!self || !shown()) co_return;
    // A queued count of 1 gives the single-download text, and 8 gives the text that names 8
    // episodes.
    showSuccessSnackBar(context(), queued < 2 ? t().downloads().downloadQueued() : t().downloads().episodesQueued(queued));
  } catch (const CellularDownloadBlockedException&) {
    // The cellular block gets its own explanation and is not logged as an error, unlike the
    // failures below.
    if (self && shown()) showErrorSnackBar(context(), t().settings().cellularDownloadBlocked());
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to queue download"), failureText(e));
    if (self && shown()) showErrorSnackBar(context(), t().messages().errorLoading(describeCurrentFailure()));
  }
}

// The one action that runAction starts without looking for a client, so run.client is null here
// and only the global key may be used.
QCoro::Task<> MediaContextMenuState::handleDeleteDownload(Run run) {
  QPointer<MediaContextMenuState> self(this);
  const bool confirmed = co_await showDeleteConfirmation(context(), t().downloads().deleteDownload(),
                                                         t().downloads().deleteConfirm(run.title()));
  if (!self || !confirmed || !shown()) co_return;
  try {
    // The deletion is awaited to its end, so the success notice and the refresh cannot come before
    // the download is gone.
    co_await SmartDeletionHandler::deleteWithProgress(context(), run.globalKey(), ItemDownloads::instance());
    if (!self || !shown()) co_return;
    showSuccessSnackBar(context(), t().downloads().downloadDeleted());
    emit refreshRequested(run.ratingKey());
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to delete download"), failureText(e));
    if (self && shown()) showErrorSnackBar(context(), t().messages().errorLoading(describeCurrentFailure()));
  }
}

// Deletes the item on the server through the client, where handleDeleteDownload removes only the
// local download.
QCoro::Task<> MediaContextMenuState::handleDeleteMediaItem(Run run) {
  QPointer<MediaContextMenuState> self(this);
  const PlexMetadata* m = run.metadata();
  if (!m) co_return;
  QString message = t().mediaMenu().confirmDelete();
  // A show or season takes its episodes with it, so the question gains a second line with that
  // warning.
  if (m->isShow() || m->isSeason()) message += QStringLiteral("\n") + t().mediaMenu().deleteMultipleWarning();
  const bool confirmed = co_await showDeleteConfirmation(context(), t().common().delete_(), message);
  if (!self || !confirmed || !shown()) co_return;
  try {
    const bool deleted = co_await run.client->deleteMediaItem(run.ratingKey());
    if (!self || !shown()) co_return;
    if (deleted) {
      showSuccessSnackBar(context(), t().mediaMenu().mediaDeletedSuccessfully());
      // As in handleDelete, the whole list is reloaded; a refresh by rating key would ask for an
      // item that has just been removed.
      emit listRefreshRequested();
    } else {
      showErrorSnackBar(context(), t().mediaMenu().mediaFailedToDelete());
    }
  } catch (const std::exception& e) {
    appLogger().e(t().mediaMenu().mediaFailedToDelete(), failureText(e));
    // A refusal and an exception show the same text here; what went wrong is found in the log
    // only.
    if (self && shown()) showErrorSnackBar(context(), t().mediaMenu().mediaFailedToDelete());
  }
}
