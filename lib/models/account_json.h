#pragma once
// Strict readers and writers for the account records (home, home users, profile, switch
// answer, servers and player options). A value of the wrong JSON type throws
// RecordReadError; absent and null count as missing. Include only from .cpp files.
#include "models/json_fields.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

struct AccountJson {
  // Reads go through the shared strict field readers, so every record fails the same way
  // (RecordReadError) on a value of the wrong JSON type.
  static QString toQString(const std::string& s) { return QString::fromStdString(s); }

  [[noreturn]] static void fail(const char* key, const char* expected) {
    throw RecordReadError(std::string("account record: \"") + key + "\" must be " + expected);
  }

  // The member, or nullptr when absent or null.
  template <class J>
  static const J* member(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").get(key);
  }

  template <class J>
  static void requireObject(const J& json, const char* what) {
    JsonFields<J> fields(json, what);
  }

  template <class J>
  static std::optional<QString> text(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").text(key);
  }

  template <class J>
  static QString requiredText(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").requiredText(key);
  }

  // Any JSON number, truncated toward zero; nothing when absent or null.
  template <class J>
  static std::optional<qint64> integerFromNumber(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").intFromNumber(key);
  }

  // A JSON integer (5.0 is not one); nothing when absent or null.
  template <class J>
  static std::optional<qint64> strictInteger(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").strictInt(key);
  }

  template <class J>
  static qint64 requiredStrictInteger(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").requiredStrictInt(key);
  }

  // A JSON boolean (0 and 1 are not); nothing when absent or null.
  template <class J>
  static std::optional<bool> flag(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").strictFlag(key);
  }

  template <class J>
  static bool requiredFlag(const J& object, const char* key) {
    return JsonFields<J>(object, "account record").requiredStrictFlag(key);
  }

  // A JSON list of strings; nothing when absent or null.
  template <class J>
  static std::optional<QStringList> textList(const J& object, const char* key) {
    JsonFields<J> fields(object, "account record");
    const J* v = fields.list(key);
    if (!v) return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(v->size()));
    for (const auto& element : *v) {
      if (!element.is_string()) fields.wrongType(key, "a list of texts", element);
      out.append(JsonFields<J>::toQString(element));
    }
    return out;
  }

  // Writers.
  static nlohmann::ordered_json writeTextList(const std::optional<QStringList>& value) {
    if (!value) return nullptr;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& s : *value) list.push_back(s.toStdString());
    return list;
  }
};
