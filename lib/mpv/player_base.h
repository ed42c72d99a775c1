#pragma once
// The part of the player that listens: every message of the player's event channel becomes
// a new state snapshot and a signal; libmpv's log lines go to the application log.
#include "mpv/player.h"

#include <memory>

namespace engine {
class EventChannel;
}

class PlayerBase : public Player {
  Q_OBJECT
 public:
  ~PlayerBase() override;

  const PlayerState& state() const override { return state_; }
  bool isDisposed() const override { return disposed_; }

  // The two entry points of the event listener.
  void handlePropertyChange(const QString& name, const QVariant& value);
  void handlePlayerEvent(const QString& name, const QVariantMap& data);

 protected:
  PlayerBase(engine::BinaryMessenger* messenger, Clock* clock);

  engine::BinaryMessenger* messenger() const { return messenger_; }
  // Sets the disposed flag and stops listening; true on the first call only.
  bool markDisposed();
  int takeObservationId() { return nextObservationId_++; }

  static const QString kEventChannel;

 private:
  void handleEvent(const QVariant& message);
  void setState(PlayerState next) { state_ = std::move(next); }
  void selectTrack(const QString& name, const QVariant& value);
  static void forwardToAppLogger(const PlayerLog& log);

  engine::BinaryMessenger* messenger_;
  Clock* clock_;
  PlayerState state_;
  bool disposed_ = false;
  qint64 lastPositionEmitMs_ = 0;
  int nextObservationId_ = 0;
  std::unique_ptr<engine::EventChannel> events_;
};
