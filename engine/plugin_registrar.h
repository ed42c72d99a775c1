#pragma once
// Plug-ins of the host: each gets a registrar under its own name, through which it
// reaches the messenger and the view, and to which it hands its own lifetime.
#include "engine/export.h"
#include "engine/messenger.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

class QQuickWindow;

namespace engine {

class ENGINE_EXPORT Plugin {
 public:
  virtual ~Plugin();
};

class ENGINE_EXPORT PluginRegistrar {
 public:
  PluginRegistrar(QString name, BinaryMessenger* messenger, QQuickWindow* view);
  ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const QString& pluginName() const { return name_; }
  BinaryMessenger* messenger() const { return messenger_; }
  // The main window the application draws into; may be null in headless use.
  QQuickWindow* view() const;

  // The registrar keeps the plug-in until the registry goes.
  void addPlugin(std::unique_ptr<Plugin> plugin);
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

 private:
  QString name_;
  BinaryMessenger* messenger_;
  QPointer<QQuickWindow> view_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// Owns the registrars (and through them the plug-ins). Destroying it destroys the
// plug-ins in the reverse order of registration.
class ENGINE_EXPORT PluginRegistry {
 public:
  explicit PluginRegistry(QQuickWindow* view = nullptr, BinaryMessenger* messenger = nullptr);
  ~PluginRegistry();
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  PluginRegistrar* registrarForPlugin(const QString& name);
  bool hasPlugin(const QString& name) const;
  QStringList pluginNames() const;

 private:
  QQuickWindow* view_;
  BinaryMessenger* messenger_;
  std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace engine
