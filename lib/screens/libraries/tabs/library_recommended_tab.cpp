/*
 * Builds the recommendation rows of one library from two server requests, the on-deck items and
 * the section's hubs. loadData assembles the rows in pending_, commitLoaded moves them to hubs_,
 * and publish turns hubs_ into the row model's contents. hubs_ is the source for the view, so code
 * that changes it must call publish afterwards, as clearing and single-item updates do.
 */
#include "screens/libraries/tabs/library_recommended_tab.h"

#include <QPointer>

#include "i18n/translations.h"
#include "providers/provider_extensions.h"
#include "screens/home/home_rows_model.h"
#include "services/plex_client.h"

LibraryRecommendedTabState::LibraryRecommendedTabState(QObject* parent)
    : BaseLibraryTabState(parent), rows_(new HomeRowsModel(this)) {}

int LibraryRecommendedTabState::itemCount() const { return int(hubs_.size()); }
QString LibraryRecommendedTabState::emptyMessage() const { return t().libraries().noRecommendations(); }
QString LibraryRecommendedTabState::tabName() const { return t().libraries().tabs().recommended(); }

// Matches lower-case substrings of the title, and the first hit wins, so the order of the tests
// decides mixed titles: "New Popular Movies" gets the icon for "new", not the one for "popular".
// New phrases must be written in lower case, since only the title is lowered.
int LibraryRecommendedTabState::getHubIcon(const PlexHub& hub) {
  const QString title = hub.title.toLower();
  auto has = [&](std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases)
      if (title.contains(QLatin1String(phrase))) return true;
    return false;
  };
  if (has({"continue watching", "on deck"})) return 0xE1C4;
  if (has({"recently", "new"})) return 0xE05E;
  if (has({"popular", "trending"})) return 0xE8E5;
  if (has({"top", "rated"})) return 0xF09A;
  if (has({"recommended"})) return 0xF577;
  if (has({"unwatched"})) return 0xE8F5;
  if (has({"genre"})) return 0xE574;
  return 0xE404;
}

QList<PlexHub> LibraryRecommendedTabState::keepRecommendationHubs(const QList<PlexHub>& hubs) {
  QList<PlexHub> kept;
  for (const PlexHub& hub : hubs) {
    const QString title = hub.title.toLower();
    // The identifier is tested as well as the title, so a hub whose title lacks the English
    // phrases is still recognised; a missing identifier counts as empty and matches nothing.
    const QString id = hub.hubIdentifier.value_or(QString()).toLower();
    if (title.contains(QLatin1String("continue watching")) || title.contains(QLatin1String("on deck"))) continue;
    if (id.contains(QLatin1String("ondeck")) || id.contains(QLatin1String("continue"))) continue;
    kept.append(hub);
  }
  return kept;
}

QCoro::Task<> LibraryRecommendedTabState::loadData() {
  QPointer<LibraryRecommendedTabState> self(this);
  std::shared_ptr<PlexClient> client = getClientForLibrary();
  // Both calls are made before the first await, so the two requests overlap instead of running one
  // after the other.
  auto onDeckTask = client->getOnDeckForLibrary(library_.key);
  auto hubsTask = client->getLibraryHubs(library_.key, 12);
  // Both run; the on-deck failure is raised only once the hubs have answered too.
  std::exception_ptr onDeckFailure;
  QList<PlexMetadata> onDeck;
  try {
    onDeck = co_await onDeckTask;
  } catch (...) {
    // Kept for later because a co_await is not allowed inside a catch handler. If the hubs fail
    // too, their exception leaves at the await below and this one is not raised.
    onDeckFailure = std::current_exception();
  }
  const QList<PlexHub> hubs = co_await hubsTask;
  // The tab may be gone when the answers arrive (its page was closed meanwhile).
  if (!self) co_return;
  if (onDeckFailure) std::rethrow_exception(onDeckFailure);
  QList<PlexHub> rows;
  if (!onDeck.isEmpty()) {
    PlexHub row;
    row.key = QStringLiteral("library_continue_watching_") + library_.key;
    row.title = t().discover().continueWatching();
    row.type = QStringLiteral("mixed");
    // publish compares against this identifier to flag the row as continue watching.
    row.hubIdentifier = kContinueWatchingId;
    row.size = int(onDeck.size());
    row.more = false;
    row.items = onDeck;
    row.serverId = library_.serverId;
    row.serverName = library_.serverName;
    rows.append(row);
  }
  rows.append(keepRecommendationHubs(hubs));
  pending_ = rows;
}

void LibraryRecommendedTabState::commitLoaded() {
  hubs_ = std::move(pending_);
  pending_.clear();
  publish();
}

void LibraryRecommendedTabState::clearItems() {
  if (hubs_.isEmpty()) return;
  hubs_.clear();
  publish();
}

void LibraryRecommendedTabState::publish() {
  QList<HomeRow> rows;
  for (const PlexHub& hub : hubs_) {
    HomeRow row;
    // Each publish hands out new handles, even for unchanged hubs: three rows get 1 to 3, and the
    // next publish starts at 4.
    row.handle = nextHandle_++;
    row.hub = hub;
    row.icon = getHubIcon(hub);
    row.isContinueWatching = hub.hubIdentifier == kContinueWatchingId;
    rows.append(row);
  }
  rows_->setRows(rows);
}

int LibraryRecommendedTabState::verticalTarget(int row, bool up) const {
  // With three hubs, down from row 2 gives 3, which is past the end, so 2 comes back; up from row
  // 0 gives -1.
  const int target = up ? row - 1 : row + 1;
  if (target < 0) return -1;
  if (target >= hubs_.size()) return row;
  return target;
}

// The server id is ignored because the tab's items all come from the library's own server.
std::shared_ptr<PlexClient> LibraryRecommendedTabState::itemUpdateClient(const QString&) {
  return getClientForLibrary();
}

void LibraryRecommendedTabState::updateItemInLists(const QString& ratingKey, const PlexMetadata& item) {
  bool changed = false;
  for (PlexHub& hub : hubs_) {
    for (PlexMetadata& entry : hub.items) {
      if (entry.ratingKey == ratingKey) {
        entry = item;
        changed = true;
        // Leaves only the inner loop: an item can appear in several hubs, and each of them gets
        // the new data before the single publish.
        break;
      }
    }
  }
  if (changed) publish();
}
