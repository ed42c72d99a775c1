#include "providers/shader_provider.h"

#include "services/settings_service.h"
#include "utils/app_logger.h"

#include <QPointer>
#include <QTimer>

ShaderProvider::ShaderProvider(QObject* parent) : QObject(parent) {
  // Read in the next turn, like every holder: creating it never notifies.
  QTimer::singleShot(0, this, [this] { loadSavedPreset(); });
}

QCoro::Task<> ShaderProvider::loadSavedPreset() {
  QPointer<ShaderProvider> self(this);
  try {
    auto taking = SettingsService::getInstance();
    SettingsService* settings = co_await taking;
    if (!self) co_return;
    const QString id = settings->getGlobalShaderPreset();
    ShaderPreset preset = ShaderPreset::off();
    for (const ShaderPreset& candidate : ShaderPreset::allPresets())
      if (candidate.id == id) preset = candidate;
    savedPreset_ = currentPreset_ = preset;
    emit changed();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load the shader preset"), QString::fromUtf8(e.what()));
  }
}
