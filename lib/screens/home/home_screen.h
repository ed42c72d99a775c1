#pragma once
// The home tab's controller: the merged home of every online server. It loads the Continue
// Watching items and the servers' hubs (filtered, reordered, with icons), the carousel over
// the Continue Watching items with TMDB backdrops, and the trending rows; it refreshes
// Continue Watching when the tab shows again (at most every 5 s) and when a watch-state event
// concerns it, and reloads everything after a switch of home user. Items are told apart by
// server and rating key everywhere: an item is fetched again through its own server's client.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "main/video_player_navigation.h"
#include "mixins/item_updatable.h"
#include "mixins/screen_capabilities.h"
#include "mixins/watch_state_aware.h"
#include "models/plex_hub.h"
#include "models/plex_metadata.h"
#include "screens/home/hero_carousel.h"
#include "screens/home/home_rows_model.h"
#include "screens/home/trending_rows.h"
#include "services/multi_server_manager.h"
#include "utils/watch_state_notifier.h"
#include "widgets/media_navigation.h"

class Clock;
class HiddenLibrariesProvider;
class MultiServerProvider;
class PlexClient;
class SettingsProvider;
class TmdbService;

class HomeScreenState : public QObject,
                        public QQmlParserStatus,
                        public Refreshable,
                        public FullRefreshable,
                        public TabVisibilityAware,
                        public WatchStateAware,
                        public ItemUpdatable {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus Refreshable FullRefreshable TabVisibilityAware WatchStateAware ItemUpdatable)
  Q_PROPERTY(bool isLoadingOnDeck READ isLoadingOnDeck NOTIFY changed)
  Q_PROPERTY(bool isLoadingHubs READ isLoadingHubs NOTIFY changed)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  Q_PROPERTY(bool hasLoadedOnce READ hasLoadedOnce NOTIFY changed)
  // Which servers are unreachable (their rows are missing); empty while every server answers.
  Q_PROPERTY(QString unreachableText READ unreachableText NOTIFY changed)
  // The profile has no server at all: the error view offers another profile, not a retry.
  Q_PROPERTY(bool hasNoServers READ hasNoServers NOTIFY changed)
  Q_PROPERTY(int onDeckCount READ onDeckCount NOTIFY changed)
  Q_PROPERTY(int hubCount READ hubCount NOTIFY changed)
  // The carousel is on the page: Continue Watching is not empty and the setting is on.
  Q_PROPERTY(bool showHero READ showHero NOTIFY changed)
  Q_PROPERTY(QVariantList heroPages READ heroPages NOTIFY heroPagesChanged)
  Q_PROPERTY(HomeRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(HeroCarouselState* hero READ hero CONSTANT)

 public:
  // Fixed English texts of the screen's own failures.
  static inline const QString kNoServers = QStringLiteral("No servers available");
  static constexpr qint64 kOnDeckRefreshGapMs = 5000;

  explicit HomeScreenState(QObject* parent = nullptr);
  ~HomeScreenState() override;

  // The holders and services in use (the root's unless set before the first load).
  void setMultiServerProvider(MultiServerProvider* provider);
  void setHiddenLibrariesProvider(HiddenLibrariesProvider* provider);
  void setSettingsProvider(SettingsProvider* provider);
  void setTmdbService(TmdbService* service) { tmdb_ = service; }
  void setClock(Clock* clock);
  // Opening an item's page and the player: navigateToMediaItem and navigateToVideoPlayer
  // unless replaced (tests).
  using ItemOpener = std::function<QCoro::Task<MediaNavigationResult>(QObject*, MediaNavigationItem,
                                                                      RatingKeyCallback, bool)>;
  void setItemOpener(ItemOpener opener) { itemOpener_ = std::move(opener); }
  using ItemPlayer = std::function<QCoro::Task<std::optional<bool>>(QObject*, PlexMetadata, VideoPlayerOptions)>;
  void setItemPlayer(ItemPlayer player) { itemPlayer_ = std::move(player); }

  bool isLoadingOnDeck() const { return isLoadingOnDeck_; }
  bool isLoadingHubs() const { return isLoadingHubs_; }
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  bool hasLoadedOnce() const { return hasLoadedOnce_; }
  QString unreachableText() const;
  bool hasNoServers() const { return hasNoServers_; }
  int onDeckCount() const { return int(onDeck_.size()); }
  int hubCount() const { return int(hubs_.size()); }
  bool showHero() const;
  QVariantList heroPages() const;
  HomeRowsModel* rows() { return &rows_; }
  HeroCarouselState* hero() { return &hero_; }

  const QList<PlexMetadata>& onDeck() const { return onDeck_; }
  const QList<PlexHub>& hubs() const { return hubs_; }
  const QList<TrendingPair>& trendingMovies() const { return trendingMovies_; }
  const QList<TrendingPair>& trendingShows() const { return trendingShows_; }
  // TMDB backdrop per global key (server id and rating key).
  const QHash<QString, QString>& heroBackdropUrls() const { return heroBackdropUrls_; }

  // The full load; completes when hubs and Continue Watching are in (the trending rows load on
  // their own afterwards).
  QCoro::Task<> loadContent();
  Q_INVOKABLE void startLoadContent();
  // Continue Watching only, at most once per 5 s and one at a time.
  QCoro::Task<> refreshContinueWatching();
  Q_INVOKABLE void startRefreshContinueWatching();
  // The trending rows, at most every 6 h after a successful load; one at a time.
  QCoro::Task<> loadTrending();

  void refresh() override;
  void fullRefresh() override;
  void onTabShown() override;
  void onTabHidden() override;

  // The rating keys shown in Continue Watching, with their seasons and shows.
  QSet<QString> watchedRatingKeys() const override;
  void onWatchStateChanged(const WatchStateEvent& event) override;

  // updateItem(ratingKey, serverId) fetches the item again through its own server's client (the
  // first online server's only for an item without a server) and puts it in place of that
  // server's item with that key.
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override;
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override;
  // The client the item lives on; throws when there is none.
  std::shared_ptr<PlexClient> clientForItem(const std::optional<QString>& serverId) const;

  // Views.
  Q_INVOKABLE QVariantMap verticalNavigation(int position, bool up) const;
  Q_INVOKABLE QString heroKeyAction(int key) const;
  Q_INVOKABLE QString appBarKeyAction(const QString& button, int key) const;
  Q_INVOKABLE void openRowItem(int handle, int index);
  Q_INVOKABLE void refreshRowItem(int handle, int index);
  // Fetches the item again through its own server's client, without waiting.
  Q_INVOKABLE void startUpdateItem(const QString& ratingKey, const QString& serverId);
  // The item menu: the item of a carousel page (a PlexMetadata in a QVariant), and the item it
  // was last opened for (a row's card, or the carousel page `index` when `handle` is 0), whose
  // server the menu's later refresh requests go to.
  Q_INVOKABLE QVariant heroItem(int index) const;
  Q_INVOKABLE void noteMenuItem(int handle, int index);
  Q_INVOKABLE void menuItemChanged(const QString& ratingKey);
  Q_INVOKABLE void openHeroItem(int index);
  Q_INVOKABLE void playHeroItem(int index);
  Q_INVOKABLE void openProfiles();
  // The watch-together page; a notice says so when the application has none.
  Q_INVOKABLE void openWatchTogether();
  // Asks to confirm over `context`, then signs out; a failure is shown as a notice.
  Q_INVOKABLE void logout(QObject* context);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void changed();
  void heroPagesChanged();
  // The logout dialog closed and the home stays (cancelled, or the sign-out failed): focus goes
  // back to the account button.
  void logoutDismissed();
  // A trending load ended, whatever its outcome.
  void trendingLoadFinished();

 private:
  static bool superseded(const QPointer<HomeScreenState>& self, int load);
  MultiServerProvider* servers() const;
  HiddenLibrariesProvider* hiddenLibraries() const;
  QSet<QString> hiddenLibraryKeys() const;
  void setOnDeck(const QList<PlexMetadata>& items, bool fromFullLoad);
  void prefetchHeroBackdrops(const QList<PlexMetadata>& items);
  void updateHubKeys();
  void publishRows();
  // A server that answered after the others: its items join the lists in server order.
  void takeLateOnDeck(int load, const QString& serverId, const QList<PlexMetadata>& items);
  void takeLateHubs(int load, const QString& serverId, const QList<PlexHub>& hubs);
  void mergeHubsOf(const QString& serverId, const QList<PlexHub>& hubs);
  void onServerStatus(const ServerStatusMap& status);
  void followServerStatus();
  const PlexMetadata* rowItem(int handle, int index) const;
  void openItem(const PlexMetadata& item, bool refreshOnChange);
  QCoro::Task<> confirmAndSignOut(QPointer<QObject> context);
  QCoro::Task<> runTrendingLoad();

  QList<PlexMetadata> onDeck_;
  QList<PlexHub> hubs_;
  bool isLoadingOnDeck_ = true;
  bool isLoadingHubs_ = true;
  std::optional<QString> errorMessage_;
  std::optional<qint64> lastOnDeckRefresh_;
  bool isRefreshingOnDeck_ = false;
  bool hasLoadedOnce_ = false;
  QList<TrendingPair> trendingMovies_;
  QList<TrendingPair> trendingShows_;
  std::optional<qint64> lastTrendingFetch_;
  bool isLoadingTrending_ = false;
  // Row handles: 0 is none.
  int continueWatchingKey_ = 0;
  QList<int> hubKeys_;
  int trendingMoviesKey_ = 0;
  int trendingShowsKey_ = 0;
  int nextHandle_ = 1;
  // The number of the latest full load; late answers of an earlier one are dropped.
  int load_ = 0;
  // Late hubs that came while the load still waited for its own hubs.
  QList<std::pair<QString, QList<PlexHub>>> pendingLateHubs_;
  ServerStatusMap lastStatus_;
  bool hasNoServers_ = false;
  QMetaObject::Connection statusSubscription_;
  QHash<QString, QString> heroBackdropUrls_;

  HeroCarouselState hero_;
  HomeRowsModel rows_;
  QPointer<MultiServerProvider> servers_;
  QPointer<HiddenLibrariesProvider> hiddenLibraries_;
  QPointer<SettingsProvider> settings_;
  TmdbService* tmdb_ = nullptr;
  Clock* clock_;
  ItemOpener itemOpener_;
  ItemPlayer itemPlayer_;
  QString menuServerId_;
};
