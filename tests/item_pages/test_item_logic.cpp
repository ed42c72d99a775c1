// The item menu's entries for every kind of item and place, where its panel opens, the file
// facts rows, the item page's focus moves between its sections, season card widths and the
// rating dialog's steps.
#include <QTest>

#include "models/plex_file_info.h"
#include "screens/item/media_detail_controller.h"
#include "screens/item/season_detail_controller.h"
#include "widgets/media_menu/file_info_rows.h"
#include "widgets/media_menu/media_menu_entries.h"

namespace {
// Builds metadata with nothing but a rating key, a type and a title. Every other field keeps its
// default, so a row that sets a view offset or a leaf count shows exactly which fact its expected
// menu depends on.
PlexMetadata item(const QString& type) {
  PlexMetadata m;
  m.ratingKey = QStringLiteral("1");
  m.type = type;
  m.title = QStringLiteral("Item");
  return m;
}

// Reduces a menu to its entry ids, in the order the builder returns them. Comparing the whole list
// therefore pins order and count as well as presence: an added, dropped or moved entry fails the
// row.
QStringList ids(const MediaNavigationItem& i, const MediaMenuPlace& place = {}) {
  QStringList list;
  for (const MediaMenuEntry& e : buildMediaMenuEntries(i, place)) list << e.id;
  return list;
}
}  // namespace

// Qt Test finds the private slots by name and runs each test once per row of the slot with the
// same name plus _data. Tests without such a slot run once. Renaming one of a pair without the
// other cuts the test off from its rows.
class ItemLogicTest : public QObject {
  Q_OBJECT
 private slots:
  void menuEntries_data();
  void menuEntries();
  void menuPlacement_data();
  void menuPlacement();
  void fileInfoRows();
  void focusMoves_data();
  void focusMoves();
  void seasonCardWidths();
  void ratingSteps();
  void episodeDownloadIndicators_data();
  void episodeDownloadIndicators();
};

// Each row gives an item, where its menu was opened, and the exact ids expected. The columns must
// match the QFETCH names and types in menuEntries, since Qt Test looks them up by name at run
// time.
void ItemLogicTest::menuEntries_data() {
  QTest::addColumn<QVariant>("subject");
  QTest::addColumn<bool>("continueWatching");
  QTest::addColumn<QString>("collectionId");
  QTest::addColumn<bool>("downloaded");
  QTest::addColumn<int>("offline");  // 0 online, 1 offline, 2 offline without the server's client
  QTest::addColumn<QStringList>("expected");

  // The tail shared by the online rows for a movie that is not downloaded. Rows put the marks
  // before it: "watch," plus this gives five ids.
  const QString all = QStringLiteral("fileinfo,download,add_to,delete_media");
  auto list = [](const QString& s) { return s.split(QLatin1Char(','), Qt::SkipEmptyParts); };

  PlexMetadata unwatchedMovie = item(QStringLiteral("movie"));
  QTest::newRow("unwatched movie") << QVariant::fromValue(unwatchedMovie) << false << QString() << false
                                   << 0 << list(QStringLiteral("watch,") + all);
  // An offset of 1000 in a duration of 5000 means started but not finished, so the item can be
  // marked either way and both marks are expected.
  PlexMetadata partial = item(QStringLiteral("movie"));
  partial.viewOffset = 1000;
  partial.duration = 5000;
  QTest::newRow("movie with resume position: both marks") << QVariant::fromValue(partial) << false << QString() << false
                                                         << 0 << list(QStringLiteral("watch,unwatch,") + all);
  // A show has no resume position here; its state comes from its leaf counts. With 10 of 10 viewed
  // only the unwatched mark is offered, and there are no file facts for a show.
  PlexMetadata watchedShow = item(QStringLiteral("show"));
  watchedShow.leafCount = 10;
  watchedShow.viewedLeafCount = 10;
  QTest::newRow("fully watched show") << QVariant::fromValue(watchedShow) << false << QString() << false
                                      << 0 << list(QStringLiteral("unwatch,shuffle_play,download,add_to,delete_media"));
  // Copies the watched show and lowers the count to 4 of 10, which brings both marks back. The row
  // also sets both places and the downloaded flag, so the two removals appear and delete_download
  // stands where download did.
  PlexMetadata halfShow = watchedShow;
  halfShow.viewedLeafCount = 4;
  QTest::newRow("half watched show in continue watching and a collection")
      << QVariant::fromValue(halfShow) << true << QStringLiteral("77") << true
      << 0 << list(QStringLiteral("watch,unwatch,remove_from_continue_watching,remove_from_collection,shuffle_play,"
                             "delete_download,add_to,delete_media"));
  PlexMetadata season = item(QStringLiteral("season"));
  QTest::newRow("season without show title")
      << QVariant::fromValue(season) << false << QString() << false
      << 0 << list(QStringLiteral("watch,shuffle_play,download,add_to,delete_media"));
  // Changing the season here leaves the row above untouched, because QVariant::fromValue stored a
  // copy. Only the title differs between the two rows, so the added series entry is due to it
  // alone.
  season.grandparentTitle = QStringLiteral("Show");
  QTest::newRow("season with show title") << QVariant::fromValue(season) << false << QString() << false
                                          << 0 << list(QStringLiteral("watch,series,shuffle_play,download,add_to,delete_media"));
  // This episode is used again by the offline rows below, so a change to its titles or view count
  // alters their expected lists too. Its two parent titles are what bring in series and season.
  PlexMetadata episode = item(QStringLiteral("episode"));
  episode.grandparentTitle = QStringLiteral("Show");
  episode.parentTitle = QStringLiteral("Season 1");
  episode.viewCount = 1;
  QTest::newRow("watched episode") << QVariant::fromValue(episode) << false << QString() << true
                                   << 0 << list(QStringLiteral("unwatch,series,season,fileinfo,delete_download,add_to,delete_media"));
  PlexMetadata clip = item(QStringLiteral("clip"));
  QTest::newRow("clip: marks and removals only")
      << QVariant::fromValue(clip) << true << QStringLiteral("5") << false
      << 0 << list(QStringLiteral("watch,remove_from_continue_watching,remove_from_collection"));
  // The continue-watching flag, the collection id and the downloaded flag are all set on purpose:
  // none of them may add an entry to a collection's own menu.
  QTest::newRow("collection") << QVariant::fromValue(item(QStringLiteral("collection"))) << true << QStringLiteral("5")
                              << true << 0 << list(QStringLiteral("play,shuffle,delete"));
  PlexPlaylist playlist;
  playlist.ratingKey = QStringLiteral("9");
  QTest::newRow("playlist") << QVariant::fromValue(playlist) << false << QString() << false
                            << 0 << list(QStringLiteral("play,shuffle,delete"));
  // Offline only what works without a server stays: the marks (queued), the file facts (the
  // download's stored record) and deleting the download.
  QTest::newRow("offline downloaded episode")
      << QVariant::fromValue(episode) << false << QString() << true << 1
      << list(QStringLiteral("unwatch,fileinfo,delete_download"));
  // The same item as the online half watched show, in the same two places. Offline, both removals,
  // shuffle and adding disappear, and with no download there is nothing to delete, so only the
  // marks remain.
  QTest::newRow("offline half watched show")
      << QVariant::fromValue(halfShow) << true << QStringLiteral("77") << false << 1
      << list(QStringLiteral("watch,unwatch"));
  // The file facts stay here although nothing is downloaded, because value 1 still has a client.
  // The next row has a download but no client and loses them, so the client decides this entry,
  // not the download.
  QTest::newRow("offline movie not downloaded") << QVariant::fromValue(partial) << false << QString() << false << 1
                                                << list(QStringLiteral("watch,unwatch,fileinfo"));
  QTest::newRow("offline start (no client): no file facts")
      << QVariant::fromValue(episode) << false << QString() << true << 2
      << list(QStringLiteral("unwatch,delete_download"));
  QTest::newRow("offline playlist: nothing") << QVariant::fromValue(playlist) << false << QString() << false << 1
                                             << QStringList();
}

void ItemLogicTest::menuEntries() {
  QFETCH(QVariant, subject);
  QFETCH(bool, continueWatching);
  QFETCH(QString, collectionId);
  QFETCH(bool, downloaded);
  QFETCH(int, offline);
  QFETCH(QStringList, expected);
  MediaMenuPlace place;
  // Unfolds the one offline column into two flags: 0 gives online with a client, 1 offline with a
  // client, 2 offline without one. Online without a client is not covered by this table.
  place.isOffline = offline > 0;
  place.hasClient = offline < 2;
  place.isInContinueWatching = continueWatching;
  // The place keeps its default collection id when the row names none, so such a row tests an item
  // opened outside a collection.
  if (!collectionId.isEmpty()) place.collectionId = collectionId;
  place.isDownloaded = downloaded;
  // The subject column holds either a playlist or metadata. The stored meta type picks the right
  // one; asking a QVariant for a type it cannot convert to would quietly give a default object
  // instead of failing.
  const MediaNavigationItem i = subject.metaType() == QMetaType::fromType<PlexPlaylist>()
                                    ? MediaNavigationItem(subject.value<PlexPlaylist>())
                                    : MediaNavigationItem(subject.value<PlexMetadata>());
  QCOMPARE(ids(i, place), expected);
}

// Expected rectangles are x, y, width, height. The rows show a margin of 8 at the screen edges,
// and a panel opening downwards gets all the room below as its height: 720 - 100 - 8 = 612, even
// for a short menu.
void ItemLogicTest::menuPlacement_data() {
  QTest::addColumn<QPointF>("anchor");
  QTest::addColumn<int>("entries");
  QTest::addColumn<double>("contentWidth");  // what the widest label needs
  QTest::addColumn<QSizeF>("screen");
  QTest::addColumn<QRectF>("expected");
  const QSizeF screen(1280, 720);
  // 4 entries want 208; below 600 there are 112 of 712.
  QTest::newRow("room below") << QPointF(100, 100) << 4 << 0.0 << screen << QRectF(100, 100, 220, 612);
  // Opening upwards, the panel is only as tall as its entries need and its bottom edge sits on the
  // anchor: 600 - 208 = 392.
  QTest::newRow("near the bottom opens upwards") << QPointF(100, 600) << 4 << 0.0 << screen << QRectF(100, 392, 220, 208);
  // At x 1200 a panel of 220 would run past the edge, so it moves left to 1280 - 220 - 8 = 1052.
  QTest::newRow("clamped to the right edge") << QPointF(1200, 100) << 2 << 0.0 << screen << QRectF(1052, 100, 220, 612);
  // Below 700 there are 12 left, above it 692. The menu goes up but is cut to that room, from y 8
  // down to the anchor.
  QTest::newRow("long menu above is limited to the room above")
      << QPointF(10, 700) << 20 << 0.0 << screen << QRectF(10, 8, 220, 692);
  // Twenty entries fit neither way. Above 300 there are 292 and below it 412, so the larger side
  // wins and the panel stays below.
  QTest::newRow("less room above than below stays below")
      << QPointF(10, 300) << 20 << 0.0 << screen << QRectF(10, 300, 220, 412);
  // Labels never cut: a wider need widens the panel, and the right-edge clamp follows it.
  QTest::newRow("short labels keep 220") << QPointF(100, 100) << 4 << 180.5 << screen << QRectF(100, 100, 220, 612);
  // A width of 301.2 is rounded up to 302; rounding down would cut the label by a fraction of a
  // pixel.
  QTest::newRow("long label widens") << QPointF(100, 100) << 4 << 301.2 << screen << QRectF(100, 100, 302, 612);
  // The clamp uses the widened panel: 1280 - 300 - 8 = 972, not the 1052 of a panel of 220.
  QTest::newRow("widened panel clamped to the right edge")
      << QPointF(1200, 100) << 4 << 300.0 << screen << QRectF(972, 100, 300, 612);
  // The label's 900 is capped at 400 - 2 * 8 = 384, which leaves x 8 as the only position.
  QTest::newRow("never wider than the screen less margins")
      << QPointF(50, 100) << 4 << 900.0 << QSizeF(400, 720) << QRectF(8, 100, 384, 612);
  // The minimum of 220 outranks the screen's limit of 200 - 16 = 184. The right-edge clamp would
  // give 200 - 220 - 8 = -28, so the left margin has the last word and the panel runs over the
  // right edge.
  QTest::newRow("window narrower than the panel keeps the left margin")
      << QPointF(50, 100) << 4 << 0.0 << QSizeF(200, 720) << QRectF(8, 100, 220, 612);
}

void ItemLogicTest::menuPlacement() {
  QFETCH(QPointF, anchor);
  QFETCH(int, entries);
  QFETCH(double, contentWidth);
  QFETCH(QSizeF, screen);
  QFETCH(QRectF, expected);
  QCOMPARE(placeMediaMenu(anchor, screen, entries, contentWidth), expected);
}

void ItemLogicTest::fileInfoRows() {
  // Nothing is set, so this checks the fallbacks. The sections and rows below are read by
  // position, and a new section or row placed before them shifts what these checks look at.
  PlexFileInfo bare;
  QList<FileInfoSection> sections = buildFileInfoSections(bare);
  QCOMPARE(sections.size(), 4);
  // Without profile, bit depth and colour facts: exactly five video rows; unknown codecs and
  // container read "Unknown"; no path row.
  QCOMPARE(sections[0].rows.size(), 5);
  QCOMPARE(sections[0].rows[0].value, QStringLiteral("Unknown"));
  QCOMPARE(sections[1].rows[0].value, QStringLiteral("Unknown"));
  QCOMPARE(sections[2].rows[0].label, QStringLiteral("Size"));
  QCOMPARE(sections[2].rows[1].value, QStringLiteral("Unknown"));
  QCOMPARE(sections[3].rows[0].value, QStringLiteral("No"));

  // Sets the three optional video facts, profile, bit depth and colour space, which raise the five
  // rows to eight. The file path adds a row before Size, so row 0 of the file section is now Path.
  PlexFileInfo full;
  full.videoCodec = QStringLiteral("hevc");
  full.videoProfile = QStringLiteral("main 10");
  full.bitDepth = 10;
  full.colorSpace = QStringLiteral("bt2020nc");
  full.file = QStringLiteral("/media/a.mkv");
  full.optimizedForStreaming = true;
  sections = buildFileInfoSections(full);
  QCOMPARE(sections[0].rows.size(), 8);
  QCOMPARE(sections[0].rows[6].value, QStringLiteral("10 bit"));
  QCOMPARE(sections[2].rows[0].label, QStringLiteral("Path"));
  QVERIFY(sections[2].rows[0].monospace);
  QCOMPARE(sections[3].rows[0].value, QStringLiteral("Yes"));
}

void ItemLogicTest::focusMoves_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<bool>("down");
  QTest::addColumn<QString>("available");  // letters a (action row), o, s, c, e
  QTest::addColumn<int>("expected");
  using T = DetailFocusTarget;
  // Targets are carried as ints so that a failed comparison prints both values. The letters list
  // the sections present; the play button has no letter because it is always there.
  QTest::newRow("show without summary: down from play goes to seasons") << int(T::playButton) << true << "s" << int(T::seasons);
  QTest::newRow("show without summary: up from seasons goes to play") << int(T::seasons) << false << "s" << int(T::playButton);
  // Action row, overview and seasons are all missing here, so one press passes over the three of
  // them.
  QTest::newRow("movie with cast and extras: down to cast") << int(T::playButton) << true << "ce" << int(T::cast);
  QTest::newRow("down from cast to extras") << int(T::cast) << true << "ce" << int(T::extras);
  // The bottom end keeps the focus by returning the target it came from. The top end differs: up
  // from play gives none, which leaves the key to whatever handles it outside the sections.
  QTest::newRow("down at extras stays") << int(T::extras) << true << "ce" << int(T::extras);
  QTest::newRow("up from extras skips missing seasons") << int(T::extras) << false << "oce" << int(T::cast);
  QTest::newRow("up from cast to overview") << int(T::cast) << false << "oc" << int(T::overview);
  QTest::newRow("up from play is passed on") << int(T::playButton) << false << "osce" << int(T::none);
  QTest::newRow("down from play with nothing below stays") << int(T::playButton) << true << "" << int(T::playButton);
  // The small buttons under the play button are a stop of their own, both ways.
  QTest::newRow("down from play reaches the action row") << int(T::playButton) << true << "aosce" << int(T::actions);
  QTest::newRow("down from the action row to overview") << int(T::actions) << true << "aosce" << int(T::overview);
  QTest::newRow("show without summary: down from the action row to seasons") << int(T::actions) << true << "as" << int(T::seasons);
  QTest::newRow("up from the action row to play") << int(T::actions) << false << "aosce" << int(T::playButton);
  QTest::newRow("up from overview to the action row") << int(T::overview) << false << "ao" << int(T::actions);
  QTest::newRow("show without summary: up from seasons to the action row") << int(T::seasons) << false << "as" << int(T::actions);
  QTest::newRow("down at the action row with nothing below stays") << int(T::actions) << true << "a" << int(T::actions);
}

void ItemLogicTest::focusMoves() {
  QFETCH(int, from);
  QFETCH(bool, down);
  QFETCH(QString, available);
  QFETCH(int, expected);
  DetailFocusAvailability a;
  a.actions = available.contains(QLatin1Char('a'));
  a.overview = available.contains(QLatin1Char('o'));
  a.seasons = available.contains(QLatin1Char('s'));
  a.cast = available.contains(QLatin1Char('c'));
  a.extras = available.contains(QLatin1Char('e'));
  QCOMPARE(int(nextDetailFocusTarget(DetailFocusTarget(from), down, a)), expected);
}

void ItemLogicTest::seasonCardWidths() {
  // Each threshold is tested on both sides: 1600, 1200, 900 and 700. The widths do not simply
  // shrink with the window: 1200 gives 190 while 1199 gives 200, so the order of the cases
  // matters.
  const QList<QPair<double, int>> table{{1920, 220}, {1600, 220}, {1599, 190}, {1200, 190}, {1199, 200},
                                        {900, 200},  {899, 190},  {700, 190},  {699, 160}};
  for (const auto& [width, expected] : table) QCOMPARE(seasonCardWidth(width), expected);
}

void ItemLogicTest::ratingSteps() {
  // The third star tapped three times from no rating: full, half, none.
  int value = 0;
  QList<int> seen;
  // Each result is fed into the next tap, since the step depends on the current rating. A star is
  // worth two points: star 3 gives 6, a second tap 5, a third 0.
  for (int i = 0; i < 3; ++i) seen << (value = MediaDetailController::ratingAfterTap(value, 3));
  QCOMPARE(seen, (QList<int>{6, 5, 0}));
  // A tap on a different star starts afresh at that star's full value, whatever the rating was:
  // from 6, star 1 gives 2.
  QCOMPARE(MediaDetailController::ratingAfterTap(6, 1), 2);
}

void ItemLogicTest::episodeDownloadIndicators_data() {
  QTest::addColumn<bool>("queueing");
  QTest::addColumn<int>("status");  // -1: no download
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("icon");
  QTest::addColumn<QString>("tint");
  const int none = -1;
  QTest::newRow("no download") << false << none << "" << 0 << "";
  // The status is completed on purpose: without the queueing flag this row would expect the green
  // icon, so it proves that queueing is looked at first.
  QTest::newRow("being queued, whatever its status") << true << int(DownloadStatus::completed) << "spinner" << 0 << "";
  QTest::newRow("queued") << false << int(DownloadStatus::queued) << "icon" << 0xEFD6 << "orange";
  QTest::newRow("downloading") << false << int(DownloadStatus::downloading) << "ring" << 0 << "";
  QTest::newRow("paused") << false << int(DownloadStatus::paused) << "icon" << 0xE1A2 << "amber";
  QTest::newRow("failed") << false << int(DownloadStatus::failed) << "icon" << 0xF8B6 << "red";
  QTest::newRow("cancelled") << false << int(DownloadStatus::cancelled) << "icon" << 0xE888 << "grey";
  QTest::newRow("completed") << false << int(DownloadStatus::completed) << "icon" << 0xF091 << "green";
  // Partial is a real status with a progress behind it, yet it expects the same empty indicator as
  // having no download.
  QTest::newRow("partial") << false << int(DownloadStatus::partial) << "" << 0 << "";
}

void ItemLogicTest::episodeDownloadIndicators() {
  QFETCH(bool, queueing);
  QFETCH(int, status);
  QFETCH(QString, kind);
  QFETCH(int, icon);
  QFETCH(QString, tint);
  std::optional<DownloadProgress> progress;
  // A status of -1 leaves the optional empty, which is how a missing download is passed on. It
  // must not be cast to a DownloadStatus.
  if (status >= 0) {
    progress = DownloadProgress();
    progress->status = DownloadStatus(status);
    progress->progress = 25;
  }
  const QVariantMap indicator = episodeDownloadIndicator(queueing, progress);
  // A key missing from the map reads as an empty string or 0, so the rows expecting "" and 0
  // accept both an absent key and an empty value.
  QCOMPARE(indicator.value(QStringLiteral("kind")).toString(), kind);
  QCOMPARE(indicator.value(QStringLiteral("icon")).toInt(), icon);
  QCOMPARE(indicator.value(QStringLiteral("tint")).toString(), tint);
  // Progress goes in as a percentage and comes out as a fraction: 25 becomes 0.25. Only the ring
  // is checked for it, though every row with a status sets 25.
  if (kind == QLatin1String("ring")) QCOMPARE(indicator.value(QStringLiteral("progress")).toDouble(), 0.25);
}

// Starts only a QCoreApplication, which is enough for plain functions and values and needs no
// display. A test here that creates a window or an item would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(ItemLogicTest)
#include "test_item_logic.moc"
