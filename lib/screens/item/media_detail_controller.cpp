/*
 * Holds the state behind one item page and turns it into the maps and lists the view reads. The
 * item is set once, then start() loads its full metadata, and that load sets off the dependent
 * ones (seasons or sibling episodes, extras, backdrop, file details) without awaiting them; each
 * fills its own field and calls notify(). Offline, the downloads take the server's place as the
 * source. Coroutines keep a QPointer to the controller across suspensions, because the page may be
 * gone when an answer arrives. User actions work on the active metadata and reload or patch it
 * afterwards.
 */
#include "screens/item/media_detail_controller.h"

#include "i18n/translations.h"
#include "main/route_names.h"
#include "models/content_type_helper.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "services/request_deadline.h"
#include "services/tmdb_service.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/clock.h"
#include "utils/dialogs.h"
#include "utils/failure_text.h"
#include "utils/formatters.h"
#include "utils/global_key.h"
#include "utils/snackbar_helper.h"
#include "widgets/format_badges.h"
#include "widgets/media_item_model.h"
#include "widgets/media_menu/item_download_button.h"
#include "widgets/media_menu/item_downloads.h"
#include "widgets/media_menu/item_playback.h"
#include "widgets/media_menu/media_menu_entries.h"
#include "widgets/media_navigation.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <map>

namespace {
constexpr int kPlayIcon = 0xE037;
constexpr int kResumeIcon = 0xF7D0;

// One decimal in the interface language's form ("3.5", "3,5").
QString oneDecimal(double value) { return formatDecimal(value, 1); }

// The rating picture of a rating image value ("rottentomatoes://image.rating.ripe"), empty
// for none.
QString ratingPicture(const std::optional<QString>& value) {
  if (!value) return QString();
  const int dot = value->lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  const QString last = value->mid(dot + 1);
  if (last == QLatin1String("ripe") || last == QLatin1String("certified_fresh")) return QStringLiteral("rt_fresh.svg");
  if (last == QLatin1String("rotten")) return QStringLiteral("rt_rotten.svg");
  if (last == QLatin1String("upright")) return QStringLiteral("rt_upright.svg");
  if (last == QLatin1String("spilled")) return QStringLiteral("rt_spilled.svg");
  return QString();
}

QString extraSubtypeLabel(const QString& subtype) {
  const auto& tr = t().mediaDetail();
  if (subtype == QLatin1String("trailer")) return tr.trailer();
  if (subtype == QLatin1String("behindTheScenes")) return tr.behindTheScenes();
  if (subtype == QLatin1String("scene")) return tr.scene();
  if (subtype == QLatin1String("featurette")) return tr.featurette();
  if (subtype == QLatin1String("interview")) return tr.interview();
  if (subtype == QLatin1String("deletedScene")) return tr.deletedScene();
  if (subtype == QLatin1String("short")) return tr.shortFilm();
  // A subtype without a translation is shown as received, so the tile still has a label.
  return subtype;
}

QString episodeDurationLabel(const PlexMetadata& e) {
  if (!e.duration) return QString();
  const qint64 duration = *e.duration;
  // A partly watched episode shows the time left: a duration of 2,400,000 with an offset of
  // 600,000 gives 1,800,000. An offset of zero, or one at or past the end, falls through to the
  // full duration.
  if (e.viewOffset && *e.viewOffset > 0 && *e.viewOffset < duration)
    return formatDurationTextual(std::clamp(duration - *e.viewOffset, qint64(0), duration));
  return formatDurationTextual(duration);
}

QString episodeMetaLine(const PlexMetadata& e) {
  QStringList parts;
  if (e.originallyAvailableAt) {
    // The first ten characters hold the date, so "2024-03-05T00:00:00Z" is read as 2024-03-05. A
    // text that is no valid ISO date drops out of the line, and the rating can still stand alone.
    const QDate date = QDate::fromString(e.originallyAvailableAt->left(10), Qt::ISODate);
    if (date.isValid()) parts << QLocale().toString(date, QStringLiteral("MMM d, yyyy"));
  }
  if (e.rating) parts << oneDecimal(*e.rating);
  return parts.join(QStringLiteral(" · "));
}

// These names must agree with the table in nextFocus(), which maps them back. The value none
// becomes an empty string.
QString targetName(DetailFocusTarget target) {
  switch (target) {
    case DetailFocusTarget::playButton: return QStringLiteral("playButton");
    case DetailFocusTarget::actions: return QStringLiteral("actions");
    case DetailFocusTarget::overview: return QStringLiteral("overview");
    case DetailFocusTarget::seasons: return QStringLiteral("seasons");
    case DetailFocusTarget::cast: return QStringLiteral("cast");
    case DetailFocusTarget::extras: return QStringLiteral("extras");
    case DetailFocusTarget::none: return QString();
  }
  return QString();
}
}  // namespace

DetailFocusTarget nextDetailFocusTarget(DetailFocusTarget from, bool down, const DetailFocusAvailability& a) {
  using T = DetailFocusTarget;
  // The list order is the order in which the keys move through the page. The play button is always
  // available, so a walk upwards finds a target at the latest there.
  const QList<std::pair<T, bool>> order{
      {T::playButton, true}, {T::actions, a.actions}, {T::overview, a.overview}, {T::seasons, a.seasons}, {T::cast, a.cast}, {T::extras, a.extras}};
  int at = -1;
  for (int i = 0; i < order.size(); ++i)
    if (order[i].first == from) at = i;
  // A target that is not in the list, such as none, has no neighbours.
  if (at < 0) return T::none;
  if (!down && from == T::playButton) return T::none;  // up from the play button is passed on
  // Unavailable sections are stepped over: going down from overview (index 2) on a page without
  // seasons passes index 3 and lands on cast at index 4, if there is a cast.
  for (int i = at + (down ? 1 : -1); i >= 0 && i < order.size(); i += down ? 1 : -1)
    if (order[i].second) return order[i].first;
  return from;  // nothing further down: the key is taken without moving
}

// The limits are inclusive and tested from the widest down, so their order matters. The width does
// not simply grow with the window: 1199 gives 200, 1200 gives 190 and 1600 gives 220.
int seasonCardWidth(double windowWidth) {
  if (windowWidth >= 1600) return 220;
  if (windowWidth >= 1200) return 190;
  if (windowWidth >= 900) return 200;
  if (windowWidth >= 700) return 190;
  return 160;
}

// The value counts half stars, so 7 is shown as 3.5.
QString MediaDetailController::ratingOutOfFive(int value) {
  return t().mediaDetail().ratingOutOfFive(oneDecimal(value / 2.0));
}

// Values count half stars, and repeated taps on one star cycle through full, half and none:
// tapping star 4 on an unrated item gives 8, then 7, then 0. Tapping any other star goes straight
// to that star's full value.
int MediaDetailController::ratingAfterTap(int value, int star) {
  if (value == 2 * star) return 2 * star - 1;
  if (value == 2 * star - 1) return 0;
  return 2 * star;
}

MediaDetailController::MediaDetailController(QObject* parent)
    : QObject(parent), seasonsModel_(new MediaItemModel(this)) {
  // A download change can alter the local watch states. Offline, the season cards are therefore
  // marked again; online, their state comes from the server and only the signal is passed on. The
  // controller is the connection's context, so the connection ends with it.
  connect(&ItemDownloads::instance(), &ItemDownloads::changed, this, [this] {
    if (isOffline_ && !seasons_.isEmpty()) showOfflineSeasonMarks();
    emit changed();
  });
}

// The counterpart of startWatchStateUpdates() in start(); it is called even when the page was
// never started.
MediaDetailController::~MediaDetailController() { stopWatchStateUpdates(); }

QVariant MediaDetailController::itemArgument() const { return hasMetadata_ ? metadataArgument(metadata_) : QVariant(); }

void MediaDetailController::setItemArgument(const QVariant& item) {
  // An argument that holds no metadata is ignored, and the page can still be given its item later.
  if (auto metadata = metadataFromArgument(item)) setMetadata(*metadata);
}

void MediaDetailController::setMetadata(const PlexMetadata& item) {
  // The page shows one item for its whole life: the first one given.
  if (hasMetadata_) return;
  metadata_ = item;
  hasMetadata_ = true;
  emit itemChanged();
}

void MediaDetailController::start() {
  // Needs the item first. A call that comes too early leaves started_ false, so a later one still
  // works; once started, further calls do nothing.
  if (started_ || !hasMetadata_) return;
  started_ = true;
  startWatchStateUpdates(this);
  // The task is dropped on purpose: a QCoro task begins at once and runs on without its handle.
  // The same holds for the other loads started here without co_await.
  loadFullMetadata();
}

void MediaDetailController::retryLoad() {
  // A retry during a running load would start a second one whose answer competes with the first.
  if (!started_ || isLoading_) return;
  loadFullMetadata();
}

void MediaDetailController::setOffline(bool offline) {
  if (started_ || isOffline_ == offline) return;  // fixed once the page has started
  isOffline_ = offline;
  // The model keeps an offline setting of its own, so the two are changed together.
  seasonsModel_->setOffline(offline);
  emit itemChanged();
}

// The view anchors notices and navigation, and presence_ follows it, so shown() depends on the
// view set here.
void MediaDetailController::setView(QQuickItem* view) {
  view_ = view;
  presence_.setView(view);
  emit viewChanged();
}


// Several loads test this after an await in addition to their lifetime guard, and drop an answer
// that arrives while it is false. The main metadata load and loadSeasons() test the lifetime
// alone.
bool MediaDetailController::shown() const { return presence_.shown(); }

// Also called with the current index after the season list was replaced, to fit it to the new
// length: index 5 becomes 2 when three seasons remain, and 0 when none do. An unchanged result
// sends no notification.
void MediaDetailController::setFocusedSeasonIndex(int index) {
  // Kept inside the list on every change of either.
  const int clamped = seasons_.isEmpty() ? 0 : std::clamp(index, 0, int(seasons_.size()) - 1);
  if (clamped == focusedSeasonIndex_) return;
  focusedSeasonIndex_ = clamped;
  notify();
}

// Puts the page item's server id and name on a fetched record, so that whatever is handed on to
// tiles, playback or navigation names its server.
PlexMetadata MediaDetailController::stamp(PlexMetadata item) const {
  return std::move(item).withServer(metadata_.serverId, metadata_.serverName);
}

PlexMetadata MediaDetailController::withOfflineMark(const PlexMetadata& item) const {
  if (!isOffline_ || !item.serverId) return item;
  // The lookup works on lists, so the item travels as a list of one. Should the result be empty,
  // value() falls back to the item unchanged.
  return ItemDownloads::instance().withLocalWatchStates({item}).value(0, item);
}

void MediaDetailController::showOfflineSeasonMarks() {
  // In place: the cards keep their delegates (and the focus).
  seasonsModel_->fillPacked(MediaItemModel::packMetadata(ItemDownloads::instance().withLocalWatchStates(seasons_)));
}

std::shared_ptr<PlexClient> MediaDetailController::getClientForMetadata() const {
  // Null means that no server is to be asked, either because the page is offline or because the
  // item names no server. Callers have to test for it.
  if (isOffline_ || !metadata_.serverId) return nullptr;
  return itemClientForServer(*metadata_.serverId);
}

QSet<QString> MediaDetailController::watchedRatingKeys() const {
  // Built from the current season list at each call, so before the seasons have arrived it holds
  // the item's own key alone.
  QSet<QString> keys{metadata_.ratingKey};
  for (const PlexMetadata& s : seasons_) keys.insert(s.ratingKey);
  return keys;
}

void MediaDetailController::onWatchStateChanged(const WatchStateEvent&) {
  // The event's content is not used: whatever changed, the state is read again from the server.
  // Offline there is nothing to ask.
  if (!isOffline_) refreshWatchState();
}

QCoro::Task<> MediaDetailController::loadFullMetadata() {
  QPointer<MediaDetailController> self(this);
  isLoading_ = true;
  notify();
  if (isOffline_) {
    // Offline, the item the page was opened with serves as the full record, and no request is
    // made.
    fullMetadata_ = metadata_;
    isLoading_ = false;
    notify();
    if (metadata_.isShow()) {
      loadSeasonsFromDownloads();
      loadOfflineOnDeckEpisode();
    }
    co_return;
  }
  std::shared_ptr<PlexClient> client;
  std::optional<PlexMetadataWithOnDeck> answer;
  std::exception_ptr failure;
  loadError_.clear();
  try {
    client = getClientForMetadata();
    // Having no client is not treated as an error: the page settles on the item it was given,
    // without an error text and without starting the dependent loads.
    if (!client) {
      fullMetadata_ = metadata_;
      isLoading_ = false;
      notify();
      co_return;
    }
    // A person waits on this page: it gets a deadline of its own.
    auto fetching = withDeadline(client->getMetadataWithImagesAndOnDeck(metadata_.ratingKey), kInteractiveDeadline,
                                 &Clock::current());
    answer = co_await fetching;
  } catch (...) {
    // Kept instead of being handled here, so that the one lifetime check below comes before
    // members are written, for success and failure alike.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // Said in words, with Retry on the page.
    appLogger().w(QStringLiteral("Item page load failed"), failureText(failure));
    loadError_ = describeFailure(failure, QStringLiteral("this item"));
    // The given item stays visible beside the error text.
    fullMetadata_ = metadata_;
    isLoading_ = false;
    notify();
    co_return;
  }
  if (answer && answer->metadata) {
    fullMetadata_ = stamp(*answer->metadata);
    // Assigned even when the answer has no such episode; otherwise a show watched to the end would
    // keep offering its old one.
    onDeckEpisode_ = answer->onDeckEpisode ? std::optional<PlexMetadata>(stamp(*answer->onDeckEpisode)) : std::nullopt;
    isLoading_ = false;
    notify();
    // A copy, so the type tests below do not depend on the member while the loads started in
    // between are running.
    const PlexMetadata fetched = *fullMetadata_;
    // The loads from here on are not awaited, so they overlap, and each deals with its own
    // standard exceptions. One that fails leaves the rest of the page standing.
    fetchTmdbBackdrop();
    if (fetched.isMovie() || fetched.isShow()) loadExtras(client);
    if (fetched.isShow()) loadSeasons();
    if (fetched.isEpisode()) loadSeasonEpisodes();
    loadFileInfo();
    co_return;
  }
  // The request succeeded but brought no metadata. The page falls back to the given item and still
  // loads what hangs on its own keys; backdrop and extras are left out.
  fullMetadata_ = metadata_;
  isLoading_ = false;
  notify();
  if (metadata_.isShow()) loadSeasons();
  if (metadata_.isEpisode()) loadSeasonEpisodes();
  loadFileInfo();
}

QCoro::Task<> MediaDetailController::fetchTmdbBackdrop() {
  // Only a movie that has no art of its own but does have a TMDB id gets a backdrop from there.
  if (!fullMetadata_ || !fullMetadata_->isMovie() || fullMetadata_->art || !fullMetadata_->tmdbId || isOffline_)
    co_return;
  QPointer<MediaDetailController> self(this);
  try {
    const std::optional<QString> url = co_await TmdbService::instance().getBackdropUrl(*fullMetadata_->tmdbId);
    if (!self || !url) co_return;
    tmdbBackdropUrl_ = *url;
    notify();
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("No backdrop: ") + failureText(e));
  }
}

QCoro::Task<> MediaDetailController::loadExtras(std::shared_ptr<PlexClient> client) {
  QPointer<MediaDetailController> self(this);
  try {
    const QList<PlexMetadata> list = co_await client->getExtras(metadata_.ratingKey);
    // An empty answer leaves extras_ as it was, without a notification.
    if (!self || list.isEmpty()) co_return;
    extras_ = list;
    notify();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load extras"), failureText(e));
  }
}

QCoro::Task<> MediaDetailController::loadSeasons() {
  QPointer<MediaDetailController> self(this);
  // playFirstEpisode() may wait on this event. The local shared pointer keeps it alive without the
  // controller, and lets this load set its own event even if a later load has replaced the member.
  auto loaded = std::make_shared<AsyncEvent>();
  seasonsLoaded_ = loaded;
  isLoadingSeasons_ = true;
  notify();
  try {
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    QList<PlexMetadata> answer;
    // Without a client the answer stays empty and replaces the list. A request that throws skips
    // the assignment instead, so the former seasons remain.
    if (client) answer = co_await client->getChildren(metadata_.ratingKey);
    if (self) {
      for (PlexMetadata& s : answer) s = stamp(s);
      seasons_ = answer;
      seasonsModel_->setMetadata(seasons_);
      setFocusedSeasonIndex(focusedSeasonIndex_);
    }
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("Seasons not loaded: ") + failureText(e));
  }
  if (self) {
    isLoadingSeasons_ = false;
    notify();
  }
  // Set last and on every outcome handled here, even when the controller is gone; a waiter would
  // otherwise sit out its whole timeout. By now the loading flag and the list are final.
  loaded->set();
}

void MediaDetailController::loadSeasonsFromDownloads() {
  auto loaded = std::make_shared<AsyncEvent>();
  seasonsLoaded_ = loaded;
  isLoadingSeasons_ = true;
  notify();
  // Season records are rebuilt from the downloaded episodes: the first episode met for a season
  // lends its parent fields to it.
  const QList<PlexMetadata> episodes = ItemDownloads::instance().downloadedEpisodesForShow(metadata_.ratingKey);
  QList<qint64> order;
  QHash<qint64, PlexMetadata> firstOf;
  for (const PlexMetadata& e : episodes) {
    // Episodes without a season number are gathered under 0. QHash keeps no order, so the list
    // beside it remembers the numbers as first met: episodes of seasons 2, 2 and 1 give 2 and 1,
    // which the sort below turns into 1 and 2.
    const qint64 number = e.parentIndex.value_or(0);
    if (!firstOf.contains(number)) {
      order << number;
      firstOf.insert(number, e);
    }
  }
  QList<PlexMetadata> records;
  for (qint64 number : order) {
    const PlexMetadata& e = firstOf[number];
    PlexMetadata s;
    s.ratingKey = e.parentRatingKey.value_or(QString());
    s.key = QStringLiteral("/library/metadata/") + e.parentRatingKey.value_or(QString());
    s.type = QStringLiteral("season");
    // Without a stored season title, a translated one is made from the number.
    s.title = e.parentTitle.value_or(t().mediaDetail().seasonNumber(number));
    s.thumb = e.parentThumb;
    s.parentRatingKey = e.grandparentRatingKey;
    s.index = number;
    s.serverId = metadata_.serverId;
    s.serverName = metadata_.serverName;
    records << s;
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const PlexMetadata& a, const PlexMetadata& b) { return a.index.value_or(0) < b.index.value_or(0); });
  seasons_ = records;
  // Only the model receives the local watch states; seasons_ keeps the plain records, from which
  // showOfflineSeasonMarks() derives fresh marks later.
  seasonsModel_->setMetadata(ItemDownloads::instance().withLocalWatchStates(seasons_));
  setFocusedSeasonIndex(focusedSeasonIndex_);
  isLoadingSeasons_ = false;
  notify();
  // Nothing suspends in this method, so the list is complete when it returns. The event is still
  // created and set, to keep it paired with the loading flag as in loadSeasons().
  loaded->set();
}

QCoro::Task<> MediaDetailController::loadOfflineOnDeckEpisode() {
  QPointer<MediaDetailController> self(this);
  try {
    const std::optional<PlexMetadata> episode = co_await ItemDownloads::instance().nextUnwatchedEpisode(metadata_.ratingKey);
    if (!self || !episode || !shown()) co_return;
    // This choice determines what play() starts for a show, as well as the play button's text and
    // icon.
    onDeckEpisode_ = episode;
    appLogger().d(QStringLiteral("Offline OnDeck: S%1E%2 - %3")
                      .arg(episode->parentIndex.value_or(0))
                      .arg(episode->index.value_or(0))
                      .arg(episode->title));
    notify();
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("Offline on-deck episode: ") + failureText(e));
  }
}

QCoro::Task<> MediaDetailController::loadSeasonEpisodes() {
  // The siblings are the children of the episode's season, so without the season's key there is
  // nothing to ask for.
  if (!metadata_.parentRatingKey) co_return;
  QPointer<MediaDetailController> self(this);
  // Emptied before the request, so the list stays empty while loading and also after a failure,
  // which is passed over silently.
  seasonEpisodes_.clear();
  notify();
  try {
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    QList<PlexMetadata> list;
    if (client) list = co_await client->getChildren(*metadata_.parentRatingKey);
    if (!self || !shown()) co_return;
    for (PlexMetadata& e : list) e = stamp(e);
    seasonEpisodes_ = list;
    notify();
    const int current = currentEpisodeIndex();
    // Sent after notify(), so that the view has been told of the new tiles before it is asked to
    // scroll to one. It is left out when this episode is not among them.
    if (current >= 0) emit scrollToEpisode(current);
  } catch (const std::exception&) {
  }
}

QCoro::Task<> MediaDetailController::loadFileInfo() {
  // Shows and seasons are left out, as the details describe a media file. The badges stay empty
  // until the answer is in.
  if (!(metadata_.isMovie() || metadata_.isEpisode() || metadata_.isClip())) co_return;
  QPointer<MediaDetailController> self(this);
  try {
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    if (!client) co_return;
    const std::optional<PlexFileInfo> info = co_await client->getFileInfo(metadata_.ratingKey);
    if (!self || !shown()) co_return;
    fileInfo_ = info;
    notify();
  } catch (const std::exception&) {
  }
}

// Publishes in two steps: the item with its on-deck episode as soon as it is read, then a show's
// seasons. It runs on watch events, not at the user's request, so a failure leaves the page as it
// is and says nothing.
QCoro::Task<> MediaDetailController::refreshWatchState() {
  QPointer<MediaDetailController> self(this);
  try {
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    if (!client) co_return;
    const PlexMetadataWithOnDeck answer = co_await client->getMetadataWithImagesAndOnDeck(metadata_.ratingKey);
    if (!self) co_return;
    if (answer.metadata && shown()) {
      fullMetadata_ = stamp(*answer.metadata);
      onDeckEpisode_ = answer.onDeckEpisode ? std::optional<PlexMetadata>(stamp(*answer.onDeckEpisode)) : std::nullopt;
      notify();
    }
    if (metadata_.isShow()) {
      QList<PlexMetadata> list = co_await client->getChildren(metadata_.ratingKey);
      if (!self || !shown()) co_return;
      for (PlexMetadata& s : list) s = stamp(s);
      seasons_ = list;
      seasonsModel_->setMetadata(seasons_);
      setFocusedSeasonIndex(focusedSeasonIndex_);
      notify();
    }
  } catch (const std::exception&) {
  }
}

// Unlike refreshWatchState(), this collects item and seasons first and publishes them with one
// notification. It does not touch the on-deck episode, and a failure is logged.
QCoro::Task<> MediaDetailController::updateWatchState() {
  QPointer<MediaDetailController> self(this);
  try {
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    if (!client) co_return;
    const std::optional<PlexMetadata> item = co_await client->getMetadataWithImages(metadata_.ratingKey);
    if (!self || !item) co_return;
    // Empty optional and empty list differ: for an item that is no show the season list is left
    // alone, while a show that now has no seasons empties it.
    std::optional<QList<PlexMetadata>> seasons;
    if (item->isShow()) {
      QList<PlexMetadata> list = co_await client->getChildren(metadata_.ratingKey);
      for (PlexMetadata& s : list) s = stamp(s);
      seasons = list;
    }
    if (!self || !shown()) co_return;
    fullMetadata_ = stamp(*item);
    if (seasons) {
      seasons_ = *seasons;
      seasonsModel_->setMetadata(seasons_);
      setFocusedSeasonIndex(focusedSeasonIndex_);
    }
    notify();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to update watch state"), failureText(e));
  }
}

// ---- What the page shows.

QVariantMap MediaDetailController::details() const {
  const PlexMetadata& m = activeMetadata();
  QVariantMap d;
  d[QStringLiteral("title")] = m.title;
  d[QStringLiteral("type")] = m.type.toLower();
  d[QStringLiteral("isShow")] = m.isShow();
  d[QStringLiteral("isSeason")] = m.isSeason();
  d[QStringLiteral("isEpisode")] = m.isEpisode();
  d[QStringLiteral("isMovie")] = m.isMovie();
  d[QStringLiteral("serverId")] = metadata_.serverId.value_or(QString());
  d[QStringLiteral("art")] = m.art.value_or(QString());
  d[QStringLiteral("thumb")] = m.thumb.value_or(QString());
  d[QStringLiteral("clearLogo")] = m.clearLogo.value_or(QString());
  if (isOffline_ && metadata_.serverId) {
    // Art is preferred as the backdrop and the thumbnail stands in for it, even if the local
    // lookup then finds nothing for the art.
    const QString path = m.art ? *m.art : m.thumb.value_or(QString());
    d[QStringLiteral("localBackdrop")] = ItemDownloads::instance().artworkLocalPath(*metadata_.serverId, path);
    if (m.clearLogo)
      d[QStringLiteral("localLogo")] = ItemDownloads::instance().artworkLocalPath(*metadata_.serverId, *m.clearLogo);
  }
  QStringList facts;
  if (m.year) facts << QString::number(*m.year);
  facts << formatContentRating(m.contentRating);
  if (m.duration && *m.duration > 0) facts << formatDurationTextual(*m.duration);
  facts.removeAll(QString());  // a rating the server sent empty or blank makes no chip
  d[QStringLiteral("facts")] = facts;
  QVariantList ratings;
  // Ratings on a scale of ten are shown as a percentage, so 8.7 becomes 87%. The IMDb rating
  // further down keeps its scale and one decimal.
  if (m.rating)
    ratings << QVariantMap{{QStringLiteral("text"), QString::number(qRound(*m.rating * 10)) + QStringLiteral("%")},
                           {QStringLiteral("picture"), ratingPicture(m.ratingImage)},
                           {QStringLiteral("icon"), 0xF09A}};
  if (m.audienceRating)
    ratings << QVariantMap{{QStringLiteral("text"), QString::number(qRound(*m.audienceRating * 10)) + QStringLiteral("%")},
                           {QStringLiteral("picture"), ratingPicture(m.audienceRatingImage)},
                           {QStringLiteral("icon"), 0xEA21}};
  if (m.imdbRating)
    ratings << QVariantMap{{QStringLiteral("text"), oneDecimal(*m.imdbRating)},
                           {QStringLiteral("picture"), QStringLiteral("imdb.svg")},
                           {QStringLiteral("icon"), 0}};
  d[QStringLiteral("ratings")] = ratings;
  d[QStringLiteral("summary")] = m.summary.value_or(QString());
  d[QStringLiteral("parentTitle")] = m.parentTitle.value_or(QString());
  // A missing season or episode number appears as a question mark, so the header keeps its form.
  if (m.isEpisode())
    d[QStringLiteral("episodeHeader")] =
        t().mediaDetail().episodeHeader(m.parentIndex ? QString::number(*m.parentIndex) : QStringLiteral("?"),
                                        m.index ? QString::number(*m.index) : QStringLiteral("?"), m.title);
  QVariantList cast;
  for (const PlexRole& r : m.role.value_or(QList<PlexRole>()))
    cast << QVariantMap{{QStringLiteral("name"), r.tag},
                        {QStringLiteral("role"), r.role.value_or(QString())},
                        {QStringLiteral("thumb"), r.thumb.value_or(QString())}};
  d[QStringLiteral("cast")] = cast;
  d[QStringLiteral("studio")] = m.studio.value_or(QString()).trimmed();  // a blank one shows no row
  d[QStringLiteral("contentRating")] = formatContentRating(m.contentRating);
  // The local state is applied first, so that offline the button follows what toggleWatchedTask()
  // has marked on this device.
  const bool watched = isMenuItemWatched(withOfflineMark(m));
  d[QStringLiteral("watched")] = watched;
  d[QStringLiteral("watchedTooltip")] = watched ? t().tooltips().markAsUnwatched() : t().tooltips().markAsWatched();
  // An unrated item reads as 0 here; the tooltip below tells the difference by whether a rating is
  // present. Ratings count half stars there too, so 7 is worded as 3.5.
  d[QStringLiteral("userRating")] = m.userRating.value_or(0);
  d[QStringLiteral("ratingTooltip")] =
      m.userRating ? t().mediaDetail().ratingOutOfFive(oneDecimal(*m.userRating / 2)) : t().mediaDetail().rate();
  // Rating needs the server, and seasons are not offered it.
  d[QStringLiteral("canRate")] = !isOffline_ && (m.isMovie() || m.isShow() || m.isEpisode());
  d[QStringLiteral("canShuffle")] = m.isShow() || m.isSeason();
  return d;
}

QString MediaDetailController::playButtonLabel() const {
  const PlexMetadata& m = activeMetadata();
  if (m.isShow()) {
    // Matches play(), which starts the on-deck episode of a show when there is one. Otherwise the
    // label names episode 1 of season 1.
    if (onDeckEpisode_)
      return t().discover().playEpisode(onDeckEpisode_->parentIndex.value_or(0), onDeckEpisode_->index.value_or(0));
    return t().discover().playEpisode(QStringLiteral("1"), QStringLiteral("1"));
  }
  return !m.viewOffset || *m.viewOffset < 1 ? t().discover().watch() : t().discover().resume();
}

int MediaDetailController::playButtonIcon() const {
  const PlexMetadata& m = activeMetadata();
  // A show's own offset is not consulted: its icon follows the on-deck episode, and without one it
  // is the plain play icon.
  const std::optional<qint64> offset = m.isShow() ? (onDeckEpisode_ ? onDeckEpisode_->viewOffset : std::nullopt)
                                                  : m.viewOffset;
  return offset && *offset > 0 ? kResumeIcon : kPlayIcon;
}

QVariantList MediaDetailController::seasonRows() const {
  QVariantList rows;
  for (const PlexMetadata& s : seasons_) {
    QVariantMap r{{QStringLiteral("ratingKey"), s.ratingKey},
                  {QStringLiteral("title"), s.title},
                  {QStringLiteral("thumb"), s.thumb.value_or(QString())},
                  {QStringLiteral("serverId"), s.serverId.value_or(QString())}};
    if (s.leafCount) r[QStringLiteral("episodes")] = t().discover().episodeCount(*s.leafCount);
    // Records built from downloads carry no episode counts, so offline there is no progress. The
    // test for more than zero prevents a division by zero; 3 watched of 12 gives 0.25.
    if (!isOffline_ && s.leafCount && s.viewedLeafCount && *s.leafCount > 0) {
      r[QStringLiteral("progress")] = double(*s.viewedLeafCount) / double(*s.leafCount);
      r[QStringLiteral("progressText")] = t().discover().watchedProgress(*s.viewedLeafCount, *s.leafCount);
    }
    if (isOffline_ && s.serverId && s.thumb)
      r[QStringLiteral("localPoster")] = ItemDownloads::instance().artworkLocalPath(*s.serverId, *s.thumb);
    rows << r;
  }
  return rows;
}

int MediaDetailController::currentEpisodeIndex() const {
  for (int i = 0; i < seasonEpisodes_.size(); ++i)
    if (seasonEpisodes_[i].ratingKey == metadata_.ratingKey) return i;
  // Reached while the list is empty or when it does not hold this episode.
  return -1;
}

QVariantList MediaDetailController::seasonEpisodes() const {
  QVariantList tiles;
  for (const PlexMetadata& e : seasonEpisodes_) {
    // Both bounds are strict, so an untouched or finished episode has no progress and reports -1
    // instead of a fraction. An offset of 600,000 in 2,400,000 gives 0.25.
    const bool partial = e.viewOffset && e.duration && *e.viewOffset > 0 && *e.viewOffset < *e.duration;
    tiles << QVariantMap{{QStringLiteral("title"), e.title},
                         {QStringLiteral("thumb"), e.thumb.value_or(QString())},
                         {QStringLiteral("serverId"), e.serverId.value_or(QString())},
                         {QStringLiteral("current"), e.ratingKey == metadata_.ratingKey},
                         {QStringLiteral("label"),
                          t().mediaDetail().episodeLabel(e.index ? QString::number(*e.index) : QStringLiteral("?"))},
                         {QStringLiteral("summary"), e.summary.value_or(QString())},
                         {QStringLiteral("meta"), episodeMetaLine(e)},
                         {QStringLiteral("watched"), isMenuItemWatched(e)},
                         {QStringLiteral("progress"), partial ? double(*e.viewOffset) / double(*e.duration) : -1.0},
                         {QStringLiteral("duration"), episodeDurationLabel(e)}};
  }
  return tiles;
}

QVariantList MediaDetailController::extras() const {
  QVariantList tiles;
  // loadExtras() stores the extras as received, without stamping them, so the server id is taken
  // from the page's item.
  for (const PlexMetadata& e : extras_)
    tiles << QVariantMap{{QStringLiteral("title"), e.title},
                         {QStringLiteral("thumb"), e.thumb.value_or(QString())},
                         {QStringLiteral("serverId"), metadata_.serverId.value_or(QString())},
                         {QStringLiteral("subtype"), e.subtype ? extraSubtypeLabel(*e.subtype) : QString()}};
  return tiles;
}

QVariantList MediaDetailController::formatBadges() const {
  // Nothing is known about the file before loadFileInfo() has succeeded.
  if (!fileInfo_) return {};
  return FormatBadges::toVariantList(getFormatBadges(*fileInfo_, activeMetadata().editionTitle));
}

QVariantMap MediaDetailController::downloadButton() const {
  return itemDownloadButton(activeMetadata(), metadata_.serverId.value_or(QString()));
}

QString MediaDetailController::nextFocus(const QString& from, bool down) const {
  // The reverse of targetName(), built once. A name not listed becomes none and leads to an empty
  // answer, meaning that the key is passed on; getting the same name back means that it was taken
  // without moving.
  static const QHash<QString, DetailFocusTarget> names{{QStringLiteral("playButton"), DetailFocusTarget::playButton},
                                                       {QStringLiteral("actions"), DetailFocusTarget::actions},
                                                       {QStringLiteral("overview"), DetailFocusTarget::overview},
                                                       {QStringLiteral("seasons"), DetailFocusTarget::seasons},
                                                       {QStringLiteral("cast"), DetailFocusTarget::cast},
                                                       {QStringLiteral("extras"), DetailFocusTarget::extras}};
  const PlexMetadata& m = activeMetadata();
  DetailFocusAvailability a;
  // The watched button is always there, so the row always has a button to take the focus.
  a.actions = true;
  a.overview = m.summary.has_value();
  // Only a show has a seasons section, and only once seasons are loaded, so the reachable targets
  // change as the loads finish.
  a.seasons = m.isShow() && !seasons_.isEmpty();
  a.cast = m.role && !m.role->isEmpty();
  a.extras = !extras_.isEmpty();
  return targetName(nextDetailFocusTarget(names.value(from, DetailFocusTarget::none), down, a));
}

// ---- Actions.

void MediaDetailController::play() {
  const PlexMetadata m = activeMetadata();
  if (m.isShow()) {
    // A show cannot be played itself: its on-deck episode is started, or the first episode of its
    // first season when there is none.
    if (onDeckEpisode_) {
      appLogger().d(QStringLiteral("Playing on deck episode: ") + onDeckEpisode_->title);
      play(*onDeckEpisode_);
    } else {
      playFirstEpisode();
    }
    return;
  }
  play(m);
}

QCoro::Task<> MediaDetailController::play(PlexMetadata item) {
  QPointer<MediaDetailController> self(this);
  // Named before it is awaited: GCC 12 destroys a capturing lambda inside co_await twice.
  std::function<void()> refresh = [self] {
    // Playback can outlast the page, so the callback holds the guard and not the bare pointer. The
    // reload fetches the watch position again.
    if (self) self->loadFullMetadata();
  };
  co_await playMediaItem(view_, item, isOffline_, std::move(refresh));
}

QCoro::Task<> MediaDetailController::playFirstEpisode() {
  QPointer<MediaDetailController> self(this);
  try {
    // Three cases: seasons are there and used at once, a load is under way and waited for below,
    // or neither holds and a load is started here.
    if (seasons_.isEmpty() && !isLoadingSeasons_) {
      if (isOffline_) loadSeasonsFromDownloads();
      else co_await loadSeasons();
    }
    if (!self) co_return;
    if (isLoadingSeasons_ && seasonsLoaded_) {
      // A copy of the pointer, because a reload during the wait can replace the member and release
      // the event being waited on.
      std::shared_ptr<AsyncEvent> loaded = seasonsLoaded_;
      // The wait is bounded. If it runs out with the list still empty, the notice about missing
      // seasons follows.
      co_await loaded->wait(std::chrono::seconds(10));
    }
    if (!self || !shown()) co_return;
    if (seasons_.isEmpty()) {
      showErrorSnackBar(view_, t().messages().noSeasonsFound());
      co_return;
    }
    // Copied, as the season list can be replaced while the episodes are being fetched.
    const PlexMetadata first = seasons_.first();
    QList<PlexMetadata> episodes;
    if (isOffline_) {
      for (const PlexMetadata& e : ItemDownloads::instance().downloadedEpisodesForShow(metadata_.ratingKey))
        if (e.parentIndex == first.index) episodes << e;
      // Puts the lowest episode number first, since the first entry is what gets played. An
      // episode without a number counts as 0.
      std::stable_sort(episodes.begin(), episodes.end(), [](const PlexMetadata& a, const PlexMetadata& b) {
        return a.index.value_or(0) < b.index.value_or(0);
      });
    } else {
      std::shared_ptr<PlexClient> client = getClientForMetadata();
      if (!client) co_return;
      // The server's order is kept, and its first child is taken as the first episode.
      episodes = co_await client->getChildren(first.ratingKey);
      if (!self) co_return;
    }
    if (episodes.isEmpty()) {
      showErrorSnackBar(view_, t().messages().noEpisodesFound());
      co_return;
    }
    const PlexMetadata episode = stamp(episodes.first());
    appLogger().d(QStringLiteral("Playing first episode: ") + episode.title);
    // Awaited inside the try block, so an exception from starting the player also ends in the
    // notice below.
    co_await play(episode);
  } catch (const std::exception& e) {
    if (self) showErrorSnackBar(view_, t().messages().errorLoading(describeCurrentFailure()));
  }
}

void MediaDetailController::shuffle() { handleShufflePlayWithQueue(); }

QCoro::Task<> MediaDetailController::handleShufflePlayWithQueue() {
  QPointer<MediaDetailController> self(this);
  if (isOffline_) {
    // Shuffling goes through the server's client, which an offline page does not have.
    showErrorSnackBar(view_, t().mediaDetail().shuffleNotAvailableOffline());
    co_return;
  }
  std::shared_ptr<PlexClient> client;
  try {
    client = getClientForMetadata();
  } catch (const std::exception&) {
  }
  if (!client) co_return;
  const PlexMetadata item = activeMetadata();
  // The page is loaded again when shuffled playback returns; a shuffle that failed (its notice
  // says why) played nothing, and a reload then would only risk the page shown for nothing.
  const bool played = co_await launchShuffledShow(view_, client, item);
  if (self && played) loadFullMetadata();
}

void MediaDetailController::toggleWatched() { toggleWatchedTask(); }

QCoro::Task<> MediaDetailController::toggleWatchedTask() {
  QPointer<MediaDetailController> self(this);
  const PlexMetadata item = activeMetadata();
  // Read once before the request: it decides both the direction of the change and the wording of
  // the notice, even if the metadata is replaced in the meantime.
  const bool watched = isMenuItemWatched(withOfflineMark(item));
  try {
    if (isOffline_) {
      co_await ItemDownloads::instance().markWatchedOffline(item.ratingKey, metadata_.serverId.value_or(QString()), !watched);
      if (!self || !shown()) co_return;
      showAppSnackBar(view_, watched ? t().messages().markedAsUnwatchedOffline() : t().messages().markedAsWatchedOffline());
      // Marking an item can change which episode is the next unwatched one, so it is looked up
      // again.
      loadOfflineOnDeckEpisode();
      co_return;
    }
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    if (!client) co_return;
    // The rating key alone: this page refreshes itself, the broadcast is not needed.
    if (watched) co_await client->markAsUnwatched(item.ratingKey);
    else co_await client->markAsWatched(item.ratingKey);
    if (!self || !shown()) co_return;
    watchStateChanged_ = true;
    showSuccessSnackBar(view_, watched ? t().messages().markedAsUnwatched() : t().messages().markedAsWatched());
    notify();
    // The new state is read back from the server instead of being set locally, which also renews a
    // show's season counts.
    co_await updateWatchState();
  } catch (const std::exception& e) {
    if (self) showErrorSnackBar(view_, t().messages().errorLoading(describeCurrentFailure()));
  }
}

void MediaDetailController::playTrailer() {
  if (extras_.isEmpty()) return;
  auto trailer = std::find_if(extras_.begin(), extras_.end(),
                              [](const PlexMetadata& e) { return e.subtype == QStringLiteral("trailer"); });
  // Without an extra of subtype "trailer" the first extra is played. The list is not empty here,
  // so first() is valid.
  const PlexMetadata chosen = trailer != extras_.end() ? *trailer : extras_.first();
  QPointer<MediaDetailController> self(this);
  playMediaItem(view_, chosen, false, [self] {
    if (self) self->loadFullMetadata();
  });
}

void MediaDetailController::playEpisode(int index) {
  // The view passes positions from a list that may have been replaced since, so an index out of
  // range is ignored.
  if (index >= 0 && index < seasonEpisodes_.size()) play(seasonEpisodes_[index]);
}

void MediaDetailController::playExtra(int index) {
  if (index < 0 || index >= extras_.size()) return;
  QPointer<MediaDetailController> self(this);
  // Extras are started with the offline argument false, whatever the page's own mode. The callback
  // reloads the page only if it still exists.
  playMediaItem(view_, extras_[index], false, [self] {
    if (self) self->loadFullMetadata();
  });
}

void MediaDetailController::pressDownload() {
  // The action comes from the same map that describes the button, computed anew, so a press
  // follows the current download state. An empty action does nothing.
  const QString action = downloadButton().value(QStringLiteral("action")).toString();
  if (!action.isEmpty()) downloadAction(action);
}

QCoro::Task<> MediaDetailController::downloadAction(QString action) {
  QPointer<MediaDetailController> self(this);
  ItemDownloadTarget target;
  target.item = activeMetadata();
  target.serverId = metadata_.serverId.value_or(QString());
  target.view = view_;
  // Callbacks and not values, because the download steps can outlast the page: once it is gone,
  // shown answers false and the client is null. The client is looked up at the time of use.
  target.shown = [self] { return self && self->shown(); };
  target.client = [self] { return self ? self->getClientForMetadata() : nullptr; };
  co_await pressItemDownloadButton(std::move(target), std::move(action));
}

void MediaDetailController::submitRating(double value) { rateTask(value, false); }
// The 0 is only a filler, since rateTask() does not read the value when clearing.
void MediaDetailController::clearRating() { rateTask(0, true); }

QCoro::Task<> MediaDetailController::rateTask(double value, bool clear) {
  QPointer<MediaDetailController> self(this);
  const PlexMetadata item = activeMetadata();
  try {
    std::shared_ptr<PlexClient> client = getClientForMetadata();
    if (!client) co_return;
    if (clear) {
      const bool done = co_await client->clearUserRating(item.ratingKey);
      // A refusal by the server, an absent page and a hidden one all end here without a notice.
      if (!self || !done || !shown()) co_return;
      // Clearing reads the whole item again, whereas setting a rating patches the record in
      // memory. The reload is not awaited, so the notice can appear before it finishes.
      loadFullMetadata();
      showSuccessSnackBar(view_, t().mediaDetail().ratingCleared());
      co_return;
    }
    const bool done = co_await client->setUserRating(item.ratingKey, value);
    if (!self || !done || !shown()) co_return;
    // The current record is patched, not the copy taken before the request, so that a reload
    // finished in the meantime is not undone. The copy serves only when there is no full record.
    fullMetadata_ = (fullMetadata_ ? *fullMetadata_ : item).withUserRating(value);
    notify();
    // The value counts half stars, so 7 is confirmed as 3.5.
    showSuccessSnackBar(view_, t().mediaDetail().rated(oneDecimal(value / 2)));
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Rating failed: ") + failureText(e));
  }
}

void MediaDetailController::openSeason(int index) {
  // The season is handed over by value, so the task keeps it when the list is replaced while the
  // season page is open.
  if (index >= 0 && index < seasons_.size()) openSeasonTask(seasons_[index]);
}

QCoro::Task<> MediaDetailController::openSeasonTask(PlexMetadata season) {
  QPointer<MediaDetailController> self(this);
  QVariantMap arguments;
  arguments.insert(QStringLiteral("item"), metadataArgument(season));
  arguments.insert(QStringLiteral("isOffline"), isOffline_);
  const QVariant result = co_await AppNavigator::instance().pushNamed(Routes::kSeasonDetail, arguments);
  if (!self) co_return;
  // Only a real boolean true reports a change. The type is tested first because QVariant would
  // also convert other values, such as a non-zero number, to true.
  if (result.typeId() == QMetaType::Bool && result.toBool()) {
    watchStateChanged_ = true;
    notify();
    co_await updateWatchState();
  }
}

// Does the same follow-up as a season page that returned true, for changes reported without such a
// result.
void MediaDetailController::seasonChanged() {
  watchStateChanged_ = true;
  notify();
  updateWatchState();
}

// Renews the season list alone. Offline it is complete on return; online the request runs on after
// this call.
void MediaDetailController::reloadSeasons() {
  if (isOffline_) loadSeasonsFromDownloads();
  else loadSeasons();
}
