// Compares: the player plug-in's first load against a bare libmpv's with the same start options,
// both timed over the same interval (loadfile sent -> first playback-restart event).
// The first load in a fresh process, both sides cold and taking turns. The plug-in: a new
// process of this program registers the plug-in, initialises a player and times "command
// loadfile" to the first "playback-restart" event over the real channels. libmpv: a new process
// of this program creates a bare libmpv client with the player's start options and times
// mpv_command(loadfile) to MPV_EVENT_PLAYBACK_RESTART. No video or audio output on either side.
// Usage: bench_player_start [pairs]
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host/player/mpv_player.h"
#include "host/player/mpv_player_plugin.h"
#include "bare_libmpv.h"
#include "pairs.h"
#include "player_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using bench::median;
using bench::waitUntil;

class PluginRun {
 public:
  PluginRun() : methods_("vor.izuvaduzaza/mpv_player"), events_("vor.izuvaduzaza/mpv_player/events") {
    mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry_.registrarForPlugin("MpvPlayerPlugin"));
    QObject::connect(&events_, &engine::EventChannel::event, &events_, [this](const QVariant& v) {
      const auto map = v.toMap();
      if (map.value("type") == "event" && map.value("name") == "playback-restart" && !restartAt_)
        restartAt_ = clock_.nsecsElapsed();
    });
    events_.listen();
  }

  engine::MethodResponse call(const QString& method, const QVariant& args = {}) {
    std::optional<engine::MethodResponse> response;
    methods_.invokeMethod(method, args, [&](const engine::MethodResponse& r) { response = r; });
    waitUntil([&] { return response.has_value(); });
    return response.value_or(engine::MethodResponse::error("TIMEOUT", method));
  }

  // Milliseconds from sending loadfile to the first playback-restart; negative on failure.
  double loadOnce(const QString& clip) {
    if (call("initialize").value != QVariant(true)) return -1;
    call("setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}});
    restartAt_.reset();
    clock_.start();
    methods_.invokeMethod("command", QVariantMap{{"args", QVariantList{"loadfile", clip}}}, {});
    const bool ok = waitUntil([&] { return restartAt_.has_value(); });
    const double ms = ok ? *restartAt_ / 1e6 : -1;
    call("dispose");
    return ms;
  }

 private:
  engine::PluginRegistry registry_;
  engine::MethodChannel methods_;
  engine::EventChannel events_;
  QElapsedTimer clock_;
  std::optional<qint64> restartAt_;
};

// A first load in a fresh process: this program started again with --once (the plug-in) or
// --bare (libmpv alone).
double childOnce(const char* mode, const QString& clip) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), clip});
  if (!child.waitForFinished(30000) || child.exitCode() != 0) return -1;
  bool ok = false;
  const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--bare") {
    const double ms = bench::bareLibmpvOnce(QString::fromLocal8Bit(argv[2]));
    std::printf("%.3f\n", ms);
    return ms < 0 ? 1 : 0;
  }
  if (argc == 3 && QByteArray(argv[1]) == "--once") {
    PluginRun plugin;
    const double ms = plugin.loadOnce(QString::fromLocal8Bit(argv[2]));
    std::printf("%.3f\n", ms);
    return ms < 0 ? 1 : 0;
  }
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 12;
  QTemporaryDir dir;
  const QString clip = bench::makeClip(dir.path());
  if (clip.isEmpty()) return 1;

  // One unmeasured run each brings the files into the page cache, as every later start finds them.
  childOnce("--once", clip);
  childOnce("--bare", clip);
  bench::printLoad("before");
  std::vector<double> pluginMs, mpvMs;
  bench::PairRatios ratios("first load", 1.1);
  for (int i = 0; i < pairs; ++i) {
    const double p = childOnce("--once", clip);
    const double m = childOnce("--bare", clip);
    if (p < 0 || m < 0) {
      std::fprintf(stderr, "pair %d failed (plug-in %.1f ms, mpv %.1f ms)\n", i, p, m);
      return 1;
    }
    std::printf("pair %2d: plug-in %7.1f ms   libmpv %7.1f ms\n", i + 1, p, m);
    pluginMs.push_back(p);
    mpvMs.push_back(m);
    ratios.add(p, m);
  }
  const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("clip: 1280x720 H.264, 2 AAC tracks, 1 subtitle track, 10 s; %d pairs, first load in a fresh process\n",
              pairs);
  std::printf("plug-in: loadfile -> first playback-restart event    median %7.1f ms  min %7.1f\n", median(pluginMs),
              least(pluginMs));
  std::printf("libmpv:  loadfile -> first playback-restart event    median %7.1f ms  min %7.1f\n", median(mpvMs),
              least(mpvMs));
  return ratios.report();
}
