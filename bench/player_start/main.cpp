// player_start: the first load in a fresh process, both sides cold and taking turns. The
// plug-in: a new process of this program registers the plug-in, initialises a player and
// times "command loadfile" to the first "playback-restart" event over the real channels. mpv:
// the mpv program with libmpv's default options (no config, --ytdl=no --osc=no), timed by its
// own log from the start of loading the file to "playback restart complete". No video or
// audio output on either side. Usage: bench_player_start [pairs]
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host/player/mpv_player_plugin.h"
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

// mpv's own time from the start of loading the file to its playback restart, or -1.
double mpvOnce(const QString& clip) {
  QProcess mpv;
  mpv.setProcessChannelMode(QProcess::MergedChannels);
  mpv.start("mpv", {"--no-config", "--ytdl=no", "--osc=no", "--vo=null", "--ao=null", "--frames=1",
                    "--msg-level=all=v", "--msg-time", clip});
  if (!mpv.waitForFinished(30000) || mpv.exitCode() != 0) return -1;
  const QString name = QFileInfo(clip).fileName();
  static const QRegularExpression stamp(R"(^\[\s*([0-9.]+)\]\s*(.*)$)");
  double loadStart = -1;
  for (const QByteArray& raw : mpv.readAll().split('\n')) {
    const auto m = stamp.match(QString::fromUtf8(raw));
    if (!m.hasMatch()) continue;
    const double at = m.captured(1).toDouble() * 1000;
    const QString text = m.captured(2);
    if (loadStart < 0 && text.contains("Running hook: ") && text.contains("on_load")) loadStart = at;
    if (loadStart < 0 && text.contains("Playing: ")) loadStart = at;
    // Without a terminal mpv 0.35 names neither: the first stream opened for the file is the start.
    if (loadStart < 0 && text.contains("] Opening ") && text.contains(name)) loadStart = at;
    if (loadStart >= 0 && text.contains("playback restart complete")) return at - loadStart;
  }
  return -1;
}

// The plug-in's first load in a fresh process: this program started again with --once.
double pluginOnce(const QString& clip) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {"--once", clip});
  if (!child.waitForFinished(30000) || child.exitCode() != 0) return -1;
  bool ok = false;
  const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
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
  pluginOnce(clip);
  mpvOnce(clip);
  std::vector<double> pluginMs, mpvMs;
  for (int i = 0; i < pairs; ++i) {
    const double p = pluginOnce(clip);
    const double m = mpvOnce(clip);
    if (p < 0 || m < 0) {
      std::fprintf(stderr, "pair %d failed (plug-in %.1f ms, mpv %.1f ms)\n", i, p, m);
      return 1;
    }
    std::printf("pair %2d: plug-in %7.1f ms   mpv %7.1f ms\n", i + 1, p, m);
    pluginMs.push_back(p);
    mpvMs.push_back(m);
  }
  const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("clip: 1280x720 H.264, 2 AAC tracks, 1 subtitle track, 10 s; %d pairs, first load in a fresh process\n",
              pairs);
  std::printf("plug-in: loadfile -> first playback-restart event    median %7.1f ms  min %7.1f\n", median(pluginMs),
              least(pluginMs));
  std::printf("mpv:     start of loading -> playback restart        median %7.1f ms  min %7.1f\n", median(mpvMs),
              least(mpvMs));
  std::printf("ratio plug-in / mpv: median %.2f, min %.2f (target at most 1.10)\n", median(pluginMs) / median(mpvMs),
              least(pluginMs) / least(mpvMs));
  return median(pluginMs) / median(mpvMs) <= 1.1 ? 0 : 1;
}
