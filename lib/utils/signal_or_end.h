#pragma once
// Awaits one emission of a signal of an object that may go while it is awaited. QCoro's signal
// awaiter resumes through the object itself, so an object destroyed meanwhile leaves the
// awaiting coroutine suspended for good; this one also ends, with nothing, as the object goes.
// The emission resumes in a later turn of the event loop (as QCoro's does); the object's end
// resumes at once, when every QPointer to the object is already cleared, so the awaiting code's
// `if (!self)` check after the wait holds. Signals of no or one argument.
//
//   const std::optional<QString> id = co_await SignalOrEnd(this, &Menu::entryChosen);
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <optional>
#include <type_traits>
#include <variant>

template <class T, class... Args>
class SignalOrEnd {
  static_assert(sizeof...(Args) <= 1, "a signal of no or one argument");
  template <class... A>
  struct First {
    using type = std::monostate;
  };
  template <class A>
  struct First<A> {
    using type = std::decay_t<A>;
  };

 public:
  // The signal's argument (std::monostate for a signal without one).
  using Value = typename First<Args...>::type;

  // Copies are made only before the wait begins (the compiler may copy the awaiter into the
  // coroutine's frame); the connections belong to the one that waits.
  SignalOrEnd(T* object, void (T::*signal)(Args...)) : object_(object), signal_(signal) {}
  ~SignalOrEnd() {
    QObject::disconnect(emitted_);
    QObject::disconnect(gone_);
  }

  bool await_ready() const noexcept { return object_.isNull(); }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    if constexpr (sizeof...(Args) == 0)
      emitted_ = QObject::connect(object_.data(), signal_, object_.data(), [this] { finish(Value{}); },
                                  Qt::QueuedConnection);
    else
      emitted_ = QObject::connect(object_.data(), signal_, object_.data(),
                                  [this](const Value& value) { finish(value); }, Qt::QueuedConnection);
    gone_ = QObject::connect(object_.data(), &QObject::destroyed, [this] { finish(std::nullopt); });
  }
  // The argument of the emission; nothing when the object went first.
  std::optional<Value> await_resume() { return std::move(result_); }

 private:
  void finish(std::optional<Value> result) {
    QObject::disconnect(emitted_);
    QObject::disconnect(gone_);
    result_ = std::move(result);
    handle_.resume();
  }

  QPointer<T> object_;
  void (T::*signal_)(Args...);
  QMetaObject::Connection emitted_;
  QMetaObject::Connection gone_;
  std::coroutine_handle<> handle_;
  std::optional<Value> result_;
};
