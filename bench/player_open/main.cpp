// Compares: the application's player open (Player open -> playbackRestart) against the plug-in
// alone over the raw channels (loadfile -> playback-restart), both logging libmpv's lines.
// player_open: time from the application's Player "open" to its first playbackRestart
// signal (the whole application side: channel calls, event decoding, state and signals),
// against the plug-in alone on the same clip: "command loadfile" to the first
// "playback-restart" event over the raw channels. Both sides start an initialised native
// player without video or audio output; runs alternate. Usage: bench_player_open [pairs]
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host/player/mpv_player_plugin.h"
#include "mpv/player.h"
#include "player_bench.h"
#include "utils/app_logger.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <optional>

#include <qcoro/qcorotask.h>

namespace {

const QString kMethods = QStringLiteral("vor.izuvaduzaza/mpv_player");
const QString kEvents = QStringLiteral("vor.izuvaduzaza/mpv_player/events");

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

engine::MethodResponse call(engine::MethodChannel& methods, const QString& method, const QVariant& args = {}) {
  std::optional<engine::MethodResponse> response;
  methods.invokeMethod(method, args, [&](const engine::MethodResponse& r) { response = r; });
  bench::waitUntil([&] { return response.has_value(); });
  return response.value_or(engine::MethodResponse::error("TIMEOUT", method));
}

// The plug-in alone: milliseconds from loadfile to the first playback-restart.
double pluginOnce(const QString& clip) {
  engine::MethodChannel methods(kMethods);
  engine::EventChannel events(kEvents);
  QElapsedTimer clock;
  std::optional<qint64> restartAt;
  QObject::connect(&events, &engine::EventChannel::event, &events, [&](const QVariant& v) {
    const auto map = v.toMap();
    if (map.value("type") == "event" && map.value("name") == "playback-restart" && !restartAt)
      restartAt = clock.nsecsElapsed();
    // The application logs every libmpv line it is sent; the same work here.
    if (map.value("type") == "event" && map.value("name") == "log-message") {
      const QVariantMap data = map.value("data").toMap();
      appLogger().i(QStringLiteral("[MPV:") + data.value("prefix").toString() + QStringLiteral("] ") +
                    data.value("text").toString().trimmed());
    }
  });
  events.listen();
  if (call(methods, "initialize").value != QVariant(true)) return -1;
  call(methods, "setProperty", QVariantMap{{"name", "ao"}, {"value", "null"}});
  clock.start();
  methods.invokeMethod("command", QVariantMap{{"args", QVariantList{"loadfile", clip}}}, {});
  const bool ok = bench::waitUntil([&] { return restartAt.has_value(); });
  call(methods, "dispose");
  events.cancel();
  return ok ? *restartAt / 1e6 : -1;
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
  QGuiApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  QTemporaryDir dir;
  const QString clip = bench::makeClip(dir.path());
  if (clip.isEmpty()) return 1;
  engine::PluginRegistry registry;
  mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry.registrarForPlugin("MpvPlayerPlugin"));

  pluginOnce(clip);  // warm-up: caches, first libmpv start
  appOnce(clip);
  std::vector<double> plugin, appSide;
  for (int i = 0; i < pairs; ++i) {
    // Alternate which goes first, so neither always follows the other.
    const bool appFirst = i % 2;
    const double a1 = appFirst ? appOnce(clip) : pluginOnce(clip);
    const double a2 = appFirst ? pluginOnce(clip) : appOnce(clip);
    const double p = appFirst ? a2 : a1;
    const double a = appFirst ? a1 : a2;
    if (p < 0 || a < 0) {
      std::fprintf(stderr, "pair %d failed (plug-in %.1f ms, app %.1f ms)\n", i, p, a);
      return 1;
    }
    plugin.push_back(p);
    appSide.push_back(a);
  }
  const double pm = bench::median(plugin), am = bench::median(appSide);
  std::printf("clip: 1280x720 H.264, 2 AAC tracks, 1 subtitle track, 10 s; %d alternating pairs\n", pairs);
  std::printf("plug-in alone: loadfile -> first playback-restart   median %7.1f ms  min %7.1f ms\n", pm,
              bench::minimum(plugin));
  std::printf("app side:      Player open -> playbackRestart        median %7.1f ms  min %7.1f ms\n", am,
              bench::minimum(appSide));
  std::printf("ratio app / plug-in: median %.3f, min %.3f  (target <= 1.10)\n", am / pm,
              bench::minimum(appSide) / bench::minimum(plugin));
  return 0;
}
