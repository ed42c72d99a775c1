/*
 * Registers the two plug-ins one after the other, each with the registrar the registry gives out
 * for its name, and writes a debug line before and after the player's registration.
 */
#include "host/plugins.h"

#include "engine/plugin_registrar.h"

#include "host/mediora/mediora_plugin.h"
#include "host/player/mpv_debug_log.h"
#include "host/player/mpv_player_plugin.h"

namespace host {

void registerPlugins(engine::PluginRegistry& registry) {
  mediora_host::MedioraPlugin::RegisterWithRegistrar(registry.registrarForPlugin(QStringLiteral("MedioraPlugin")));
  mpv::MpvDebugLog("Registering MpvPlayerPlugin");
  mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry.registrarForPlugin(QStringLiteral("MpvPlayerPlugin")));
  mpv::MpvDebugLog("Registered MpvPlayerPlugin");
}

}  // namespace host
