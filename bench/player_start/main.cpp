// player_start: how long the player plug-in takes from "command loadfile" to the first
// "playback-restart" event (over the real channels, no video or audio output), and how
// long the mpv program takes to reach the same point on the same clip
// (mpv --no-config --vo=null --ao=null --frames=1). Usage: bench_player_start [runs]
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host/player/mpv_player_plugin.h"
#include "player_bench.h"

#include <QCoreApplication>
#include <QDir>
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

struct MpvTimes {
  double process = -1;    // the whole program, start to exit
  double toRestart = -1;  // from the program's start to its playback restart
  double fromLoad = -1;   // from the start of loading the file to its playback restart
};

MpvTimes mpvOnce(const QString& clip) {
  QProcess mpv;
  mpv.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  mpv.start("mpv", {"--no-config", "--vo=null", "--ao=null", "--frames=1", "--msg-level=all=v", "--msg-time", clip});
  MpvTimes t;
  if (!mpv.waitForFinished(30000) || mpv.exitCode() != 0) return t;
  t.process = timer.nsecsElapsed() / 1e6;
  static const QRegularExpression stamp(R"(^\[\s*([0-9.]+)\]\s*(.*)$)");
  double loadStart = -1;
  for (const QByteArray& raw : mpv.readAll().split('\n')) {
    const auto m = stamp.match(QString::fromUtf8(raw));
    if (!m.hasMatch()) continue;
    const double at = m.captured(1).toDouble() * 1000;
    const QString text = m.captured(2);
    if (loadStart < 0 && text.contains("ytdl_hook/on_load")) loadStart = at;
    if (t.toRestart < 0 && text.contains("playback restart complete")) t.toRestart = at;
  }
  if (loadStart >= 0 && t.toRestart >= 0) t.fromLoad = t.toRestart - loadStart;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  QTemporaryDir dir;
  const QString clip = bench::makeClip(dir.path());
  if (clip.isEmpty()) return 1;

  PluginRun plugin;
  std::vector<double> pluginMs;
  std::vector<double> process, toRestart, fromLoad;
  plugin.loadOnce(clip);  // warm-up: caches, first libmpv start
  mpvOnce(clip);
  for (int i = 0; i < runs; ++i) {
    const double p = plugin.loadOnce(clip);
    const MpvTimes m = mpvOnce(clip);
    if (p < 0 || m.toRestart < 0) {
      std::fprintf(stderr, "run %d failed (plug-in %.1f ms, mpv %.1f ms)\n", i, p, m.toRestart);
      return 1;
    }
    pluginMs.push_back(p);
    process.push_back(m.process);
    toRestart.push_back(m.toRestart);
    if (m.fromLoad >= 0) fromLoad.push_back(m.fromLoad);
  }

  const double plug = median(pluginMs);
  const double mpvOwn = median(toRestart);
  std::printf("clip: 1280x720 H.264, 2 AAC tracks, 1 subtitle track, 10 s; %d runs, medians\n", runs);
  std::printf("plug-in: loadfile -> first playback-restart event       %8.1f ms (min %.1f)\n", plug,
              *std::min_element(pluginMs.begin(), pluginMs.end()));
  std::printf("mpv:     program start -> playback restart complete     %8.1f ms\n", mpvOwn);
  if (!fromLoad.empty())
    std::printf("mpv:     start of loading -> playback restart complete  %8.1f ms\n", median(fromLoad));
  std::printf("mpv:     whole program (start to exit, --frames=1)      %8.1f ms\n", median(process));
  std::printf("ratio plug-in / mpv (program start -> restart): %.2f  (target <= 1.20)\n", plug / mpvOwn);
  if (!fromLoad.empty()) std::printf("ratio plug-in / mpv (loading -> restart):       %.2f\n", plug / median(fromLoad));
  return 0;
}
