#pragma once
// The playlist page's logic (PlaylistDetailScreen.qml). A regular playlist is a list of rows
// with a keyboard cursor (row, drag handle, remove button) and a move mode; reorders and
// removals show at once and go to the server one after another in the order they were made,
// each move sent with the entry's predecessor as shown when it goes out. Changes are kept by
// the entries' playlistItemIDs: a refused change is undone by showing the server's confirmed
// list with the other waiting changes applied again, so overlapping edits never move the wrong
// entry or a row past the end. A smart playlist is a read-only grid.
#include "models/plex_playlist.h"
#include "screens/lists/list_detail_base.h"
#include "screens/lists/playlist_rows_model.h"

#include <QList>

class PlaylistDetailScreenState : public BaseMediaListDetailScreen {
  Q_OBJECT
  QML_ELEMENT
  // The playlist (PlexPlaylist), as the route hands it over.
  Q_PROPERTY(QVariant playlist READ playlistValue WRITE setPlaylistValue NOTIFY mediaItemChanged)
  Q_PROPERTY(bool smart READ smart NOTIFY mediaItemChanged)
  Q_PROPERTY(PlaylistRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY cursorChanged)
  Q_PROPERTY(int focusedColumn READ focusedColumn NOTIFY cursorChanged)
  // -1 outside move mode.
  Q_PROPERTY(int movingIndex READ movingIndexOrNone NOTIFY cursorChanged)
  Q_PROPERTY(bool isMoving READ isMoving NOTIFY cursorChanged)
  Q_PROPERTY(int pendingEdits READ pendingEdits NOTIFY editsChanged)

 public:
  static constexpr double kRowExtent = 114;

  explicit PlaylistDetailScreenState(QObject* parent = nullptr);

  const PlexPlaylist& playlist() const { return playlist_; }
  void setPlaylist(const PlexPlaylist& playlist);
  QVariant playlistValue() const { return QVariant::fromValue(playlist_); }
  void setPlaylistValue(const QVariant& value);
  bool smart() const { return playlist_.smart; }
  PlaylistRowsModel* rows() const { return rows_; }
  int focusedIndex() const { return focusedIndex_; }
  int focusedColumn() const { return focusedColumn_; }
  std::optional<int> movingIndex() const { return movingIndex_; }
  int movingIndexOrNone() const { return movingIndex_.value_or(-1); }
  bool isMoving() const { return movingIndex_.has_value(); }
  int pendingEdits() const { return int(edits_.size()); }

  QString title() const override { return playlist_.title; }
  std::optional<QString> serverIdOfMediaItem() const override { return playlist_.serverId; }
  std::optional<QString> serverNameOfMediaItem() const override { return playlist_.serverName; }
  QString emptyMessage() const override;
  int emptyIcon() const override { return 0xE05F; }
  QCoro::Task<QList<PlexMetadata>> fetchItems() override;
  QString getLoadSuccessMessage(int count) const override;
  QList<AppBarButtonConfig> getAppBarButtons() override;
  int appBarButtonCount() const override { return (hasItems() ? 2 : 0) + (playlist_.smart ? 0 : 1); }
  QCoro::Task<> loadItems() override;
  void navigateToGrid() override;
  bool handleBackNavigation() override;

  // --- The list's keys (the focus view around the whole page hands them over).
  KeyEventResult handleListKeyEvent(int key, KeyEventKind kind);
  Q_INVOKABLE bool listKey(QObject* event, bool released);
  // The list took focus.
  Q_INVOKABLE void listFocused();
  // Leaves move mode restoring the order from before it; whether it was on.
  bool cancelMoveMode();

  // --- Changes.
  // A pointer drag: `newIndex` is the insertion point before the row is taken out.
  Q_INVOKABLE void onReorder(int oldIndex, int newIndex);
  Q_INVOKABLE void removeItem(int index);
  Q_INVOKABLE void playFromItem(int index);
  Q_INVOKABLE void startDeletePlaylist();
  QCoro::Task<> deletePlaylist();
  // Resolves when every change made so far has had its server answer.
  QCoro::Task<> editsSettled();

  // Where to scroll so row `index` is comfortably visible, or nothing when it is.
  static std::optional<double> scrollTargetFor(int index, double offset, double viewport, double maxOffset);
  // The same for the view: -1 when the row is visible.
  Q_INVOKABLE double scrollTarget(int index, double offset, double viewport, double maxOffset) const {
    return scrollTargetFor(index, offset, viewport, maxOffset).value_or(-1);
  }

 signals:
  void cursorChanged();
  void editsChanged();
  void editsIdle();
  // The view focuses the list, and scrolls the cursor's row into view after the frame.
  void focusListRequested();
  void ensureFocusedVisibleRequested();

 protected:
  QCoro::Task<> launchPlayback(std::shared_ptr<PlexClient> client, bool shuffle) override;

 private:
  // A change waiting for the server: remove the entry, or put it behind `afterId` (0: first).
  struct Edit {
    enum class Kind { move, remove } kind;
    PlexMetadata item;
    qint64 playlistItemId = 0;
    // Its row when the change was made (where it goes when the entry it follows is gone).
    int fromIndex = 0;
    qint64 afterId = 0;
  };

  void setItems(QList<PlexMetadata> items) override;
  void itemsChanged() override;
  void setCursor(int index, int column);
  void clampCursor();
  void enterMoveMode();
  void commitMove();
  void stepMove(int delta);
  int indexOfId(qint64 playlistItemId) const;
  qint64 predecessorIdAt(int index, bool* missing) const;
  static void apply(QList<PlexMetadata>& list, const Edit& edit);
  // The server's list as last confirmed, with every change still waiting applied.
  QList<PlexMetadata> replayed() const;
  void enqueue(Edit edit);
  QCoro::Task<> runEdits();
  // Whether the server took the change; `sentAfter` is the position it was sent with.
  QCoro::Task<bool> send(Edit edit, qint64* sentAfter);
  // After a refused change: the list is the confirmed one with the other waiting changes.
  void undo(const Edit& refused);

  PlexPlaylist playlist_;
  PlaylistRowsModel* rows_;
  int focusedIndex_ = 0;
  int focusedColumn_ = 0;
  std::optional<int> movingIndex_;
  std::optional<int> moveStartIndex_;
  std::optional<QList<PlexMetadata>> moveStartItems_;
  // What the server holds as far as its answers tell; the shown list is this plus edits_.
  QList<PlexMetadata> confirmed_;
  // Changes not yet answered, in the order they were made; the first is out when running.
  QList<Edit> edits_;
  bool editRunning_ = false;
};
