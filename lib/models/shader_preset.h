#pragma once
// Picture-shader presets: no shader, NVScaler, and twelve Anime4K chains (two qualities,
// six modes). Only the id is stored in the settings (global_shader_preset).
#include <QList>
#include <QString>
#include <optional>

#include <nlohmann/json.hpp>

enum class ShaderPresetType { none, nvscaler, anime4k };
enum class Anime4KQuality { fast, hq };
enum class Anime4KMode { modeA, modeB, modeC, modeAA, modeBB, modeCA };

// The value names used in ids and in the serialised form.
QString shaderPresetTypeName(ShaderPresetType type);
QString anime4kQualityName(Anime4KQuality quality);
QString anime4kModeName(Anime4KMode mode);
// "A", "B", "C", "A+A", "B+B", "C+A".
QString anime4kModeDisplayName(Anime4KMode mode);

struct Anime4KConfig {
  Anime4KQuality quality = Anime4KQuality::fast;
  Anime4KMode mode = Anime4KMode::modeA;
  bool operator==(const Anime4KConfig&) const = default;
};

struct NVScalerConfig {
  // Falls back to no shader on HDR video.
  bool autoHdrSkip = true;
  bool operator==(const NVScalerConfig&) const = default;
};

struct ShaderPreset {
  QString id;
  QString name;
  ShaderPresetType type = ShaderPresetType::none;
  std::optional<Anime4KConfig> anime4kConfig;
  std::optional<NVScalerConfig> nvscalerConfig;

  static inline const QString kOffId = QStringLiteral("none");
  // The Off preset: no shader.
  static const ShaderPreset& off();
  bool isOff() const { return id == kOffId; }

  static ShaderPreset anime4kPreset(Anime4KQuality quality, Anime4KMode mode);
  // The 14 presets: Off, NVScaler, the six Fast modes, the six HQ modes.
  static const QList<ShaderPreset>& allPresets();
  static std::optional<ShaderPreset> fromId(const QString& id);

  // The Anime4K mode's display name, or empty.
  QString modeDisplayName() const;
  nlohmann::ordered_json toJson() const;

  // Presets are the same when their ids are.
  bool operator==(const ShaderPreset& other) const { return id == other.id; }
};
