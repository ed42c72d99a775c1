#pragma once
// The application side of the media-controls package: sends what the operating system's
// media overlay shows over "zez.kelvane.mediora/methods" and decodes what the overlay sends
// back on "zez.kelvane.mediora/events". It keeps no state but the one shared event stream.
#include "mediora/src/media_control.h"
#include "mediora/src/media_control_event.h"
#include "mediora/src/media_metadata.h"
#include "mediora/src/playback_state.h"

#include <QList>
#include <QObject>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace engine {
class BinaryMessenger;
class EventChannel;
}  // namespace engine

namespace mediora {

// The native side has no handler for a method (no plug-in on this platform).
class MediaControlsNotImplemented : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The broadcast stream of overlay events: every subscriber sees every event; a map that does
// not decode arrives as `failed` with the decoder's message and the stream goes on.
class MediaControlEvents : public QObject {
  Q_OBJECT
 public:
  explicit MediaControlEvents(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
  ~MediaControlEvents() override;

 signals:
  void event(const mediora::MediaControlEvent& event);
  void failed(const QString& message);

 private:
  engine::EventChannel* channel_;
};

class Mediora {
 public:
  static const QString kMethodChannel;
  static const QString kEventChannel;

  // Each fails with a plain error "<action prefix><platform message>" when the native side
  // answers with an error; other failures (not implemented) pass unchanged.
  static QCoro::Task<> setMetadata(MediaMetadata metadata);
  static QCoro::Task<> setPlaybackState(MediaPlaybackState state);
  static QCoro::Task<> enableControls(QList<MediaControl> controls);
  static QCoro::Task<> disableControls(QList<MediaControl> controls);
  static QCoro::Task<> clear();

  // The one event stream, listened to on first use.
  static MediaControlEvents* controlEvents();

  // The messenger the package talks on: the process-wide one unless set (before first use).
  static void setMessenger(engine::BinaryMessenger* messenger);

 private:
  static QCoro::Task<> invoke(QString method, QVariant arguments, QString prefix);
};

}  // namespace mediora
