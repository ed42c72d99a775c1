#pragma once
// Strict readers over one JSON object of a server answer, shared by the record readers.
// Included by .cpp files only (it pulls in the full JSON library).
//
//   text            string, or absent/null -> nullopt
//   sharedText      as text, for values that repeat across the entries of an answer (a type,
//                   a content rating): equal values share one string
//   requiredText    string
//   idText          an id: string, or an integer written in decimal; absent/null -> nullopt
//   intFromNumber   any number, truncated toward zero; absent/null -> nullopt
//   realFromNumber  any number as a real; absent/null -> nullopt
//   strictInt       a JSON integer (5.0 fails); absent/null -> nullopt
//
// Integer readers also take decimal text ("3", "-12"): real servers send some counts as text.
// Any other text fails.
//   strictFlag      a JSON boolean (0/1 fail); absent/null -> nullopt
//   oneOrTrue       true for JSON true or the number 1; anything else is false, never fails
//
// jsonValue writes a record field back: text as a string, numbers and flags as they are, an
// empty optional as null.
#include "models/compact_optional.h"
#include "models/record_read_error.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

template <class J>
class JsonFields {
 public:
  JsonFields(const J& object, const char* record) : object_(object), record_(record) {
    if (!object.is_object()) {
      throw RecordReadError(std::string(record) + ": expected a JSON object, got " + object.type_name());
    }
    // A reader asks for dozens of fields of one object: walking the tree of keys once into a
    // small sorted array spares a walk down scattered tree nodes for every field.
    if constexpr (kSortedObject) {
      const auto& members = object.template get_ref<const typename J::object_t&>();
      if (members.size() <= kIndexed) {
        for (const auto& [name, value] : members) index_[indexed_++] = {name, &value};
      } else {
        indexed_ = kNotIndexed;
      }
    }
  }

  // The value under `key`, or nullptr when absent or null.
  const J* get(std::string_view key) const {
    const J* v = nullptr;
    if (indexed_ != kNotIndexed) {
      v = findIndexed(key);
    } else if (const auto it = object_.find(key); it != object_.end()) {
      v = &*it;
    }
    return v && !v->is_null() ? v : nullptr;
  }

  std::optional<QString> text(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(key, "a string", *v);
    return toQString(*v);
  }

  std::optional<QString> sharedText(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(key, "a string", *v);
    return toSharedQString(*v);
  }

  QString requiredSharedText(const char* key) const {
    const J* v = get(key);
    if (!v) missing(key, "a string");
    if (!v->is_string()) wrongType(key, "a string", *v);
    return toSharedQString(*v);
  }

  QString requiredText(const char* key) const {
    const J* v = get(key);
    if (!v) missing(key, "a string");
    if (!v->is_string()) wrongType(key, "a string", *v);
    return toQString(*v);
  }

  std::optional<QString> idText(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    return toIdText(key, *v);
  }

  QString requiredIdText(const char* key) const {
    const J* v = get(key);
    if (!v) missing(key, "a string");
    return toIdText(key, *v);
  }

  std::optional<qint64> intFromNumber(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    return toInteger(key, *v);
  }

  qint64 requiredIntFromNumber(const char* key) const {
    const J* v = get(key);
    if (!v) missing(key, "a number");
    return toInteger(key, *v);
  }

  std::optional<double> realFromNumber(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_number()) wrongType(key, "a number", *v);
    return v->template get<double>();
  }

  std::optional<qint64> strictInt(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    return toStrictInteger(key, *v);
  }

  qint64 requiredStrictInt(const char* key) const {
    const J* v = get(key);
    if (!v) missing(key, "an integer");
    return toStrictInteger(key, *v);
  }

  std::optional<bool> strictFlag(const char* key) const {
    const J* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) wrongType(key, "a boolean", *v);
    return v->template get<bool>();
  }

  bool requiredStrictFlag(const char* key) const {
    const J* v = get(key);
    if (!v) missing(key, "a boolean");
    if (!v->is_boolean()) wrongType(key, "a boolean", *v);
    return v->template get<bool>();
  }

  bool oneOrTrue(const char* key) const {
    const J* v = get(key);
    return v && isOneOrTrue(*v);
  }

  // A list or nothing (absent/null); any other type fails.
  const J* list(const char* key) const {
    const J* v = get(key);
    if (v && !v->is_array()) wrongType(key, "a list", *v);
    return v;
  }

  static bool isOneOrTrue(const J& v) {
    if (v.is_boolean()) return v.template get<bool>();
    if (v.is_number_integer()) return v.template get<qint64>() == 1;
    if (v.is_number_float()) return v.template get<double>() == 1.0;
    return false;
  }

  static QString toQString(const J& v) {
    const auto& s = v.template get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
  }

  // A listing of thousands of items repeats a handful of such values: each thread keeps the
  // last text seen in each of a few slots, and a value met again shares it (no allocation, one
  // copy in memory). Long texts are unlikely to repeat and are not kept.
  static QString toSharedQString(const J& v) {
    const auto& s = v.template get_ref<const std::string&>();
    if (s.empty() || s.size() > kSharedTextLimit) return toQString(v);
    struct Slot {
      std::string text;
      QString shared;
    };
    thread_local Slot kept[kSharedSlots];
    Slot& slot = kept[std::hash<std::string_view>{}(s) % kSharedSlots];
    if (slot.text != s) {
      slot.text = s;
      slot.shared = toQString(v);
    }
    return slot.shared;
  }

  [[noreturn]] void wrongType(const char* key, const char* expected, const J& v) const {
    throw RecordReadError(std::string(record_) + ": \"" + key + "\" must be " + expected + ", got " + v.type_name());
  }
  [[noreturn]] void missing(const char* key, const char* expected) const {
    throw RecordReadError(std::string(record_) + ": \"" + key + "\" is required (" + expected + ")");
  }

 private:
  QString toIdText(const char* key, const J& v) const {
    if (v.is_string()) return toQString(v);
    if (v.is_number_integer()) return QString::number(toInteger(key, v));
    wrongType(key, "a string", v);
  }

  // "-12" or "3"; no sign other than a leading minus, no spaces, within 64 bits.
  qint64 fromDecimalText(const char* key, const J& v) const {
    const auto& s = v.template get_ref<const std::string&>();
    qint64 value = 0;
    const char* end = s.data() + s.size();
    const auto [stop, error] = std::from_chars(s.data(), end, value);
    if (s.empty() || error != std::errc() || stop != end) wrongType(key, "a number", v);
    return value;
  }

  qint64 toInteger(const char* key, const J& v) const {
    if (v.is_string()) return fromDecimalText(key, v);
    if (v.is_number_unsigned()) {
      const auto u = v.template get<std::uint64_t>();
      if (u > std::uint64_t(std::numeric_limits<qint64>::max())) wrongType(key, "a 64-bit number", v);
      return qint64(u);
    }
    if (v.is_number_integer()) return v.template get<qint64>();
    if (v.is_number_float()) {
      const double d = std::trunc(v.template get<double>());
      // Outside this range the conversion would be undefined.
      if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) wrongType(key, "a 64-bit number", v);
      return qint64(d);
    }
    wrongType(key, "a number", v);
  }

  qint64 toStrictInteger(const char* key, const J& v) const {
    if (!v.is_number_integer() && !v.is_string()) wrongType(key, "an integer", v);
    return toInteger(key, v);
  }

  // Only objects kept in key order can be searched by halves (an insertion-ordered object is not).
  template <class T>
  struct IsStdMap : std::false_type {};
  template <class... A>
  struct IsStdMap<std::map<A...>> : std::true_type {};
  static constexpr size_t kSharedTextLimit = 48;
  static constexpr size_t kSharedSlots = 64;
  static constexpr bool kSortedObject = IsStdMap<typename J::object_t>::value;
  static constexpr int kIndexed = kSortedObject ? 64 : 0;
  static constexpr int kNotIndexed = -1;

  struct Member {
    std::string_view name;
    const J* value;
  };

  const J* findIndexed(std::string_view key) const {
    int lo = 0;
    int hi = indexed_;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const int order = compareNames(index_[mid].name, key);
      if (order == 0) return index_[mid].value;
      if (order < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return nullptr;
  }

  // The order of the object's own comparison; most names differ in their first letter, settled
  // here without a call.
  static int compareNames(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a.front() != b.front()) {
      return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front()) ? -1 : 1;
    }
    return a.compare(b);
  }

  const J& object_;
  const char* record_;
  int indexed_ = kSortedObject ? 0 : kNotIndexed;
  Member index_[kIndexed > 0 ? kIndexed : 1];
};

inline nlohmann::ordered_json jsonValue(const QString& v) { return v.toStdString(); }

template <class T>
  requires std::is_arithmetic_v<T>
nlohmann::ordered_json jsonValue(T v) {
  return v;
}

template <class T>
nlohmann::ordered_json jsonValue(const std::optional<T>& v) {
  return v ? jsonValue(*v) : nlohmann::ordered_json(nullptr);
}

template <class T, class Rule>
nlohmann::ordered_json jsonValue(const compact_optional::Value<T, Rule>& v) {
  return v ? jsonValue(*v) : nlohmann::ordered_json(nullptr);
}
