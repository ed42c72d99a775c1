#include "host/plugins.h"

#include "engine/plugin_registrar.h"

#include <QtGlobal>

#if __has_include("host/player/mpv_player_plugin.h")
#include "host/player/mpv_player_plugin.h"
#define ORBEL_HAS_PLAYER 1
#endif

namespace host {

void registerPlugins(engine::PluginRegistry& registry) {
  Q_UNUSED(registry);
#ifdef ORBEL_HAS_PLAYER
  qDebug("orbel: registering MpvPlayerPlugin");
  mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry.registrarForPlugin(QStringLiteral("MpvPlayerPlugin")));
  qDebug("orbel: registered MpvPlayerPlugin");
#endif
}

}  // namespace host
