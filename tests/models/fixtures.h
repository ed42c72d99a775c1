#pragma once
// Loads the JSON fixtures beside the record tests.
#include <QFile>
#include <QString>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

inline nlohmann::json fixture(const char* name) {
  QFile file(QStringLiteral(ORBEL_SOURCE_DIR "/tests/models/fixtures/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
  return nlohmann::json::parse(file.readAll().toStdString());
}

// The first entry of an answer's "MediaContainer"."Metadata".
inline nlohmann::json firstItem(const char* name) { return fixture(name)["MediaContainer"]["Metadata"][0]; }

inline nlohmann::json parse(const QString& text) { return nlohmann::json::parse(text.toStdString()); }

// The text, or nothing when it is empty.
inline std::optional<QString> opt(const QString& s) {
  return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}
