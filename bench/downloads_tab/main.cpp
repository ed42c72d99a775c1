// Compares: the Downloads tab's tree over 500 downloaded episodes of 20 shows, from the tab's
// selection to its rows drawn, against a bare ListView of the same 500 rows read from the same
// SQLite file. Both sides do the same steps, timed the same way:
//   read   before the tab is chosen, each side reads the file into what it shows from:
//          orbel   the application's download holder loads the stored downloads and their
//                  cached records, as at its start (the setup screen waits for it), so the tab
//                  finds them loaded;
//          bare    one SQL query reads the same rows with their cached records, parsed into a
//                  list of title and status;
//   shown  the clock: the tab (DownloadsScreen, which finds the application's holders) or the
//          bare list (given the list) is created and shown, until the swap of the first frame
//          holding drawn rows (swap_probe.h).
// The figure is shown's time (target at most 1.5 times); the read is timed by itself on both
// sides, and the ratio of read plus shown is printed beside it. Proportional set size at the
// end is printed.
// Each run is a fresh process (own home folder, one cache folder for all: child_env.h) at
// 1280 x 720, with the application started on both sides before the clock. Both sides start from
// the same window already showing the same frame (kPrimerQml): what the home and the rail show,
// as the running program has drawn them before the tab is chosen. So neither side's figure holds
// the first use of those kinds of objects, drawing and texts, which the running program has paid
// at its start; a collection of garbage then owes nothing to either side. The parent writes the
// file once, alternates the two sides in pairs after a warm-up pair, and prints every run, the
// per-pair ratios with their median and minimum, and the machine's load.
// Run in a session: bench/run-in-session build/bench/bench_downloads_tab [pairs, default 7]
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "host/heap_arenas.h"
#include "child_env.h"
#include "database/app_database.h"
#include "main/main_app_state.h"
#include "download_rows.h"
#include "memory.h"
#include "pairs.h"
#include "swap_probe.h"
#include "providers/download_provider.h"
#include "services/plex_api_cache.h"
#include "wait_task.h"

namespace {

constexpr int kPairs = 7;
const QString kServer = QStringLiteral("srv");

const char* kOrbelQml = R"(
import QtQuick
import Orbel
DownloadsScreen { }
)";

// What both sides' window shows before the clock starts: the kinds of drawing the program's
// first screen has put through the renderer (the Orbel module is loaded on both sides): the
// rail's boxes (clipped, as the rail is), labels (14 px, selected and not) and symbols, one of the
// home app bar's buttons, one of the home's focusable media cards, and the letters and digits the home's card titles and subtitles
// have put in the renderer's glyph cache (13 px semi-bold, 11 px regular).
const char* kPrimerQml = R"(
import QtQuick
import Orbel
Rectangle {
    color: "#101012"
    Column {
        x: 20; y: 20; spacing: 8
        clip: true
        readonly property string letters: "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 /%-:.,'"
        Rectangle { width: 200; height: 40; radius: 8; color: "#303036" }
        Rectangle { width: 200; height: 4; color: "#505056" }
        Text { text: Translations.t.navigation.home; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold }
        Text { text: Translations.t.navigation.downloads; color: "white"; opacity: 0.6; font.pixelSize: 14 }
        Text { text: parent.letters; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold }
        Text { text: parent.letters; color: "white"; opacity: 0.6; font.pixelSize: 11 }
        Row {
            spacing: 8
            AppIcon { icon: 0xE88A; size: 20 }
            AppIcon { icon: 0xE88A; size: 20; fill: 0 }
        }
        AppBarIconButton { glyph: 0xE8B6 }
        FocusableMediaCard { width: 160; height: 280; card: ({ title: "Primer", detailLine: "2024" }) }
    }
}
)";

const char* kBareQml = R"(
import QtQuick
Rectangle {
    color: "#101012"
    property var rows: []
    ListView {
        objectName: "list"
        anchors.fill: parent
        anchors.margins: 8
        model: parent.rows
        delegate: Item {
            required property var modelData
            objectName: "row"
            width: ListView.view.width
            height: 64
            Text { x: 56; anchors.verticalCenter: parent.verticalCenter; text: modelData.title; color: "white"; font.pixelSize: 15 }
            Text { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: modelData.status; color: "grey" }
        }
    }
}
)";

// The file both sides read: 500 completed episodes with their cached records, and the records
// of their shows and seasons.
bool writeDownloads(const QString& folder) {
  AppDatabase database(folder, folder);
  return bench::writeDownloadRows(database, PlexApiCache::initialize(database), kServer);
}

bool hasDrawnRow(QQuickItem* item, const QString& prefix) {
  if (item->objectName().startsWith(prefix) && item->isVisible() && item->height() > 0) return true;
  for (QQuickItem* child : item->childItems())
    if (hasDrawnRow(child, prefix)) return true;
  return false;
}

// The phases of the first frames when BENCH_TRACE is set, written from the render thread too:
// made before the window, so it outlives the window's last frame.
struct Trace {
  QElapsedTimer clock;
  bool on = false;
  std::mutex lock;
  std::vector<std::pair<const char*, double>> marks;
  void mark(const char* what) {
    if (!on) return;
    std::lock_guard<std::mutex> guard(lock);
    marks.push_back({what, clock.nsecsElapsed() / 1e6});
  }
};

// One run in this process; prints "ms <x> load_ms <l> pss_kib <y> rows <n>" (the read before the
// clock, then the time from the tab's selection to its rows drawn).
int child(const QString& mode, const QString& folder) {
  Trace trace;
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 720);
  const bool orbel = mode == QLatin1String("orbel");
  // The application's own start-up is not part of the figure (the tab is chosen later); both
  // sides start it, for the primer's card. Orbel's data folder holds a copy of the file the
  // bare side reads: the user's stored downloads.
  if (orbel) {
    const QString own = AppDatabase::defaultSupportFolder();
    if (!QDir().mkpath(own) || !QFile::copy(AppDatabase(folder, folder).path(), AppDatabase(own, own).path())) return 1;
  }
  MainAppState::start();
  QQmlComponent component(view.engine());
  component.setData(orbel ? kOrbelQml : kBareQml, QUrl(QStringLiteral("file:///bench_downloads.qml")));
  QQmlComponent primerComponent(view.engine());
  primerComponent.setData(kPrimerQml, QUrl(QStringLiteral("file:///bench_primer.qml")));
  if (component.isError() || primerComponent.isError()) {
    std::fprintf(stderr, "%s%s\n", qPrintable(component.errorString()), qPrintable(primerComponent.errorString()));
    return 1;
  }
  // The window shows the primer's frame first, on both sides alike.
  std::unique_ptr<QQuickItem> primer(qobject_cast<QQuickItem*>(primerComponent.create()));
  if (!primer) return 1;
  primer->setParentItem(view.contentItem());
  primer->setSize(QSizeF(1280, 720));
  {
    QEventLoop shown;
    QTimer::singleShot(30000, &shown, &QEventLoop::quit);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &shown, &QEventLoop::quit);
    view.show();
    shown.exec();
  }
  primer.reset();
  // Neither side's clock holds a collection owed to what came before it.
  view.engine()->collectGarbage();

  QElapsedTimer clock;
  clock.start();
  QQuickItem* root = nullptr;
  int rows = 0;
  double loadMs = 0;
  QVariantList list;  // the bare side's rows
  if (orbel) {
    // The application's own download holder loads its file, as at the start (the setup screen
    // waits for that load before the main screen).
    // The servers' holder exists too (the home is made over it).
    MainAppState::instance().multiServerProvider();
    DownloadProvider* provider = MainAppState::instance().downloadProvider();
    QEventLoop wait;
    QTimer::singleShot(30000, &wait, &QEventLoop::quit);
    QObject::connect(provider, &DownloadProvider::changed, &wait, [&] {
      if (provider->isLoaded()) wait.quit();
    });
    if (!provider->isLoaded()) wait.exec();
    rows = provider->count();
  } else {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
    db.setDatabaseName(AppDatabase(folder, folder).path());  // the file's name only; nothing opened
    if (!db.open()) return 1;
    QSqlQuery query(db);
    query.exec(QStringLiteral(
        "SELECT d.global_key, d.status, c.data FROM downloaded_media d LEFT JOIN api_cache c "
        "ON c.cache_key = d.server_id || ':/library/metadata/' || d.rating_key ORDER BY d.id"));
    while (query.next()) {
      const QJsonObject item = QJsonDocument::fromJson(query.value(2).toByteArray())
                                   .object()[QStringLiteral("MediaContainer")]
                                   .toObject()[QStringLiteral("Metadata")]
                                   .toArray()
                                   .first()
                                   .toObject();
      list << QVariantMap{{QStringLiteral("title"), item[QStringLiteral("title")].toString()},
                          {QStringLiteral("status"), query.value(1).toInt()}};
      ++rows;
    }
  }
  loadMs = clock.nsecsElapsed() / 1e6;
  // The tab chosen: the screen finds the holder itself; the bare list is given its rows.
  clock.restart();
  root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return 1;
  if (!orbel) root->setProperty("rows", list);
  // With BENCH_TRACE set, the phases of the first frames go to the error output.
  trace.clock = clock;
  trace.on = qEnvironmentVariableIsSet("BENCH_TRACE");
  trace.mark("created");
  if (trace.on) {
    const auto mark = [&view, &trace](auto signal, const char* what) {
      QObject::connect(&view, signal, &view, [&trace, what] { trace.mark(what); }, Qt::DirectConnection);
    };
    mark(&QQuickWindow::afterAnimating, "polished");
    mark(&QQuickWindow::beforeSynchronizing, "synchronizing");
    mark(&QQuickWindow::beforeRenderPassRecording, "prepared");
    mark(&QQuickWindow::afterRendering, "rendered");
    mark(&QQuickWindow::frameSwapped, "swapped");
  }
  // The clock stops when the first frame holding drawn rows is swapped onto the screen.
  const QString prefix = orbel ? QStringLiteral("downloadRow_") : QStringLiteral("row");
  QEventLoop frames;
  QTimer::singleShot(30000, &frames, &QEventLoop::quit);
  bench::SwapProbe drawn(
      view, clock, [root, prefix] { return hasDrawnRow(root, prefix); },
      [&frames] { QMetaObject::invokeMethod(&frames, &QEventLoop::quit, Qt::QueuedConnection); });
  view.setContent(QUrl(), &component, root);
  trace.mark("shown");
  frames.exec();
  const double drawnMs = drawn.swappedAt() < 0 ? -1 : drawn.swappedAt() / 1e6;
  {
    std::lock_guard<std::mutex> guard(trace.lock);
    for (const auto& [what, ms] : trace.marks) std::fprintf(stderr, "  %-14s %.1f\n", what, ms);
  }
  std::printf("ms %.2f load_ms %.2f pss_kib %lld rows %d\n", drawnMs, loadMs, bench::pssKiB(), rows);
  std::fflush(stdout);
  return drawnMs < 0 ? 1 : 0;
}

struct Result {
  double ms = -1;
  double loadMs = 0;
  qint64 pss = -1;
  int rows = -1;
};

Result runChild(const QString& program, const QString& mode, const QString& folder) {
  QTemporaryDir home;
  const QProcessEnvironment env = bench::childEnvironment(home.path());
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, {QStringLiteral("--child"), mode, folder});
  process.waitForFinished(120000);
  Result result;
  // The figures are the last line (the application's log may come before it).
  const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
  const int m = int(words.indexOf("ms")), p = int(words.indexOf("pss_kib")), r = int(words.indexOf("rows"));
  const int l = int(words.indexOf("load_ms"));
  if (m >= 0) result.ms = words.value(m + 1).toDouble();
  if (l >= 0) result.loadMs = words.value(l + 1).toDouble();
  if (p >= 0) result.pss = words.value(p + 1).toLongLong();
  if (r >= 0) result.rows = words.value(r + 1).toInt();
  if (result.ms < 0) std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Orbel's side starts as the program does.
  if (argc > 2 && qstrcmp(argv[1], "--child") == 0 && !QByteArray(argv[2]).startsWith("bare")) host::limitHeapArenas();
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 4 && args[1] == QLatin1String("--child")) return child(args[2], args[3]);

  QTemporaryDir folder;
  if (args.size() > 2 && args[1] == QLatin1String("--write")) return writeDownloads(args[2]) ? 0 : 1;
  if (!writeDownloads(folder.path())) return 1;
  const int pairs = args.size() > 1 ? std::max(3, args[1].toInt()) : kPairs;
  bench::printLoad("before");
  bench::PairRatios timeRatio("time from the tab's selection to the drawn rows", 1.5);
  // Not the target: the same with each side's read of the file inside the clock.
  bench::PairRatios withLoad("the same with each side's read of the file", 0);
  const QString modes[2] = {QStringLiteral("orbel"), QStringLiteral("bare")};
  std::vector<double> ms[2], pss[2];
  for (int run = 0; run <= pairs; ++run) {
    Result pair[2];
    for (int m = 0; m < 2; ++m) {
      pair[m] = runChild(app.applicationFilePath(), modes[m], folder.path());
      std::printf("%s %d %-5s %.2f ms (its read of the file before it %.2f ms)  pss %lld KiB  rows read %d\n",
                  run ? "pair" : "warm-up", run, qPrintable(modes[m]), pair[m].ms, pair[m].loadMs, pair[m].pss,
                  pair[m].rows);
      std::fflush(stdout);
      if (pair[m].ms < 0 || pair[m].rows != bench::kDownloadEpisodes) {
        std::fprintf(stderr, "the %s side did not draw the 500 rows: the comparison would be meaningless\n",
                     qPrintable(modes[m]));
        return 1;
      }
    }
    if (!run) continue;
    for (int m = 0; m < 2; ++m) {
      ms[m].push_back(pair[m].ms);
      pss[m].push_back(double(pair[m].pss));
    }
    timeRatio.add(pair[0].ms, pair[1].ms);
    withLoad.add(pair[0].ms + pair[0].loadMs, pair[1].ms + pair[1].loadMs);
  }
  for (int m = 0; m < 2; ++m)
    std::printf("%-5s median %.2f ms (min %.2f)  median pss %.0f KiB (min %.0f)\n", qPrintable(modes[m]),
                bench::median(ms[m]), bench::minimum(ms[m]), bench::median(pss[m]), bench::minimum(pss[m]));
  // The memory target is against the home screen's (bench/home_memory); the bare list's is here
  // only to show what the tree's own rows cost.
  std::printf("proportional set size, orbel to bare: %.3f\n", bench::median(pss[0]) / bench::median(pss[1]));
  bench::printLoad("after");
  withLoad.report();
  return timeRatio.report();
}
