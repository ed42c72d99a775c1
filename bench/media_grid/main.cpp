// Compares: the application's media grid of 10,000 real cards (artwork and titles) against a bare
// GridView of plain images of the same URLs, scrolled end to end: p99 frame time and PSS.
// Scrolling a grid of 10,000 items with artwork from a loopback server at 1280 x 720:
//   orbel  the application's AdaptiveMediaGrid of MediaCards (artwork through the image
//          provider, its memory and disk caches)
//   bare   a GridView of plain Image delegates over the same image URLs and cell sizes
// Each run is a fresh process (own home folder, empty caches) that scrolls the grid from top to
// bottom a fixed step per frame, and reports the 99th-percentile frame time and its
// proportional set size after the scroll. The parent serves the artwork, alternates the two,
// and prints every run, the medians and minimums, and the ratios.
// Both sides must do the same work: each run also reports how many images it asked the server
// for and how many titles it drew; a run of Orbel's side with no image request or no title drawn
// ends the benchmark with an error (its cards would be empty, and the figure meaningless).
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <cstdio>

#include "artwork_server.h"
#include "pairs.h"
#include "database/app_database.h"
#include "services/plex_api_cache.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "services/plex_client.h"
#include "utils/artwork_request.h"
#include "utils/image_cache.h"
#include "utils/image_loader.h"
#include "utils/image_provider.h"
#include "widgets/artwork_source.h"
#include "widgets/grid_size_calculator.h"
#include "widgets/media_item_model.h"

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 3;
constexpr double kStep = 120;  // pixels scrolled per frame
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
            card: model.card
            index: model.index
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
    GridView {
        objectName: "grid"
        anchors.fill: parent
        anchors.margins: 8
        model: parent.urls
        cellWidth: parent.cellWidth
        cellHeight: parent.cellHeight
        delegate: Image {
            required property string modelData
            width: GridView.view.cellWidth - 8
            height: GridView.view.cellHeight - 44
            source: modelData
            sourceSize.height: height
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
        }
    }
}
)";

qint64 pssKiB() {
  QFile file(QStringLiteral("/proc/self/smaps_rollup"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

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

// One run in this process; prints "p99_ms <x> pss_kib <y> frames <n>".
int child(const QString& mode, const QString& baseUrl) {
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
  if (mode == QLatin1String("orbel")) {
    MainAppState::start();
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
                                    cellWidth - 8, cellHeight - 44, 1.0).url;
    root->setProperty("cellWidth", cellWidth);
    root->setProperty("cellHeight", cellHeight);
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

  QList<double> frames;
  QElapsedTimer clock;
  clock.start();
  qint64 last = -1;
  QEventLoop loop;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) frames << (now - last) / 1e6;
    last = now;
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    const double y = flick->property("contentY").toDouble();
    if (y >= end - 0.5) {
      QTimer::singleShot(1000, &loop, &QEventLoop::quit);
      return;
    }
    flick->setProperty("contentY", std::min(end, y + kStep));
  }, Qt::QueuedConnection);
  view.update();
  flick->setProperty("contentY", 1.0);
  loop.exec();
  // Titles drawn at the end (what a card shows under its artwork; the bare grid draws none).
  int titles = 0;
  std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
    if (item->inherits("QQuickText") && item->isVisible() &&
        item->property("text").toString().startsWith(QLatin1String("Movie ")))
      ++titles;
    for (QQuickItem* child : item->childItems()) count(child);
  };
  count(root);
  std::sort(frames.begin(), frames.end());
  const double p99 = frames.isEmpty() ? -1 : frames[std::min<qsizetype>(frames.size() - 1, qsizetype(frames.size() * 0.99))];
  std::printf("p99_ms %.2f pss_kib %lld frames %lld titles %d\n", p99, pssKiB(), qint64(frames.size()), titles);
  std::fflush(stdout);
  return 0;
}

struct Result {
  double p99 = -1;
  qint64 pss = -1;
  int titles = -1;
  int images = -1;  // requests the artwork server answered during the run
};

Result runChild(const QString& program, const QString& mode, ArtworkServer& server) {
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
  process.start(program, {QStringLiteral("--child"), mode, baseUrl});
  loop.exec();  // the artwork server answers meanwhile
  Result result;
  const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
  const int p = int(words.indexOf("p99_ms"));
  const int s = int(words.indexOf("pss_kib"));
  const int t = int(words.indexOf("titles"));
  if (p >= 0) result.p99 = words.value(p + 1).toDouble();
  if (s >= 0) result.pss = words.value(s + 1).toLongLong();
  if (t >= 0) result.titles = words.value(t + 1).toInt();
  result.images = server.requestCount();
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
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 4 && args[1] == QLatin1String("--child")) return child(args[2], args[3]);

  ArtworkServer server{kToken};
  if (!server.start()) return 1;
  const int pairs = args.size() > 1 ? std::max(3, args[1].toInt()) : kRuns;
  bench::printLoad("before");
  // A warm-up pair first (file caches, the shader cache): not counted.
  QList<double> p99[2];
  QList<qint64> pss[2];
  bench::PairRatios frameRatio("p99 frame time", 1.3), memoryRatio("proportional set size", 1.2);
  const QString modes[2] = {QStringLiteral("orbel"), QStringLiteral("bare")};
  for (int run = 0; run <= pairs; ++run) {
    Result pair[2];
    for (int m = 0; m < 2; ++m) {
      const Result result = runChild(app.applicationFilePath(), modes[m], server);
      std::printf("%s %d %-5s p99 %.2f ms  pss %lld KiB  images asked %d  titles drawn %d\n",
                  run ? "pair" : "warm-up", run, qPrintable(modes[m]), result.p99, result.pss, result.images,
                  result.titles);
      std::fflush(stdout);
      if (result.p99 < 0 || result.images <= 0 || (m == 0 && result.titles <= 0)) {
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
  }
  for (int m = 0; m < 2; ++m)
    std::printf("%-5s median p99 %.2f ms (min %.2f)  median pss %lld KiB (min %lld)\n", qPrintable(modes[m]),
                median(p99[m]), *std::min_element(p99[m].begin(), p99[m].end()), median(pss[m]),
                *std::min_element(pss[m].begin(), pss[m].end()));
  return bench::worst({frameRatio.report(), memoryRatio.report()});
}
