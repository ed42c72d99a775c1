// Artwork URLs: when the plain image URL is used, the requested transcode size, and the
// transcoder URL itself.
#include <QQuickItem>
#include <QTest>
#include <cmath>
#include <limits>

#include "services/plex_client.h"
#include "test_classes.h"
#include "widgets/plex_image_helper.h"

// QVariant must know ImageType before QTest::addColumn and QFETCH can carry it between a data slot
// and its test.
Q_DECLARE_METATYPE(ImageType)

namespace {
// Stands for a layout side without a limit. Scaling it stays infinite, so no usable pixel size can
// come from it.
constexpr double unbounded = std::numeric_limits<double>::infinity();

// The base URL has no trailing slash, because expected URLs join it directly to paths that begin
// with one. The token is taken as given, so a test can pass an empty one or one with query
// characters.
PlexConfig configWithToken(const QString& token) {
  PlexConfig config;
  config.baseUrl = QStringLiteral("http://h:32400");
  config.token = token;
  config.clientIdentifier = QStringLiteral("c");
  return config;
}
}  // namespace

// QTest runs the private slots by name: a slot ending in _data fills a table first, then its
// namesake runs once per row.
class PlexImageHelperTest : public QObject {
  Q_OBJECT

 private slots:
  void dimensions_data() {
    QTest::addColumn<ImageType>("type");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("poster 200x300 @1") << ImageType::poster << 1.0 << 200.0 << 300.0 << QSize(200, 300);
    QTest::newRow("poster 200x300 @2") << ImageType::poster << 2.0 << 200.0 << 300.0 << QSize(400, 600);
    // 320 × 1.5 is 480 and already fits the width step of 40. 180 × 1.5 is 270, which goes up to
    // the next multiple of 60, giving 300.
    QTest::newRow("thumb 320x180 @1.5") << ImageType::thumb << 1.5 << 320.0 << 180.0 << QSize(480, 300);
    QTest::newRow("poster 100x150 @1") << ImageType::poster << 1.0 << 100.0 << 150.0 << QSize(160, 240);
    QTest::newRow("art 1920x1080 @1") << ImageType::art << 1.0 << 1920.0 << 1080.0 << QSize(1920, 1080);
    QTest::newRow("logo 400x120 @1") << ImageType::logo << 1.0 << 400.0 << 120.0 << QSize(400, 240);
    QTest::newRow("poster unbounded") << ImageType::poster << 1.0 << unbounded << unbounded << QSize(320, 480);
    // Only the width is unusable here and becomes 320. The height is 480 by plain rounding, since
    // 450 goes up to the next multiple of 60.
    QTest::newRow("poster not a number") << ImageType::poster << 1.0 << std::nan("") << 450.0 << QSize(320, 480);
  }
  void dimensions() {
    QFETCH(ImageType, type);
    QFETCH(double, ratio);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, expected);
    // Height goes before width. Both are doubles, so swapping them would compile and only show as
    // wrong sizes.
    QCOMPARE(PlexImageHelper::calculateOptimalDimensions(type, ratio, height, width), expected);
  }

  void rounding() {
    QCOMPARE(PlexImageHelper::roundDimensions(200, 300), QSize(200, 300));
    // Sides round up, never to the nearest step: 201 becomes 240 although 200 is closer, and 301
    // becomes 360.
    QCOMPARE(PlexImageHelper::roundDimensions(201, 301), QSize(240, 360));
    QCOMPARE(PlexImageHelper::roundDimensions(10, 10), QSize(160, 240));
    QCOMPARE(PlexImageHelper::roundDimensions(2112, 1188), QSize(1920, 1080));
    // 1e12 does not fit an int, so the upper limit has to apply before the value is converted for
    // QSize.
    QCOMPARE(PlexImageHelper::roundDimensions(1e12, 1e12), QSize(1920, 1080));
    QCOMPARE(PlexImageHelper::getMemCacheDimensions(100, 100), QSize(120, 180));
    QCOMPARE(PlexImageHelper::getMemCacheDimensions(5000, 5000), QSize(1200, 1800));
    // This function takes the height first, unlike roundDimensions: 500 and 400 come out as 400
    // wide and 500 high.
    QCOMPARE(PlexImageHelper::getMemCacheDimensions(500, 400), QSize(400, 500));
  }

  void optimizedUrl_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<ImageType>("type");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("transcode");
    QTest::addColumn<QString>("expected");
    const QString plain = QStringLiteral("http://h:32400/library/metadata/7/thumb/1?X-Plex-Token=tok");
    const QString path = QStringLiteral("/library/metadata/7/thumb/1");
    // The token appears twice: once percent-encoded inside the url parameter, as part of the inner
    // address, and once as a parameter of the transcoder request itself.
    QTest::newRow("transcoded poster")
        << path << ImageType::poster << 400.0 << 600.0 << true
        << "http://h:32400/photo/:/transcode?width=400&height=600&minSize=1&upscale=1"
           "&url=%2Flibrary%2Fmetadata%2F7%2Fthumb%2F1%3FX-Plex-Token%3Dtok&X-Plex-Token=tok";
    QTest::newRow("small poster") << path << ImageType::poster << 100.0 << 150.0 << true << plain;
    // One side is a generous 1000 in this row and the next, so a single small side is enough to
    // get the plain URL.
    QTest::newRow("width 79") << path << ImageType::art << 79.0 << 1000.0 << true << plain;
    QTest::newRow("height 119") << path << ImageType::art << 1000.0 << 119.0 << true << plain;
    QTest::newRow("transcoding off") << path << ImageType::poster << 400.0 << 600.0 << false << plain;
    // This path already has a query, so the token is joined with an ampersand rather than a second
    // question mark.
    QTest::newRow("already transcoded")
        << "/photo/:/transcode?width=1&url=x" << ImageType::poster << 400.0 << 600.0 << true
        << "http://h:32400/photo/:/transcode?width=1&url=x&X-Plex-Token=tok";
    // An absolute address comes back without the server's token, which therefore does not reach
    // another host.
    QTest::newRow("https unchanged") << "https://image.example/p.jpg" << ImageType::poster << 400.0 << 600.0 << true
                                     << "https://image.example/p.jpg";
    QTest::newRow("empty") << "" << ImageType::poster << 400.0 << 600.0 << true << "";
    // Two leading slashes name a host in URL syntax, so the result is empty rather than a joined
    // address.
    QTest::newRow("not on the server") << "//evil.example/p.jpg" << ImageType::poster << 400.0 << 600.0 << true << "";
  }
  void optimizedUrl() {
    QFETCH(QString, path);
    QFETCH(ImageType, type);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, transcode);
    QFETCH(QString, expected);
    PlexClient client(configWithToken("tok"), {}, {}, "srv", "Server");
    QCOMPARE(PlexImageHelper::getOptimizedImageUrl(&client, type, path, 1.0, height, width, transcode), expected);
  }

  void transcodeUrlTokens() {
    PlexClient without(configWithToken(""), {}, {}, "srv", "Server");
    // Without a height the parameter is left out altogether. With an empty token the inner address
    // gets no token query, while the outer parameter stays with an empty value.
    QCOMPARE(PlexImageHelper::buildTranscodeUrl(without, std::nullopt, "/library/metadata/7/thumb/1", 480),
             QStringLiteral("http://h:32400/photo/:/transcode?width=480&minSize=1&upscale=1"
                            "&url=%2Flibrary%2Fmetadata%2F7%2Fthumb%2F1&X-Plex-Token="));
    // A token with query characters cannot add parameters of its own.
    PlexClient odd(configWithToken("a&b=c"), {}, {}, "srv", "Server");
    // The token is encoded once for the outer parameter, a%26b%3Dc, and twice inside url, where
    // each percent sign becomes %25 and gives a%2526b%253Dc.
    const QString url = PlexImageHelper::buildTranscodeUrl(odd, 300, "/p", 200);
    QVERIFY2(url.endsWith(QLatin1String("&url=%2Fp%3FX-Plex-Token%3Da%2526b%253Dc&X-Plex-Token=a%26b%3Dc")),
             qPrintable(url));
    // A null client is allowed and gives an empty URL, even with a valid path and a size large
    // enough to transcode.
    QCOMPARE(PlexImageHelper::getOptimizedImageUrl(nullptr, ImageType::poster, "/p", 1.0, 600, 400),
             QString());
  }

  void devicePixelRatio() {
    // Both a null item and an item that is in no window count as ratio 1.0, so sizes can be worked
    // out before an item is shown.
    QCOMPARE(PlexImageHelper::effectiveDevicePixelRatio(nullptr), 1.0);
    QQuickItem detached;
    QCOMPARE(PlexImageHelper::effectiveDevicePixelRatio(&detached), 1.0);
  }
};

int runPlexImageHelperTests(int argc, char** argv) {
  PlexImageHelperTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_plex_image_helper.moc"
