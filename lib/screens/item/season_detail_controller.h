#pragma once
// The season page: the episodes of one season, read from the season's server online or from
// the downloaded episodes of its show offline. It follows watch-state changes of the episodes
// it shows (refetching only the one that changed), plays an episode on select, and closes with
// whether anything changed. After a page above it closes, the next back key-up that reaches it
// is swallowed, so the release of the press that closed that page does not close this one.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <optional>

#include "main/app_navigator.h"
#include "screens/item/page_presence.h"
#include "main/route_observer.h"
#include "mixins/item_updatable.h"
#include "mixins/watch_state_aware.h"
#include "models/download_models.h"
#include "models/plex_metadata.h"

class PlexClient;

// The download indicator of an episode row: {kind: "spinner" (being queued), "icon" (icon, tint),
// "ring" (progress 0..1)} or an empty map for none (no record, a partial one, or offline).
// Tints name the colour the muted text moves towards: "orange", "amber", "red", "grey", "green".
QVariantMap episodeDownloadIndicator(bool isQueueing, const std::optional<DownloadProgress>& progress);

class SeasonDetailController : public QObject, public WatchStateAware, public ItemUpdatable, public RouteAware {
  Q_OBJECT
  Q_INTERFACES(WatchStateAware ItemUpdatable)
  QML_ELEMENT
  Q_PROPERTY(QVariant item READ itemArgument WRITE setItemArgument NOTIFY itemChanged)
  Q_PROPERTY(bool isOffline READ isOffline WRITE setOffline NOTIFY itemChanged)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(QString title READ title NOTIFY itemChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  // One map per row: title, thumb, localThumb, serverId, number, summary, meta, watched,
  // progress (-1: none), blur, download (the row's download indicator, see
  // episodeDownloadIndicator); and `item` for the row's menu.
  Q_PROPERTY(QVariantList episodes READ episodes NOTIFY changed)
  // The season's own download button (online only): see itemDownloadButton.
  Q_PROPERTY(QVariantMap downloadButton READ downloadButton NOTIFY changed)
  Q_PROPERTY(bool watchStateChanged READ watchStateChanged NOTIFY changed)
  // Whether keyboard mode was on at the first load (the first row then takes focus).
  Q_PROPERTY(bool wasKeyboardMode READ wasKeyboardMode NOTIFY changed)

 public:
  explicit SeasonDetailController(QObject* parent = nullptr);
  ~SeasonDetailController() override;

  QVariant itemArgument() const;
  void setItemArgument(const QVariant& item);
  void setSeason(const PlexMetadata& season);
  bool isOffline() const { return isOffline_; }
  void setOffline(bool offline);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  QString title() const { return season_.title; }
  bool isLoading() const { return isLoading_; }
  QVariantList episodes() const;
  const QList<PlexMetadata>& episodeList() const { return episodes_; }
  bool watchStateChanged() const { return watchStateChanged_; }
  bool wasKeyboardMode() const { return wasKeyboardMode_; }

  // Starts the page: resolves the client and loads (the view calls it after its first frame).
  Q_INVOKABLE void start();
  QCoro::Task<> loadEpisodes();
  Q_INVOKABLE void reload() { loadEpisodes(); }
  Q_INVOKABLE void playEpisode(int index);
  QVariantMap downloadButton() const;
  // The season's download button pressed (download, resume, retry, complete, delete...).
  Q_INVOKABLE void pressDownload();
  // The row menu's refresh: sets the page's result, then refetches that episode.
  Q_INVOKABLE void refreshEpisode(const QString& ratingKey);
  // The page's back handling for a key event of the whole page (Keys.onPressed/onReleased).
  Q_INVOKABLE bool handleBackKey(QObject* event, bool released);

  // WatchStateAware.
  QSet<QString> watchedRatingKeys() const override;
  void onWatchStateChanged(const WatchStateEvent& event) override;
  // RouteAware: a page above this one closed. When it closed on a back key still held, the
  // release of that key must not close this page too; after one closed on the key-up (the
  // player) the next back press acts.
  void didPopNext() override;

 signals:
  void itemChanged();
  void viewChanged();
  void changed();

 protected:
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override;
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override;

 private:
  void loadEpisodesFromDownloads();
  void subscribeToRoute();

  PlexMetadata season_;
  bool hasSeason_ = false;
  bool isOffline_ = false;
  QPointer<QQuickItem> view_;
  mutable PagePresence presence_;
  std::shared_ptr<PlexClient> client_;
  QList<PlexMetadata> episodes_;
  bool isLoading_ = false;
  bool watchStateChanged_ = false;
  bool wasKeyboardMode_ = false;
  bool routeSubscribed_ = false;
  bool started_ = false;
};
