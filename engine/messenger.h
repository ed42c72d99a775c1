#pragma once
// The one in-process messenger between the application and the host's plug-ins.
// Messages are channel values (engine/value.h). Every delivery happens on the
// messenger's thread (the GUI thread); other threads hand work over with post(),
// which keeps the order in which it was posted. The messenger holds the work it was handed
// until it has run it: a call is answered exactly once, by its handler, or "not handled"
// when the messenger goes before delivering it, so no caller waits for a messenger that is gone.
#include "engine/export.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QVariant>
#include <deque>
#include <functional>

namespace engine {

class ENGINE_EXPORT BinaryMessenger : public QObject {
  Q_OBJECT
 public:
  // `handled` is false when nobody listened on the channel.
  using Reply = std::function<void(bool handled, const QVariant& reply)>;
  using MessageHandler = std::function<void(const QVariant& message, Reply reply)>;
  using AppHandler = std::function<void(const QVariant& message)>;

  // The process-wide messenger, living on the thread that first asked for it.
  static BinaryMessenger& instance();

  explicit BinaryMessenger(QObject* parent = nullptr);
  ~BinaryMessenger() override;

  // Platform side: handles messages the application sends on `channel`. An empty handler removes it.
  void setMessageHandler(const QString& channel, MessageHandler handler);
  bool hasMessageHandler(const QString& channel) const;

  // Application side: receives messages the platform sends on `channel` (event streams).
  // `owner` tags the handler so that only its owner removes it: a later listener on the same
  // channel replaces the handler, and the earlier one's removal then changes nothing.
  void setAppMessageHandler(const QString& channel, AppHandler handler, const void* owner = nullptr);
  // Removes the handler of `channel` when `owner` set it; true when it did.
  bool removeAppMessageHandler(const QString& channel, const void* owner);
  // Whether `owner` set the current handler of `channel`.
  bool ownsAppMessageHandler(const QString& channel, const void* owner) const;

  // Sends to the platform handler of `channel`; the handler runs in a later turn of the event loop.
  // `reply` is called once, on the messenger's thread.
  void sendToPlatform(const QString& channel, const QVariant& message, Reply reply);

  // Sends to the application handler of `channel`, in a later turn when called on the messenger's
  // thread (or always through post() from other threads). Dropped when nobody listens.
  void sendToApp(const QString& channel, const QVariant& message);

  // Runs `task` on the messenger's thread in a later turn, in the order posted. Thread-safe.
  void post(std::function<void()> task);

  bool onMessengerThread() const;

 private:
  // Runs the oldest task posted, if any (false when none was waiting); one turn of the event
  // loop per task.
  bool runNext();

  QMutex queueMutex_;
  std::deque<std::function<void()>> queue_;
  QHash<QString, MessageHandler> platformHandlers_;
  QHash<QString, AppHandler> appHandlers_;
  QHash<QString, const void*> appHandlerOwners_;
};

}  // namespace engine
