#pragma once
// The desktop control bar's own state: the focus nodes of its buttons, the arrow-key moves
// between them, and the arrow-key seeking on the focused timeline, whose step grows while the
// key is held. Every action is a call into the overlay (PlexVideoControlsState).
#include "focus/back_key.h"
#include "screens/player/controls/controls_rules.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class FocusNode;
class PlexVideoControlsState;
Q_MOC_INCLUDE("focus/focus_node.h")
Q_MOC_INCLUDE("screens/player/controls/plex_video_controls_state.h")

class DesktopVideoControlsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PlexVideoControlsState* controls READ controls WRITE setControls NOTIFY controlsChanged)
  // The seven transport buttons, left to right: previous item, previous chapter, skip back,
  // play/pause, skip forward, next chapter, next item.
  Q_PROPERTY(QList<FocusNode*> buttonFocusNodes READ buttonFocusNodes CONSTANT)
  Q_PROPERTY(QList<FocusNode*> trackControlFocusNodes READ trackControlFocusNodes CONSTANT)
  Q_PROPERTY(FocusNode* playPauseFocusNode READ playPauseFocusNode CONSTANT)
  Q_PROPERTY(FocusNode* timelineFocusNode READ timelineFocusNode CONSTANT)
  Q_PROPERTY(FocusNode* volumeFocusNode READ volumeFocusNode CONSTANT)

 public:
  explicit DesktopVideoControlsState(QObject* parent = nullptr);
  ~DesktopVideoControlsState() override;

  PlexVideoControlsState* controls() const;
  void setControls(PlexVideoControlsState* controls);
  QList<FocusNode*> buttonFocusNodes() const { return buttonFocusNodes_; }
  QList<FocusNode*> trackControlFocusNodes() const { return trackControlFocusNodes_; }
  FocusNode* playPauseFocusNode() const { return buttonFocusNodes_[3]; }
  FocusNode* timelineFocusNode() const { return timelineFocusNode_; }
  FocusNode* volumeFocusNode() const { return volumeFocusNode_; }

  Q_INVOKABLE void requestPlayPauseFocus();
  Q_INVOKABLE void requestTimelineFocus();
  // The track controls call this on arrow-left from their first button.
  Q_INVOKABLE void navigateFromTrackToVolume();

  // Key handlers (a QML KeyEvent and whether it is the release); true: consumed.
  Q_INVOKABLE bool handleButtonKeyEvent(int position, QObject* keyEvent, bool released);
  Q_INVOKABLE bool handleVolumeKeyEvent(QObject* keyEvent, bool released);
  Q_INVOKABLE bool handleTimelineKeyEvent(QObject* keyEvent, bool released);
  // The built-in track buttons (`count` of them): left from the first goes to the volume.
  Q_INVOKABLE bool handleTrackControlKeyEvent(int index, int count, QObject* keyEvent, bool released);
  Q_INVOKABLE void onFocusChange(bool hasFocus);

  // The same without QML.
  KeyEventResult buttonKey(int position, int key, KeyEventKind kind);
  KeyEventResult volumeKey(int key, KeyEventKind kind);
  KeyEventResult timelineKey(int key, KeyEventKind kind);
  KeyEventResult trackControlKey(int index, int count, int key, KeyEventKind kind);
  int timelineRepeatCount() const { return keySeek_.repeatCount(); }

 signals:
  void controlsChanged();

 private:
  KeyEventResult directional(int key, KeyEventKind kind, FocusNode* left, FocusNode* right);
  void restartHideTimer();

  QPointer<PlexVideoControlsState> controls_;
  QList<FocusNode*> buttonFocusNodes_;
  QList<FocusNode*> trackControlFocusNodes_;
  FocusNode* timelineFocusNode_;
  FocusNode* volumeFocusNode_;
  controls::TimelineKeySeek keySeek_;
};
