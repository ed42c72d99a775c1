/*
 * Builds the fixed catalogue of shader presets and turns presets into names, ids and JSON. The
 * name functions supply the pieces from which anime4kPreset composes ids and titles, and toJson
 * writes the same value names. allPresets calls off and anime4kPreset once to fill a shared list,
 * and fromId searches that list, so a stored id resolves as long as the value names stay
 * unchanged.
 */
#include "models/shader_preset.h"

QString shaderPresetTypeName(ShaderPresetType type) {
  switch (type) {
    case ShaderPresetType::none: return QStringLiteral("none");
    case ShaderPresetType::nvscaler: return QStringLiteral("nvscaler");
    case ShaderPresetType::anime4k: return QStringLiteral("anime4k");
  }
  // Reached when the value matches no enumerator, for example after a cast from an integer; the
  // result is then a null string.
  return {};
}

QString anime4kQualityName(Anime4KQuality quality) {
  return quality == Anime4KQuality::hq ? QStringLiteral("hq") : QStringLiteral("fast");
}

QString anime4kModeName(Anime4KMode mode) {
  switch (mode) {
    case Anime4KMode::modeA: return QStringLiteral("modeA");
    case Anime4KMode::modeB: return QStringLiteral("modeB");
    case Anime4KMode::modeC: return QStringLiteral("modeC");
    case Anime4KMode::modeAA: return QStringLiteral("modeAA");
    case Anime4KMode::modeBB: return QStringLiteral("modeBB");
    case Anime4KMode::modeCA: return QStringLiteral("modeCA");
  }
  return {};
}

QString anime4kModeDisplayName(Anime4KMode mode) {
  switch (mode) {
    case Anime4KMode::modeA: return QStringLiteral("A");
    case Anime4KMode::modeB: return QStringLiteral("B");
    case Anime4KMode::modeC: return QStringLiteral("C");
    case Anime4KMode::modeAA: return QStringLiteral("A+A");
    case Anime4KMode::modeBB: return QStringLiteral("B+B");
    case Anime4KMode::modeCA: return QStringLiteral("C+A");
  }
  return {};
}

const ShaderPreset& ShaderPreset::off() {
  static const ShaderPreset preset{kOffId, QStringLiteral("Off"), ShaderPresetType::none, {}, {}};
  return preset;
}

ShaderPreset ShaderPreset::anime4kPreset(Anime4KQuality quality, Anime4KMode mode) {
  // For hq and modeAA the id is "anime4k_hq_modeAA" and the name "Anime4K HQ A+A". The id uses the
  // value name of the mode, the title its display name.
  return {QStringLiteral("anime4k_") + anime4kQualityName(quality) + '_' + anime4kModeName(mode),
          QStringLiteral("Anime4K ") + (quality == Anime4KQuality::hq ? QStringLiteral("HQ") : QStringLiteral("Fast")) +
              ' ' + anime4kModeDisplayName(mode),
          ShaderPresetType::anime4k, Anime4KConfig{quality, mode}, {}};
}

const QList<ShaderPreset>& ShaderPreset::allPresets() {
  // The lambda runs on the first call, and the reference stays valid until static objects are
  // destroyed at exit.
  static const QList<ShaderPreset> presets = [] {
    QList<ShaderPreset> all{off(), {QStringLiteral("nvscaler"), QStringLiteral("NVScaler"), ShaderPresetType::nvscaler,
                                    {}, NVScalerConfig{true}}};
    // The loop order is the list order: after Off and NVScaler, index 2 is fast modeA and index 8
    // is hq modeA.
    for (Anime4KQuality quality : {Anime4KQuality::fast, Anime4KQuality::hq})
      for (Anime4KMode mode : {Anime4KMode::modeA, Anime4KMode::modeB, Anime4KMode::modeC, Anime4KMode::modeAA,
                               Anime4KMode::modeBB, Anime4KMode::modeCA})
        all.append(anime4kPreset(quality, mode));
    return all;
  }();
  return presets;
}

std::optional<ShaderPreset> ShaderPreset::fromId(const QString& id) {
  // The comparison is exact and case-sensitive. An unknown or empty id gives nullopt, so the
  // caller has to choose its own fallback.
  for (const ShaderPreset& preset : allPresets())
    if (preset.id == id) return preset;
  return std::nullopt;
}

QString ShaderPreset::modeDisplayName() const {
  return anime4kConfig ? anime4kModeDisplayName(anime4kConfig->mode) : QString();
}

nlohmann::ordered_json ShaderPreset::toJson() const {
  nlohmann::ordered_json json{{"id", id.toStdString()}, {"name", name.toStdString()},
                              {"type", shaderPresetTypeName(type).toStdString()}};
  // A config key appears just for the preset that carries that config; Off writes id, name and
  // type alone.
  if (anime4kConfig)
    json["anime4kConfig"] = {{"quality", anime4kQualityName(anime4kConfig->quality).toStdString()},
                             {"mode", anime4kModeName(anime4kConfig->mode).toStdString()}};
  if (nvscalerConfig) json["nvscalerConfig"] = {{"autoHdrSkip", nvscalerConfig->autoHdrSkip}};
  return json;
}
