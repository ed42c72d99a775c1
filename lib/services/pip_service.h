#pragma once
// Picture-in-picture, application side: whether the system shows the video in a small
// floating window, as the native side reports it on the picture-in-picture channel, and
// the one message that says automatic picture-in-picture is not ready. A host without a
// handler for the channel answers "not implemented": the flag then never changes.
#include "engine/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>

#include <QCoro/QCoroTask>

class Player;

class PipService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPipActive READ isPipActive NOTIFY isPipActiveChanged)

 public:
  static inline const QString kChannel = QStringLiteral("app.ruzoduzarav/pip");

  static PipService& instance();
  // Listens for the native side's calls on `messenger` (the process-wide one when null).
  explicit PipService(engine::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
  ~PipService() override;

  bool isPipActive() const { return active_; }
  // Sends "setAutoPipReady"; the answer as it came (not implemented on a host without it).
  QCoro::Task<engine::MethodResponse> setAutoPipReady(bool ready);

 signals:
  void isPipActiveChanged(bool active);

 private:
  void handleCall(const QVariant& message);

  engine::BinaryMessenger* messenger_;
  engine::MethodChannel channel_;
  bool active_ = false;
};

// One per player screen: the picture-in-picture flag and the auto-ready message for its player.
class VideoPIPManager : public QObject {
  Q_OBJECT

 public:
  explicit VideoPIPManager(Player* player, PipService* service = nullptr, QObject* parent = nullptr);

  bool isPipActive() const { return service_->isPipActive(); }
  PipService* pipService() const { return service_; }
  // Not awaited by the screen; a host without picture-in-picture answers "not implemented".
  QCoro::Task<> disableAutoPip();

  // Kept for a host that starts picture-in-picture itself; nothing here reads them.
  void setVideoSize(QSizeF size) { videoSize_ = size; }
  void setOnBeforeEnterPip(std::function<void()> callback) { onBeforeEnterPip_ = std::move(callback); }

 private:
  QPointer<Player> player_;
  PipService* service_;
  QSizeF videoSize_;
  std::function<void()> onBeforeEnterPip_;
};
