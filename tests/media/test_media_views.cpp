// The shared media views in a real window against a loopback artwork server: a hub row and the
// adaptive grid load each artwork once, then from memory, then from disk after a restart; the
// disk cache holds no token; requests carry only our User-Agent; addresses that are not the
// server's get no token; the hub row's keys; the alphabet bar and collapsible text; and
// screenshots of rows, grids in each density and cards with their marks, light and dark.
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QQmlComponent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "artwork_server.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "services/plex_client.h"
#include "signin_test_util.h"
#include "utils/image_cache.h"
#include "utils/image_disk_cache.h"
#include "utils/image_loader.h"
#include "utils/image_provider.h"
#include "wait_task.h"
#include "widgets/artwork_source.h"
#include "widgets/media_item_model.h"

using testing_support::FakeHttpServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

namespace {
const QString kToken = QStringLiteral("view-token-7f3a9c");

const QByteArray kHubQml = R"(
import QtQuick
import Orbel
Rectangle {
    id: root
    color: Theme.background
    property MediaItemModel rowModel: null
    property var events: []
    property bool upHandled: false
    HubSection {
        id: hub
        objectName: "hub"
        y: 16
        width: root.width
        hub: ({ key: "/hubs/recent", title: "Recently Added", more: true, serverName: "Living Room" })
        icon: 0xE8B5
        showServerName: true
        model: root.rowModel
        onVerticalNavigation: function(up) { root.events = root.events.concat([up ? "up" : "down"]); return root.upHandled }
        onNavigateUp: function() { root.events = root.events.concat(["navigateUp"]) }
        onNavigateLeft: function() { root.events = root.events.concat(["left"]) }
        onItemActivated: (i) => root.events = root.events.concat(["open " + i])
        onContextMenuRequested: (i) => root.events = root.events.concat(["menu " + i])
    }
}
)";

const QByteArray kGridQml = R"(
import QtQuick
import Orbel
Rectangle {
    id: root
    color: Theme.background
    property MediaItemModel gridModel: null
    AdaptiveMediaGrid {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        model: root.gridModel
        delegate: Item {
            required property var card
            required property int index
            readonly property var context: grid.gridItemContext(index)
            objectName: "cell_" + index
            width: grid.listMode ? grid.width - 16 : grid.cellWidth
            height: grid.listMode ? cardView.implicitHeight + 12 : grid.cellHeight
            MediaCard {
                id: cardView
                x: 4; y: 4
                width: parent.width - 8
                height: parent.height - 8
                card: parent.card
            }
        }
    }
}
)";

QList<PlexMetadata> movies(int count, int firstKey = 1) {
  QList<PlexMetadata> items;
  for (int i = 0; i < count; ++i) {
    PlexMetadata m;
    m.ratingKey = QString::number(firstKey + i);
    m.type = QStringLiteral("movie");
    m.title = QStringLiteral("Movie %1").arg(firstKey + i);
    m.year = 1990 + i;
    m.thumb = QStringLiteral("/library/metadata/%1/thumb/1").arg(firstKey + i);
    m.serverId = QStringLiteral("srv");
    items << m;
  }
  return items;
}

// Cards that show every mark: progress, watched, unwatched count, season bar, spoiler blur.
QList<PlexMetadata> markedItems() {
  QList<PlexMetadata> items = movies(6, 40);
  items[0].viewOffset = 1800000;
  items[0].duration = 5400000;
  items[1].viewCount = 2;
  items[2].type = QStringLiteral("show");
  items[2].leafCount = 10;
  items[2].viewedLeafCount = 4;
  items[3].type = QStringLiteral("season");
  items[3].title = QStringLiteral("Season 2");
  items[3].parentTitle = QStringLiteral("A Show");
  items[3].parentIndex = 2;
  items[3].leafCount = 8;
  items[3].viewedLeafCount = 3;
  items[4].type = QStringLiteral("episode");
  items[4].title = QStringLiteral("The Reveal");
  items[4].grandparentTitle = QStringLiteral("A Show");
  items[4].parentIndex = 2;
  items[4].index = 5;
  items[4].grandparentThumb = items[4].thumb;
  items[5].rating = 8.1;
  return items;
}

// Every item of that name below `root` in the visual tree (delegates have no QObject parent).
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>* found) {
  if (root->objectName() == name) found->append(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, found);
}

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> found;
  collect(root, name, &found);
  return found;
}

QList<QQuickItem*> readyImages(QQuickItem* root, int* pending) {
  QList<QQuickItem*> ready;
  *pending = 0;
  const auto all = itemsNamed(root, QStringLiteral("artworkImage"));
  for (QQuickItem* image : all) {
    if (!image->isVisible() && image->property("source").toString().isEmpty()) continue;
    const int status = image->property("status").toInt();
    if (status == 1) ready << image;
    else if (!image->property("source").toString().isEmpty()) ++*pending;
  }
  return ready;
}

// A window showing `qml` whose engine has the application's image provider.
std::unique_ptr<QQuickView> showWithImages(const QByteArray& qml, QSize size = QSize(1280, 720)) {
  auto view = showView(qml, size);
  if (view) view->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  return view;
}

bool allArtworkLoaded(QQuickItem* root) {
  int pending = 0;
  const auto ready = readyImages(root, &pending);
  if (qEnvironmentVariableIsSet("MEDIA_DEBUG")) qDebug() << "ready" << ready.size() << "pending" << pending;
  return pending == 0 && !ready.isEmpty();
}
}  // namespace

class TestMediaViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void hubRowLoadsEachArtworkOnce();
  void farRowLetsItsCardsGo();
  void gridScrolledFarShowsEachItsOwn();
  void gridInEachDensity();
  void cardMarksLightAndDark();
  void foreignAddressesGetNoToken();
  void downloadedCopyFirst();
  void viewsGoWhileArtworkLoads();
  void textureHoldsThePixels();
  void artworkCornersAreRounded();
  void roundPicturesShowTheirMiddleInACircle();
  void hubRowKeys();
  void alphaJumpBar();
  void collapsibleText();

 private:
  std::unique_ptr<QQuickView> show(const QByteArray& qml, const char* property, MediaItemModel* model,
                                   QSize size = QSize(1280, 720));
  void setDensity(const QString& name);
  QTemporaryDir cacheDir_;
  ArtworkServer artwork_{kToken};
  std::shared_ptr<PlexClient> client_;
  std::unique_ptr<MediaItemModel> model_;
};

void TestMediaViews::initTestCase() {
  QVERIFY(artwork_.start());
  PlexConfig config;
  config.baseUrl = artwork_.baseUrl();
  config.token = kToken;
  config.clientIdentifier = QStringLiteral("c");
  client_ = std::make_shared<PlexClient>(config, PlexClient::EndpointChangedCallback{}, QStringList{},
                                         QStringLiteral("srv"), QStringLiteral("Living Room"));
  ArtworkSource::setClientLookup([this](const std::optional<QString>&) { return client_; });
  QTRY_VERIFY(MainAppState::instance().settingsProvider()->ensureInitialized().isFinished());
}

void TestMediaViews::init() {
  ImageCache::instance().clear();
  ImageLoader::instance().setDiskCacheFolder(cacheDir_.filePath(QStringLiteral("artwork")));
  ImageLoader::instance().diskCache().clear();
  artwork_.clear();
  model_ = std::make_unique<MediaItemModel>();
}

void TestMediaViews::cleanup() {
  setDensity(QStringLiteral("normal"));
  MainAppState::instance().settingsProvider()->setFlag(QStringLiteral("hideSpoilers"), false);
  model_.reset();
}

std::unique_ptr<QQuickView> TestMediaViews::show(const QByteArray& qml, const char* property, MediaItemModel* model,
                                                 QSize size) {
  auto view = showWithImages(qml, size);
  if (view) view->rootObject()->setProperty(property, QVariant::fromValue(model));
  return view;
}

void TestMediaViews::setDensity(const QString& name) {
  MainAppState::instance().settingsProvider()->setLibraryDensityByName(name);
  QTRY_COMPARE(MainAppState::instance().settingsProvider()->libraryDensityName(), name);
}

void TestMediaViews::hubRowLoadsEachArtworkOnce() {
  model_->setMetadata(movies(12));
  auto view = show(kHubQml, "rowModel", model_.get());
  QVERIFY(view);
  setThemeMode(view.get(), QStringLiteral("dark"));
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  saveArtifact(view.get(), QStringLiteral("hub_row_dark"));
  setThemeMode(view.get(), QStringLiteral("light"));
  saveArtifact(view.get(), QStringLiteral("hub_row_light"));

  // One request per key, each with our User-Agent and nothing of the server's.
  const int first = artwork_.requestCount();
  QVERIFY(first >= 6);
  for (int count : artwork_.requestsByTarget()) QCOMPARE(count, 1);
  for (const HttpRequest& request : artwork_.server().requests()) {
    QCOMPARE(request.header("user-agent"), QByteArray(ImageLoader::kUserAgent));
    for (const auto& header : request.headerList) QVERIFY(!header.first.toLower().startsWith("x-plex"));
  }

  // Shown again: from the caches, nothing asked of the server.
  view.reset();
  view = show(kHubQml, "rowModel", model_.get());
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  QCOMPARE(artwork_.requestCount(), first);

  // After a restart (memory gone, the disk cache opened afresh): from disk, nothing asked.
  view.reset();
  ImageCache::instance().clear();
  ImageLoader::instance().setDiskCacheFolder(cacheDir_.filePath(QStringLiteral("artwork")));
  view = show(kHubQml, "rowModel", model_.get());
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  QCOMPARE(artwork_.requestCount(), first);

  // The disk cache: token-free names and contents.
  int files = 0;
  for (QDirIterator it(cacheDir_.filePath(QStringLiteral("artwork")), QDir::Files); it.hasNext();) {
    it.next();
    ++files;
    QVERIFY2(it.fileName().startsWith(QLatin1String("plex_optimized_")), qPrintable(it.fileName()));
    QVERIFY(!it.fileName().contains(kToken));
    QFile file(it.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(kToken.toUtf8()));
  }
  QCOMPARE(files, first);
  // Nor does any image source the views hold.
  for (QQuickItem* image : itemsNamed(view->rootObject(), QStringLiteral("artworkImage")))
    QVERIFY(!image->property("source").toString().contains(kToken));
}

// A row far from the page's view lets its cards (and their artwork) go and, once near again,
// makes them at the place it was scrolled to, their artwork from the caches; a row holding the
// focus keeps its cards.
void TestMediaViews::farRowLetsItsCardsGo() {
  model_->setMetadata(movies(20));
  auto view = show(kHubQml, "rowModel", model_.get());
  QVERIFY(view);
  QQuickItem* hub = findInWindow(view.get(), QStringLiteral("hub"));
  QQuickItem* list = findInWindow(view.get(), QStringLiteral("hubList"));
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  list->setProperty("contentX", 700.0);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  const int asked = artwork_.requestCount();
  // The cards the row holds, shown or kept for reuse.
  const auto cards = [&] {
    int count = 0;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      if (item->objectName().startsWith(QLatin1String("hubCard_"))) ++count;
      for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(list);
    return count;
  };
  QVERIFY(!itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());

  hub->setProperty("nearView", false);
  hub->setProperty("farFromView", true);
  QTRY_COMPARE(cards(), 0);
  QVERIFY(itemsNamed(list, QStringLiteral("artworkImage")).isEmpty());

  hub->setProperty("farFromView", false);
  hub->setProperty("nearView", true);
  QTRY_VERIFY(!itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
  QTRY_COMPARE(list->property("contentX").toDouble(), 700.0);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  QCOMPARE(artwork_.requestCount(), asked);

  // The focused row keeps its cards while far; they go once the focus leaves.
  QMetaObject::invokeMethod(hub, "requestFocusAt", Q_ARG(QVariant, 5));
  QTRY_VERIFY(hub->hasActiveFocus());
  hub->setProperty("nearView", false);
  hub->setProperty("farFromView", true);
  QVERIFY(!itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
  view->rootObject()->forceActiveFocus();
  QTRY_VERIFY(!hub->hasActiveFocus());
  QTRY_VERIFY(itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
}

// The grid gives the cells that scroll out to the items that scroll in: after a scroll far down
// every cell shows its own item's title and artwork, none of an item it showed before.
void TestMediaViews::gridScrolledFarShowsEachItsOwn() {
  model_->setMetadata(movies(600));
  auto view = show(kGridQml, "gridModel", model_.get());
  QVERIFY(view);
  QQuickItem* grid = findInWindow(view.get(), QStringLiteral("adaptiveGrid"));
  QVERIFY(grid);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  for (double y : {1500.0, 9000.0, 30000.0}) {
    grid->setProperty("contentY", y);
    QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
    int checked = 0;
    for (QQuickItem* cell : grid->property("contentItem").value<QQuickItem*>()->childItems()) {
      if (!cell->isVisible() || !cell->objectName().startsWith(QLatin1String("cell_"))) continue;
      const int key = cell->objectName().mid(5).toInt() + 1;
      const QList<QQuickItem*> titles = itemsNamed(cell, QStringLiteral("cardTitle"));
      QCOMPARE(titles.size(), 1);
      QCOMPARE(titles[0]->property("text").toString(), QStringLiteral("Movie %1").arg(key));
      const QString source = itemsNamed(cell, QStringLiteral("artworkImage")).value(0)->property("source").toString();
      const auto request = ArtworkSources::lookup(source.section(u'/', -1));
      QVERIFY2(request && request->url.contains(QStringLiteral("%2Flibrary%2Fmetadata%2F%1%2Fthumb").arg(key)),
               qPrintable(source));
      ++checked;
    }
    QVERIFY(checked >= 12);
  }
  // Each item was asked for once.
  for (int count : artwork_.requestsByTarget()) QCOMPARE(count, 1);
}

void TestMediaViews::gridInEachDensity() {
  model_->setMetadata(movies(60, 100));
  auto view = show(kGridQml, "gridModel", model_.get());
  QVERIFY(view);
  QQuickItem* grid = findInWindow(view.get(), QStringLiteral("grid"));
  // At 1280 wide, 1264 usable: 7, 6 and 5 columns.
  const QList<std::pair<QString, int>> densities{{"compact", 7}, {"normal", 6}, {"comfortable", 5}};
  for (const auto& [density, columns] : densities) {
    setDensity(density);
    QTRY_COMPARE(grid->property("columns").toInt(), columns);
    QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
    for (int i : {0, columns, 2 * columns}) {
      QJSValue context = qvariant_cast<QJSValue>(QVariant());
      QVariant result;
      QMetaObject::invokeMethod(grid, "gridItemContext", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, i));
      QVERIFY(result.toMap().value(QStringLiteral("isFirstColumn")).toBool());
      QMetaObject::invokeMethod(grid, "gridItemContext", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, i + 1));
      QVERIFY(!result.toMap().value(QStringLiteral("isFirstColumn")).toBool());
    }
    saveArtifact(view.get(), QStringLiteral("grid_") + density);
  }
  // Each card size is a cache key of its own (the same small poster at two sizes is two
  // entries); every key was asked for once: one request per file of the disk cache.
  QTRY_COMPARE(int(QDir(cacheDir_.filePath(QStringLiteral("artwork"))).entryList(QDir::Files).size()),
               artwork_.requestCount());
  // List mode: every item is in the first column.
  MainAppState::instance().settingsProvider()->setViewModeByName(QStringLiteral("list"));
  QTRY_COMPARE(grid->property("columns").toInt(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  saveArtifact(view.get(), QStringLiteral("grid_list_mode"));
  MainAppState::instance().settingsProvider()->setViewModeByName(QStringLiteral("grid"));
}

void TestMediaViews::cardMarksLightAndDark() {
  MainAppState::instance().settingsProvider()->setFlag(QStringLiteral("hideSpoilers"), true);
  MainAppState::instance().settingsProvider()->setEpisodePosterModeByName(QStringLiteral("episodeThumbnail"));
  model_->setMetadata(markedItems());
  auto view = show(kHubQml, "rowModel", model_.get());
  QVERIFY(view);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  QQuickItem* root = view->rootObject();
  QVERIFY(findItem(findItem(root, "hubCard_0"), "resumeBar")->isVisible());
  QVERIFY(findItem(findItem(root, "hubCard_1"), "watchedMark")->isVisible());
  QVERIFY(!findItem(findItem(root, "hubCard_1"), "resumeBar")->isVisible());
  QVERIFY(findItem(findItem(root, "hubCard_2"), "unwatchedCount")->isVisible());
  QVERIFY(findItem(findItem(root, "hubCard_3"), "seasonBar")->isVisible());
  QVERIFY(findItem(findItem(root, "hubCard_4"), "cardArtwork")->property("blurred").toBool());
  QVERIFY(!findItem(findItem(root, "hubCard_0"), "cardArtwork")->property("blurred").toBool());
  for (const char* mode : {"light", "dark"}) {
    setThemeMode(view.get(), QString::fromLatin1(mode));
    saveArtifact(view.get(), QStringLiteral("card_marks_") + mode);
  }
}

void TestMediaViews::foreignAddressesGetNoToken() {
  FakeHttpServer foreign;
  QVERIFY(foreign.start());
  foreign.setFallback([](const HttpRequest&) { return HttpResponse{200, ArtworkServer::jpeg(3, 200, 300), "image/jpeg", {}}; });
  PlexMetadata person;
  person.ratingKey = QStringLiteral("9");
  person.type = QStringLiteral("movie");
  person.title = QStringLiteral("Backdrop");
  person.thumb = foreign.baseUrl().toString() + QStringLiteral("/t/p/w500/backdrop.jpg");
  person.serverId = QStringLiteral("srv");
  model_->setMetadata({person});
  auto view = show(kHubQml, "rowModel", model_.get());
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  QCOMPARE(foreign.requests().size(), 1);
  const HttpRequest& request = foreign.requests().first();
  QCOMPARE(request.target, QByteArray("/t/p/w500/backdrop.jpg"));
  for (const auto& header : request.headerList) {
    QVERIFY(!header.first.toLower().startsWith("x-plex"));
    QVERIFY(!header.second.contains(kToken.toUtf8()));
  }
  QCOMPARE(artwork_.requestCount(), 0);
}

void TestMediaViews::downloadedCopyFirst() {
  QTemporaryDir dir;
  const QString local = dir.filePath(QStringLiteral("poster.jpg"));
  QFile file(local);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(ArtworkServer::jpeg(7, 300, 450));
  file.close();
  const QByteArray qml = R"(
import QtQuick
import Orbel
Item {
    property string localPath: ""
    property string path: ""
    PlexOptimizedImage {
        objectName: "image"
        width: 150; height: 225
        serverId: "srv"
        imagePath: parent.path
        localFilePath: parent.localPath
    }
}
)";
  auto view = showWithImages(qml, QSize(300, 300));
  QQuickItem* image = findInWindow(view.get(), QStringLiteral("image"));
  // The local copy is known before the server path, as the bindings of a card give both at once.
  view->rootObject()->setProperty("localPath", local);
  view->rootObject()->setProperty("path", QStringLiteral("/library/metadata/77/thumb/1"));
  QTRY_COMPARE(image->property("shown").toString(), QStringLiteral("image"));
  QVERIFY(image->property("source").toString().contains(QLatin1String("file:")));
  QCOMPARE(artwork_.requestCount(), 0);
  // The file gone: the server's image, at the next evaluation.
  QFile::remove(local);
  view->rootObject()->setProperty("localPath", QString());
  view->rootObject()->setProperty("localPath", local);
  QTRY_COMPARE(image->property("shown").toString(), QStringLiteral("image"));
  QTRY_COMPARE(artwork_.requestCount(), 1);
  // No path at all: the fallback box.
  image->setProperty("imagePath", QString());
  view->rootObject()->setProperty("localPath", QString());
  QTRY_COMPARE(image->property("shown").toString(), QStringLiteral("fallback"));
}

// The window closes while its artwork is still on the way: every image response the views
// asked for is deleted, though the image reader's thread ends before any answer comes.
void TestMediaViews::viewsGoWhileArtworkLoads() {
  FakeHttpServer stalled;
  QVERIFY(stalled.start());
  stalled.setMode(FakeHttpServer::Mode::Stall);
  QList<PlexMetadata> items = movies(8, 300);
  for (PlexMetadata& item : items) item.thumb = stalled.baseUrl().toString() + QStringLiteral("/p/%1.jpg").arg(item.ratingKey);
  model_->setMetadata(items);
  const int before = OrbelImageProvider::liveResponses();
  auto view = show(kHubQml, "rowModel", model_.get());
  QVERIFY(view);
  QTRY_VERIFY(stalled.requests().size() >= 6);
  QVERIFY(OrbelImageProvider::liveResponses() > before);
  view.reset();
  QTRY_COMPARE(OrbelImageProvider::liveResponses(), before);
}

void TestMediaViews::hubRowKeys() {
  model_->setMetadata(movies(10, 200));
  auto view = show(kHubQml, "rowModel", model_.get());
  QQuickItem* root = view->rootObject();
  QQuickItem* hub = findItem(root, QStringLiteral("hub"));
  QMetaObject::invokeMethod(hub, "requestFocusAt", Q_ARG(QVariant, 0));
  const auto events = [root] { return root->property("events").toStringList(); };
  QTest::keyClick(view.get(), Qt::Key_Left);
  QCOMPARE(events(), QStringList{"left"});
  for (int i = 0; i < 12; ++i) QTest::keyClick(view.get(), Qt::Key_Right);
  QCOMPARE(hub->property("focusedIndex").toInt(), 9);  // the last card keeps the focus
  QTest::keyClick(view.get(), Qt::Key_Up);
  QCOMPARE(events(), (QStringList{"left", "up", "navigateUp"}));
  root->setProperty("upHandled", true);
  QTest::keyClick(view.get(), Qt::Key_Up);
  QTest::keyClick(view.get(), Qt::Key_Down);
  QCOMPARE(events().mid(3), (QStringList{"up", "down"}));
  // A short press opens the card.
  QTest::keyClick(view.get(), Qt::Key_Return);
  QCOMPARE(events().last(), QStringLiteral("open 9"));
  // Held until the hold timer fires: the menu, and the release opens nothing. Meanwhile the
  // row's one hold ring fills over the held card, made only while the hold runs.
  const auto holdRing = [hub] { return findItem(hub, QStringLiteral("hubHoldRing")); };
  const auto centreX = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, 0)).x(); };
  QVERIFY(!holdRing());
  QTest::keyPress(view.get(), Qt::Key_Return);
  QTRY_VERIFY(holdRing());
  QCOMPARE(qRound(centreX(holdRing())), qRound(centreX(findItem(hub, QStringLiteral("hubCard_9")))));
  QObject* holdTimer = nullptr;
  for (QObject* child : hub->children())
    if (child->property("interval").toInt() == 500) holdTimer = child;
  QVERIFY(holdTimer);
  QMetaObject::invokeMethod(holdTimer, "triggered");
  QCOMPARE(events().last(), QStringLiteral("menu 9"));
  QTRY_VERIFY(!holdRing());
  QTest::keyRelease(view.get(), Qt::Key_Return);
  QCOMPARE(events().last(), QStringLiteral("menu 9"));
  QTest::keyClick(view.get(), Qt::Key_Menu);
  QCOMPARE(events().last(), QStringLiteral("menu 9"));
  QCOMPARE(events().size(), 8);
  // The hub shrinks while card 9 is focused: the focus moves to the last card left.
  model_->setMetadata(movies(3, 200));
  QCOMPARE(hub->property("focusedIndex").toInt(), 2);
  // Focus from memory: the index last stored for the hub.
  QMetaObject::invokeMethod(hub, "requestFocusAt", Q_ARG(QVariant, 1));
  QMetaObject::invokeMethod(hub, "requestFocusFromMemory");
  QCOMPARE(hub->property("focusedIndex").toInt(), 1);
}

void TestMediaViews::alphaJumpBar() {
  const QByteArray qml = R"(
import QtQuick
import Orbel
Rectangle {
    color: Theme.background
    property var jumps: []
    property bool leftCalled: false
    AlphaJumpBar {
        objectName: "bar"
        height: 540
        focus: true
        firstCharacters: [{title: "#", size: 3}, {title: "A", size: 10}, {title: "B", size: 0},
                          {title: "C", size: 5}, {title: "É", size: 2}]
        currentIndex: 12
        onJump: function(i) { parent.jumps = parent.jumps.concat([i]) }
        onNavigateLeft: function() { parent.leftCalled = true }
    }
}
)";
  auto view = showView(qml, QSize(200, 560));
  QQuickItem* root = view->rootObject();
  QQuickItem* bar = findItem(root, QStringLiteral("bar"));
  bar->forceActiveFocus();
  QCOMPARE(bar->property("focusedLetter").toInt(), 1);  // "A", the current letter
  QTest::keyClick(view.get(), Qt::Key_Down);  // "B": no items
  QTest::keyClick(view.get(), Qt::Key_Return);
  QCOMPARE(root->property("jumps").toList().size(), 0);
  QTest::keyClick(view.get(), Qt::Key_Down);
  QTest::keyClick(view.get(), Qt::Key_Return);
  QCOMPARE(root->property("jumps").toList().value(0).toInt(), 13);
  for (int i = 0; i < 5; ++i) QTest::keyClick(view.get(), Qt::Key_Up);
  QCOMPARE(bar->property("focusedLetter").toInt(), 0);
  QTest::keyClick(view.get(), Qt::Key_Left);
  QVERIFY(root->property("leftCalled").toBool());
  // A tap at the very bottom picks "Z" (no items: no jump), at the top "#".
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, bar->mapToScene(QPointF(14, 539)).toPoint());
  QCOMPARE(bar->property("focusedLetter").toInt(), 26);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, bar->mapToScene(QPointF(14, 2)).toPoint());
  QCOMPARE(root->property("jumps").toList().last().toInt(), 0);
  saveArtifact(view.get(), QStringLiteral("alpha_jump_bar"));
}

void TestMediaViews::collapsibleText() {
  const QByteArray qml = R"(
import QtQuick
import Orbel
Rectangle {
    color: Theme.background
    property alias longWidth: longText.width
    CollapsibleText {
        id: longText
        objectName: "long"
        x: 20; y: 20; width: 400
        maxLines: 3
        text: "The night before the festival, a quiet town wakes to find its bridge gone. " +
              "Nobody saw it go and nobody can say when it was last crossed; the river, " +
              "usually slow, runs fast and loud, and the children swear they heard singing. " +
              "By morning the mayor has called everyone to the square."
    }
    CollapsibleText {
        objectName: "short"
        x: 20; y: 200; width: 400
        maxLines: 3
        text: "A short summary."
    }
}
)";
  auto view = showView(qml, QSize(500, 320));
  QQuickItem* longText = findInWindow(view.get(), QStringLiteral("long"));
  QQuickItem* shortText = findInWindow(view.get(), QStringLiteral("short"));
  QVERIFY(longText->property("exceeded").toBool());
  QVERIFY(findItem(longText, QStringLiteral("collapsibleBadge"))->isVisible());
  QCOMPARE(findItem(longText, QStringLiteral("collapsibleText"))->property("lineCount").toInt(), 3);
  saveArtifact(view.get(), QStringLiteral("collapsible_text"));
  click(view.get(), longText);
  QVERIFY(longText->property("expanded").toBool());
  QVERIFY(!findItem(longText, QStringLiteral("collapsibleBadge"))->isVisible());
  QVERIFY(findItem(longText, QStringLiteral("collapsibleText"))->property("lineCount").toInt() > 3);
  click(view.get(), longText);
  QVERIFY(!longText->property("expanded").toBool());
  // A text that fits ignores taps.
  click(view.get(), shortText);
  QVERIFY(!shortText->property("expanded").toBool());
  QVERIFY(!shortText->property("exceeded").toBool());
  // Wider: it fits now and loses its badge.
  view->rootObject()->setProperty("longWidth", 2000);
  QTRY_VERIFY(!longText->property("exceeded").toBool());
  QVERIFY(!findItem(longText, QStringLiteral("collapsibleBadge"))->isVisible());
}

// Once the texture is made neither the view nor the memory cache holds a decoded copy, and the
// window draws the image; the scene graph made anew as the window shows again reads it again.
void TestMediaViews::textureHoldsThePixels() {
  auto shown = showWithImages("import QtQuick\nImage { sourceSize: Qt.size(48, 48) }", QSize(48, 48));
  QVERIFY(shown);
  QQuickView& view = *shown;
  view.setPersistentGraphics(false);
  view.setPersistentSceneGraph(false);
  QQuickItem* image = view.rootObject();
  image->setProperty("source", QStringLiteral("image://orbel/qrc:/orbel/assets/orbel_stream_splash.png"));
  QTRY_COMPARE(image->property("status").toInt(), 1);  // Image.Ready
  QFile file(QStringLiteral(":/orbel/assets/orbel_stream_splash.png"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QImage decoded = ImageLoader::decode(file.readAll(), 0, QSize(48, 48));
  // What the window shows: the image over the window's white.
  QImage expectedFrame(48, 48, QImage::Format_ARGB32_Premultiplied);
  expectedFrame.fill(Qt::white);
  QPainter(&expectedFrame).drawImage(0, 0, decoded);
  const QPoint centre(24, 24);
  QVERIFY(qAlpha(decoded.pixel(centre)) > 0);
  const auto drawn = [&] {
    const QImage frame = view.grabWindow();
    if (frame.size() != expectedFrame.size()) return false;
    const QRgb a = frame.pixel(centre), b = expectedFrame.pixel(centre);
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
  };
  QTRY_VERIFY(drawn());
  QTRY_COMPARE(ImageCache::instance().currentSize(), 0);

  view.hide();
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  QTRY_VERIFY(drawn());
  QTRY_COMPARE(ImageCache::instance().currentSize(), 0);
}

// A "round/" picture shows the middle square of its image inside a circle, the rest of its box
// see-through (the window's white): here the middle of a picture whose sides are blue.
void TestMediaViews::roundPicturesShowTheirMiddleInACircle() {
  QTemporaryDir dir;
  QImage wide(64, 32, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  QPainter(&wide).fillRect(16, 0, 32, 32, Qt::red);
  const QString file = dir.filePath(QStringLiteral("wide.png"));
  QVERIFY(wide.save(file));
  auto shown = showWithImages("import QtQuick\nImage { sourceSize: Qt.size(64, 64) }", QSize(32, 32));
  QVERIFY(shown);
  QQuickView& view = *shown;
  QQuickItem* image = view.rootObject();
  image->setProperty("source", QStringLiteral("image://orbel/round/") + file);
  QTRY_COMPARE(image->property("status").toInt(), 1);  // Image.Ready
  QCOMPARE(image->property("implicitWidth").toInt(), 32);
  const auto near = [](QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) <= 8 && std::abs(qGreen(a) - b.green()) <= 8 && std::abs(qBlue(a) - b.blue()) <= 8;
  };
  struct Point {
    QPoint at;
    QColor colour;
  };
  const QList<Point> points{{{16, 16}, Qt::red}, {{1, 16}, Qt::red},   {{30, 16}, Qt::red}, {{16, 1}, Qt::red},
                            {{1, 1}, Qt::white}, {{30, 30}, Qt::white}, {{1, 30}, Qt::white}, {{30, 1}, Qt::white}};
  const auto drawn = [&] {
    const QImage frame = view.grabWindow();
    if (frame.size() != QSize(32, 32)) return false;
    for (const Point& p : points)
      if (!near(frame.pixel(p.at), p.colour)) return false;
    return true;
  };
  QTRY_VERIFY(drawn());
}

// The artwork's corners are painted in the page colour outside a quarter circle, at all four
// corners, and nothing else of the box.
void TestMediaViews::artworkCornersAreRounded() {
  auto view = showView(R"(
    import QtQuick
    import Orbel
    Rectangle {
        width: 60; height: 40; color: "red"
        ArtworkCorners { anchors.fill: parent; radius: 8; color: "blue" }
    })", QSize(60, 40));
  QVERIFY(view);
  const QImage frame = view->grabWindow();
  QCOMPARE(frame.size(), QSize(60, 40));
  const QList<QPoint> outside{{0, 0}, {59, 0}, {59, 39}, {0, 39}, {1, 1}, {58, 38}};
  const QList<QPoint> inside{{4, 4}, {55, 35}, {30, 0}, {0, 20}, {30, 20}, {8, 0}};
  for (const QPoint& p : outside) QCOMPARE(QColor(frame.pixel(p)), QColor(Qt::blue));
  for (const QPoint& p : inside) QCOMPARE(QColor(frame.pixel(p)), QColor(Qt::red));
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestMediaViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_media_views.moc"
