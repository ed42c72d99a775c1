#pragma once
// A value that may be absent, with the absence kept inside the value: a value the field never
// takes stands for "absent" (a null text, the smallest 64-bit integer, one NaN pattern). A
// std::optional adds a flag and its padding to every field, which in a record of dozens of
// optional fields, read by the ten thousand, is a third of the record. Reads and writes as
// std::optional does where the records are used, and converts to and from it.
#include <QString>
#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace compact_optional {

// A null QString is absent. A present text that is null is kept as the empty text (which is
// not null), so "present and empty" stays apart from "absent".
struct TextRule {
  static QString absent() { return QString(); }
  static bool isAbsent(const QString& v) { return v.isNull(); }
  static QString present(QString v) { return v.isNull() ? QStringLiteral("") : v; }
};

// The smallest 64-bit integer is absent: no count, time, index or id takes it.
struct IntRule {
  static constexpr qint64 kAbsent = std::numeric_limits<qint64>::min();
  static constexpr qint64 absent() { return kAbsent; }
  static constexpr bool isAbsent(qint64 v) { return v == kAbsent; }
  static constexpr qint64 present(qint64 v) { return v; }
};

// One quiet NaN with a payload of its own is absent; arithmetic makes other NaNs, which stay
// present values.
struct RealRule {
  static constexpr std::uint64_t kAbsentBits = 0x7ff8'0000'a85e'4700ULL;
  static constexpr double absent() { return std::bit_cast<double>(kAbsentBits); }
  static constexpr bool isAbsent(double v) { return std::bit_cast<std::uint64_t>(v) == kAbsentBits; }
  static constexpr double present(double v) { return v; }
};

template <class>
inline constexpr bool isStdOptional = false;
template <class U>
inline constexpr bool isStdOptional<std::optional<U>> = true;

template <class T, class Rule>
class Value {
 public:
  using value_type = T;

  Value() : v_(Rule::absent()) {}
  Value(std::nullopt_t) : Value() {}
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Value> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && !isStdOptional<std::remove_cvref_t<U>>)
  explicit(!std::is_convertible_v<U&&, T>) Value(U&& v) : v_(Rule::present(T(std::forward<U>(v)))) {}
  // Made from a std::optional only when asked (assigning one is fine): a choice between the two
  // (`c ? field : other`) then has one common kind, the std::optional.
  template <class U>
    requires std::is_constructible_v<T, const U&>
  explicit Value(const std::optional<U>& v) : v_(v ? Rule::present(T(*v)) : Rule::absent()) {}
  template <class U>
    requires std::is_constructible_v<T, U &&>
  explicit Value(std::optional<U>&& v) : v_(v ? Rule::present(T(std::move(*v))) : Rule::absent()) {}
  template <class U>
    requires std::is_constructible_v<T, const U&>
  Value& operator=(const std::optional<U>& v) {
    return *this = Value(v);
  }
  template <class U>
    requires std::is_constructible_v<T, U &&>
  Value& operator=(std::optional<U>&& v) {
    return *this = Value(std::move(v));
  }

  operator std::optional<T>() const& { return has_value() ? std::optional<T>(v_) : std::nullopt; }
  operator std::optional<T>() && { return has_value() ? std::optional<T>(std::move(v_)) : std::nullopt; }

  bool has_value() const { return !Rule::isAbsent(v_); }
  explicit operator bool() const { return has_value(); }
  // As std::optional's: only to be read when present.
  const T& operator*() const { return v_; }
  const T* operator->() const { return &v_; }
  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return v_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return has_value() ? v_ : T(std::forward<U>(fallback));
  }
  void reset() { v_ = Rule::absent(); }
  template <class... A>
  const T& emplace(A&&... args) {
    v_ = Rule::present(T(std::forward<A>(args)...));
    return v_;
  }

  friend bool operator==(const Value& a, const Value& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || a.v_ == b.v_);
  }
  // Spelled out so that a std::optional beside it is not taken for a plain value.
  friend bool operator==(const Value& a, const std::optional<T>& b) { return a == Value(b); }
  friend bool operator==(const Value& a, std::nullopt_t) { return !a.has_value(); }
  template <class U>
    requires(!std::is_same_v<U, Value> && !std::is_same_v<U, std::nullopt_t> && !isStdOptional<U> &&
             std::equality_comparable_with<T, U>)
  friend bool operator==(const Value& a, const U& b) {
    return a.has_value() && a.v_ == b;
  }

 private:
  T v_;
};

}  // namespace compact_optional

using OptionalText = compact_optional::Value<QString, compact_optional::TextRule>;
using OptionalInt = compact_optional::Value<qint64, compact_optional::IntRule>;
using OptionalReal = compact_optional::Value<double, compact_optional::RealRule>;

static_assert(sizeof(OptionalText) == sizeof(QString) && sizeof(OptionalInt) == 8 && sizeof(OptionalReal) == 8);
