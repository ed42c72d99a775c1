#pragma once
// The shortcut editor's logic (KeyboardShortcutsScreen.qml): the player's bindings as rows (name,
// action id, binding text), a new binding for one action recorded in the hotkey dialog and
// refused when another action holds it, and the reset to the defaults. It edits the shared
// shortcut service, so the player uses a change at once.
#include "models/hotkey.h"
#include "utils/dialogs.h"
#include "utils/ordered_map.h"
#include "widgets/hotkey_recorder.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class KeyboardShortcutsService;

// The hotkey dialog's request: the action's name, and the recorder holding the pending binding.
class HotkeyDialogRequest : public DialogRequest {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the shortcut editor")
  Q_PROPERTY(HotKeyRecorder* recorder MEMBER recorder CONSTANT)
 public:
  using DialogRequest::DialogRequest;
  HotKeyRecorder* recorder = nullptr;
};

class KeyboardShortcutsScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // One map per binding, in the service's order: actionId, title, binding.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit KeyboardShortcutsScreenState(QObject* parent = nullptr);

  // Tests hand in their own service; otherwise the shared one is taken.
  void setService(KeyboardShortcutsService* service) { service_ = service; }
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  bool loading() const { return loading_; }
  QVariantList rows() const;
  const OrderedMap<HotKey>& hotkeys() const { return hotkeys_; }

  QCoro::Task<> loadHotkeys();
  // The outcome of choosing `hotkey` for `actionId`: stored (true) or refused because another
  // action holds it (false, with the notice naming that action).
  QCoro::Task<bool> chooseHotkey(QString actionId, HotKey hotkey);
  QCoro::Task<> resetToDefaults();

  Q_INVOKABLE void editHotkey(const QString& actionId);
  Q_INVOKABLE void reset();

 signals:
  void viewChanged();
  void changed();

 private:
  QCoro::Task<KeyboardShortcutsService*> service();

  QPointer<QQuickItem> view_;
  KeyboardShortcutsService* service_ = nullptr;
  bool loading_ = true;
  OrderedMap<HotKey> hotkeys_;
};
