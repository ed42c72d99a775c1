// The shared media views in a real window against a loopback artwork server: a hub row and the
// adaptive grid load each artwork once, then from memory, then from disk after a restart; the
// disk cache holds no token; requests carry only our User-Agent; addresses that are not the
// server's get no token; the hub row's keys; the alphabet bar and collapsible text; and
// screenshots of rows, grids in each density and cards with their marks, light and dark.
#include <QDirIterator>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QQmlComponent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQmlProperty>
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
#include "wait_task.h"
#include "widgets/artwork_source.h"
#include "widgets/collapsible_text_layout.h"
#include "widgets/image_provider.h"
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
    property int cellsMade: 0
    AdaptiveMediaGrid {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        model: root.gridModel
        delegate: Item {
            required property var card
            required property int itemIndex
            Component.onCompleted: root.cellsMade++
            readonly property var context: grid.gridItemContext(itemIndex)
            objectName: "cell_" + itemIndex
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

// The grid as the application's pages build it: a focus stop around each card.
const QByteArray kCellGridQml = R"(
import QtQuick
import Orbel
Rectangle {
    id: root
    color: Theme.background
    property MediaItemModel gridModel: null
    property var opened: []
    AdaptiveMediaGrid {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        model: root.gridModel
        delegate: ListMediaCell {
            id: cell
            card: model.card
            index: model.itemIndex
            objectName: "cell_" + index
            width: grid.cellWidth
            height: grid.cellHeight
            onOpen: function() { root.opened = root.opened.concat([cell.index]) }
        }
    }
}
)";

// Objects a grid cell is made of (items, attached objects, animations, loaded parts): each is
// made as the cell scrolls in and torn down as it scrolls out.
qsizetype objectsOf(QQuickItem* cell) { return 1 + cell->findChildren<QObject*>().size(); }
// What an unfocused cell without marks may be made of: 31 today, about 42 when every cell made
// its focus look.
constexpr qsizetype kCellObjects = 32;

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

// Every item of that name (or, with `prefix`, whose name starts so) below `root` in the visual
// tree (delegates have no QObject parent).
void collect(QQuickItem* root, const QString& name, bool prefix, QList<QQuickItem*>* found) {
  if (prefix ? root->objectName().startsWith(name) : root->objectName() == name) found->append(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, prefix, found);
}

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name, bool prefix = false) {
  QList<QQuickItem*> found;
  collect(root, name, prefix, &found);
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
  void cellsMakeTheirFocusLookWhenFocused();
  void gridArrowsAndJumps();
  void cardMarksLightAndDark();
  void foreignAddressesGetNoToken();
  void downloadedCopyFirst();
  void viewsGoWhileArtworkLoads();
  void textureHoldsThePixels();
  void artworkCornersAreRounded();
  void iconsFlipOnlyWhereTheyPointTheReadingWay_data();
  void iconsFlipOnlyWhereTheyPointTheReadingWay();
  void roundPicturesShowTheirMiddleInACircle();
  void hubRowKeys();
  void hubRowArrowsUnderThePointer_data();
  void hubRowArrowsUnderThePointer();
  void alphaJumpBar();
  void collapsibleText();
  void collapsedTextEndsBeforeItsBadge_data();
  void collapsedTextEndsBeforeItsBadge();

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
  // Nothing of a row far from the view is drawn, its header neither.
  QQuickItem* title = findInWindow(view.get(), QStringLiteral("hubTitle"));
  QVERIFY(title && title->isVisible());

  hub->setProperty("nearView", false);
  hub->setProperty("farFromView", true);
  QTRY_COMPARE(cards(), 0);
  QVERIFY(itemsNamed(list, QStringLiteral("artworkImage")).isEmpty());
  QVERIFY(!title->isVisible());

  hub->setProperty("farFromView", false);
  hub->setProperty("nearView", true);
  QVERIFY(title->isVisible());
  QTRY_VERIFY(!itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
  QTRY_COMPARE(list->property("contentX").toDouble(), 700.0);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  // Cards that come back take their pictures from the caches. (A count taken before the row went
  // would not do: the list makes the cards beyond its edges later, and they ask theirs then.)
  for (int count : artwork_.requestsByTarget()) QCOMPARE(count, 1);

  // One long scroll step moves the row past both margins at once, and the page may tell it it
  // is far before it tells it it is no longer near: the row goes all the same.
  hub->setProperty("farFromView", true);
  hub->setProperty("nearView", false);
  QTRY_COMPARE(cards(), 0);
  hub->setProperty("farFromView", false);
  hub->setProperty("nearView", true);
  QTRY_VERIFY(!itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);

  // The focused row keeps its cards while far; they go once the focus leaves.
  QMetaObject::invokeMethod(hub, "requestFocusAt", Q_ARG(QVariant, 5));
  QTRY_VERIFY(hub->hasActiveFocus());
  hub->setProperty("nearView", false);
  hub->setProperty("farFromView", true);
  QVERIFY(!itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
  QVERIFY(title->isVisible() && hub->hasActiveFocus());
  view->rootObject()->forceActiveFocus();
  QTRY_VERIFY(!hub->hasActiveFocus());
  QTRY_VERIFY(itemsNamed(list, QStringLiteral("hubCard_5")).isEmpty());
  QVERIFY(!title->isVisible());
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
  const int firstMade = view->rootObject()->property("cellsMade").toInt();
  QVERIFY(firstMade >= 12);
  for (double y : {1500.0, 9000.0, 30000.0}) {
    grid->setProperty("contentY", y);
    QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
    int checked = 0;
    for (QQuickItem* cell : itemsNamed(grid, QStringLiteral("cell_"), true)) {
      if (!cell->isVisible()) continue;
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
  // The cells of the first screen and the rows made ahead of it served the rest (a grid making a
  // cell per item passed made several times as many).
  QVERIFY2(view->rootObject()->property("cellsMade").toInt() <= 2 * firstMade,
           qPrintable(QStringLiteral("%1 cells made, %2 at first")
                          .arg(view->rootObject()->property("cellsMade").toInt())
                          .arg(firstMade)));
  // Each item was asked for once.
  for (int count : artwork_.requestsByTarget()) QCOMPARE(count, 1);

  // A grid given its items before it has its size makes only the rows it then shows (rows of
  // no height would all be made at once to fill it).
  view->rootObject()->setProperty("gridModel", QVariant());
  view->rootObject()->setProperty("cellsMade", 0);
  view->rootObject()->setWidth(0);
  view->setResizeMode(QQuickView::SizeViewToRootObject);
  view->rootObject()->setProperty("gridModel", QVariant::fromValue(model_.get()));
  view->rootObject()->setWidth(1280);
  QTRY_VERIFY(view->rootObject()->property("cellsMade").toInt() > 0);
  QVERIFY2(view->rootObject()->property("cellsMade").toInt() <= 2 * firstMade,
           qPrintable(QString::number(view->rootObject()->property("cellsMade").toInt())));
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

// A grid cell carries what an unfocused card shows and no more: the focus ring, its scale and
// the hold indicator are made for the card the keys reach, which shows them as before.
void TestMediaViews::cellsMakeTheirFocusLookWhenFocused() {
  model_->setMetadata(movies(40));
  auto view = show(kCellGridQml, "gridModel", model_.get());
  QVERIFY(view);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  QQuickItem* grid = findInWindow(view.get(), QStringLiteral("adaptiveGrid"));
  QVERIFY(grid);
  const auto cells = [&] { return itemsNamed(grid, QStringLiteral("cell_"), true); };
  QVERIFY(cells().size() >= 10);
  for (QQuickItem* cell : cells()) {
    QVERIFY2(objectsOf(cell) <= kCellObjects, qPrintable(QStringLiteral("%1 is made of %2 objects")
                                                             .arg(cell->objectName())
                                                             .arg(objectsOf(cell))));
    QVERIFY(itemsNamed(cell, QStringLiteral("focusDecoration")).isEmpty());
  }

  QQuickItem* first = findInWindow(view.get(), QStringLiteral("cell_0"));
  first->forceActiveFocus();
  QTest::keyClick(view.get(), Qt::Key_Right);
  QQuickItem* focused = view->activeFocusItem();
  QVERIFY(focused && focused != first && focused->objectName().startsWith(QLatin1String("cell_")));
  const QList<QQuickItem*> rings = itemsNamed(focused, QStringLiteral("focusDecoration"));
  QCOMPARE(rings.size(), 1);
  // The ring fades in to the focus colour and the card grows, as on every later focus.
  QTRY_COMPARE(QQmlProperty::read(rings[0], "border.color").value<QColor>().alpha(), 255);
  QTRY_COMPARE(rings[0]->parentItem()->scale(), 1.02);
  for (QQuickItem* cell : cells())
    if (cell != focused && cell != first) QVERIFY(itemsNamed(cell, QStringLiteral("focusDecoration")).isEmpty());
  QTest::keyClick(view.get(), Qt::Key_Return);
  QTRY_COMPARE(view->rootObject()->property("opened").toList().value(0).toInt(),
               focused->property("index").toInt());
}

// The arrows move between items as in a grid of items (across rows at a row's ends, on at the
// edges), a far jump brings its item into view, and the rows given to other items on the way
// leave the focus with the current item alone.
void TestMediaViews::gridArrowsAndJumps() {
  model_->setMetadata(movies(200));
  auto view = show(kCellGridQml, "gridModel", model_.get());
  QVERIFY(view);
  QQuickItem* adaptive = findInWindow(view.get(), QStringLiteral("grid"));
  QQuickItem* grid = findInWindow(view.get(), QStringLiteral("adaptiveGrid"));
  QVERIFY(adaptive && grid);
  QTRY_COMPARE(adaptive->property("columns").toInt(), 6);
  const auto focusedIndex = [&] {
    QQuickItem* focused = view->activeFocusItem();
    return focused && focused->objectName().startsWith(QLatin1String("cell_")) ? focused->objectName().mid(5).toInt()
                                                                                : -1;
  };
  QTRY_VERIFY(findInWindow(view.get(), QStringLiteral("cell_0")));
  findInWindow(view.get(), QStringLiteral("cell_0"))->forceActiveFocus();
  QTRY_COMPARE(focusedIndex(), 0);
  // Key, the item focused after it (-1: the key went on and the focus stayed).
  const QList<std::pair<Qt::Key, int>> steps{
      {Qt::Key_Up, 0}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 7}, {Qt::Key_Left, 6},
      {Qt::Key_Left, 5}, {Qt::Key_Right, 6}, {Qt::Key_Up, 0}};
  for (const auto& [key, expected] : steps) {
    QTest::keyClick(view.get(), key);
    QTRY_COMPARE(focusedIndex(), expected);
    QCOMPARE(adaptive->property("currentIndex").toInt(), expected);
  }
  // Far down: the row of item 190 is made, shown, and its card is the one reached.
  QMetaObject::invokeMethod(adaptive, "positionViewAtIndex", Q_ARG(QVariant, 190), Q_ARG(QVariant, 4));
  QVariant far;
  QMetaObject::invokeMethod(adaptive, "itemAtIndex", Q_RETURN_ARG(QVariant, far), Q_ARG(QVariant, 190));
  auto* cell = far.value<QQuickItem*>();
  QVERIFY(cell && cell->objectName() == QLatin1String("cell_190"));
  const QRectF shown = cell->mapRectToItem(grid, cell->boundingRect());
  QVERIFY2(shown.top() >= 0 && shown.bottom() <= grid->height() + 0.5, qPrintable(QString::number(shown.top())));
  cell->forceActiveFocus();
  QTRY_COMPARE(focusedIndex(), 190);
  // The last row holds only 198 and 199: down from 190 goes to 196, then to the last item below
  // it, then on.
  for (int expected : {196, 199, 199}) {
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTRY_COMPARE(focusedIndex(), expected);
  }
  // Back to the top by scrolling: the rows given to other items there carry no focus of their
  // own; the keys still move from item 199.
  grid->setProperty("contentY", 0.0);
  QTRY_VERIFY(findInWindow(view.get(), QStringLiteral("cell_0")));
  QCOMPARE(focusedIndex(), 199);
  QTest::keyClick(view.get(), Qt::Key_Left);
  QTRY_COMPARE(focusedIndex(), 198);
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
  // The blurred artwork is drawn through its effect (loaded for it alone), not as the plain image.
  QTRY_VERIFY(findItem(findItem(root, "hubCard_4"), "artworkEffect"));
  QVERIFY(findItem(findItem(root, "hubCard_4"), "artworkEffect")->isVisible());
  QVERIFY(!findItem(findItem(root, "hubCard_4"), "artworkImage")->isVisible());
  QVERIFY(!findItem(findItem(root, "hubCard_0"), "artworkEffect"));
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

void TestMediaViews::hubRowArrowsUnderThePointer_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("1280x720") << QSize(1280, 720);
  QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// Under the pointer a hub row shows its arrows where it can scroll; a press scrolls by 0.8 of
// its width, and the ends are the list's own, the room before the first and after the last
// card included.
void TestMediaViews::hubRowArrowsUnderThePointer() {
  QFETCH(QSize, size);
  model_->setMetadata(movies(30));
  auto view = show(kHubQml, "rowModel", model_.get(), size);
  QVERIFY(view);
  QQuickItem* hub = findItem(view->rootObject(), QStringLiteral("hub"));
  QQuickItem* list = findItem(hub, QStringLiteral("hubList"));
  QQuickItem* left = findItem(hub, QStringLiteral("scrollArrowLeft"));
  QQuickItem* right = findItem(hub, QStringLiteral("scrollArrowRight"));
  QVERIFY(list && left && right);
  QTRY_VERIFY(list->property("contentWidth").toReal() > size.width());
  const auto contentX = [list] { return list->property("contentX").toReal(); };
  const qreal start = contentX();
  QCOMPARE(start, -12.0);  // the room before the first card
  const qreal end = list->property("originX").toReal() + list->property("contentWidth").toReal() + 12 - list->width();
  QVERIFY(!left->isVisible() && !right->isVisible());

  const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
  // First a point off the row: a move to where the pointer already is (the X server's own
  // pointer sits in the middle of the screen, often over the row) is no move and is dropped.
  QTest::mouseMove(view.get(), QPoint(2, 2));
  QTest::mouseMove(view.get(), middle.toPoint());
  QTRY_VERIFY(right->isVisible() && right->opacity() == 1.0);
  QVERIFY(!left->isVisible());
  click(view.get(), right);
  QTRY_COMPARE(contentX(), start + 0.8 * list->width());
  QTRY_VERIFY(left->isVisible() && left->opacity() == 1.0);
  QTRY_VERIFY_WITH_TIMEOUT(allArtworkLoaded(view->rootObject()), 20000);
  const QString suffix = QString::number(size.width());
  setThemeMode(view.get(), QStringLiteral("dark"));
  saveArtifact(view.get(), QStringLiteral("hub_row_arrows_dark_") + suffix);
  setThemeMode(view.get(), QStringLiteral("light"));
  saveArtifact(view.get(), QStringLiteral("hub_row_arrows_light_") + suffix);
  // Back to the very start, the room before the first card included.
  click(view.get(), left);
  QTRY_COMPARE(contentX(), start);
  QTRY_VERIFY(!left->isVisible());
  // To the very end: the room after the last card shows, and the right arrow goes.
  for (int i = 0; i < 20 && contentX() < end - 0.5; ++i) {
    const qreal target = qMin(end, contentX() + 0.8 * list->width());
    QTRY_VERIFY(right->isVisible() && right->opacity() == 1.0);
    click(view.get(), right);
    QTRY_COMPARE(contentX(), target);
  }
  QCOMPARE(contentX(), end);
  QTRY_VERIFY(!right->isVisible());
  // The pointer leaves: no arrows.
  QTest::mouseMove(view.get(), QPoint(size.width() / 2, size.height() - 10));
  QTRY_VERIFY(!left->isVisible() && !right->isVisible());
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

// Summaries as servers send them (runs of spaces, paragraphs, long compounds, no spaces at
// all): the collapsed text shows its lines whole, ends at a word edge, and the badge stands
// after the last drawn glyph, never over it.
void TestMediaViews::collapsedTextEndsBeforeItsBadge_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("words");  // cut only between words
  const QString spaced = QStringLiteral("A storm keeps the ferry in port.  The crew plays cards.  Nobody wins.  ").repeated(6);
  const QString paragraphs = QStringLiteral("Part one.\n\nThe harbour master finds a letter in the lighthouse that names "
                                            "everyone who ever kept the light, and one name is missing from it.\n"
                                            "He asks the town.").repeated(2);
  const QString compounds = QStringLiteral("Der Hafenmeister findet im Leuchtturm einen Brief, den die "
                                           "Küstenwachenbereitschaftsdienstleitung und die "
                                           "Donaudampfschifffahrtsgesellschaft gemeinsam unterzeichnet haben. ").repeated(4);
  const QString han = QStringLiteral("暴风雨把渡轮困在港口，船员们整夜打牌，谁也没有赢。第二天早上，港务长在灯塔里发现了一封信。").repeated(4);
  for (const int width : {300, 560}) {
    const QString at = QStringLiteral(" at %1").arg(width);
    QTest::newRow(qPrintable(QStringLiteral("runs of spaces") + at)) << spaced << width << true;
    QTest::newRow(qPrintable(QStringLiteral("paragraphs") + at)) << paragraphs << width << true;
    QTest::newRow(qPrintable(QStringLiteral("long compounds") + at)) << compounds << width << true;
    QTest::newRow(qPrintable(QStringLiteral("Chinese") + at)) << han << width << false;
  }
}

void TestMediaViews::collapsedTextEndsBeforeItsBadge() {
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(bool, words);
  const QByteArray qml = R"(
import QtQuick
import Orbel
Rectangle {
    color: Theme.background
    CollapsibleText { objectName: "summary"; x: 20; y: 20; maxLines: 3 }
    // The shown text laid out again by a plain Text, telling where its last line ends.
    Text {
        objectName: "twin"
        property real lastWidth: -1
        visible: false
        wrapMode: Text.Wrap
        onLineLaidOut: (line) => { if (line.isLast) lastWidth = line.implicitWidth }
    }
}
)";
  auto view = showView(qml, QSize(width + 40, 200));
  QQuickItem* summary = findInWindow(view.get(), QStringLiteral("summary"));
  summary->setWidth(width);
  summary->setProperty("text", text);
  QVERIFY(summary->property("exceeded").toBool());
  QQuickItem* shown = findItem(summary, QStringLiteral("collapsibleText"));
  QQuickItem* badge = findItem(summary, QStringLiteral("collapsibleBadge"));
  QVERIFY(badge->isVisible());
  QCOMPARE(shown->property("lineCount").toInt(), 3);
  const QString cut = shown->property("text").toString();
  QVERIFY2(text.startsWith(cut) && cut.size() < text.size(), qPrintable(cut));
  if (words && !text.at(cut.size()).isSpace()) {
    // Only a word wider than the room before the badge is cut inside.
    const qsizetype start = cut.lastIndexOf(u' ') + 1;
    const QString word = text.mid(start, text.indexOf(u' ', cut.size()) - start);
    QVERIFY2(QFontMetricsF(shown->property("font").value<QFont>()).horizontalAdvance(word) >
                 width - CollapsibleTextLayout::kBadgeRoom,
             qPrintable(cut.right(20) + u'|' + text.mid(cut.size(), 20)));
  }

  QQuickItem* twin = findInWindow(view.get(), QStringLiteral("twin"));
  for (const char* name : {"font", "textFormat", "width"}) twin->setProperty(name, shown->property(name));
  twin->setProperty("text", cut);
  QTRY_VERIFY(twin->property("lastWidth").toReal() > 0);
  QCOMPARE(twin->property("lineCount").toInt(), 3);
  const qreal lastGlyph = twin->property("lastWidth").toReal();
  QVERIFY2(badge->x() >= lastGlyph + 4, qPrintable(QStringLiteral("badge at %1, text to %2").arg(badge->x()).arg(lastGlyph)));
  QVERIFY(badge->x() + badge->width() <= width + 0.5);
  saveArtifact(view.get(), QStringLiteral("collapsed_text_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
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

// A glyph that points the reading way (a chevron) flips in a right-to-left layout, drawn as the
// mirror image of its left-to-right self; others never flip. An icon not flipped carries no
// transform at all: one, even an identity one, has it drawn apart from the texts around it.
void TestMediaViews::iconsFlipOnlyWhereTheyPointTheReadingWay_data() {
  QTest::addColumn<bool>("mirrorInRtl");
  QTest::addColumn<bool>("rightToLeft");
  QTest::addColumn<bool>("flipped");
  QTest::newRow("pointing, left to right") << true << false << false;
  QTest::newRow("pointing, right to left") << true << true << true;
  QTest::newRow("not pointing, left to right") << false << false << false;
  QTest::newRow("not pointing, right to left") << false << true << false;
}

void TestMediaViews::iconsFlipOnlyWhereTheyPointTheReadingWay() {
  QFETCH(bool, mirrorInRtl);
  QFETCH(bool, rightToLeft);
  QFETCH(bool, flipped);
  const QByteArray qml = R"(
    import QtQuick
    import Orbel
    Rectangle {
        property alias mirrorInRtl: glyph.mirrorInRtl
        width: 48; height: 48; color: "white"
        AppIcon { id: glyph; objectName: "glyph"; icon: 0xE5CC; size: 48; color: "black" }
    })";
  struct Direction {  // the application's direction goes back to what it was, whatever happens
    Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    ~Direction() { QGuiApplication::setLayoutDirection(before); }
  } direction;
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  auto view = showView(qml, QSize(48, 48));
  QVERIFY(view);
  view->rootObject()->setProperty("mirrorInRtl", mirrorInRtl);
  const QImage ltr = view->grabWindow().convertToFormat(QImage::Format_RGB32);
  QVERIFY(ltr != ltr.mirrored(true, false));  // the chevron is not its own mirror image

  QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  auto* glyph = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("glyph"));
  QVERIFY(glyph);
  QCOMPARE(QQmlListReference(glyph, "transform").count(), flipped ? 1 : 0);
  const QImage shown = view->grabWindow().convertToFormat(QImage::Format_RGB32);
  const QImage expected = flipped ? ltr.mirrored(true, false) : ltr;
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (qAbs(qGray(shown.pixel(x, y)) - qGray(expected.pixel(x, y))) > 48) ++differing;
  QVERIFY2(differing <= 4, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestMediaViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_media_views.moc"
