/*
 * Hands out one registrar per plug-in name and fixes the order in which plug-ins are destroyed.
 * PluginRegistry creates a registrar at the first request for a name, passing on its messenger and
 * view, and later requests get the same one. Plug-ins added to a registrar live until it is
 * destroyed.
 */
#include "engine/plugin_registrar.h"

#include <QQuickWindow>
#include <QStringList>

namespace engine {

Plugin::~Plugin() = default;

PluginRegistrar::PluginRegistrar(QString name, BinaryMessenger* messenger, QQuickWindow* view)
    : name_(std::move(name)), messenger_(messenger), view_(view) {}

PluginRegistrar::~PluginRegistrar() {
  while (!plugins_.empty()) plugins_.pop_back();
}

QQuickWindow* PluginRegistrar::view() const { return view_.data(); }

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
  if (plugin) plugins_.push_back(std::move(plugin));
}

PluginRegistry::PluginRegistry(QQuickWindow* view, BinaryMessenger* messenger)
    : view_(view), messenger_(messenger ? messenger : &BinaryMessenger::instance()) {}

// Pops from the back because std::vector does not promise an order for destroying its elements.
PluginRegistry::~PluginRegistry() {
  while (!registrars_.empty()) registrars_.pop_back();
}

PluginRegistrar* PluginRegistry::registrarForPlugin(const QString& name) {
  for (auto& r : registrars_)
    if (r->pluginName() == name) return r.get();
  // Each registrar is allocated separately, so pointers returned earlier stay valid when the
  // vector grows.
  registrars_.push_back(std::make_unique<PluginRegistrar>(name, messenger_, view_));
  return registrars_.back().get();
}

bool PluginRegistry::hasPlugin(const QString& name) const {
  for (const auto& r : registrars_)
    if (r->pluginName() == name && !r->plugins().empty()) return true;
  return false;
}

QStringList PluginRegistry::pluginNames() const {
  QStringList names;
  for (const auto& r : registrars_) names << r->pluginName();
  return names;
}

}  // namespace engine
