/*
 * Records and dismisses the notices of a window's host, and waits until settings and shortcuts are
 * back at their defaults.
 */
#include "settings_fixture.h"

#include "services/keyboard_shortcuts_service.h"
#include "services/settings_service.h"
#include "utils/snackbar_helper.h"
#include "wait_task.h"

#include <QQuickWindow>
#include <QTimer>

NoticeLog::NoticeLog(QQuickWindow* window) : host_(NoticeService::instance().hostFor(window)) {
  if (!host_) return;
  connect(host_, &SnackBarHost::currentChanged, this, [this] {
    // The signal also comes when a notice leaves; only a shown one is noted.
    if (!host_->active()) return;
    messages << host_->message();
    types << host_->typeName();
    // Dismissed in a later loop turn, not inside the host's own signal.
    QTimer::singleShot(0, host_, &SnackBarHost::dismiss);
  });
}

void resetStoreToDefaults() {
  SettingsService* settings = wait(SettingsService::getInstance());
  wait(settings->resetAllSettings());
  wait(wait(KeyboardShortcutsService::getInstance())->resetToDefaults());
}
