/*
 * Runs the load cycle shared by the library tabs and decides when a tab may take focus. Setting a
 * different library raises libraryGeneration_, empties the tab and starts loadItems, which calls
 * the subclass's loadData and then commitLoaded. After each await the load checks that the tab
 * still exists and that its generation is current before it touches any member. Focus is requested
 * by tryFocus, reached both when a load ends and when the tab becomes active, since either can
 * come last.
 */
#include "screens/libraries/tabs/library_tab_base.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "screens/lists/list_detail_base.h"
#include "services/error_message_mapper.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

BaseLibraryTabState::BaseLibraryTabState(QObject* parent) : QObject(parent) {}

BaseLibraryTabState::~BaseLibraryTabState() = default;

void BaseLibraryTabState::setServers(MultiServerProvider* servers) { servers_ = servers; }
void BaseLibraryTabState::setLibrariesProvider(LibrariesProvider* libraries) { libraries_ = libraries; }

MultiServerProvider* BaseLibraryTabState::servers() const {
  if (servers_) return servers_;
  return MainAppState::instance().multiServerProvider();
}

void BaseLibraryTabState::setLibraryGlobalKey(const QString& key) {
  // A key that matches no known library falls through the loop below and leaves the tab as it was.
  if (key.isEmpty() || (hasLibrary_ && library_.globalKey() == key)) return;
  LibrariesProvider* libraries = libraries_ ? libraries_.data() : MainAppState::instance().librariesProvider();
  for (const PlexLibrary& library : libraries->libraries()) {
    if (library.globalKey() == key) {
      setLibrary(library);
      return;
    }
  }
}

void BaseLibraryTabState::setLibrary(const PlexLibrary& library) {
  const bool replaced = !hasLibrary_ || library.globalKey() != library_.globalKey();
  library_ = library;
  hasLibrary_ = true;
  // The same library given again only refreshes the stored record; nothing is reloaded.
  if (!replaced) return;
  // Must come before the load starts, because loadItems copies the number. A load begun under 4
  // finds 5 after the switch and drops its answer.
  ++libraryGeneration_;
  hasAutoFocused_ = false;
  hasLoadedOnce_ = false;
  clearItems();
  libraryReplaced();
  isLoading_ = true;
  errorMessage_.clear();
  // The load first: its requests go out before the view rebuilds for the new library, so the
  // server answers while the view is made.
  startDetached(loadItems(), QStringLiteral("Library tab load failed"));
  emit libraryChanged();
  emit stateChanged();
}

void BaseLibraryTabState::setActive(bool active) {
  if (active == isActive_) return;
  isActive_ = active;
  emit activeChanged();
  // A load that ended while the tab was inactive could not focus, so it is tried again here.
  if (active) tryFocus();
}

void BaseLibraryTabState::setSuppressAutoFocus(bool suppress) {
  if (suppress == suppressAutoFocus_) return;
  suppressAutoFocus_ = suppress;
  emit activeChanged();
}

QString BaseLibraryTabState::contentState() const {
  const int count = itemCount();
  // Loading and error show only while there are no items; with items present the state is
  // "content" whatever the flags say.
  if (isLoading_ && count == 0) return QStringLiteral("loading");
  if (!errorMessage_.isEmpty() && count == 0) return QStringLiteral("error");
  if (count > 0) return QStringLiteral("content");
  return QStringLiteral("empty");
}

void BaseLibraryTabState::refresh() {
  if (!hasLibrary_) return;
  // The generation and hasAutoFocused_ stay as they are, so a reload does not pull the focus a
  // second time for the same library.
  startDetached(loadItems(), QStringLiteral("Library tab load failed"));
}

void BaseLibraryTabState::setLoadingState(bool loading, const QString& error) {
  isLoading_ = loading;
  errorMessage_ = error;
  emit stateChanged();
}

void BaseLibraryTabState::markLoaded() {
  hasLoadedOnce_ = true;
  tryFocus();
  emit dataLoaded();
}

QCoro::Task<> BaseLibraryTabState::loadItems() {
  QPointer<BaseLibraryTabState> self(this);
  const int generation = libraryGeneration_;
  clearItems();
  setLoadingState(true, QString());
  try {
    co_await loadData();
    if (!self || generation != libraryGeneration_) co_return;
    // The items go in before the loading flag drops; the other way round, the view would be told
    // "empty" for a moment. markLoaded comes last because tryFocus needs a non-zero item count.
    commitLoaded();
    setLoadingState(false, QString());
    markLoaded();
  } catch (...) {
    // A failure of an outdated load is dropped like its answer, so it cannot put an error on the
    // new library.
    if (!self || generation != libraryGeneration_) co_return;
    const QString failure = currentFailureText();
    appLogger().e(QStringLiteral("Error loading ") + tabName(), failure);
    setLoadingState(false, describeLoadFailure(std::current_exception(), tabName()));
  }
}

void BaseLibraryTabState::tryFocus() {
  if (suppressAutoFocus_ || !isActive_ || !hasLoadedOnce_ || hasAutoFocused_ || itemCount() == 0) return;
  // Set before the signal, so a handler that leads back here cannot request focus twice.
  hasAutoFocused_ = true;
  emit focusFirstItemRequested();
}
