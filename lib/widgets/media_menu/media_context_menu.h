#pragma once
// The action menu of one item or playlist, placed once by a view that shows items (a row of
// cards, a grid, a list) and opened for the item the user asks about: by long press, secondary
// click, a held select or the menu key. It offers the entries that fit the item and where it
// is shown, runs the chosen action (marks, removals, pages of related items, file facts,
// downloads, adding to playlists and collections, deleting), reports through notices and
// tells its view what changed. MediaContextMenu.qml draws the panel, the pickers and the
// sheets this state asks for.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "main/app_navigator.h"
#include "widgets/media_navigation.h"

class PlexClient;
class ItemDownloads;
struct PlexFileInfo;

class MediaContextMenuState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The view the menu belongs to (its notices, its window, whether it is still shown).
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(bool isInContinueWatching MEMBER isInContinueWatching_ NOTIFY placeChanged)
  Q_PROPERTY(QString collectionId MEMBER collectionId_ NOTIFY placeChanged)
  // Set from the request until the chosen action has finished: taps on the item do nothing.
  Q_PROPERTY(bool isMenuOpen READ isMenuOpen NOTIFY stateChanged)
  // The panel the view shows while popupOpen: its entries, box (at the narrowest width; the
  // view asks panelRect with its widest label) and first-entry focus.
  Q_PROPERTY(bool popupOpen READ popupOpen NOTIFY stateChanged)
  Q_PROPERTY(QVariantList popupEntries READ popupEntries NOTIFY stateChanged)
  Q_PROPERTY(QRectF popupRect READ popupRect NOTIFY stateChanged)
  Q_PROPERTY(bool focusFirstItem READ focusFirstItem NOTIFY stateChanged)
  // A picker the view shows while pickerOpen: its title and rows ({key, title, subtitle, icon,
  // enabled}); the first row creates a new one.
  Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY stateChanged)
  Q_PROPERTY(QString pickerTitle READ pickerTitle NOTIFY stateChanged)
  Q_PROPERTY(QVariantList pickerRows READ pickerRows NOTIFY stateChanged)
  // The file facts sheet while fileInfoOpen: its title and sections (see fileInfoSections).
  Q_PROPERTY(bool fileInfoOpen READ fileInfoOpen NOTIFY stateChanged)
  Q_PROPERTY(QString fileInfoTitle READ fileInfoTitle NOTIFY stateChanged)
  Q_PROPERTY(QVariantList fileInfoSections READ fileInfoSections NOTIFY stateChanged)

 public:
  static constexpr const char* kCreateNew = "_create_new";

  explicit MediaContextMenuState(QObject* parent = nullptr);
  ~MediaContextMenuState() override;

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  bool isMenuOpen() const { return isMenuOpen_; }
  bool popupOpen() const { return popupOpen_; }
  QVariantList popupEntries() const { return popupEntries_; }
  QRectF popupRect() const { return popupRect_; }
  bool focusFirstItem() const { return focusFirstItem_; }
  bool pickerOpen() const { return pickerOpen_; }
  QString pickerTitle() const { return pickerTitle_; }
  QVariantList pickerRows() const { return pickerRows_; }
  bool fileInfoOpen() const { return fileInfoOpen_; }
  QString fileInfoTitle() const { return fileInfoTitle_; }
  QVariantList fileInfoSections() const { return fileInfoSections_; }

  void setPlace(bool isInContinueWatching, std::optional<QString> collectionId);

  // Remembers where the pointer went down (window coordinates), the anchor of the next menu.
  Q_INVOKABLE void storeTapPosition(qreal x, qreal y);
  // The open panel's box when its widest entry needs `contentWidth`.
  Q_INVOKABLE QRectF panelRect(qreal contentWidth) const;
  // Opens the menu for row `index` of a MediaItemModel; `anchor` is the card (its centre is the
  // anchor when `byKeyboard`, which also focuses the first entry).
  Q_INVOKABLE void showForModel(QObject* model, int index, QQuickItem* anchor, bool byKeyboard);
  // The same for an item held in a QVariant (PlexMetadata or PlexPlaylist).
  Q_INVOKABLE void show(const QVariant& item, QQuickItem* anchor, bool byKeyboard);
  // The view's answers: an entry chosen (empty: dismissed), a picker row chosen (empty:
  // cancelled), the file sheet closed.
  Q_INVOKABLE void choose(const QString& id);
  Q_INVOKABLE void choosePickerRow(const QString& key);
  Q_INVOKABLE void closeFileInfo();

  // The whole run of one menu: completes when the chosen action has finished.
  QCoro::Task<> showContextMenu(MediaNavigationItem item, QQuickItem* anchor, bool byKeyboard);
  // Runs the action of an entry id for `item` as if it had been chosen.
  QCoro::Task<> runAction(QString id, MediaNavigationItem item);

  // Tests: whether the application is offline (the root's holder by default).
  void setOfflineCheck(std::function<bool()> check) { offlineCheck_ = std::move(check); }

 signals:
  void viewChanged();
  void placeChanged();
  void stateChanged();
  // The item itself changed (watch state, download, a related page closed).
  void refreshRequested(const QString& ratingKey);
  // The item left or changed the list around it.
  void listRefreshRequested();
  void removedFromContinueWatching();
  // Internal: the answers the running menu waits for.
  void entryChosen(const QString& id);
  void pickerRowChosen(const QString& key);
  void fileInfoClosed();

 private:
  struct Run;
  bool shown() const;
  std::shared_ptr<PlexClient> clientFor(const MediaNavigationItem& item) const;
  bool isOffline() const;
  QObject* context() const;
  void setOpen(bool open);

  QCoro::Task<QString> askEntry(QList<struct MediaMenuEntry> entries, QPointF anchor, bool focusFirst);
  QCoro::Task<QString> askPicker(QString title, QVariantList rows);
  QCoro::Task<> showFileInfoSheet(PlexFileInfo info, QString title);

  QCoro::Task<> markWatched(Run run, bool watched);
  QCoro::Task<> executeAction(Run run, QCoro::Task<> call, QString successText);
  QCoro::Task<> removeFromContinueWatching(Run run);
  QCoro::Task<> handleRemoveFromCollection(Run run);
  QCoro::Task<> navigateToRelated(Run run, bool series);
  QCoro::Task<> showFileInfo(Run run);
  QCoro::Task<> showAddToSubmenu(Run run);
  QCoro::Task<> showAddToPlaylistDialog(Run run);
  QCoro::Task<> showAddToCollectionDialog(Run run);
  QCoro::Task<std::optional<qint64>> sectionIdFor(Run run);
  QCoro::Task<> handleDelete(Run run);
  QCoro::Task<> handleDownload(Run run);
  QCoro::Task<> handleDeleteDownload(Run run);
  QCoro::Task<> handleDeleteMediaItem(Run run);

  QPointer<QQuickItem> view_;
  PageMount mount_;
  bool isInContinueWatching_ = false;
  QString collectionId_;
  bool isMenuOpen_ = false;
  std::optional<QPointF> tapPosition_;
  bool openedByKeyboard_ = false;
  bool popupOpen_ = false;
  QVariantList popupEntries_;
  QRectF popupRect_;
  QPointF popupAnchor_;
  QSizeF popupScreen_;
  int popupCount_ = 0;
  bool focusFirstItem_ = false;
  bool pickerOpen_ = false;
  QString pickerTitle_;
  QVariantList pickerRows_;
  bool fileInfoOpen_ = false;
  QString fileInfoTitle_;
  QVariantList fileInfoSections_;
  std::function<bool()> offlineCheck_;
};
