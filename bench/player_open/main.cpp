// Compares: the application's player open (Player open -> its first playbackRestart signal:
// the whole application side, with the channels, the plug-in, event decoding, state and
// signals) against libmpv alone (bare_libmpv.h: a client with the player's own start options,
// mpv_command(loadfile) -> the first MPV_EVENT_PLAYBACK_RESTART), on the same clip. Both sides
// start an initialised player without video or audio output before the clock, ask libmpv for
// the same log messages and write each through the application's logger, as the application
// does. Runs alternate in pairs after a warm-up, which side goes first alternating too; the
// figure is the ratio per pair, reported as the median and minimum with the load (target at
// most 1.1). Without a display it runs on Qt's offscreen platform (no window is shown).
// Usage: bench_player_open [pairs]
#include "engine/plugin_registrar.h"
#include "host/player/mpv_player_plugin.h"
#include "mpv/player.h"
#include "bare_libmpv.h"
#include "pairs.h"
#include "player_bench.h"
#include "utils/app_logger.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <optional>

#include <qcoro/qcorotask.h>

namespace {

// Runs a task to its end in the event loop; false when it failed or took over 20 s.
template <class T>
bool finish(QCoro::Task<T> task) {
  bool done = false, ok = false;
  [](QCoro::Task<T> t, bool* done, bool* ok) -> QCoro::Task<> {
    try {
      co_await t;
      *ok = true;
    } catch (...) {
    }
    *done = true;
  }(std::move(task), &done, &ok);
  return bench::waitUntil([&] { return done; }) && ok;
}

// libmpv alone: milliseconds from loadfile to the first playback-restart, each log line written
// as the application writes it.
double libmpvOnce(const QString& clip) {
  return bench::bareLibmpvOnce(clip, [](const char* prefix, const char* text) {
    appLogger().i(QStringLiteral("[MPV:") + QString::fromUtf8(prefix) + QStringLiteral("] ") +
                  QString::fromUtf8(text).trimmed());
  });
}

// The application side: milliseconds from Player::open to its first playbackRestart.
double appOnce(const QString& clip) {
  auto player = Player::create();
  QElapsedTimer clock;
  std::optional<qint64> restartAt;
  QObject::connect(player.get(), &Player::playbackRestart, player.get(), [&] {
    if (!restartAt) restartAt = clock.nsecsElapsed();
  });
  if (!finish(player->setProperty("ao", "null"))) return -1;  // initialises the native player
  clock.start();
  const bool opened = finish(player->open(Media{clip, {}, {}}));
  const bool ok = opened && bench::waitUntil([&] { return restartAt.has_value(); });
  finish(player->dispose());
  return ok ? *restartAt / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The player needs no window here: without a display, Qt's offscreen platform serves.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
  QTemporaryDir dir;
  const QString clip = bench::makeClip(dir.path());
  if (clip.isEmpty()) return 1;
  engine::PluginRegistry registry;
  mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry.registrarForPlugin("MpvPlayerPlugin"));

  libmpvOnce(clip);  // warm-up: caches, first libmpv start
  appOnce(clip);
  bench::printLoad("before");
  bench::PairRatios ratio("player open / libmpv alone", 1.1);
  std::vector<double> bare, appSide;
  for (int i = 0; i < pairs; ++i) {
    // Alternate which goes first, so neither always follows the other.
    const bool appFirst = i % 2;
    const double a1 = appFirst ? appOnce(clip) : libmpvOnce(clip);
    const double a2 = appFirst ? libmpvOnce(clip) : appOnce(clip);
    const double b = appFirst ? a2 : a1;
    const double a = appFirst ? a1 : a2;
    if (b < 0 || a < 0) {
      std::fprintf(stderr, "pair %d failed (libmpv %.1f ms, app %.1f ms)\n", i, b, a);
      return 1;
    }
    std::printf("pair %2d: app %.1f ms, libmpv alone %.1f ms\n", i + 1, a, b);
    bare.push_back(b);
    appSide.push_back(a);
    ratio.add(a, b);
  }
  std::printf("clip: 1280x720 H.264, 2 AAC tracks, 1 subtitle track, 10 s; %d alternating pairs\n", pairs);
  std::printf("libmpv alone: loadfile -> first playback-restart  median %7.1f ms  min %7.1f ms\n",
              bench::median(bare), bench::minimum(bare));
  std::printf("app side:     Player open -> playbackRestart      median %7.1f ms  min %7.1f ms\n",
              bench::median(appSide), bench::minimum(appSide));
  return ratio.report();
}
