#include "widgets/hotkey_recorder.h"

#include "focus/gamepad_key_event.h"
#include "focus/physical_key.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

HotKey recordedHotKey(quint32 physicalKey, const QSet<quint32>& held) {
  QList<HotKeyModifier> modifiers;
  for (HotKeyModifier m : allHotKeyModifiers()) {
    const QList<quint32> keys = hotKeyModifierPhysicalKeys(m);
    if (keys.contains(physicalKey)) continue;
    if (std::any_of(keys.begin(), keys.end(), [&](quint32 k) { return held.contains(k); })) modifiers.append(m);
  }
  HotKey hotkey;
  hotkey.physicalKey = physicalKey;
  if (!modifiers.isEmpty()) hotkey.modifiers = modifiers;
  return hotkey;
}

QStringList hotKeyCapLabels(const HotKey& hotkey) {
  QStringList labels;
  for (HotKeyModifier m : hotkey.modifiers.value_or(QList<HotKeyModifier>{}))
    labels << physicalKeyLabel(hotKeyModifierPhysicalKeys(m).first());
  labels << physicalKeyLabel(hotkey.physicalKey);
  return labels;
}

HotKeyRecorder::HotKeyRecorder(QObject* parent) : QObject(parent) {
  if (!qApp) return;
  qApp->installEventFilter(this);
  // Keys let go while another window had the keyboard never come back as key-ups here.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { held_.clear(); });
}

HotKeyRecorder::~HotKeyRecorder() = default;

void HotKeyRecorder::setInitialHotKey(const std::optional<HotKey>& hotkey) {
  current_ = hotkey;
  emit hotKeyChanged();
}

void HotKeyRecorder::setListening(bool listening) {
  if (listening_ == listening) return;
  listening_ = listening;
  held_.clear();
  emit listeningChanged();
}

namespace {
bool isModifierKey(quint32 physical) {
  for (HotKeyModifier m : allHotKeyModifiers())
    if (hotKeyModifierPhysicalKeys(m).contains(physical)) return true;
  return false;
}
}  // namespace

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (!listening_) return false;
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  // Hardware key events reach the window first, then its items: act on the window's. A pad's
  // keys are no keyboard's: they go on to the views unrecorded.
  if (!watched->isWindowType() || GamepadKeyEvent::isGamepadKey(event)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const quint32 physical = physicalKeyOf(*key);
  if (event->type() == QEvent::KeyRelease) {
    if (!key->isAutoRepeat()) held_.remove(physical);
    // A modifier let go on its own is the whole combination.
    if (stopsAfterCombination_ && current_ && current_->physicalKey == physical && isModifierKey(physical) &&
        held_.isEmpty())
      setListening(false);
    return false;
  }
  if (physical == 0) return true;
  held_.insert(physical);
  // Modifiers held since before the recorder existed show in the event's modifier state.
  QSet<quint32> held = held_;
  const Qt::KeyboardModifiers mods = key->modifiers();
  if (mods & Qt::ShiftModifier && !held.contains(PhysicalKeys::shiftRight)) held.insert(PhysicalKeys::shiftLeft);
  if (mods & Qt::ControlModifier && !held.contains(PhysicalKeys::controlRight)) held.insert(PhysicalKeys::controlLeft);
  if (mods & Qt::AltModifier && !held.contains(PhysicalKeys::altRight)) held.insert(PhysicalKeys::altLeft);
  if (mods & Qt::MetaModifier && !held.contains(PhysicalKeys::metaRight)) held.insert(PhysicalKeys::metaLeft);
  current_ = recordedHotKey(physical, held);
  emit hotKeyRecorded(*current_);
  emit hotKeyChanged();
  if (stopsAfterCombination_ && !isModifierKey(physical)) setListening(false);
  return true;
}
