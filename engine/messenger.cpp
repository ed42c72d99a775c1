#include "engine/messenger.h"

#include "engine/value.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace engine {

BinaryMessenger& BinaryMessenger::instance() {
  static BinaryMessenger* messenger = new BinaryMessenger();
  return *messenger;
}

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}
BinaryMessenger::~BinaryMessenger() {
  // What is still queued runs now with no handler left: every call not yet delivered is
  // answered "not handled" (its caller resumes with that) and every event is dropped. A task
  // that a resumed caller posts meanwhile is run the same way.
  platformHandlers_.clear();
  appHandlers_.clear();
  appHandlerOwners_.clear();
  while (runNext()) {
  }
}

void BinaryMessenger::setMessageHandler(const QString& channel, MessageHandler handler) {
  if (handler)
    platformHandlers_.insert(channel, std::move(handler));
  else
    platformHandlers_.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString& channel) const { return platformHandlers_.contains(channel); }

void BinaryMessenger::setAppMessageHandler(const QString& channel, AppHandler handler, const void* owner) {
  if (handler) {
    appHandlers_.insert(channel, std::move(handler));
    appHandlerOwners_.insert(channel, owner);
  } else {
    appHandlers_.remove(channel);
    appHandlerOwners_.remove(channel);
  }
}

bool BinaryMessenger::removeAppMessageHandler(const QString& channel, const void* owner) {
  if (!ownsAppMessageHandler(channel, owner)) return false;
  appHandlers_.remove(channel);
  appHandlerOwners_.remove(channel);
  return true;
}

bool BinaryMessenger::ownsAppMessageHandler(const QString& channel, const void* owner) const {
  return appHandlers_.contains(channel) && appHandlerOwners_.value(channel) == owner;
}

void BinaryMessenger::sendToPlatform(const QString& channel, const QVariant& message, Reply reply) {
  post([this, channel, message = toChannelValue(message), reply = std::move(reply)]() mutable {
    auto it = platformHandlers_.constFind(channel);
    if (it == platformHandlers_.cend()) {
      if (reply) reply(false, {});
      return;
    }
    // Copy: the handler may replace itself while it runs.
    MessageHandler handler = it.value();
    handler(message, [this, reply = std::move(reply)](bool handled, const QVariant& value) mutable {
      if (!reply) return;
      if (onMessengerThread()) {
        reply(handled, toChannelValue(value));
      } else {
        post([reply = std::move(reply), handled, value = toChannelValue(value)] { reply(handled, value); });
      }
    });
  });
}

void BinaryMessenger::sendToApp(const QString& channel, const QVariant& message) {
  post([this, channel, message = toChannelValue(message)] {
    auto it = appHandlers_.constFind(channel);
    if (it == appHandlers_.cend()) return;
    AppHandler handler = it.value();
    handler(message);
  });
}

void BinaryMessenger::post(std::function<void()> task) {
  // The task stays with the messenger, so it is run or ended by it; the event loop is only
  // told that one more is waiting. Queued invocations to one receiver run in the order they
  // were posted, from any thread, and each runs the oldest task.
  {
    QMutexLocker lock(&queueMutex_);
    queue_.push_back(std::move(task));
  }
  QMetaObject::invokeMethod(this, [this] { runNext(); }, Qt::QueuedConnection);
}

bool BinaryMessenger::runNext() {
  std::function<void()> task;
  {
    QMutexLocker lock(&queueMutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  if (task) task();
  return true;
}

bool BinaryMessenger::onMessengerThread() const { return QThread::currentThread() == thread(); }

}  // namespace engine
