#pragma once
// The player's key bindings: loaded from the settings store, matched against key-downs in the
// player (an exact set of held Shift/Ctrl/Alt/Meta), named for display, changed and reset.
#include "focus/back_key.h"
#include "models/hotkey.h"
#include "utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

class SettingsService;

// What the bindings use of the player.
class HotkeyPlayer {
 public:
  virtual ~HotkeyPlayer() = default;
  virtual double volume() const = 0;  // 0..100
  virtual double rate() const = 0;
  virtual qint64 positionMs() const = 0;
  virtual qint64 durationMs() const = 0;
  virtual void playOrPause() = 0;
  virtual void setVolume(double volume) = 0;
  virtual void setRate(double rate) = 0;
  virtual void seekTo(qint64 positionMs) = 0;
  virtual void command(const QStringList& args) = 0;
};

// One key event as the bindings see it.
struct HotkeyKeyEvent {
  int logicalKey = 0;  // Qt::Key
  quint32 physicalKey = 0;  // USB HID usage
  KeyEventKind kind = KeyEventKind::down;
  Qt::KeyboardModifiers held;  // Shift, Control, Alt and Meta held now
};

// The actions the player controls hand in (empty ones do nothing).
struct HotkeyActions {
  std::function<void()> fullscreenToggle, subtitleToggle, audioTrackNext, subtitleTrackNext, chapterNext,
      chapterPrevious, back, skipMarker, shaderToggle;
};

class KeyboardShortcutsService {
 public:
  // The one service, loaded on the first call; a call during that load gets it unloaded.
  static QCoro::Task<KeyboardShortcutsService*> getInstance();

  // Built over a given settings store (tests); call load() before use.
  explicit KeyboardShortcutsService(SettingsService* settings);
  QCoro::Task<> load();

  OrderedMap<HotKey> hotkeys() const { return hotkeys_; }
  int seekTimeSmall() const { return seekTimeSmall_; }
  int seekTimeLarge() const { return seekTimeLarge_; }
  int maxVolume() const { return maxVolume_; }

  KeyEventResult handleVideoPlayerKeyEvent(const HotkeyKeyEvent& event, HotkeyPlayer& player,
                                           const HotkeyActions& actions);
  static QString formatHotkey(const HotKey& hotkey);
  QString getActionDisplayName(const QString& actionId) const;
  std::optional<QString> getActionForHotkey(const HotKey& hotkey) const;
  QCoro::Task<> setHotkey(QString actionId, HotKey hotkey);
  QCoro::Task<> resetToDefaults();
  QCoro::Task<> refreshFromStorage();

  static QString hotKeyModifierLabel(HotKeyModifier modifier);
  // The fixed name of the skip-marker action, the same in every language.
  static inline const QString kSkipMarkerName = QStringLiteral("Skip Intro/Credits");

 private:
  bool matches(const HotKey& hotkey, const HotkeyKeyEvent& event) const;
  void runAction(const QString& action, HotkeyPlayer& player, const HotkeyActions& actions);
  void changeVolume(HotkeyPlayer& player, double volume);
  void changeRate(HotkeyPlayer& player, double rate);

  SettingsService* settings_;
  OrderedMap<QString> shortcuts_;  // the legacy map: held, not used for dispatch
  OrderedMap<HotKey> hotkeys_;
  int seekTimeSmall_ = 10;
  int seekTimeLarge_ = 30;
  int maxVolume_ = 100;
};
