// Compares: the memory of the home screen (21 rows of 10 cards and the carousel, scrolled through
// to its last row) against the sign-in screen, and that of the Downloads tab (500 downloaded
// episodes of 20 shows, every show and season opened, scrolled through to its last row) against
// the home's. Each run is a fresh
// child process of this program that starts the real application module in the host's own main
// window (plug-ins registered, 1920 x 1080 unless another size is given), on its own empty
// home folder:
//   signin  nothing stored: the first screen goes to sign-in, drawn and settled
//   home    an account and two servers stored before start: the first screen connects and
//           opens the main screen's home, which merges the two servers' Continue Watching (the
//           carousel) and hubs: 21 rows of 10 cards, with artwork served at the asked size
//   downloads  as home, with the 500 downloads written into the application's database before
//           start (by a process of its own); once the home has settled the Downloads tab is
//           chosen, as the rail does, and its tree opened whole
// The child waits until its screen has settled (navigator idle, every image asked for loaded
// and faded in, a few frames drawn); the home is then scrolled down half a window at a time,
// settling at each step, to its end. The last screen is measured after a few seconds at rest. The child then reads its own /proc/self/smaps_rollup and
// prints RSS, PSS and anonymous PSS, and for home the distinct cards made on the way (the home
// makes the cards of the rows near its view) and those in view at the end.
// PSS shares each mapped file page among the processes mapping it, so it moves with whatever
// else runs on the machine; anonymous PSS and RSS are printed beside it for that reason.
// The fake account service and the two fake servers (artwork included) run here, in the
// parent, so neither child carries them: what a child measures is the product alone. The
// parent stays a non-GUI process so it shares as few pages with the children as possible.
// Runs alternate; medians of each and their ratios are printed, and the exit code is 1 when the
// median PSS of home is above 1.5 times that of sign-in or that of downloads above 1.2 times
// that of home. Run it in bench/run-in-session (the
// account is kept in the session's keyring):
//   bench/run-in-session build/bench/bench_home_memory [pairs] [WIDTHxHEIGHT]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QImageWriter>
#include <QBuffer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <vector>

#include "fake_account_service.h"
#include "pairs.h"
#include "fake_plex_server.h"
#include "keyring.h"
#include "host/heap_arenas.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "models/plex_server.h"
#include "services/connectivity_monitor.h"
#include "services/server_registry.h"
#include "services/storage_service.h"
#include "download_rows.h"
#include "screens/downloads/downloads_screen.h"
#include "services/plex_api_cache.h"
#include "utils/image_cache.h"
#include "wait_task.h"
#include "widgets/download_tree_model.h"

using testing_support::FakeAccountService;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using json = nlohmann::json;

namespace {

constexpr double kBound = 1.5;
constexpr double kDownloadsBound = 1.2;  // the Downloads tab against the home
// The Downloads tree opened whole: every show, season and episode.
constexpr int kTreeRows =
    bench::kDownloadShows + bench::kDownloadShows * bench::kDownloadSeasons + bench::kDownloadEpisodes;
constexpr int kHubsPerServer = 10;  // with Continue Watching: 21 rows
constexpr int kItemsPerHub = 10;    // what a server gives for a home hub (the client asks for 10)
constexpr int kOnDeckPerServer = 5;
constexpr int kSettleLimitMs = 60000;
constexpr int kRestMs = 3000;  // settled screens are measured after this long at rest
const QString kToken = QStringLiteral("account-token");

// ---------------------------------------------------------------------------------------------
// Parent: the fakes.

// A JPEG of the asked size whose colours follow the image path; made once per path and size.
QByteArray picture(const QString& path, int width, int height) {
  static QHash<QString, QByteArray> made;
  const QString key = QStringLiteral("%1@%2x%3").arg(path).arg(width).arg(height);
  if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
  const uint seed = qHash(path);
  const int r = int(seed % 200), g = int((seed / 200) % 200), b = int((seed / 40000) % 200);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(r + 55 * x / width, g + 55 * y / height, b);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(85);
  writer.write(image);
  made.insert(key, bytes);
  return bytes;
}

// The photo transcoder: the image at the asked size.
HttpResponse transcoded(const HttpRequest& request, const QStringList&) {
  const QUrlQuery query = request.query();
  const int width = std::clamp(query.queryItemValue(QStringLiteral("width")).toInt(), 16, 3840);
  const int height = std::clamp(query.queryItemValue(QStringLiteral("height")).toInt(), 16, 2160);
  return {200, picture(query.queryItemValue(QStringLiteral("url")), width, height), "image/jpeg", {}};
}

// An image asked for without the transcoder: full size, as a server keeps it.
HttpResponse original(const HttpRequest& request, const QStringList& captures) {
  const bool poster = captures.value(1) == QLatin1String("thumb");
  return {200, picture(request.path(), poster ? 1000 : 3840, poster ? 1500 : 2160), "image/jpeg", {}};
}

json movie(int server, int key, qint64 lastViewedAt = 0) {
  json item = FakePlexServer::movie(QString::number(key), QStringLiteral("Movie %1-%2").arg(server).arg(key));
  item["year"] = 1960 + key % 60;
  item["summary"] = "A film kept on this server, told in a line or two as a server describes it.";
  if (lastViewedAt) {
    item["lastViewedAt"] = lastViewedAt;
    item["viewOffset"] = 1200000;
  }
  return item;
}

void serve(FakePlexServer& fake, int server) {
  json onDeck = json::array();
  for (int i = 0; i < kOnDeckPerServer; ++i) onDeck.push_back(movie(server, 900 + i, 1700000000 + server * 100 + i));
  fake.route("GET", QStringLiteral("/library/onDeck"), FakePlexServer::container({{"Metadata", onDeck}}));
  static const QStringList titles{"Recently Added Movies", "Recently Released Movies", "Top Unwatched Movies",
                                  "Popular",               "Top Rated",                "Action",
                                  "Comedy",                "Drama",                    "Thriller",
                                  "Rediscover",            "Science Fiction",          "Adventure"};
  json hubs = json::array();
  for (int h = 0; h < kHubsPerServer; ++h) {
    json items = json::array();
    for (int i = 0; i < kItemsPerHub; ++i) items.push_back(movie(server, 1000 + h * 100 + i));
    hubs.push_back(FakePlexServer::hub(QStringLiteral("home.s%1.h%2").arg(server).arg(h), titles[h % titles.size()],
                                       "movie", items, true));
  }
  fake.route("GET", QStringLiteral("/hubs"), FakePlexServer::container({{"Hub", hubs}}));
  fake.addLibrary(FakePlexServer::library("1", QStringLiteral("Movies %1").arg(server), "movie"));
  fake.route("GET", QStringLiteral("/photo/:/transcode"), transcoded);
  fake.route("GET", QStringLiteral("/library/metadata/{key}/{kind}/{stamp}"), original);
}

struct Memory {
  qint64 rss = -1, pss = -1, anon = -1;  // KiB
  int cards = -1, inView = -1;  // for downloads: the tree's rows made, and its row count
};

Memory runChild(const QString& mode, const QStringList& args) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));
  if (mode == QLatin1String("downloads")) {
    // The downloads are written by a process of its own, so that the measured one carries
    // nothing of the writing.
    QProcess writer;
    writer.setProcessEnvironment(env);
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-downloads")});
    if (!writer.waitForFinished(60000) || writer.exitCode() != 0) {
      std::fprintf(stderr, "writing the downloads failed:\n%s\n", writer.readAllStandardError().constData());
      return {};
    }
  }
  QProcess process;
  process.setProcessEnvironment(env);
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(kSettleLimitMs + 30000);
  // BENCH_WRAP_<mode>="<program> <arguments>": that run under a tool (heaptrack, to see where
  // its memory goes).
  QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--child"), mode};
  if (const QByteArray wrap = qgetenv("BENCH_WRAP_" + mode.toLatin1()); !wrap.isEmpty())
    command = QString::fromLocal8Bit(wrap).split(u' ', Qt::SkipEmptyParts) + command;
  process.start(command.first(), command.mid(1) + args);
  loop.exec();  // the fakes answer meanwhile
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
  Memory m;
  const QList<QByteArray> words = process.readAllStandardOutput().simplified().split(' ');
  for (int i = 0; i + 1 < words.size(); ++i) {
    const qint64 value = words[i + 1].toLongLong();
    if (words[i] == "rss") m.rss = value;
    if (words[i] == "pss") m.pss = value;
    if (words[i] == "anon") m.anon = value;
    if (words[i] == "cards") m.cards = int(value);
    if (words[i] == "in_view") m.inView = int(value);
  }
  if (m.pss < 0) std::fprintf(stderr, "%s run failed:\n%s\n", qPrintable(mode), process.readAllStandardError().constData());
  return m;
}

qint64 median(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

int parent(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const QString size = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("1920x1080");
  if (!bench::waitForKeyring()) {
    std::fprintf(stderr, "no keyring on the session bus: run this inside bench/run-in-session\n");
    return 2;
  }

  FakeAccountService account;
  FakePlexServer servers[2];
  json resources = json::array();
  if (!account.start()) return 2;
  for (int s = 0; s < 2; ++s) {
    const QString id = QStringLiteral("server-%1").arg(s);
    servers[s].setToken(QStringLiteral("token-") + id);
    if (!servers[s].start()) return 2;
    serve(servers[s], s);
    resources.push_back(FakeAccountService::serverResource(
        QStringLiteral("Server %1").arg(s), id, QStringLiteral("token-") + id,
        json::array({FakeAccountService::connection("http", "127.0.0.1", servers[s].port(), servers[s].baseUrl(),
                                                    true)})));
  }
  account.setAccountToken(kToken);
  account.setResources(resources);
  const QStringList args{size, account.accountApiBase(), account.clientsApiBase(), account.signInPageUrl(),
                         QString::fromStdString(resources.dump())};

  std::printf("home with two servers (%d hubs of %d each, %d on deck) beside sign-in, and the Downloads tab with %d "
              "episodes beside the home, window %s, %d rounds\n",
              kHubsPerServer, kItemsPerHub, kOnDeckPerServer, bench::kDownloadEpisodes, qPrintable(size), pairs);
  bench::printLoad("before");
  constexpr int kModes = 3;
  std::vector<qint64> rss[kModes], pss[kModes], anon[kModes];
  const QString modes[kModes] = {QStringLiteral("signin"), QStringLiteral("home"), QStringLiteral("downloads")};
  int cards = -1, inView = -1, treeRows = -1, treeCount = -1;
  for (int i = 0; i < pairs; ++i) {
    for (int m = 0; m < kModes; ++m) {
      const Memory memory = runChild(modes[m], args);
      if (memory.pss < 0) return 2;
      rss[m].push_back(memory.rss);
      pss[m].push_back(memory.pss);
      anon[m].push_back(memory.anon);
      if (m == 1) {
        cards = memory.cards;
        inView = memory.inView;
      } else if (m == 2) {
        treeRows = memory.cards;
        treeCount = memory.inView;
      }
      std::printf("round %2d %-9s  PSS %6.1f MiB  RSS %6.1f MiB  anonymous PSS %6.1f MiB", i + 1, qPrintable(modes[m]),
                  memory.pss / 1024.0, memory.rss / 1024.0, memory.anon / 1024.0);
      if (m == 1) std::printf("  cards made %d (%d in view at the end)", memory.cards, memory.inView);
      if (m == 2) std::printf("  tree rows made %d (of %d)", memory.cards, memory.inView);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  for (int m = 0; m < kModes; ++m)
    std::printf("median %-9s  PSS %6.1f MiB  RSS %6.1f MiB  anonymous PSS %6.1f MiB\n", qPrintable(modes[m]),
                median(pss[m]) / 1024.0, median(rss[m]) / 1024.0, median(anon[m]) / 1024.0);
  // The ratio of mode `over` to mode `under`, per round and of the medians.
  const auto report = [&](int over, int under, double bound) {
    std::printf("PSS ratio %s / %s per round:", qPrintable(modes[over]), qPrintable(modes[under]));
    std::vector<double> ratios;
    for (size_t i = 0; i < pss[0].size(); ++i) ratios.push_back(double(pss[over][i]) / double(pss[under][i]));
    for (double r : ratios) std::printf(" %.3f", r);
    const double ratio = double(median(pss[over])) / double(median(pss[under]));
    std::printf("  (minimum %.3f)\n", *std::min_element(ratios.begin(), ratios.end()));
    std::printf("ratio %s / %s: PSS %.2f (target at most %.1f), RSS %.2f, anonymous PSS %.2f\n",
                qPrintable(modes[over]), qPrintable(modes[under]), ratio, bound,
                double(median(rss[over])) / double(median(rss[under])),
                double(median(anon[over])) / double(median(anon[under])));
    return ratio <= bound;
  };
  std::printf("home cards made while scrolled through %d, in view at the end %d\n", cards, inView);
  std::printf("Downloads tree rows made while scrolled through %d, of %d rows\n", treeRows, treeCount);
  bench::printLoad("after");
  // The rows and cards named above must have been made, or the figures speak of another home
  // or another tree.
  if (cards < 2 * kHubsPerServer * 5) {
    std::fprintf(stderr, "only %d cards were made: the home was not scrolled through\n", cards);
    return 2;
  }
  if (treeCount < kTreeRows || treeRows < treeCount) {
    std::fprintf(stderr, "the Downloads tree was not opened and scrolled through whole\n");
    return 2;
  }
  const bool homeWithin = report(1, 0, kBound);
  const bool downloadsWithin = report(2, 1, kDownloadsBound);
  return homeWithin && downloadsWithin ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Child: the application, measured once settled.

// The images a screen holds when it is measured: each loaded image's pixel size, whether it is
// shown (visible in the scene, inside the window's view or beyond it) or hidden, and the decoded
// images the memory cache keeps beside them.
QByteArray imagesHeld(QQuickItem* root) {
  QByteArray out;
  qint64 shownBytes = 0, hiddenBytes = 0;
  const std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool shown) {
    shown = shown && item->isVisible() && item->opacity() > 0;
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 1) {
      const QSize size = item->property("sourceSize").toSize();
      const qint64 bytes = qint64(size.width()) * size.height() * 4;
      (shown ? shownBytes : hiddenBytes) += bytes;
      out += QStringLiteral("%1x%2 %3 %4\n").arg(size.width()).arg(size.height())
                 .arg(shown ? QStringLiteral("shown") : QStringLiteral("hidden"), item->objectName()).toUtf8();
    }
    for (QQuickItem* child : item->childItems()) walk(child, shown);
  };
  walk(root, true);
  const ImageCache& cache = ImageCache::instance();
  out += QStringLiteral("loaded images: shown %1 KiB, hidden %2 KiB; memory cache %3 KiB in %4 (idle %5 KiB)\n")
             .arg(shownBytes / 1024).arg(hiddenBytes / 1024).arg(cache.currentSizeBytes() / 1024)
             .arg(cache.currentSize()).arg(cache.idleSizeBytes() / 1024).toUtf8();
  return out;
}

QQuickItem* measuredRoot = nullptr;

Memory ownMemory() {
  Memory m;
  // BENCH_SMAPS=<folder>: the memory map of each run at the time it is measured, and the images
  // it holds, to see where the memory goes.
  if (const QByteArray maps = qgetenv("BENCH_SMAPS"); !maps.isEmpty()) {
    const QString base = QDir(QString::fromLocal8Bit(maps)).filePath(QCoreApplication::arguments().value(2));
    QFile in(QStringLiteral("/proc/self/smaps"));
    QFile out(base + QStringLiteral(".smaps"));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
    QFile images(base + QStringLiteral(".images"));
    if (measuredRoot && images.open(QIODevice::WriteOnly)) images.write(imagesHeld(measuredRoot));
  }
  QFile file(QStringLiteral("/proc/self/smaps_rollup"));
  if (!file.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    if (parts[0] == "Rss:") m.rss = parts[1].toLongLong();
    if (parts[0] == "Pss:") m.pss = parts[1].toLongLong();
    if (parts[0] == "Pss_Anon:") m.anon = parts[1].toLongLong();
  }
  return m;
}

void collect(QQuickItem* item, QList<QQuickItem*>& images, QList<QQuickItem*>& cards) {
  if (item->inherits("QQuickImageBase")) images << item;
  if (item->objectName().startsWith(QLatin1String("hubCard_"))) cards << item;
  for (QQuickItem* child : item->childItems()) collect(child, images, cards);
}

QQuickItem* named(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = named(child, name)) return found;
  return nullptr;
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Every image that is asked for has loaded (or failed) and shows fully.
bool imagesSettled(const QList<QQuickItem*>& images) {
  for (QQuickItem* image : images) {
    const int status = image->property("status").toInt();
    if (status == 2) return false;  // Image.Loading
    if (status == 1 && image->isVisible() && image->opacity() < 1.0) return false;  // fading in
  }
  return true;
}

int child(const QStringList& args) {
  const QString mode = args.value(0);
  const QSize size(args.value(1).section('x', 0, 0).toInt(), args.value(1).section('x', 1, 1).toInt());
  QCoreApplication::setOrganizationName(QStringLiteral("Orbel"));
  QCoreApplication::setApplicationName(QStringLiteral("Orbel"));
  MainAppState::setAccountEndpoints({args.value(2), args.value(3), args.value(4)});
  // The machine has a network (the bench's own has no platform backend to say so).
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});

  // The keyring is the session's: what one run stored, the next finds.
  StorageService& storage = *wait(StorageService::getInstance());
  wait(storage.clearCredentials());
  const bool downloads = mode == QLatin1String("downloads");
  const bool signedIn = mode == QLatin1String("home") || downloads;
  if (signedIn) {
    wait(storage.savePlexToken(kToken));
    QList<PlexServer> servers;
    for (const auto& resource : json::parse(args.value(5).toStdString())) servers.append(PlexServer::fromJson(resource));
    ServerRegistry registry(&storage);
    wait(registry.saveServers(servers));
  }

  auto* window = new host::MainWindow(nullptr);
  host::registerPlugins(*window->plugins());
  if (!window->loadApplication(QStringLiteral(ORBEL_BIN_DIR "/data"))) return 3;
  window->setGeometry(QRect(QPoint(0, 0), size));
  window->restorePlacementAndShow();

  const QString route = signedIn ? QStringLiteral("/main") : QStringLiteral("/auth");
  int framesSinceSettled = -1;
  bool done = false;
  QSet<QString> seenCards;  // row/card of every card made while the home was scrolled through
  QSet<QString> seenRows;   // every row of the Downloads tree made while it was scrolled through
  bool downloadsChosen = false;
  Memory result;
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  // Every screen is measured at rest: settled, then a few seconds without anything to do, as
  // it stands while the user looks at it (work the program does once it is idle, such as giving
  // freed memory back, is done by then on every side alike).
  qint64 restingSince = -1;
  const auto rested = [&] {
    if (restingSince < 0) restingSince = clock.elapsed();
    return clock.elapsed() - restingSince >= kRestMs;
  };
  QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
    if (framesSinceSettled >= 0) ++framesSinceSettled;
  });
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (clock.elapsed() > kSettleLimitMs) {
      std::fprintf(stderr, "not settled: route %s\n", qPrintable(AppNavigator::instance().currentRouteName()));
      loop.exit(4);
      return;
    }
    QQuickItem* content = window->contentItem();
    measuredRoot = content;
    QQuickItem* stack = named(content, QStringLiteral("navigatorStack"));
    bool settled = AppNavigator::instance().currentRouteName() == route && stack && !stack->property("busy").toBool();
    QList<QQuickItem*> images, cards;
    collect(content, images, cards);
    settled = settled && imagesSettled(images);
    if (settled && signedIn) {
      QQuickItem* homeScreen = named(content, QStringLiteral("homeScreen"));
      QObject* state = homeScreen ? homeScreen->property("controller").value<QObject*>() : nullptr;
      settled = state && !state->property("isLoadingOnDeck").toBool() && !state->property("isLoadingHubs").toBool() &&
                state->property("hubCount").toInt() > 0 && !cards.isEmpty();
    }
    if (!settled) {
      framesSinceSettled = -1;
      return;
    }
    if (framesSinceSettled < 0) framesSinceSettled = 0;
    if (framesSinceSettled < 3) {
      window->update();
      return;
    }
    if (downloads) {
      // The home has settled: the Downloads tab is chosen, its tree opened whole and scrolled
      // through to its last row, settling at each step.
      if (!downloadsChosen) {
        QQuickItem* main = named(content, QStringLiteral("mainScreen"));
        QObject* state = main ? main->property("state").value<QObject*>() : nullptr;
        if (!state || !QMetaObject::invokeMethod(state, "selectTab", Q_ARG(int, 3))) {
          loop.exit(5);
          return;
        }
        downloadsChosen = true;
        framesSinceSettled = -1;
        return;
      }
      QQuickItem* screen = named(content, QStringLiteral("downloadsScreen"));
      auto* state = screen ? qobject_cast<DownloadsScreenState*>(screen->property("controller").value<QObject*>()) : nullptr;
      DownloadTreeModel* tree = state ? state->treeModel() : nullptr;
      QQuickItem* list = screen ? named(screen, QStringLiteral("downloadTreeList")) : nullptr;
      if (!tree || tree->count() == 0 || !list) {
        framesSinceSettled = -1;
        return;
      }
      bool opened = false;
      for (int row = tree->count() - 1; row >= 0; --row) {
        const QModelIndex index = tree->index(row);
        if (tree->data(index, DownloadTreeModel::HasChildrenRole).toBool() &&
            !tree->data(index, DownloadTreeModel::ExpandedRole).toBool()) {
          tree->toggleExpansion(row);
          opened = true;
        }
      }
      // Every show and season open once the holder has read all the downloads.
      if (opened || tree->count() < kTreeRows) {
        framesSinceSettled = -1;
        return;
      }
      const std::function<void(QQuickItem*)> rowsOf = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QLatin1String("downloadRow_"))) seenRows.insert(item->objectName());
        for (QQuickItem* child : item->childItems()) rowsOf(child);
      };
      rowsOf(list);
      const double end = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
      const double y = list->property("contentY").toDouble();
      if (y < end - 0.5) {
        list->setProperty("contentY", std::min(end, y + list->height() / 2));
        framesSinceSettled = -1;
        return;
      }
      if (!rested()) return;
      result = ownMemory();
      result.cards = int(seenRows.size());
      result.inView = tree->count();
      done = true;
      loop.quit();
      return;
    }
    QQuickItem* page = named(content, QStringLiteral("homePage"));
    // The home is scrolled through, row by row, before it is measured: every row makes its
    // cards on the way (and lets them go again when it is far from the view).
    if (page) {
      for (QQuickItem* card : cards) {
        QQuickItem* row = card;
        while (row && !row->objectName().startsWith(QLatin1String("homeRow_"))) row = row->parentItem();
        seenCards.insert((row ? row->objectName() : QString()) + u'/' + card->objectName());
      }
      const double end = std::max(0.0, page->property("contentHeight").toDouble() - page->height());
      const double y = page->property("contentY").toDouble();
      if (y < end - 0.5) {
        page->setProperty("contentY", std::min(end, y + page->height() / 2));
        framesSinceSettled = -1;
        return;
      }
    }
    if (!rested()) return;
    result = ownMemory();
    result.cards = int(seenCards.size());
    const QRectF shown = page ? sceneRect(page) : QRectF();
    result.inView = 0;
    for (QQuickItem* card : cards) {
      const QPointF centre = sceneRect(card).center();
      QQuickItem* list = card;
      while (list && list->objectName() != QLatin1String("hubList")) list = list->parentItem();
      if (card->isVisible() && shown.contains(centre) && list && sceneRect(list).contains(centre)) ++result.inView;
    }
    done = true;
    loop.quit();
  });
  poll.start(50);
  const int code = loop.exec();
  if (!done) return code ? code : 4;
  std::printf("rss %lld pss %lld anon %lld cards %d in_view %d\n", result.rss, result.pss, result.anon, result.cards,
              result.inView);
  std::fflush(stdout);
  // The account goes with the run.
  wait(storage.clearCredentials());
  // Exits without tearing the window down: nothing is measured after this.
  std::_Exit(0);
}

}  // namespace

// The downloads, written into the database the application opens in this environment.
int writeDownloads() {
  QCoreApplication::setOrganizationName(QStringLiteral("Orbel"));
  QCoreApplication::setApplicationName(QStringLiteral("Orbel"));
  QDir().mkpath(AppDatabase::defaultSupportFolder());
  AppDatabase database;
  return bench::writeDownloadRows(database, PlexApiCache::initialize(database), QStringLiteral("server-0")) ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--write-downloads") == 0) {
    QCoreApplication app(argc, argv);
    return writeDownloads();
  }
  if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
    host::limitHeapArenas();  // as the program's own start does
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    return child(app.arguments().mid(2));
  }
  return parent(argc, argv);
}
