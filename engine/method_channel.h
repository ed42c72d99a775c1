#pragma once
// Method channel: the application calls a named method with one argument; the platform
// side answers once with success, an error (code, message, details) or "not implemented".
#include "engine/export.h"
#include "engine/messenger.h"

#include <QObject>
#include <QVariant>
#include <coroutine>
#include <functional>
#include <memory>

namespace engine {

struct ENGINE_EXPORT MethodCall {
  QString method;
  QVariant arguments;
};

struct ENGINE_EXPORT MethodResponse {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  QVariant value;    // Success
  QString code;      // Error
  QString message;   // Error
  QVariant details;  // Error

  bool isSuccess() const { return kind == Kind::Success; }
  bool isError() const { return kind == Kind::Error; }
  bool isNotImplemented() const { return kind == Kind::NotImplemented; }
  static MethodResponse success(const QVariant& value);
  static MethodResponse error(const QString& code, const QString& message, const QVariant& details = {});
  static MethodResponse notImplemented();
};

// The handler's way to answer a call. Copies share one answer: only the first counts.
// Safe to use from any thread; the answer reaches the caller on the messenger's thread.
class ENGINE_EXPORT MethodResult {
 public:
  MethodResult() = default;
  explicit MethodResult(BinaryMessenger::Reply reply);

  void success(const QVariant& value = {}) const;
  void error(const QString& code, const QString& message, const QVariant& details = {}) const;
  void notImplemented() const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  void answer(bool handled, const QVariant& envelope) const;
};

class ENGINE_EXPORT MethodChannel : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const MethodCall& call, const MethodResult& result)>;
  using Callback = std::function<void(const MethodResponse& response)>;

  explicit MethodChannel(const QString& name, BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
  ~MethodChannel() override;

  QString name() const { return name_; }
  BinaryMessenger* messenger() const { return messenger_; }

  // Platform side. An empty handler unregisters.
  void setMethodCallHandler(Handler handler);

  // Application side. `callback` runs once, on the messenger's thread, in a later turn.
  void invokeMethod(const QString& method, const QVariant& arguments, Callback callback) const;

  // `co_await channel.call("name", args)` gives the MethodResponse.
  struct CallAwaiter {
    const MethodChannel* channel;
    QString method;
    QVariant arguments;
    MethodResponse response;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      channel->invokeMethod(method, arguments, [this, handle](const MethodResponse& r) {
        response = r;
        handle.resume();
      });
    }
    MethodResponse await_resume() { return std::move(response); }
  };
  CallAwaiter call(const QString& method, const QVariant& arguments = {}) const {
    return CallAwaiter{this, method, arguments, {}};
  }

 private:
  QString name_;
  BinaryMessenger* messenger_;
  bool ownsHandler_ = false;
};

}  // namespace engine
