#pragma once
// The host end of the media-controls channels "zez.kelvane.mediora/methods" and
// "zez.kelvane.mediora/events", shown to the desktop as an MPRIS 2 player.
#include "engine/plugin_registrar.h"

#include <QDBusConnection>
#include <memory>

namespace engine {
class EventChannel;
class EventSink;
class MethodChannel;
class MethodResult;
struct MethodCall;
}  // namespace engine

namespace mediora_host {

class ArtworkCache;
class MprisPlayer;

class MedioraPlugin : public engine::Plugin {
 public:
  static void RegisterWithRegistrar(engine::PluginRegistrar* registrar);

  // `bus` and `artworkFolder` default to the session bus and the user's private cache folder.
  MedioraPlugin(engine::BinaryMessenger* messenger, QDBusConnection bus, QString artworkFolder);
  ~MedioraPlugin() override;

  MprisPlayer* mpris() const { return mpris_.get(); }

 private:
  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

  std::unique_ptr<engine::MethodChannel> methods_;
  std::unique_ptr<engine::EventChannel> events_;
  std::unique_ptr<engine::EventSink> sink_;
  std::unique_ptr<MprisPlayer> mpris_;
  std::unique_ptr<ArtworkCache> artwork_;
};

}  // namespace mediora_host
