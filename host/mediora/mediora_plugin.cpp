/*
 * Connects the application's message channels to the MPRIS player and the artwork cache. Method
 * calls go through handle(), which checks the arguments and updates both; what desktop clients ask
 * for comes back as player events and goes to the event sink while someone listens. A downloaded
 * picture takes its own path: the cache's ready signal sets the player's art address later, so
 * metadata appears without waiting for it.
 */
#include "host/mediora/mediora_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/mediora/artwork_cache.h"
#include "host/mediora/mpris_player.h"

#include <QUrl>
#include <optional>

namespace mediora_host {

namespace {

const QString kMethodChannel = QStringLiteral("zez.kelvane.mediora/methods");
const QString kEventChannel = QStringLiteral("zez.kelvane.mediora/events");
const QString kInvalidArgs = QStringLiteral("INVALID_ARGS");

bool isNumber(const QVariant& value) {
  const int id = value.typeId();
  return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Double;
}

}  // namespace

void MedioraPlugin::RegisterWithRegistrar(engine::PluginRegistrar* registrar) {
  registrar->addPlugin(std::make_unique<MedioraPlugin>(registrar->messenger(), QDBusConnection::sessionBus(),
                                                       ArtworkCache::defaultFolder()));
}

MedioraPlugin::MedioraPlugin(engine::BinaryMessenger* messenger, QDBusConnection bus, QString artworkFolder)
    : methods_(std::make_unique<engine::MethodChannel>(kMethodChannel, messenger)),
      events_(std::make_unique<engine::EventChannel>(kEventChannel, messenger)),
      mpris_(std::make_unique<MprisPlayer>(std::move(bus))),
      artwork_(std::make_unique<ArtworkCache>(std::move(artworkFolder))) {
  methods_->setMethodCallHandler(
      [this](const engine::MethodCall& call, const engine::MethodResult& result) { handle(call, result); });
  engine::EventChannel::StreamHandler handler;
  handler.onListen = [this](const QVariant&, std::unique_ptr<engine::EventSink> sink) {
    sink_ = std::move(sink);
    return std::optional<engine::StreamError>();
  };
  handler.onCancel = [this](const QVariant&) {
    sink_.reset();
    return std::optional<engine::StreamError>();
  };
  events_->setStreamHandler(std::move(handler));
  QObject::connect(mpris_.get(), &MprisPlayer::request, mpris_.get(), [this](const QVariantMap& event) {
    // Without a listener the event is dropped, not queued.
    if (sink_) sink_->success(event);
  });
  QObject::connect(artwork_.get(), &ArtworkCache::ready, mpris_.get(),
                   [this](const QUrl&, const QUrl& file) { mpris_->setArtUrl(file.toString()); });
}

MedioraPlugin::~MedioraPlugin() {
  // Both handlers capture this, so they are taken off before the members they use are destroyed.
  methods_->setMethodCallHandler({});
  events_->setStreamHandler({});
}

void MedioraPlugin::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  const QString& method = call.method;
  if (method == QLatin1String("setMetadata")) {
    const QVariantMap map = call.arguments.toMap();
    if (call.arguments.typeId() != QMetaType::QVariantMap || map.value("title").typeId() != QMetaType::QString) {
      result.error(kInvalidArgs, QStringLiteral("setMetadata needs a map with a title"));
      return;
    }
    std::optional<double> duration;
    if (isNumber(map.value("duration"))) duration = map.value("duration").toDouble();
    // This must come before fetch(): for an unchanged artworkUrl the cache can emit ready inside
    // fetch(), and setMetadata() would wipe an address set earlier.
    mpris_->setMetadata(map.value("title").toString(), map.value("artist").toString(), duration);
    const QString artwork = map.value("artworkUrl").toString();
    if (artwork.isEmpty())
      artwork_->clear();
    else
      artwork_->fetch(QUrl(artwork));
    result.success();
  } else if (method == QLatin1String("setPlaybackState")) {
    const QVariantMap map = call.arguments.toMap();
    const QString state = map.value("state").toString();
    // An empty state is refused, but an unknown one is passed on and shows as Stopped.
    if (state.isEmpty() || !isNumber(map.value("position"))) {
      result.error(kInvalidArgs, QStringLiteral("setPlaybackState needs a state and a position"));
      return;
    }
    const double speed = isNumber(map.value("speed")) ? map.value("speed").toDouble() : 1.0;
    mpris_->setPlaybackState(state, map.value("position").toDouble(), speed);
    result.success();
  } else if (method == QLatin1String("enableControls") || method == QLatin1String("disableControls")) {
    const bool enable = method == QLatin1String("enableControls");
    // An argument that cannot be read as a list gives an empty one, so nothing changes and the
    // call still succeeds.
    for (const QVariant& name : call.arguments.toList()) mpris_->setControlEnabled(name.toString(), enable);
    result.success();
  } else if (method == QLatin1String("clear")) {
    // The player leaves the bus before the file its metadata points at is deleted.
    mpris_->clear();
    artwork_->clear();
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace mediora_host
