#pragma once
// The item page of one movie, show or episode: it loads the item with the episode to continue
// with, then its companions (extras, seasons or the season's other episodes, file facts and a
// backdrop from The Movie Database), follows watch-state changes while online, runs the page's
// actions (play, shuffle, download, trailer, watched mark, rating) and keeps the focus rules of
// its sections. MediaDetailScreen.qml lays out what this state holds.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "main/app_navigator.h"
#include "screens/item/page_presence.h"
#include "mixins/watch_state_aware.h"
#include "models/plex_file_info.h"
#include "models/plex_metadata.h"
#include "widgets/media_item_model.h"

class AsyncEvent;
class MediaItemModel;
class PlexClient;

// The page's focus targets, top to bottom: the action row is the row of small buttons under
// the play button (download, watched, rating...), reached by its first button.
enum class DetailFocusTarget { playButton, actions, overview, seasons, cast, extras, none };

// Which targets the page has now.
struct DetailFocusAvailability {
  bool actions = false;
  bool overview = false;
  bool seasons = false;
  bool cast = false;
  bool extras = false;
};

// Where an up or down key moves from `from`: the first available target in that direction,
// `from` itself when the key is taken without moving, none when the key is passed on.
DetailFocusTarget nextDetailFocusTarget(DetailFocusTarget from, bool down, const DetailFocusAvailability& available);
// Width of a season card of the horizontal row for the window width.
int seasonCardWidth(double windowWidth);

class MediaDetailController : public QObject, public WatchStateAware {
  Q_OBJECT
  Q_INTERFACES(WatchStateAware)
  QML_ELEMENT
  // The item as the opener knows it (a PlexMetadata in a QVariant) and the offline flag.
  Q_PROPERTY(QVariant item READ itemArgument WRITE setItemArgument NOTIFY itemChanged)
  Q_PROPERTY(bool isOffline READ isOffline WRITE setOffline NOTIFY itemChanged)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  // Why the item could not be fetched (a human sentence), shown with Retry; empty otherwise.
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  // What the page shows of the item (see itemView()).
  Q_PROPERTY(QVariantMap details READ details NOTIFY changed)
  Q_PROPERTY(QString playButtonLabel READ playButtonLabel NOTIFY changed)
  Q_PROPERTY(int playButtonIcon READ playButtonIcon NOTIFY changed)
  Q_PROPERTY(bool isLoadingSeasons READ isLoadingSeasons NOTIFY changed)
  Q_PROPERTY(MediaItemModel* seasons READ seasonsModel CONSTANT)
  Q_PROPERTY(int seasonCount READ seasonCount NOTIFY changed)
  Q_PROPERTY(QVariantList seasonRows READ seasonRows NOTIFY changed)
  Q_PROPERTY(QVariantList seasonEpisodes READ seasonEpisodes NOTIFY changed)
  Q_PROPERTY(int currentEpisodeIndex READ currentEpisodeIndex NOTIFY changed)
  Q_PROPERTY(QVariantList extras READ extras NOTIFY changed)
  Q_PROPERTY(QVariantList formatBadges READ formatBadges NOTIFY changed)
  Q_PROPERTY(QString tmdbBackdropUrl READ tmdbBackdropUrl NOTIFY changed)
  Q_PROPERTY(QVariantMap downloadButton READ downloadButton NOTIFY changed)
  Q_PROPERTY(bool watchStateChanged READ watchStateChanged NOTIFY changed)
  Q_PROPERTY(int focusedSeasonIndex READ focusedSeasonIndex WRITE setFocusedSeasonIndex NOTIFY changed)

 public:
  explicit MediaDetailController(QObject* parent = nullptr);
  ~MediaDetailController() override;

  QVariant itemArgument() const;
  void setItemArgument(const QVariant& item);
  void setMetadata(const PlexMetadata& item);
  bool isOffline() const { return isOffline_; }
  void setOffline(bool offline);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);

  bool isLoading() const { return isLoading_; }
  QString loadError() const { return loadError_; }
  bool isLoadingSeasons() const { return isLoadingSeasons_; }
  const PlexMetadata& activeMetadata() const { return fullMetadata_ ? *fullMetadata_ : metadata_; }
  const std::optional<PlexMetadata>& onDeckEpisode() const { return onDeckEpisode_; }
  const QList<PlexMetadata>& seasonList() const { return seasons_; }
  const QList<PlexMetadata>& episodeList() const { return seasonEpisodes_; }
  const QList<PlexMetadata>& extraList() const { return extras_; }
  const std::optional<PlexFileInfo>& fileInfo() const { return fileInfo_; }
  QVariantMap details() const;
  QString playButtonLabel() const;
  int playButtonIcon() const;
  MediaItemModel* seasonsModel() const { return seasonsModel_; }
  int seasonCount() const { return int(seasons_.size()); }
  QVariantList seasonRows() const;
  QVariantList seasonEpisodes() const;
  int currentEpisodeIndex() const;
  QVariantList extras() const;
  QVariantList formatBadges() const;
  QString tmdbBackdropUrl() const { return tmdbBackdropUrl_.value_or(QString()); }
  QVariantMap downloadButton() const;
  bool watchStateChanged() const { return watchStateChanged_; }
  int focusedSeasonIndex() const { return focusedSeasonIndex_; }
  void setFocusedSeasonIndex(int index);

  // WatchStateAware.
  QSet<QString> watchedRatingKeys() const override;
  void onWatchStateChanged(const WatchStateEvent& event) override;

  // Starts the page once its item and offline flag are set: follows watch-state changes and
  // loads everything.
  Q_INVOKABLE void start();
  // Fetches the item again after a failure.
  Q_INVOKABLE void retryLoad();
  // Loads.
  QCoro::Task<> loadFullMetadata();
  QCoro::Task<> loadSeasons();
  void loadSeasonsFromDownloads();
  QCoro::Task<> updateWatchState();
  QCoro::Task<> refreshWatchState();
  QCoro::Task<> playFirstEpisode();

  // The page's actions.
  Q_INVOKABLE void play();
  Q_INVOKABLE void shuffle();
  Q_INVOKABLE void toggleWatched();
  Q_INVOKABLE void playTrailer();
  Q_INVOKABLE void playEpisode(int index);
  Q_INVOKABLE void playExtra(int index);
  Q_INVOKABLE void pressDownload();
  // Rating on the server's 0..10 scale: set (value > 0) or clear.
  Q_INVOKABLE void submitRating(double value);
  Q_INVOKABLE void clearRating();
  // Opens the season page for season `index`; a true result marks the page changed.
  Q_INVOKABLE void openSeason(int index);
  // The season cards' refresh actions.
  Q_INVOKABLE void seasonChanged();
  Q_INVOKABLE void reloadSeasons();
  // Focus rules for the view: the next target's name ("playButton", "actions", "overview",
  // "seasons", "cast", "extras"), the same name to stay, or "" to pass the key on.
  Q_INVOKABLE QString nextFocus(const QString& from, bool down) const;
  Q_INVOKABLE static int seasonCardWidthFor(double windowWidth) { return seasonCardWidth(windowWidth); }
  // The rating dialog's step for a tap on star n (1..5) from `value`.
  Q_INVOKABLE static int ratingAfterTap(int value, int star);
  // "{rating} / 5" for a rating of 0 to 10 half stars, its decimal in the interface language's form.
  Q_INVOKABLE static QString ratingOutOfFive(int value);

  QCoro::Task<> handleShufflePlayWithQueue();
  QCoro::Task<> toggleWatchedTask();

 signals:
  void itemChanged();
  void viewChanged();
  void changed();
  // The episodes row should bring this tile into view.
  void scrollToEpisode(int index);

 private:
  std::shared_ptr<PlexClient> getClientForMetadata() const;
  bool shown() const;
  PlexMetadata stamp(PlexMetadata item) const;
  // Offline, the item as its pending offline mark leaves it (the page's record keeps the
  // server's state until the next sync); online, the item itself.
  PlexMetadata withOfflineMark(const PlexMetadata& item) const;
  // Offline, the season cards take the pending marks of their seasons.
  void showOfflineSeasonMarks();
  QCoro::Task<> fetchTmdbBackdrop();
  QCoro::Task<> loadExtras(std::shared_ptr<PlexClient> client);
  QCoro::Task<> loadSeasonEpisodes();
  QCoro::Task<> loadFileInfo();
  QCoro::Task<> loadOfflineOnDeckEpisode();
  QCoro::Task<> play(PlexMetadata item);
  QCoro::Task<> downloadAction(QString action);
  QCoro::Task<> rateTask(double value, bool clear);
  QCoro::Task<> openSeasonTask(PlexMetadata season);
  void notify() { emit changed(); }

  PlexMetadata metadata_;
  bool hasMetadata_ = false;
  bool started_ = false;
  bool isOffline_ = false;
  QPointer<QQuickItem> view_;
  mutable PagePresence presence_;
  std::optional<PlexMetadata> fullMetadata_;
  std::optional<PlexMetadata> onDeckEpisode_;
  bool isLoading_ = true;
  QString loadError_;
  QList<PlexMetadata> seasons_;
  bool isLoadingSeasons_ = false;
  std::shared_ptr<AsyncEvent> seasonsLoaded_;
  QList<PlexMetadata> seasonEpisodes_;
  QList<PlexMetadata> extras_;
  std::optional<PlexFileInfo> fileInfo_;
  std::optional<QString> tmdbBackdropUrl_;
  bool watchStateChanged_ = false;
  int focusedSeasonIndex_ = 0;
  MediaItemModel* seasonsModel_ = nullptr;
};
