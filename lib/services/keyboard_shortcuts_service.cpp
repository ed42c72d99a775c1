/*
 * Turns key-downs into player commands through a map from action ID to hotkey that is held in
 * memory and mirrored in the settings store. A key event is compared with each binding in turn,
 * and the first match is dispatched by its ID, either straight to the player or to a callback
 * supplied by the caller. Volume and speed changes are also written back to settings. Loading and
 * saving are coroutines, so key events can arrive between their steps and meet the state as it is
 * then.
 */
#include "services/keyboard_shortcuts_service.h"

#include "i18n/translations.h"
#include "services/settings_service.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// Set once by getInstance() and never deleted; services built directly do not appear here.
KeyboardShortcutsService* instance_ = nullptr;

// Sets one bit per modifier, so order and duplicates do not matter. Caps Lock and Fn add no bit:
// [shift, capsLock] gives Shift alone.
Qt::KeyboardModifiers exactModifiers(const QList<HotKeyModifier>& modifiers) {
  Qt::KeyboardModifiers set;
  for (HotKeyModifier m : modifiers) {
    if (m == HotKeyModifier::shift) set |= Qt::ShiftModifier;
    if (m == HotKeyModifier::control) set |= Qt::ControlModifier;
    if (m == HotKeyModifier::alt) set |= Qt::AltModifier;
    if (m == HotKeyModifier::meta) set |= Qt::MetaModifier;
  }
  return set;
}

// Masks what Qt reports as held. Other flags, such as the keypad one, would otherwise make the
// equality in matches() fail.
constexpr Qt::KeyboardModifiers kExactSet = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Makes two lists comparable: [shift, control, shift] and [control, shift] give the same result,
// and no list equals an empty one. Sorting comes first because std::unique removes only
// neighbours.
QList<HotKeyModifier> sortedUnique(const std::optional<QList<HotKeyModifier>>& modifiers) {
  QList<HotKeyModifier> list = modifiers.value_or(QList<HotKeyModifier>{});
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}
}  // namespace

// The settings pointer is not owned, and is null while getInstance() waits for the store.
KeyboardShortcutsService::KeyboardShortcutsService(SettingsService* settings) : settings_(settings) {}

QCoro::Task<KeyboardShortcutsService*> KeyboardShortcutsService::getInstance() {
  // Returns whatever is stored, loaded or not. Until the bindings arrive hotkeys_ is empty, so
  // only Escape is handled.
  if (instance_) co_return instance_;
  // Stored at once, so a call during the load gets it.
  instance_ = new KeyboardShortcutsService(nullptr);
  KeyboardShortcutsService* service = instance_;
  // load() reads through this pointer, so it has to be set first.
  service->settings_ = co_await SettingsService::getInstance();
  co_await service->load();
  co_return service;
}

QCoro::Task<> KeyboardShortcutsService::load() {
  QTimer turn;
  turn.setSingleShot(true);
  // Starting before the await loses nothing, since the timeout can only fire once control is back
  // in the event loop.
  turn.start(0);
  co_await turn;  // one turn of the event loop
  shortcuts_ = settings_->getKeyboardShortcuts();
  // The limits below are read after this wait; until then a key event sees the defaults from the
  // header.
  hotkeys_ = co_await settings_->getKeyboardHotkeys();
  seekTimeSmall_ = settings_->getSeekTimeSmall();
  seekTimeLarge_ = settings_->getSeekTimeLarge();
  maxVolume_ = settings_->getMaxVolume();
}

bool KeyboardShortcutsService::matches(const HotKey& hotkey, const HotkeyKeyEvent& event) const {
  // Compares the key's position rather than its character, so a binding stays on the same key in
  // another layout.
  if (hotkey.physicalKey != event.physicalKey) return false;
  const QList<HotKeyModifier> listed = hotkey.modifiers.value_or(QList<HotKeyModifier>{});
  // Caps Lock and Fn count as held whatever their state; the four others must be exactly those held.
  return exactModifiers(listed) == (event.held & kExactSet);
}

// Anything but a key-down is left to others. The result says whether a binding matched, not
// whether its action did something.
KeyEventResult KeyboardShortcutsService::handleVideoPlayerKeyEvent(const HotkeyKeyEvent& event,
                                                                   HotkeyPlayer& player,
                                                                   const HotkeyActions& actions) {
  if (event.kind != KeyEventKind::down) return KeyEventResult::ignored;
  // Tested before the bindings and by logical key, so Escape goes back whatever modifiers are held
  // and cannot be rebound. It is handled even without a callback.
  if (event.logicalKey == Qt::Key_Escape) {
    if (actions.back) actions.back();
    return KeyEventResult::handled;
  }
  // If two actions share a hotkey, the earlier one in the map's order runs and the other does not.
  for (const auto& [action, hotkey] : hotkeys_) {
    if (!matches(hotkey, event)) continue;
    runAction(action, player, actions);
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

// The player changes first, so the effect does not wait for the store. The null test covers key
// events that arrive while the service is still being set up.
void KeyboardShortcutsService::changeVolume(HotkeyPlayer& player, double volume) {
  player.setVolume(volume);
  if (settings_) settings_->setVolume(volume);  // not awaited
}

// As with volume, the new rate is also stored, here as the default playback speed.
void KeyboardShortcutsService::changeRate(HotkeyPlayer& player, double rate) {
  player.setRate(rate);
  if (settings_) settings_->setDefaultPlaybackSpeed(rate);  // not awaited
}

void KeyboardShortcutsService::runAction(const QString& action, HotkeyPlayer& player, const HotkeyActions& actions) {
  // Calling an empty std::function throws; this makes an action without a callback do nothing.
  const auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  // Keeps the target within the media: at 5 s, a step of -10 s lands on 0. The inner max is needed
  // because std::clamp requires an upper bound no lower than 0, whatever duration the player
  // reports.
  const auto seekBy = [&](qint64 seconds) {
    player.seekTo(std::clamp<qint64>(player.positionMs() + seconds * 1000, 0, std::max<qint64>(player.durationMs(), 0)));
  };
  // Rates are kept to one decimal so repeated steps land on 0.1 and 3.0 exactly.
  const auto rateStep = [&](double delta) {
    // A step up from 3.0 gives 3.1 and is cut back to 3.0.
    return std::clamp(std::round((player.rate() + delta) * 10.0) / 10.0, 0.1, 3.0);
  };
  // IDs must match the stored ones exactly; an unknown ID does nothing. Volume moves in tens and
  // stops at the limits: 95 goes to 100 with a maximum of 100. Unmuting sets 100 rather than the
  // earlier level, which is not remembered, and both mute values are saved like any other volume.
  if (action == u"play_pause") player.playOrPause();
  else if (action == u"volume_up") changeVolume(player, std::clamp(player.volume() + 10, 0.0, double(maxVolume_)));
  else if (action == u"volume_down") changeVolume(player, std::clamp(player.volume() - 10, 0.0, double(maxVolume_)));
  else if (action == u"seek_forward") seekBy(seekTimeSmall_);
  else if (action == u"seek_backward") seekBy(-seekTimeSmall_);
  else if (action == u"seek_forward_large") seekBy(seekTimeLarge_);
  else if (action == u"seek_backward_large") seekBy(-seekTimeLarge_);
  else if (action == u"mute_toggle") changeVolume(player, player.volume() > 0 ? 0.0 : 100.0);
  else if (action == u"speed_increase") changeRate(player, rateStep(0.1));
  else if (action == u"speed_decrease") changeRate(player, rateStep(-0.1));
  else if (action == u"speed_reset") changeRate(player, 1.0);
  else if (action == u"sub_seek_next") player.command({QStringLiteral("sub-seek"), QStringLiteral("1")});
  else if (action == u"sub_seek_prev") player.command({QStringLiteral("sub-seek"), QStringLiteral("-1")});
  else if (action == u"fullscreen_toggle") run(actions.fullscreenToggle);
  else if (action == u"subtitle_toggle") run(actions.subtitleToggle);
  else if (action == u"audio_track_next") run(actions.audioTrackNext);
  else if (action == u"subtitle_track_next") run(actions.subtitleTrackNext);
  else if (action == u"chapter_next") run(actions.chapterNext);
  else if (action == u"chapter_previous") run(actions.chapterPrevious);
  else if (action == u"shader_toggle") run(actions.shaderToggle);
  else if (action == u"skip_marker") run(actions.skipMarker);
}

// These labels are fixed and not translated. With no default case, a compiler can warn when a new
// modifier lacks one.
QString KeyboardShortcutsService::hotKeyModifierLabel(HotKeyModifier modifier) {
  switch (modifier) {
    case HotKeyModifier::alt: return QStringLiteral("Alt");
    case HotKeyModifier::control: return QStringLiteral("Ctrl");
    case HotKeyModifier::shift: return QStringLiteral("Shift");
    case HotKeyModifier::meta: return QStringLiteral("Meta");
    case HotKeyModifier::capsLock: return QStringLiteral("CapsLock");
    case HotKeyModifier::fn: return QStringLiteral("Fn");
  }
  // Reached only by a value outside the enumeration.
  return {};
}

QString KeyboardShortcutsService::formatHotkey(const HotKey& hotkey) {
  QString text;
  // Follows the list's own order, without sorting or removing duplicates: [control, shift] gives
  // "Ctrl + Shift + " before the key's label.
  for (HotKeyModifier m : hotkey.modifiers.value_or(QList<HotKeyModifier>{})) text += hotKeyModifierLabel(m) + QStringLiteral(" + ");
  return text + physicalKeyLabel(hotkey.physicalKey);
}

// Seek names carry the step in use, so they change with the settings: a small step of 10 is passed
// on as "10".
QString KeyboardShortcutsService::getActionDisplayName(const QString& actionId) const {
  const auto& a = t().hotkeys().actions();
  if (actionId == u"play_pause") return a.playPause();
  if (actionId == u"volume_up") return a.volumeUp();
  if (actionId == u"volume_down") return a.volumeDown();
  if (actionId == u"seek_forward") return a.seekForward(QString::number(seekTimeSmall_));
  if (actionId == u"seek_backward") return a.seekBackward(QString::number(seekTimeSmall_));
  if (actionId == u"seek_forward_large") return a.seekForward(QString::number(seekTimeLarge_));
  if (actionId == u"seek_backward_large") return a.seekBackward(QString::number(seekTimeLarge_));
  if (actionId == u"fullscreen_toggle") return a.fullscreenToggle();
  if (actionId == u"mute_toggle") return a.muteToggle();
  if (actionId == u"subtitle_toggle") return a.subtitleToggle();
  if (actionId == u"audio_track_next") return a.audioTrackNext();
  if (actionId == u"subtitle_track_next") return a.subtitleTrackNext();
  if (actionId == u"chapter_next") return a.chapterNext();
  if (actionId == u"chapter_previous") return a.chapterPrevious();
  if (actionId == u"speed_increase") return a.speedIncrease();
  if (actionId == u"speed_decrease") return a.speedDecrease();
  if (actionId == u"speed_reset") return a.speedReset();
  if (actionId == u"sub_seek_next") return a.subSeekNext();
  if (actionId == u"sub_seek_prev") return a.subSeekPrev();
  if (actionId == u"shader_toggle") return a.shaderToggle();
  if (actionId == u"skip_marker") return kSkipMarkerName;
  // An ID without a name is shown as it is, so the caller still gets some text.
  return actionId;
}

// Finds who holds a hotkey already, for instance before assigning it. Unlike matches(), it
// compares Caps Lock and Fn too, so [control, fn] and [control] differ here although both answer
// to the same key press.
std::optional<QString> KeyboardShortcutsService::getActionForHotkey(const HotKey& hotkey) const {
  const QList<HotKeyModifier> wanted = sortedUnique(hotkey.modifiers);
  for (const auto& [action, bound] : hotkeys_)
    if (bound.physicalKey == hotkey.physicalKey && sortedUnique(bound.modifiers) == wanted) return action;
  return std::nullopt;
}

// The arguments are taken by value because the coroutine still uses them after its first wait,
// when the caller's own may be gone. A hotkey that another action holds is not refused.
QCoro::Task<> KeyboardShortcutsService::setHotkey(QString actionId, HotKey hotkey) {
  // Memory comes first, so the new binding works while the write is under way.
  hotkeys_.insert(actionId, hotkey);
  co_await settings_->setKeyboardHotkey(actionId, hotkey);
  // A refresh during the write may have put the stored value back.
  if (!(hotkeys_.value(actionId) == hotkey)) hotkeys_.insert(actionId, hotkey);
}

QCoro::Task<> KeyboardShortcutsService::resetToDefaults() {
  // The defaults apply at once in memory and are then written. Seek steps and the volume limit are
  // not reset.
  shortcuts_ = SettingsService::getDefaultKeyboardShortcuts();
  hotkeys_ = SettingsService::getDefaultKeyboardHotkeys();
  co_await settings_->setKeyboardShortcuts(shortcuts_);
  co_await settings_->setKeyboardHotkeys(hotkeys_);
  // Comes after both writes, so it reads the defaults back rather than the old bindings.
  co_await refreshFromStorage();
}

QCoro::Task<> KeyboardShortcutsService::refreshFromStorage() {
  // The old bindings stay in use until the read completes, then the whole map is replaced at once.
  hotkeys_ = co_await settings_->getKeyboardHotkeys();
  seekTimeSmall_ = settings_->getSeekTimeSmall();
  seekTimeLarge_ = settings_->getSeekTimeLarge();
}
