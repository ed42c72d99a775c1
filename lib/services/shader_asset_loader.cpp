/*
 * Turns a preset into an ordered list of packaged shader paths, then into files on disk.
 * getShadersForPreset drives both steps: assetPathsForPreset picks the chain from type, mode and
 * quality, and extractShader provides each entry. No record of the copies is kept in memory; a
 * file's presence in the shader folder is what marks it as done.
 */
#include "services/shader_asset_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString ShaderAssetLoader::defaultShaderDirectory() {
  return QDir(QDir::tempPath()).filePath(QStringLiteral("shaders"));
}

ShaderAssetLoader::ShaderAssetLoader(QString packagedRoot, QString shaderDirectory)
    : packagedRoot_(std::move(packagedRoot)), shaderDirectory_(std::move(shaderDirectory)) {}

QStringList ShaderAssetLoader::assetPathsForPreset(const ShaderPreset& preset) {
  switch (preset.type) {
    case ShaderPresetType::none:
      return {};
    case ShaderPresetType::nvscaler:
      return {kNVScaler};
    case ShaderPresetType::anime4k:
      break;
  }
  if (!preset.anime4kConfig) return {};
  // Quality picks the variant for both stages: mode B with hq gives clamp, restore VL, upscale VL,
  // downscale, and with another quality the M files instead.
  const bool hq = preset.anime4kConfig->quality == Anime4KQuality::hq;
  const QString& r = hq ? kRestoreVL : kRestoreM;
  const QString& u = hq ? kUpscaleVL : kUpscaleM;
  const QString& d = kDownscale;
  switch (preset.anime4kConfig->mode) {
    case Anime4KMode::modeA: return {kClamp, r};
    case Anime4KMode::modeB: return {kClamp, r, u, d};
    case Anime4KMode::modeC: return {kClamp, u, d};
    // The restore pass runs twice, so its path is listed twice; the second lookup finds the copy
    // made by the first.
    case Anime4KMode::modeAA: return {kClamp, r, r};
    case Anime4KMode::modeBB: return {kClamp, r, r, u, d};
    case Anime4KMode::modeCA: return {kClamp, u, r, d};
  }
  return {};
}

QStringList ShaderAssetLoader::getShadersForPreset(const ShaderPreset& preset) {
  QStringList files;
  for (const QString& path : assetPathsForPreset(preset))
    if (const auto file = extractShader(path)) files << *file;
  return files;
}

std::optional<QString> ShaderAssetLoader::extractShader(const QString& path) {
  const QString target = QDir(shaderDirectory_).filePath(path);
  const QFileInfo info(target);
  if (info.exists()) return info.absoluteFilePath();
  // The packaged path carries a subfolder such as anime4k/, which must exist before QSaveFile can
  // create its temporary file beside the target.
  if (!QDir().mkpath(info.absolutePath())) return std::nullopt;
  QFile source(packagedRoot_ + '/' + path);
  if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
  // Written whole or not at all, so a cut copy is never taken for the shader.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0 || !out.commit()) return std::nullopt;
  return info.absoluteFilePath();
}
