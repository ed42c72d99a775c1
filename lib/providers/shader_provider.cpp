/*
 * Tracks the saved shader preset and the one in use, which a running player may change on its own.
 * A deferred load fills both from the settings store, unless setPreset() was called first.
 */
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
    loaded_ = true;
    // chosen_ keeps an earlier choice by the user from being replaced by the stored one. A stored
    // id that yields no preset becomes Off.
    if (!chosen_) savedPreset_ = currentPreset_ = ShaderPreset::fromId(settings->getGlobalShaderPreset()).value_or(ShaderPreset::off());
    emit changed();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to load the shader preset"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> ShaderProvider::setPreset(ShaderPreset preset) {
  QPointer<ShaderProvider> self(this);
  // Set before the first suspension, so a load that resumes in between already sees the choice.
  chosen_ = true;
  savedPreset_ = currentPreset_ = preset;
  auto taking = SettingsService::getInstance();
  SettingsService* settings = co_await taking;
  co_await settings->setGlobalShaderPreset(preset.id);
  if (self) emit changed();
}

void ShaderProvider::setCurrentPreset(const ShaderPreset& preset) {
  // Presets are compared by id alone; savedPreset_ stays as it is.
  if (preset.id == currentPreset_.id) return;
  currentPreset_ = preset;
  emit changed();
}
