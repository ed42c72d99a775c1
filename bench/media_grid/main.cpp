// Compares: the application's media grid of 10,000 cards (artwork, title and year) against a
// bare GridView of the same cells, each an image of the same URL with the same title and year
// under it, scrolled the same stretch at 1280 x 720 with artwork from a loopback server:
//   orbel  the application's AdaptiveMediaGrid of MediaCards (artwork through the image
//          provider, its memory and disk caches)
//   bare   a GridView whose cells are a plain Image (asynchronous, in the box Orbel's cards give
//          their artwork, so both sides ask the server for, and decode, the same sizes) and two
//          plain texts in the cards' sizes (13 px semi-bold title, 11 px year)
// Both sides start the application's state (MainAppState) before their grid, as the running
// program has it, so neither side's memory holds more of the program than the other's but its
// grid. Each run is a fresh process (own home folder, empty caches) that scrolls the grid down
// from its top a fixed step per frame for a fixed number of frames (about the first 3,100 of
// the 10,000 cards), and reports the 99th-percentile frame time and its proportional set size
// after the scroll (targets at most 1.3 and 1.2 times the bare grid's). The stretch is bounded
// so that a whole benchmark (a warm-up pair and three pairs) ends within a few minutes on a busy
// machine: end to end, a run was some 4,800 frames, and at a load of 13 the pairs took longer
// than anyone waits. A run that does not end within its bound ends the benchmark with an error.
// The parent serves the artwork, keeps the software renderer loaded (so that its shared code
// counts alike in every run's set size), alternates the two, and prints every run, the per-pair
// ratios with their median and minimum, and the load.
// Both sides must do the same work: each run also reports how many images it asked the server
// for (and for how many items), how many titles it drew, the objects each cell is made of, and
// what it holds (anonymous memory, freed memory the allocator keeps); a run of either side with
// no image request or no title drawn ends the benchmark with an error (its cells would be
// empty, and the figure meaningless).
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#include "host/heap_arenas.h"
#include "artwork_server.h"
#include "memory.h"
#include "pairs.h"
#include "database/app_database.h"
#include "services/plex_api_cache.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "services/plex_client.h"
#include "widgets/artwork_request.h"
#include "utils/image_cache.h"
#include "utils/image_loader.h"
#include "widgets/image_provider.h"
#include "widgets/artwork_source.h"
#include "widgets/grid_size_calculator.h"
#include "widgets/media_item_model.h"

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 3;
constexpr double kStep = 120;  // pixels scrolled per frame
constexpr int kSteps = 1500;   // frames scrolled (the same stretch of the grid on both sides)
constexpr int kRunBoundMs = 240000;  // one run's bound, however busy the machine
const QString kToken = QStringLiteral("bench-token");

const char* kOrbelQml = R"(
import QtQuick
import Orbel
Rectangle {
    color: Theme.background
    property MediaItemModel gridModel: null
    AdaptiveMediaGrid {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        model: parent.gridModel
        // Bound as the application's grids bind their cells: the model's roles read through
        // `model`, never redeclared on the card (a redeclared `card` shadows the card's own).
        delegate: ListMediaCell {
            objectName: "cell"
            card: model.card
            index: model.itemIndex
            width: grid.cellWidth
            height: grid.cellHeight
        }
    }
}
)";

const char* kBareQml = R"(
import QtQuick
Rectangle {
    color: "#101012"
    property var urls: []
    property real cellWidth: 0
    property real cellHeight: 0
    property real imageWidth: 0
    property real imageHeight: 0
    GridView {
        objectName: "grid"
        anchors.fill: parent
        anchors.margins: 8
        model: parent.urls
        cellWidth: parent.cellWidth
        cellHeight: parent.cellHeight
        delegate: Item {
            required property string modelData
            required property int index
            objectName: "cell"
            width: imageWidth
            height: imageHeight + 4 + title.height + year.height
            Image {
                width: imageWidth
                height: imageHeight
                source: modelData
                sourceSize.height: height
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
            }
            Text {
                id: title
                textFormat: Text.PlainText
                y: imageHeight + 4
                width: imageWidth
                text: "Movie " + (index + 1)
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                color: "white"
            }
            Text {
                id: year
                textFormat: Text.PlainText
                y: title.y + title.height
                width: imageWidth
                text: 1950 + (index + 1) % 70
                font.pixelSize: 11
                elide: Text.ElideRight
                color: "#aaaaaa"
            }
        }
    }
}
)";

QList<PlexMetadata> items() {
  QList<PlexMetadata> list;
  for (int i = 1; i <= kItems; ++i) {
    PlexMetadata m;
    m.ratingKey = QString::number(i);
    m.type = QStringLiteral("movie");
    m.title = QStringLiteral("Movie %1").arg(i);
    m.year = 1950 + i % 70;
    m.thumb = QStringLiteral("/library/metadata/%1/thumb/1").arg(i);
    m.serverId = QStringLiteral("srv");
    list << m;
  }
  return list;
}

// One run in this process; prints "p99_ms <x> pss_kib <y> frames <n> titles <t>", and on Orbel's
// side the box its cards give their artwork ("art <w>x<h>"), which the bare side then takes for
// its images so both ask for and decode the same sizes.
int child(const QString& mode, const QString& baseUrl, QSizeF artBox) {
  // Server clients answer from the response cache when their server cannot.
  QTemporaryDir folder;
  AppDatabase database(folder.path(), folder.path());
  PlexApiCache::initialize(database);
  PlexConfig config;
  config.baseUrl = baseUrl;
  config.token = kToken;
  config.clientIdentifier = QStringLiteral("bench");
  auto client = std::make_shared<PlexClient>(config, PlexClient::EndpointChangedCallback{}, QStringList{},
                                             QStringLiteral("srv"), QStringLiteral("Bench"));
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  view.engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 720);

  // The cells both grids use: the application's rule at this window and the normal density.
  const double extent = GridSizeCalculator::getMaxCrossAxisExtent(1280, LibraryDensity::normal);
  const int columns = GridSizeCalculator::getColumnCount(1280 - 16, extent);
  const double cellWidth = (1280 - 16) / double(columns);
  const double cellHeight = cellWidth / 0.6060606060606061;

  MediaItemModel model;
  QQmlComponent component(view.engine());
  MainAppState::start();
  if (mode == QLatin1String("orbel")) {
    ImageCache::instance().setMaximumSizeBytes(209715200);
    ArtworkSource::setClientLookup([client](const std::optional<QString>&) { return client; });
    model.setMetadata(items());
    component.setData(kOrbelQml, QUrl(QStringLiteral("file:///bench_orbel.qml")));
  } else {
    component.setData(kBareQml, QUrl(QStringLiteral("file:///bench_bare.qml")));
  }
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  if (mode == QLatin1String("orbel")) {
    root->setProperty("gridModel", QVariant::fromValue(&model));
  } else {
    // The same URLs the cards ask for: the artwork box of a cell at the display's ratio.
    QStringList urls;
    for (int i = 1; i <= kItems; ++i)
      urls << ArtworkRequests::plan(client.get(), ImageType::poster, QStringLiteral("/library/metadata/%1/thumb/1").arg(i),
                                    artBox.width(), artBox.height(), 1.0).url;
    root->setProperty("cellWidth", cellWidth);
    root->setProperty("cellHeight", cellHeight);
    root->setProperty("imageWidth", artBox.width());
    root->setProperty("imageHeight", artBox.height());
    root->setProperty("urls", urls);
  }
  view.setContent(QUrl(), &component, root);
  view.show();

  QQuickItem* grid = root->findChild<QQuickItem*>(QStringLiteral("grid"));
  QQuickItem* flick = nullptr;
  QElapsedTimer settle;
  settle.start();
  while (!flick && settle.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (grid && grid->inherits("QQuickFlickable")) flick = grid;
    else if (grid) flick = grid->findChild<QQuickItem*>(QStringLiteral("adaptiveGrid"));
  }
  if (!flick) return 1;
  // Let the first screen load.
  while (settle.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // BENCH_SHOT=<folder>: a picture of the first screen of each side, to see both draw the same.
  if (const QByteArray shots = qgetenv("BENCH_SHOT"); !shots.isEmpty())
    view.grabWindow().save(QDir(QString::fromLocal8Bit(shots)).filePath(mode + QStringLiteral(".png")));

  // Objects per cell on the first screen (QML objects, attached ones and loaded parts, and the
  // rows that hold Orbel's cells shared among their cells): what a cell costs to make, and to
  // tear down once it scrolls out.
  double objectsPerCell = 0;
  if (QQuickItem* content = flick->property("contentItem").value<QQuickItem*>()) {
    QSet<QObject*> objects;
    int cells = 0;
    std::function<void(QQuickItem*)> gather = [&](QQuickItem* item) {
      objects.insert(item);
      for (QObject* child : item->findChildren<QObject*>()) objects.insert(child);
      if (item->objectName() == QLatin1String("cell")) ++cells;
      for (QQuickItem* child : item->childItems()) gather(child);
    };
    const QList<QQuickItem*> children = content->childItems();
    for (QQuickItem* child : children) gather(child);
    if (!cells) cells = int(children.size());  // the bare grid: each child is a cell
    if (cells) objectsPerCell = double(objects.size()) / double(cells);
  }

  QList<double> frames;
  QElapsedTimer clock;
  clock.start();
  qint64 last = -1;
  // Only frames that show a step count: once at the end, the frames of fading artwork or of a
  // late image come after idle gaps that are no frame's time.
  bool stepped = false;
  bool settling = false;
  int steps = 0;
  QEventLoop loop;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
    if (settling) return;
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0 && stepped) frames << (now - last) / 1e6;
    last = now;
    stepped = false;
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    const double y = flick->property("contentY").toDouble();
    if (steps >= kSteps || y >= end - 0.5) {
      // Both sides are measured settled: the last screen loaded and a few idle seconds after.
      settling = true;
      QTimer::singleShot(3000, &loop, &QEventLoop::quit);
      return;
    }
    flick->setProperty("contentY", std::min(end, y + kStep));
    stepped = true;
    ++steps;
  }, Qt::QueuedConnection);
  view.update();
  flick->setProperty("contentY", 1.0);
  loop.exec();
  // Titles drawn at the end (what a cell shows under its artwork).
  int titles = 0;
  std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
    if (item->inherits("QQuickText") && item->isVisible() &&
        item->property("text").toString().startsWith(QLatin1String("Movie ")))
      ++titles;
    for (QQuickItem* child : item->childItems()) count(child);
  };
  count(root);
  if (mode == QLatin1String("orbel")) {
    std::function<const QQuickItem*(const QQuickItem*)> artwork = [&](const QQuickItem* item) -> const QQuickItem* {
      if (item->objectName() == QLatin1String("cardArtwork") && item->isVisible()) return item;
      for (const QQuickItem* child : item->childItems())
        if (const QQuickItem* found = artwork(child)) return found;
      return nullptr;
    };
    if (const QQuickItem* art = artwork(root)) artBox = QSizeF(art->width(), art->height());
  }
  // BENCH_SMAPS=<folder>: each run's memory map at the end (by side and process), to see where
  // its memory goes.
  if (const QByteArray maps = qgetenv("BENCH_SMAPS"); !maps.isEmpty()) {
    const QString name = QStringLiteral("%1-%2.smaps").arg(mode).arg(QCoreApplication::applicationPid());
    QFile in(QStringLiteral("/proc/self/smaps")), out(QDir(QString::fromLocal8Bit(maps)).filePath(name));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
  }
  std::sort(frames.begin(), frames.end());
  const double p99 = frames.isEmpty() ? -1 : frames[std::min<qsizetype>(frames.size() - 1, qsizetype(frames.size() * 0.99))];
  // What the allocator holds freed (in its arenas, not given back to the system).
  const struct mallinfo2 heap = mallinfo2();
  std::printf("p99_ms %.2f pss_kib %lld anon_kib %lld heap_free_kib %lld frames %lld titles %d objects %.1f art %gx%g\n",
              p99, bench::rollupKiB("Pss:"), bench::rollupKiB("Pss_Anon:"), qint64(heap.fordblks / 1024),
              qint64(frames.size()), titles, objectsPerCell, artBox.width(), artBox.height());
  std::fflush(stdout);
  // BENCH_EXIT: ends here, without tearing down, so that a heap profiler wrapped around the run
  // (BENCH_WRAP_<mode>) reports what is held at the moment of measuring as never freed.
  if (qEnvironmentVariableIsSet("BENCH_EXIT")) std::_Exit(0);
  return 0;
}

struct Result {
  double p99 = -1;
  qint64 pss = -1;
  qint64 anon = -1;  // the anonymous part of the PSS (what moves least with other processes)
  qint64 heapFree = -1;  // freed memory the allocator keeps
  int titles = -1;
  double objects = -1;  // objects per cell
  int images = -1;  // requests the artwork server answered during the run
  int distinct = -1;  // distinct items those requests were for
  QSizeF art;         // Orbel's side: the artwork box of its cards
  double seconds = 0;  // the run's whole time, start to end of its process
};

// The item a request of the artwork server was for (its rating key), from the plain path or the
// transcoder's inner URL.
QString itemOf(const QString& target) {
  const QUrl url(target);
  QString path = url.path();
  if (path.startsWith(QLatin1String("/photo/"))) path = QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
  return path.section(u'/', 3, 3);
}

Result runChild(const QString& program, const QString& mode, ArtworkServer& server, QSizeF artBox) {
  server.clear();
  const QString baseUrl = server.baseUrl();
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  // A run that never ends (a wait in it that never comes) must not hold the benchmark for good.
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop, [&] {
    std::fprintf(stderr, "the %s run did not end within %d s\n", qPrintable(mode), kRunBoundMs / 1000);
    process.kill();
    loop.quit();
  });
  bound.start(kRunBoundMs);
  // BENCH_WRAP_<mode>="<program> <arguments>": that run under a tool (perf, to see where its
  // time goes).
  QStringList command{program, QStringLiteral("--child"), mode, baseUrl, QString::number(artBox.width()),
                      QString::number(artBox.height())};
  if (const QByteArray wrap = qgetenv("BENCH_WRAP_" + mode.toLatin1()); !wrap.isEmpty())
    command = QString::fromLocal8Bit(wrap).split(u' ', Qt::SkipEmptyParts) + command;
  QElapsedTimer took;
  took.start();
  process.start(command.first(), command.mid(1));
  loop.exec();  // the artwork server answers meanwhile
  Result result;
  result.seconds = took.elapsed() / 1000.0;
  const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
  const int p = int(words.indexOf("p99_ms"));
  const int s = int(words.indexOf("pss_kib"));
  const int t = int(words.indexOf("titles"));
  if (p >= 0) result.p99 = words.value(p + 1).toDouble();
  if (s >= 0) result.pss = words.value(s + 1).toLongLong();
  if (const int a = int(words.indexOf("anon_kib")); a >= 0) result.anon = words.value(a + 1).toLongLong();
  if (const int f = int(words.indexOf("heap_free_kib")); f >= 0) result.heapFree = words.value(f + 1).toLongLong();
  if (t >= 0) result.titles = words.value(t + 1).toInt();
  if (const int o = int(words.indexOf("objects")); o >= 0) result.objects = words.value(o + 1).toDouble();
  if (const int a = int(words.indexOf("art")); a >= 0) {
    const QList<QByteArray> box = words.value(a + 1).split('x');
    result.art = QSizeF(box.value(0).toDouble(), box.value(1).toDouble());
  }
  result.images = server.requestCount();
  QSet<QString> items;
  const QHash<QString, int> targets = server.requestsByTarget();
  for (auto it = targets.constBegin(); it != targets.constEnd(); ++it) {
    items.insert(itemOf(it.key()));
    // BENCH_TRACE=<key>: every request for that item, to see why an item is asked more than once.
    if (const QByteArray trace = qgetenv("BENCH_TRACE"); !trace.isEmpty() && itemOf(it.key()) == QLatin1String(trace))
      std::printf("  %s x%d\n", qPrintable(it.key()), it.value());
  }
  result.distinct = int(items.size());
  if (result.p99 < 0) std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
  return result;
}

template <class T>
T median(QList<T> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? T() : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Orbel's side starts as the program does.
  if (argc > 2 && qstrcmp(argv[1], "--child") == 0 && !QByteArray(argv[2]).startsWith("bare")) host::limitHeapArenas();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 6 && args[1] == QLatin1String("--child"))
    return child(args[2], args[3], QSizeF(args[4].toDouble(), args[5].toDouble()));

  // The parent keeps the software renderer loaded, as a desktop's other programs drawing with
  // it do: its code (some 50 MiB resident) is then shared by at least two processes at every
  // run, rather than counted whole in a run that happens to be alone with it and in small shares
  // in one that is not, which made one side's set size jump by tens of MiB between pairs.
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext renderer;
  if (!renderer.create() || !renderer.makeCurrent(&surface)) std::printf("the parent could not load the renderer\n");

  ArtworkServer server{kToken};
  if (!server.start()) return 1;
  const int pairs = args.size() > 1 ? std::max(3, args[1].toInt()) : kRuns;
  bench::printLoad("before");
  // A warm-up pair first (file caches, the shader cache): not counted.
  QList<double> p99[2];
  QList<qint64> pss[2];
  bench::PairRatios frameRatio("p99 frame time", 1.3), memoryRatio("proportional set size", 1.2);
  // Beside the set size: its anonymous part, which moves least with what else runs (the file
  // part is shared with every other process mapping the same libraries, the renderer's above
  // all, and moves by tens of MiB as they come and go).
  bench::PairRatios anonymousRatio("anonymous memory", 0);
  const QString modes[2] = {QStringLiteral("orbel"), QStringLiteral("bare")};
  for (int run = 0; run <= pairs; ++run) {
    Result pair[2];
    for (int m = 0; m < 2; ++m) {
      const Result result = runChild(app.applicationFilePath(), modes[m], server, pair[0].art);
      std::printf("%s %d %-5s p99 %.2f ms  pss %lld KiB (anonymous %lld, freed but kept %lld)  images asked %d (for "
                  "%d items)  titles drawn %d  objects per cell %.1f  (%.0f s)\n",
                  run ? "pair" : "warm-up", run, qPrintable(modes[m]), result.p99, result.pss, result.anon,
                  result.heapFree, result.images, result.distinct, result.titles, result.objects, result.seconds);
      std::fflush(stdout);
      if (result.p99 < 0 || result.images <= 0 || result.titles <= 0 || (m == 0 && result.art.isEmpty())) {
        std::fprintf(stderr, "the %s side drew no artwork or no title: the comparison would be meaningless\n",
                     qPrintable(modes[m]));
        return 1;
      }
      pair[m] = result;
    }
    if (!run) continue;
    for (int m = 0; m < 2; ++m) {
      p99[m] << pair[m].p99;
      pss[m] << pair[m].pss;
    }
    frameRatio.add(pair[0].p99, pair[1].p99);
    memoryRatio.add(double(pair[0].pss), double(pair[1].pss));
    anonymousRatio.add(double(pair[0].anon), double(pair[1].anon));
  }
  bench::printLoad("after");
  for (int m = 0; m < 2; ++m)
    std::printf("%-5s median p99 %.2f ms (min %.2f)  median pss %lld KiB (min %lld)\n", qPrintable(modes[m]),
                median(p99[m]), *std::min_element(p99[m].begin(), p99[m].end()), median(pss[m]),
                *std::min_element(pss[m].begin(), pss[m].end()));
  anonymousRatio.report();
  return bench::worst({frameRatio.report(), memoryRatio.report()});
}
