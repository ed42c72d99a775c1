#pragma once
// The logic shared by the collection and the playlist page: the list's items and their load
// state, the state the body shows, play and shuffle of the whole list, the replacement of one
// changed item, and the keyboard focus between the app-bar buttons and the items. A page fills
// in what it fetches, its texts and its buttons; the view lays out and forwards its keys.
#include "focus/back_key.h"
#include "mixins/item_updatable.h"
#include "mixins/screen_capabilities.h"
#include "models/plex_metadata.h"
#include "widgets/media_item_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class MultiServerProvider;
class PlexClient;

// One app-bar button; `action` runs on select or click. `color` empty: the theme's icon colour.
struct AppBarButtonConfig {
  int icon = 0;
  QString tooltip;
  std::function<void()> onPressed;
  QString color;
};

class BaseMediaListDetailScreen : public QObject, public Refreshable, public ItemUpdatable {
  Q_OBJECT
  Q_INTERFACES(Refreshable ItemUpdatable)
  // The page item: notices, dialogs and closing the page go through it.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(MediaItemModel* model READ model CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY mediaItemChanged)
  Q_PROPERTY(QString serverId READ serverId NOTIFY mediaItemChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
  Q_PROPERTY(bool hasItems READ hasItems NOTIFY stateChanged)
  Q_PROPERTY(int itemCount READ itemCount NOTIFY stateChanged)
  // What stands between the app bar and the items: "error", "loading", "empty" or "".
  Q_PROPERTY(QString stateSliver READ stateSliver NOTIFY stateChanged)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY mediaItemChanged)
  Q_PROPERTY(int emptyIcon READ emptyIcon CONSTANT)
  // {icon, tooltip, color} per button, left to right.
  Q_PROPERTY(QVariantList appBarButtons READ appBarButtonsForView NOTIFY stateChanged)
  Q_PROPERTY(bool isAppBarFocused READ isAppBarFocused NOTIFY focusStateChanged)
  Q_PROPERTY(int focusedAppBarButton READ focusedAppBarButton NOTIFY focusStateChanged)
  Q_PROPERTY(int lastFocusedGridIndex READ lastFocusedGridIndex NOTIFY focusStateChanged)

 public:
  explicit BaseMediaListDetailScreen(QObject* parent = nullptr);
  ~BaseMediaListDetailScreen() override;

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  MediaItemModel* model() const { return model_; }
  // The servers the page asks; the root's unless set.
  void setServers(MultiServerProvider* servers);
  MultiServerProvider* servers() const;

  const QList<PlexMetadata>& items() const { return items_; }
  bool isLoading() const { return isLoading_; }
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  bool hasErrorMessage() const { return errorMessage_.has_value(); }
  bool hasItems() const { return !items_.isEmpty(); }
  int itemCount() const { return int(items_.size()); }
  QString stateSliver() const;
  QVariantList appBarButtonsForView() const;
  bool isAppBarFocused() const { return isAppBarFocused_; }
  int focusedAppBarButton() const { return focusedAppBarButton_; }
  int lastFocusedGridIndex() const { return lastFocusedGridIndex_; }
  bool backHandledByContent() const { return backHandledByContent_; }

  // --- What a page fills in.
  virtual QString title() const = 0;
  virtual std::optional<QString> serverIdOfMediaItem() const = 0;
  virtual std::optional<QString> serverNameOfMediaItem() const = 0;
  virtual QString emptyMessage() const = 0;
  virtual int emptyIcon() const { return 0; }
  virtual QCoro::Task<QList<PlexMetadata>> fetchItems() = 0;
  virtual QString getLoadSuccessMessage(int count) const = 0;
  virtual QString getLoadErrorMessage(const QString& error) const;
  virtual QList<AppBarButtonConfig> getAppBarButtons() = 0;
  virtual int appBarButtonCount() const = 0;
  QString serverId() const { return serverIdOfMediaItem().value_or(QString()); }

  // --- Loading (also the retry of the error state).
  Q_INVOKABLE void reload() { startLoad(); }
  void refresh() override { startLoad(); }
  virtual QCoro::Task<> loadItems();

  // --- Play and shuffle of the whole list through a server play queue.
  Q_INVOKABLE void playItems();
  Q_INVOKABLE void shufflePlayItems();
  QCoro::Task<> playWithShuffle(bool shuffle);

  // --- One changed item: fetched again from the list's server (ItemUpdatable::updateItem)
  // and put in place of the old one.
  Q_INVOKABLE void refreshItem(const QString& ratingKey);
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override;

  // The client of the list's server: its own, else the first online one; fails with
  // "No client available" when there is none.
  std::shared_ptr<PlexClient> getClientForMediaItem() const;

  // --- Focus and keys. Keys come from the view with their kind (down, repeat, up).
  KeyEventResult handleAppBarKeyEvent(int key, KeyEventKind kind);
  Q_INVOKABLE bool appBarKey(QObject* event, bool released);
  Q_INVOKABLE void pressAppBarButton(int index);
  Q_INVOKABLE void navigateToAppBar();
  Q_INVOKABLE virtual void navigateToGrid();
  Q_INVOKABLE void handleBackFromContent();
  // Whether a pop request may close the page.
  virtual bool handleBackNavigation();
  // The page-level back rule: the view's pop handler.
  Q_INVOKABLE void onPopRequested();
  Q_INVOKABLE void trackGridItemFocus(int index, bool focused);
  // The app bar took focus by pointer or from the view: keep the key cursor on that button.
  Q_INVOKABLE void setAppBarFocused(bool focused);
  void autoFocusFirstItemAfterLoad();

  // Closing the page (the view pops its route with `result`).
  void closePage(const QVariant& result = {});

 signals:
  void viewChanged();
  void mediaItemChanged();
  void stateChanged();
  void focusStateChanged();
  // The view moves focus: to app-bar button `index`, to grid item `index`, scrolls to the top.
  void focusAppBarButtonRequested(int index);
  void focusGridItemRequested(int index);
  void scrollToTopRequested();
  void closeRequested(const QVariant& result);

 protected:
  // Whether the page is still shown (state changes and notices after a wait check it).
  bool mounted() const;
  // What notices and dialogs are shown over: the view, or this state without one.
  QObject* noticeContext() { return view_ ? static_cast<QObject*>(view_) : this; }
  virtual void setItems(QList<PlexMetadata> items);
  virtual void itemsChanged();
  void setLoadState(bool loading, std::optional<QString> error);
  void setAppBarFocus(bool focused, int button);
  void startLoad();
  void focusAppBarButton(int index);
  void markBackHandledByContent() { backHandledByContent_ = true; }
  virtual bool isKeyboardMode() const;
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override;
  // The list's own record for the play queue launcher.
  virtual QCoro::Task<> launchPlayback(std::shared_ptr<PlexClient> client, bool shuffle) = 0;

  QList<PlexMetadata> items_;

 private:
  QPointer<QQuickItem> view_;
  QPointer<MultiServerProvider> servers_;
  MediaItemModel* model_;
  bool isLoading_ = false;
  std::optional<QString> errorMessage_;
  bool isAppBarFocused_ = false;
  int focusedAppBarButton_ = 0;
  bool backHandledByContent_ = false;
  int lastFocusedGridIndex_ = -1;
  bool removed_ = false;
  bool hadView_ = false;
};

// Runs a task without waiting for it; its failures are logged.
void startDetached(QCoro::Task<> task, const QString& what);
