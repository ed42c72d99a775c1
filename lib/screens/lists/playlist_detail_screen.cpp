/*
 * Keeps the shown list (items_) apart from the server's confirmed list (confirmed_) and a queue of
 * edits. A reorder or removal changes items_ at once, then goes through enqueue, runEdits and
 * send, with one server call out at a time. Success applies the edit to confirmed_; refusal
 * rebuilds items_ from confirmed_ and the edits still waiting. Keys drive a cursor and a move mode
 * whose steps stay local until commitMove queues one edit for them. Changes to items_ are followed
 * by itemsChanged(), which updates the row model and the cursor.
 */
#include "screens/lists/playlist_detail_screen.h"

#include "focus/post_frame.h"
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

#include <QCoro/QCoroSignal>
#include <algorithm>

PlaylistDetailScreenState::PlaylistDetailScreenState(QObject* parent)
    : BaseMediaListDetailScreen(parent), rows_(new PlaylistRowsModel(this)) {}

void PlaylistDetailScreenState::setPlaylist(const PlexPlaylist& playlist) {
  playlist_ = playlist;
  emit mediaItemChanged();
  emit stateChanged();
}

void PlaylistDetailScreenState::setPlaylistValue(const QVariant& value) {
  if (auto playlist = playlistFromVariant(value)) setPlaylist(*playlist);
}

QString PlaylistDetailScreenState::emptyMessage() const { return t().playlists().emptyPlaylist(); }

QCoro::Task<QList<PlexMetadata>> PlaylistDetailScreenState::fetchItems() {
  std::shared_ptr<PlexClient> client = getClientForMediaItem();
  auto fetching = client->getPlaylist(playlist_.ratingKey);
  co_return co_await fetching;
}

QString PlaylistDetailScreenState::getLoadSuccessMessage(int count) const {
  return QStringLiteral("Loaded %1 items for playlist: %2").arg(count).arg(playlist_.title);
}

QList<AppBarButtonConfig> PlaylistDetailScreenState::getAppBarButtons() {
  QList<AppBarButtonConfig> buttons;
  // These conditions must agree with appBarButtonCount(): a regular playlist with items gives 3
  // buttons, an empty smart one gives 0.
  if (hasItems()) {
    buttons.append({0xE037, t().discover().play(), [this] { playItems(); }, {}});
    buttons.append({0xE043, t().common().shuffle(), [this] { shufflePlayItems(); }, {}});
  }
  if (!playlist_.smart)
    buttons.append({0xE92E, t().playlists().delete_(), [this] { startDeletePlaylist(); }, QStringLiteral("red")});
  return buttons;
}

QCoro::Task<> PlaylistDetailScreenState::launchPlayback(std::shared_ptr<PlexClient> client, bool shuffle) {
  // The launcher gets a bare pointer; the client parameter, held in the coroutine frame, keeps the
  // object alive until the launch ends.
  PlayQueueLauncher launcher(noticeContext(), client.get(), playlist_.serverId, playlist_.serverName);
  co_await launcher.launchFromCollectionOrPlaylist(playlist_, shuffle);
}

void PlaylistDetailScreenState::itemsChanged() {
  BaseMediaListDetailScreen::itemsChanged();
  rows_->sync(items_);
  clampCursor();
}

// Brings the cursor back into the list after either has changed: with 3 rows, index 5 becomes 2.
// On an empty list it becomes 0, which names no row, so code using focusedIndex_ still has to
// compare it with the size. cursorChanged goes out even when the index stays, because setCursor
// relies on it to announce a new column.
void PlaylistDetailScreenState::clampCursor() {
  const int last = int(items_.size()) - 1;
  int index = std::clamp(focusedIndex_, 0, std::max(0, last));
  if (movingIndex_) {
    if (last < 0) {
      movingIndex_.reset();
      moveStartIndex_.reset();
      moveStartItems_.reset();
    } else {
      movingIndex_ = std::clamp(*movingIndex_, 0, last);
    }
  }
  if (index != focusedIndex_) focusedIndex_ = index;
  emit cursorChanged();
}

void PlaylistDetailScreenState::setCursor(int index, int column) {
  focusedIndex_ = index;
  focusedColumn_ = column;
  clampCursor();
}

QCoro::Task<> PlaylistDetailScreenState::loadItems() {
  QPointer<PlaylistDetailScreenState> self(this);
  co_await BaseMediaListDetailScreen::loadItems();
  if (!self || !self->mounted() || self->items_.isEmpty()) co_return;
  // The view gets a frame to take in the new rows before it is asked to focus one. The page may go
  // away in that time, so it is tested again inside.
  afterNextFrame(self, [self] {
    if (!self || !self->mounted() || !self->isKeyboardMode()) return;
    self->setAppBarFocused(false);
    self->setCursor(0, 0);
    if (self->playlist_.smart)
      emit self->focusGridItemRequested(0);
    else
      emit self->focusListRequested();
  });
}

void PlaylistDetailScreenState::navigateToGrid() {
  if (!hasItems()) return;
  if (playlist_.smart) return BaseMediaListDetailScreen::navigateToGrid();
  setAppBarFocused(false);
  emit focusListRequested();
}

void PlaylistDetailScreenState::listFocused() { setAppBarFocused(false); }

bool PlaylistDetailScreenState::handleBackNavigation() {
  // Only an unmarked back press during a move is spent here on cancelling it. A press marked by
  // handleListKeyEvent, or one outside a move, goes to the base.
  if (backHandledByContent()) return BaseMediaListDetailScreen::handleBackNavigation();
  if (!isMoving()) return BaseMediaListDetailScreen::handleBackNavigation();
  cancelMoveMode();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Keys of the list.

KeyEventResult PlaylistDetailScreenState::handleListKeyEvent(int key, KeyEventKind kind) {
  // Back comes before the key-down filter and the empty-list test, so it works without rows and
  // handleBackKeyAction sees the other kinds of key event too.
  if (DpadKeyExtension::isBackKey(key)) {
    const KeyEventResult back = handleBackKeyAction(key, kind, [this] {
      if (!isMoving()) {
        handleBackFromContent();
      } else {
        markBackHandledByContent();
        cancelMoveMode();
      }
    });
    if (back != KeyEventResult::ignored) return back;
  }
  if (kind != KeyEventKind::down) return KeyEventResult::ignored;
  const int count = int(items_.size());
  if (count == 0) return KeyEventResult::ignored;

  // In move mode up and down carry the row along, and left and right are ignored. The tests
  // against the first and last row are what keep stepMove inside the list, as it has no bounds
  // check of its own.
  if (movingIndex_) {
    if (DpadKeyExtension::isUpKey(key) && *movingIndex_ > 0) {
      stepMove(-1);
      return KeyEventResult::handled;
    }
    if (DpadKeyExtension::isDownKey(key) && *movingIndex_ < count - 1) {
      stepMove(1);
      return KeyEventResult::handled;
    }
    if (DpadKeyExtension::isSelectKey(key)) {
      commitMove();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  if (DpadKeyExtension::isUpKey(key)) {
    if (focusedIndex_ < 1) {
      navigateToAppBar();
    } else {
      setCursor(focusedIndex_ - 1, 0);
      emit ensureFocusedVisibleRequested();
    }
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isDownKey(key) && focusedIndex_ < count - 1) {
    setCursor(focusedIndex_ + 1, 0);
    emit ensureFocusedVisibleRequested();
    return KeyEventResult::handled;
  }
  // Column 0 is the row itself, 1 the drag handle on its left and 2 the remove button on its
  // right. Left from 2 goes to 0 and then to 1, so the row lies between the two.
  if (DpadKeyExtension::isLeftKey(key) && focusedColumn_ != 1) {
    setCursor(focusedIndex_, focusedColumn_ == 0 ? 1 : 0);
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isRightKey(key) && focusedColumn_ != 2) {
    setCursor(focusedIndex_, focusedColumn_ == 0 ? 2 : 0);
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isSelectKey(key)) {
    if (focusedColumn_ == 0) playFromItem(focusedIndex_);
    else if (focusedColumn_ == 1) enterMoveMode();
    else removeItem(focusedIndex_);
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

bool PlaylistDetailScreenState::listKey(QObject* event, bool released) {
  if (!event) return false;
  const int key = event->property("key").toInt();
  const bool handled = handleListKeyEvent(key, keyEventKind(event, released)) == KeyEventResult::handled;
  // The answer is written back to the event because a key left unaccepted travels on to the next
  // handler.
  event->setProperty("accepted", handled);
  return handled;
}

void PlaylistDetailScreenState::enterMoveMode() {
  // The three move fields are set together here and must be cleared together, since cancelMoveMode
  // and commitMove read the start values without testing them. Keeping the whole list costs
  // little: QList shares its data until stepMove changes items_.
  if (playlist_.smart || focusedIndex_ >= items_.size()) return;
  movingIndex_ = focusedIndex_;
  moveStartIndex_ = focusedIndex_;
  moveStartItems_ = items_;
  emit cursorChanged();
}

// Moves the row one place in the shown list only; the server hears nothing until commitMove. Both
// indexes are updated before itemsChanged(), which announces the cursor through clampCursor().
void PlaylistDetailScreenState::stepMove(int delta) {
  const int from = *movingIndex_;
  items_.move(from, from + delta);
  movingIndex_ = from + delta;
  focusedIndex_ = *movingIndex_;
  itemsChanged();
  emit ensureFocusedVisibleRequested();
}

bool PlaylistDetailScreenState::cancelMoveMode() {
  if (!movingIndex_) return false;
  // The start values are copied out before the resets destroy them. The move has to be off before
  // itemsChanged() runs, or cursorChanged would report it as still going on.
  QList<PlexMetadata> restored = *moveStartItems_;
  const int start = *moveStartIndex_;
  movingIndex_.reset();
  moveStartIndex_.reset();
  moveStartItems_.reset();
  focusedIndex_ = start;
  items_ = std::move(restored);
  itemsChanged();
  return true;
}

// The row already stands at its new place in items_, so the entry to follow is simply the one
// above it: a row carried from 4 to 1 is stored as following items_[0]. Needs move mode to be on.
void PlaylistDetailScreenState::commitMove() {
  const int from = *moveStartIndex_;
  const int to = *movingIndex_;
  movingIndex_.reset();
  moveStartIndex_.reset();
  moveStartItems_.reset();
  setCursor(to, 0);

  const PlexMetadata item = items_[to];
  auto refuse = [&](const QString& log) {
    appLogger().e(log);
    if (!mounted()) return;
    showErrorSnackBar(noticeContext(), t().playlists().errorReordering());
    // No edit has been queued for this move yet, so replayed() gives the order without it.
    items_ = replayed();
    focusedIndex_ = from;
    itemsChanged();
  };
  if (!item.playlistItemID) return refuse(QStringLiteral("Cannot persist move: item missing playlistItemID"));
  bool missing = false;
  const qint64 afterId = predecessorIdAt(to, &missing);
  if (missing) return refuse(QStringLiteral("Cannot persist move: after item missing playlistItemID"));
  appLogger().d(QStringLiteral("Persisting move from %1 to %2 (after ID: %3)").arg(from).arg(to).arg(afterId));
  enqueue({Edit::Kind::move, item, *item.playlistItemID, from, afterId});
}

// ---------------------------------------------------------------------------------------------
// Changes and their serialised server calls.

int PlaylistDetailScreenState::indexOfId(qint64 playlistItemId) const {
  // An entry without an id is passed over, as an empty optional equals no number.
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i].playlistItemID == playlistItemId) return i;
  return -1;
}

// 0 means first place, with nothing above. The missing flag tells that apart from a row above that
// has no id, where 0 is returned as well.
qint64 PlaylistDetailScreenState::predecessorIdAt(int index, bool* missing) const {
  *missing = false;
  if (index <= 0) return 0;
  const std::optional<qint64> id = items_[index - 1].playlistItemID;
  if (!id) *missing = true;
  return id.value_or(0);
}

void PlaylistDetailScreenState::onReorder(int oldIndex, int newIndex) {
  if (playlist_.smart || oldIndex < 0 || oldIndex >= items_.size()) return;
  // The insertion point is counted with the row still in the list, so a downward target shrinks by
  // one. Row 1 dropped at point 4 ends at 3; dropped at point 2 it ends at 1, which is no move.
  if (oldIndex < newIndex) newIndex -= 1;
  newIndex = std::clamp(newIndex, 0, int(items_.size()) - 1);
  if (oldIndex == newIndex) return;
  const PlexMetadata item = items_[oldIndex];
  auto refuse = [&](const QString& log) {
    appLogger().e(log);
    if (mounted()) showErrorSnackBar(noticeContext(), t().playlists().errorReordering());
  };
  // The id checks come before items_ is touched, so a refusal has nothing to put back.
  if (!item.playlistItemID) return refuse(QStringLiteral("Cannot reorder: item missing playlistItemID"));
  qint64 afterId = 0;
  if (newIndex > 0) {
    // items_ still has the old order here. Going from 3 up to 1, the row will follow items_[0];
    // going from 1 down to 3, it will follow items_[3], which slides up to 2.
    const PlexMetadata& after = newIndex < oldIndex ? items_[newIndex - 1] : items_[newIndex];
    if (!after.playlistItemID) return refuse(QStringLiteral("Cannot reorder: after item missing playlistItemID"));
    afterId = *after.playlistItemID;
  }
  appLogger().d(QStringLiteral("Reordering item from %1 to %2 (after ID: %3)").arg(oldIndex).arg(newIndex).arg(afterId));
  items_.move(oldIndex, newIndex);
  itemsChanged();
  // The stored afterId serves replayed(); send() looks up the predecessor again when the call goes
  // out.
  enqueue({Edit::Kind::move, item, *item.playlistItemID, oldIndex, afterId});
}

void PlaylistDetailScreenState::removeItem(int index) {
  if (playlist_.smart || index < 0 || index >= items_.size()) return;
  // A copy, because the entry leaves items_ before the edit is queued.
  const PlexMetadata item = items_[index];
  if (!item.playlistItemID) {
    appLogger().e(QStringLiteral("Cannot remove: item missing playlistItemID"));
    if (mounted()) showErrorSnackBar(noticeContext(), t().playlists().errorRemoving());
    return;
  }
  appLogger().d(QStringLiteral("Removing item %1 (playlistItemID: %2) from playlist")
                    .arg(item.title)
                    .arg(*item.playlistItemID));
  items_.removeAt(index);
  itemsChanged();
  enqueue({Edit::Kind::remove, item, *item.playlistItemID, index, 0});
}

// A fresh load becomes the confirmed list and the waiting edits are laid over it, so a reload
// during a removal does not bring the row back on screen.
void PlaylistDetailScreenState::setItems(QList<PlexMetadata> items) {
  confirmed_ = std::move(items);
  BaseMediaListDetailScreen::setItems(replayed());
}

// Finds entries by id, so it works on a list whose rows have shifted. For A B C D with D to follow
// A: taking D out leaves A B C, A is at 0, the target is 1 and the result is A D B C. Had A gone,
// D would use its fromIndex 3, clamped to the remaining length 2.
void PlaylistDetailScreenState::apply(QList<PlexMetadata>& list, const Edit& edit) {
  int at = -1;
  for (int i = 0; i < list.size(); ++i)
    if (list[i].playlistItemID == edit.playlistItemId) at = i;
  if (at < 0) return;  // not listed (any more)
  const PlexMetadata item = list.takeAt(at);
  if (edit.kind == Edit::Kind::remove) return;
  int target = 0;
  if (edit.afterId != 0) {
    target = -1;
    for (int i = 0; i < list.size(); ++i)
      if (list[i].playlistItemID == edit.afterId) target = i + 1;
    if (target < 0) target = edit.fromIndex;
  }
  list.insert(std::clamp(target, 0, int(list.size())), item);
}

QList<PlexMetadata> PlaylistDetailScreenState::replayed() const {
  QList<PlexMetadata> list = confirmed_;
  // The order matters: a later edit may be placed behind an entry that an earlier one moved.
  for (const Edit& edit : edits_) apply(list, edit);
  return list;
}

void PlaylistDetailScreenState::enqueue(Edit edit) {
  edits_.append(std::move(edit));
  emit editsChanged();
  // One loop at a time keeps the calls in order. runEdits sets editRunning_ before its first wait,
  // and a loop already going picks up the appended edit by itself.
  if (!editRunning_) startDetached(runEdits(), QStringLiteral("Playlist change failed"));
}

QCoro::Task<> PlaylistDetailScreenState::runEdits() {
  QPointer<PlaylistDetailScreenState> self(this);
  editRunning_ = true;
  while (self && !self->edits_.isEmpty()) {
    // Copied, as edits_ can grow during the wait. The edit stays at the head of the queue
    // meanwhile, so replayed() still counts it.
    Edit edit = self->edits_.first();
    qint64 sentAfter = edit.afterId;
    const bool done = co_await self->send(edit, &sentAfter);
    if (!self) co_return;
    // Has to happen before undo(), which replays edits_ and must not find the refused change
    // there.
    self->edits_.removeFirst();
    if (done) {
      // confirmed_ follows the position that was really sent, which can differ from the one noted
      // when the edit was made.
      edit.afterId = sentAfter;
      apply(self->confirmed_, edit);
    } else if (self->mounted()) {
      self->undo(edit);
    }
    emit self->editsChanged();
  }
  if (!self) co_return;
  // Lowered before the signal, so an edit made by a listener of editsIdle starts a new loop.
  editRunning_ = false;
  emit editsIdle();
}

QCoro::Task<> PlaylistDetailScreenState::editsSettled() {
  // Both tests are needed: the queue is empty shortly before the loop ends, and with no loop going
  // editsIdle would not come and the wait would not finish.
  if (pendingEdits() == 0 && !editRunning_) co_return;
  co_await qCoro(this, &PlaylistDetailScreenState::editsIdle);
}

// sentAfter points into the frame of runEdits, which waits for this task and so outlives it. An
// exception is logged and leaves done false, which makes it a refusal like a plain false answer.
QCoro::Task<bool> PlaylistDetailScreenState::send(Edit edit, qint64* sentAfter) {
  QPointer<PlaylistDetailScreenState> self(this);
  const bool isMove = edit.kind == Edit::Kind::move;
  bool done = false;
  try {
    std::shared_ptr<PlexClient> client = getClientForMediaItem();
    if (isMove) {
      // Behind the entry it follows now, after the changes made before this one.
      const int at = indexOfId(edit.playlistItemId);
      if (at < 0) co_return true;  // gone meanwhile: nothing to move
      bool missing = false;
      *sentAfter = predecessorIdAt(at, &missing);
      // Thrown so that it ends in the same catch as a failed call.
      if (missing) throw std::runtime_error("after item missing playlistItemID");
      auto moving = client->movePlaylistItem(playlist_.ratingKey, edit.playlistItemId, *sentAfter);
      done = co_await moving;
    } else {
      auto removing = client->removeFromPlaylist(playlist_.ratingKey, QString::number(edit.playlistItemId));
      done = co_await removing;
    }
  } catch (...) {
    appLogger().e(isMove ? QStringLiteral("Failed to reorder playlist item") : QStringLiteral("Failed to remove playlist item"),
                  currentFailureText());
  }
  // Without a page there is nowhere to show a notice, but the result still goes back.
  if (!self || !self->mounted()) co_return done;
  if (done) {
    if (!isMove) showSuccessSnackBar(noticeContext(), t().playlists().itemRemoved());
    co_return true;
  }
  appLogger().e(isMove ? QStringLiteral("Failed to persist move, reverting UI")
                       : QStringLiteral("Failed to remove playlist item, reverting UI"));
  showErrorSnackBar(noticeContext(), isMove ? t().playlists().errorReordering() : t().playlists().errorRemoving());
  co_return false;
}

// Example: the server has A B C, C was moved to the front and B then removed, so C A is shown. If
// the move is refused, the removal is replayed on A B C, giving A C, and a cursor on C goes from
// row 0 to 1.
void PlaylistDetailScreenState::undo(const Edit& refused) {
  // A move in progress is built on the list being replaced: it ends without a change.
  movingIndex_.reset();
  moveStartIndex_.reset();
  moveStartItems_.reset();
  // Noted by id before items_ is replaced. The -1 stands for no id; when the lookup finds nothing,
  // the row number stays and itemsChanged() clamps it.
  const qint64 cursorId = focusedIndex_ < items_.size() ? items_[focusedIndex_].playlistItemID.value_or(-1) : -1;
  items_ = replayed();
  // The cursor follows a refused move, else stays on its entry (or its row).
  const int follow = indexOfId(refused.kind == Edit::Kind::move && cursorId == refused.playlistItemId
                                   ? refused.playlistItemId
                                   : cursorId);
  if (follow >= 0) focusedIndex_ = follow;
  itemsChanged();
}

// ---------------------------------------------------------------------------------------------

void PlaylistDetailScreenState::playFromItem(int index) {
  if (items_.isEmpty() || index < 0 || index >= items_.size()) return;
  const PlexMetadata item = items_[index];
  // The page and the item are parameters and not captures: parameters are kept in the coroutine
  // frame, while captures would die with this temporary lambda at the first wait.
  startDetached(
      [](QPointer<PlaylistDetailScreenState> self, PlexMetadata item) -> QCoro::Task<> {
        std::shared_ptr<PlexClient> client;
        try {
          client = self->getClientForMediaItem();
        } catch (...) {
          showErrorSnackBar(self->noticeContext(), describeFailure(std::current_exception(), QStringLiteral("playlist")));
          co_return;
        }
        PlayQueueLauncher launcher(self->noticeContext(), client.get(), self->playlist_.serverId,
                                   self->playlist_.serverName);
        co_await launcher.launchFromPlaylistItem(self->playlist_, item);
      }(this, item),
      QStringLiteral("Failed to play playlist item"));
}

void PlaylistDetailScreenState::startDeletePlaylist() {
  startDetached(deletePlaylist(), QStringLiteral("Failed to delete playlist"));
}

QCoro::Task<> PlaylistDetailScreenState::deletePlaylist() {
  QPointer<PlaylistDetailScreenState> self(this);
  auto asking = showDeleteConfirmation(noticeContext(), t().playlists().deleteConfirm(),
                                       t().playlists().deleteMessage(playlist_.title));
  const bool confirmed = co_await asking;
  // The page may have closed while the question was open, so it is tested before its members are
  // used.
  if (!confirmed || !self || !self->mounted()) co_return;
  bool deleted = false;
  try {
    std::shared_ptr<PlexClient> client = getClientForMediaItem();
    auto deleting = client->deletePlaylist(playlist_.ratingKey);
    deleted = co_await deleting;
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to delete playlist"), currentFailureText());
  }
  if (!self || !self->mounted()) co_return;
  if (deleted) {
    showSuccessSnackBar(noticeContext(), t().playlists().deleted());
    closePage();
  } else {
    showErrorSnackBar(noticeContext(), t().playlists().errorDeleting());
  }
}

// Rows count as kRowExtent (114) high. With offset 0 and a viewport of 600, row 4 starts at 456,
// within 600 - 114 = 486, and needs no scrolling. Row 5 starts at 570, so the target is 570 - 150
// = 420, a quarter of the viewport above it, or maxOffset if that is less. A negative maxOffset is
// raised to 0 because clamp needs ordered bounds.
std::optional<double> PlaylistDetailScreenState::scrollTargetFor(int index, double offset, double viewport,
                                                                 double maxOffset) {
  const double top = index * kRowExtent;
  if (top >= offset && top <= offset + viewport - kRowExtent) return std::nullopt;
  return std::clamp(top - 0.25 * viewport, 0.0, std::max(0.0, maxOffset));
}
