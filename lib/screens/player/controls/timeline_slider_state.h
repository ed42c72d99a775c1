#pragma once
// The timeline slider's state: the pointer's hover point, the value of a drag under way and
// the key-seek preview, and from them the floating time label with its trick-play still.
#include "screens/player/controls/controls_timers.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PlexVideoControlsState;
Q_MOC_INCLUDE("screens/player/controls/plex_video_controls_state.h")

class TimelineSliderState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PlexVideoControlsState* controls READ controls WRITE setControls NOTIFY changed)
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(bool keyboardFocused READ keyboardFocused WRITE setKeyboardFocused NOTIFY changed)
  Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
  Q_PROPERTY(double dragValue READ dragValue NOTIFY changed)
  Q_PROPERTY(bool labelVisible READ labelVisible NOTIFY changed)
  Q_PROPERTY(QString labelText READ labelText NOTIFY changed)
  Q_PROPERTY(double labelBoxLeft READ labelBoxLeft NOTIFY changed)
  Q_PROPERTY(QString thumbnailUrl READ thumbnailUrl NOTIFY changed)
  Q_PROPERTY(bool keyPreview READ keyPreview NOTIFY changed)

 public:
  explicit TimelineSliderState(QObject* parent = nullptr);

  void setClock(Clock* clock) { keySeekTimer_.setClock(clock); }
  PlexVideoControlsState* controls() const;
  void setControls(PlexVideoControlsState* controls);
  double width() const { return width_; }
  void setWidth(double width);
  bool keyboardFocused() const { return keyboardFocused_; }
  void setKeyboardFocused(bool value);
  bool dragging() const { return dragValue_.has_value(); }
  double dragValue() const { return dragValue_.value_or(0); }
  bool keyPreview() const { return keyPreview_; }

  Q_INVOKABLE void hover(double x);
  Q_INVOKABLE void hoverExit();
  // A drag moved the thumb to `valueMs`: shown at once and sought through the throttle.
  Q_INVOKABLE void drag(double valueMs);
  // The drag ended at `valueMs`: the final seek.
  Q_INVOKABLE void dragEnd(double valueMs);

  bool labelVisible() const { return label().has_value(); }
  qint64 labelTimeMs() const;
  QString labelText() const;
  double labelX() const;
  double labelBoxLeft() const;
  QString thumbnailUrl() const;

 signals:
  void changed();

 private:
  struct Label {
    qint64 timeMs;
    double x;
  };
  std::optional<Label> label() const;
  void onPosition();

  QPointer<PlexVideoControlsState> controls_;
  QMetaObject::Connection positionConnection_;
  double width_ = 0;
  bool keyboardFocused_ = false;
  std::optional<double> hoverX_;
  std::optional<double> dragValue_;
  bool keyPreview_ = false;
  ClockOneShot keySeekTimer_;
  qint64 lastPositionMs_ = 0;
};
