/*
 * Holds one setting as a process-wide object for QML and refreshes it on request. The constructor
 * and later reload() calls start the same coroutine, so `enabled` is false until the first read
 * completes.
 */
#include "screens/player/overlay/performance_overlay_setting.h"

#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QJSEngine>
#include <QPointer>

PerformanceOverlaySetting::PerformanceOverlaySetting() { reload(); }

PerformanceOverlaySetting& PerformanceOverlaySetting::instance() {
  // Created on first use and never deleted, so references to it stay valid until the process ends.
  static auto* setting = new PerformanceOverlaySetting();
  return *setting;
}

PerformanceOverlaySetting* PerformanceOverlaySetting::create(QQmlEngine*, QJSEngine*) {
  // Without C++ ownership the QML engine would delete the shared object along with itself.
  QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
  return &instance();
}

void PerformanceOverlaySetting::reload() {
  [](QPointer<PerformanceOverlaySetting> self) -> QCoro::Task<> {
    try {
      SettingsService* settings = co_await SettingsService::getInstance();
      if (!self) co_return;
      const bool enabled = settings->getShowPerformanceOverlay();
      // An unchanged value emits nothing, and a failed read keeps the last one.
      if (enabled == self->enabled_) co_return;
      self->enabled_ = enabled;
      emit self->changed();
    } catch (...) {
      appLogger().w(QStringLiteral("Failed to read the performance overlay setting"), currentFailureText());
    }
  }(this);
}
