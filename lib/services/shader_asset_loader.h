#pragma once
// The shader files of a preset, on disk: each packaged file is copied once into the shader
// folder (the temporary folder's "shaders") and reused from there; an existing copy is
// never rewritten. A file that cannot be provided is left out of the chain.
#include "models/shader_preset.h"

#include <QString>
#include <QStringList>
#include <optional>

class ShaderAssetLoader {
 public:
  static inline const QString kPackagedRoot = QStringLiteral(":/orbel/shaders");

  // Paths inside the packaged folder.
  static inline const QString kClamp = QStringLiteral("anime4k/Anime4K_Clamp_Highlights.glsl");
  static inline const QString kRestoreM = QStringLiteral("anime4k/Anime4K_Restore_CNN_M.glsl");
  static inline const QString kRestoreVL = QStringLiteral("anime4k/Anime4K_Restore_CNN_VL.glsl");
  static inline const QString kUpscaleM = QStringLiteral("anime4k/Anime4K_Upscale_CNN_x2_M.glsl");
  static inline const QString kUpscaleVL = QStringLiteral("anime4k/Anime4K_Upscale_CNN_x2_VL.glsl");
  static inline const QString kDownscale = QStringLiteral("anime4k/Anime4K_AutoDownscalePre_x2.glsl");
  static inline const QString kNVScaler = QStringLiteral("nvscaler/NVScaler.glsl");

  // The folder every generated or copied shader goes to: the temporary folder's "shaders".
  static QString defaultShaderDirectory();

  // `packagedRoot` holds the shipped files, `shaderDirectory` receives the copies.
  explicit ShaderAssetLoader(QString packagedRoot = kPackagedRoot, QString shaderDirectory = defaultShaderDirectory());

  // The packaged paths of a preset's chain, in order, before any is provided.
  static QStringList assetPathsForPreset(const ShaderPreset& preset);
  // Absolute paths of the files provided, in chain order; possibly empty.
  QStringList getShadersForPreset(const ShaderPreset& preset);

 private:
  std::optional<QString> extractShader(const QString& path);

  QString packagedRoot_;
  QString shaderDirectory_;
};
