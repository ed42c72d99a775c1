// The rules behind the shared media views, as tables: artwork requests (URL choice, sizes,
// decode clamps, cache keys without the token), decoding at the target size, the disk cache,
// grid and hub-row sizing, format badges, the alphabet jump, collapsible-text cut points, the
// card data (labels, marks, blur) and clearing the caches.
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "database/app_database.h"
#include "i18n/translations.h"
#include "models/plex_file_info.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "utils/formatters.h"
#include "utils/image_cache.h"
#include "utils/image_disk_cache.h"
#include "utils/image_loader.h"
#include "wait_task.h"
#include "widgets/alpha_jump_helper.h"
#include "widgets/artwork_request.h"
#include "widgets/collapsible_text_layout.h"
#include "widgets/format_badges.h"
#include "widgets/grid_size_calculator.h"
#include "widgets/image_provider.h"
#include "widgets/media_card_data.h"
#include "widgets/media_item_model.h"

// The tables below use these types as columns, and QTest::addColumn and QFETCH carry values by
// their meta type.
Q_DECLARE_METATYPE(LibraryDensity)
Q_DECLARE_METATYPE(QList<FormatBadgeType>)

namespace {
constexpr double unbounded = std::numeric_limits<double>::infinity();
// Shared by client() and the key tests, which look for it in the URLs and check that it is absent
// from the cache keys.
const QString kToken = QStringLiteral("secret-token-1234");

// Built on the first call and never deleted, so every planned URL has the same base and token and
// no destructor runs after the application object is gone.
PlexClient& client() {
  static PlexClient* c = [] {
    PlexConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:32400");
    config.token = kToken;
    config.clientIdentifier = QStringLiteral("c");
    return new PlexClient(config, {}, {}, QStringLiteral("srv"), QStringLiteral("Server"));
  }();
  return *c;
}

// An image file held in memory, for the decoder and the disk cache. The tests rely on its pixel
// size and on it not being empty, not on its colour.
QByteArray encoded(QSize size, const char* format = "PNG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Every item gets rating key "1" on server "srv", so tests that need to tell items apart do it by
// title or by withServer(). Fields not set here keep their defaults, and several tests depend on
// them being absent.
PlexMetadata item(const QString& type, const QString& title) {
  PlexMetadata m;
  m.ratingKey = QStringLiteral("1");
  m.type = type;
  m.title = title;
  m.serverId = QStringLiteral("srv");
  return m;
}
}  // namespace

// QTest runs the private slots in the order declared and calls a slot once per row of its "_data"
// partner. The image loader, the caches and the planned sources are process-wide, so a slot that
// counts entries in one of them has to put it in a known state first.
class TestMediaLogic : public QObject {
  Q_OBJECT
 private slots:
  void artworkRequests_data();
  void artworkRequests();
  void cacheKeysCarryNoToken();
  void plannedSourcesKeepTheRecent();
  void physicalSizes();
  void decodeAtTargetSize();
  void diskCacheKeysAndLimit();
  void gridExtents_data();
  void gridExtents();
  void columnsAndDelegate();
  void hubRowSizes_data();
  void hubRowSizes();
  void formatBadges_data();
  void formatBadges();
  void badgeContent();
  void alphaJump();
  void collapsibleCutPoints();
  void cardLabelsAndMarks();
  void cardDetailLines();
  void sharedTitlesNameTheirServers();
  void fillKeepsTheRowsHeld_data();
  void fillKeepsTheRowsHeld();
  void listPosterAndBlur();
  void clearCacheEmptiesCaches();
  void iconFontsHoldEverySymbolDrawn();
};

// The URL the view asks for, its decode size and the key's sizes, at a ratio of 1.
void TestMediaLogic::artworkRequests_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("height");
  QTest::addColumn<QString>("urlPart");  // what the URL holds ("" for no URL)
  QTest::addColumn<QSize>("decode");
  const QString path = QStringLiteral("/library/metadata/7/thumb/1");
  // The plain rows expect "?X-Plex-Token" right after the path, which shows that no size was put
  // into the URL.
  QTest::newRow("grid cell 150x247 plain (160x240 target)") << path << 150.0 << 247.0 << "/library/metadata/7/thumb/1?X-Plex-Token" << QSize(150, 247);
  // The decode size has a floor of 120x180. Each side is raised on its own: here both are, while
  // in the next row 79 becomes 120 and the height of 400 stays.
  QTest::newRow("small poster plain, raised decode") << path << 60.0 << 90.0 << "/library/metadata/7/thumb/1?X-Plex-Token" << QSize(120, 180);
  QTest::newRow("width below 80 plain") << path << 79.0 << 400.0 << "/library/metadata/7/thumb/1?X-Plex-Token" << QSize(120, 400);
  // The transcode size is rounded up to steps of 40 and 60: 190 to 200 and 280 to 300. That passes
  // 192x288, so the server is asked to scale. The decode size stays at what the view asked for.
  QTest::newRow("target above 192x288 transcoded") << path << 190.0 << 280.0 << "/photo/:/transcode?width=200&height=300&" << QSize(190, 280);
  // The URL and the decode size have separate limits. 1500 rounds up to 1520 (38 steps of 40), and
  // 2250 would round to 2280 but the URL stops at 1080. The decode stops at 1200x1800.
  QTest::newRow("large poster transcoded, decode clamped") << path << 1500.0 << 2250.0 << "width=1520&height=1080&" << QSize(1200, 1800);
  QTest::newRow("rounding up by 40 and 60") << path << 201.0 << 301.0 << "width=240&height=360" << QSize(201, 301);
  QTest::newRow("full URL unchanged") << "https://image.tmdb.example/w500/a.jpg" << 200.0 << 300.0 << "https://image.tmdb.example/w500/a.jpg" << QSize(200, 300);
  // The decode size of a row without a URL is only a filler: the test returns before comparing it.
  QTest::newRow("other scheme refused") << "ftp://host/a.jpg" << 200.0 << 300.0 << "" << QSize();
  QTest::newRow("empty path") << "" << 200.0 << 300.0 << "" << QSize();
}

void TestMediaLogic::artworkRequests() {
  QFETCH(QString, path);
  QFETCH(double, width);
  QFETCH(double, height);
  QFETCH(QString, urlPart);
  QFETCH(QSize, decode);
  const ArtworkRequest request = ArtworkRequests::plan(&client(), ImageType::poster, path, width, height, 1.0);
  // A refused path must leave the key empty too, so that nothing can be cached under it.
  if (urlPart.isEmpty()) {
    QVERIFY(request.url.isEmpty());
    QVERIFY(request.cacheKey.isEmpty());
    return;
  }
  // Only a part is compared, since the rest of the URL holds the token and other parameters the
  // row does not name.
  QVERIFY2(request.url.contains(urlPart), qPrintable(request.url));
  QCOMPARE(request.decode, decode);
  QVERIFY2(request.cacheKey.startsWith(QStringLiteral("plex_optimized_%1x%2_").arg(decode.width()).arg(decode.height())),
           qPrintable(request.cacheKey));
  // Holds for the rows that get this far: the "ftp" row, which does not begin with "http" either,
  // has already returned.
  QCOMPARE(request.isServerUrl, !path.startsWith(QLatin1String("http")));
}

void TestMediaLogic::cacheKeysCarryNoToken() {
  const QString path = QStringLiteral("/library/metadata/7/thumb/1");
  // One request of each URL shape: 60x90 is small enough for the plain path, 300x450 is past
  // 192x288 and goes through the transcoder.
  const ArtworkRequest plain = ArtworkRequests::plan(&client(), ImageType::poster, path, 60, 90, 1.0);
  const ArtworkRequest transcoded = ArtworkRequests::plan(&client(), ImageType::poster, path, 300, 450, 1.0);
  // The URLs must really hold the token, or its absence from the keys would prove nothing.
  QVERIFY(plain.url.contains(kToken));
  QVERIFY(transcoded.url.contains(kToken));
  for (const auto& request : {plain, transcoded}) {
    QVERIFY(!request.cacheKey.contains(kToken));
    // The key becomes a file name in the disk cache, which refuses keys that are not valid.
    QVERIFY(ImageDiskCache::isValidKey(request.cacheKey));
    // The key is that of the URL without its token, the same in every run.
    QCOMPARE(request.cacheKey, ArtworkRequests::cacheKey(request.decode, ArtworkRequests::withoutToken(request.url, kToken)));
  }
  // A token with "&" changes when it is encoded: "&x" becomes "%26x", and "%2526x" when encoded
  // again, as happens to a URL nested in another one's query. The input holds both forms, and
  // neither may survive withoutToken().
  const QString once = QString::fromLatin1(QUrl::toPercentEncoding(kToken + "&x"));
  QVERIFY(!ArtworkRequests::withoutToken("u?a=" + once + "&b=" + QString::fromLatin1(QUrl::toPercentEncoding(once)),
                                         kToken + "&x").contains(QStringLiteral("secret")));
  // The same URL at two decode sizes: two keys.
  QVERIFY(ArtworkRequests::cacheKey({120, 180}, "u") != ArtworkRequests::cacheKey({150, 247}, "u"));
  // The literal pins the hash across runs and builds. A hash seeded per process, as qHash can be,
  // would give another number each time.
  QCOMPARE(ArtworkRequests::stableHash(QStringLiteral("a")), 12638187200555641996ULL);
}

// A long scroll plans more requests than are kept: the least recently planned go, never the
// ones just planned for the cards in view (their loads ask for them next).
void TestMediaLogic::plannedSourcesKeepTheRecent() {
  // The store is process-wide and the counting below works only from an empty one.
  ArtworkSources::clear();
  // Each number makes its own path and so its own source. The size stays the same, so the path
  // alone tells the entries apart.
  const auto plan = [](int i) {
    return ArtworkSources::sourceFor(
        ArtworkRequests::plan(&client(), ImageType::poster, QStringLiteral("/library/metadata/%1/thumb/1").arg(i), 150, 247, 1.0));
  };
  // The last part of a source, after its final slash, is the key that lookup() takes.
  const auto keyOf = [](const QString& source) { return source.section(u'/', -1); };
  const QString first = plan(0);
  const QString second = plan(1);
  // Starts at 2 because 0 and 1 are already planned. Afterwards exactly kMaxPlanned entries are
  // held and none has had to go, which the next check confirms for the oldest.
  for (int i = 2; i < ArtworkSources::kMaxPlanned; ++i) plan(i);
  QVERIFY(ArtworkSources::lookup(keyOf(first)));
  QCOMPARE(plan(0), first);  // planned again: now the most recent
  QStringList recent;
  // Goes 100 past the limit. Entry 1 is now the oldest and goes first. Entry 0 was planned before
  // it and survives only because it was planned again.
  for (int i = ArtworkSources::kMaxPlanned; i < ArtworkSources::kMaxPlanned + 100; ++i) recent << plan(i);
  QVERIFY(!ArtworkSources::lookup(keyOf(second)));  // the least recently planned went
  QVERIFY(ArtworkSources::lookup(keyOf(first)));
  for (const QString& source : recent) QVERIFY(ArtworkSources::lookup(keyOf(source)));
  const auto kept = ArtworkSources::lookup(keyOf(recent.last()));
  // The last number planned is kMaxPlanned + 99. The slash after it keeps a longer number with the
  // same beginning from matching.
  QVERIFY(kept->url.contains(QStringLiteral("/library/metadata/%1/").arg(ArtworkSources::kMaxPlanned + 99)));
  ArtworkSources::clear();
  QVERIFY(!ArtworkSources::lookup(keyOf(first)));
}

void TestMediaLogic::physicalSizes() {
  // Sizes that are not finite or not above 0 count as 0.
  const ArtworkRequest unboundedRequest = ArtworkRequests::plan(&client(), ImageType::poster, "/p", unbounded, 0, 1.0);
  // An infinite width and a height of 0 both end as 0, and the decode size then comes from its
  // floor alone.
  QCOMPARE(unboundedRequest.physical, QSize(0, 0));
  QCOMPARE(unboundedRequest.decode, QSize(120, 180));
  // At a ratio of 2 the physical size doubles, and so does the decode size.
  const ArtworkRequest request = ArtworkRequests::plan(&client(), ImageType::poster, "/p", 150, 247, 2.0);
  // 150 and 247 doubled are 300 and 494. Both lie between the floor of 120x180 and the limit of
  // 1200x1800, so the decode size equals the physical one.
  QCOMPARE(request.physical, QSize(300, 494));
  QCOMPARE(request.decode, QSize(300, 494));
}

void TestMediaLogic::decodeAtTargetSize() {
  // A 2:3 picture, so each expected size below follows from a single scale factor.
  const QByteArray poster = encoded({300, 450});
  // The second argument is a target height: 450 to 180 is a factor of 0.4, which takes the width
  // from 300 to 120.
  QCOMPARE(ImageLoader::decode(poster, 180, {}).size(), QSize(120, 180));
  QCOMPARE(ImageLoader::decode(poster, 900, {}).size(), QSize(300, 450));  // never scaled up
  // With no height given, the picture is fitted into the box with its shape kept. The height
  // limits it: 300 * 100 / 450 is 66.7, cut to 66.
  QCOMPARE(ImageLoader::decode(poster, 0, QSize(100, 100)).size(), QSize(66, 100));
  // With neither a height nor a box, the picture keeps its own size.
  QCOMPARE(ImageLoader::decode(poster, 0, {}).size(), QSize(300, 450));
  // Bytes that are no image give a null image, which callers can test for.
  QVERIFY(ImageLoader::decode("not an image", 180, {}).isNull());
}

void TestMediaLogic::diskCacheKeysAndLimit() {
  QTemporaryDir dir;
  // The limit is 1000 bytes and each file below has 400, so two fit (800) and a third (1200)
  // forces one out.
  ImageDiskCache cache(dir.path(), 1000);
  // A key is used as a file name, so one with a slash or with no characters at all is refused.
  // Otherwise "../escape" would name a file outside the folder.
  QVERIFY(!ImageDiskCache::isValidKey(QStringLiteral("../escape")));
  QVERIFY(!ImageDiskCache::isValidKey(QStringLiteral("a/b")));
  QVERIFY(!ImageDiskCache::isValidKey(QString()));
  // Writing under a refused key does nothing and reports nothing, so the test looks for the file
  // at the place the key would have led to.
  cache.write(QStringLiteral("../escape"), "x");
  QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("../escape"))));
  cache.write(QStringLiteral("a"), QByteArray(400, 'a'));
  cache.write(QStringLiteral("b"), QByteArray(400, 'b'));
  QCOMPARE(cache.read(QStringLiteral("a")).value(), QByteArray(400, 'a'));
  QCOMPARE(cache.currentSizeBytes(), 800);
  // Over the limit: the files used longest ago go first.
  {
    QFile used(dir.filePath("b"));  // a file's times are set through an open file
    QVERIFY(used.open(QIODevice::ReadOnly));
    // Sets "b" back by 100 seconds. The writes and the read above happen within moments of each
    // other, too close for file times to give a dependable order.
    QVERIFY(used.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-100), QFileDevice::FileModificationTime));
  }
  // The total would be 1200. Removing "b" brings it to 800, so "a" can stay although it was
  // written first.
  cache.write(QStringLiteral("c"), QByteArray(400, 'c'));
  QVERIFY(!cache.read(QStringLiteral("b")));
  QVERIFY(cache.read(QStringLiteral("a")));
  QVERIFY(cache.read(QStringLiteral("c")));
  QVERIFY(cache.currentSizeBytes() <= 1000);
  // A new cache over the folder (a restart) finds what is there.
  ImageDiskCache reopened(dir.path(), 1000);
  // The 800 bytes are "a" and "c", counted from the files, since this object has written nothing
  // itself.
  QCOMPARE(reopened.currentSizeBytes(), 800);
  reopened.clear();
  QVERIFY(!reopened.read(QStringLiteral("a")));
  QCOMPARE(reopened.currentSizeBytes(), 0);
}

void TestMediaLogic::gridExtents_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<LibraryDensity>("density");
  QTest::addColumn<double>("extent");
  QTest::addColumn<double>("withPadding");
  // The two results follow different rules. The plain extent steps from 200 to 240 just above a
  // width of 1200. The padded one takes 16 off the width and divides by 6 on both sides of that
  // step: 1185 / 6 is 197.5 and 1184 / 6 is about 197.3.
  QTest::newRow("1201 normal") << 1201.0 << LibraryDensity::normal << 240.0 << (1201.0 - 16) / 6;
  QTest::newRow("1200 normal") << 1200.0 << LibraryDensity::normal << 200.0 << (1200.0 - 16) / 6;
  // The same at 600: the plain extent steps from 170 to 200, while the padded one divides by 4 on
  // both sides.
  QTest::newRow("600 normal") << 600.0 << LibraryDensity::normal << 170.0 << (600.0 - 16) / 4;
  QTest::newRow("601 normal") << 601.0 << LibraryDensity::normal << 200.0 << (601.0 - 16) / 4;
  // 1936 - 16 is 1920, and a sixth of that is 320. The cap of 260 in the last row belongs to the
  // normal density and does not apply here.
  QTest::newRow("1936 comfortable") << 1936.0 << LibraryDensity::comfortable << 280.0 << 320.0;
  // 899 - 16 is 883, and a fifth of that is 176.6.
  QTest::newRow("899 compact") << 899.0 << LibraryDensity::compact << 170.0 << 176.6;
  QTest::newRow("500 comfortable") << 500.0 << LibraryDensity::comfortable << 200.0 << 242.0;
  QTest::newRow("500 compact") << 500.0 << LibraryDensity::compact << 140.0 << 484.0 / 3;
  // The divisor need not be whole: 1264 / 7.5 is about 168.5.
  QTest::newRow("1280 compact") << 1280.0 << LibraryDensity::compact << 200.0 << 1264.0 / 7.5;
  // Dividing 1984 by 7.5 as in the row above would give about 264.5, so the cap of 200 decides.
  QTest::newRow("2000 compact capped") << 2000.0 << LibraryDensity::compact << 200.0 << 200.0;
  // 1904 / 6 would be about 317, so the cap of 260 decides.
  QTest::newRow("1920 normal capped") << 1920.0 << LibraryDensity::normal << 240.0 << 260.0;
}

void TestMediaLogic::gridExtents() {
  QFETCH(double, width);
  QFETCH(LibraryDensity, density);
  QFETCH(double, extent);
  QFETCH(double, withPadding);
  QCOMPARE(GridSizeCalculator::getMaxCrossAxisExtent(width, density), extent);
  // qFuzzyCompare is relative to the size of the values and does not work against 0, so a row that
  // expects 0 would need another check.
  QVERIFY(qFuzzyCompare(GridSizeCalculator::getMaxCrossAxisExtentWithPadding(width, density), withPadding));
}

void TestMediaLogic::columnsAndDelegate() {
  // The count is width / extent rounded up: 1000 / 200 is exactly 5, and a single pixel more makes
  // it 6.
  QCOMPARE(GridSizeCalculator::getColumnCount(1000, 200), 5);
  QCOMPARE(GridSizeCalculator::getColumnCount(1001, 200), 6);
  QCOMPARE(GridSizeCalculator::getColumnCount(10, 200), 1);
  // 100000 / 200 would be 500 columns, so the upper bound of 100 applies. The lower bound is 1,
  // which also covers a width or an extent of 0 without dividing by it.
  QCOMPARE(GridSizeCalculator::getColumnCount(100000, 200), 100);
  QCOMPARE(GridSizeCalculator::getColumnCount(0, 200), 1);
  QCOMPARE(GridSizeCalculator::getColumnCount(1000, 0), 1);
  // A 1280-wide window: 1264 usable at each density.
  QCOMPARE(GridSizeCalculator::getColumnCount(1264, 200), 7);
  // 1264 / 200 is 6.3, 1264 / 240 is 5.3 and 1264 / 280 is 4.5. Rounded up, they give 7, 6 and 5.
  QCOMPARE(GridSizeCalculator::getColumnCount(1264, 240), 6);
  QCOMPARE(GridSizeCalculator::getColumnCount(1264, 280), 5);
  const MediaGridLayout wide = GridSizeCalculator::createDelegate(1000, LibraryDensity::normal, false, true);
  // The last argument asks for wide tiles. 360 is 1.8 times the extent of 200 that the table above
  // has for normal density at 601 and at 1200.
  QCOMPARE(wide.maxTileWidth, 360.0);
  QCOMPARE(wide.aspectRatio, 1.4);
  const MediaGridLayout tall = GridSizeCalculator::createDelegate(1936, LibraryDensity::comfortable, true, false);
  // 320 is the padded extent from the table above, where the plain one is 280, so the third
  // argument selects the padded rule.
  QCOMPARE(tall.maxTileWidth, 320.0);
  QVERIFY(qFuzzyCompare(tall.aspectRatio, 0.6060606060606061));
}

void TestMediaLogic::hubRowSizes_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<LibraryDensity>("density");
  QTest::addColumn<bool>("wide");
  QTest::addColumn<double>("card");
  QTest::addColumn<double>("artwork");
  QTest::addColumn<double>("row");
  // The artwork is the card width less 16, at 2:3: (200 - 16) * 1.5 is 276. The row adds 66 below
  // it, which makes 342. The other poster rows follow the same sums.
  QTest::newRow("1400 normal posters") << 1400.0 << LibraryDensity::normal << false << 200.0 << 276.0 << 342.0;
  // A wide card is 1.5 times the poster card, 300 instead of 200, and its artwork has a 16:9
  // shape: (300 - 16) * 9 / 16 is 159.75.
  QTest::newRow("1400 normal episodes") << 1400.0 << LibraryDensity::normal << true << 300.0 << 159.75 << 225.75;
  QTest::newRow("compact below 900") << 899.0 << LibraryDensity::compact << false << 136.0 << 180.0 << 246.0;
  QTest::newRow("1600 comfortable") << 1600.0 << LibraryDensity::comfortable << false << 253.0 << 355.5 << 421.5;
  QTest::newRow("900 normal") << 900.0 << LibraryDensity::normal << false << 190.0 << 261.0 << 327.0;
}

void TestMediaLogic::hubRowSizes() {
  QFETCH(double, width);
  QFETCH(LibraryDensity, density);
  QFETCH(bool, wide);
  QFETCH(double, card);
  QFETCH(double, artwork);
  QFETCH(double, row);
  const HubRowLayout layout = GridSizeCalculator::hubRowLayout(width, density, wide);
  QVERIFY(qFuzzyCompare(layout.cardWidth, card));
  QVERIFY(qFuzzyCompare(layout.artworkHeight, artwork));
  QVERIFY(qFuzzyCompare(layout.rowHeight, row));
  // Each card takes 4 more than its width along the row. A card of 200 therefore gives the 204
  // used in the scroll checks below.
  QVERIFY(qFuzzyCompare(layout.itemExtent, card + 4));
  // Card 7 of a row in a 1000-wide viewport scrolls to the middle, held within the list.
  QCOMPARE(GridSizeCalculator::hubScrollTarget(7, 204, 1000, 5000), 1042.0);
  // Centring the first card would need a negative offset, so it is held at 0. Card 19 would need
  // 3490, so it is held at the list's end, 3100. Card 7 needs no limit: 7 * 204 + 102 - 500, and
  // 12 more, is 1042.
  QCOMPARE(GridSizeCalculator::hubScrollTarget(0, 204, 1000, 5000), 0.0);
  QCOMPARE(GridSizeCalculator::hubScrollTarget(19, 204, 1000, 3100), 3100.0);
}

void TestMediaLogic::formatBadges_data() {
  QTest::addColumn<PlexFileInfo>("info");
  QTest::addColumn<QString>("edition");
  QTest::addColumn<QList<FormatBadgeType>>("expected");
  using T = FormatBadgeType;
  // The expected lists are in display order: resolution, dynamic range, audio format, channels,
  // captions, edition. With Atmos there is no separate 7.1 badge, although the file has 8
  // channels.
  PlexFileInfo uhd;
  uhd.width = 3840;
  uhd.isDolbyVision = true;
  uhd.audioCodec = QStringLiteral("truehd");
  uhd.audioDisplayTitle = QStringLiteral("English (TrueHD Atmos 7.1)");
  uhd.audioChannels = 8;
  uhd.hasClosedCaptions = true;
  QTest::newRow("4K DV Atmos CC director's cut")
      << uhd << "Director's Cut" << QList<T>{T::ultraHD, T::dolbyVision, T::dolbyAtmos, T::cc, T::edition};
  PlexFileInfo hd;
  hd.width = 1920;
  // This colour space and the transfer function in the next line together make the HDR10 badge. No
  // flag for it is set.
  hd.colorSpace = QStringLiteral("bt2020nc");
  hd.colorTrc = QStringLiteral("smpte2084");
  hd.audioCodec = QStringLiteral("eac3");
  hd.audioChannels = 6;
  QTest::newRow("1080p HDR10 E-AC-3 5.1") << hd << "" << QList<T>{T::fullHD, T::hdr10, T::dolbyDigitalPlus, T::surround51};
  // Edition names are matched with their case: "Director's Cut" gives a badge in the first row,
  // and the lower-case form gives none here.
  QTest::newRow("no resolution, edition in other case") << PlexFileInfo{} << "director's cut" << QList<T>{};
  // Copies the HDR10 file, so the width of 1920 and the HDR colour fields remain. The list must
  // still show Dolby Vision alone for the dynamic range.
  PlexFileInfo dvPlus = hd;
  dvPlus.isDolbyVision = true;
  // Says 4K and HDR10+, yet the badges are 1080p and Dolby Vision: the width and the flag outrank
  // the title.
  dvPlus.videoDisplayTitle = QStringLiteral("4K HDR10+");
  // "dca" with the profile "ma" in the next line gives DTS-HD. Unlike Atmos, it leaves the 7.1
  // badge in place.
  dvPlus.audioCodec = QStringLiteral("dca");
  dvPlus.audioProfile = QStringLiteral("ma");
  dvPlus.audioChannels = 8;
  QTest::newRow("DV beats HDR10+, DTS-HD 7.1") << dvPlus << "IMAX Enhanced"
                                             << QList<T>{T::fullHD, T::dolbyVision, T::dtsHD, T::surround71, T::edition};
  PlexFileInfo sd;
  // With no width set, the resolution comes from this text. No channel count is set either, so no
  // surround badge is expected, and an unknown edition name adds none.
  sd.videoResolution = QStringLiteral("480");
  sd.colorTrc = QStringLiteral("arib-std-b67");
  sd.audioCodec = QStringLiteral("ac3");
  QTest::newRow("SD HLG AC-3") << sd << "Unknown Cut" << QList<T>{T::sd, T::hlg, T::dolbyDigital};
}

void TestMediaLogic::formatBadges() {
  QFETCH(PlexFileInfo, info);
  QFETCH(QString, edition);
  QFETCH(QList<FormatBadgeType>, expected);
  QList<FormatBadgeType> types;
  // The table writes "no edition" as an empty string, while the function takes an empty optional
  // for it.
  const auto badges = getFormatBadges(info, edition.isEmpty() ? std::nullopt : std::optional<QString>(edition));
  for (const auto& badge : badges) types << badge.type;
  // Compares the order as well as the contents, since the badges are drawn as listed.
  QCOMPARE(types, expected);
  // In each row that expects an edition badge it comes last, so looking at the last badge is
  // enough.
  if (!badges.isEmpty() && badges.last().type == FormatBadgeType::edition) {
    QCOMPARE(badges.last().assetName, editionAssetName(edition));
    QVERIFY(badges.last().assetName.has_value());
  }
}

void TestMediaLogic::badgeContent() {
  // Every picture a badge can name is packaged and draws.
  QList<FormatBadgeEntry> entries;
  // Walks the enum by number, which relies on edition being its last value. A type added after it
  // would not be covered here.
  for (int i = 0; i <= int(FormatBadgeType::edition); ++i) entries.append({FormatBadgeType(i), std::nullopt});
  for (const char* title : {"Anniversary Edition", "Collector's Edition", "Director's Cut", "Extended Cut",
                            "Extended Edition", "Final Cut", "IMAX", "IMAX Enhanced", "Black and White", "Open Matte",
                            "Remastered", "Restored", "Signature Edition", "Special Edition", "Theatrical Cut",
                            "Theatrical", "Ultimate Edition", "Uncut", "Unrated Edition"})
    entries.append({FormatBadgeType::edition, editionAssetName(QString::fromUtf8(title))});
  for (const auto& entry : entries) {
    const FormatBadgeContent content = formatBadgeContent(entry);
    // Badges shown as text, such as "7.1", and empty pills name no picture, so there is nothing to
    // load.
    if (content.picture.isEmpty()) continue;
    // QImage opens resources by the ":/" form and does not understand the "qrc:" URLs that QML
    // uses.
    const QImage picture(content.picture.mid(3));  // "qrc:/..." -> ":/..."
    QVERIFY2(!picture.isNull(), qPrintable(content.picture));
  }
  QCOMPARE(formatBadgeContent({FormatBadgeType::surround71, std::nullopt}).text, QStringLiteral("7.1"));
  QVERIFY(formatBadgeContent({FormatBadgeType::dolbyVision, std::nullopt}).tinted);
  QVERIFY(!formatBadgeContent({FormatBadgeType::ultraHD, std::nullopt}).tinted);
  // An edition badge without an asset is an empty pill.
  const FormatBadgeContent empty = formatBadgeContent({FormatBadgeType::edition, std::nullopt});
  QVERIFY(empty.picture.isEmpty() && empty.text.isEmpty());
}

void TestMediaLogic::alphaJump() {
  // Buckets become ranges of indexes: "#" is 0 to 2, "A" is 3 to 12 and "C" is 13 to 17. The
  // lower-case "a" counts as "A". "B" is empty, and "É" is outside the 27 letters, so its 2 items
  // are left out of the total: 18, not 20.
  const AlphaJumpHelper helper({{"#", 3}, {"a", 10}, {"B", 0}, {"C", 5}, {QStringLiteral("É"), 2}});
  QVERIFY(helper.isAvailable("#") && helper.isAvailable("A") && helper.isAvailable("C"));
  QVERIFY(!helper.isAvailable("B") && !helper.isAvailable(QStringLiteral("É")));
  QCOMPARE(helper.startIndex("#"), 0);
  QCOMPARE(helper.startIndex("A"), 3);
  QCOMPARE(helper.startIndex("C"), 13);
  // A letter without items has no start index at all, which differs from starting at 0.
  // fractionForLetter(), in contrast, answers 0.0 for it.
  QVERIFY(!helper.startIndex("B"));
  QCOMPARE(helper.totalCount(), 18);
  QCOMPARE(helper.currentLetter(12), QStringLiteral("A"));
  QCOMPARE(helper.currentLetter(13), QStringLiteral("C"));
  QCOMPARE(helper.currentLetter(0), QStringLiteral("#"));
  QCOMPARE(helper.fractionForLetter("C"), 13.0 / 18);
  QCOMPARE(helper.fractionForLetter("B"), 0.0);
  // The fraction is multiplied by the total and rounded, then held to the valid indexes: 1.0 gives
  // 18, which is held at 17, and a negative fraction gives 0.
  QCOMPARE(helper.letterAtFraction(1.0), QStringLiteral("C"));  // index 17
  QCOMPARE(helper.letterAtFraction(-2.0), QStringLiteral("#"));
  QCOMPARE(helper.letterAtFraction(0.2), QStringLiteral("A"));  // round(3.6) = 4
  // A later bucket of the same letter replaces the earlier one.
  QCOMPARE(AlphaJumpHelper({{"a", 1}, {"A", 4}, {"b", 2}}).startIndex("B"), 4);
  // With no buckets the total is 0, so the fractions must not divide by it. Each question about a
  // letter falls back to "#".
  const AlphaJumpHelper empty(QList<PlexFirstCharacter>{});
  QCOMPARE(empty.fractionForLetter("A"), 0.0);
  QCOMPARE(empty.letterAtFraction(0.7), QStringLiteral("#"));
  QCOMPARE(empty.currentLetter(5), QStringLiteral("#"));
  QCOMPARE(AlphaJumpHelper::letters().size(), 27);
  // Without letters before it, an index is under "#" even when "#" has no items.
  QCOMPARE(AlphaJumpHelper({{"M", 4}}).currentLetter(0), QStringLiteral("M"));
}

void TestMediaLogic::collapsibleCutPoints() {
  QFont font(QStringLiteral("DejaVu Sans"));
  // A size in pixels keeps the measured widths independent of the screen's resolution.
  font.setPixelSize(14);
  const QString fits = QStringLiteral("A short summary.");
  QCOMPARE(CollapsibleTextLayout::collapse(fits, font, 400, 2).exceeded, false);
  QCOMPARE(CollapsibleTextLayout::collapse(fits, font, 400, 2).text, fits);
  // Long enough to overflow each line limit below at a width of 300. Trimmed, so that a trailing
  // space in the result could only come from the cut.
  const QString words = QStringLiteral("word ").repeated(60).trimmed();
  for (int lines : {1, 3, 4}) {
    const CollapsedText cut = CollapsibleTextLayout::collapse(words, font, 300, lines);
    QVERIFY(cut.exceeded);
    QVERIFY(!cut.text.endsWith(u' '));
    // The cut text fits the allowed lines with room for the badge on the last one.
    QTextLayout check(cut.text, font);
    // Lays the cut text out again with the same font and width, so the line count is measured and
    // not taken from the code under test. When the loop ends, lastWidth belongs to the last line.
    check.beginLayout();
    int count = 0;
    qreal lastWidth = 0;
    // createLine() returns an invalid line once the text is used up. Each line needs its width set
    // before the next one is made, since that decides where the next begins.
    for (QTextLine line = check.createLine(); line.isValid(); line = check.createLine()) {
      line.setLineWidth(300);
      ++count;
      lastWidth = line.naturalTextWidth();
    }
    check.endLayout();
    QCOMPARE(count, lines);
    // The extra pixel allows for rounding in the text widths.
    QVERIFY2(lastWidth <= 300 - CollapsibleTextLayout::kBadgeRoom + 1, qPrintable(QString::number(lastWidth)));
    // Guards the other side: a cut far too early would also fit. At most about one word may be
    // missing from the last line, and 60 pixels allow for that.
    QVERIFY(lastWidth >= 300 - CollapsibleTextLayout::kBadgeRoom - 60);
  }
  // The cut falls between words, never inside one; a text without spaces (Chinese) is cut
  // between characters.
  const QString longWords = QStringLiteral("Interstate crossing abandoned highways ").repeated(20).trimmed();
  // Several widths make the cut fall at different points in words of different lengths.
  for (int width : {200, 260, 300, 333}) {
    const CollapsedText cut = CollapsibleTextLayout::collapse(longWords, font, width, 3);
    // Has to come before the next check: an uncut text would be as long as longWords, and at()
    // would then read past its end.
    QVERIFY(cut.exceeded);
    // The result must be an unchanged beginning of the text, and the next character in the text
    // must be a space, so the last word is whole.
    QVERIFY2(longWords.startsWith(cut.text) && longWords.at(cut.text.size()) == u' ', qPrintable(cut.text));
  }
  const QString han = QString(u'\u5267').repeated(400);
  const CollapsedText hanCut = CollapsibleTextLayout::collapse(han, font, 300, 2);
  QVERIFY(hanCut.exceeded);
  // Cutting only at spaces would find no place in this text and leave almost nothing, so a length
  // above 10 shows that the fallback works.
  QVERIFY(hanCut.text.size() > 10);
  // A wider box holds the same text in fewer lines: no cut.
  QVERIFY(!CollapsibleTextLayout::collapse(words, font, 4000, 3).exceeded);
  QVERIFY(!CollapsibleTextLayout::collapse(QString(), font, 300, 2).exceeded);
}

void TestMediaLogic::cardLabelsAndMarks() {
  PlexMetadata episode = item("episode", "Pilot");
  episode.grandparentTitle = QStringLiteral("The Show");
  episode.parentIndex = 2;
  episode.index = 5;
  episode.duration = 2400000;
  episode.viewOffset = 600000;
  // The label names the show and not the episode's own title. The offset is a quarter of the
  // duration: 600000 / 2400000 is 25 percent.
  QCOMPARE(MediaCardData::semanticLabel(episode), QStringLiteral("The Show, S2 E5, 25 percent watched"));
  QVariantMap card = MediaCardData::build(episode, {}, false);
  QCOMPARE(card["progress"].toDouble(), 0.25);
  QCOMPARE(card["progressLabel"].toString(), QStringLiteral("Watched 25 percent"));
  QCOMPARE(card["watched"].toBool(), false);

  PlexMetadata show = item("show", "Series");
  show.leafCount = 10;
  show.viewedLeafCount = 4;
  card = MediaCardData::build(show, {}, false);
  // Unwatched is leafCount less viewedLeafCount: 10 - 4 is 6.
  QCOMPARE(card["unwatchedCount"].toInt(), 6);
  QCOMPARE(card["watched"].toBool(), false);
  MediaCardSettings countOff;
  countOff.showUnwatchedCount = false;
  // -1 means that no count is drawn, either because the setting is off or, as below, because
  // everything is watched.
  QCOMPARE(MediaCardData::build(show, countOff, false)["unwatchedCount"].toInt(), -1);
  show.viewedLeafCount = 10;
  card = MediaCardData::build(show, {}, false);
  QCOMPARE(card["watched"].toBool(), true);
  QCOMPARE(card["unwatchedCount"].toInt(), -1);
  QCOMPARE(MediaCardData::semanticLabel(show), QStringLiteral("Series, TV show, watched"));

  PlexMetadata season = item("season", "Season 1");
  season.parentTitle = QStringLiteral("Series");
  season.parentIndex = 1;
  season.leafCount = 8;
  season.viewedLeafCount = 3;
  card = MediaCardData::build(season, {}, false);
  // A season reports both its share watched, 3 of 8, and the 5 left. Its label still says
  // "unwatched", since only a complete season counts as watched.
  QCOMPARE(card["seasonProgress"].toDouble(), 3.0 / 8);
  QCOMPARE(card["unwatchedCount"].toInt(), 5);
  QCOMPARE(MediaCardData::semanticLabel(season), QStringLiteral("Series, Season 1, unwatched"));

  PlexMetadata movie = item("movie", "Film");
  movie.viewOffset = 1000;
  // A duration of 0 allows no percentage. The card gets -1 for no progress bar, and the label
  // falls back to "unwatched" in spite of the offset.
  movie.duration = 0;
  QCOMPARE(MediaCardData::semanticLabel(movie), QStringLiteral("Film, movie, unwatched"));
  QCOMPARE(MediaCardData::build(movie, {}, false)["progress"].toDouble(), -1.0);
  // A view count alone makes a film watched, even with an offset still stored.
  movie.viewCount = 1;
  QCOMPARE(MediaCardData::semanticLabel(movie), QStringLiteral("Film, movie, watched"));

  PlexPlaylist playlist;
  playlist.title = QStringLiteral("Favourites");
  playlist.leafCount = 12;
  QCOMPARE(MediaCardData::semanticLabel(playlist), QStringLiteral("Favourites, Playlist, 12 items"));
  // When a playlist has both pictures, the composite is used and not the thumb.
  playlist.composite = QStringLiteral("/playlists/5/composite/1");
  playlist.thumb = QStringLiteral("/t");
  card = MediaCardData::build(playlist, {}, false);
  QCOMPARE(card["posterPath"].toString(), *playlist.composite);
  QCOMPARE(card["fallbackIcon"].toInt(), MediaCardData::kPlaylistPlayIcon);
}

void TestMediaLogic::cardDetailLines() {
  PlexMetadata collection = item("collection", "Heroes");
  collection.childCount = 7;
  QCOMPARE(MediaCardData::gridDetailLine(collection), QStringLiteral("7 items"));
  QCOMPARE(MediaCardData::listDetailLine(collection), QStringLiteral("7 items"));
  PlexMetadata movie = item("movie", "Film");
  movie.year = 1999;
  // The country prefix is dropped for display: "de/16" is shown as "16".
  movie.contentRating = QStringLiteral("de/16");
  movie.rating = 7.24;
  movie.studio = QStringLiteral("Studio");
  // Durations are in milliseconds: 5400000 is 90 minutes, shown as "1h 30min". The rating of 7.24
  // is shown with one decimal.
  movie.duration = 5400000;
  QCOMPARE(MediaCardData::gridDetailLine(movie), QStringLiteral("1999"));
  QCOMPARE(MediaCardData::listDetailLine(movie),
           QStringLiteral("16 • 1999 • 1h 30min • 7.2★ • Studio"));
  // Blank texts from the server leave no empty place between the bullets.
  PlexMetadata blanks = movie;
  // A single space and a double one, so a check for empty strings alone would not be enough. Both
  // parts go together with their bullets.
  blanks.contentRating = QStringLiteral(" ");
  blanks.studio = QStringLiteral("  ");
  QCOMPARE(MediaCardData::listDetailLine(blanks), QStringLiteral("1999 • 1h 30min • 7.2★"));
  QVERIFY(!MediaCardData::listSubtitle(movie));
  PlexMetadata episode = item("episode", "Pilot");
  episode.grandparentTitle = QStringLiteral("The Show");
  episode.parentTitle = QStringLiteral("Season 1");
  QCOMPARE(MediaCardData::gridDetailLine(episode), QStringLiteral("Pilot"));
  // Without season and episode numbers the subtitle falls back to the title. Once both are set,
  // "S1 E3" takes its place.
  QCOMPARE(MediaCardData::listSubtitle(episode), QStringLiteral("Pilot"));
  episode.parentIndex = 1;
  episode.index = 3;
  QCOMPARE(MediaCardData::listSubtitle(episode), QStringLiteral("S1 E3"));
  PlexPlaylist playlist;
  playlist.title = QStringLiteral("Mix");
  playlist.smart = true;
  // A count of 0 is left out rather than shown as "0 items". The grid line is then empty and the
  // list line keeps only the kind of playlist.
  playlist.leafCount = 0;
  QCOMPARE(MediaCardData::gridDetailLine(playlist), QString());
  QCOMPARE(MediaCardData::listDetailLine(playlist), QStringLiteral("Smart Playlist"));
}

void TestMediaLogic::sharedTitlesNameTheirServers() {
  // Search results of two servers: the title both hold names each card's server, a title of
  // one server does not; lists that do not merge servers never name them.
  PlexMetadata a = item("movie", "Film").withServer(QStringLiteral("srvA"), QStringLiteral("Attic"));
  // Both films have the same title and year, so the server's name is all that can tell their cards
  // apart.
  a.year = 1999;
  PlexMetadata b = item("movie", "Film").withServer(QStringLiteral("srvB"), QStringLiteral("Basement"));
  b.year = 1999;
  const PlexMetadata only = item("movie", "Other").withServer(QStringLiteral("srvA"), QStringLiteral("Attic"));
  MediaItemModel model;
  model.setMetadata({a, b, only});
  QCOMPARE(model.card(0).value("detailLine").toString(), QStringLiteral("1999"));
  // Takes effect on the items already in the model: they are not set again, yet the next card()
  // call names the servers.
  model.setNamesServersOfSharedTitles(true);
  QCOMPARE(model.card(0).value("detailLine").toString(), QStringLiteral("1999 • Attic"));
  QCOMPARE(model.card(1).value("detailLine").toString(), QStringLiteral("1999 • Basement"));
  QVERIFY(model.card(1).value("listDetailLine").toString().endsWith(QStringLiteral(" • Basement")));
  QVERIFY(!model.card(2).value("detailLine").toString().contains(QStringLiteral("Attic")));
}

void TestMediaLogic::fillKeepsTheRowsHeld_data() {
  // "held" is the number of rows before the fill and "given" the number after it.
  QTest::addColumn<int>("held");
  QTest::addColumn<int>("given");
  QTest::newRow("as many") << 3 << 3;
  QTest::newRow("more: the rest added") << 2 << 5;
  QTest::newRow("fewer: the rest removed") << 5 << 2;
  QTest::newRow("none held: a reset") << 0 << 3;
  QTest::newRow("none given: a reset") << 3 << 0;
}

void TestMediaLogic::fillKeepsTheRowsHeld() {
  // The rows held take the new items in place (their delegates stay); only the difference is
  // added or removed, and nothing is reset unless one side is empty.
  QFETCH(int, held);
  QFETCH(int, given);
  // The prefix marks which fill a title came from, so a row left with old data would show up.
  const auto films = [](int count, const char* prefix) {
    QList<PlexMetadata> list;
    for (int i = 0; i < count; ++i) list.append(item("movie", (QByteArray(prefix) + QByteArray::number(i)).constData()));
    return list;
  };
  MediaItemModel model;
  model.setMetadata(films(held, "Old "));
  // The spies are attached after the first fill, so its own signals are not counted.
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset), changed(&model, &QAbstractItemModel::dataChanged),
      inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved);
  model.fillPacked(MediaItemModel::packMetadata(films(given, "New ")));
  QCOMPARE(model.count(), given);
  for (int i = 0; i < given; ++i) QCOMPARE(model.card(i).value("title").toString(), QStringLiteral("New %1").arg(i));
  // The rows on both sides of the change. With 2 held and 5 given, rows 0 and 1 are updated by one
  // dataChanged and the other three come in one insertion. With 5 held and 2 given, the same two
  // are updated and three go in one removal.
  const int kept = std::min(held, given);
  QCOMPARE(reset.size(), kept == 0 ? 1 : 0);
  QCOMPARE(changed.size(), kept > 0 ? 1 : 0);
  // Argument 1 of dataChanged is the last index changed. The signal must cover the kept rows and
  // no more, since added rows are announced by rowsInserted.
  if (kept > 0) QCOMPARE(changed.first().at(1).toModelIndex().row(), kept - 1);
  QCOMPARE(inserted.size(), kept > 0 && given > held ? 1 : 0);
  QCOMPARE(removed.size(), kept > 0 && given < held ? 1 : 0);
}

void TestMediaLogic::listPosterAndBlur() {
  MediaCardSettings settings;
  settings.libraryDensity = LibraryDensity::comfortable;
  settings.episodePosterMode = EpisodePosterMode::episodeThumbnail;
  PlexMetadata episode = item("episode", "Pilot");
  episode.thumb = QStringLiteral("/still");
  // An episode still is 16:9 and a film poster 2:3, so at one density the two have different
  // widths and heights.
  QCOMPARE(MediaCardData::listPosterSize(episode, settings), QSizeF(192, 108));
  QCOMPARE(MediaCardData::listPosterSize(item("movie", "Film"), settings), QSizeF(120, 180));
  // Spoilers: an unwatched episode less than half watched, with the setting on, in the
  // episode-still mode.
  QVERIFY(!MediaCardData::blursArtwork(episode, settings));
  settings.hideSpoilers = true;
  QVERIFY(MediaCardData::blursArtwork(episode, settings));
  episode.summary = QStringLiteral("What happens");
  // Hiding spoilers also empties the summary, which could tell as much as the picture.
  QCOMPARE(MediaCardData::build(episode, settings, false)["summary"].toString(), QString());
  // A series poster gives nothing away and is not blurred, but the summary stays hidden: the two
  // follow separate rules.
  settings.episodePosterMode = EpisodePosterMode::seriesPoster;
  QVERIFY(!MediaCardData::blursArtwork(episode, settings));
  QCOMPARE(MediaCardData::build(episode, settings, false)["summary"].toString(), QString());
  settings.episodePosterMode = EpisodePosterMode::episodeThumbnail;
  // 60 of 100 is past the halfway point, so the picture is shown again although the episode is not
  // finished.
  episode.viewOffset = 60;
  episode.duration = 100;
  QVERIFY(!MediaCardData::blursArtwork(episode, settings));
  QVERIFY(!MediaCardData::blursArtwork(item("movie", "Film"), settings));
  const QVariantMap wide = MediaCardData::build(episode, settings, false);
  QCOMPARE(wide["imageType"].toString(), QStringLiteral("thumb"));
  QCOMPARE(wide["fallbackIcon"].toInt(), MediaCardData::kVideoLibraryIcon);
}

void TestMediaLogic::clearCacheEmptiesCaches() {
  QTemporaryDir dir;
  // Points the loader at a temporary folder, so clearing does not touch artwork kept elsewhere.
  ImageLoader::instance().setDiskCacheFolder(dir.filePath(QStringLiteral("artwork")));
  // Every cache gets an entry first, or finding them empty afterwards would prove nothing.
  ImageLoader::instance().diskCache().write(QStringLiteral("plex_optimized_120x180_1"), encoded({10, 10}));
  ImageCache::instance().put(QStringLiteral("k"), QImage(4, 4, QImage::Format_RGB32));
  AppDatabase database(dir.path(), dir.path());
  PlexApiCache::initialize(database);
  const nlohmann::json answer = {{"MediaContainer", {{"size", 0}}}};
  QVERIFY(wait(PlexApiCache::instance().put("srv", "/library/metadata/1", answer)));
  QVERIFY(wait(PlexApiCache::instance().put("srv", "/library/metadata/2", answer)));
  // Pins by rating key: "1" covers "/library/metadata/1" and leaves entry 2 free to go.
  PlexApiCache::instance().pinForOffline("srv", "1");
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->clearCache());
  QCOMPARE(ImageCache::instance().currentSize(), 0);
  QCOMPARE(ImageLoader::instance().diskCache().currentSizeBytes(), 0);
  QVERIFY(!wait(PlexApiCache::instance().get("srv", "/library/metadata/2")));
  // Downloads keep their metadata.
  QVERIFY(wait(PlexApiCache::instance().get("srv", "/library/metadata/1")));
}

// Every symbol the sources draw (a private-use code point written as 0x.... or \u....) is in
// both packaged icon fonts, which hold only those (scripts/subset-icon-fonts makes them).
void TestMediaLogic::iconFontsHoldEverySymbolDrawn() {
  QSet<uint> points;
  const QRegularExpression pattern(QStringLiteral(R"((?:0x|\\u)([0-9A-Fa-f]{4})\b)"));
  for (const char* folder : {"lib", "host"}) {
    QDirIterator it(QStringLiteral(ORBEL_SOURCE_DIR "/") + QLatin1String(folder),
                    {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.js")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile source(it.next());
      QVERIFY(source.open(QIODevice::ReadOnly));
      // The iterator keeps its own reference to the text, so the temporary string may go after
      // this expression.
      for (auto match = pattern.globalMatch(QString::fromUtf8(source.readAll())); match.hasNext();) {
        const uint point = match.next().captured(1).toUInt(nullptr, 16);
        // The private use area of the basic plane, where icon fonts place their symbols. Other
        // four-digit numbers in the sources, such as 0x0041, are not symbols and are left out.
        if (point >= 0xE000 && point <= 0xF8FF) points.insert(point);
      }
    }
  }
  // A wrong source folder or pattern would find no points, and the font checks would then pass
  // without testing anything.
  QVERIFY(points.size() > 50);
  for (const QString& name : {QStringLiteral("material_symbols_rounded_700"), QStringLiteral("material_symbols_rounded_700_filled")}) {
    QFile file(QStringLiteral(":/orbel/assets/fonts/") + name + QStringLiteral(".ttf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Loaded straight from the file's bytes, so an installed font cannot fill in for a symbol the
    // packaged one lacks.
    const QRawFont font(file.readAll(), 24);
    QVERIFY(font.isValid());
    // Collects all the gaps before failing, so one run names each missing code point in hex.
    QStringList missing;
    for (uint point : points)
      if (!font.supportsCharacter(point)) missing << QString::number(point, 16);
    QVERIFY2(missing.isEmpty(), qPrintable(name + QStringLiteral(" lacks ") + missing.join(QLatin1Char(' '))));
  }
}

// Written out instead of QTEST_MAIN because the response cache has to be open before the first
// test. QGuiApplication comes first, since fonts need it.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Server clients answer from the response cache when their server cannot.
  QTemporaryDir folder;
  // Declared after its folder, so it is destroyed before the folder is removed.
  AppDatabase database(folder.path(), folder.path());
  PlexApiCache::initialize(database);
  TestMediaLogic test;
  // qExec returns 0 only when no test failed, and that becomes the exit code.
  return QTest::qExec(&test, argc, argv);
}

#include "test_media_logic.moc"
