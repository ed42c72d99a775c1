#pragma once
// The volume control of the desktop bar: mute button, slider (above 100 % when the settings
// allow a louder maximum), wheel steps, and an adjust mode in which the arrows change the
// volume. Every change goes to the player at once and is stored as the start volume.
#include "focus/back_key.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class DesktopVideoControlsState;
class Player;
class PlexVideoControlsState;
Q_MOC_INCLUDE("screens/player/controls/plex_video_controls_state.h")
Q_MOC_INCLUDE("screens/player/controls/desktop_video_controls_state.h")

class VolumeControlState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PlexVideoControlsState* controls READ controls WRITE setControls NOTIFY changed)
  Q_PROPERTY(DesktopVideoControlsState* bar READ bar WRITE setBar NOTIFY changed)
  Q_PROPERTY(int maxVolume READ maxVolume NOTIFY changed)
  Q_PROPERTY(bool adjustMode READ adjustMode NOTIFY changed)
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
  Q_PROPERTY(double markLeft READ markLeft NOTIFY changed)  // -1: no 100 % mark

 public:
  explicit VolumeControlState(QObject* parent = nullptr);

  PlexVideoControlsState* controls() const;
  void setControls(PlexVideoControlsState* controls);
  DesktopVideoControlsState* bar() const;
  void setBar(DesktopVideoControlsState* bar);
  int maxVolume() const { return maxVolume_; }
  void setMaxVolume(int value);
  bool adjustMode() const { return adjustMode_; }
  double volume() const;
  bool muted() const { return volume() == 0; }
  double sliderValue() const;
  double markLeft() const;

  // Reads the maximum from the settings once.
  Q_INVOKABLE void load();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void drag(double value);
  Q_INVOKABLE void dragEnd(double value);
  // A wheel event over the slider (Qt's angle and pixel deltas).
  Q_INVOKABLE void wheel(double angleDeltaY, double pixelDeltaY);
  Q_INVOKABLE void enterAdjustMode();
  Q_INVOKABLE void onFocusChange(bool hasFocus);
  Q_INVOKABLE bool handleKeyEvent(QObject* keyEvent, bool released);
  KeyEventResult onKey(int key, KeyEventKind kind);

 signals:
  void changed();

 private:
  void setVolume(double value, bool store);
  void leaveAdjustMode();
  void restartHideTimer();

  QPointer<PlexVideoControlsState> controls_;
  QPointer<DesktopVideoControlsState> bar_;
  QMetaObject::Connection volumeConnection_;
  int maxVolume_ = 100;
  bool adjustMode_ = false;
};
