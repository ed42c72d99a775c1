/*
 * Turns method calls from the application into calls on one MpvPlayer and passes the player's
 * events back through an event sink. Calls arrive in HandleMethodCall, which checks the arguments,
 * acts on the player and answers. A command is answered later, when libmpv replies or the player
 * is torn down. Events start on the player's own thread, so the sink is shared under sinkMutex_.
 * An initialize call must succeed before commands and properties are accepted, and a repeated one
 * replaces the player.
 */
#include "host/player/mpv_player_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/player/mpv_debug_log.h"
#include "host/player/mpv_player.h"
#include "host/player/mpv_video_surface.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace mpv {

namespace {

const QString kMethodChannel = QStringLiteral("vor.izuvaduzaza/mpv_player");
const QString kEventChannel = QStringLiteral("vor.izuvaduzaza/mpv_player/events");
const QString kInvalidArgs = QStringLiteral("INVALID_ARGS");

// The exact type is compared because QVariant converts freely: a number would otherwise pass as
// text.
bool IsMap(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }
bool IsText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

// An edge of the video rectangle: a 32- or 64-bit integer (cut to its low 32 bits);
// anything else reads as 0.
int ReadIntArgument(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  switch (value.metaType().id()) {
    case QMetaType::Int: return value.toInt();
    // Going through quint32 keeps the sign of small negatives: -5 has the low bits 0xFFFFFFFB and
    // comes out as -5, while 4294967297 (2^32 + 1) becomes 1.
    case QMetaType::LongLong: return static_cast<int>(static_cast<quint32>(value.toLongLong()));
    default: return 0;
  }
}

}  // namespace

void MpvPlayerPlugin::RegisterWithRegistrar(engine::PluginRegistrar* registrar) {
  MpvDebugLog("MpvPlayerPlugin: RegisterWithRegistrar called");
  registrar->addPlugin(std::make_unique<MpvPlayerPlugin>(registrar));
  MpvDebugLog("MpvPlayerPlugin: RegisterWithRegistrar completed");
}

MpvPlayerPlugin::MpvPlayerPlugin(engine::PluginRegistrar* registrar) : registrar_(registrar) {
  MpvDebugLog("MpvPlayerPlugin: Constructor called");
  methodChannel_ = std::make_unique<engine::MethodChannel>(kMethodChannel, registrar->messenger());
  methodChannel_->setMethodCallHandler(
      [this](const engine::MethodCall& call, const engine::MethodResult& result) { HandleMethodCall(call, result); });
  MpvDebugLog("MpvPlayerPlugin: Method channel created");
  eventChannel_ = std::make_unique<engine::EventChannel>(kEventChannel, registrar->messenger());
  engine::EventChannel::StreamHandler handler;
  // A new listener replaces the earlier sink. The empty optional tells the channel that no error
  // occurred.
  handler.onListen = [this](const QVariant&, std::unique_ptr<engine::EventSink> sink) {
    std::lock_guard lock(sinkMutex_);
    eventSink_ = std::move(sink);
    return std::optional<engine::StreamError>();
  };
  handler.onCancel = [this](const QVariant&) {
    std::lock_guard lock(sinkMutex_);
    eventSink_.reset();
    return std::optional<engine::StreamError>();
  };
  eventChannel_->setStreamHandler(std::move(handler));
}

MpvPlayerPlugin::~MpvPlayerPlugin() {
  // The player goes first: its event thread stops and its waiting commands fail.
  player_.reset();
  {
    // Taken only after the player is gone: its destructor joins the event thread, which may itself
    // be waiting for this mutex in SendEvent, so holding it during the join could deadlock.
    std::lock_guard lock(sinkMutex_);
    eventSink_.reset();
  }
  eventChannel_.reset();
  methodChannel_.reset();
}

bool MpvPlayerPlugin::IsInitialized() const { return player_ && player_->IsInitialized(); }

// Called from the player's Deliver, on the event thread. Without a listener the event is dropped,
// not queued.
void MpvPlayerPlugin::SendEvent(const QVariantMap& event) {
  std::lock_guard lock(sinkMutex_);
  if (eventSink_) eventSink_->success(event);
}

// Runs on the event thread for a libmpv reply, but on the calling thread when libmpv refuses the
// command at once or the player is disposed. A "loadfile" still waiting at disposal gives "MPV
// command failed: loadfile (error -1)".
void MpvPlayerPlugin::CompleteCommand(const engine::MethodResult& result, const QString& word, int error) {
  if (error < 0) {
    result.error(QStringLiteral("COMMAND_FAILED"),
                 QStringLiteral("MPV command failed: %1 (error %2)").arg(word).arg(error));
  } else {
    result.success();
  }
}

void MpvPlayerPlugin::DisposePlayer() {
  // Its destructor stops it and removes its video item.
  player_.reset();
}

void MpvPlayerPlugin::Initialize(const engine::MethodResult& result) {
  MpvDebugLog("MPV Plugin: initialize called");
  // The previous player goes before anything it draws into is replaced; its waiting
  // commands fail with -1.
  DisposePlayer();

  // Without a window the container stays null and the player still starts, decoding with no video
  // output.
  QQuickWindow* root = registrar_->view();
  QQuickItem* container = nullptr;
  if (root) {
    MpvDebugLog("MPV Plugin: root window %p, view %p", static_cast<void*>(root),
                static_cast<void*>(root->contentItem()));
    MpvVideoSurface::Install(std::make_unique<MpvVideoSurface>(root));
    MpvDebugLog("MPV Plugin: Calling EnsureInitialized");
    container = MpvVideoSurface::Current()->EnsureInitialized();
  }

  player_ = std::make_unique<MpvPlayer>();
  MpvDebugLog("MPV Plugin: Container handle: %p", static_cast<void*>(container));
  // Only a window that yields no container is a failure. The player left here has no libmpv
  // handle, so IsInitialized stays false and later commands get NOT_INITIALIZED.
  if (root && !container) {
    MpvDebugLog("MPV Plugin: ERROR - container is null");
    result.error(QStringLiteral("INIT_FAILED"), QStringLiteral("Failed to create container window"));
    return;
  }

  MpvDebugLog("MPV Plugin: Initializing player");
  if (!player_->Initialize(container, root)) {
    MpvDebugLog("MPV Plugin: Player initialization FAILED");
    player_.reset();
    result.error(QStringLiteral("INIT_FAILED"), QStringLiteral("Failed to initialize MPV player"));
    return;
  }
  MpvDebugLog("MPV Plugin: Player initialized successfully");
  // The event thread is already running by now; the player swaps the callback under its own mutex,
  // and events before this point go nowhere.
  player_->SetEventCallback([this](const QVariantMap& event) { SendEvent(event); });
  if (MpvVideoSurface* surface = MpvVideoSurface::Current(); surface && container) {
    surface->AddChild(player_->VideoWindow(), VideoRect{0, 0, 100, 100}, 1.0);
    surface->SetVisible(false);
  }
  result.success(true);
}

void MpvPlayerPlugin::HandleMethodCall(const engine::MethodCall& call, const engine::MethodResult& result) {
  const QString& method = call.method;
  MpvDebugLog("MpvPlayerPlugin: Method call received: %s", qUtf8Printable(method));
  const QVariant& arguments = call.arguments;
  // A value that cannot be converted gives an empty map, so notMap has to test the original
  // arguments.
  const QVariantMap map = arguments.toMap();

  // These guards return true once they have sent an error, so the caller must return at once.
  // Chained with ||, the first failing guard stops the rest and the call gets a single answer.
  auto notInitialized = [&] {
    if (IsInitialized()) return false;
    result.error(QStringLiteral("NOT_INITIALIZED"), QStringLiteral("Player not initialized"));
    return true;
  };
  auto notMap = [&] {
    if (IsMap(arguments)) return false;
    result.error(kInvalidArgs, QStringLiteral("Expected map argument"));
    return true;
  };
  auto missingText = [&](const QString& key) {
    if (IsText(map.value(key))) return false;
    result.error(kInvalidArgs, QStringLiteral("Missing '%1'").arg(key));
    return true;
  };

  if (method == QLatin1String("initialize")) {
    Initialize(result);
  } else if (method == QLatin1String("dispose")) {
    DisposePlayer();
    result.success();
  } else if (method == QLatin1String("command")) {
    if (notInitialized() || notMap()) return;
    const QVariant args = map.value(QStringLiteral("args"));
    if (args.metaType().id() != QMetaType::QVariantList) {
      result.error(kInvalidArgs, QStringLiteral("Missing 'args' list"));
      return;
    }
    QStringList texts;
    // Elements that are not strings are left out and later ones move up, so numbers must be sent
    // as text.
    for (const QVariant& element : args.toList())
      if (IsText(element)) texts << element.toString();
    const QString word = texts.isEmpty() ? QStringLiteral("unknown") : texts.first();
    // The result is copied because the answer may come long after this call returns, for instance
    // while commands wait for the render context. Nothing of the plug-in is captured, so it can
    // also run while the player is being destroyed.
    player_->Command(texts, [result, word](int error) { CompleteCommand(result, word, error); });
  } else if (method == QLatin1String("setProperty")) {
    if (notInitialized() || notMap() || missingText(QStringLiteral("name")) || missingText(QStringLiteral("value")))
      return;
    player_->SetProperty(map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("value")).toString());
    // Means the value was handed over; SetProperty reports no libmpv error back.
    result.success();
  } else if (method == QLatin1String("getProperty")) {
    if (notInitialized() || notMap() || missingText(QStringLiteral("name"))) return;
    const QString value = player_->GetProperty(map.value(QStringLiteral("name")).toString());
    // A property that is unavailable and one that is empty both arrive as null.
    result.success(value.isEmpty() ? QVariant() : QVariant(value));
  } else if (method == QLatin1String("observeProperty")) {
    if (notInitialized() || notMap() || missingText(QStringLiteral("name")) || missingText(QStringLiteral("format")))
      return;
    // An unknown format word is observed without a format, so its change events carry a null
    // value.
    player_->ObserveProperty(map.value(QStringLiteral("name")).toString(),
                             map.value(QStringLiteral("format")).toString());
    result.success();
  } else if (method == QLatin1String("setVisible")) {
    if (notMap()) return;
    const QVariant visible = map.value(QStringLiteral("visible"));
    if (visible.metaType().id() != QMetaType::Bool) {
      result.error(kInvalidArgs, QStringLiteral("Missing 'visible'"));
      return;
    }
    // Needs no initialized player: without one, only the surface, if there is one, is switched.
    if (player_) player_->SetVisible(visible.toBool());
    if (MpvVideoSurface* surface = MpvVideoSurface::Current()) surface->SetVisible(visible.toBool());
    result.success();
  } else if (method == QLatin1String("setVideoRect")) {
    if (notMap()) return;
    // The edges are physical pixels. At a pixel ratio of 2, left 100 and right 1380 place the item
    // at x 50 with width 640.
    const VideoRect rect{ReadIntArgument(map, QStringLiteral("left")), ReadIntArgument(map, QStringLiteral("top")),
                         ReadIntArgument(map, QStringLiteral("right")), ReadIntArgument(map, QStringLiteral("bottom"))};
    if (player_) player_->SetVideoRect(rect);
    result.success();
  } else if (method == QLatin1String("isInitialized")) {
    result.success(IsInitialized());
  } else {
    result.notImplemented();
  }
}

}  // namespace mpv
