/*
 * Loads the episodes of one season, from its server or from the downloads when offline, and turns
 * them into rows for the view. The season and the offline flag must be set before start(), which
 * picks the client once and begins the first load. Playback triggers a reload of the whole list,
 * while a watch-state event refreshes just the episode it names. The rows and the download button
 * are computed on request from episodes_, season_ and ItemDownloads, so a change to any of these
 * has to be followed by the changed signal.
 */
#include "screens/item/season_detail_controller.h"

#include "focus/back_key.h"
#include "i18n/translations.h"
#include "focus/input_mode_tracker.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "widgets/media_menu/item_playback.h"
#include "widgets/media_navigation.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/formatters.h"
#include "utils/global_key.h"
#include "widgets/media_menu/item_download_button.h"
#include "widgets/media_menu/item_downloads.h"
#include "widgets/media_menu/media_menu_entries.h"

#include <QKeyEvent>
#include <algorithm>

SeasonDetailController::SeasonDetailController(QObject* parent) : QObject(parent) {
  // Download progress is kept in ItemDownloads, so its signal is passed on as this object's own to
  // make the view read the rows and button again.
  connect(&ItemDownloads::instance(), &ItemDownloads::changed, this, &SeasonDetailController::changed);
}

SeasonDetailController::~SeasonDetailController() {
  // Both registrations were made with this object's pointer and must end before it is gone.
  if (routeSubscribed_) routeObserver().unsubscribe(this);
  stopWatchStateUpdates();
}

QVariant SeasonDetailController::itemArgument() const { return hasSeason_ ? metadataArgument(season_) : QVariant(); }

void SeasonDetailController::setItemArgument(const QVariant& item) {
  if (auto season = metadataFromArgument(item)) setSeason(*season);
}

void SeasonDetailController::setSeason(const PlexMetadata& season) {
  // The first season wins: watch-state updates start here and must not be started twice.
  if (hasSeason_) return;
  season_ = season;
  hasSeason_ = true;
  startWatchStateUpdates(this);
  emit itemChanged();
}

void SeasonDetailController::setOffline(bool offline) {
  // Frozen after start(), which has already chosen between client and downloads by this flag.
  if (started_ || isOffline_ == offline) return;
  isOffline_ = offline;
  emit itemChanged();
}

void SeasonDetailController::setView(QQuickItem* view) {
  view_ = view;
  presence_.setView(view);
  emit viewChanged();
}

// Without a view or route, routeSubscribed_ stays false, so a later call can still subscribe.
void SeasonDetailController::subscribeToRoute() {
  // The page's route is known once the navigator has shown the page.
  if (routeSubscribed_ || !view_) return;
  if (PageRoute* route = AppNavigator::instance().routeFor(view_)) {
    routeObserver().subscribe(this, route);
    routeSubscribed_ = true;
  }
}

void SeasonDetailController::start() {
  if (started_ || !hasSeason_) return;
  started_ = true;
  subscribeToRoute();
  wasKeyboardMode_ = MainAppState::exists() && MainAppState::instance().inputModeTracker().isKeyboardMode();
  client_.reset();
  // An online season without a server id goes on with a null client; loadEpisodes() then takes its
  // failure path and ends the loading state.
  if (!isOffline_ && season_.serverId) {
    try {
      client_ = itemClientForServer(*season_.serverId);
    } catch (const std::exception&) {
      // No server: the page stays empty, no load starts.
      emit changed();
      return;
    }
  }
  emit changed();
  loadEpisodes();
}

QCoro::Task<> SeasonDetailController::loadEpisodes() {
  // The page can be closed while the request runs, so no member may be touched after the wait
  // until this pointer has been checked.
  QPointer<SeasonDetailController> self(this);
  isLoading_ = true;
  emit changed();
  if (isOffline_) {
    loadEpisodesFromDownloads();
    co_return;
  }
  try {
    if (!client_) throw std::runtime_error("no client");
    const QList<PlexMetadata> answer = co_await client_->getChildren(season_.ratingKey);
    if (!self) co_return;
    // Assigned only after a successful answer, so a failed reload keeps the episodes already
    // listed.
    episodes_ = answer;
  } catch (const std::exception&) {
  }
  // A failed request jumps past the check inside the try block, so it is repeated here for that
  // path.
  if (!self) co_return;
  isLoading_ = false;
  emit changed();
}

// Takes the show's downloaded episodes and keeps those whose season number equals this season's.
// An episode without a season number matches only a season that has none either.
void SeasonDetailController::loadEpisodesFromDownloads() {
  QList<PlexMetadata> list;
  for (const PlexMetadata& e :
       ItemDownloads::instance().downloadedEpisodesForShow(season_.parentRatingKey.value_or(QString())))
    if (e.parentIndex == season_.index) list << e;
  // Episodes without a number count as 0 and come first, in their existing order: 3, none, 1
  // becomes none, 1, 3.
  std::stable_sort(list.begin(), list.end(), [](const PlexMetadata& a, const PlexMetadata& b) {
    return a.index.value_or(0) < b.index.value_or(0);
  });
  episodes_ = list;
  isLoading_ = false;
  emit changed();
}

QVariantList SeasonDetailController::episodes() const {
  const bool hideSpoilers = MainAppState::exists() && MainAppState::instance().settingsProvider()->hideSpoilers();
  QVariantList rows;
  // Offline, a mark made on this page (or anywhere) shows at once: it waits in the offline
  // queue, and the stored records keep the server's state until the next sync.
  const QList<PlexMetadata> shown = isOffline_ ? ItemDownloads::instance().withLocalWatchStates(episodes_) : episodes_;
  for (const PlexMetadata& e : shown) {
    const bool watched = isMenuItemWatched(e);
    const bool progress = !isOffline_ && e.viewOffset && e.duration && *e.viewOffset > 0;
    const bool spoiler = hideSpoilers && e.shouldHideSpoiler();
    // Either part may be missing; with a date alone the text starts at the bullet, without a
    // leading space.
    QString meta;
    if (e.duration) meta = formatDurationTimestamp(std::chrono::milliseconds(*e.duration));
    if (e.originallyAvailableAt)
      meta += (meta.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("• ") +
              formatFullDate(*e.originallyAvailableAt);
    QString localThumb;
    if (isOffline_ && e.serverId && e.thumb)
      localThumb = ItemDownloads::instance().artworkLocalPath(*e.serverId, *e.thumb);
    const QString key = e.serverId ? buildGlobalKey(*e.serverId, e.ratingKey) : QString();
    QVariantMap download;
    if (!isOffline_ && e.serverId)
      download = episodeDownloadIndicator(ItemDownloads::instance().isQueueing(key), ItemDownloads::instance().progress(key));
    // A progress of -1 means there is none to show, as for watched or unstarted episodes; 600000
    // ms into 2400000 ms gives 0.25. A spoiler loses its summary here, while its picture is still
    // passed along with the blur flag.
    rows << QVariantMap{{QStringLiteral("title"), e.title},
                        {QStringLiteral("thumb"), e.thumb.value_or(QString())},
                        {QStringLiteral("localThumb"), localThumb},
                        {QStringLiteral("serverId"), e.serverId.value_or(QString())},
                        {QStringLiteral("number"), e.index ? t().mediaDetail().episodeBadge(*e.index) : QString()},
                        {QStringLiteral("summary"), spoiler ? QString() : e.summary.value_or(QString())},
                        {QStringLiteral("meta"), meta},
                        {QStringLiteral("watched"), watched},
                        {QStringLiteral("progress"),
                         progress && !watched ? double(*e.viewOffset) / double(*e.duration) : -1.0},
                        {QStringLiteral("blur"), spoiler},
                        {QStringLiteral("download"), download},
                        {QStringLiteral("item"), metadataArgument(e)}};
  }
  return rows;
}

// Queueing outranks any recorded progress, and an empty map means no indicator.
QVariantMap episodeDownloadIndicator(bool isQueueing, const std::optional<DownloadProgress>& progress) {
  if (isQueueing) return {{QStringLiteral("kind"), QStringLiteral("spinner")}};
  if (!progress) return {};
  const auto icon = [](int codePoint, const QString& tint) {
    return QVariantMap{{QStringLiteral("kind"), QStringLiteral("icon")},
                       {QStringLiteral("icon"), codePoint},
                       {QStringLiteral("tint"), tint}};
  };
  switch (progress->status) {
    case DownloadStatus::queued: return icon(0xEFD6, QStringLiteral("orange"));
    case DownloadStatus::downloading:
      // Progress is recorded in percent and the ring takes a fraction, so 45 becomes 0.45.
      return {{QStringLiteral("kind"), QStringLiteral("ring")}, {QStringLiteral("progress"), progress->progress / 100.0}};
    case DownloadStatus::paused: return icon(0xE1A2, QStringLiteral("amber"));
    case DownloadStatus::failed: return icon(0xF8B6, QStringLiteral("red"));
    case DownloadStatus::cancelled: return icon(0xE888, QStringLiteral("grey"));
    case DownloadStatus::completed: return icon(0xF091, QStringLiteral("green"));
    case DownloadStatus::partial: return {};
  }
  return {};
}

// An empty map carries no action, which is also what makes pressDownload() do nothing.
QVariantMap SeasonDetailController::downloadButton() const {
  if (isOffline_ || !hasSeason_ || !season_.serverId) return {};
  return itemDownloadButton(season_, *season_.serverId);
}

void SeasonDetailController::pressDownload() {
  const QString action = downloadButton().value(QStringLiteral("action")).toString();
  if (action.isEmpty()) return;
  // The callbacks below may run after the page has closed; they then report it as not shown and
  // give a null client.
  QPointer<SeasonDetailController> self(this);
  ItemDownloadTarget target;
  target.item = season_;
  target.serverId = season_.serverId.value_or(QString());
  target.view = view_;
  target.shown = [self] { return self && self->presence_.shown(); };
  target.client = [self] { return self ? self->client_ : nullptr; };
  pressItemDownloadButton(std::move(target), action);
}

void SeasonDetailController::playEpisode(int index) {
  // The index refers to the current episodes_, which a reload may have replaced or shortened.
  if (index < 0 || index >= episodes_.size()) return;
  QPointer<SeasonDetailController> self(this);
  // Watching changes the episode's state on the server, so the list is fetched again afterwards.
  playMediaItem(view_, episodes_[index], isOffline_, [self] {
    if (self) self->loadEpisodes();
  });
}

void SeasonDetailController::refreshEpisode(const QString& ratingKey) {
  if (isOffline_) return;
  // Set before the refresh has an answer, so leaving the page early still reports the change
  // through handleBackKey().
  watchStateChanged_ = true;
  emit changed();
  updateItem(ratingKey);
}

QSet<QString> SeasonDetailController::watchedRatingKeys() const {
  QSet<QString> keys;
  for (const PlexMetadata& e : episodes_) keys.insert(e.ratingKey);
  return keys;
}

void SeasonDetailController::onWatchStateChanged(const WatchStateEvent& event) {
  if (isOffline_ || !client_) return;
  // Only the episodes themselves: an event naming the season or show as parent is not one
  // of this page's rows.
  if (!watchedRatingKeys().contains(event.ratingKey)) return;
  refreshEpisode(event.ratingKey);
}

// One client serves the whole season, so the rating key is not needed; it is null offline.
std::shared_ptr<PlexClient> SeasonDetailController::itemUpdateClient(const QString&) { return client_; }

// Replaces the episode in place, keeping its position; if a reload has dropped it, nothing changes
// and no signal is sent.
void SeasonDetailController::updateItemInLists(const QString& ratingKey, const PlexMetadata& item) {
  for (PlexMetadata& e : episodes_)
    if (e.ratingKey == ratingKey) {
      e = item;
      emit changed();
      return;
    }
}

// The back key that closed the page above may be released only now, and that release must not
// close this page too.
void SeasonDetailController::didPopNext() { BackKeyUpSuppressor::suppressAfterClose(); }

// Passes watchStateChanged_ along as the page's result, so the opener can tell whether to refresh.
bool SeasonDetailController::handleBackKey(QObject* event, bool released) {
  BackKeys keys;
  return keys.handleBackKeyNavigation(view_, event, released, watchStateChanged_);
}
