/*
 * Keeps an in-memory copy of the display settings and writes changes through to the settings
 * store. The constructor queues one load, which fills the fields, completes the shared future and
 * emits changed. The typed setters all go through set(), which waits for that load, skips equal
 * values, updates the field, writes the store and then notifies. The setters by name and
 * resetToDefaults() are thin callers of the typed ones and do not wait for the writes.
 */
#include "providers/settings_provider.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "utils/app_logger.h"

#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroFuture>

SettingsProvider::SettingsProvider(QObject* parent) : QObject(parent) {
  // The label depends on the poster mode and on the interface language, so it has a signal of its
  // own: each changed is forwarded to it, and a locale switch raises it alone.
  connect(this, &SettingsProvider::changed, this, &SettingsProvider::displayNameChanged);
  connect(&LocaleSettings::instance(), &LocaleSettings::localeSwitched, this,
          &SettingsProvider::displayNameChanged);
  // Deferred so the creator can connect to changed before the first values arrive. With this as
  // the context object, the call is dropped if the provider is destroyed first.
  QTimer::singleShot(0, this, [this] { initializeSettings(); });
}

QCoro::Task<> SettingsProvider::initializeSettings() {
  if (initialized_) co_return;
  // The provider may be destroyed while the coroutine is suspended. The QPointer then reads null,
  // and no member may be touched after that.
  QPointer<SettingsProvider> self(this);
  try {
    auto taking = SettingsService::getInstance();
    SettingsService* settings = co_await taking;
    if (!self) co_return;
    // The service pointer and the fields are set before initialized_ and load_.complete(), because
    // a setter waiting in set() goes on to compare with the loaded value and to write through
    // settingsService_.
    settingsService_ = settings;
    libraryDensity_ = settings->getLibraryDensity();
    viewMode_ = settings->getViewMode();
    episodePosterMode_ = settings->getEpisodePosterMode();
    showHeroSection_ = settings->getShowHeroSection();
    useGlobalHubs_ = settings->getUseGlobalHubs();
    showServerNameOnHubs_ = settings->getShowServerNameOnHubs();
    alwaysKeepSidebarOpen_ = settings->getAlwaysKeepSidebarOpen();
    showUnwatchedCount_ = settings->getShowUnwatchedCount();
    hideSpoilers_ = settings->getHideSpoilers();
    initialized_ = true;
    load_.complete();
    emit changed();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load display settings"), QString::fromUtf8(e.what()));
  }
}

// Hands out the future of the load queued by the constructor; calling it starts nothing.
QFuture<void> SettingsProvider::ensureInitialized() { return load_.future(); }

QString SettingsProvider::episodePosterModeDisplayName() const {
  switch (episodePosterMode_) {
    case EpisodePosterMode::seriesPoster:
      return t().settings().seriesPoster();
    case EpisodePosterMode::seasonPoster:
      return t().settings().seasonPoster();
    case EpisodePosterMode::episodeThumbnail:
      return t().settings().episodeThumbnail();
  }
  return {};
}

// Shared body of the typed setters: field points to the cached member and write starts the
// matching store call. With viewMode_ at grid, a call with grid ends at the comparison, without a
// write or signal; a call with list sets the field, awaits the write and then emits changed.
template <class T, class Write>
QCoro::Task<> SettingsProvider::set(T SettingsProvider::*field, T value, Write write) {
  QPointer<SettingsProvider> self(this);
  // A value set before the load has finished must wait, or the load would overwrite it with the
  // stored one. settingsService_ is also still null until then.
  if (!initialized_) {
    QFuture<void> loading = ensureInitialized();
    co_await loading;
    if (!self) co_return;
  }
  if (this->*field == value) co_return;
  // Assigned before the write is awaited, so getters return the new value at once and a second
  // call with the same value meanwhile returns early. The changed signal follows only after the
  // write.
  this->*field = value;
  auto writing = write(settingsService_, value);
  co_await writing;
  if (self) emit changed();
}

// QCoro tasks start running when called and go on if the returned task is dropped, so callers may
// await a setter or ignore its result, as the setters by name do.
QCoro::Task<> SettingsProvider::setLibraryDensity(LibraryDensity value) {
  return set(&SettingsProvider::libraryDensity_, value,
             [](SettingsService* s, LibraryDensity v) { return s->setLibraryDensity(v); });
}
QCoro::Task<> SettingsProvider::setViewMode(ViewMode value) {
  return set(&SettingsProvider::viewMode_, value, [](SettingsService* s, ViewMode v) { return s->setViewMode(v); });
}
QCoro::Task<> SettingsProvider::setEpisodePosterMode(EpisodePosterMode value) {
  return set(&SettingsProvider::episodePosterMode_, value,
             [](SettingsService* s, EpisodePosterMode v) { return s->setEpisodePosterMode(v); });
}
QCoro::Task<> SettingsProvider::setShowHeroSection(bool value) {
  return set(&SettingsProvider::showHeroSection_, value,
             [](SettingsService* s, bool v) { return s->setShowHeroSection(v); });
}
QCoro::Task<> SettingsProvider::setUseGlobalHubs(bool value) {
  return set(&SettingsProvider::useGlobalHubs_, value,
             [](SettingsService* s, bool v) { return s->setUseGlobalHubs(v); });
}
QCoro::Task<> SettingsProvider::setShowServerNameOnHubs(bool value) {
  return set(&SettingsProvider::showServerNameOnHubs_, value,
             [](SettingsService* s, bool v) { return s->setShowServerNameOnHubs(v); });
}
QCoro::Task<> SettingsProvider::setAlwaysKeepSidebarOpen(bool value) {
  return set(&SettingsProvider::alwaysKeepSidebarOpen_, value,
             [](SettingsService* s, bool v) { return s->setAlwaysKeepSidebarOpen(v); });
}
QCoro::Task<> SettingsProvider::setShowUnwatchedCount(bool value) {
  return set(&SettingsProvider::showUnwatchedCount_, value,
             [](SettingsService* s, bool v) { return s->setShowUnwatchedCount(v); });
}
QCoro::Task<> SettingsProvider::setHideSpoilers(bool value) {
  return set(&SettingsProvider::hideSpoilers_, value,
             [](SettingsService* s, bool v) { return s->setHideSpoilers(v); });
}

namespace {
// Finds the enumerator whose value name equals the given one exactly. Only the listed values are
// tried, so a new enumerator must also be added to the caller's list, or its name is ignored.
template <class E>
std::optional<E> byName(const QString& name, std::initializer_list<E> values) {
  for (E value : values)
    if (enumValueName(value) == name) return value;
  return std::nullopt;
}
}  // namespace

void SettingsProvider::setLibraryDensityByName(const QString& name) {
  if (auto v = byName(name, {LibraryDensity::compact, LibraryDensity::normal, LibraryDensity::comfortable}))
    setLibraryDensity(*v);
}
void SettingsProvider::setViewModeByName(const QString& name) {
  if (auto v = byName(name, {ViewMode::grid, ViewMode::list})) setViewMode(*v);
}
void SettingsProvider::setEpisodePosterModeByName(const QString& name) {
  if (auto v = byName(name, {EpisodePosterMode::seriesPoster, EpisodePosterMode::seasonPoster,
                             EpisodePosterMode::episodeThumbnail}))
    setEpisodePosterMode(*v);
}
// The names match the property names in the header, including case. A name without a branch here
// changes nothing, so a new flag needs its own branch.
void SettingsProvider::setFlag(const QString& name, bool value) {
  if (name == QLatin1String("showHeroSection")) setShowHeroSection(value);
  else if (name == QLatin1String("useGlobalHubs")) setUseGlobalHubs(value);
  else if (name == QLatin1String("showServerNameOnHubs")) setShowServerNameOnHubs(value);
  else if (name == QLatin1String("alwaysKeepSidebarOpen")) setAlwaysKeepSidebarOpen(value);
  else if (name == QLatin1String("showUnwatchedCount")) setShowUnwatchedCount(value);
  else if (name == QLatin1String("hideSpoilers")) setHideSpoilers(value);
}

// Each setter runs as its own task and none is awaited, so store writes may still be going on when
// this returns. If only the view mode differs, say list, there is one write and one changed
// signal.
void SettingsProvider::resetToDefaults() {
  // The store's defaults (the poster style's is the episode thumbnail, not the value held
  // before the first load).
  setLibraryDensity(LibraryDensity::normal);
  setViewMode(ViewMode::grid);
  setEpisodePosterMode(EpisodePosterMode::episodeThumbnail);
  setShowHeroSection(true);
  setUseGlobalHubs(true);
  setShowServerNameOnHubs(false);
  setAlwaysKeepSidebarOpen(false);
  setShowUnwatchedCount(true);
  setHideSpoilers(false);
}
