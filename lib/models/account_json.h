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
  // Readers build one JsonFields named `record` per object, so every record fails the same
  // way (RecordReadError) on a value of the wrong JSON type.
  static QString toQString(const std::string& s) { return QString::fromStdString(s); }

  [[noreturn]] static void fail(const char* key, const char* expected) {
    throw RecordReadError(std::string("account record: \"") + key + "\" must be " + expected);
  }

  // The name field errors carry; the object check names the record itself.
  static constexpr const char* record = "account record";

  template <class J>
  static void requireObject(const J& json, const char* what) {
    JsonFields<J> fields(json, what);
  }

  // A JSON list of strings; nothing when absent or null.
  template <class J>
  static std::optional<QStringList> textList(const JsonFields<J>& fields, const char* key) {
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
