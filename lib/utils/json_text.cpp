#include "utils/json_text.h"

#include <nlohmann/json.hpp>

namespace {
template <class Json>
QString valueText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.template get<std::string>());
  return QString::fromStdString(value.dump());
}
}  // namespace

std::optional<nlohmann::ordered_json> parseJsonText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  nlohmann::ordered_json json =
      nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

QString compactJson(const nlohmann::ordered_json& json) { return QString::fromStdString(json.dump()); }

QString jsonValueText(const nlohmann::json& value) { return valueText(value); }
QString jsonValueText(const nlohmann::ordered_json& value) { return valueText(value); }
