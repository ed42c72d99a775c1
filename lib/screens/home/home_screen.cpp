/*
 * Loads the home page's content from the servers and keeps it in step with them. loadContent
 * fetches the on-deck items and the hubs, then starts the trending load; late servers, watch-state
 * events and refreshed items change the same lists afterwards. publishRows turns the lists into
 * rows and has to follow a change for it to show. hubKeys_ runs parallel to hubs_ and holds the
 * row handles, where 0 means none. Coroutines can outlive the home or be overtaken, so they check
 * a guarded pointer after waiting, and the full load also its number.
 */
#include "screens/home/home_screen.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "providers/settings_provider.h"
#include "screens/home/hero_page_data.h"
#include "screens/home/home_hub_rules.h"
#include "screens/home/home_keys.h"
#include "screens/home/home_navigation.h"
#include "screens/home/sign_out.h"
#include "services/data_aggregation_service.h"
#include "services/error_message_mapper.h"
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "services/tmdb_service.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/dialogs.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"
#include "utils/snackbar_helper.h"

#include <QCoro/QCoroFuture>
#include <stdexcept>

namespace {

// An item of the list is the same item: same server and same rating key.
bool sameItem(const PlexMetadata& item, const QString& serverId, const QString& ratingKey) {
  // A missing server id counts as an empty one, so two items without a server match on the rating
  // key alone.
  return item.ratingKey == ratingKey && item.serverId.value_or(QString()) == serverId;
}

// Rating keys can repeat between servers, so the backdrops are kept under server id and rating key
// together.
QString keyOf(const PlexMetadata& item) { return buildGlobalKey(item.serverId.value_or(QString()), item.ratingKey); }

// Wraps the on-deck items in a hub of their own, so that this row passes through the same model as
// the servers' hubs. The title is read at each call and so follows the language.
PlexHub continueWatchingHub(const QList<PlexMetadata>& items) {
  PlexHub hub;
  hub.key = QStringLiteral("continue_watching");
  hub.title = t().discover().continueWatching();
  hub.type = QStringLiteral("mixed");
  hub.hubIdentifier = QStringLiteral("_continue_watching_");
  hub.size = items.size();
  hub.more = false;
  hub.items = items;
  return hub;
}

}  // namespace

HomeScreenState::HomeScreenState(QObject* parent) : QObject(parent), clock_(&Clock::system()) {
  if (MainAppState::exists()) setSettingsProvider(MainAppState::instance().settingsProvider());
  // Watch-state events that concern Continue Watching reload it.
  startWatchStateUpdates(this);
  // The rows this home names itself (Continue Watching, the trending rows) follow a language
  // switch at once; the servers' own hub titles come in the server's language.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeSwitched, this, [this] { publishRows(); });
}

HomeScreenState::~HomeScreenState() {
  hero_.stop();
  stopWatchStateUpdates();
}

void HomeScreenState::setMultiServerProvider(MultiServerProvider* provider) {
  servers_ = provider;
  followServerStatus();
}

// The home follows the servers' flags: it names the unreachable ones, and reloads when one of
// them answers again so that its rows come back.
void HomeScreenState::followServerStatus() {
  // Drop the subscription to the former manager first, or its status changes would go on driving
  // this home.
  if (statusSubscription_) disconnect(statusSubscription_);
  statusSubscription_ = {};
  MultiServerProvider* provider = servers();
  if (!provider || !provider->serverManager()) return;
  // The present status is the baseline: without it, servers already online would look as if they
  // had just come back at the next change.
  lastStatus_ = provider->serverManager()->serverStatus();
  statusSubscription_ = connect(provider->serverManager(), &MultiServerManager::statusChanged, this,
                                &HomeScreenState::onServerStatus);
}

void HomeScreenState::onServerStatus(const ServerStatusMap& status) {
  // Online now and not before: offline, or not known at all (a server that had not answered
  // the first connection yet).
  bool cameBack = false;
  for (const auto& [id, online] : status)
    if (online && !lastStatus_.value(id, false)) cameBack = true;
  lastStatus_ = status;
  emit changed();
  // Before the first load has ended there is nothing to bring back, and a reload would overtake
  // the load that is still running.
  if (cameBack && hasLoadedOnce_) {
    appLogger().i(QStringLiteral("A server is reachable again, reloading the home"));
    startLoadContent();
  }
}

QString HomeScreenState::unreachableText() const {
  MultiServerProvider* provider = servers();
  if (!provider || !provider->serverManager()) return {};
  QStringList names;
  for (const auto& [id, online] : provider->serverManager()->serverStatus()) {
    if (online) continue;
    const std::optional<PlexServer> server = provider->serverManager()->getServer(id);
    names.append(server && !server->name.isEmpty() ? server->name : id);
  }
  // One line per server: its name and the connection failure.
  QStringList lines;
  for (const QString& name : names) lines.append(name + QStringLiteral(": ") + t().errors().connectionFailed());
  return lines.join(QLatin1Char('\n'));
}

void HomeScreenState::setHiddenLibrariesProvider(HiddenLibrariesProvider* provider) { hiddenLibraries_ = provider; }

void HomeScreenState::setSettingsProvider(SettingsProvider* provider) {
  // Without this the former provider would still republish the rows.
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  settings_ = provider;
  if (provider)
    connect(provider, &SettingsProvider::changed, this, [this] {
      // Settings decide on the server names in the rows, on spoilers and on the carousel itself,
      // so both the rows and the pages are built again.
      publishRows();
      emit changed();
      emit heroPagesChanged();
    });
}

void HomeScreenState::setClock(Clock* clock) {
  clock_ = clock;
  hero_.setClock(clock);
}

void HomeScreenState::componentComplete() {
  // No provider may have been handed in before this point; the subscription is then made to the
  // one the application root holds.
  if (!statusSubscription_) followServerStatus();
  startLoadContent();
}

MultiServerProvider* HomeScreenState::servers() const {
  if (servers_) return servers_;
  return MainAppState::exists() ? MainAppState::instance().multiServerProvider() : nullptr;
}

HiddenLibrariesProvider* HomeScreenState::hiddenLibraries() const {
  if (hiddenLibraries_) return hiddenLibraries_;
  return MainAppState::exists() ? MainAppState::instance().hiddenLibrariesProvider() : nullptr;
}

QSet<QString> HomeScreenState::hiddenLibraryKeys() const {
  HiddenLibrariesProvider* hidden = hiddenLibraries();
  if (!hidden) return {};
  const QStringList keys = hidden->hiddenLibraryKeys();
  return QSet<QString>(keys.begin(), keys.end());
}

bool HomeScreenState::showHero() const {
  return !onDeck_.isEmpty() && (!settings_ || settings_->showHeroSection());
}

QVariantList HomeScreenState::heroPages() const {
  QVariantList pages;
  const bool hideSpoilers = settings_ && settings_->hideSpoilers();
  for (const PlexMetadata& item : onDeck_)
    pages.append(HeroPageData::build(item, hideSpoilers, heroBackdropUrls_.value(keyOf(item))));
  return pages;
}

// ---------------------------------------------------------------- loading

void HomeScreenState::startLoadContent() {
  // The guarded pointer is a parameter, not a capture: parameters are copied into the coroutine's
  // frame, whereas captures die with the temporary lambda at the end of this statement. The task
  // is not awaited, so loading goes on after the return.
  [](QPointer<HomeScreenState> self) -> QCoro::Task<> {
    auto loading = self->loadContent();
    co_await loading;
  }(this);
}

// A load that a newer one replaced while it waited leaves the state alone: the newer load owns
// the loading flags, and its late servers' rows would otherwise be overwritten by older answers.
bool HomeScreenState::superseded(const QPointer<HomeScreenState>& self, int load) {
  return !self || load != self->load_;
}

QCoro::Task<> HomeScreenState::loadContent() {
  QPointer<HomeScreenState> self(this);
  appLogger().d(QStringLiteral("Loading discover content from all servers"));
  isLoadingOnDeck_ = true;
  isLoadingHubs_ = true;
  errorMessage_.reset();
  // A new number makes a load that is still waiting step aside at its next check, and makes the
  // late callbacks of that load do nothing. Late hubs kept for it are dropped as well.
  const int load = ++load_;
  pendingLateHubs_.clear();
  emit changed();
  try {
    appLogger().d(QStringLiteral("Fetching onDeck and global hubs from all Plex servers"));
    MultiServerProvider* provider = servers();
    // Servers that do not answer are asked again; one that answers brings its rows back.
    if (provider) provider->serverManager()->probeOfflineServers();
    // Having no online server is raised as an error, so that the catch block below sets the
    // message and clears the loading flags in one place.
    if (!provider || provider->serverManager()->onlineServerIds().isEmpty()) {
      // A profile with no server at all cannot be helped by a retry: the error view offers
      // another profile instead (signing out is in the account menu).
      if (!provider || provider->serverManager()->serverStatus().isEmpty()) hasNoServers_ = true;
      const QString why = hasNoServers_ ? t().errors().noServersForProfile() : t().errors().serversUnreachable();
      throw std::runtime_error(why.toStdString());
    }
    hasNoServers_ = false;
    const QSet<QString> hidden = hiddenLibraryKeys();
    // The settings must be ready before useGlobalHubs is read below. A newer load may start during
    // the wait, hence the check before going on.
    if (settings_) {
      auto initializing = settings_->ensureInitialized();
      co_await initializing;
      if (superseded(self, load)) co_return;
    }
    const bool useGlobalHubs = !settings_ || settings_->useGlobalHubs();
    DataAggregationService* aggregation = provider->aggregationService();
    // Both requests run side by side; a server that answers after the others joins later.
    auto onDeckLoad = aggregation->getOnDeckFromAllServers(
        hidden, [self, load](const QString& serverId, QList<PlexMetadata> items) {
          if (self) self->takeLateOnDeck(load, serverId, items);
        });
    auto hubsLoad = aggregation->getHubsFromAllServers(
        hidden, useGlobalHubs, [self, load](const QString& serverId, QList<PlexHub> hubs) {
          if (self) self->takeLateHubs(load, serverId, hubs);
        });

    // The on-deck items are shown as soon as they are there, while the hubs may still be loading.
    const QList<PlexMetadata> items = co_await onDeckLoad;
    if (superseded(self, load)) co_return;
    isLoadingOnDeck_ = false;
    setOnDeck(items, true);
    prefetchHeroBackdrops(items);

    const QList<PlexHub> hubs = co_await hubsLoad;
    if (superseded(self, load)) co_return;
    QList<PlexHub> kept;
    for (const PlexHub& hub : hubs)
      if (!home_hub_rules::isContinueWatchingHub(hub)) kept.append(hub);
    appLogger().d(QStringLiteral("Received %1 on deck items and %2 global hubs from all servers")
                      .arg(items.size())
                      .arg(kept.size()));
    // Reorder before the handles are given out: updateHubKeys numbers the hubs by their place in
    // this list.
    hubs_ = home_hub_rules::reorderHubs(kept);
    isLoadingHubs_ = false;
    updateHubKeys();
    hasLoadedOnce_ = true;
    // Late answers that came while the hubs were loading join now, as assigning hubs_ above would
    // have wiped them. The exchange empties the waiting list before the merge.
    for (const auto& [serverId, late] : std::exchange(pendingLateHubs_, {})) mergeHubsOf(serverId, late);
    publishRows();
    emit changed();
    appLogger().d(QStringLiteral("Discover content loaded successfully"));
    // Trending is not awaited, so the page counts as loaded without it, and a failure there does
    // not turn into an error of this load.
    [](QPointer<HomeScreenState> self) -> QCoro::Task<> {
      auto loading = self->loadTrending();
      co_await loading;
    }(this);
  } catch (...) {
    if (superseded(self, load)) co_return;
    const QString text = currentFailureText();
    appLogger().e(QStringLiteral("Failed to load discover content"), text);
    errorMessage_ = t().errors().failedToLoadContent(describeFailure(std::current_exception(), QStringLiteral("content")));
    isLoadingOnDeck_ = false;
    isLoadingHubs_ = false;
    // Set after a failure too, since onServerStatus reloads the home only when a first load has
    // ended; without it, a home that failed with its servers down would stay so when one returns.
    hasLoadedOnce_ = true;
    emit changed();
  }
}

void HomeScreenState::setOnDeck(const QList<PlexMetadata>& items, bool fromFullLoad) {
  onDeck_ = items;
  // After a refresh the carousel stays on its current page as long as that page exists; with page
  // 4 shown and 3 items left, it goes back to page 0.
  const bool reset = fromFullLoad || hero_.currentIndex() >= int(items.size());
  hero_.setCount(int(items.size()), reset);
  // The handle is given once and then kept through later loads, so the row's view survives them as
  // long as the row stays.
  if (!onDeck_.isEmpty() && !continueWatchingKey_) continueWatchingKey_ = nextHandle_++;
  publishRows();
  emit changed();
  emit heroPagesChanged();
  // The pages jump back to the first one without animation.
  if (reset && hero_.attached() && !onDeck_.isEmpty()) emit hero_.animateToPage(0, 0);
}

void HomeScreenState::takeLateOnDeck(int load, const QString& serverId, const QList<PlexMetadata>& items) {
  if (load != load_) return;
  QList<PlexMetadata> merged = onDeck_;
  // The server's earlier items go out first, or its titles would be listed twice.
  merged.removeIf([&](const PlexMetadata& item) { return item.serverId.value_or(QString()) == serverId; });
  merged += items;
  setOnDeck(DataAggregationService::newestOnDeck(merged, hiddenLibraryKeys()), false);
  prefetchHeroBackdrops(items);
}

void HomeScreenState::takeLateHubs(int load, const QString& serverId, const QList<PlexHub>& hubs) {
  if (load != load_) return;
  // The running load will assign hubs_ as a whole, so an answer that comes before then has to wait
  // in the list.
  if (isLoadingHubs_) {
    pendingLateHubs_.append({serverId, hubs});
    return;
  }
  mergeHubsOf(serverId, hubs);
  publishRows();
  emit changed();
}

// The server's hubs take their place among the others in server order; the rows already
// shown keep their handles (and so their focus and scroll position).
void HomeScreenState::mergeHubsOf(const QString& serverId, const QList<PlexHub>& hubs) {
  QList<PlexHub> incoming;
  for (const PlexHub& hub : hubs)
    if (!home_hub_rules::isContinueWatchingHub(hub)) incoming.append(hub);
  // Pairs the hubs with their handles, so that sorting cannot part them. Hubs of the answering
  // server are left out, as its new ones replace them.
  QList<std::pair<PlexHub, int>> current;
  for (qsizetype i = 0; i < hubs_.size(); ++i)
    if (hubs_[i].serverId.value_or(QString()) != serverId) current.append({hubs_[i], hubKeys_.value(i)});
  QStringList order;
  if (MultiServerProvider* provider = servers()) order = provider->serverManager()->serverStatus().keys();
  // A hub whose server is not in the status list ranks behind the known ones: with servers a and
  // b, a hub of c gets rank 2.
  const auto rank = [&](const PlexHub& hub) {
    const qsizetype at = order.indexOf(hub.serverId.value_or(QString()));
    return at < 0 ? order.size() : at;
  };
  for (const PlexHub& hub : incoming) current.append({hub, 0});
  // A stable sort is needed to keep the order of hubs within one server.
  std::stable_sort(current.begin(), current.end(),
                   [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  QList<PlexHub> merged;
  for (const auto& entry : current) merged.append(entry.first);
  merged = home_hub_rules::reorderHubs(merged);
  // Handles follow their hubs through the reordering.
  QList<int> keys;
  // reorderHubs returns hubs without handles, so they are found again by key, title and server.
  // Zeroing a used handle keeps two equal hubs from sharing one: if two such hubs hold handles 7
  // and 8, the first match takes 7 and the next 8. Hubs that came in with 0 draw a new number.
  for (const PlexHub& hub : merged) {
    int handle = 0;
    for (auto& entry : current)
      if (entry.second && entry.first.key == hub.key && entry.first.title == hub.title &&
          entry.first.serverId == hub.serverId) {
        handle = std::exchange(entry.second, 0);
        break;
      }
    keys.append(handle ? handle : nextHandle_++);
  }
  hubs_ = merged;
  hubKeys_ = keys;
}

void HomeScreenState::startRefreshContinueWatching() {
  [](QPointer<HomeScreenState> self) -> QCoro::Task<> {
    auto refreshing = self->refreshContinueWatching();
    co_await refreshing;
  }(this);
}

QCoro::Task<> HomeScreenState::refreshContinueWatching() {
  QPointer<HomeScreenState> self(this);
  const qint64 now = clock_->nowMs();
  // Bursts of watch events come down to one request here: a call within kOnDeckRefreshGapMs of the
  // last start is dropped, not postponed.
  if (lastOnDeckRefresh_ && now - *lastOnDeckRefresh_ < kOnDeckRefreshGapMs) {
    appLogger().d(QStringLiteral("Skipping onDeck refresh — debounce window"));
    co_return;
  }
  if (isRefreshingOnDeck_) {
    appLogger().d(QStringLiteral("Skipping onDeck refresh — fetch already in flight"));
    co_return;
  }
  isRefreshingOnDeck_ = true;
  appLogger().d(QStringLiteral("Refreshing Continue Watching in background from all servers"));
  // The window counts from the start of a refresh.
  lastOnDeckRefresh_ = now;
  MultiServerProvider* provider = servers();
  // An attempt without servers has already used up the window, so a repeat within it is dropped
  // too.
  if (!provider || provider->serverManager()->onlineServerIds().isEmpty()) {
    appLogger().w(QStringLiteral("No servers available for background refresh"));
    isRefreshingOnDeck_ = false;
    co_return;
  }
  try {
    auto loading = provider->aggregationService()->getOnDeckFromAllServers(hiddenLibraryKeys());
    const QList<PlexMetadata> items = co_await loading;
    if (self) {
      setOnDeck(items, false);
      appLogger().d(QStringLiteral("Continue Watching refreshed successfully"));
    }
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to refresh Continue Watching"), currentFailureText());
  }
  if (self) isRefreshingOnDeck_ = false;
}

QCoro::Task<> HomeScreenState::loadTrending() {
  QPointer<HomeScreenState> self(this);
  auto loading = runTrendingLoad();
  co_await loading;
  // Sent as well when the load was skipped or failed, since runTrendingLoad returns normally in
  // those cases.
  if (self) emit trendingLoadFinished();
}

QCoro::Task<> HomeScreenState::runTrendingLoad() {
  QPointer<HomeScreenState> self(this);
  if (isLoadingTrending_) co_return;
  // The time is noted on success, with or without matches, so a failed load is tried again at the
  // next chance instead of waiting out the interval.
  if (lastTrendingFetch_ && clock_->nowMs() - *lastTrendingFetch_ < trending_rows::kReloadAfterMs) co_return;
  isLoadingTrending_ = true;
  MultiServerProvider* provider = servers();
  if (!provider || provider->serverManager()->onlineClients().isEmpty()) {
    isLoadingTrending_ = false;
    co_return;
  }
  try {
    TmdbService& tmdb = tmdb_ ? *tmdb_ : TmdbService::instance();
    auto building = trending_rows::buildLookups(provider->serverManager()->onlineClients());
    const TrendingLookups lookups = co_await building;
    if (!self) co_return;
    auto matchingMovies = trending_rows::matchTrending(tmdb, QStringLiteral("movie"), lookups.movies);
    const QList<TrendingPair> movies = co_await matchingMovies;
    if (!self) co_return;
    auto matchingShows = trending_rows::matchTrending(tmdb, QStringLiteral("tv"), lookups.shows);
    const QList<TrendingPair> shows = co_await matchingShows;
    appLogger().d(QStringLiteral("Trending matches: %1 movies, %2 shows (lookup sizes: %3 movies, %4 shows)")
                      .arg(movies.size())
                      .arg(shows.size())
                      .arg(lookups.movies.size())
                      .arg(lookups.shows.size()));
    if (!self) co_return;
    trendingMovies_ = trending_rows::shown(movies);
    trendingShows_ = trending_rows::shown(shows);
    lastTrendingFetch_ = clock_->nowMs();
    // A handle of 0 keeps publishRows from showing the row, so it is given with the first matches
    // and kept from then on.
    if (!trendingMovies_.isEmpty() && !trendingMoviesKey_) trendingMoviesKey_ = nextHandle_++;
    if (!trendingShows_.isEmpty() && !trendingShowsKey_) trendingShowsKey_ = nextHandle_++;
    publishRows();
  } catch (...) {
    if (self) appLogger().e(QStringLiteral("Failed to load trending"), currentFailureText());
  }
  if (self) isLoadingTrending_ = false;
}

void HomeScreenState::prefetchHeroBackdrops(const QList<PlexMetadata>& items) {
  QPointer<HomeScreenState> self(this);
  TmdbService* tmdb = tmdb_ ? tmdb_ : &TmdbService::instance();
  for (const PlexMetadata& item : items) {
    const QString key = keyOf(item);
    // A known backdrop is not asked for again until fullRefresh clears the store; an item without
    // a TMDB id has nothing to ask with.
    if (heroBackdropUrls_.contains(key) || !item.tmdbId || item.tmdbId->isEmpty()) continue;
    const QString type = item.type.toLower();
    const QString mediaType = type == QLatin1String("episode") || type == QLatin1String("season") ||
                                      type == QLatin1String("show")
                                  ? QStringLiteral("tv")
                                  : QStringLiteral("movie");
    // One task per item, so that a slow answer does not hold up the others. What a task needs is
    // passed by value, because the loop's variables are gone when it resumes.
    [](QPointer<HomeScreenState> self, TmdbService* tmdb, QString key, QString id, QString mediaType) -> QCoro::Task<> {
      auto asking = tmdb->getBackdropUrl(id, mediaType, QStringLiteral("original"));
      const std::optional<QString> url = co_await asking;
      if (!self || !url) co_return;
      self->heroBackdropUrls_.insert(key, *url);
      emit self->heroPagesChanged();
    }(self, tmdb, key, *item.tmdbId, mediaType);
  }
}

// ---------------------------------------------------------------- rows

void HomeScreenState::updateHubKeys() {
  // Used after a full load: the hubs get new handles, so their rows start afresh. One number is
  // drawn per hub, in list order, which keeps hubKeys_ parallel to hubs_.
  hubKeys_.clear();
  for (qsizetype i = 0; i < hubs_.size(); ++i) hubKeys_.append(nextHandle_++);
  if (!onDeck_.isEmpty() && !continueWatchingKey_) continueWatchingKey_ = nextHandle_++;
}

void HomeScreenState::publishRows() {
  const bool alwaysShowServer = settings_ && settings_->showServerNameOnHubs();
  const QSet<QString> duplicates = home_hub_rules::duplicateHubTitles(hubs_);
  const int insertion = home_hub_rules::trendingInsertionIndex(hubs_);
  QList<HomeRow> rows;
  if (continueWatchingKey_ && !onDeck_.isEmpty()) {
    HomeRow row;
    row.handle = continueWatchingKey_;
    row.hub = continueWatchingHub(onDeck_);
    row.icon = 0xE1C4;
    row.isContinueWatching = true;
    rows.append(row);
  }
  for (qsizetype i = 0; i < hubs_.size() && i < hubKeys_.size(); ++i) {
    HomeRow row;
    row.handle = hubKeys_[i];
    row.hub = hubs_[i];
    row.icon = home_hub_rules::hubIcon(hubs_[i].title);
    row.showServerName = alwaysShowServer || duplicates.contains(hubs_[i].title);
    rows.append(row);
    // The trending rows follow the hub at the insertion index. With hubs A, B and C and an index
    // of 1, the order is A, B, trending movies, trending shows, C.
    if (i != insertion) continue;
    const auto trendingRow = [&](int handle, bool movies, const QList<TrendingPair>& pairs) {
      if (!handle || pairs.isEmpty()) return;
      HomeRow trending;
      trending.handle = handle;
      trending.hub = trending_rows::hubFor(movies, pairs);
      trending.icon = 0xE8E5;
      trending.showRankNumbers = true;
      rows.append(trending);
    };
    trendingRow(trendingMoviesKey_, true, trendingMovies_);
    trendingRow(trendingShowsKey_, false, trendingShows_);
  }
  rows_.setRows(rows);
}

QVariantMap HomeScreenState::verticalNavigation(int position, bool up) const {
  const home_hub_rules::VerticalMove move = home_hub_rules::verticalNavigation(rows_.count(), position, up);
  // Indexed by VerticalMove::Kind, so the names must stand in the order of that enum: notHandled,
  // toHero, stay, toRow.
  static const char* const kinds[] = {"none", "hero", "stay", "row"};
  return {{QStringLiteral("kind"), QString::fromLatin1(kinds[move.kind])}, {QStringLiteral("row"), move.row}};
}

QString HomeScreenState::heroKeyAction(int key) const {
  return home_keys::heroAction(key, hero_.currentIndex(), int(onDeck_.size()));
}

QString HomeScreenState::appBarKeyAction(const QString& button, int key) const {
  return home_keys::appBarAction(button, key);
}

// The pointer leads into the model's current rows and goes stale with the next publishRows, so
// callers have to copy what they need before that. An unknown handle or an index out of range
// gives null.
const PlexMetadata* HomeScreenState::rowItem(int handle, int index) const {
  const int position = rows_.positionOf(handle);
  if (position < 0) return nullptr;
  const QList<PlexMetadata>& items = rows_.rows()[position].hub.items;
  return index >= 0 && index < items.size() ? &items[index] : nullptr;
}

// ---------------------------------------------------------------- capabilities

void HomeScreenState::refresh() {
  appLogger().d(QStringLiteral("DiscoverScreen.refresh() called"));
  startRefreshContinueWatching();
}

void HomeScreenState::fullRefresh() {
  appLogger().d(QStringLiteral("DiscoverScreen.fullRefresh() called - reloading all content"));
  // Clearing the time lets the trending load that follows run before its interval is over. The
  // backdrops are cleared so that the next prefetch asks for them again.
  lastTrendingFetch_.reset();
  heroBackdropUrls_.clear();
  emit heroPagesChanged();
  startLoadContent();
}

void HomeScreenState::onTabShown() { hero_.onTabShown(); }

void HomeScreenState::onTabHidden() { hero_.onTabHidden(); }

namespace {

// The season and the show of an item count too, so an event for a whole show meets its episode on
// deck.
QSet<QString> keysOf(const QList<PlexMetadata>& items) {
  QSet<QString> keys;
  for (const PlexMetadata& item : items) {
    keys.insert(item.ratingKey);
    if (item.parentRatingKey) keys.insert(*item.parentRatingKey);
    if (item.grandparentRatingKey) keys.insert(*item.grandparentRatingKey);
  }
  return keys;
}

}  // namespace

// The on-deck items add their season and show, because a change there can alter what is up next;
// the other rows contribute just the cards' own keys.
QSet<QString> HomeScreenState::watchedRatingKeys() const {
  QSet<QString> keys = keysOf(onDeck_);
  for (const PlexHub& hub : hubs_)
    for (const PlexMetadata& item : hub.items) keys.insert(item.ratingKey);
  for (const QList<TrendingPair>* pairs : {&trendingMovies_, &trendingShows_})
    for (const TrendingPair& pair : *pairs) keys.insert(pair.item.ratingKey);
  return keys;
}

void HomeScreenState::onWatchStateChanged(const WatchStateEvent& event) {
  if (!hasLoadedOnce_) return;
  // Fetching the one item again would not do here, since a watched item can drop out of the list;
  // the whole list is loaded.
  if (event.affectsAnyOf(keysOf(onDeck_))) startRefreshContinueWatching();
  // Cards of the item in the other rows show its new state too: the item is fetched again.
  const QString serverId = event.globalKey.section(QLatin1Char(':'), 0, 0);
  // The global key begins with the server id, up to the first colon. Both the id and the rating
  // key must agree, since another server may use the same rating key for a different title.
  bool shown = false;
  for (const PlexHub& hub : hubs_)
    for (const PlexMetadata& item : hub.items)
      shown |= item.ratingKey == event.ratingKey && item.serverId.value_or(QString()) == serverId;
  for (const QList<TrendingPair>* pairs : {&trendingMovies_, &trendingShows_})
    for (const TrendingPair& pair : *pairs)
      shown |= pair.item.ratingKey == event.ratingKey && pair.item.serverId.value_or(QString()) == serverId;
  if (shown) startUpdateItem(event.ratingKey, serverId);
}

std::shared_ptr<PlexClient> HomeScreenState::clientForItem(const std::optional<QString>& serverId) const {
  MultiServerProvider* provider = servers();
  if (!provider) throw std::runtime_error(kNoServers.toStdString());
  // The item's own server goes first; a missing or empty id falls back to the first online server.
  // Without a provider, or without an online server in that fallback, the function throws, so
  // callers must be ready for it.
  if (serverId && !serverId->isEmpty()) return ProviderExtensions::getClientForServer(*provider, *serverId);
  const QStringList online = provider->serverManager()->onlineServerIds();
  if (online.isEmpty()) throw std::runtime_error(kNoServers.toStdString());
  return ProviderExtensions::getClientForServer(*provider, online.first());
}

std::shared_ptr<PlexClient> HomeScreenState::itemUpdateClient(const QString& serverId) {
  return clientForItem(serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId));
}

void HomeScreenState::updateItemInLists(const QString& ratingKey, const PlexMetadata& item) {
  // The fresh copy carries the server it came from: only that server's item is replaced.
  const QString serverId = item.serverId.value_or(QString());
  bool touched = false;
  const auto replaceFirst = [&](QList<PlexMetadata>& items) {
    for (PlexMetadata& entry : items)
      if (sameItem(entry, serverId, ratingKey)) {
        entry = item;
        return true;
      }
    return false;
  };
  touched |= replaceFirst(onDeck_);
  // The |= runs the call whatever touched already holds; a short-circuiting || would skip the
  // remaining hubs after the first hit.
  for (PlexHub& hub : hubs_) touched |= replaceFirst(hub.items);
  for (QList<TrendingPair>* pairs : {&trendingMovies_, &trendingShows_})
    for (TrendingPair& pair : *pairs)
      if (sameItem(pair.item, serverId, ratingKey)) {
        pair.item = item;
        touched = true;
      }
  if (!touched) return;
  publishRows();
  emit changed();
  emit heroPagesChanged();
}

// ---------------------------------------------------------------- actions

void HomeScreenState::openItem(const PlexMetadata& item, bool refreshOnChange) {
  // A page that reports a change has the item fetched again from its own server.
  RatingKeyCallback onRefresh;
  // Rating keys are reported without a server, so the callback carries the server id of the opened
  // item along. Its guarded pointer lets a report that comes after the home is gone do nothing.
  if (refreshOnChange) {
    onRefresh = [self = QPointer<HomeScreenState>(this), serverId = item.serverId.value_or(QString())](
                    const QString& ratingKey) {
      if (self) self->startUpdateItem(ratingKey, serverId);
    };
  }
  const ItemOpener opener = itemOpener_ ? itemOpener_ : ItemOpener(&navigateToMediaItem);
  // The item is passed by value: the lists may be replaced while the page is open, and a reference
  // into them would not last.
  [](ItemOpener opener, QPointer<HomeScreenState> self, PlexMetadata item, RatingKeyCallback onRefresh) -> QCoro::Task<> {
    auto opening = opener(self.data(), item, std::move(onRefresh), false);
    const MediaNavigationResult result = co_await opening;
    showNavigationNotice(self.data(), result);
  }(opener, this, item, std::move(onRefresh));
}

void HomeScreenState::startUpdateItem(const QString& ratingKey, const QString& serverId) {
  [](QPointer<HomeScreenState> self, QString ratingKey, QString serverId) -> QCoro::Task<> {
    auto updating = self->updateItem(ratingKey, serverId);
    co_await updating;
  }(this, ratingKey, serverId);
}

void HomeScreenState::openRowItem(int handle, int index) {
  if (const PlexMetadata* item = rowItem(handle, index)) openItem(*item, true);
}

void HomeScreenState::refreshRowItem(int handle, int index) {
  if (const PlexMetadata* item = rowItem(handle, index)) startUpdateItem(item->ratingKey, item->serverId.value_or(QString()));
}

QVariant HomeScreenState::heroItem(int index) const {
  if (index < 0 || index >= onDeck_.size()) return {};
  return metadataArgument(onDeck_[index]);
}

void HomeScreenState::noteMenuItem(int handle, int index) {
  // Handle 0 stands for the carousel, whose index points into the on-deck list. The server id is
  // kept because menuItemChanged gets just a rating key, so this must be called before the menu
  // reports a change.
  const PlexMetadata* item = handle ? rowItem(handle, index)
                                    : (index >= 0 && index < onDeck_.size() ? &onDeck_[index] : nullptr);
  menuServerId_ = item ? item->serverId.value_or(QString()) : QString();
}

void HomeScreenState::menuItemChanged(const QString& ratingKey) { startUpdateItem(ratingKey, menuServerId_); }

void HomeScreenState::openHeroItem(int index) {
  if (index < 0 || index >= onDeck_.size()) return;
  appLogger().d(QStringLiteral("Navigating to detail screen for: ") + onDeck_[index].title);
  openItem(onDeck_[index], false);
}

void HomeScreenState::playHeroItem(int index) {
  if (index < 0 || index >= onDeck_.size()) return;
  appLogger().d(QStringLiteral("Playing: ") + onDeck_[index].title);
  const ItemPlayer player = itemPlayer_ ? itemPlayer_ : ItemPlayer(&navigateToVideoPlayer);
  [](ItemPlayer player, QPointer<HomeScreenState> self, PlexMetadata item) -> QCoro::Task<> {
    auto playing = player(self.data(), item, VideoPlayerOptions{});
    co_await playing;
  }(player, this, onDeck_[index]);
}

void HomeScreenState::openProfiles() { home_navigation::openProfiles(); }

void HomeScreenState::openWatchTogether() {
  if (!home_navigation::openWatchTogether()) showAppSnackBar(this, t().discover().watchTogetherUnavailable());
}

void HomeScreenState::logout(QObject* context) { confirmAndSignOut(context); }

QCoro::Task<> HomeScreenState::confirmAndSignOut(QPointer<QObject> context) {
  QPointer<HomeScreenState> self(this);
  auto* request = new DialogRequest();
  request->title = t().common().logout();
  request->message = t().messages().logoutConfirm();
  auto asking = openDialog(context, QStringLiteral("LogoutConfirmDialog"), request);
  const QVariant answer = co_await asking;
  if (!self) co_return;
  // An invalid answer reads as false too, so it leaves the account signed in.
  if (!answer.toBool()) {
    emit logoutDismissed();
    co_return;
  }
  try {
    auto signingOut = signOut(SignOutHolders::fromRoot());
    co_await signingOut;
  } catch (...) {
    // Reported, and the account stays signed in: its data may still be stored.
    appLogger().e(QStringLiteral("Sign-out failed"), currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("sign-out"));
    // The page that asked may have gone during the sign-out, so its pointer is checked before a
    // notice is shown on it.
    if (context) NoticeService::instance().showErrorSnackBar(context, t().messages().errorLoading(text));
    if (self) emit logoutDismissed();
    co_return;
  }
  if (self) home_navigation::showSignIn();
}
