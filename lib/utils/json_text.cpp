#include "utils/json_text.h"

#include <nlohmann/json.hpp>

namespace {
template <class Json>
QString valueText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.template get<std::string>());
  return QString::fromStdString(value.dump());
}
}  // namespace

bool jsonNestsDeeperThan(const char* begin, const char* end, int limit) {
  int depth = 0;
  bool inString = false;
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (inString) {
      if (c == '\\') {
        if (++p == end) break;  // the escaped character is skipped
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<nlohmann::ordered_json> parseJsonText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (jsonNestsDeeperThan(utf8.constData(), utf8.constData() + utf8.size())) return std::nullopt;
  nlohmann::ordered_json json =
      nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

QString compactJson(const nlohmann::ordered_json& json) { return QString::fromStdString(json.dump()); }

QString jsonValueText(const nlohmann::json& value) { return valueText(value); }
QString jsonValueText(const nlohmann::ordered_json& value) { return valueText(value); }
