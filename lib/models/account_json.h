#pragma once
// Strict readers for the account records (home, home users, profile, switch answer,
// servers and player options). A value of the wrong JSON type throws
// std::invalid_argument; absent and null count as missing. Include only from .cpp files.
#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

struct AccountJson {
  [[noreturn]] static void fail(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("JSON value \"") + key + "\" is not " + expected);
  }

  template <class J>
  static void requireObject(const J& json, const char* what) {
    if (!json.is_object()) throw std::invalid_argument(std::string(what) + " is not a JSON object");
  }

  // The member, or nullptr when absent or null.
  template <class J>
  static const J* member(const J& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  static QString toQString(const std::string& s) { return QString::fromStdString(s); }

  // A JSON string, or nothing when absent or null.
  template <class J>
  static std::optional<QString> text(const J& object, const char* key) {
    const J* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "text");
    return toQString(v->template get_ref<const std::string&>());
  }

  // A JSON string that must be there.
  template <class J>
  static QString requiredText(const J& object, const char* key) {
    const auto value = text(object, key);
    if (!value) fail(key, "text");
    return *value;
  }

  // Any JSON number, truncated toward zero; nothing when absent or null.
  template <class J>
  static std::optional<qint64> integerFromNumber(const J& object, const char* key) {
    const J* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->template get<qint64>();
    if (v->is_number_unsigned()) {
      const auto u = v->template get<std::uint64_t>();
      return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (v->is_number_float()) {
      const double d = std::trunc(v->template get<double>());
      if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
      if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
      return qint64(d);
    }
    fail(key, "a number");
  }

  // A JSON integer (5.0 is not one); nothing when absent or null.
  template <class J>
  static std::optional<qint64> strictInteger(const J& object, const char* key) {
    const J* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) fail(key, "an integer");
    if (v->is_number_unsigned()) {
      const auto u = v->template get<std::uint64_t>();
      if (u > std::uint64_t(std::numeric_limits<qint64>::max())) fail(key, "an integer in range");
      return qint64(u);
    }
    return v->template get<qint64>();
  }

  template <class J>
  static qint64 requiredStrictInteger(const J& object, const char* key) {
    const auto value = strictInteger(object, key);
    if (!value) fail(key, "an integer");
    return *value;
  }

  // A JSON boolean (0 and 1 are not); nothing when absent or null.
  template <class J>
  static std::optional<bool> flag(const J& object, const char* key) {
    const J* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) fail(key, "a boolean");
    return v->template get<bool>();
  }

  template <class J>
  static bool requiredFlag(const J& object, const char* key) {
    const auto value = flag(object, key);
    if (!value) fail(key, "a boolean");
    return *value;
  }

  // A JSON list of strings; nothing when absent or null.
  template <class J>
  static std::optional<QStringList> textList(const J& object, const char* key) {
    const J* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) fail(key, "a list");
    QStringList out;
    out.reserve(qsizetype(v->size()));
    for (const auto& element : *v) {
      if (!element.is_string()) fail(key, "a list of texts");
      out.append(toQString(element.template get_ref<const std::string&>()));
    }
    return out;
  }

  // Writers.
  static nlohmann::ordered_json writeText(const QString& value) { return value.toStdString(); }
  static nlohmann::ordered_json writeText(const std::optional<QString>& value) {
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
  }
  static nlohmann::ordered_json writeInteger(const std::optional<qint64>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  }
  static nlohmann::ordered_json writeFlag(const std::optional<bool>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  }
  static nlohmann::ordered_json writeTextList(const std::optional<QStringList>& value) {
    if (!value) return nullptr;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& s : *value) list.push_back(s.toStdString());
    return list;
  }
};
