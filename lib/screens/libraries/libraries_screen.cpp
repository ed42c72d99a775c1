/*
 * Decides which library is shown and which of its tabs is active, remembers both, and runs the
 * actions of the library menu. The list and the hidden keys come from two providers whose changes
 * are passed on as this object's own signals, while the selection is a single global key held
 * here. Selecting goes through loadLibraryContent(), which checks the key, resets filters on a
 * switch, announces the library and then restores its tab. Focus enters a tab's content once that
 * tab has reported its data and the tab bar does not hold the focus. Storage and server work runs
 * in detached coroutines that check after a wait whether the screen still exists before touching
 * it.
 */
#include "screens/libraries/libraries_screen.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "screens/lists/list_detail_base.h"
#include "screens/side_navigation_rail.h"
#include "screens/tab_navigation.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

LibrariesScreenState::LibrariesScreenState(QObject* parent) : QObject(parent), tabs_(new TabNavigation(this)) {
  // Set before the signal is connected, so the initial count cannot be taken for a tab change.
  tabs_->setTabCount(kTabCount);
  connect(tabs_, &TabNavigation::changed, this, &LibrariesScreenState::onTabChanged);
  // The picker shows the selected library out of the visible ones, so it has to be read again when
  // either the list or the selection changes.
  connect(this, &LibrariesScreenState::librariesChanged, this, &LibrariesScreenState::pickerChanged);
  connect(this, &LibrariesScreenState::selectionChanged, this, &LibrariesScreenState::pickerChanged);
  // Null stands for the application's own provider, so the screen works without a later call.
  setProviders(nullptr, nullptr, nullptr);
}

LibrariesScreenState::~LibrariesScreenState() = default;

void LibrariesScreenState::setProviders(LibrariesProvider* libraries, HiddenLibrariesProvider* hidden,
                                        MultiServerProvider* servers) {
  // The providers can be replaced, so the old ones are disconnected first; otherwise their changes
  // would keep raising this screen's signals.
  if (libraries_) disconnect(libraries_, nullptr, this, nullptr);
  if (hidden_) disconnect(hidden_, nullptr, this, nullptr);
  libraries_ = libraries ? libraries : MainAppState::instance().librariesProvider();
  hidden_ = hidden ? hidden : MainAppState::instance().hiddenLibrariesProvider();
  servers_ = servers ? servers : MainAppState::instance().multiServerProvider();
  connect(libraries_, &LibrariesProvider::changed, this, &LibrariesScreenState::librariesChanged);
  connect(hidden_, &HiddenLibrariesProvider::changed, this, &LibrariesScreenState::librariesChanged);
  emit librariesChanged();
}

LibrariesProvider* LibrariesScreenState::librariesProvider() const { return libraries_; }
HiddenLibrariesProvider* LibrariesScreenState::hiddenProvider() const { return hidden_; }
MultiServerProvider* LibrariesScreenState::serverProvider() const { return servers_; }
QObject* LibrariesScreenState::noticeContext() const { return view_.data(); }

void LibrariesScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

// Keeps the provider's order, which matters because the first visible library is the fallback for
// the picker, the initial selection and the replacement of a hidden library.
QList<PlexLibrary> LibrariesScreenState::visibleLibraryList() const {
  const QSet<QString> hidden = hiddenProvider()->hiddenLibraryKeySet();
  QList<PlexLibrary> visible;
  for (const PlexLibrary& library : librariesProvider()->libraries())
    if (!hidden.contains(library.globalKey())) visible.append(library);
  return visible;
}

QVariantList LibrariesScreenState::visibleLibraries() const {
  return SideNavigationRailState::libraryItems(librariesProvider()->libraries(), hiddenProvider()->hiddenLibraryKeys());
}

QVariantMap LibrariesScreenState::pickerLibrary() const {
  const QList<PlexLibrary> visible = visibleLibraryList();
  if (visible.isEmpty()) return {};
  // Stands in while nothing is selected or the selected library is not among the visible ones.
  PlexLibrary shown = visible.first();
  for (const PlexLibrary& library : visible)
    if (library.globalKey() == selectedKey_) shown = library;
  QSet<QString> serverIds;
  for (const PlexLibrary& library : visible)
    if (library.serverId) serverIds.insert(*library.serverId);
  // The server name is given only when it tells libraries apart. Two libraries both on server A
  // make a set of one and an empty name; one on A and one on B make two, and the name is filled.
  // Libraries without a server id do not count.
  const bool several = serverIds.size() > 1;
  return {{QStringLiteral("key"), shown.globalKey()},
          {QStringLiteral("title"), shown.title},
          {QStringLiteral("serverName"), several ? shown.serverName.value_or(QString()) : QString()},
          {QStringLiteral("icon"), SideNavigationRailState::libraryIcon(shown.type)}};
}

bool LibrariesScreenState::hasLibraries() const { return !librariesProvider()->libraries().isEmpty(); }

bool LibrariesScreenState::isProviderLoading() const {
  return librariesProvider()->loadState() == LibrariesProvider::LibrariesLoadState::loading;
}

// Names the state to show. Loading comes first, even when libraries are already known; "none"
// means there are visible libraries but no selection yet; "empty" also covers the case where all
// of them are hidden.
QString LibrariesScreenState::body() const {
  if (isProviderLoading()) return QStringLiteral("loading");
  if (hasVisibleLibraries()) return selectedKey_.isEmpty() ? QStringLiteral("none") : QStringLiteral("tabs");
  return QStringLiteral("empty");
}

QVariantList LibrariesScreenState::managementLibraries() const {
  const QList<PlexLibrary> all = librariesProvider()->libraries();
  // An empty hidden list is passed so that hidden libraries get a row as well; the loop then marks
  // them.
  QVariantList rows = SideNavigationRailState::libraryItems(all, {});
  const QSet<QString> hidden = hiddenProvider()->hiddenLibraryKeySet();
  for (QVariant& row : rows) {
    QVariantMap map = row.toMap();
    map.insert(QStringLiteral("hidden"), hidden.contains(map.value(QStringLiteral("key")).toString()));
    // toMap() returns a copy, so the changed map has to be written back into the row.
    row = map;
  }
  return rows;
}

// Selecting a library searches the visible ones, while the menu and its actions search all,
// because the management list also offers hidden libraries.
std::optional<PlexLibrary> LibrariesScreenState::findLibrary(const QString& key, bool visibleOnly) const {
  const QList<PlexLibrary> list = visibleOnly ? visibleLibraryList() : librariesProvider()->libraries();
  for (const PlexLibrary& library : list)
    if (library.globalKey() == key) return library;
  return std::nullopt;
}

// ---------------------------------------------------------------- capabilities

void LibrariesScreenState::loadLibraryByKey(const QString& key) {
  // Before the first selection the key is also remembered, since initializeWithLibraries() could
  // otherwise pick the stored library over it.
  if (isInitialLoad_) requestedKey_ = key;
  startDetached(loadLibraryContent(key), QStringLiteral("Selecting a library failed"));
}

void LibrariesScreenState::refresh() { initializeWithLibraries(); }

void LibrariesScreenState::fullRefresh() {
  appLogger().d(QStringLiteral("LibrariesScreen.fullRefresh() called - reloading all content"));
  // With the key empty, body() leaves "tabs" until the new selection is made, and a requested
  // library cannot be skipped as already shown.
  selectedKey_.clear();
  emit selectionChanged();
  emit librariesChanged();
  initializeWithLibraries();
}

void LibrariesScreenState::focusActiveTabIfReady() {
  // Without a selected library there is no tab content to take the focus.
  if (!selectedKey_.isEmpty()) focusCurrentTab();
}

// ---------------------------------------------------------------- selection

void LibrariesScreenState::initializeWithLibraries() {
  // Returns before the requested key is taken, so a request made while the list is still empty is
  // kept for the next call.
  if (librariesProvider()->libraries().isEmpty()) return;
  // A library asked for before the first selection (picked in the side rail while this screen
  // was being built) wins over the stored one; when it is shown already there is nothing to do.
  const QString requested = std::exchange(requestedKey_, QString());
  if (!requested.isEmpty() && requested == selectedKey_) return;
  const QList<PlexLibrary> visible = visibleLibraryList();
  QPointer<LibrariesScreenState> self(this);
  // The lambda captures nothing and gets its data as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would live in the lambda object, which is gone when this
  // statement ends.
  startDetached(
      [](QPointer<LibrariesScreenState> self, QList<PlexLibrary> visible, QString requested) -> QCoro::Task<> {
        StorageService* storage = co_await StorageService::getInstance();
        if (!self) co_return;
        std::optional<QString> key = storage->getSelectedLibraryKey();
        if (!requested.isEmpty()) key = requested;
        // The requested key replaces the stored one, and either is dropped if it is not visible.
        // With B stored but hidden and A and C visible, A is chosen.
        if (key && std::none_of(visible.begin(), visible.end(),
                                [&](const PlexLibrary& l) { return l.globalKey() == *key; }))
          key.reset();
        if (!key && !visible.isEmpty()) key = visible.first().globalKey();
        if (key) co_await self->loadLibraryContent(*key);
      }(self, visible, requested),
      QStringLiteral("Initial library selection failed"));
}

// Makes a library the current one. An unknown or hidden key, or a library without a server client,
// leaves the present selection as it is.
QCoro::Task<> LibrariesScreenState::loadLibraryContent(QString key) {
  const std::optional<PlexLibrary> library = findLibrary(key, true);
  if (!library) co_return;
  // Decided before the first wait, while the state still describes the old library. The first load
  // after start is not a switch and so keeps the saved filters; going from A to B afterwards is
  // one and clears them for B.
  const bool isChange = !isInitialLoad_ && key != selectedKey_;
  try {
    // The client itself is not used; the lookup only tests that there is one.
    if (!ProviderExtensions::getClientForLibrary(*serverProvider(), *library)) co_return;
  } catch (...) {
    co_return;  // no server for it: nothing changes
  }
  QPointer<LibrariesScreenState> self(this);
  StorageService* storage = co_await StorageService::getInstance();
  if (!self) co_return;
  // A switch starts the new library without filters: they are reset before the tabs hear of
  // the library, or the Browse tab would read the old ones for its first page.
  if (isChange) {
    co_await storage->saveLibraryFilters({}, key);
    if (!self) co_return;
  }
  selectedKey_ = key;
  // The tabs reported so far held the previous library's data, so each has to report again before
  // it can take focus.
  loadedTabs_.clear();
  isInitialLoad_ = false;
  // Key, loaded tabs and initial flag are all set by now, because slots connected directly run
  // inside the emit and read them.
  emit selectionChanged();
  emit librariesChanged();

  co_await storage->saveSelectedLibraryKey(key);
  if (!self) co_return;
  const std::optional<qint64> tab = storage->getLibraryTab(key);
  // A stored index outside 0 to kTabCount - 1 is ignored and the present tab stays.
  if (tab && *tab >= 0 && *tab < kTabCount) {
    // Tells onTabChanged() that this change comes from storage, so it neither saves the tab again
    // nor moves the focus.
    isRestoringTab_ = true;
    tabs_->setCurrentIndex(int(*tab));
    isRestoringTab_ = false;
  }
  // The restored tab may have reported its data during the waits above, when another tab was still
  // current and handleTabDataLoaded() gave it no focus. If it has not reported yet, that method
  // focuses it later. The key test drops this when another library was selected meanwhile.
  if (loadedTabs_.contains(tabs_->currentIndex()) && selectedKey_ == key) focusCurrentTab();
}

// ---------------------------------------------------------------- tabs and focus

void LibrariesScreenState::onTabChanged() {
  const int index = tabs_->currentIndex();
  // The tab object's signal may arrive with the index unchanged; such calls must not save or move
  // focus.
  if (index == lastTab_) return;
  // Updated before the return below, so a restored tab also counts as the last one seen.
  lastTab_ = index;
  if (selectedKey_.isEmpty() || isRestoringTab_) return;
  // Key and index are passed by value, so the tab is stored for the library it was chosen in even
  // if the selection changes during the wait. No member is used, so the save does not depend on
  // the screen still existing.
  startDetached(
      [](QString key, int index) -> QCoro::Task<> {
        StorageService* storage = co_await StorageService::getInstance();
        co_await storage->saveLibraryTab(key, index);
      }(selectedKey_, index),
      QStringLiteral("Saving the library tab failed"));
  // While the tab bar has focus it stays there, so the user can move along the chips without being
  // pulled into the content.
  if (!tabs_->isTabBarFocused()) focusCurrentTab();
}

void LibrariesScreenState::selectChip(int index) {
  // Choosing the active chip again changes no index and would do nothing through onTabChanged(),
  // so the focus is moved into the content here.
  if (index == tabs_->currentIndex()) {
    focusCurrentTab();
    return;
  }
  tabs_->setCurrentIndex(index);
}

void LibrariesScreenState::clickChip(int index) {
  // Cleared before the selection, so that onTabChanged() sees the bar without focus and moves it
  // into the new tab's content.
  tabs_->setTabBarFocused(false);
  selectChip(index);
}

void LibrariesScreenState::handleTabDataLoaded(int index) {
  // Recorded even for a tab that is not current, because loadLibraryContent() looks it up after
  // restoring the stored tab.
  loadedTabs_.insert(index);
  if (!tabs_->isTabBarFocused() && index == tabs_->currentIndex()) focusCurrentTab();
}

void LibrariesScreenState::focusCurrentTab() {
  // Cleared before the signal, so the bar has given up its claim by the time the view moves the
  // focus.
  if (tabs_->isTabBarFocused()) tabs_->setTabBarFocused(false);
  emit tabFocusRequested(tabs_->currentIndex());
}

void LibrariesScreenState::focusCurrentTabFromTabBar() {
  if (tabs_->isTabBarFocused()) tabs_->setTabBarFocused(false);
  // A signal of its own, so the view can tell entering from the tab bar from the other ways into
  // the content.
  emit tabFocusFromTabBarRequested(tabs_->currentIndex());
}

// ---------------------------------------------------------------- library operations

void LibrariesScreenState::toggleLibraryVisibility(const QString& key) {
  startDetached(toggleVisibility(key), QStringLiteral("Changing a library's visibility failed"));
}

// Unhiding leaves the selection alone. Hiding the selected library moves on to the first one still
// visible: with A, B and C and A selected, hiding A loads B. When none is left, nothing is loaded.
QCoro::Task<> LibrariesScreenState::toggleVisibility(QString key) {
  HiddenLibrariesProvider* hidden = hiddenProvider();
  if (hidden->hiddenLibraryKeySet().contains(key)) {
    co_await hidden->unhideLibrary(key);
    co_return;
  }
  // Read before the wait, during which the selection may change.
  const bool wasSelected = key == selectedKey_;
  QPointer<LibrariesScreenState> self(this);
  co_await hidden->hideLibrary(key);
  if (!self || !wasSelected) co_return;
  // Read after the hide has finished, so that the library just hidden is not picked again.
  const QList<PlexLibrary> visible = visibleLibraryList();
  if (!visible.isEmpty()) co_await loadLibraryContent(visible.first().globalKey());
}

void LibrariesScreenState::reorderLibraries(const QStringList& keys) {
  startDetached(applyLibraryOrder(keys), QStringLiteral("Storing the library order failed"));
}

// Builds the full order from a list that may name only some libraries: with A, B, C, D and the
// keys C, A the result is C, A, B, D. A key that matches no library adds nothing.
QCoro::Task<> LibrariesScreenState::applyLibraryOrder(QStringList keys) {
  const QList<PlexLibrary> all = librariesProvider()->libraries();
  QList<PlexLibrary> ordered;
  for (const QString& key : keys)
    for (const PlexLibrary& library : all)
      if (library.globalKey() == key) ordered.append(library);
  // Libraries the list did not name keep their place after the named ones.
  for (const PlexLibrary& library : all)
    if (!keys.contains(library.globalKey())) ordered.append(library);
  QPointer<LibrariesScreenState> self(this);
  co_await librariesProvider()->updateLibraryOrder(ordered);
  // Sent after the provider has finished the update, so listeners do not react to an order still
  // being stored.
  if (self) emit libraryOrderChanged();
}

QVariantList LibrariesScreenState::libraryMenuItems(const QString& key) const {
  const std::optional<PlexLibrary> library = findLibrary(key, false);
  const QString title = library ? library->title : QString();
  const auto& l = t().libraries();
  auto item = [](const char* id, int icon, const QString& label, const QString& confirmTitle, const QString& message,
                 bool destructive) {
    return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("confirmationTitle"), confirmTitle},
                       {QStringLiteral("confirmationMessage"), message},
                       {QStringLiteral("isDestructive"), destructive}};
  };
  // The ids are what runLibraryAction() passes back, so they must match the ones
  // performLibraryAction() compares with. An unknown library still gets all four entries, with an
  // empty title in their texts.
  return {item("scan", 0xE5D5, l.scanLibraryFiles(), l.scanLibrary(), l.scanLibraryConfirm(title), false),
          item("analyze", 0xEF3E, l.analyze(), l.analyzeLibrary(), l.analyzeLibraryConfirm(title), false),
          item("refresh", 0xE627, l.refreshMetadata(), l.refreshMetadata(), l.refreshMetadataConfirm(title), true),
          item("empty_trash", 0xE92E, l.emptyTrash(), l.emptyTrash(), l.emptyTrashConfirm(title), true)};
}

void LibrariesScreenState::runLibraryAction(const QString& id, const QString& key) {
  // The wrapper awaits the action and drops its bool, turning it into a task without a result like
  // the others started detached here. The inner task is a parameter, so the wrapper's frame owns
  // it until it ends.
  startDetached([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await task; }(performLibraryAction(id, key)),
                QStringLiteral("Library action failed"));
}

// Each id first picks its texts and its server call; one common path below then runs the call and
// reports. The result is true once the request has completed, even if the screen has closed
// meanwhile.
QCoro::Task<bool> LibrariesScreenState::performLibraryAction(QString id, QString key) {
  const std::optional<PlexLibrary> library = findLibrary(key, false);
  if (!library) co_return false;
  const QString title = library->title;
  const auto& m = t().messages();
  const auto& l = t().libraries();
  QString progress, success;
  // Made from the error text later on, since that is not known until the call has failed.
  std::function<QString(const QString&)> failureText_;
  std::function<QCoro::Task<>(PlexClient&, QString)> call;
  if (id == QLatin1String("scan")) {
    progress = m.libraryScanning(title);
    success = m.libraryScanStarted(title);
    failureText_ = [&m](const QString& e) { return m.libraryScanFailed(e); };
    call = [](PlexClient& c, QString s) { return c.scanLibrary(s); };
  } else if (id == QLatin1String("analyze")) {
    progress = l.analyzing(title);
    success = l.analysisStarted(title);
    failureText_ = [&l](const QString& e) { return l.failedToAnalyze(e); };
    call = [](PlexClient& c, QString s) { return c.analyzeLibrary(s); };
  } else if (id == QLatin1String("refresh")) {
    progress = m.metadataRefreshing(title);
    success = m.metadataRefreshStarted(title);
    failureText_ = [&m](const QString& e) { return m.metadataRefreshFailed(e); };
    call = [](PlexClient& c, QString s) { return c.refreshLibraryMetadata(s); };
  } else if (id == QLatin1String("empty_trash")) {
    progress = l.emptyingTrash(title);
    success = l.trashEmptied(title);
    failureText_ = [&l](const QString& e) { return l.failedToEmptyTrash(e); };
    call = [](PlexClient& c, QString s) { return c.emptyLibraryTrash(s); };
  } else {
    // An unknown id ends here, before a notice is shown or a server is asked.
    co_return false;
  }
  QPointer<LibrariesScreenState> self(this);
  // Two texts for one failure: the first goes to the log, the second into the notice. Both are
  // filled inside the handler, where the current exception can still be read.
  QString failure, shown;
  try {
    // Inside the try block, so an exception from the lookup also ends in the error notice. The
    // local pointer keeps the client alive while the request is awaited.
    std::shared_ptr<PlexClient> client = ProviderExtensions::getClientForLibrary(*serverProvider(), *library);
    showAppSnackBar(noticeContext(), progress, 2000);
    co_await call(*client, library->key);
    // The notice needs the view, which is a member, so it is skipped when the screen closed during
    // the request.
    if (self) showSuccessSnackBar(noticeContext(), success);
    co_return true;
  } catch (...) {
    failure = currentFailureText();
    shown = describeFailure(std::current_exception(), title);
  }
  // Logged before the screen is checked, so a failure is recorded even when nobody is left to see
  // the notice.
  appLogger().e(QStringLiteral("Library action failed"), failure);
  if (self) showErrorSnackBar(noticeContext(), failureText_(shown));
  co_return false;
}
