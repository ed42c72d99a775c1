/*
 * Keeps a list page's items, load state and key focus, and tells the view about changes by
 * signals. startLoad detaches loadItems, which awaits the page's own fetchItems and passes the
 * result through setItems and itemsChanged to the model. The page can go away during a wait, so
 * loadItems and the delayed focus callback check a QPointer and mounted() before they touch it.
 * Focus itself is moved by the view on request; the fields here remember the button cursor and the
 * last grid cell.
 */
#include "screens/lists/list_detail_base.h"

#include "focus/input_mode_tracker.h"
#include "focus/post_frame.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QKeyEvent>
#include <algorithm>

// The task and its label are parameters of the inner coroutine, not captures: parameters live in
// its frame, while captures would die with the temporary lambda at the first suspension. A QCoro
// task starts at once, so the code before its first wait has already run when this returns.
void startDetached(QCoro::Task<> task, const QString& what) {
  [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
    try {
      co_await running;
    } catch (...) {
      appLogger().e(label, currentFailureText());
    }
  }(std::move(task), what);
}

BaseMediaListDetailScreen::BaseMediaListDetailScreen(QObject* parent)
    : QObject(parent), model_(new MediaItemModel(this)) {}

BaseMediaListDetailScreen::~BaseMediaListDetailScreen() { removed_ = true; }

void BaseMediaListDetailScreen::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  if (view) hadView_ = true;
  emit viewChanged();
}

MultiServerProvider* BaseMediaListDetailScreen::servers() const {
  if (servers_) return servers_;
  return MainAppState::exists() ? MainAppState::instance().multiServerProvider() : nullptr;
}

// A page that never had a view counts as mounted, so the logic also runs without one; once a view
// was set, losing it means unmounted. view_ is null in both cases, and hadView_ tells them apart.
bool BaseMediaListDetailScreen::mounted() const {
  if (removed_) return false;
  if (!view_) return !hadView_;
  PageMount mount;
  mount.take(view_);
  return mount.mounted();
}

bool BaseMediaListDetailScreen::isKeyboardMode() const {
  return MainAppState::exists() && MainAppState::instance().inputModeTracker().isKeyboardMode();
}

// An error wins over items, and items win over loading: reloading a filled list gives "", and a
// failed reload gives "error" while the old items stay in the model.
QString BaseMediaListDetailScreen::stateSliver() const {
  if (errorMessage_) return QStringLiteral("error");
  if (items_.isEmpty()) return isLoading_ ? QStringLiteral("loading") : QStringLiteral("empty");
  return {};
}

QVariantList BaseMediaListDetailScreen::appBarButtonsForView() const {
  QVariantList list;
  // onPressed is left out: the view hands back an index, which pressAppBarButton looks up in a
  // newly built list, so getAppBarButtons must keep its order between the calls.
  for (const AppBarButtonConfig& button : const_cast<BaseMediaListDetailScreen*>(this)->getAppBarButtons())
    list.append(QVariantMap{{QStringLiteral("icon"), button.icon},
                            {QStringLiteral("tooltip"), button.tooltip},
                            {QStringLiteral("color"), button.color}});
  return list;
}

QString BaseMediaListDetailScreen::getLoadErrorMessage(const QString& error) const {
  return QStringLiteral("Failed to load items: ") + error;
}

void BaseMediaListDetailScreen::setItems(QList<PlexMetadata> items) {
  items_ = std::move(items);
  itemsChanged();
}

void BaseMediaListDetailScreen::itemsChanged() {
  model_->setMetadata(items_);
  // A shorter list must not leave the remembered grid cell past its end.
  if (lastFocusedGridIndex_ >= int(items_.size())) lastFocusedGridIndex_ = int(items_.size()) - 1;
  // Fewer buttons (an emptied list) must not leave the key cursor on a button that is gone.
  const int buttons = appBarButtonCount();
  // With the cursor on button 2 and one button left it moves to 0; with none left, max() turns -1
  // into 0.
  if (focusedAppBarButton_ > 0 && focusedAppBarButton_ >= buttons) {
    focusedAppBarButton_ = std::max(0, buttons - 1);
    emit focusStateChanged();
  }
  emit stateChanged();
}

void BaseMediaListDetailScreen::setLoadState(bool loading, std::optional<QString> error) {
  isLoading_ = loading;
  errorMessage_ = std::move(error);
  emit stateChanged();
}

void BaseMediaListDetailScreen::startLoad() { startDetached(loadItems(), QStringLiteral("Failed to load items")); }

QCoro::Task<> BaseMediaListDetailScreen::loadItems() {
  QPointer<BaseMediaListDetailScreen> self(this);
  if (mounted()) setLoadState(true, std::nullopt);
  try {
    auto fetching = fetchItems();
    QList<PlexMetadata> result = co_await fetching;
    // Counted here because the list is moved away below.
    const int count = int(result.size());
    const QString success = self ? getLoadSuccessMessage(count) : QString();
    if (self && mounted()) {
      // The items go in before the loading flag drops. The other way round, a first load would
      // report "empty" between the two signals.
      setItems(std::move(result));
      setLoadState(false, std::nullopt);
    }
    if (!success.isEmpty()) appLogger().d(success);
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to load items"), currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("items"));
    // Only the flag and the text change here, so items from an earlier load survive the failure.
    if (self && self->mounted()) setLoadState(false, getLoadErrorMessage(text));
  }
}

void BaseMediaListDetailScreen::playItems() {
  startDetached(playWithShuffle(false), QStringLiteral("Failed to play list"));
}

void BaseMediaListDetailScreen::shufflePlayItems() {
  startDetached(playWithShuffle(true), QStringLiteral("Failed to shuffle list"));
}

QCoro::Task<> BaseMediaListDetailScreen::playWithShuffle(bool shuffle) {
  if (items_.isEmpty()) {
    if (mounted()) showAppSnackBar(noticeContext(), emptyMessage());
    co_return;
  }
  // Without a client this throws; the exception stays in the task until startDetached awaits it
  // and logs it.
  std::shared_ptr<PlexClient> client = getClientForMediaItem();
  auto launching = launchPlayback(std::move(client), shuffle);
  co_await launching;
}

std::shared_ptr<PlexClient> BaseMediaListDetailScreen::getClientForMediaItem() const {
  MultiServerProvider* provider = servers();
  if (!provider) throw NoClientAvailableError();
  std::optional<QString> id = serverIdOfMediaItem();
  if (!id) {
    // A list that names no server falls back to the first online one: with "a" and "b" online, "a"
    // is asked.
    const QStringList online = provider->onlineServerIds();
    if (online.isEmpty()) throw NoClientAvailableError();
    id = online.first();
  }
  return ProviderExtensions::getClientForServer(*provider, *id);
}

std::shared_ptr<PlexClient> BaseMediaListDetailScreen::itemUpdateClient(const QString&) {
  // Every entry of a collection or playlist lives on the list's server.
  return getClientForMediaItem();
}

void BaseMediaListDetailScreen::refreshItem(const QString& ratingKey) {
  startDetached(updateItem(ratingKey), QStringLiteral("Failed to refresh item"));
}

void BaseMediaListDetailScreen::updateItemInLists(const QString& ratingKey, const PlexMetadata& item) {
  if (!mounted()) return;
  for (qsizetype i = 0; i < items_.size(); ++i) {
    // The first entry with this key is replaced and the search ends; an unknown key changes
    // nothing and emits nothing.
    if (items_[i].ratingKey == ratingKey) {
      items_[i] = item;
      itemsChanged();
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Focus between the app bar and the items.

void BaseMediaListDetailScreen::setAppBarFocus(bool focused, int button) {
  if (isAppBarFocused_ == focused && focusedAppBarButton_ == button) return;
  isAppBarFocused_ = focused;
  focusedAppBarButton_ = button;
  emit focusStateChanged();
}

void BaseMediaListDetailScreen::setAppBarFocused(bool focused) {
  if (isAppBarFocused_ == focused) return;
  isAppBarFocused_ = focused;
  emit focusStateChanged();
}

void BaseMediaListDetailScreen::focusAppBarButton(int index) {
  // Requests for buttons 0 to 2 reach the view; other indexes are dropped.
  if (index >= 0 && index <= 2) emit focusAppBarButtonRequested(index);
}

KeyEventResult BaseMediaListDetailScreen::handleAppBarKeyEvent(int key, KeyEventKind kind) {
  // Back is tested before the filter on kind, because handleBackKeyAction takes the kind itself.
  // The other keys act on the press alone, not on repeats or releases.
  if (DpadKeyExtension::isBackKey(key)) {
    const KeyEventResult back = handleBackKeyAction(key, kind, [this] { closePage(); });
    if (back != KeyEventResult::ignored) return back;
  }
  if (kind != KeyEventKind::down) return KeyEventResult::ignored;
  // The cursor may stand past the end after the buttons changed (a reload emptied the list).
  const int count = appBarButtonCount();
  if (focusedAppBarButton_ >= count && count > 0) setAppBarFocus(isAppBarFocused_, count - 1);
  // At the first button Left falls through and ends as ignored, as does Right at the last one, so
  // the view may pass the key on.
  if (DpadKeyExtension::isLeftKey(key) && focusedAppBarButton_ > 0) {
    setAppBarFocus(isAppBarFocused_, focusedAppBarButton_ - 1);
    focusAppBarButton(focusedAppBarButton_);
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isRightKey(key) && focusedAppBarButton_ < count - 1) {
    setAppBarFocus(isAppBarFocused_, focusedAppBarButton_ + 1);
    focusAppBarButton(focusedAppBarButton_);
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isDownKey(key)) {
    // Down is consumed even when the list is empty and navigateToGrid does nothing.
    navigateToGrid();
    return KeyEventResult::handled;
  }
  if (DpadKeyExtension::isSelectKey(key)) {
    pressAppBarButton(focusedAppBarButton_);
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

bool BaseMediaListDetailScreen::appBarKey(QObject* event, bool released) {
  if (!event) return false;
  const int key = event->property("key").toInt();
  const bool handled = handleAppBarKeyEvent(key, keyEventKind(event, released)) == KeyEventResult::handled;
  // Written back to the QML event, so a key ignored here goes on to the next handler.
  event->setProperty("accepted", handled);
  return handled;
}

void BaseMediaListDetailScreen::pressAppBarButton(int index) {
  // The local list also keeps the callback alive while it runs, even if the press changes the
  // page's items.
  const QList<AppBarButtonConfig> buttons = getAppBarButtons();
  if (index >= 0 && index < buttons.size() && buttons[index].onPressed) buttons[index].onPressed();
}

void BaseMediaListDetailScreen::navigateToAppBar() {
  setAppBarFocus(true, 0);
  focusAppBarButton(0);
  emit scrollToTopRequested();
}

void BaseMediaListDetailScreen::navigateToGrid() {
  if (items_.isEmpty()) return;
  // The empty check above must come first, as clamp needs a lower bound no greater than the upper.
  // An index of -1 (no cell focused yet) becomes 0.
  const int index = std::clamp(lastFocusedGridIndex_, 0, int(items_.size()) - 1);
  setAppBarFocused(false);
  emit focusGridItemRequested(index);
}

void BaseMediaListDetailScreen::handleBackFromContent() {
  backHandledByContent_ = true;
  navigateToAppBar();
}

// Returns true when the page may close. A back that the content already took is swallowed once by
// the flag; the next one finds the app bar focused and closes.
bool BaseMediaListDetailScreen::handleBackNavigation() {
  if (backHandledByContent_) {
    backHandledByContent_ = false;
    return false;
  }
  if (isAppBarFocused_) return true;
  navigateToAppBar();
  return false;
}

void BaseMediaListDetailScreen::onPopRequested() {
  // Returns before handleBackNavigation, so neither the focus nor the content's flag changes.
  if (BackKeyCoordinator::consumeHandled()) return;
  if (handleBackNavigation() && mounted()) closePage();
}

void BaseMediaListDetailScreen::trackGridItemFocus(int index, bool focused) {
  // Losing focus is not recorded, so navigateToGrid can return to the cell that was left.
  if (!focused || index == lastFocusedGridIndex_) return;
  lastFocusedGridIndex_ = index;
  emit focusStateChanged();
}

void BaseMediaListDetailScreen::autoFocusFirstItemAfterLoad() {
  if (!mounted() || !hasItems()) return;
  QPointer<BaseMediaListDetailScreen> self(this);
  afterNextFrame(this, [self] {
    // Checked again, since the page may have closed or the list emptied before the frame came.
    if (!self || !self->mounted() || !self->isKeyboardMode() || self->items_.isEmpty()) return;
    self->setAppBarFocused(false);
    emit self->focusGridItemRequested(0);
  });
}

void BaseMediaListDetailScreen::closePage(const QVariant& result) {
  emit closeRequested(result);
  // view_ is read after the signal, whose handlers may have removed the view.
  if (view_) AppNavigator::instance().popRouteOf(view_, result);
}

void BaseMediaListDetailScreen::setServers(MultiServerProvider* servers) { servers_ = servers; }
