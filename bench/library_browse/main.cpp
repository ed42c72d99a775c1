// Compares: the Browse tab of a 20,000-item library whose server answers each 500-item page in
// 100 ms, at 1280 x 720, against a bare GridView of plain rectangles and titles over the same
// server, doing the same steps:
//   first   the application's Browse tab shown for the library: the time until its first cards
//           are drawn (the swap of the first frame synchronized with them: swap_probe.h),
//           against the time one page takes to answer (fetched alone beforehand);
//   scroll  each grid scrolled from top to bottom a fixed step per frame, its pages loading as
//           it goes (the bare one asks for its next page with an XMLHttpRequest when the end
//           comes near, as the tab asks): the 99th-percentile time of the frames that moved the
//           grid by a step. Both sides have the same cells, so they move through the same
//           positions; frames drawn while a side waits at the end of what it has loaded move
//           nothing and are left out on both (a side that waits longer would otherwise add more
//           of them). Frames the render thread draws alone for an animator are not counted;
//   jump    from the first page, a jump to "Z": on Orbel's side from the alphabet bar, on the
//           bare side by its own jump that loads page after page until the first "Z" item is
//           loaded (as the tab does) and then scrolls to it in the same 300 ms animation; the
//           time until the first "Z" card is drawn (as above), Orbel's against the bare one's.
//           The pages the jump needs times one page's answer is printed beside it.
// Before the clock starts, the window has drawn what the running program has drawn before a
// library is chosen (kPrimerQml).
// The items carry no artwork (the bare side draws a plain box where it would be, Orbel's cards
// their fallback box), so neither side asks the server for images: artwork costs are
// bench/media_grid's to measure. Orbel's side has the application's image provider, as the
// application has.
// Each run is a fresh process (own home folder, one cache folder for all: child_env.h); the
// parent serves the library, alternates the two sides, and prints every run, the ratios and the
// load. Both sides must do the same work: each run reports the items it holds at the end, the
// pages the server answered and the titles drawn; a run that did not load the whole library ends
// the benchmark with an error.
// Run under Xvfb: xvfb-run -a build/bench/bench_library_browse [pairs]
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "host/heap_arenas.h"
#include "child_env.h"
#include "fake_plex_server.h"
#include "main/main_app_state.h"
#include "models/plex_server.h"
#include "pairs.h"
#include "swap_probe.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "services/storage_service.h"
#include "widgets/image_provider.h"
#include "wait_task.h"

using nlohmann::json;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;

namespace {

constexpr int kItems = 20000;
constexpr int kPage = 500;
constexpr int kAnswerMs = 100;
constexpr double kStep = 1000;  // pixels scrolled per frame
const QString kToken = QStringLiteral("bench-token");
const QString kServerId = QStringLiteral("srv");

QString titleAt(int i) {
  return QStringLiteral("%1 Film %2").arg(QChar('A' + (i * 26) / kItems)).arg(i, 5, 10, QLatin1Char('0'));
}
int firstIndexOf(QChar letter) {
  for (int i = 0; i < kItems; ++i)
    if (titleAt(i).at(0) == letter) return i;
  return -1;
}

// The library: section 1, movies, title-sorted pages answered after kAnswerMs (the server holds
// each page's answer meanwhile; its small answers go at once, as a server's do), the
// first-letter counts, one sort and no filters.
void serve(FakePlexServer& server, int& pagesAnswered) {
  server.addLibrary(FakePlexServer::library(QStringLiteral("1"), QStringLiteral("Filme"), QStringLiteral("movie")));
  // Only the pages wait; the server answers its other requests at once.
  server.http().holdPath(QStringLiteral("/library/sections/1/all"));
  server.route("GET", QStringLiteral("/library/sections/{id}/all"), [&server, &pagesAnswered](const HttpRequest& r, const QStringList&) {
    const QUrlQuery q = r.query();
    const int start = q.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
    const int size = q.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toInt();
    json items = json::array();
    for (int i = start; i < std::min(start + size, kItems); ++i) {
      json m = FakePlexServer::movie(QString::number(100000 + i), titleAt(i));
      m["titleSort"] = titleAt(i).toStdString();
      m["year"] = 1950 + i % 70;
      m.erase("thumb");
      m.erase("art");
      items.push_back(m);
    }
    ++pagesAnswered;
    QTimer::singleShot(kAnswerMs, &server.http(), [&server, path = r.path()] { server.http().releaseOne(path); });
    return FakePlexServer::json(FakePlexServer::container({{"Metadata", items}, {"totalSize", kItems}}));
  });
  // Counted once: counting on every request held the server (and the page it holds) for
  // longer than a page's answer.
  json buckets = json::array();
  for (char c = 'A'; c <= 'Z'; ++c) {
    const int from = firstIndexOf(QChar(c));
    const int to = c == 'Z' ? kItems : firstIndexOf(QChar(c + 1));
    buckets.push_back({{"key", std::string(1, c)}, {"title", std::string(1, c)}, {"size", to - from}});
  }
  server.route("GET", QStringLiteral("/library/sections/{id}/firstCharacter"),
               FakePlexServer::container({{"Directory", buckets}}));
  server.route("GET", QStringLiteral("/library/sections/{id}/filters"), FakePlexServer::container({{"Directory", json::array()}}));
  server.route("GET", QStringLiteral("/library/sections/{id}/sorts"),
               FakePlexServer::container({{"Directory", json::array({{{"key", "titleSort"}, {"title", "Title"},
                                                                      {"defaultDirection", "asc"}}})}}));
}

const char* kOrbelQml = R"(
import QtQuick
import Orbel
Rectangle {
    color: Theme.background
    property string libraryKey: ""
    LibraryBrowseTab {
        objectName: "tab"
        anchors.fill: parent
        libraryGlobalKey: parent.libraryKey
        isActive: true
    }
}
)";

// What the window shows before a library is chosen, on both sides alike: the kinds of drawing
// the running program has put through the renderer by then (its home's cards and texts, and the
// Libraries screen's progress ring while its libraries load), so that neither side's figure
// holds the renderer's first use of them (with a software renderer, compiling their shaders);
// one of the home's focusable media cards, whose kinds of object the program has made by then
// (the first of each kind costs more than the next); the letters and digits the home's card
// titles and subtitles have put in the renderer's glyph cache (13 px semi-bold, 11 px regular);
// all of it clipped, as the side rail on screen beside every page is (a software renderer
// builds its clipped drawing apart).
const char* kPrimerQml = R"(
import QtQuick
import Orbel
Rectangle {
    color: "#101012"
    Column {
        x: 20; y: 80; spacing: 8
        clip: true
        ProgressRing { }
        Rectangle { width: 160; height: 240; radius: 8; color: "#2a2c33" }
        Text { text: "Continue watching"; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold }
        Text { text: "2024"; color: "#aaaaaa"; font.pixelSize: 12 }
        AppIcon { icon: 0xE88A; size: 20 }
        FocusableMediaCard { width: 160; height: 280; card: ({ title: "Primer", detailLine: "2024" }) }
        Text { text: parent.letters; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold }
        Text { text: parent.letters; color: "#aaaaaa"; font.pixelSize: 11 }
        readonly property string letters: "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 /%-:.,'"
    }
}
)";

// The bare side: the same cells (the application's size rule at this window), a rectangle for
// the artwork and the title under it; the next page asked for when the end comes within two
// screens, as the tab asks.
const char* kBareQml = R"(
import QtQuick
import Orbel
Rectangle {
    id: root
    color: "#101012"
    property string baseUrl: ""
    property string token: ""
    property bool loading: false
    property bool more: true
    property int pages: 0
    property int jumpTarget: -1
    readonly property var cell: GridSizeCalculator.delegate(width, SettingsProvider.libraryDensity, false, false)
    readonly property real gridWidth: width - 8 - 28
    readonly property int columns: Math.max(1, GridSizeCalculator.columnCount(gridWidth, cell.maxTileWidth))
    ListModel { id: items }
    function loadPage() {
        if (loading || !more) return
        loading = true
        const request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState !== XMLHttpRequest.DONE) return
            const page = JSON.parse(request.responseText).MediaContainer.Metadata
            for (const m of page) items.append({ title: m.title, year: m.year })
            more = page.length >= 500
            pages += 1
            loading = false
            if (jumpTarget >= 0) {
                if (items.count > jumpTarget || !more) land()
                else loadPage()
            }
        }
        request.open("GET", baseUrl + "/library/sections/1/all?X-Plex-Container-Start=" + items.count
                     + "&X-Plex-Container-Size=500")
        request.setRequestHeader("X-Plex-Token", token)
        request.setRequestHeader("Accept", "application/json")
        request.send()
    }
    // A jump: page after page until the item is loaded, then a scroll to its row.
    function jumpTo(index) {
        jumpTarget = index
        if (items.count > index) land()
        else loadPage()
    }
    function land() {
        grid.forceLayout()  // the rows just appended count in the content's height
        const row = Math.floor(Math.min(jumpTarget, items.count - 1) / columns)
        const maxOffset = Math.max(0, grid.contentHeight + grid.topMargin + grid.bottomMargin - grid.height)
        jumpTarget = -1
        jumpAnimation.to = Math.max(-grid.topMargin, Math.min(maxOffset, row * grid.cellHeight) - grid.topMargin)
        jumpAnimation.restart()
    }
    NumberAnimation {
        id: jumpAnimation
        target: grid
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
    }
    GridView {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        topMargin: 60
        leftMargin: 8
        rightMargin: 28
        bottomMargin: 8
        model: items
        cellWidth: root.gridWidth / root.columns
        cellHeight: Math.round(cellWidth / root.cell.aspectRatio)  // whole pixels, as the tab's rows
        cacheBuffer: Math.round(cellHeight * 2)
        delegate: Item {
            required property int index
            required property var model
            objectName: "bareCard_" + index
            width: GridView.view.cellWidth
            height: GridView.view.cellHeight
            Rectangle { x: 4; y: 4; width: parent.width - 8; height: parent.height - 52; radius: 8; color: "#2a2c33" }
            Text {
                textFormat: Text.PlainText
                x: 4; y: parent.height - 44; width: parent.width - 8
                text: model.title; elide: Text.ElideRight; color: "white"; font.pixelSize: 14
            }
            Text {
                textFormat: Text.PlainText
                x: 4; y: parent.height - 24; width: parent.width - 8
                text: model.year; color: "#aaaaaa"; font.pixelSize: 12
            }
        }
        onContentYChanged: if (contentY + height > contentHeight - 2 * height) root.loadPage()
    }
    Component.onCompleted: loadPage()
}
)";

// One GET of the first page by itself: the time the server takes to answer one page.
double pageAnswerMs(const QString& baseUrl) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/library/sections/1/all?X-Plex-Container-Start=0&X-Plex-Container-Size=500")));
  request.setRawHeader("X-Plex-Token", kToken.toUtf8());
  request.setRawHeader("Accept", "application/json");
  QElapsedTimer clock;
  clock.start();
  QNetworkReply* reply = network.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  (void)reply->readAll();
  reply->deleteLater();
  return clock.nsecsElapsed() / 1e6;
}

QQuickItem* findNamed(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findNamed(child, name)) return found;
  return nullptr;
}

// Whether the item is drawn: shown, and not see-through (a view may be laid out, and its cards
// made, under an opacity of 0 until it has something to show).
bool drawn(const QQuickItem* item) {
  if (!item->isVisible()) return false;
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (i->opacity() <= 0) return false;
  return true;
}

// Whether an item named `name` is shown within the grid's view (a list keeps the rows it will
// give to others hidden, under the names of the items they showed last).
bool shownInView(QQuickItem* item, const QString& name, QQuickItem* grid) {
  if (!item->isVisible() || item->opacity() <= 0) return false;
  if (item->objectName() == name) {
    const QPointF at = item->mapToItem(grid, QPointF(0, 0));
    return at.y() >= 0 && at.y() < grid->height();
  }
  for (QQuickItem* child : item->childItems())
    if (shownInView(child, name, grid)) return true;
  return false;
}

// The titles drawn within the grid's view: a list keeps the rows it will give to others out of view
// and out of the drawing (visible all the same), as a grid view keeps the rows it made ahead.
int titlesDrawn(QQuickItem* item, QQuickItem* grid) {
  if (!item->isVisible() || item->opacity() <= 0) return 0;
  int n = 0;
  if (item->inherits("QQuickText") &&
      item->property("text").toString().contains(QLatin1String(" Film "))) {
    const QRectF at = item->mapRectToItem(grid, item->boundingRect());
    n = at.bottom() > 0 && at.top() < grid->height();
  }
  for (QQuickItem* child : item->childItems()) n += titlesDrawn(child, grid);
  return n;
}

// Runs the loop until `done` holds (checked at every frame and every 5 ms), at most `ms`. With
// `driveFrames` it asks for a frame each time; without, the window draws only what asks for it,
// as in the application (a timed interval must not hold frames the program never draws).
bool until(QQuickView& view, const std::function<bool()>& done, int ms = 120000, bool driveFrames = true) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    if (driveFrames) view.update();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Connects the server as the signed-in user's only server, with its libraries known.
bool connectServer(const QString& baseUrl) {
  PlexServer server;
  server.name = QStringLiteral("Bench");
  server.clientIdentifier = kServerId;
  server.accessToken = kToken;
  PlexConnection c;
  c.protocol = QStringLiteral("http");
  c.address = QStringLiteral("127.0.0.1");
  c.port = QUrl(baseUrl).port();
  c.uri = baseUrl;
  c.local = true;
  server.connections = {c};
  MainAppState& root = MainAppState::instance();
  MultiServerProvider* provider = root.multiServerProvider();
  if (wait(provider->reconnectWithServers({server}, QStringLiteral("bench"))) != 1) return false;
  root.librariesProvider()->setAggregationService(provider->aggregationService());
  wait(root.librariesProvider()->refresh());
  return root.librariesProvider()->libraries().size() == 1;
}

// One run in this process; prints "<figure> <value>" words on one line.
int child(const QString& mode, const QString& baseUrl) {
  const double answerMs = pageAnswerMs(baseUrl);
  const bool bare = mode.startsWith(QLatin1String("bare"));
  MainAppState::start();
  if (!bare && !connectServer(baseUrl)) {
    std::fprintf(stderr, "the server did not connect\n");
    return 1;
  }
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  view.engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 720);
  QQmlComponent component(view.engine());
  component.setData(bare ? kBareQml : kOrbelQml, QUrl(QStringLiteral("file:///bench_%1.qml").arg(mode)));
  auto* root = qobject_cast<QQuickItem*>(component.beginCreate(view.engine()->rootContext()));
  if (!root) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  if (bare) {
    root->setProperty("baseUrl", baseUrl);
    root->setProperty("token", kToken);
  }
  component.completeCreate();
  view.setContent(QUrl(), &component, root);

  // The last frame swapped, from the first one shown on.
  QElapsedTimer clock;
  clock.start();
  qint64 lastFrame = -1;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { lastFrame = clock.nsecsElapsed(); });
  // Frames the GUI thread takes part in (each starts with afterAnimating, on the GUI thread):
  // the frames that scroll. An animator (the progress ring while a page loads) makes the render
  // thread draw frames of its own, whose swaps reach the GUI thread in bursts of near-zero
  // intervals; counting those would fill the frame list with frames that move nothing.
  QList<double> guiFrames;
  qint64 lastGuiFrame = -1;
  int guiFrameCount = 0;
  bool countMoved = false;  // while scrolling: only frames that follow a step that moved
  bool moved = false;
  QObject::connect(&view, &QQuickWindow::afterAnimating, &view, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (lastGuiFrame >= 0 && (!countMoved || moved)) guiFrames << (now - lastGuiFrame) / 1e6;
    moved = false;
    lastGuiFrame = now;
    ++guiFrameCount;
  }, Qt::DirectConnection);
  // The primer's frames first (the ring turns for a few), then the view alone.
  QQmlComponent primerComponent(view.engine());
  primerComponent.setData(kPrimerQml, QUrl(QStringLiteral("file:///bench_primer.qml")));
  std::unique_ptr<QQuickItem> primer(qobject_cast<QQuickItem*>(primerComponent.create()));
  if (!primer) {
    std::fprintf(stderr, "%s\n", qPrintable(primerComponent.errorString()));
    return 1;
  }
  primer->setParentItem(view.contentItem());
  primer->setSize(QSizeF(1280, 720));
  primer->setZ(1);
  view.show();
  int primerFrames = 0;
  const auto primed = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++primerFrames; });
  if (!until(view, [&] { return primerFrames >= 5; })) return 1;
  QObject::disconnect(primed);
  primer.reset();
  const qint64 primerGone = clock.nsecsElapsed();
  if (!until(view, [&] { return lastFrame > primerGone; })) return 1;

  QQuickItem* grid = nullptr;
  QObject* ctl = nullptr;
  double firstMs = -1;
  QString trace;
  if (!bare) {
    // The library chosen: the time until a frame shows its first card.
    const qint64 start = clock.nsecsElapsed();
    // Where that time goes: when the page's items reached the model, when the grid and its
    // first card were made, the frames drawn meanwhile and the cards made by the first frame.
    qint64 itemsAt = -1, gridAt = -1, cardAt = -1;
    int framesBefore = 0;
    QQuickItem* tab = findNamed(root, QStringLiteral("tab"));
    ctl = tab->property("controller").value<QObject*>();
    auto* model = ctl->property("model").value<QObject*>();
    QObject::connect(model, SIGNAL(countChanged()), &view, SLOT(requestUpdate()));
    const auto framesSeen = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++framesBefore; });
    // The frame that shows it: the first one swapped that was synchronized with the card made
    // and sized.
    bench::SwapProbe shown(view, clock, [root] {
      QQuickItem* card = findNamed(root, QStringLiteral("browseCard_0"));
      return card && drawn(card) && card->width() > 0;
    });
    root->setProperty("libraryKey", kServerId + QStringLiteral(":1"));
    if (!until(view, [&] {
          const qint64 now = clock.nsecsElapsed();
          if (itemsAt < 0 && model->property("count").toInt() > 0) itemsAt = now;
          if (gridAt < 0 && findNamed(root, QStringLiteral("browseGrid"))) gridAt = now;
          if (cardAt < 0 && findNamed(root, QStringLiteral("browseCard_0"))) cardAt = now;
          return shown.swappedAt() >= 0;
        }, 120000, false))
      return 1;
    QObject::disconnect(framesSeen);
    firstMs = (shown.swappedAt() - start) / 1e6;
    grid = findNamed(root, QStringLiteral("browseGrid"));
    int cards = 0;
    for (int i = 0; i < kPage; ++i) cards += findNamed(root, QStringLiteral("browseCard_%1").arg(i)) != nullptr;
    trace = QStringLiteral(" items_ms %1 grid_ms %2 card_ms %3 frames_before %4 cards %5")
                .arg((itemsAt - start) / 1e6, 0, 'f', 1)
                .arg((gridAt - start) / 1e6, 0, 'f', 1)
                .arg((cardAt - start) / 1e6, 0, 'f', 1)
                .arg(framesBefore)
                .arg(cards);
  } else {
    grid = findNamed(root, QStringLiteral("grid"));
    if (!until(view, [&] { return root->property("pages").toInt() >= 1; })) return 1;
  }
  if (!grid) return 1;
  // The items each side holds (the tab's grid is a list of rows: its own count is of rows).
  QObject* items = bare ? grid : ctl->property("model").value<QObject*>();
  const auto itemCount = [&] { return items->property("count").toInt(); };

  if (mode.endsWith(QLatin1String("jump"))) {
    // From the first page, a jump to "Z" (the alphabet bar's on Orbel's side, the bare grid's
    // own on the other): the time until a frame shows the first Z card, focused or not.
    QQuickItem* bar = nullptr;
    if (!bare && !until(view, [&] { return (bar = findNamed(root, QStringLiteral("alphaJumpBar"))) && bar->isVisible(); }))
      return 1;
    const int target = firstIndexOf(QChar('Z'));
    const QString name = (bare ? QStringLiteral("bareCard_%1") : QStringLiteral("browseCard_%1")).arg(target);
    const qint64 start = clock.nsecsElapsed();
    // The frame that shows it: the first one swapped that was synchronized with the card in
    // the grid's view.
    bench::SwapProbe shown(view, clock, [root, grid, name] { return shownInView(root, name, grid); });
    if (bare)
      QMetaObject::invokeMethod(root, "jumpTo", Q_ARG(QVariant, target));
    else
      QMetaObject::invokeMethod(bar, "jumpTo", Q_ARG(QVariant, 26));
    if (!until(view, [&] { return shown.swappedAt() >= 0; }, 120000, false)) {
      QQuickItem* card = findNamed(root, name);
      std::fprintf(stderr, "the jump's card %s was not drawn in the grid's view (made: %d, items %d, contentY %.0f)\n",
                   qPrintable(name), card != nullptr, itemCount(), grid->property("contentY").toDouble());
      return 1;
    }
    const double jumpMs = (shown.swappedAt() - start) / 1e6;
    const int pagesNeeded = target / kPage;  // beyond the first, already loaded
    std::printf("answer_ms %.2f first_ms %.2f jump_ms %.2f pages_needed %d items %d%s\n", answerMs, firstMs, jumpMs,
                pagesNeeded, itemCount(), qPrintable(trace));
    std::fflush(stdout);
    return 0;
  }

  // Scrolled from top to bottom, a fixed step each frame; at the end of what is loaded the
  // scroll waits for the next page, until the whole library is loaded and shown.
  guiFrames.clear();
  lastGuiFrame = -1;
  // Only the frames that show a new position count: the step made after a frame's swap is
  // polished into the next frame, so the interval ending at that frame's start holds it.
  moved = false;
  countMoved = true;
  QEventLoop loop;
  int steppedAt = -1;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
    // One step per frame of the GUI thread, however many swaps the render thread reports.
    if (steppedAt == guiFrameCount) {
      view.update();
      return;
    }
    steppedAt = guiFrameCount;
    const double end = grid->property("contentHeight").toDouble() + grid->property("topMargin").toDouble() +
                       grid->property("bottomMargin").toDouble() - grid->height() -
                       grid->property("topMargin").toDouble();
    const double y = grid->property("contentY").toDouble();
    if (itemCount() >= kItems && y >= end - 0.5) {
      QTimer::singleShot(500, &loop, &QEventLoop::quit);
      return;
    }
    const double next = std::min(end, y + kStep);
    if (next > y) moved = true;
    grid->setProperty("contentY", next);
    view.update();
  }, Qt::QueuedConnection);
  view.update();
  loop.exec();
  const int titles = titlesDrawn(grid, grid);
  std::sort(guiFrames.begin(), guiFrames.end());
  const double p99 = guiFrames.isEmpty() ? -1
                                       : guiFrames[std::min<qsizetype>(guiFrames.size() - 1, qsizetype(guiFrames.size() * 0.99))];
  if (const QByteArray shots = qgetenv("BENCH_SHOT"); !shots.isEmpty())
    view.grabWindow().save(QDir(QString::fromLocal8Bit(shots)).filePath(mode + QStringLiteral(".png")));
  std::printf("answer_ms %.2f first_ms %.2f p99_ms %.2f frames %lld items %d titles %d end_y %.0f%s\n", answerMs,
              firstMs, p99, qint64(guiFrames.size()), itemCount(), titles, grid->property("contentY").toDouble(),
              qPrintable(trace));
  std::fflush(stdout);
  Q_UNUSED(ctl);
  return 0;
}

struct Result {
  QHash<QByteArray, double> figures;
  int pagesAnswered = 0;
  QString requests;  // the requests the run sent, counted by path
  double operator[](const char* name) const { return figures.value(name, -1); }
};

Result runChild(const QString& program, const QString& mode, FakePlexServer& server, int& pagesAnswered) {
  pagesAnswered = 0;
  server.clearRequests();
  QTemporaryDir home;
  QProcess process;
  process.setProcessEnvironment(bench::childEnvironment(home.path()));
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  // BENCH_WRAP_<mode>="<program> <arguments>": that run under a tool (perf, to see where its
  // time goes).
  QStringList command{program, QStringLiteral("--child"), mode, server.baseUrl()};
  if (const QByteArray wrap = qgetenv("BENCH_WRAP_" + mode.toLatin1()); !wrap.isEmpty())
    command = QString::fromLocal8Bit(wrap).split(u' ', Qt::SkipEmptyParts) + command;
  process.start(command.first(), command.mid(1));
  loop.exec();  // the server answers meanwhile
  Result result;
  // The figures' line (the program's log may write other lines).
  QByteArray line;
  for (const QByteArray& l : process.readAllStandardOutput().split('\n'))
    if (l.startsWith("answer_ms ")) line = l.trimmed();
  const QList<QByteArray> words = line.split(' ');
  for (int i = 0; i + 1 < words.size(); i += 2) result.figures.insert(words[i], words[i + 1].toDouble());
  result.pagesAnswered = pagesAnswered;
  QMap<QString, int> byPath;
  for (const HttpRequest& r : server.requests()) ++byPath[r.path()];
  for (auto it = byPath.constBegin(); it != byPath.constEnd(); ++it)
    result.requests += QStringLiteral(" %1=%2").arg(it.key().section(u'/', -1)).arg(it.value());
  if (result.figures.isEmpty()) std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Orbel's side starts as the program does.
  if (argc > 2 && qstrcmp(argv[1], "--child") == 0 && !QByteArray(argv[2]).startsWith("bare")) host::limitHeapArenas();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 4 && args[1] == QLatin1String("--child")) return child(args[2], args[3]);

  FakePlexServer server{kToken};
  int pagesAnswered = 0;
  serve(server, pagesAnswered);
  if (!server.start()) return 1;
  const int pairs = args.size() > 1 ? std::max(3, args[1].toInt()) : 3;
  bench::printLoad("before");
  bench::PairRatios first("first page drawn / one page's answer", 1.2), scroll("p99 frame time while scrolling", 1.3),
      jump("jump to Z / the bare grid's jump", 1.2), jumpFloor("jump to Z / its pages' answers", 0);
  const QString modes[4] = {QStringLiteral("orbel"), QStringLiteral("bare"), QStringLiteral("jump"),
                            QStringLiteral("barejump")};
  // BENCH_ONE=<mode>: that side run once, its figures printed (with BENCH_WRAP_<mode>, to profile it).
  if (const QString one = QString::fromLocal8Bit(qgetenv("BENCH_ONE")); !one.isEmpty()) {
    const Result r = runChild(app.applicationFilePath(), one, server, pagesAnswered);
    for (auto it = r.figures.constBegin(); it != r.figures.constEnd(); ++it)
      std::printf("%s %.2f  ", it.key().constData(), it.value());
    std::printf("pages_answered %d requests%s\n", r.pagesAnswered, qPrintable(r.requests));
    return r.figures.isEmpty();
  }
  for (int run = 0; run <= pairs; ++run) {
    Result pair[4];
    for (int m = 0; m < 4; ++m) {
      pair[m] = runChild(app.applicationFilePath(), modes[m], server, pagesAnswered);
      const Result& r = pair[m];
      std::printf("%s %d %-8s page answer %.1f ms  first page drawn %.1f ms  p99 %.2f ms over %.0f frames  jump %.1f ms "
                  "(%.0f pages)  items %.0f  pages answered %d  titles drawn %.0f  requests%s\n",
                  run ? "pair" : "warm-up", run, qPrintable(modes[m]), r["answer_ms"], r["first_ms"], r["p99_ms"],
                  r["frames"], r["jump_ms"], r["pages_needed"], r["items"], r.pagesAnswered, r["titles"],
                  qPrintable(r.requests));
      std::fflush(stdout);
      // Both scrolling sides hold the whole library and were answered every page of it (and
      // the one fetched alone); the jump loaded up to its letter.
      const bool jumps = m >= 2;
      const int wantedPages = jumps ? int(r["pages_needed"]) + 2 : kItems / kPage + 1;
      if (r["items"] < (jumps ? r["pages_needed"] * kPage : kItems) || r.pagesAnswered < wantedPages ||
          (jumps && r["jump_ms"] < 0) ||
          (m < 2 && r["titles"] <= 0)) {
        std::fprintf(stderr, "the %s run did not load and draw the library: the comparison would be meaningless\n",
                     qPrintable(modes[m]));
        return 1;
      }
    }
    if (!run) continue;
    first.add(pair[0]["first_ms"], pair[0]["answer_ms"]);
    scroll.add(pair[0]["p99_ms"], pair[1]["p99_ms"]);
    jump.add(pair[2]["jump_ms"], pair[3]["jump_ms"]);
    jumpFloor.add(pair[2]["jump_ms"], pair[2]["pages_needed"] * pair[2]["answer_ms"]);
    // Both scrolls went through the same positions, one frame each.
    if (std::abs(pair[0]["frames"] - pair[1]["frames"]) > 2 || std::abs(pair[0]["end_y"] - pair[1]["end_y"]) > 1)
      std::printf("  note: the two scrolls did not move through the same positions (%.0f and %.0f frames, ending at "
                  "%.0f and %.0f)\n",
                  pair[0]["frames"], pair[1]["frames"], pair[0]["end_y"], pair[1]["end_y"]);
  }
  bench::printLoad("after");
  jumpFloor.report();
  return bench::worst({first.report(), scroll.report(), jump.report()});
}
