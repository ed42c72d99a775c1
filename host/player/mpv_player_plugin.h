#pragma once
// The host end of the player channels "vor.izuvaduzaza/mpv_player" (methods) and
// "vor.izuvaduzaza/mpv_player/events" (events): at most one libmpv player at a time,
// drawing into the main window below the application's views.
#include "engine/plugin_registrar.h"

#include <memory>
#include <mutex>

namespace engine {
class EventChannel;
class EventSink;
class MethodChannel;
class MethodResult;
struct MethodCall;
}  // namespace engine

namespace mpv {

class MpvPlayer;

class MpvPlayerPlugin : public engine::Plugin {
 public:
  static void RegisterWithRegistrar(engine::PluginRegistrar* registrar);

  explicit MpvPlayerPlugin(engine::PluginRegistrar* registrar);
  ~MpvPlayerPlugin() override;

 private:
  void HandleMethodCall(const engine::MethodCall& call, const engine::MethodResult& result);
  void Initialize(const engine::MethodResult& result);
  void DisposePlayer();
  void SendEvent(const QVariantMap& event);
  bool IsInitialized() const;
  static void CompleteCommand(const engine::MethodResult& result, const QString& word, int error);

  engine::PluginRegistrar* registrar_;
  std::unique_ptr<engine::MethodChannel> methodChannel_;
  std::unique_ptr<engine::EventChannel> eventChannel_;
  // Replaced on the GUI thread (listen, cancel) and used on the event thread.
  std::mutex sinkMutex_;
  std::unique_ptr<engine::EventSink> eventSink_;
  std::unique_ptr<MpvPlayer> player_;
};

}  // namespace mpv
