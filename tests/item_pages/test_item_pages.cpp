// The item pages and the item menu in a real window against a loopback media server: which
// page opens for an item and what the opener hears when it closes; every menu entry's request
// and signal for movies, shows, seasons, episodes, collections and playlists; adding to a
// playlist or collection, new ones included, with names that must not leak into the query;
// the file facts of a two-version item; the deletion dialog's half-second delay; actions
// that need no server after an offline start; the item page's loading, play label, seasons
// and keys; the season page's rows, watch-state refetch and back key; and screenshots of both
// pages, the menu and the file sheet in each theme and size.
#include <QBuffer>
#include <cmath>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "database/app_database.h"
#include "focus/back_key.h"
#include "focus/input_mode_tracker.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "providers/playback_state_provider.h"
#include "providers/download_provider.h"
#include "services/connectivity_monitor.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/plex_api_cache.h"
#include "services/settings_service.h"
#include "contrast.h"
#include "item_pages_fixture.h"
#include "services/request_deadline.h"
#include "utils/clock.h"
#include "manual_clock.h"
#include "next_frame.h"
#include "providers/theme_provider.h"
#include "screens/item/media_detail_controller.h"
#include "widgets/media_navigation.h"
#include "screens/item/season_detail_controller.h"
#include "services/plex_client.h"
#include "utils/global_key.h"
#include "widgets/image_provider.h"
#include "utils/library_refresh_notifier.h"
#include "utils/watch_state_notifier.h"
#include "widgets/media_menu/media_context_menu.h"
#include "widgets/media_menu/smart_deletion_handler.h"

using namespace item_pages;

namespace {
json withSection(json item, int section) {
  item["librarySectionID"] = section;
  return item;
}

PlexMetadata read(const json& entry) {
  return PlexMetadata::fromJson(entry).withServer(kServerId, kServerName);
}

// A movie over artwork of one flat colour ("white", "black").
json flatMovie(const char* key, const char* colour) {
  json flat = withSection(FakePlexServer::movie(QString::fromLatin1(key),
                                                QStringLiteral("Snowfield at Noon ") + QString::fromLatin1(colour)),
                          1);
  flat["art"] = std::string("/library/metadata/") + key + "/art/" + colour;
  return flat;
}

// Artwork of one flat colour, named in the image's path ("/art/white").
testing_support::HttpResponse flatArtwork(const testing_support::HttpRequest& request, const QStringList&) {
  const QString url = request.query().queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
  QImage image(320, 180, QImage::Format_RGB32);
  image.fill(url.contains(u"/art/white") ? Qt::white : Qt::black);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {200, bytes, "image/png", {}};
}

// A picture of one flat colour.
testing_support::HttpResponse flatPng(const QColor& colour) {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {200, bytes, "image/png", {}};
}

}  // namespace

class ItemPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void keysOnlyWalk();
  void opening_data();
  void opening();
  void openedFromAViewTellsWhatCannotOpen_data();
  void openedFromAViewTellsWhatCannotOpen();
  void menuActions_data();
  void menuActions();
  void menuEntriesShowInFull_data();
  void menuEntriesShowInFull();
  void serverActionWithoutClientSaysSo();
  void failedActionsSayWhatToDo_data();
  void failedActionsSayWhatToDo();
  void showShuffleSaysWhyNothingPlays_data();
  void showShuffleSaysWhyNothingPlays();
  void offlineActionsNeedNoServer();
  void downloadFailuresAreShown_data();
  void downloadFailuresAreShown();
  void addToPlaylist();
  void pickerByKeysAlone();
  void addToCollection_data();
  void addToCollection();
  void fileInfoOfTwoVersionItem();
  void deletionProgress();
  void downloadsOverStoredRows();
  void detailPageOfShow();
  void stalledOrFailingItemPageSaysWhyWithRetry();
  void seasonPage();
  void heldBackClosesOnePage();
  void backFromASeasonLeavesTheFocusOnIt();
  void coveredSeasonReloadLeavesTheFocusAbove();
  void actionRowAndRatingByKeys();
  void episodeMenuLeavesTheFocusOnItsEpisode();
  void downAndUpThroughTheActionRow();
  void menuOpenedByPointerTakesEnter();
  void offlinePageOpenedByClickPlaysOnEnter();
  void offlineMarksShowAtOnce();
  void seasonPageDownloads();
  void backArrowsCloseThePagesOnClick();
  void titleKeepsItsContrastOverArtwork_data();
  void titleKeepsItsContrastOverArtwork();
  void infoRowsStandOnOneBaseline();
  void blankFactsMakeNoChipOrRow_data();
  void blankFactsMakeNoChipOrRow();
  void castPhotosComeOnlyFromTheServerOrTheWeb();
  void screenshots();

 private:
  QQuickWindow* window() const { return view_.get(); }
  QQuickItem* root() const { return view_->rootObject(); }
  void popAll();
  // Runs a menu action for `item` to its end, answering each confirmation with `confirm`.
  std::shared_ptr<TaskOutcome<void>> runAction(MediaContextMenuState& menu, const QString& id,
                                               MediaNavigationItem item, bool confirm);
  // Opens the show's page and its second season's page by keys; the season page's first row
  // holds the focus.
  std::shared_ptr<TaskOutcome<MediaNavigationResult>> openSeasonByKeys();
  bool focused(const QString& name) const {
    QQuickItem* found = findInWindow(window(), name);
    return found && found->hasActiveFocus();
  }
  // For a failure's message: what has the focus, by name up to the first named item.
  QString focusName() const {
    QQuickItem* item = window()->activeFocusItem();
    while (item && item->objectName().isEmpty()) item = item->parentItem();
    return item ? QStringLiteral("focus on ") + item->objectName() : QStringLiteral("no focus");
  }

  FakePlexServer fake_{discovery_fixture::kServerToken};
  std::unique_ptr<QQuickView> view_;
  ScriptedDownloads downloads_;
  testing_support::ManualClock clock_;
};

void ItemPagesTest::initTestCase() {
  // Online whatever the machine's own network state (a run with loopback alone reads offline,
  // and the menus then leave out what needs the server).
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  MainAppState::start();
  ItemDownloads::setInstance(&downloads_);
  fake_.setMachineIdentifier(kServerId);
  QVERIFY(fake_.start());
  // The show with two seasons, the second with three episodes; a movie with two versions.
  json show = withSection(FakePlexServer::show("100", "The Long Road"), 2);
  show["summary"] = "Two friends cross a continent.";
  show["leafCount"] = 5;
  show["viewedLeafCount"] = 1;
  json onDeck = FakePlexServer::episode("202", "120", "100", 2);
  onDeck["parentIndex"] = 2;
  show["OnDeck"] = {{"Metadata", onDeck}};
  fake_.addItem(show);
  json s1 = FakePlexServer::season("110", "100", 1), s2 = FakePlexServer::season("120", "100", 2);
  s1["grandparentTitle"] = s2["grandparentTitle"] = "The Long Road";
  s2["leafCount"] = 3;
  fake_.addItem(s1);
  fake_.addItem(s2);
  fake_.setChildren("100", json::array({s1, s2}));
  fake_.setChildren("110", json::array({FakePlexServer::episode("101", "110", "100", 1)}));
  json episodes = json::array();
  // Summaries as servers send them: long, with runs of spaces and paragraphs, in several
  // languages; each is cut under its badge on the season page.
  const char* summaries[] = {
      "A storm keeps the ferry in port for a third night.  The crew plays cards in the galley while the harbour "
      "master walks the pier and counts the boats that did not come back.\n\nBy morning the wind has turned, and "
      "a letter nobody remembers posting waits on the captain's table.",
      "Der Hafenmeister findet im Leuchtturm einen Brief, den die Küstenwachenbereitschaftsdienstleitung und die "
      "Donaudampfschifffahrtsgesellschaft gemeinsam unterzeichnet haben, und fragt sich, warum niemand im Ort "
      "davon wissen will, obwohl alle seit Jahren darüber reden.",
      "暴风雨把渡轮困在港口，船员们整夜在厨房里打牌，谁也没有赢。第二天早上，港务长在灯塔里发现了一封信，"
      "信上写着每一位守灯人的名字，唯独少了一个。他走遍小镇去问，却没有人愿意回答。"};
  for (int i = 1; i <= 3; ++i) {
    json e = FakePlexServer::episode(QString::number(200 + i), "120", "100", i);
    e["title"] = "Chapter " + std::to_string(i);
    e["summary"] = summaries[i - 1];
    e["duration"] = 2700000;
    e["parentTitle"] = "Season 2";
    e["grandparentTitle"] = "The Long Road";
    if (i == 1) e["viewCount"] = 1;
    if (i == 2) e["viewOffset"] = 900000;
    e["parentIndex"] = 2;
    fake_.addItem(e);
    episodes.push_back(e);
  }
  fake_.setChildren("120", episodes);
  json movie = withSection(FakePlexServer::movie("300", "Harbour Lights"), 1);
  movie["Media"] = json::array({FakePlexServer::media(1, 11), FakePlexServer::media(2, 12)});
  movie["Media"][0]["bitrate"] = 4000;
  movie["Media"][0]["videoCodec"] = "h264";
  movie["Media"][1]["bitrate"] = 12000;
  movie["Media"][1]["videoCodec"] = "hevc";
  movie["Media"][1]["container"] = "mkv";
  movie["Media"][1]["Part"][0]["file"] = "/media/Harbour Lights (4K).mkv";
  movie["Role"] = json::array({{{"tag", "Ada Stone"}, {"role", "Captain"}}});
  movie["studio"] = "North Sea Films";
  fake_.addItem(movie);
  fake_.addItem(FakePlexServer::collection("77", "Sea Stories"));
  // Two movies over flat white and black artwork.
  fake_.addItem(flatMovie("301", "white"));
  fake_.addItem(flatMovie("302", "black"));
  fake_.route("GET", QStringLiteral("/photo/:/transcode"), flatArtwork);
  json clip = FakePlexServer::movie("131", "Loose clip");
  clip["type"] = "clip";
  clip.erase("librarySectionID");
  fake_.addItem(clip);
  // Changes the server accepts.
  for (const QString& p : {QStringLiteral("/library/collections/{id}/items/{key}"), QStringLiteral("/library/collections/{id}"),
                           QStringLiteral("/playlists/{id}"), QStringLiteral("/library/metadata/{key}")})
    fake_.route("DELETE", p, json::object());
  fake_.route("POST", "/playQueues", FakePlexServer::playQueue(5, json::array({FakePlexServer::episode("203", "120", "100", 3)})));
  fake_.route("GET", "/playlists",
              FakePlexServer::container({{"Metadata", json::array({FakePlexServer::playlist("400", "Road Trip", 1),
                                                                    [] {
                                                                      json p = FakePlexServer::playlist("401", "Unseen", 12);
                                                                      p["smart"] = true;
                                                                      return p;
                                                                    }()})}}));
  fake_.route("POST", "/playlists", FakePlexServer::container({{"Metadata", json::array({FakePlexServer::playlist("402", "New", 1)})}}));
  fake_.route("PUT", "/playlists/{id}/items", json::object());
  fake_.route("GET", "/library/sections/{id}/collections",
              FakePlexServer::container({{"Metadata", json::array({FakePlexServer::collection("77", "Sea Stories")})}}));
  fake_.route("POST", "/library/collections",
              FakePlexServer::container({{"Metadata", json::array({FakePlexServer::collection("78", "New")})}}));
  fake_.route("PUT", "/library/collections/{id}/items", json::object());

  PlexServer server = discovery_fixture::server(kServerId, {discovery_fixture::localHttp(fake_.port())});
  server.name = kServerName;
  QCOMPARE(wait(MainAppState::instance().multiServerProvider()->reconnectWithServers({server}, QStringLiteral("items"))), 1);

  // Pages that other parts of the application own stand in as plain items here.
  AppNavigator& nav = AppNavigator::instance();
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Item"), QStringLiteral("QtQuick"));
  for (const QString& route : {Routes::kCollectionDetail, Routes::kPlaylistDetail, Routes::kVideoPlayer})
    nav.registerRoute(route, QStringLiteral("Item"), QStringLiteral("QtQuick"));
  view_ = showView(kShellQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  QTRY_COMPARE(nav.depth(), 1);
}

void ItemPagesTest::init() {
  // Each test starts with no key press held back by an earlier test's overlays or menu keys.
  BackKeyUpSuppressor::reset();
  SelectKeyUpSuppressor::suppressing = false;
  fake_.clearRequests();
  clearNotices(window());
}

void ItemPagesTest::cleanup() { popAll(); }

void ItemPagesTest::cleanupTestCase() {
  popAll();
  view_.reset();
  ItemDownloads::setInstance(nullptr);
}

void ItemPagesTest::popAll() {
  for (DialogRequest* r : openRequests(window())) answer(r, QVariant());
  while (AppNavigator::instance().canPop()) AppNavigator::instance().pop();
  QTest::qWait(0);
}

std::shared_ptr<TaskOutcome<void>> ItemPagesTest::runAction(MediaContextMenuState& menu, const QString& id,
                                                            MediaNavigationItem item, bool confirm) {
  auto outcome = startTask(menu.runAction(id, std::move(item)));
  // Answer confirmations as they come, until the action ends.
  (void)QTest::qWaitFor(
      [&] {
        for (DialogRequest* r : openRequests(window()))
          if (!r->message.isEmpty()) answer(r, confirm);
        return outcome->done;
      },
      testing_support::scaledWaitMs(4000));
  return outcome;
}

// ---- Opening an item.

void ItemPagesTest::opening_data() {
  QTest::addColumn<QVariant>("subject");
  QTest::addColumn<bool>("offline");
  QTest::addColumn<QString>("route");       // empty: nothing opens
  QTest::addColumn<QString>("pageItemKey");  // rating key the page shows
  QTest::addColumn<QVariant>("popWith");
  QTest::addColumn<QString>("result");
  QTest::addColumn<QStringList>("refreshed");

  const QVariant none;
  PlexMetadata track;
  track.ratingKey = QStringLiteral("9");
  track.type = QStringLiteral("track");
  QTest::newRow("track: unsupported") << QVariant::fromValue(track) << false << QString() << QString() << none
                                      << "unsupported" << QStringList();
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  QTest::newRow("movie closed without value") << QVariant::fromValue(movie) << false << Routes::kMediaDetail << "300"
                                              << none << "navigated" << QStringList();
  QTest::newRow("movie closed with true") << QVariant::fromValue(movie) << false << Routes::kMediaDetail << "300"
                                          << QVariant(true) << "navigated" << QStringList{"300"};
  const PlexMetadata collection = read(FakePlexServer::collection("77", "Sea Stories"));
  QTest::newRow("collection closed with true") << QVariant::fromValue(collection) << false << Routes::kCollectionDetail
                                               << "77" << QVariant(true) << "listRefreshNeeded" << QStringList();
  const PlexMetadata season2 = read(FakePlexServer::season("120", "100", 2));
  QTest::newRow("season online opens its first episode") << QVariant::fromValue(season2) << false << Routes::kMediaDetail
                                                         << "201" << QVariant(true) << "navigated" << QStringList{"120"};
  // A season of its own: the episode page of the row before may still be asking for season 120's episodes.
  const PlexMetadata offlineSeason = read(FakePlexServer::season("125", "100", 2));
  QTest::newRow("season offline opens the season page") << QVariant::fromValue(offlineSeason) << true
                                                         << Routes::kSeasonDetail << "125" << none << "navigated"
                                                         << QStringList{"125"};
  const PlexMetadata emptySeason = read(FakePlexServer::season("130", "100", 3));
  QTest::newRow("season without episodes opens the season page")
      << QVariant::fromValue(emptySeason) << false << Routes::kSeasonDetail << "130" << none << "navigated"
      << QStringList{"130"};
  PlexPlaylist playlist;
  playlist.ratingKey = QStringLiteral("400");
  QTest::newRow("playlist") << QVariant::fromValue(playlist) << false << Routes::kPlaylistDetail << QString()
                            << QVariant(true) << "navigated" << QStringList();
}

void ItemPagesTest::opening() {
  QFETCH(QVariant, subject);
  QFETCH(bool, offline);
  QFETCH(QString, route);
  QFETCH(QString, pageItemKey);
  QFETCH(QVariant, popWith);
  QFETCH(QString, result);
  QFETCH(QStringList, refreshed);

  AppNavigator& nav = AppNavigator::instance();
  QStringList calls;
  const MediaNavigationItem item = subject.metaType() == QMetaType::fromType<PlexPlaylist>()
                                       ? MediaNavigationItem(subject.value<PlexPlaylist>())
                                       : MediaNavigationItem(subject.value<PlexMetadata>());
  auto outcome = startTask(navigateToMediaItem(root(), item, [&](const QString& key) { calls << key; }, offline));
  if (!route.isEmpty()) {
    QTRY_COMPARE(nav.currentRouteName(), route);
    const QVariantMap args = nav.currentRoute()->arguments();
    if (!pageItemKey.isEmpty()) {
      const std::optional<PlexMetadata> shown = metadataFromArgument(args.value(QStringLiteral("item")));
      QVERIFY(shown);
      QCOMPARE(shown->ratingKey, pageItemKey);
      // The first episode of a season carries the season's server.
      QCOMPARE(shown->serverId, std::optional<QString>(kServerId));
      QCOMPARE(shown->serverName, std::optional<QString>(kServerName));
    }
    QCOMPARE(args.value(QStringLiteral("isOffline"), false).toBool(), offline && route != Routes::kPlaylistDetail);
    QVERIFY(!outcome->done);
    nav.pop(popWith);
  }
  QTRY_VERIFY(outcome->done);
  QCOMPARE(mediaNavigationResultName(*outcome->value), result);
  QCOMPARE(calls, refreshed);
  QCOMPARE(nav.depth(), 1);
  // An offline season never asks the server.
  if (const auto* metadata = std::get_if<PlexMetadata>(&item); offline && metadata)
    QVERIFY(!hasRequest(fake_, "GET", QStringLiteral("/library/metadata/%1/children").arg(metadata->ratingKey)));
}

// A view's opening (a card, a row) tells the user when the item cannot be opened (music); an
// item that opens says nothing.
void ItemPagesTest::openedFromAViewTellsWhatCannotOpen_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("notice");
  for (const char* type : {"track", "album", "artist"})
    QTest::newRow(type) << QString::fromLatin1(type) << QStringLiteral("Music playback is not yet supported");
  QTest::newRow("movie") << QStringLiteral("movie") << QString();
}

void ItemPagesTest::openedFromAViewTellsWhatCannotOpen() {
  QFETCH(QString, type);
  QFETCH(QString, notice);
  PlexMetadata item = read(FakePlexServer::movie("300", "Harbour Lights"));
  item.type = type;
  AppNavigator& nav = AppNavigator::instance();
  auto* service = MediaNavigationService::create(nullptr, nullptr);
  service->openItem(root(), metadataArgument(item));
  if (notice.isEmpty()) {
    QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
    nav.pop();
    QTRY_COMPARE(nav.depth(), 1);
    QVERIFY(nextFrame(window()));
  } else {
    QTRY_COMPARE(noticeText(window()), notice);
  }
  QCOMPARE(nav.depth(), 1);
  QCOMPARE(noticeText(window()), notice);
}

// ---- Menu actions.

void ItemPagesTest::menuActions_data() {
  QTest::addColumn<QVariant>("subject");
  QTest::addColumn<QString>("collectionId");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("signal");  // refresh, list, or empty
  QTest::addColumn<QString>("notice");
  QTest::addColumn<QString>("route");  // a page the action opens, empty for none

  const PlexMetadata movie = read(withSection(FakePlexServer::movie("300", "Harbour Lights"), 1));
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  PlexMetadata season = read(FakePlexServer::season("120", "100", 2));
  season.grandparentTitle = QStringLiteral("The Long Road");
  season.grandparentRatingKey = QStringLiteral("100");
  PlexMetadata episode = read(FakePlexServer::episode("202", "120", "100", 2));
  episode.parentTitle = QStringLiteral("Season 2");
  const PlexMetadata collection = read(FakePlexServer::collection("77", "Sea Stories"));
  PlexPlaylist playlist = PlexPlaylist::fromJson(FakePlexServer::playlist("400", "Road Trip", 1)).copyWith(kServerId, kServerName);

  auto v = [](const auto& i) { return QVariant::fromValue(i); };
  const QString library = QStringLiteral("&identifier=com.plexapp.plugins.library");
  QTest::newRow("movie watch") << v(movie) << "" << "watch" << QByteArray("GET") << "/:/scrobble?key=300" + library
                               << "refresh" << "Marked as watched" << "";
  QTest::newRow("episode watch") << v(episode) << "" << "watch" << QByteArray("GET") << "/:/scrobble?key=202" + library
                                 << "refresh" << "Marked as watched" << "";
  QTest::newRow("episode unwatch") << v(episode) << "" << "unwatch" << QByteArray("GET")
                                   << "/:/unscrobble?key=202" + library << "refresh" << "Marked as unwatched" << "";
  QTest::newRow("show off continue watching") << v(show) << "" << "remove_from_continue_watching" << QByteArray("PUT")
                                              << "/actions/removeFromContinueWatching?ratingKey=100" << "refresh"
                                              << "Removed from Continue Watching" << "";
  QTest::newRow("movie out of a collection") << v(movie) << "77" << "remove_from_collection" << QByteArray("DELETE")
                                             << "/library/collections/77/items/300" << "list" << "Removed from collection"
                                             << "";
  QTest::newRow("season to its series") << v(season) << "" << "series" << QByteArray("GET") << "/library/metadata/100"
                                        << "refresh" << "" << Routes::kMediaDetail;
  QTest::newRow("episode to its season") << v(episode) << "" << "season" << QByteArray("GET") << "/library/metadata/120"
                                         << "refresh" << "" << Routes::kSeasonDetail;
  QTest::newRow("season shuffle") << v(season) << "" << "shuffle_play" << QByteArray("POST") << "/playQueues" << ""
                                  << "" << Routes::kVideoPlayer;
  QTest::newRow("collection play") << v(collection) << "" << "play" << QByteArray("POST") << "/playQueues" << "" << ""
                                   << Routes::kVideoPlayer;
  QTest::newRow("playlist shuffle") << v(playlist) << "" << "shuffle" << QByteArray("POST") << "/playQueues" << "" << ""
                                    << Routes::kVideoPlayer;
  QTest::newRow("collection delete") << v(collection) << "" << "delete" << QByteArray("DELETE")
                                     << "/library/collections/77" << "list" << "Collection deleted" << "";
  QTest::newRow("playlist delete") << v(playlist) << "" << "delete" << QByteArray("DELETE") << "/playlists/400" << "list"
                                   << "Playlist deleted" << "";
  QTest::newRow("show delete media") << v(show) << "" << "delete_media" << QByteArray("DELETE")
                                     << "/library/metadata/100" << "list" << "Media item deleted successfully" << "";
  QTest::newRow("season watch") << v(season) << "" << "watch" << QByteArray("GET") << "/:/scrobble?key=120" + library
                                << "refresh" << "Marked as watched" << "";
  QTest::newRow("collection shuffle") << v(collection) << "" << "shuffle" << QByteArray("POST") << "/playQueues" << ""
                                      << "" << Routes::kVideoPlayer;
  QTest::newRow("playlist play") << v(playlist) << "" << "play" << QByteArray("POST") << "/playQueues" << "" << ""
                                 << Routes::kVideoPlayer;
  QTest::newRow("movie delete media") << v(movie) << "" << "delete_media" << QByteArray("DELETE")
                                      << "/library/metadata/300" << "list" << "Media item deleted successfully" << "";
  QTest::newRow("episode download") << v(episode) << "" << "download" << QByteArray() << "" << "" << "Download queued"
                                    << "";
}

void ItemPagesTest::menuActions() {
  QFETCH(QVariant, subject);
  QFETCH(QString, collectionId);
  QFETCH(QString, entry);
  QFETCH(QByteArray, method);
  QFETCH(QString, path);
  QFETCH(QString, signal);
  QFETCH(QString, notice);
  QFETCH(QString, route);

  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  if (!collectionId.isEmpty()) menu.setPlace(false, collectionId);
  QSignalSpy refreshed(&menu, &MediaContextMenuState::refreshRequested);
  QSignalSpy listed(&menu, &MediaContextMenuState::listRefreshRequested);
  QSignalSpy watchEvents(&WatchStateNotifier::instance(), &WatchStateNotifier::stream);
  QSignalSpy collectionsChanged(&LibraryRefreshNotifier::instance(), &LibraryRefreshNotifier::collectionsStream);
  const bool isPlaylist = subject.metaType() == QMetaType::fromType<PlexPlaylist>();
  const MediaNavigationItem item =
      isPlaylist ? MediaNavigationItem(subject.value<PlexPlaylist>()) : MediaNavigationItem(subject.value<PlexMetadata>());

  PlaybackStateProvider* playback = MainAppState::instance().playbackStateProvider();
  playback->clearShuffle();
  auto outcome = startTask(menu.runAction(entry, item));
  if (!route.isEmpty()) {
    QTRY_COMPARE(AppNavigator::instance().currentRouteName(), route);
    // Play and shuffle from the menu go through the one launcher: the queue is recorded, so the
    // player goes on through it after the first item.
    if (route == Routes::kVideoPlayer) QVERIFY(playback->isQueueActive());
    AppNavigator::instance().pop();
  }
  QVERIFY(QTest::qWaitFor(
      [&] {
        for (DialogRequest* r : openRequests(window()))
          if (!r->message.isEmpty()) answer(r, true);
        return outcome->done;
      },
      testing_support::scaledWaitMs(5000)));
  QVERIFY(outcome->ok());
  // The path, and for the marks the query naming the item ("path?name=value&...").
  if (!method.isEmpty())
    QVERIFY2(hasRequest(fake_, method, path.section(QLatin1Char('?'), 0, 0), path.section(QLatin1Char('?'), 1)),
             qPrintable(path));
  if (!notice.isEmpty()) QTRY_COMPARE(noticeText(window()), notice);
  QCOMPARE(refreshed.size(), signal == QLatin1String("refresh") ? 1 : 0);
  QCOMPARE(listed.size(), signal == QLatin1String("list") ? 1 : 0);
  if (signal == QLatin1String("refresh")) {
    const QString key = isPlaylist ? subject.value<PlexPlaylist>().ratingKey : subject.value<PlexMetadata>().ratingKey;
    QCOMPARE(refreshed.first().first().toString(), key);
  }
  // The menu's marks go through the client with the item, so the change is announced.
  if (entry == QLatin1String("watch") || entry == QLatin1String("unwatch")) QTRY_COMPARE(watchEvents.size(), 1);
  if (entry == QLatin1String("remove_from_collection")) QTRY_COMPARE(collectionsChanged.size(), 1);
}

void ItemPagesTest::menuEntriesShowInFull_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("1280x720") << QSize(1280, 720);
  QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void ItemPagesTest::menuEntriesShowInFull() {
  // The longest menu (a partly watched episode in a continue-watching row of a collection),
  // opened by a pointer near the window's right edge: every label shows in full, inside the
  // window.
  QFETCH(QSize, size);
  view_->resize(size);
  QQmlComponent component(view_->engine());
  component.setData("import Orbel\nMediaContextMenu { isInContinueWatching: true; collectionId: \"77\" }", QUrl());
  std::unique_ptr<QQuickItem> menuView(qobject_cast<QQuickItem*>(component.beginCreate(view_->engine()->rootContext())));
  QVERIFY2(menuView, qPrintable(component.errorString()));
  menuView->setParentItem(root());
  component.completeCreate();
  auto* state = menuView->property("menuState").value<MediaContextMenuState*>();
  QVERIFY(state);
  PlexMetadata episode = read(FakePlexServer::episode("202", "120", "100", 2));
  episode.viewOffset = 900000;
  episode.duration = 2700000;
  episode.parentTitle = QStringLiteral("Season 2");
  episode.grandparentTitle = QStringLiteral("The Long Road");
  state->storeTapPosition(size.width() - 20, 40);
  state->show(metadataArgument(episode), nullptr, false);
  QTRY_VERIFY(state->popupOpen());
  const QStringList ids{"watch", "unwatch", "remove_from_continue_watching", "remove_from_collection", "series",
                        "season", "fileinfo", "download", "add_to", "delete_media"};
  QCOMPARE(state->popupEntries().size(), ids.size());
  for (const QString& id : ids) {
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = findInWindow(window(), QStringLiteral("menuEntry_") + id)));
    const QRectF box = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
    QVERIFY2(box.left() >= 0 && box.right() <= size.width(), qPrintable(id));
    for (QQuickItem* child : entry->findChildren<QQuickItem*>())
      if (child->property("truncated").isValid()) QVERIFY2(!child->property("truncated").toBool(), qPrintable(id));
  }
  state->choose(QString());
  QTRY_VERIFY(!state->isMenuOpen());
  view_->resize(1280, 720);
}

void ItemPagesTest::serverActionWithoutClientSaysSo() {
  // An item of a server that is not connected: the action says there is no client.
  PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  movie.serverId = QStringLiteral("elsewhere");
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  auto outcome = runAction(menu, QStringLiteral("remove_from_continue_watching"), movie, true);
  QVERIFY(outcome->ok());
  QTRY_COMPARE(noticeText(window()), QStringLiteral("No client available"));
  QVERIFY(!hasRequest(fake_, "PUT", QStringLiteral("/actions/removeFromContinueWatching")));
}

void ItemPagesTest::failedActionsSayWhatToDo_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("subject");  // "episode", or "unseen": an episode whose show and season were never read
  QTest::addColumn<int>("status");       // 0: the server refuses the connection
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("notice");
  const QString serverProblem = QStringLiteral("The server ran into a problem. Please try again in a moment.");
  const QString refused =
      QStringLiteral("The server refused the request. Check that this account may use it, then try again.");
  const QString noConnection =
      QStringLiteral("Unable to connect to Plex server. Check that the server is running and reachable, then try again.");
  QTest::newRow("mark watched, server error") << "watch" << "episode" << 500 << "en" << "Error: " + serverProblem;
  QTest::newRow("mark watched, refused") << "watch" << "episode" << 401 << "en" << "Error: " + refused;
  QTest::newRow("off continue watching, gateway")
      << "remove_from_continue_watching" << "episode" << 503 << "en" << "Error: " + serverProblem;
  QTest::newRow("mark watched, no connection") << "watch" << "episode" << 0 << "en" << "Error: " + noConnection;
  // Going to the show or season and the file facts: nothing stored to fall back on.
  QTest::newRow("go to series, server error") << "series" << "unseen" << 500 << "en"
                                              << "Error loading series: " + serverProblem;
  QTest::newRow("go to season, no connection") << "season" << "unseen" << 0 << "en"
                                               << "Error loading season: " + noConnection;
  QTest::newRow("file info, server error") << "fileinfo" << "unseen" << 500 << "en"
                                           << "Error loading file info: " + serverProblem;
  QTest::newRow("file info, no connection, German")
      << "fileinfo" << "unseen" << 0 << "de"
      << QStringLiteral("Fehler beim Laden der Dateiinfo: Verbindung zum Plex-Server fehlgeschlagen. Bitte prüfen, ob "
                        "der Server läuft und erreichbar ist, und erneut versuchen.");
}

// A failed action is told in words with what to do next, never as a status line, and in the
// interface's language throughout.
void ItemPagesTest::failedActionsSayWhatToDo() {
  QFETCH(QString, entry);
  QFETCH(QString, subject);
  QFETCH(int, status);
  QFETCH(QString, language);
  QFETCH(QString, notice);
  PlexMetadata item;
  if (subject == QLatin1String("unseen")) {
    item = read(FakePlexServer::episode("962", "961", "960", 1));
  } else {
    item = read(FakePlexServer::episode("202", "120", "100", 2));
    item.parentTitle = QStringLiteral("Season 2");
  }
  if (language == QLatin1String("de")) wait(LocaleSettings::instance().setLocale(AppLocale::de));
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  const auto answerAgain = qScopeGuard([this] {
    fake_.serve();
    QVERIFY(fake_.start());  // listening again after a refusal, on the same port
  });
  if (status) fake_.answerAll(status);
  else fake_.refuse();
  QVERIFY(runAction(menu, entry, item, true)->ok());
  QTRY_COMPARE(noticeText(window()), notice);
  QVERIFY(!noticeText(window()).contains(QStringLiteral("HTTP")));
}

void ItemPagesTest::showShuffleSaysWhyNothingPlays_data() {
  QTest::addColumn<QString>("failure");  // "status": every request answered so; "refused"; "empty": a queue of nothing
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("notice");
  QTest::newRow("server error") << "status" << 500 << "en"
                                << "Could not start playback: The server ran into a problem. Please try again in a moment.";
  QTest::newRow("refused token") << "status" << 401 << "en"
                                 << "Could not start playback: The server refused the request. Check that this account "
                                    "may use it, then try again.";
  QTest::newRow("no connection") << "refused" << 0 << "en"
                                 << "Could not start playback: Unable to connect to Plex server. Check that the server "
                                    "is running and reachable, then try again.";
  QTest::newRow("no connection, German")
      << "refused" << 0 << "de"
      << QStringLiteral("Wiedergabe konnte nicht gestartet werden: Verbindung zum Plex-Server fehlgeschlagen. Bitte "
                        "prüfen, ob der Server läuft und erreichbar ist, und erneut versuchen.");
  QTest::newRow("a show without episodes") << "empty" << 0 << "en" << "No episodes found";
}

// Shuffle on a show's page when the server fails or holds nothing to play: a notice says why,
// in words, the spinner goes, and the page stays.
void ItemPagesTest::showShuffleSaysWhyNothingPlays() {
  QFETCH(QString, failure);
  QFETCH(int, status);
  QFETCH(QString, language);
  QFETCH(QString, notice);
  AppNavigator& nav = AppNavigator::instance();
  if (language == QLatin1String("de")) wait(LocaleSettings::instance().setLocale(AppLocale::de));
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  auto opening = startTask(navigateToMediaItem(root(), show));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
  QTRY_VERIFY(controller && !controller->isLoading());
  QQuickItem* shuffle = findItem(nav.currentPage(), QStringLiteral("shuffleButton"));
  QTRY_VERIFY(shuffle && shuffle->isVisible());
  const auto answerAgain = qScopeGuard([this] {
    fake_.serve();
    QVERIFY(fake_.start());  // listening again after a refusal, on the same port
    fake_.route("POST", "/playQueues",
                FakePlexServer::playQueue(5, json::array({FakePlexServer::episode("203", "120", "100", 3)})));
  });
  if (failure == QLatin1String("empty")) fake_.route("POST", "/playQueues", FakePlexServer::playQueue(6, json::array()));
  else if (failure == QLatin1String("refused")) fake_.refuse();
  else fake_.answerAll(status);
  fake_.clearRequests();
  shuffle->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_COMPARE(noticeText(window()), notice);
  QVERIFY(!noticeText(window()).contains(QStringLiteral("HTTP")));
  // The spinner has gone and the show's page is still the one shown.
  QTRY_VERIFY(openRequests(window()).isEmpty());
  QCOMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  if (failure == QLatin1String("empty")) QVERIFY(hasRequest(fake_, "POST", QStringLiteral("/playQueues")));
}

void ItemPagesTest::offlineActionsNeedNoServer() {
  // After an offline start there is no client for the item's server; marks and deleting a
  // download still work.
  PlexMetadata episode = read(FakePlexServer::episode("202", "120", "100", 2));
  episode.serverId = QStringLiteral("offline-server");
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return true; });
  QSignalSpy refreshed(&menu, &MediaContextMenuState::refreshRequested);
  downloads_.marks.clear();
  auto marking = runAction(menu, QStringLiteral("watch"), episode, true);
  QVERIFY(marking->ok());
  QCOMPARE(downloads_.marks, QStringList{QStringLiteral("202:1")});
  QTRY_COMPARE(noticeText(window()), QStringLiteral("Marked as watched (will sync when online)"));
  QCOMPARE(refreshed.size(), 1);

  clearNotices(window());
  downloads_.deleted.clear();
  auto deleting = runAction(menu, QStringLiteral("delete_download"), episode, true);
  QVERIFY(deleting->ok());
  QCOMPARE(downloads_.deleted, QStringList{QStringLiteral("offline-server:202")});
  QTRY_COMPARE(noticeText(window()), QStringLiteral("Download deleted"));
  QStringList asked;
  for (const auto& r : fake_.requests()) asked << QString::fromLatin1(r.method) + u' ' + r.path();
  QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u',')));
}

void ItemPagesTest::downloadFailuresAreShown_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("failure");  // empty, "cellular" or another text
  QTest::addColumn<QString>("notice");
  QTest::newRow("one item") << 1 << QString() << QStringLiteral("Download queued");
  QTest::newRow("twelve episodes") << 12 << QString() << QStringLiteral("12 episodes queued for download");
  QTest::newRow("cellular block") << 0 << QStringLiteral("cellular")
                                  << QStringLiteral("Downloads are disabled on cellular data. Connect to WiFi or change the setting.");
  QTest::newRow("other failure") << 0 << QStringLiteral("disk full") << QStringLiteral("Error: disk full");
}

void ItemPagesTest::downloadFailuresAreShown() {
  QFETCH(int, answer);
  QFETCH(QString, failure);
  QFETCH(QString, notice);
  downloads_.queueAnswer = answer;
  downloads_.queueFailure = {};
  if (failure == QLatin1String("cellular")) downloads_.queueFailure = [] { throw CellularDownloadBlockedException(); };
  else if (!failure.isEmpty())
    downloads_.queueFailure = [failure] { throw std::runtime_error(failure.toStdString()); };
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  // The menu's entry and the item page's download button say the same.
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  QVERIFY(runAction(menu, QStringLiteral("download"), show, true)->ok());
  QTRY_COMPARE(noticeText(window()), notice);
  clearNotices(window());
  MediaDetailController page;
  page.setView(root());
  page.setMetadata(show);
  page.pressDownload();
  QTRY_COMPARE(noticeText(window()), notice);
  downloads_.queueFailure = {};
}

// ---- Adding to a playlist or collection.

void ItemPagesTest::addToPlaylist() {
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  QSignalSpy playlistsChanged(&LibraryRefreshNotifier::instance(), &LibraryRefreshNotifier::playlistsStream);

  // The picker: create first, then the playlists; a smart one cannot be chosen.
  auto adding = startTask(menu.runAction(QStringLiteral("add_to"), movie));
  QTRY_VERIFY(menu.popupOpen());
  menu.choose(QStringLiteral("playlist"));
  QTRY_VERIFY(menu.pickerOpen());
  QCOMPARE(menu.pickerTitle(), QStringLiteral("Select Playlist"));
  const QVariantList rows = menu.pickerRows();
  QCOMPARE(rows.size(), 3);
  QCOMPARE(rows[0].toMap()[QStringLiteral("key")].toString(), QStringLiteral("_create_new"));
  QCOMPARE(rows[1].toMap()[QStringLiteral("subtitle")].toString(), QStringLiteral("1 item"));
  QCOMPARE(rows[2].toMap()[QStringLiteral("subtitle")].toString(), QStringLiteral("12 items"));
  QVERIFY(!rows[2].toMap()[QStringLiteral("enabled")].toBool());
  menu.choosePickerRow(QStringLiteral("400"));
  QTRY_VERIFY(adding->done);
  QVERIFY(hasRequest(fake_, "PUT", QStringLiteral("/playlists/400/items")));
  QTRY_COMPARE(noticeText(window()), QStringLiteral("Added to playlist"));
  QTRY_COMPARE(playlistsChanged.size(), 1);

  // A new playlist under a name that must stay one query value.
  clearNotices(window());
  fake_.clearRequests();
  const QString name = QStringLiteral("Mine & yours=ok?#1");
  auto creating = startTask(menu.runAction(QStringLiteral("add_to"), movie));
  QTRY_VERIFY(menu.popupOpen());
  menu.choose(QStringLiteral("playlist"));
  QTRY_VERIFY(menu.pickerOpen());
  menu.choosePickerRow(QStringLiteral("_create_new"));
  QTRY_COMPARE(openRequests(window()).size(), 1);
  QCOMPARE(openRequests(window()).first()->title, QStringLiteral("Create Playlist"));
  answer(openRequests(window()).first(), name);
  QTRY_VERIFY(creating->done);
  HttpRequest created;
  for (const HttpRequest& r : fake_.requests())
    if (r.method == "POST" && r.path() == QLatin1String("/playlists")) created = r;
  QCOMPARE(created.query().queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), name);
  QCOMPARE(created.query().queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded),
           QStringLiteral("server://srvA/com.plexapp.plugins.library/library/metadata/300"));
  QVERIFY(!created.target.contains("yours=ok"));
  QTRY_COMPARE(noticeText(window()), QStringLiteral("Playlist created"));
  QTRY_COMPARE(playlistsChanged.size(), 2);

  // An empty name does nothing.
  fake_.clearRequests();
  auto empty = startTask(menu.runAction(QStringLiteral("add_to"), movie));
  QTRY_VERIFY(menu.popupOpen());
  menu.choose(QStringLiteral("playlist"));
  QTRY_VERIFY(menu.pickerOpen());
  menu.choosePickerRow(QStringLiteral("_create_new"));
  QTRY_COMPARE(openRequests(window()).size(), 1);
  answer(openRequests(window()).first(), QString());
  QTRY_VERIFY(empty->done);
  QVERIFY(!hasRequest(fake_, "POST", QStringLiteral("/playlists")));
}

// The playlist picker with arrows, select and back: Down steps over the smart playlist to
// Cancel and Up comes back; Escape closes the picker alone; a gamepad's A chooses.
void ItemPagesTest::pickerByKeysAlone() {
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  QQmlComponent component(view_->engine());
  component.setData("import Orbel\nMediaContextMenu {}", QUrl());
  std::unique_ptr<QQuickItem> menuView(qobject_cast<QQuickItem*>(component.beginCreate(view_->engine()->rootContext())));
  QVERIFY2(menuView, qPrintable(component.errorString()));
  menuView->setParentItem(root());
  component.completeCreate();
  auto& menu = *menuView->property("menuState").value<MediaContextMenuState*>();
  menu.setOfflineCheck([] { return false; });
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  const auto openPicker = [&] {
    auto adding = startTask(menu.runAction(QStringLiteral("add_to"), movie));
    if (!QTest::qWaitFor([&] { return menu.popupOpen(); }, testing_support::scaledWaitMs(5000)))
      return decltype(adding){};
    menu.choose(QStringLiteral("playlist"));
    if (!QTest::qWaitFor([&] { return focused(QStringLiteral("pickerRow__create_new")); },
                         testing_support::scaledWaitMs(5000)))
      return decltype(adding){};
    return adding;
  };
  fake_.clearRequests();
  auto adding = openPicker();
  QVERIFY(adding);
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("pickerRow_400")));
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("pickerCancel")));
  QTest::keyClick(window(), Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("pickerRow_400")));
  // Keys go to what the last drawn frame shows focused: a busy machine can read the focus
  // before the frame that moved it.
  QVERIFY(nextFrame(window()));
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY2(adding->done, qPrintable(focusName()));
  QVERIFY(!menu.pickerOpen());
  QVERIFY(!hasRequest(fake_, "PUT", QStringLiteral("/playlists/400/items")));

  // Back on Cancel closes it too.
  adding = openPicker();
  QVERIFY(adding);
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("pickerCancel")));
  QVERIFY(nextFrame(window()));
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY2(adding->done, qPrintable(focusName()));
  QVERIFY(!menu.pickerOpen());

  adding = openPicker();
  QVERIFY(adding);
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("pickerRow_400")));
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, LogicalKeys::gameButtonA, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &event);
  }
  QTRY_VERIFY(adding->done);
  QVERIFY(hasRequest(fake_, "PUT", QStringLiteral("/playlists/400/items")));
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void ItemPagesTest::addToCollection_data() {
  QTest::addColumn<QVariant>("subject");
  QTest::addColumn<QString>("choice");
  QTest::addColumn<QString>("section");  // the section asked for; empty: none found
  QTest::addColumn<QString>("type");     // the new collection's type, "-" for none
  QTest::addColumn<QString>("notice");

  PlexMetadata withId = read(FakePlexServer::movie("300", "Harbour Lights"));
  withId.librarySectionID = 1;
  QTest::newRow("existing collection") << QVariant::fromValue(withId) << "77" << "1" << "" << "Added to collection";
  QTest::newRow("new movie collection") << QVariant::fromValue(withId) << "_create_new" << "1" << "1"
                                        << "Collection created";
  // No section on the episode or its full record, none in its key: the show's (section 2).
  PlexMetadata episode = read(FakePlexServer::episode("201", "120", "100", 1));
  episode.librarySectionID.reset();
  QTest::newRow("section from the show") << QVariant::fromValue(episode) << "77" << "2" << "" << "Added to collection";
  PlexMetadata keyed = read(FakePlexServer::season("130", "999", 3));
  keyed.key = QStringLiteral("/library/sections/7/all?type=3");
  QTest::newRow("section from the key, new season collection")
      << QVariant::fromValue(keyed) << "_create_new" << "7" << "3" << "Collection created";
  PlexMetadata clip = read(FakePlexServer::movie("131", "Loose clip"));
  clip.type = QStringLiteral("clip");
  clip.key = QStringLiteral("/library/metadata/131");
  clip.librarySectionID.reset();
  QTest::newRow("no section anywhere") << QVariant::fromValue(clip) << "" << "" << ""
                                       << "Unable to determine library section for this item";
}

void ItemPagesTest::addToCollection() {
  QFETCH(QVariant, subject);
  QFETCH(QString, choice);
  QFETCH(QString, section);
  QFETCH(QString, type);
  QFETCH(QString, notice);
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  QSignalSpy collectionsChanged(&LibraryRefreshNotifier::instance(), &LibraryRefreshNotifier::collectionsStream);
  auto adding = startTask(menu.runAction(QStringLiteral("add_to"), subject.value<PlexMetadata>()));
  QTRY_VERIFY(menu.popupOpen());
  menu.choose(QStringLiteral("collection"));
  if (section.isEmpty()) {
    QTRY_VERIFY(adding->done);
    QVERIFY(!menu.pickerOpen());
  } else {
    QTRY_VERIFY(menu.pickerOpen());
    QCOMPARE(menu.pickerTitle(), QStringLiteral("Select Collection"));
    QVERIFY(hasRequest(fake_, "GET", QStringLiteral("/library/sections/%1/collections").arg(section)));
    menu.choosePickerRow(choice);
    if (choice == QLatin1String("_create_new")) {
      QTRY_COMPARE(openRequests(window()).size(), 1);
      answer(openRequests(window()).first(), QStringLiteral("Voyages"));
    }
    QTRY_VERIFY(adding->done);
    for (const HttpRequest& r : fake_.requests())
      if (r.method == "POST" && r.path() == QLatin1String("/library/collections")) {
        QCOMPARE(r.query().queryItemValue(QStringLiteral("type")), type);
        QCOMPARE(r.query().queryItemValue(QStringLiteral("sectionId")), section);
      }
    QVERIFY(hasRequest(fake_, "PUT", QStringLiteral("/library/collections/%1/items")
                                         .arg(choice == QLatin1String("_create_new") ? QStringLiteral("78") : choice)));
    QTRY_COMPARE(collectionsChanged.size(), 1);
  }
  QTRY_COMPARE(noticeText(window()), notice);
}

// ---- File facts, deletion.

void ItemPagesTest::fileInfoOfTwoVersionItem() {
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  MediaContextMenuState menu;
  menu.setView(root());
  menu.setOfflineCheck([] { return false; });
  auto showing = startTask(menu.runAction(QStringLiteral("fileinfo"), movie));
  QTRY_VERIFY(menu.fileInfoOpen());
  // The spinner closed; the facts are the higher-bitrate version's.
  QVERIFY(openRequests(window()).isEmpty());
  QCOMPARE(menu.fileInfoTitle(), QStringLiteral("Harbour Lights"));
  const QVariantList sections = menu.fileInfoSections();
  QCOMPARE(sections.size(), 4);
  const QVariantList video = sections[0].toMap()[QStringLiteral("rows")].toList();
  QCOMPARE(video[0].toMap()[QStringLiteral("value")].toString(), QStringLiteral("hevc"));
  const QVariantList file = sections[2].toMap()[QStringLiteral("rows")].toList();
  QCOMPARE(file[0].toMap()[QStringLiteral("value")].toString(), QStringLiteral("/media/Harbour Lights (4K).mkv"));
  QVERIFY(file[0].toMap()[QStringLiteral("monospace")].toBool());
  menu.closeFileInfo();
  QTRY_VERIFY(showing->done);

  // Facts the server cannot give.
  json noMedia = FakePlexServer::movie("555", "No media");
  noMedia.erase("Media");
  fake_.addItem(noMedia);
  PlexMetadata bare = movie;
  bare.ratingKey = QStringLiteral("555");
  QVERIFY(runAction(menu, QStringLiteral("fileinfo"), bare, true)->ok());
  QTRY_COMPARE(noticeText(window()), QStringLiteral("File information not available"));
  QVERIFY(openRequests(window()).isEmpty());
}

void ItemPagesTest::deletionProgress() {
  SmartDeletionHandler::setClock(&clock_);
  auto dialogs = [this] {
    QList<DialogRequest*> found;
    for (DialogRequest* r : openRequests(window())) found << r;
    return found;
  };
  // Quick: ends at 300 ms, no dialog then or later.
  downloads_.deletionGate = std::make_shared<AsyncEvent>();
  auto quick = startTask(SmartDeletionHandler::deleteWithProgress(root(), QStringLiteral("srvA:300"), downloads_));
  clock_.advance(std::chrono::milliseconds(300));
  downloads_.deletionGate->set();
  QTRY_VERIFY(quick->done);
  clock_.advance(std::chrono::milliseconds(400));
  QVERIFY(nextFrame(window()));
  QVERIFY(dialogs().isEmpty());

  // Slow: the dialog opens at 500 ms with "Deleting...", then shows the progress, and closes
  // when the deletion ends.
  downloads_.deletionGate = std::make_shared<AsyncEvent>();
  downloads_.progressOfDeletion.reset();
  auto slow = startTask(SmartDeletionHandler::deleteWithProgress(root(), QStringLiteral("srvA:100"), downloads_));
  clock_.advance(std::chrono::milliseconds(499));
  QVERIFY(nextFrame(window()));
  QVERIFY(dialogs().isEmpty());
  clock_.advance(std::chrono::milliseconds(1));
  QTRY_COMPARE(dialogs().size(), 1);
  QTRY_VERIFY(findInWindow(window(), QStringLiteral("deletingText")));
  QTRY_VERIFY(findInWindow(window(), QStringLiteral("deletingText"))->isVisible());
  downloads_.progressOfDeletion = DeletionProgress{QStringLiteral("srvA:100"), QStringLiteral("The Long Road"), 2, 5, std::nullopt};
  emit downloads_.changed();
  QTRY_COMPARE(findInWindow(window(), QStringLiteral("deletionTitle"))->property("text").toString(),
               QStringLiteral("Deleting The Long Road... (2 of 5)"));
  downloads_.deletionGate->set();
  QTRY_VERIFY(slow->ok());
  QTRY_VERIFY(dialogs().isEmpty());

  // Failing after the dialog appeared: the dialog closes and the failure is passed on; a page
  // under it is left alone.
  const int depth = AppNavigator::instance().depth();
  downloads_.deletionGate = std::make_shared<AsyncEvent>();
  downloads_.deletionFails = true;
  auto failing = startTask(SmartDeletionHandler::deleteWithProgress(root(), QStringLiteral("srvA:100"), downloads_));
  clock_.advance(std::chrono::milliseconds(600));
  QTRY_COMPARE(dialogs().size(), 1);
  downloads_.deletionGate->set();
  QTRY_VERIFY(failing->done);
  QVERIFY(failing->error);
  QTRY_VERIFY(dialogs().isEmpty());
  QCOMPARE(AppNavigator::instance().depth(), depth);
  downloads_.deletionFails = false;
  downloads_.deletionGate.reset();
  downloads_.progressOfDeletion.reset();
  SmartDeletionHandler::setClock(nullptr);
}

// The downloads the pages and the menu work with, over the stored rows as they stand: queueing
// a season writes its episodes as queued (with their records kept), a show or season sums up
// its episodes, watch marks go to the offline queue and are announced, and deleting removes
// rows, files and kept records while publishing its progress.
void ItemPagesTest::downloadsOverStoredRows() {
  MainAppState& app = MainAppState::instance();
  DownloadProvider& provider = *app.downloadProvider();
  QTRY_VERIFY(provider.isLoaded());
  AppDatabase& db = app.appDatabase();
  const QString like = kServerId + QStringLiteral(":%");
  db.downloadedMedia().deleteWhere(QStringLiteral("global_key LIKE ?"), {like});
  db.downloadQueue().deleteWhere(QStringLiteral("media_global_key LIKE ?"), {like});
  db.offlineWatchProgress().deleteWhere(QStringLiteral("global_key LIKE ?"), {like});
  ItemDownloads downloads;
  const std::shared_ptr<PlexClient> client = itemClientWithFallback(kServerId);
  QVERIFY(client);
  json seasonEntry = FakePlexServer::season("120", "100", 2);
  seasonEntry["leafCount"] = 3;
  const PlexMetadata season = read(seasonEntry);
  const QString seasonKey = buildGlobalKey(kServerId, QStringLiteral("120"));
  const QString showKey = buildGlobalKey(kServerId, QStringLiteral("100"));
  // Transfers stay held (the worker sees mobile data under the Wi-Fi-only rule, the holder's
  // own check ethernet): the states below come from the manager's events as the transfers
  // would report them.
  DownloadManagerService& manager = app.downloadManager();
  SettingsService* settings = wait(SettingsService::getInstance());
  ConnectivityMonitor workerNetwork;
  workerNetwork.setKinds({QStringLiteral("mobile")});
  const QStringList kinds = ConnectivityMonitor::instance()->currentKinds();
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  wait(settings->setDownloadOnWifiOnly(true));
  manager.setConnectivity(&workerNetwork);
  const auto restore = qScopeGuard([&] {
    if (!QTest::qWaitFor([&] { return !manager.isProcessing(); }, testing_support::scaledWaitMs(20000)))
      QTest::qFail("the downloads were still running at the end", __FILE__, __LINE__);
    manager.setConnectivity(nullptr);
    ConnectivityMonitor::instance()->setKinds(kinds);
    wait(settings->setDownloadOnWifiOnly(false));
  });
  auto setStatus = [&](const QString& ratingKey, DownloadStatus status) {
    DownloadProgress event;
    event.globalKey = buildGlobalKey(kServerId, ratingKey);
    event.status = status;
    event.progress = status == DownloadStatus::completed ? 100 : 0;
    emit manager.progressChanged(event);
  };

  // Queueing a season: every episode queued, counted, and summed up for the season and show.
  QCOMPARE(wait(downloads.queueDownload(season, client)), 3);
  QCOMPARE(db.downloadedMedia().select(QStringLiteral("WHERE global_key LIKE ?"), {like}).size(), 3);
  QCOMPARE(db.downloadQueue().select(QStringLiteral("WHERE media_global_key LIKE ?"), {like}).size(), 3);
  // The show counts its five episodes, of which the queued season holds three.
  for (const auto& [key, summary] : {std::pair{seasonKey, QStringLiteral("0/3 episodes")},
                                     std::pair{showKey, QStringLiteral("0/5 episodes")}}) {
    const std::optional<DownloadProgress> p = downloads.progress(key);
    QVERIFY(p);
    QCOMPARE(int(p->status), int(DownloadStatus::queued));
    QCOMPARE(p->currentFile, std::optional<QString>(summary));
  }
  QVERIFY(!downloads.isQueueing(seasonKey));
  // Asking again queues nothing new; nothing is missing.
  QCOMPARE(wait(downloads.queueDownload(season, client)), 3);
  QCOMPARE(wait(downloads.queueMissingEpisodes(season, client)), 0);
  QCOMPARE(db.downloadedMedia().select(QStringLiteral("WHERE global_key LIKE ?"), {like}).size(), 3);

  // Two done, one failed: partial; all done: downloaded, the episodes readable offline.
  setStatus(QStringLiteral("201"), DownloadStatus::completed);
  setStatus(QStringLiteral("202"), DownloadStatus::completed);
  setStatus(QStringLiteral("203"), DownloadStatus::failed);
  QCOMPARE(int(downloads.progress(seasonKey)->status), int(DownloadStatus::partial));
  QCOMPARE(downloads.progress(seasonKey)->currentFile, std::optional<QString>(QStringLiteral("2/3 episodes")));
  QVERIFY(!downloads.isDownloaded(showKey));
  setStatus(QStringLiteral("203"), DownloadStatus::paused);
  wait(downloads.resumeDownload(buildGlobalKey(kServerId, QStringLiteral("203")), client));
  QCOMPARE(int(downloads.progress(buildGlobalKey(kServerId, QStringLiteral("203")))->status), int(DownloadStatus::queued));
  setStatus(QStringLiteral("203"), DownloadStatus::completed);
  QVERIFY(downloads.isDownloaded(seasonKey));
  // The first season's episode is not downloaded: the show is not whole.
  QVERIFY(!downloads.isDownloaded(showKey));
  QCOMPARE(downloads.downloadedEpisodesForShow(QStringLiteral("100")).size(), 3);

  // The next unwatched episode: the first is watched, the second only started; a watch mark
  // offline is queued for the sync, announced with its parents, and moves the next one on.
  QCOMPARE(wait(downloads.nextUnwatchedEpisode(QStringLiteral("100")))->ratingKey, QStringLiteral("202"));
  QSignalSpy events(&WatchStateNotifier::instance(), &WatchStateNotifier::stream);
  wait(downloads.markWatchedOffline(QStringLiteral("202"), kServerId, true));
  const std::optional<OfflineWatchProgressItem> action =
      db.getLatestWatchAction(buildGlobalKey(kServerId, QStringLiteral("202")));
  QVERIFY(action);
  QCOMPARE(action->actionType, QStringLiteral("watched"));
  QTRY_COMPARE(events.size(), 1);
  QVERIFY(events.first().first().value<WatchStateEvent>().affectsAnyOf({QStringLiteral("100")}));
  QCOMPARE(wait(downloads.nextUnwatchedEpisode(QStringLiteral("100")))->ratingKey, QStringLiteral("203"));

  // Deleting the season: its progress is published, its file, rows and kept records go.
  // (Inside the downloads folder: nothing outside it is ever deleted.)
  const QString folder = DownloadStorageService::instance().getDownloadsDirectory();
  QVERIFY(QDir().mkpath(folder));
  const QString file = QDir(folder).filePath(QStringLiteral("chapter1.mkv"));
  QFile video(file);
  QVERIFY(video.open(QIODevice::WriteOnly));
  video.write("x");
  video.close();
  DownloadedMediaCompanion withFile;
  withFile.videoFilePath = file;
  db.downloadedMedia().update(withFile, QStringLiteral("global_key = ?"), {buildGlobalKey(kServerId, QStringLiteral("201"))});
  int seenTotal = 0;
  QString seenTitle;
  QMetaObject::Connection watching = connect(&downloads, &ItemDownloads::changed, this, [&] {
    if (auto p = downloads.deletionProgress(seasonKey)) {
      seenTotal = p->totalItems;
      seenTitle = p->itemTitle;
    }
  });
  wait(downloads.deleteDownload(seasonKey));
  disconnect(watching);
  QCOMPARE(seenTotal, 3);
  QVERIFY(!seenTitle.isEmpty());
  QVERIFY(!downloads.deletionProgress(seasonKey));
  QVERIFY(!QFile::exists(file));
  QVERIFY(db.downloadedMedia().select(QStringLiteral("WHERE global_key LIKE ?"), {like}).isEmpty());
  QVERIFY(db.downloadQueue().select(QStringLiteral("WHERE media_global_key LIKE ?"), {like}).isEmpty());
  QVERIFY(!downloads.progress(showKey));
  QVERIFY(!wait(PlexApiCache::instance().getMetadata(kServerId, QStringLiteral("201"))));

  // What cannot be queued says why.
  PlexMetadata clip = read(FakePlexServer::movie("131", "Loose clip"));
  clip.type = QStringLiteral("clip");
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, wait(downloads.queueDownload(clip, client)));
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, wait(downloads.queueMissingEpisodes(clip, client)));
  // Held to Wi-Fi with mobile data only: blocked, nothing stored.
  const auto online = qScopeGuard([] { ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")}); });
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("mobile")});
  QVERIFY_THROWS_EXCEPTION(CellularDownloadBlockedException, wait(downloads.queueDownload(season, client)));
  QVERIFY(db.downloadedMedia().select(QStringLiteral("WHERE global_key LIKE ?"), {like}).isEmpty());
}

// ---- The pages.

void ItemPagesTest::detailPageOfShow() {
  AppNavigator& nav = AppNavigator::instance();
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  auto opening = startTask(navigateToMediaItem(root(), show));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QQuickItem* page = nav.currentPage();
  auto* controller = page->property("controller").value<MediaDetailController*>();
  QVERIFY(controller);
  QTRY_VERIFY(!controller->isLoading());
  QTRY_COMPARE(controller->seasonCount(), 2);
  // The on-deck episode names the play button.
  QCOMPARE(controller->playButtonLabel(), QStringLiteral("S2E2"));
  QCOMPARE(controller->watchedRatingKeys(), (QSet<QString>{"100", "110", "120"}));

  // Keys: the play button has focus; down goes to the action row's first button (shuffle),
  // then the overview, then the seasons row.
  QQuickItem* play = findItem(page, QStringLiteral("playButton"));
  play->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(findItem(page, QStringLiteral("shuffleButton"))->hasActiveFocus());
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(findItem(page, QStringLiteral("overviewHeading"))->hasActiveFocus());
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(findItem(page, QStringLiteral("seasonsRow"))->hasActiveFocus());
  // Left at the first card keeps it; right moves; right at the last keeps it.
  QTest::keyClick(window(), Qt::Key_Left);
  QCOMPARE(controller->focusedSeasonIndex(), 0);
  QTest::keyClick(window(), Qt::Key_Right);
  QTest::keyClick(window(), Qt::Key_Right);
  QCOMPARE(controller->focusedSeasonIndex(), 1);
  // The index stays inside the list whatever it is set to.
  controller->setFocusedSeasonIndex(7);
  QCOMPARE(controller->focusedSeasonIndex(), 1);
  // A short select opens the season page of the focused card; closing it with true marks the
  // item page changed.
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  nav.pop(true);
  QTRY_VERIFY(controller->watchStateChanged());
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  // Back closes the page with that result.
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
  QCOMPARE(*opening->value, MediaNavigationResult::navigated);
}

void ItemPagesTest::stalledOrFailingItemPageSaysWhyWithRetry() {
  AppNavigator& nav = AppNavigator::instance();
  Clock::install(&clock_);
  const auto uninstall = qScopeGuard([] { Clock::install(nullptr); });
  // An item of its own: no earlier answer for it is in the response cache.
  json stored = withSection(FakePlexServer::movie("310", "Quiet Harbour"), 1);
  stored["studio"] = "North Sea Films";
  fake_.addItem(stored);
  const PlexMetadata movie = read(stored);

  // The server takes the request and never answers: the page gives up at its deadline.
  fake_.http().hold();
  auto opening = startTask(navigateToMediaItem(root(), movie));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QQuickItem* page = nav.currentPage();
  auto* controller = page->property("controller").value<MediaDetailController*>();
  QTRY_VERIFY(!fake_.requestsTo("/library/metadata/310").isEmpty());
  clock_.advance(kInteractiveDeadline - std::chrono::milliseconds(1));
  QCoreApplication::processEvents();
  QVERIFY(controller->isLoading());
  clock_.advance(std::chrono::milliseconds(1));
  QTRY_VERIFY(!controller->isLoading());
  QCOMPARE(controller->loadError(),
           QStringLiteral("The server took too long to answer. Please check your network and try again."));
  QQuickItem* error = findItem(page, QStringLiteral("detailLoadError"));
  QTRY_VERIFY(error && error->isVisible());
  QVERIFY(!findItem(page, QStringLiteral("detailScroller"))->isVisible());

  // Retry once the server answers fills the page.
  fake_.http().release();
  QTest::mouseClick(window(), Qt::LeftButton, {},
                    findItem(error, QStringLiteral("stateAction"))->mapToScene(QPointF(10, 10)).toPoint());
  QTRY_VERIFY(!controller->isLoading() && controller->loadError().isEmpty());
  QCOMPARE(controller->activeMetadata().studio, std::optional<QString>("North Sea Films"));
  QTRY_VERIFY(findItem(page, QStringLiteral("detailScroller"))->isVisible());
}

void ItemPagesTest::seasonPage() {
  AppNavigator& nav = AppNavigator::instance();
  PlexMetadata season = read(FakePlexServer::season("120", "100", 2));
  QVariantMap arguments{{QStringLiteral("item"), metadataArgument(season)}, {QStringLiteral("isOffline"), false}};
  auto opening = startTask(nav.pushNamed(Routes::kSeasonDetail, arguments));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  auto* controller = nav.currentPage()->property("controller").value<SeasonDetailController*>();
  QVERIFY(controller);
  QTRY_COMPARE(controller->episodeList().size(), 3);
  const QVariantList rows = controller->episodes();
  // A watched episode shows its mark and no bar; a started one its bar.
  QCOMPARE(rows[0].toMap()[QStringLiteral("watched")].toBool(), true);
  QCOMPARE(rows[0].toMap()[QStringLiteral("progress")].toDouble(), -1.0);
  QCOMPARE(rows[1].toMap()[QStringLiteral("progress")].toDouble(), 900000.0 / 2700000.0);
  QCOMPARE(rows[1].toMap()[QStringLiteral("number")].toString(), QStringLiteral("E2"));

  // A watch-state event for one of its episodes refetches only that one; another season's
  // episode changes nothing.
  fake_.clearRequests();
  WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "101", kServerId, {"110", "100"}));
  QVERIFY(!controller->watchStateChanged());
  WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "203", kServerId, {"120", "100"}));
  QTRY_VERIFY(controller->watchStateChanged());
  QTRY_VERIFY(hasRequest(fake_, "GET", QStringLiteral("/library/metadata/203")));
  // The request for the later event has come, so one for the earlier would have too.
  QVERIFY(!hasRequest(fake_, "GET", QStringLiteral("/library/metadata/101")));
  QVERIFY(!hasRequest(fake_, "GET", QStringLiteral("/library/metadata/201")));

  // A page above closes on its key-up (the player does): the next back press is the user's
  // and acts, not eaten as the release of the press that closed the page above.
  auto above = startTask(nav.pushNamed(Routes::kPlaylistDetail, {}));
  QTRY_COMPARE(nav.depth(), 3);
  nav.pop();
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  QCOMPARE(nav.depth(), 2);
  auto again = startTask(nav.pushNamed(Routes::kSeasonDetail, arguments));
  QTRY_COMPARE(nav.depth(), 3);
  auto aboveAgain = startTask(nav.pushNamed(Routes::kPlaylistDetail, {}));
  QTRY_COMPARE(nav.depth(), 4);
  nav.pop();
  QTRY_COMPARE(nav.depth(), 3);
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_COMPARE(nav.depth(), 2);
  QTRY_VERIFY(again->done);

  // A page above closes while the back key is still down: the release of that press does not
  // close this page; the next back press does, with the result.
  auto third = startTask(nav.pushNamed(Routes::kPlaylistDetail, {}));
  QTRY_COMPARE(nav.depth(), 3);
  QTest::keyPress(window(), Qt::Key_Escape);
  nav.pop();
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  nav.currentPage()->forceActiveFocus();
  const int depth = nav.depth();
  QTest::keyRelease(window(), Qt::Key_Escape);
  QVERIFY(nextFrame(window()));
  QCOMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
  QCOMPARE(*opening->value, QVariant(true));
  // The press closed one page, the release before it none.
  QTRY_COMPARE(nav.depth(), depth - 1);
}

std::shared_ptr<TaskOutcome<MediaNavigationResult>> ItemPagesTest::openSeasonByKeys() {
  AppNavigator& nav = AppNavigator::instance();
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  auto opening = startTask(navigateToMediaItem(root(), show));
  if (!QTest::qWaitFor([&] { return focused(QStringLiteral("playButton")); }, testing_support::scaledWaitMs(10000))) return nullptr;
  auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
  if (!QTest::qWaitFor([&] { return controller->seasonCount() == 2; }, testing_support::scaledWaitMs(10000))) return nullptr;
  // The action row, the overview, the seasons.
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Right);
  QTest::keyClick(window(), Qt::Key_Return);
  if (!QTest::qWaitFor([&] { return focused(QStringLiteral("episodeRow_0")); }, testing_support::scaledWaitMs(10000))) return nullptr;
  return opening;
}

void ItemPagesTest::heldBackClosesOnePage() {
  // Back held on the season page over the show's page: X11 sends a release before each
  // repeated press; only the real release is the key-up, and it closes one page.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  auto opening = openSeasonByKeys();
  QVERIFY(opening);
  QCOMPARE(nav.depth(), 3);
  const auto send = [&](QEvent::Type type, bool autoRepeat) {
    QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(window(), &event);
  };
  send(QEvent::KeyPress, false);
  for (int i = 0; i < 6; ++i) {
    QVERIFY(nextFrame(window()));  // whatever a repeat set going has acted and been drawn
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
  }
  QVERIFY(nextFrame(window()));
  QCOMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  send(QEvent::KeyRelease, false);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QCOMPARE(nav.depth(), 2);
  QVERIFY(!opening->done);
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

// Back from a season's page: the show's page has the focus on that season's card again, not on
// its play button, so select opens the same season.
void ItemPagesTest::backFromASeasonLeavesTheFocusOnIt() {
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  auto opening = openSeasonByKeys();
  QVERIFY(opening);
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
  QVERIFY(controller);
  QTRY_VERIFY(focused(QStringLiteral("seasonsRow")));
  QVERIFY(!focused(QStringLiteral("playButton")));
  QCOMPARE(controller->focusedSeasonIndex(), 1);
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

// The season's rows reloaded while a page covers it (the player saving a position reloads them)
// leave the focus on the page above; back from there, the focus is on its episode again.
void ItemPagesTest::coveredSeasonReloadLeavesTheFocusAbove() {
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  auto opening = openSeasonByKeys();
  QVERIFY(opening);
  auto* season = nav.currentPage()->property("controller").value<SeasonDetailController*>();
  QVERIFY(season);
  auto above = startTask(nav.pushNamed(Routes::kPlaylistDetail, {}));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kPlaylistDetail);
  QQuickItem* top = nav.currentPage();
  top->forceActiveFocus();
  QSignalSpy reloaded(season, &SeasonDetailController::changed);
  season->reload();
  QTRY_VERIFY(reloaded.count() >= 2 && !season->isLoading());
  QVERIFY(nextFrame(window()));
  QVERIFY(nextFrame(window()));
  QVERIFY2(top->hasActiveFocus(), qPrintable(window()->activeFocusItem() ? window()->activeFocusItem()->objectName() : QString()));
  nav.pop();
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_0")));
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void ItemPagesTest::actionRowAndRatingByKeys() {
  // From the play button, right reaches the small buttons: Watched marks the movie, Rate opens
  // the rating dialog, whose stars and Submit answer the arrows and select.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  fake_.route("PUT", "/:/rate", json::object());
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  auto opening = startTask(navigateToMediaItem(root(), movie));
  QTRY_VERIFY(focused(QStringLiteral("playButton")));
  QTRY_VERIFY(findInWindow(window(), QStringLiteral("rateButton")) &&
              findInWindow(window(), QStringLiteral("rateButton"))->isVisible());
  QTest::keyClick(window(), Qt::Key_Right);
  QVERIFY(focused(QStringLiteral("downloadButton")));
  QTest::keyClick(window(), Qt::Key_Left);
  QVERIFY(focused(QStringLiteral("playButton")));
  QTest::keyClick(window(), Qt::Key_Right);
  QTest::keyClick(window(), Qt::Key_Right);
  QVERIFY(focused(QStringLiteral("watchedButton")));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_VERIFY(hasRequest(fake_, "GET", QStringLiteral("/:/scrobble"), QStringLiteral("key=300")));
  QTest::keyClick(window(), Qt::Key_Right);
  QVERIFY(focused(QStringLiteral("rateButton")));
  // The last button keeps the focus; up goes back to play.
  QTest::keyClick(window(), Qt::Key_Right);
  QVERIFY(focused(QStringLiteral("rateButton")));
  QTest::keyClick(window(), Qt::Key_Return);
  QObject* dialog = nav.currentPage()->findChild<QObject*>(QStringLiteral("ratingDialog"));
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->property("opened").toBool());
  // Fourth star, select: four stars; down lands on Submit, select sends 8.
  for (int i = 0; i < 3; ++i) QTest::keyClick(window(), Qt::Key_Right);
  QTest::keyClick(window(), Qt::Key_Return);
  QCOMPARE(dialog->property("value").toInt(), 8);
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("ratingSubmit")));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_VERIFY([&] {
    for (const HttpRequest& r : fake_.requests())
      if (r.method == "PUT" && r.path() == QLatin1String("/:/rate"))
        return r.query().queryItemValue("key") == QLatin1String("300") &&
               r.query().queryItemValue("rating") == QLatin1String("8");
    return false;
  }());
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QTRY_VERIFY(focused(QStringLiteral("rateButton")));
  QTest::keyClick(window(), Qt::Key_Up);
  QVERIFY(focused(QStringLiteral("playButton")));
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
  QCOMPARE(nav.depth(), 1);
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void ItemPagesTest::downAndUpThroughTheActionRow() {
  // A movie with cast: Down from Watch reaches the small buttons (download first, shuffle being
  // for shows), Down again the cast; Up comes back the same way, to Watch.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  const auto restore = qScopeGuard([] { MainAppState::instance().inputModeTracker().setMode(InputMode::pointer); });
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  auto opening = startTask(navigateToMediaItem(root(), movie));
  QTRY_VERIFY(focused(QStringLiteral("playButton")));
  QTRY_VERIFY(findInWindow(window(), QStringLiteral("castHeading")) &&
              findInWindow(window(), QStringLiteral("castHeading"))->isVisible());
  const QStringList walk{"downloadButton", "castHeading", "downloadButton", "playButton"};
  const QList<Qt::Key> keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up};
  for (int i = 0; i < walk.size(); ++i) {
    QTest::keyClick(window(), keys[i]);
    QTRY_VERIFY2(focused(walk[i]), qPrintable(walk[i] + QStringLiteral(": ") + focusName()));
  }
  // From a button further along the row, Down leaves the row too, and Up from Watch is not
  // taken by the page.
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("watchedButton")));
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY2(focused(QStringLiteral("castHeading")), qPrintable(focusName()));
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
}

void ItemPagesTest::menuOpenedByPointerTakesEnter() {
  // A right click on the second episode's row opens its menu with the first entry ("Mark as
  // Watched") holding the keys: Enter marks that episode on the server.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  PlexMetadata season = read(FakePlexServer::season("120", "100", 2));
  auto opening = startTask(nav.pushNamed(Routes::kSeasonDetail, {{QStringLiteral("item"), metadataArgument(season)},
                                                                 {QStringLiteral("isOffline"), false}}));
  QQuickItem* row = nullptr;
  QTRY_VERIFY((row = findInWindow(window(), QStringLiteral("episodeRow_1"))) && row->isVisible());
  QVERIFY(nextFrame(window()));
  fake_.clearRequests();
  QTest::mouseClick(window(), Qt::RightButton, {}, row->mapToScene(QPointF(row->width() / 2, 40)).toPoint());
  QQuickItem* first = nullptr;
  QTRY_VERIFY((first = findInWindow(window(), QStringLiteral("menuEntry_watch"))) && first->hasActiveFocus());
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_VERIFY(hasRequest(fake_, "GET", QStringLiteral("/:/scrobble"), QStringLiteral("key=202")));
  auto* menu = nav.currentPage()->findChild<MediaContextMenuState*>();
  QVERIFY(menu);
  QTRY_VERIFY(!menu->isMenuOpen());
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
}

void ItemPagesTest::offlinePageOpenedByClickPlaysOnEnter() {
  // A downloaded movie's page opened offline with the pointer: Enter starts Watch.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  movie.serverId = kServerId;
  auto opening = startTask(navigateToMediaItem(root(), movie, {}, true));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QQuickItem* play = nullptr;
  QTRY_VERIFY((play = findInWindow(window(), QStringLiteral("playButton"))) && play->isVisible());
  QVERIFY(nextFrame(window()));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_VERIFY2(nav.currentRouteName() == Routes::kVideoPlayer, qPrintable(focusName()));
  nav.pop();
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
}

void ItemPagesTest::offlineMarksShowAtOnce() {
  // Offline, a watch mark waits in the offline queue while the stored records keep the
  // server's state; the page it is made on shows it at once: the show page's watched button
  // (both ways, each press sending the other mark), the show's season card, and an episode
  // row marked from its menu by keys.
  AppNavigator& nav = AppNavigator::instance();
  AppDatabase& db = MainAppState::instance().appDatabase();
  const QString like = kServerId + QStringLiteral(":%");
  db.offlineWatchProgress().deleteWhere(QStringLiteral("global_key LIKE ?"), {like});
  // The root's offline marks over two downloaded episodes of the second season.
  struct StoredEpisodes : ItemDownloads {
    QList<PlexMetadata> episodes;
    QList<PlexMetadata> downloadedEpisodesForShow(const QString&) const override { return episodes; }
  } stored;
  for (int e = 1; e <= 2; ++e) {
    json episode = FakePlexServer::episode(QString::number(200 + e), "120", "100", e);
    episode["parentIndex"] = 2;
    episode["parentTitle"] = "Season 2";
    stored.episodes << read(episode).withServer(kServerId, kServerName);
  }
  ItemDownloads::setInstance(&stored);
  const auto restore = qScopeGuard([&] {
    ItemDownloads::setInstance(&downloads_);
    db.offlineWatchProgress().deleteWhere(QStringLiteral("global_key LIKE ?"), {like});
    MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  });
  const auto latestMark = [&](const QString& ratingKey) {
    const std::optional<OfflineWatchProgressItem> action = db.getLatestWatchAction(buildGlobalKey(kServerId, ratingKey));
    return action ? action->actionType : QString();
  };

  PlexMetadata show = read(FakePlexServer::show("100", "The Long Road")).withServer(kServerId, kServerName);
  auto opening = startTask(navigateToMediaItem(root(), show, {}, true));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
  QTRY_COMPARE(controller->seasonCount(), 1);
  QQuickItem* watchedButton = nullptr;
  QTRY_VERIFY((watchedButton = findItem(nav.currentPage(), QStringLiteral("watchedButton"))) && watchedButton->isVisible());
  QVERIFY(!controller->details().value(QStringLiteral("watched")).toBool());
  click(window(), watchedButton);
  QTRY_VERIFY(controller->details().value(QStringLiteral("watched")).toBool());
  QCOMPARE(latestMark(QStringLiteral("100")), QStringLiteral("watched"));
  QCOMPARE(controller->details().value(QStringLiteral("watchedTooltip")).toString(), t().tooltips().markAsUnwatched());
  click(window(), watchedButton);
  QTRY_VERIFY(!controller->details().value(QStringLiteral("watched")).toBool());
  QCOMPARE(latestMark(QStringLiteral("100")), QStringLiteral("unwatched"));
  // The season card, marked as its menu marks it.
  QVERIFY(!controller->seasonsModel()->card(0).value(QStringLiteral("watched")).toBool());
  wait(ItemDownloads::instance().markWatchedOffline(QStringLiteral("120"), kServerId, true));
  QTRY_VERIFY(controller->seasonsModel()->card(0).value(QStringLiteral("watched")).toBool());

  // The season page: the first row's menu by keys, "Mark as Watched".
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  PlexMetadata season = read(FakePlexServer::season("120", "100", 2)).withServer(kServerId, kServerName);
  auto seasonOpening = startTask(nav.pushNamed(Routes::kSeasonDetail, {{QStringLiteral("item"), metadataArgument(season)},
                                                                       {QStringLiteral("isOffline"), true}}));
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_0")));
  auto* seasonController = nav.currentPage()->property("controller").value<SeasonDetailController*>();
  const auto rowWatched = [&](int row) {
    return seasonController->episodes().value(row).toMap().value(QStringLiteral("watched")).toBool();
  };
  QVERIFY(!rowWatched(0) && !rowWatched(1));
  auto* menu = nav.currentPage()->findChild<MediaContextMenuState*>();
  QVERIFY(menu);
  menu->setOfflineCheck([] { return true; });
  QVERIFY(nextFrame(window()));
  QTest::keyClick(window(), Qt::Key_Menu);
  QTRY_VERIFY2(focused(QStringLiteral("menuEntry_watch")), qPrintable(focusName()));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_VERIFY(rowWatched(0));
  QVERIFY(!rowWatched(1));
  QCOMPARE(latestMark(QStringLiteral("201")), QStringLiteral("watched"));
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_0")));
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(seasonOpening->done);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
}

void ItemPagesTest::seasonPageDownloads() {
  // Online, the season page has its own download button: Up from the first episode reaches
  // it, select queues the whole season. Each row shows its episode's download state.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  const auto restore = qScopeGuard([this] {
    MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
    downloads_.queued.clear();
    downloads_.progressOf.clear();
    downloads_.queueing.clear();
    downloads_.queueAnswer = 1;
  });
  downloads_.queued.clear();
  downloads_.queueAnswer = 3;
  PlexMetadata season = read(FakePlexServer::season("120", "100", 2));
  season.serverId = kServerId;
  auto opening = startTask(nav.pushNamed(Routes::kSeasonDetail, {{QStringLiteral("item"), metadataArgument(season)},
                                                                 {QStringLiteral("isOffline"), false}}));
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_0")));
  auto* controller = nav.currentPage()->property("controller").value<SeasonDetailController*>();
  QCOMPARE(controller->downloadButton().value(QStringLiteral("action")).toString(), QStringLiteral("download"));
  QVERIFY(nextFrame(window()));
  QTest::keyClick(window(), Qt::Key_Up);
  QTRY_VERIFY2(focused(QStringLiteral("seasonDownloadButton")), qPrintable(focusName()));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_COMPARE(downloads_.queued, QStringList{kServerId + QStringLiteral(":120")});
  QTRY_COMPARE(noticeText(window()), QStringLiteral("3 episodes queued for download"));
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_0")));

  // The rows' marks follow the downloads: the first episode being queued, the second running
  // at 40 %, the third done; the season's button shows the season's own state.
  downloads_.queueing.insert(kServerId + QStringLiteral(":201"));
  DownloadProgress running;
  running.globalKey = kServerId + QStringLiteral(":202");
  running.status = DownloadStatus::downloading;
  running.progress = 40;
  downloads_.progressOf.insert(running.globalKey, running);
  DownloadProgress done = running;
  done.globalKey = kServerId + QStringLiteral(":203");
  done.status = DownloadStatus::completed;
  done.progress = 100;
  downloads_.progressOf.insert(done.globalKey, done);
  DownloadProgress seasonProgress = running;
  seasonProgress.globalKey = kServerId + QStringLiteral(":120");
  seasonProgress.currentFile = QStringLiteral("1/3 episodes");
  downloads_.progressOf.insert(seasonProgress.globalKey, seasonProgress);
  emit downloads_.changed();
  const QVariantList rows = controller->episodes();
  QCOMPARE(rows[0].toMap()[QStringLiteral("download")].toMap()[QStringLiteral("kind")].toString(), QStringLiteral("spinner"));
  QCOMPARE(rows[1].toMap()[QStringLiteral("download")].toMap()[QStringLiteral("kind")].toString(), QStringLiteral("ring"));
  QCOMPARE(rows[1].toMap()[QStringLiteral("download")].toMap()[QStringLiteral("progress")].toDouble(), 0.4);
  QCOMPARE(rows[2].toMap()[QStringLiteral("download")].toMap()[QStringLiteral("icon")].toInt(), 0xF091);
  for (int i = 0; i < 3; ++i) {
    QQuickItem* mark = findItem(findInWindow(window(), QStringLiteral("episodeRow_%1").arg(i)), QStringLiteral("episodeDownload"));
    QTRY_VERIFY2(mark && mark->isVisible(), qPrintable(QString::number(i)));
  }
  QCOMPARE(controller->downloadButton().value(QStringLiteral("tooltip")).toString(), QStringLiteral("Downloading 1/3 episodes"));
  QCOMPARE(controller->downloadButton().value(QStringLiteral("enabled")).toBool(), false);
  saveArtifact(window(), QStringLiteral("season-page-downloads"));
  nav.currentPage()->forceActiveFocus();
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
}

void ItemPagesTest::episodeMenuLeavesTheFocusOnItsEpisode() {
  // "Mark as Watched" from the second episode's menu: the rows are read again, and the focus
  // stays on that episode, so the next select plays it.
  AppNavigator& nav = AppNavigator::instance();
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  auto opening = openSeasonByKeys();
  QVERIFY(opening);
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_1")));
  auto* controller = nav.currentPage()->property("controller").value<SeasonDetailController*>();
  QSignalSpy changes(controller, &SeasonDetailController::changed);
  fake_.clearRequests();
  QTest::keyClick(window(), Qt::Key_Menu);
  QTRY_VERIFY(focused(QStringLiteral("menuEntry_watch")));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_VERIFY(hasRequest(fake_, "GET", QStringLiteral("/:/scrobble"),
                         QStringLiteral("key=202&identifier=com.plexapp.plugins.library")));
  QTRY_VERIFY(hasRequest(fake_, "GET", QStringLiteral("/library/metadata/202")));
  QTRY_VERIFY(changes.count() > 0);
  QTRY_VERIFY(focused(QStringLiteral("episodeRow_1")));
  QVERIFY(!focused(QStringLiteral("episodeRow_0")));
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void ItemPagesTest::backArrowsCloseThePagesOnClick() {
  // The round arrow over the item page's artwork and the season page's app bar arrow close
  // their page with a click.
  AppNavigator& nav = AppNavigator::instance();
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  auto opening = startTask(navigateToMediaItem(root(), show));
  QQuickItem* arrow = nullptr;
  QTRY_VERIFY((arrow = findInWindow(window(), QStringLiteral("detailBackButton"))) && arrow->isVisible());
  PlexMetadata season = read(FakePlexServer::season("120", "100", 2));
  auto seasonOpening = startTask(
      nav.pushNamed(Routes::kSeasonDetail, {{QStringLiteral("item"), metadataArgument(season)}, {QStringLiteral("isOffline"), false}}));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  QQuickItem* seasonPage = nav.currentPage();
  QQuickItem* barArrow = nullptr;
  QTRY_VERIFY((barArrow = findItem(seasonPage, QStringLiteral("appBarBackButton"))) && barArrow->isVisible());
  QTRY_VERIFY(barArrow->mapToScene(QPointF(0, 0)).x() < 100);  // the page has slid in
  click(window(), barArrow);
  QTRY_VERIFY(seasonOpening->done);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QTRY_VERIFY(arrow->mapToScene(QPointF(0, 0)).x() < 100);
  click(window(), arrow);
  QTRY_VERIFY(opening->done);
  QCOMPARE(nav.depth(), 1);
}

void ItemPagesTest::keysOnlyWalk() {
  // By keys alone: the show page opens with its play button focused; down reaches the
  // seasons row, right the second season, select opens it with its first row focused; down,
  // the menu key opens that row's menu on its first entry, Escape closes it with the focus back
  // on the row, and Escape leaves both pages.
  AppNavigator& nav = AppNavigator::instance();
  InputModeTracker& mode = MainAppState::instance().inputModeTracker();
  mode.setMode(InputMode::keyboard);
  QDir().mkpath(QStringLiteral(ORBEL_ARTIFACT_DIR));
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  auto opening = startTask(navigateToMediaItem(root(), show));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QQuickItem* page = nav.currentPage();
  QTRY_VERIFY(findItem(page, QStringLiteral("playButton")) &&
              findItem(page, QStringLiteral("playButton"))->hasActiveFocus());
  auto* controller = page->property("controller").value<MediaDetailController*>();
  QTRY_COMPARE(controller->seasonCount(), 2);
  saveArtifact(window(), QStringLiteral("walk_1_show_page"));
  // The action row, the overview, the seasons.
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Down);
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(findItem(page, QStringLiteral("seasonsRow"))->hasActiveFocus());
  QTest::keyClick(window(), Qt::Key_Right);
  QCOMPARE(controller->focusedSeasonIndex(), 1);
  saveArtifact(window(), QStringLiteral("walk_2_seasons_row"));
  QTest::keyClick(window(), Qt::Key_Return);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  QQuickItem* seasonPage = nav.currentPage();
  QTRY_VERIFY(findItem(seasonPage, QStringLiteral("episodeRow_0")) &&
              findItem(seasonPage, QStringLiteral("episodeRow_0"))->hasActiveFocus());
  QTest::keyClick(window(), Qt::Key_Down);
  QTRY_VERIFY(findItem(seasonPage, QStringLiteral("episodeRow_1"))->hasActiveFocus());
  saveArtifact(window(), QStringLiteral("walk_3_season_page"));
  QTest::keyClick(window(), Qt::Key_Menu);
  auto* menu = seasonPage->findChild<MediaContextMenuState*>();
  QVERIFY(menu);
  QTRY_VERIFY(menu->popupOpen());
  QQuickItem* firstEntry = nullptr;
  QTRY_VERIFY((firstEntry = findInWindow(window(), QStringLiteral("menuEntry_watch"))) && firstEntry->hasActiveFocus());
  saveArtifact(window(), QStringLiteral("walk_4_menu"));
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(!menu->isMenuOpen());
  QTRY_VERIFY(findItem(seasonPage, QStringLiteral("episodeRow_1"))->hasActiveFocus());
  QCOMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QTest::keyClick(window(), Qt::Key_Escape);
  QTRY_VERIFY(opening->done);
  mode.setMode(InputMode::pointer);
}

void ItemPagesTest::titleKeepsItsContrastOverArtwork_data() {
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QString>("colour");
  for (const char* theme : {"light", "dark"})
    for (const char* colour : {"white", "black"})
      QTest::addRow("%s over %s", theme, colour) << QString::fromLatin1(theme) << QString::fromLatin1(colour);
}

// The item page's title over white and black artwork in both themes keeps 4.5:1 against what
// is drawn behind it, measured on the window's picture just past the title's text, where the
// scrim under it is at its thinnest.
void ItemPagesTest::titleKeepsItsContrastOverArtwork() {
  QFETCH(QString, theme);
  QFETCH(QString, colour);
  const auto light = qScopeGuard([this] { setThemeMode(view_.get(), QStringLiteral("light")); });
  setThemeMode(view_.get(), theme);
  AppNavigator& nav = AppNavigator::instance();
  const PlexMetadata movie =
      read(colour == QLatin1String("white") ? flatMovie("301", "white") : flatMovie("302", "black"));
  auto opening = startTask(navigateToMediaItem(root(), movie));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QQuickItem* page = nav.currentPage();
  QQuickItem* backdrop = nullptr;
  QTRY_VERIFY((backdrop = findItem(page, QStringLiteral("backdrop"))) &&
              backdrop->property("shown").toString() == QLatin1String("image"));
  QQuickItem* image = findItem(backdrop, QStringLiteral("artworkImage"));
  QVERIFY(image);
  QTRY_COMPARE(image->opacity(), 1.0);  // faded in
  QQuickItem* title = findItem(page, QStringLiteral("detailTitle"));
  QTRY_VERIFY(title->isVisible() && title->opacity() == 1.0 && title->property("text").toString() == movie.title);
  QTRY_VERIFY(page->mapToScene(QPointF(0, 0)).x() == 0);  // the page has slid in
  QVERIFY(nextFrame(window()));
  const QImage picture = window()->grabWindow();
  // The artwork itself shows at the hero's top right, clear of both scrims.
  const int artwork = qGray(picture.pixel(picture.width() - 20, 20 * window()->devicePixelRatio()));
  QVERIFY2(colour == QLatin1String("white") ? artwork > 200 : artwork < 40, qPrintable(QString::number(artwork)));
  const QColor ink = title->property("color").value<QColor>();
  const qreal past = std::min(title->property("contentWidth").toReal() + 6, title->width() - 1);
  double worst = 100;
  for (qreal y = 2; y < title->height() - 2; y += 4) {
    const QPoint at = (title->mapToScene(QPointF(past, y)) * window()->devicePixelRatio()).toPoint();
    worst = std::min(worst, contrastRatio(ink, picture.pixelColor(at)));
  }
  saveArtifact(window(), QStringLiteral("title_contrast_%1_%2").arg(theme, colour));
  QVERIFY2(worst >= 4.5, qPrintable(QString::number(worst, 'f', 2)));
  nav.pop();
  QTRY_VERIFY(opening->done);
}

// Cast photos are named by the server: its own paths and web addresses load (the server's token
// stays with the server); a picture on this machine or any other scheme is never loaded.
// The studio and content-rating rows: the label, in smaller type, stands on the baseline of
// its value's first line, in every language.
void ItemPagesTest::infoRowsStandOnOneBaseline() {
  AppNavigator& nav = AppNavigator::instance();
  json rated = withSection(FakePlexServer::movie("303", "Harbour Lights Again"), 1);
  // A name long enough to wrap at either window width.
  rated["studio"] = "North Sea Films, in association with the Harbour Lights Company, the Lighthouse Keepers' Guild, "
                    "the Coastal Heritage Foundation and the Society of Those Who Watch the Tide Come In and Go Out "
                    "Again Every Single Day of the Year, Rain or Shine";
  rated["contentRating"] = "PG-13";
  fake_.addItem(rated);
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  for (const AppLocale locale : {AppLocale::en, AppLocale::de, AppLocale::zh}) {
    wait(LocaleSettings::instance().setLocale(locale));
    auto opening = startTask(navigateToMediaItem(root(), read(rated)));
    QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
    auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
    QTRY_VERIFY(controller && !controller->isLoading());
    QList<QQuickItem*> labels, values;
    for (const QString& name : {QStringLiteral("studioRow"), QStringLiteral("contentRatingRow")}) {
      QQuickItem* row = findItem(nav.currentPage(), name);
      QVERIFY2(row, qPrintable(name));
      labels << findItem(row, QStringLiteral("infoLabel"));
      values << findItem(row, QStringLiteral("infoValue"));
    }
    for (int i = 0; i < 2; ++i) {
      QTRY_VERIFY(labels[i]->isVisible() && values[i]->isVisible());
      const qreal labelBaseline = labels[i]->mapToScene(QPointF(0, labels[i]->baselineOffset())).y();
      const qreal valueBaseline = values[i]->mapToScene(QPointF(0, values[i]->baselineOffset())).y();
      QVERIFY2(std::abs(labelBaseline - valueBaseline) < 0.5,
               qPrintable(QStringLiteral("%1: %2 against %3").arg(labels[i]->property("text").toString())
                              .arg(labelBaseline).arg(valueBaseline)));
      // The label is whole, and the value starts after it.
      QVERIFY(!labels[i]->property("truncated").toBool());
      QVERIFY(labels[i]->mapToScene(QPointF(labels[i]->width(), 0)).x() <= values[i]->mapToScene(QPointF(0, 0)).x());
    }
    QVERIFY(values[0]->property("lineCount").toInt() > 1);  // the long studio name wraps under itself
    QQuickItem* scroller = findItem(nav.currentPage(), QStringLiteral("detailScroller"));
    QVERIFY(scroller);
    scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
    QVERIFY(settledPicture(window()));
    saveArtifact(window(), QStringLiteral("info_rows_") + languageCode(locale));
    nav.pop();
    QTRY_VERIFY(opening->done);
  }
}

// Servers send empty and blank texts for a rating or studio: the chip row shows only the facts
// that say something, and no info row stands with a label and nothing beside it.
void ItemPagesTest::blankFactsMakeNoChipOrRow_data() {
  QTest::addColumn<QString>("contentRating");
  QTest::addColumn<QString>("studio");
  QTest::newRow("empty") << "" << "";
  QTest::newRow("blank") << "   " << " ";
  QTest::newRow("blank after the region") << "us/ " << "\t";
}

void ItemPagesTest::blankFactsMakeNoChipOrRow() {
  QFETCH(QString, contentRating);
  QFETCH(QString, studio);
  AppNavigator& nav = AppNavigator::instance();
  json blank = withSection(FakePlexServer::movie("304", "Empty Quay"), 1);
  blank["contentRating"] = contentRating.toStdString();
  blank["studio"] = studio.toStdString();
  json timeless = blank;  // a length of 0 says nothing either
  timeless["ratingKey"] = "305";
  timeless["key"] = "/library/metadata/305";
  timeless["duration"] = 0;
  fake_.addItem(blank);
  fake_.addItem(timeless);
  for (const auto& [item, facts] : {std::pair{blank, QStringList{"2020", "1h 30min"}}, std::pair{timeless, QStringList{"2020"}}}) {
    auto opening = startTask(navigateToMediaItem(root(), read(item)));
    QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
    auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
    QTRY_VERIFY(controller && !controller->isLoading());
    QQuickItem* chips = findItem(nav.currentPage(), QStringLiteral("factChips"));
    QVERIFY(chips);
    const auto shown = [chips] {
      QStringList texts;
      for (QQuickItem* chip : chips->childItems())
        if (chip->isVisible() && chip->property("text").isValid()) texts << chip->property("text").toString();
      return texts;
    };
    QTRY_COMPARE(shown().join(u'|'), facts.join(u'|'));
    for (const QString& name : {QStringLiteral("studioRow"), QStringLiteral("contentRatingRow")})
      QVERIFY2(!findItem(nav.currentPage(), name)->isVisible(), qPrintable(name));
    nav.pop();
    QTRY_VERIFY(opening->done);
  }
}

void ItemPagesTest::castPhotosComeOnlyFromTheServerOrTheWeb() {
  QTemporaryDir dir;
  const QString local = dir.filePath(QStringLiteral("local.png"));
  QImage red(120, 120, QImage::Format_RGB32);
  red.fill(Qt::red);
  QVERIFY(red.save(local));
  testing_support::FakeHttpServer web;  // a picture host on the web: it takes no token
  QVERIFY(web.start());
  web.route("GET", QStringLiteral("/people/ben.png"), flatPng(Qt::green));
  fake_.route("GET", QStringLiteral("/library/people/1/thumb"), flatPng(Qt::blue));
  json movie = withSection(FakePlexServer::movie("303", "Crowded Deck"), 1);
  movie["Role"] = json::array({
      {{"tag", "Ada"}, {"thumb", "/library/people/1/thumb"}},
      {{"tag", "Ben"}, {"thumb", web.baseUrl().resolved(QUrl("/people/ben.png")).toString().toStdString()}},
      {{"tag", "Cy"}, {"thumb", QUrl::fromLocalFile(local).toString().toStdString()}},
      {{"tag", "Dee"}, {"thumb", "ftp://127.0.0.1/dee.png"}},
  });
  fake_.addItem(movie);

  AppNavigator& nav = AppNavigator::instance();
  auto opening = startTask(navigateToMediaItem(root(), read(movie)));
  QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
  QQuickItem* page = nav.currentPage();
  QTRY_VERIFY(findItem(page, QStringLiteral("castHeading")) && findItem(page, QStringLiteral("castHeading"))->isVisible());
  QTRY_VERIFY(page->mapToScene(QPointF(0, 0)).x() == 0);  // the page has slid in
  QMetaObject::invokeMethod(page, "focusTarget", Q_ARG(QVariant, QStringLiteral("cast")));
  // The photos by their names, once the row is made.
  QHash<QString, QQuickItem*> photos;
  const std::function<void(QQuickItem*)> gather = [&](QQuickItem* item) {
    if (item->objectName() == QLatin1String("castPhoto")) photos.insert(item->property("imagePath").toString(), item);
    for (QQuickItem* child : item->childItems()) gather(child);
  };
  const auto collect = [&] {
    photos.clear();
    gather(page);
    return photos.size() == 4;
  };
  QTRY_VERIFY(collect());
  QQuickItem* ada = photos.value(QStringLiteral("/library/people/1/thumb"));
  QQuickItem* cy = photos.value(QUrl::fromLocalFile(local).toString());
  QQuickItem* dee = photos.value(QStringLiteral("ftp://127.0.0.1/dee.png"));
  QVERIFY(ada && cy && dee);
  QQuickItem* ben = nullptr;
  for (QQuickItem* photo : std::as_const(photos))
    if (photo != ada && photo != cy && photo != dee) ben = photo;
  // The colour in the middle of each photo as the window shows it, once the row is in view.
  const auto middle = [&](const QImage& picture, QQuickItem* photo) {
    const QPointF centre = photo->mapToScene(QPointF(photo->width() / 2, photo->height() / 2));
    return picture.pixelColor((centre * window()->devicePixelRatio()).toPoint());
  };
  const auto close = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
  };
  QImage picture;
  QTRY_VERIFY_WITH_TIMEOUT((picture = window()->grabWindow(), close(middle(picture, ada), Qt::blue) &&
                                                                  close(middle(picture, ben), Qt::green)),
                           10000);
  QVERIFY2(!close(middle(picture, cy), Qt::red), "a picture on this machine was loaded");
  QVERIFY(!close(middle(picture, dee), Qt::red));
  QCOMPARE(cy->property("source").toString(), QString());
  QCOMPARE(dee->property("source").toString(), QString());
  QCOMPARE(web.requestsTo(QStringLiteral("/people/ben.png")).size(), 1);
  QVERIFY(!web.requests().first().target.contains("X-Plex-Token"));
  QVERIFY(!web.requests().first().headers.contains("x-plex-token"));
  nav.pop();
  QTRY_VERIFY(opening->done);
}

void ItemPagesTest::screenshots() {
  AppNavigator& nav = AppNavigator::instance();
  QDir().mkpath(QStringLiteral(ORBEL_ARTIFACT_DIR));
  const PlexMetadata movie = read(FakePlexServer::movie("300", "Harbour Lights"));
  const PlexMetadata show = read(FakePlexServer::show("100", "The Long Road"));
  const PlexMetadata season = read(FakePlexServer::season("120", "100", 2));
  // Both themes in English, German (long words) and Chinese (other glyphs).
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  QList<std::pair<QString, AppLocale>> looks;
  for (const AppLocale locale : {AppLocale::en, AppLocale::de, AppLocale::zh})
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) looks.append({mode, locale});
  for (const auto& [mode, locale] : looks) {
    wait(LocaleSettings::instance().setLocale(locale));
    setThemeMode(view_.get(), mode);
    for (const QSize& size : {QSize(1280, 720), QSize(1920, 1080)}) {
      view_->resize(size);
      const QString language = locale == AppLocale::en ? QString() : QLatin1Char('_') + languageCode(locale);
      const QString suffix = QStringLiteral("_%1_%2").arg(mode).arg(size.width()) + language;
      auto shot = [&](const QString& name) { saveArtifact(window(), name + suffix); };

      auto moviePage = startTask(navigateToMediaItem(root(), movie));
      QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
      auto* controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
      // The first page after a change of language or theme builds all it draws anew: on two
      // busy cores that took 9 s.
      QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 20000);
      QTRY_VERIFY(controller->fileInfo().has_value());
      QVERIFY(settledPicture(window()));
      shot(QStringLiteral("movie_page"));
      nav.pop();
      QTRY_VERIFY(moviePage->done);

      auto showPage = startTask(navigateToMediaItem(root(), show));
      QTRY_COMPARE(nav.currentRouteName(), Routes::kMediaDetail);
      controller = nav.currentPage()->property("controller").value<MediaDetailController*>();
      QTRY_COMPARE(controller->seasonCount(), 2);
      QVERIFY(settledPicture(window()));
      shot(QStringLiteral("show_page"));
      // The seasons row's menu by a held select.
      findItem(nav.currentPage(), QStringLiteral("seasonsRow"))->forceActiveFocus();
      QTest::keyPress(window(), Qt::Key_Return);
      auto* menu = nav.currentPage()->findChild<MediaContextMenuState*>();
      QTRY_VERIFY(menu->popupOpen());
      QTest::keyRelease(window(), Qt::Key_Return);
      QVERIFY(settledPicture(window()));
      QVERIFY(menu->popupOpen());  // the release of the held select chose nothing
      QCOMPARE(nav.currentRouteName(), Routes::kMediaDetail);
      shot(QStringLiteral("menu"));
      menu->choose(QString());
      QTRY_VERIFY(!menu->isMenuOpen());
      nav.pop();
      QTRY_VERIFY(showPage->done);

      auto seasonPage = startTask(navigateToMediaItem(root(), season, {}, true));
      Q_UNUSED(seasonPage);
      nav.pop();
      QVariantMap arguments{{QStringLiteral("item"), metadataArgument(season)}, {QStringLiteral("isOffline"), false}};
      auto seasonOnline = startTask(nav.pushNamed(Routes::kSeasonDetail, arguments));
      QTRY_COMPARE(nav.currentRouteName(), Routes::kSeasonDetail);
      auto* seasonController = nav.currentPage()->property("controller").value<SeasonDetailController*>();
      // As the movie page above: the first season page in a language builds all it draws anew.
      QTRY_COMPARE_WITH_TIMEOUT(seasonController->episodeList().size(), 3, 20000);
      QVERIFY(settledPicture(window()));
      shot(QStringLiteral("season_page"));

      MediaContextMenuState sheetMenu;
      sheetMenu.setView(nav.currentPage());
      sheetMenu.setOfflineCheck([] { return false; });
      auto* sheetView = nav.currentPage()->findChild<QObject*>(QStringLiteral("fileInfoSheet"));
      Q_UNUSED(sheetView);
      auto* pageMenu = nav.currentPage()->findChild<MediaContextMenuState*>();
      auto info = startTask(pageMenu->runAction(QStringLiteral("fileinfo"), movie));
      QTRY_VERIFY(pageMenu->fileInfoOpen());
      QVERIFY(settledPicture(window()));
      shot(QStringLiteral("file_info"));
      pageMenu->closeFileInfo();
      QTRY_VERIFY(info->done);
      nav.pop();
      QTRY_VERIFY(seasonOnline->done);
    }
  }
  view_->resize(1280, 720);
  setThemeMode(view_.get(), QStringLiteral("dark"));
}

QTEST_MAIN(ItemPagesTest)
#include "test_item_pages.moc"
