/*
 * Shows the shortcut service's bindings and sends edits back to it. hotkeys_ is the page's own
 * copy: loadHotkeys fills it from the service, and chooseHotkey changes it after the service has
 * stored the new binding. The Task methods let failures pass to their caller, while the
 * constructor, reset and editHotkey start detached coroutines that log them. Since the page can be
 * closed during any wait, the coroutines hold a QPointer to it and test it before touching members
 * again.
 */
#include "screens/settings/keyboard_shortcuts_screen.h"

#include "i18n/translations.h"
#include "services/keyboard_shortcuts_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"
#include "widgets/hotkey_recorder.h"

KeyboardShortcutsScreenState::KeyboardShortcutsScreenState(QObject* parent) : QObject(parent) {
  // The first load waits one turn, so a test can hand in its service first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Detached, so nobody awaits it: an exception has to be caught inside or it would go
        // unnoticed.
        [](QPointer<KeyboardShortcutsScreenState> self) -> QCoro::Task<> {
          try {
            co_await self->loadHotkeys();
          } catch (...) {
            appLogger().e(QStringLiteral("Shortcuts could not be loaded"), currentFailureText());
          }
        }(this);
      },
      Qt::QueuedConnection);
}

void KeyboardShortcutsScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

// Fetched on first use and then kept; a service handed in through setService means the shared one
// is not requested.
QCoro::Task<KeyboardShortcutsService*> KeyboardShortcutsScreenState::service() {
  if (!service_) service_ = co_await KeyboardShortcutsService::getInstance();
  co_return service_;
}

QVariantList KeyboardShortcutsScreenState::rows() const {
  QVariantList rows;
  // The titles come from the service, so there are no rows until it is known.
  if (!service_) return rows;
  for (const auto& [actionId, hotkey] : hotkeys_)
    rows << QVariantMap{{QStringLiteral("actionId"), actionId},
                        {QStringLiteral("title"), service_->getActionDisplayName(actionId)},
                        {QStringLiteral("binding"), KeyboardShortcutsService::formatHotkey(hotkey)}};
  return rows;
}

QCoro::Task<> KeyboardShortcutsScreenState::loadHotkeys() {
  QPointer<KeyboardShortcutsScreenState> self(this);
  KeyboardShortcutsService* shortcuts = co_await service();
  co_await shortcuts->refreshFromStorage();
  if (!self) co_return;
  hotkeys_ = shortcuts->hotkeys();
  loading_ = false;
  emit changed();
}

QCoro::Task<bool> KeyboardShortcutsScreenState::chooseHotkey(QString actionId, HotKey hotkey) {
  QPointer<KeyboardShortcutsScreenState> self(this);
  KeyboardShortcutsService* shortcuts = co_await service();
  const std::optional<QString> holder = shortcuts->getActionForHotkey(hotkey);
  // An action may choose the binding it already holds: that is no conflict, and it is stored
  // again. Only a different holder leads to the refusal.
  if (holder && *holder != actionId) {
    if (self) showErrorSnackBar(view_, t().settings().shortcutAlreadyAssigned(shortcuts->getActionDisplayName(*holder)));
    co_return false;
  }
  co_await shortcuts->setHotkey(actionId, hotkey);
  // Still true with the page gone, because the service has stored the binding by then.
  if (!self) co_return true;
  hotkeys_.insert(actionId, hotkey);
  emit changed();
  showSuccessSnackBar(view_, t().settings().shortcutUpdated(shortcuts->getActionDisplayName(actionId)));
  co_return true;
}

QCoro::Task<> KeyboardShortcutsScreenState::resetToDefaults() {
  QPointer<KeyboardShortcutsScreenState> self(this);
  KeyboardShortcutsService* shortcuts = co_await service();
  co_await shortcuts->resetToDefaults();
  if (!self) co_return;
  // The defaults are read back from the service, so the rows are current before the notice
  // appears.
  co_await loadHotkeys();
  if (self) showSuccessSnackBar(view_, t().settings().shortcutsReset());
}

void KeyboardShortcutsScreenState::reset() {
  [](QPointer<KeyboardShortcutsScreenState> self) -> QCoro::Task<> {
    try {
      co_await self->resetToDefaults();
    } catch (...) {
      appLogger().e(QStringLiteral("Shortcuts could not be reset"), currentFailureText());
    }
  }(this);
}

// Unknown actions are ignored, as are calls before the service is known, since the dialog needs
// the action's name and present binding.
void KeyboardShortcutsScreenState::editHotkey(const QString& actionId) {
  if (!service_ || !hotkeys_.contains(actionId)) return;
  [](QPointer<KeyboardShortcutsScreenState> self, QString action) -> QCoro::Task<> {
    try {
      auto* request = new HotkeyDialogRequest();
      request->title = t().hotkeys().setShortcutFor(self->service_->getActionDisplayName(action));
      // The request is the recorder's parent, so deleting the request deletes the recorder as
      // well.
      request->recorder = new HotKeyRecorder(request);
      request->recorder->setStopsAfterCombination(true);
      request->recorder->setInitialHotKey(self->hotkeys_.value(action));
      // The recorder outlives the dialog's answer (it goes with the request, kept until then).
      QPointer<HotKeyRecorder> recorder(request->recorder);
      const QVariant answer = co_await openDialog(self->view_, QStringLiteral("HotkeyRecorderDialog"), request);
      // A dismissed dialog need not answer with a bool, so the type is tested before the value.
      // Even a confirmed dialog changes nothing when no combination was recorded.
      if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool() || !recorder || !recorder->hotKey())
        co_return;
      // Copied out before the next wait, during which the recorder may be deleted.
      const HotKey chosen = *recorder->hotKey();
      co_await self->chooseHotkey(action, chosen);
    } catch (...) {
      appLogger().e(QStringLiteral("A shortcut could not be stored"), currentFailureText());
    }
  }(this, actionId);
}
