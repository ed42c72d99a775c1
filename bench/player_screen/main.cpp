// Compares: playing a minute of a 1280 x 720 clip through Orbel's player screen against the mpv
// program with the same renderer (libmpv's gpu renderer, software GL allowed, no hardware
// decoding) and the same frame dropping (libmpv's own default, "vo": a frame late at the output
// is dropped there), both with audio decoded to the null output:
//   dropped frames  frames dropped at the output and by the decoder over the whole clip, for
//                   both sides; target 0 on Orbel's side. When mpv drops frames in the same
//                   pairs, the machine cannot keep up with the clip at all and the target cannot
//                   be resolved at that load (said so, not passed)
//   playback CPU    user + system CPU time of the process from the first frame / first playback
//                   restart to the end of the file (start-up left out on both sides), Orbel's
//                   over mpv's per pair (at most 1.3)
// Orbel: a new process of this program starts the application in the host's window
// (1280 x 720), opens the clip through the player screen as a downloaded item (the screen's
// layers all shown) and plays it to its end. mpv: `mpv --no-config --vo=gpu --gpu-sw=yes
// --hwdec=no --framedrop=vo` in a 1280 x 720 window; a small script of this benchmark reads its
// CPU time and drop counts.
// Usage: bench/run-in-session build/bench/bench_player_screen [pairs]
#include "database/app_database.h"
#include "host/heap_arenas.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "models/plex_metadata.h"
#include "models/mpv_config_entry.h"
#include "mpv/player.h"
#include "screens/player/video_player_screen.h"
#include "services/settings_service.h"
#include "main/video_player_navigation.h"
#include "pairs.h"
#include "player_bench.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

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

// This process's CPU time so far, user + system, in clock ticks (as the mpv side reads it).
long long ownCpuTicks() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return fields.value(11).toLongLong() + fields.value(12).toLongLong();  // utime, stime
}

// The mpv side's script: CPU ticks from the first playback restart to the end of the file, and
// the drop counts, written to standard output.
const char* kMpvScript = R"lua(
local function cpu()
  local f = io.open("/proc/self/stat")
  local s = f:read("*a")
  f:close()
  local fields = {}
  for w in s:match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = w end
  return tonumber(fields[12]) + tonumber(fields[13])
end
local start, drops, decoderDrops, ao = nil, 0, 0, "none"
mp.register_event("playback-restart", function() if not start then start = cpu() end end)
mp.observe_property("frame-drop-count", "number", function(_, v) if v then drops = v end end)
mp.observe_property("decoder-frame-drop-count", "number", function(_, v) if v then decoderDrops = v end end)
mp.observe_property("current-ao", "string", function(_, v) if v then ao = v end end)
mp.register_event("end-file", function()
  io.stdout:write(string.format("cpu_ticks %d frame-drop-count=%d decoder-frame-drop-count=%d current-ao=%s\n",
                                cpu() - (start or 0), drops, decoderDrops, ao))
  io.stdout:flush()
end)
)lua";

struct Run {
  double cpuSeconds = -1;
  QByteArray drops;
  int dropped = -1;  // at the output and by the decoder
};

Run parseRun(const QByteArray& output) {
  Run run;
  for (const QByteArray& line : output.split('\n')) {
    if (!line.startsWith("cpu_ticks ")) continue;
    const QList<QByteArray> words = line.split(' ');
    run.cpuSeconds = words.value(1).toDouble() / double(sysconf(_SC_CLK_TCK));
    run.drops = line.mid(line.indexOf(' ', 10) + 1);
    run.dropped = 0;
    for (const QByteArray& word : words)
      if (word.startsWith("frame-drop-count=") || word.startsWith("decoder-frame-drop-count="))
        run.dropped += word.mid(word.indexOf('=') + 1).toInt();
  }
  return run;
}

// The child: the application plays the clip through the player screen; prints the drops.
int runScreen(int argc, char** argv, const QString& clip) {
  host::limitHeapArenas();  // as the program's own start does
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
  // The same work on both sides: the audio is decoded and sent to the null output here as in
  // mpv's run (without it, libmpv finds no sound device under the session and plays the video
  // alone). Stored as a user's player option, the way the settings' player page keeps one.
  bool optionsStored = false;
  [](bool* stored) -> QCoro::Task<> {
    SettingsService* settings = co_await SettingsService::getInstance();
    const QList<MpvConfigEntry> options{MpvConfigEntry{QStringLiteral("ao"), QStringLiteral("null")}};
    co_await settings->setMpvConfigEntries(options);
    *stored = true;
  }(&optionsStored);
  if (!bench::waitUntil([&] { return optionsStored; })) return 7;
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
  const long long startTicks = ownCpuTicks();
  Player* player = screen->player();
  // The whole clip is played, from its start. On a busy machine this loop may hear of the first
  // frame late: the CPU interval then misses the clip's start (the pair's CPU is not compared),
  // while the dropped frames still cover the whole clip.
  const double startSeconds = std::chrono::duration<double>(player->state().position).count();
  if (!bench::waitUntil([&] { return player->state().completed; }, (kSeconds + 30) * 1000)) return 5;
  const long long playTicks = ownCpuTicks() - startTicks;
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
  // The audio output in use shows both sides did the same work.
  std::printf("cpu_ticks %lld frame-drop-count=%s decoder-frame-drop-count=%s current-ao=%s start=%.1f\n",
              startSeconds > 1 ? -1LL : playTicks,
              qPrintable(read("frame-drop-count")), qPrintable(read("decoder-frame-drop-count")),
              qPrintable(read("current-ao")), startSeconds);
  std::fflush(stdout);
  AppNavigator::instance().detach();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && QByteArray(argv[1]) == "--screen") return runScreen(argc, argv, QString::fromLocal8Bit(argv[2]));
  QCoreApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  QTemporaryDir dir;
  const QString clip = makeLongClip(dir.path());
  if (clip.isEmpty()) return 1;
  const QString script = QDir(dir.path()).filePath("measure.lua");
  {
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(kMpvScript);
  }
  bench::printLoad("before");
  bench::PairRatios ratios("playback CPU", 1.3);
  std::vector<double> droppedOurs, droppedTheirs;
  for (int i = 0; i < pairs; ++i) {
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
    const Run ours = parseRun(screen.readAllStandardOutput());

    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::SeparateChannels);
    mpv.start("mpv", {"--no-config", "--vo=gpu", "--gpu-sw=yes", "--hwdec=no", "--framedrop=vo", "--ytdl=no",
                      "--osc=no", "--ao=null", "--geometry=1280x720", "--really-quiet", "--script=" + script, clip});
    if (!mpv.waitForFinished((kSeconds + 120) * 1000) || mpv.exitCode() != 0) {
      std::fprintf(stderr, "mpv failed: %s\n", mpv.readAllStandardError().constData());
      return 1;
    }
    const Run theirs = parseRun(mpv.readAllStandardOutput());
    if (ours.dropped < 0 || theirs.cpuSeconds <= 0) {
      std::fprintf(stderr, "pair %d: a side reported nothing\n", i + 1);
      return 1;
    }
    std::printf("pair %d: orbel %.2f s CPU (%s)  mpv %.2f s CPU (%s)\n", i + 1, ours.cpuSeconds,
                ours.drops.trimmed().constData(), theirs.cpuSeconds, theirs.drops.trimmed().constData());
    std::fflush(stdout);
    if (ours.cpuSeconds >= 0)
      ratios.add(ours.cpuSeconds, theirs.cpuSeconds);
    else
      std::printf("pair %d: the first frame was heard of after the clip's first second: its CPU is not compared\n", i + 1);
    droppedOurs.push_back(ours.dropped);
    droppedTheirs.push_back(theirs.dropped);
  }
  bench::printLoad("after");
  std::printf("dropped frames per pair, orbel / mpv:");
  for (size_t i = 0; i < droppedOurs.size(); ++i) std::printf(" %.0f/%.0f", droppedOurs[i], droppedTheirs[i]);
  const double oursMedian = bench::median(droppedOurs);
  std::printf("\ndropped frames: orbel median %.1f (min %.0f), mpv median %.1f (min %.0f) (target 0 on orbel's "
              "side)\n",
              oursMedian, bench::minimum(droppedOurs), bench::median(droppedTheirs), bench::minimum(droppedTheirs));
  int dropVerdict = 0;
  if (oursMedian > 0) {
    // Pairs where Orbel dropped and mpv, with the same setting, did not: the only ones that
    // speak against Orbel.
    int clean = 0, spoilt = 0;
    for (size_t i = 0; i < droppedOurs.size(); ++i) {
      if (droppedOurs[i] > 0 && droppedTheirs[i] == 0) ++clean;
      if (droppedTheirs[i] > 0) ++spoilt;
    }
    if (spoilt * 2 >= int(droppedOurs.size())) {
      std::printf("dropped frames: mpv drops frames too in %d of %zu pairs: the machine cannot keep up with the clip "
                  "at this load, so this run cannot resolve the target (run again on a quieter machine)\n",
                  spoilt, droppedOurs.size());
      dropVerdict = 3;
    } else {
      std::printf("dropped frames: target missed (%d pairs where only orbel dropped)\n", clean);
      dropVerdict = 1;
    }
  } else {
    std::printf("dropped frames: target met\n");
  }
  std::fflush(stdout);
  return bench::worst({ratios.report(), dropVerdict});
}
