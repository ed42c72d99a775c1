/*
 * Reads a named set of player options and writes it back. Each option is read and written by
 * MpvConfigEntry, and a preset is taken whole or refused at its first unfit field.
 */
#include "models/mpv_preset.h"

#include "models/account_json.h"

namespace {
template <class J>
MpvPreset readPreset(const J& json) {
  using R = AccountJson;
  R::requireObject(json, "A player option preset");
  const JsonFields<J> f(json, R::record);
  MpvPreset p;
  p.name = f.requiredText("name");
  const J* entries = f.get("entries");
  // fail must not return, because the loop below dereferences entries.
  if (!entries || !entries->is_array()) R::fail("entries", "a list");
  for (const auto& element : *entries) p.entries.append(MpvConfigEntry::fromJson(element));
  const QString created = f.requiredText("createdAt");
  QDateTime moment = QDateTime::fromString(created, Qt::ISODateWithMs);
  if (!moment.isValid()) R::fail("createdAt", "an ISO 8601 date");
  // Text with a zone, such as a trailing Z, is converted here. Text without one was already parsed
  // as local time, which is the form formatCreatedAt writes.
  p.createdAt = moment.toLocalTime();
  return p;
}
}  // namespace

MpvPreset MpvPreset::fromJson(const nlohmann::json& json) { return readPreset(json); }
MpvPreset MpvPreset::fromJson(const nlohmann::ordered_json& json) { return readPreset(json); }

QString MpvPreset::formatCreatedAt(const QDateTime& moment) {
  // Millisecond precision; the three further digits for microseconds never apply here.
  return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

nlohmann::ordered_json MpvPreset::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["name"] = name.toStdString();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const MpvConfigEntry& e : entries) list.push_back(e.toJson());
  j["entries"] = std::move(list);
  j["createdAt"] = formatCreatedAt(createdAt).toStdString();
  return j;
}
