#pragma once
namespace engine {
class PluginRegistry;
}

namespace host {
// Registers the host's plug-ins, each under its own name, in a fixed order.
void registerPlugins(engine::PluginRegistry& registry);
}  // namespace host
