// player_screen: CPU time for a minute of a 1280 x 720 clip. Orbel: a new process of this
// program starts the application in the host's window (1280 x 720), opens the clip through
// the player screen as a downloaded item (the screen's layers all shown) and plays it to its
// end; libmpv's dropped-frame counts are read at the end. mpv: the mpv program with its
// defaults (no config, --ytdl=no --osc=no) playing the same clip in a 1280 x 720 window. Both
// with audio to the null output; CPU time is user + system of each child process.
// Usage: bench/run-in-session build/bench/bench_player_screen [pairs]
#include "database/app_database.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "models/plex_metadata.h"
#include "mpv/player.h"
#include "screens/player/video_player_screen.h"
#include "services/video_player_navigation.h"
#include "player_bench.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int kSeconds = 60;

QString makeLongClip(const QString& dir) {
  const QString clip = QDir(dir).filePath("clip720.mkv");
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=s=1280x720:r=25:d=%1").arg(kSeconds),
                          "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(kSeconds), "-c:v",
                          "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac", "-b:a",
                          "64k", clip});
  if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAll().constData());
    return {};
  }
  return clip;
}

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The child: the application plays the clip through the player screen; prints the drops.
int runScreen(int argc, char** argv, const QString& clip) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  host::MainWindow window(nullptr);
  host::registerPlugins(*window.plugins());
  if (!window.loadApplication(QStringLiteral(ORBEL_BIN_DIR "/data"))) return 2;
  window.setGeometry(10, 10, 1280, 720);
  window.show();
  if (!bench::waitUntil([] { return AppStartup::instance().rootStarted(); })) return 3;
  // The clip as a completed download of an item, opened offline.
  AppDatabase& db = MainAppState::instance().appDatabase();
  db.execute(QStringLiteral("INSERT OR REPLACE INTO downloaded_media (server_id, rating_key, global_key, type, status, "
                            "video_file_path) VALUES ('bench', '1', 'bench:1', 'movie', 3, ?)"),
             {clip});
  PlexMetadata item;
  item.ratingKey = QStringLiteral("1");
  item.type = QStringLiteral("movie");
  item.title = QStringLiteral("Bench");
  item.serverId = QStringLiteral("bench");
  // Past the first screen's own wait, so nothing else runs meanwhile.
  bench::waitUntil([] { return AppNavigator::instance().currentRouteName() != AppNavigator::kFirstRoute; });
  VideoPlayerOptions options;
  options.isOffline = true;
  navigateToVideoPlayer(nullptr, item, options);
  VideoPlayerScreenState* screen = nullptr;
  auto current = [&] {
    QQuickItem* page = AppNavigator::instance().currentPage();
    screen = page ? page->property("controller").value<VideoPlayerScreenState*>() : nullptr;
    return screen && screen->player() && screen->hasFirstFrame();
  };
  if (!bench::waitUntil(current)) return 4;
  Player* player = screen->player();
  // The whole clip is played: from its start.
  if (player->state().position > std::chrono::seconds(1)) return 6;
  if (!bench::waitUntil([&] { return player->state().completed; }, (kSeconds + 30) * 1000)) return 5;
  auto read = [&](const QString& name) {
    std::optional<QString> value;
    bool done = false;
    [](Player* p, QString n, std::optional<QString>* out, bool* finished) -> QCoro::Task<> {
      try {
        *out = co_await p->getProperty(n);
      } catch (...) {
      }
      *finished = true;
    }(player, name, &value, &done);
    bench::waitUntil([&] { return done; });
    return value.value_or(QStringLiteral("?"));
  };
  std::printf("frame-drop-count=%s decoder-frame-drop-count=%s\n", qPrintable(read("frame-drop-count")),
              qPrintable(read("decoder-frame-drop-count")));
  std::fflush(stdout);
  AppNavigator::instance().detach();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && QByteArray(argv[1]) == "--screen") return runScreen(argc, argv, QString::fromLocal8Bit(argv[2]));
  QCoreApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
  QTemporaryDir dir;
  const QString clip = makeLongClip(dir.path());
  if (clip.isEmpty()) return 1;
  std::vector<double> ours, theirs;
  for (int i = 0; i < pairs; ++i) {
    double before = childrenCpuSeconds();
    QProcess screen;
    screen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Each run in a home of its own: a run's saved progress would make the next one resume
    // near the end of the clip.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      env.remove(QString::fromLatin1(name));
    screen.setProcessEnvironment(env);
    screen.start(QCoreApplication::applicationFilePath(), {"--screen", clip});
    if (!screen.waitForFinished((kSeconds + 120) * 1000) || screen.exitCode() != 0) {
      std::fprintf(stderr, "the player screen run failed (%d)\n", screen.exitCode());
      return 1;
    }
    ours.push_back(childrenCpuSeconds() - before);
    std::printf("orbel run %d: %.2f s CPU, %s", i + 1, ours.back(), screen.readAllStandardOutput().constData());

    before = childrenCpuSeconds();
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    mpv.start("mpv", {"--no-config", "--ytdl=no", "--osc=no", "--ao=null", "--geometry=1280x720", "--really-quiet",
                      clip});
    if (!mpv.waitForFinished((kSeconds + 120) * 1000) || mpv.exitCode() != 0) {
      std::fprintf(stderr, "mpv failed: %s\n", mpv.readAll().constData());
      return 1;
    }
    theirs.push_back(childrenCpuSeconds() - before);
    std::printf("mpv run %d: %.2f s CPU\n", i + 1, theirs.back());
  }
  const double a = bench::median(ours), b = bench::median(theirs);
  std::printf("median CPU: orbel %.2f s, mpv %.2f s, ratio %.2f (target <= 1.30); minimum: orbel %.2f s, mpv %.2f s\n",
              a, b, a / b, *std::min_element(ours.begin(), ours.end()), *std::min_element(theirs.begin(), theirs.end()));
  return 0;
}
