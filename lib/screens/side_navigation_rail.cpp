/*
 * Decides when the side rail is open, which entry takes focus and which libraries it lists.
 * Pointer events set hovered_ at once on entry, but on exit only set a deadline in collapseAt_,
 * which the timer later checks against now(). A window event filter adds what the rail's own hover
 * events cannot tell: whether the pointer is in the window at all. Changes in either provider run
 * rebuildLibraries(), which trims the focus memory and signals only when the shown list or its
 * loading state differs.
 */
#include "screens/side_navigation_rail.h"

#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"

#include <QDateTime>
#include <QEvent>
#include <QHash>

// Without an application root both providers are null, which leaves the library list empty.
SideNavigationRailState::SideNavigationRailState(QObject* parent)
    : SideNavigationRailState(MainAppState::exists() ? MainAppState::instance().librariesProvider() : nullptr,
                              MainAppState::exists() ? MainAppState::instance().hiddenLibrariesProvider() : nullptr,
                              parent) {}

SideNavigationRailState::SideNavigationRailState(LibrariesProvider* libraries, HiddenLibrariesProvider* hidden,
                                                 QObject* parent)
    : QObject(parent), librariesProvider_(libraries), hiddenProvider_(hidden) {
  now = [] { return QDateTime::currentMSecsSinceEpoch(); };
  collapseTimer_.setSingleShot(true);
  collapseTimer_.setTimerType(Qt::PreciseTimer);
  connect(&collapseTimer_, &QTimer::timeout, this, &SideNavigationRailState::checkCollapse);
  connect(&focusMemory_, &FocusMemoryTracker::changed, this, &SideNavigationRailState::lastFocusedKeyChanged);
  if (libraries)
    connect(libraries, &LibrariesProvider::changed, this, &SideNavigationRailState::rebuildLibraries);
  if (hidden)
    connect(hidden, &HiddenLibrariesProvider::changed, this, &SideNavigationRailState::rebuildLibraries);
  // The connections above report later changes only, so the first list is built here.
  rebuildLibraries();
}

void SideNavigationRailState::setAlwaysExpanded(bool value) {
  if (alwaysExpanded_ == value) return;
  alwaysExpanded_ = value;
  emit changed();
}

void SideNavigationRailState::setSidebarFocused(bool value) {
  if (sidebarFocused_ == value) return;
  sidebarFocused_ = value;
  emit changed();
}

void SideNavigationRailState::setLibrariesExpanded(bool value) {
  if (librariesExpanded_ == value) return;
  librariesExpanded_ = value;
  emit changed();
}

bool SideNavigationRailState::focusActiveItem(const QString& targetKey) {
  // An entry can take focus while it is shown and enabled (library entries of a closed group
  // or a collapsed rail are not).
  auto focus = [this](const QString& key) {
    FocusNode* node = key.isEmpty() ? nullptr : focusMemory_.nodeFor(key);
    QQuickItem* item = node ? node->item() : nullptr;
    if (!item || !item->isVisible() || !item->isEnabled()) return false;
    node->requestFocus();
    return true;
  };
  // Stops at the first entry that accepts, so focus is requested at most once.
  return focus(targetKey) || focus(lastFocusedKey()) || focus(QStringLiteral("home"));
}

void SideNavigationRailState::watchWindow(QObject* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  // Assumed inside until a Leave event says otherwise, so hovering works before the first pointer
  // event arrives.
  pointerInWindow_ = true;
  if (window) window->installEventFilter(this);
}

// Only observes: events are passed on to the base class and still reach the window.
bool SideNavigationRailState::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Leave:
        pointerInWindow_ = false;
        // Goes through the usual delay, so a pointer that comes straight back finds the rail still
        // open.
        if (hovered_) hoverExit();
        break;
      case QEvent::Enter:
      case QEvent::MouseMove:
        pointerInWindow_ = true;
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void SideNavigationRailState::hoverEnter() {
  if (!pointerInWindow_) return;
  // Cancels a pending collapse before the hovered_ check: on a quick return hovered_ is still true
  // and nothing needs signalling.
  collapseTimer_.stop();
  collapseAt_ = -1;
  if (hovered_) return;
  hovered_ = true;
  emit changed();
}

void SideNavigationRailState::hoverExit() {
  // A collapse already on its way keeps its time: the pointer moving on over the content must
  // not keep pushing it back.
  if (collapseAt_ >= 0) return;
  // Leaving at 1000 sets 1150; another exit at 1100 returns above and the deadline stays 1150.
  collapseAt_ = now() + kCollapseDelayMs;
  collapseTimer_.start(kCollapseDelayMs);
}

// Ends the hover without the delay. The rail still stays wide if it is always expanded or holds
// the sidebar focus, as shouldExpand() tests those too.
void SideNavigationRailState::dismiss() {
  collapseTimer_.stop();
  collapseAt_ = -1;
  if (!hovered_) return;
  hovered_ = false;
  emit changed();
}

void SideNavigationRailState::checkCollapse() {
  // -1 means no collapse is pending, so a stray call does nothing.
  if (collapseAt_ < 0) return;
  // A coarse timer may fire a little early: wait out the rest, or the rail stays open for good.
  if (const qint64 left = collapseAt_ - now(); left > 0) {
    // With a deadline of 1150 and a timer firing at 1147, it runs again for 3 ms.
    collapseTimer_.start(int(left));
    return;
  }
  collapseAt_ = -1;
  collapseTimer_.stop();
  if (!hovered_) return;
  hovered_ = false;
  emit changed();
}

void SideNavigationRailState::reloadLibraries() {
  if (librariesProvider_) librariesProvider_->refresh();  // not awaited
}

bool SideNavigationRailState::librariesLoading() const {
  return librariesProvider_ && librariesProvider_->loadState() == LibrariesProvider::LibrariesLoadState::loading;
}

// The type is matched without regard to case; an unknown type gets the last value.
int SideNavigationRailState::libraryIcon(const QString& type) {
  const QString t = type.toLower();
  if (t == u"movie") return 0xE404;
  if (t == u"show") return 0xE63B;
  if (t == u"artist") return 0xE405;
  if (t == u"photo") return 0xE432;
  return 0xE2C7;
}

QVariantList SideNavigationRailState::libraryItems(const QList<PlexLibrary>& libraries, const QStringList& hidden) {
  QList<PlexLibrary> visible;
  for (const PlexLibrary& library : libraries)
    if (!hidden.contains(library.globalKey())) visible.append(library);
  // Titles are counted after hidden libraries are dropped. Two visible libraries called "Movies"
  // both show their server names; hide one and the count falls to 1, so the other shows none.
  QHash<QString, int> titles;
  for (const PlexLibrary& library : visible) ++titles[library.title];
  QVariantList items;
  for (const PlexLibrary& library : visible) {
    const bool repeated = titles.value(library.title) > 1;
    items.append(QVariantMap{{QStringLiteral("key"), library.globalKey()},
                             {QStringLiteral("title"), library.title},
                             {QStringLiteral("serverName"), repeated ? library.serverName.value_or(QString()) : QString()},
                             {QStringLiteral("icon"), libraryIcon(library.type)}});
  }
  return items;
}

void SideNavigationRailState::rebuildLibraries() {
  const QList<PlexLibrary> all = librariesProvider_ ? librariesProvider_->libraries() : QList<PlexLibrary>{};
  QVariantList items = libraryItems(all, hiddenProvider_ ? hiddenProvider_->hiddenLibraryKeys() : QStringList{});
  // The nodes of libraries that are gone go with them (hidden ones stay).
  QStringList keep{QStringLiteral("home"), QStringLiteral("libraries"), QStringLiteral("search"),
                   QStringLiteral("downloads"), QStringLiteral("settings")};
  for (const PlexLibrary& library : all) keep.append(library.globalKey());
  // Runs before the early return below, because the removal of a hidden library leaves the shown
  // entries unchanged yet its node must still go.
  focusMemory_.pruneExcept(keep);
  // An unchanged list keeps its entries (and the focus one of them may hold).
  const bool loading = librariesLoading();
  // The loading state is compared as well because its property is also notified by
  // librariesChanged; comparing entries alone would miss a load that starts or ends with the same
  // list.
  if (items == libraries_ && loading == shownLoading_) return;
  libraries_ = std::move(items);
  shownLoading_ = loading;
  emit librariesChanged();
}
