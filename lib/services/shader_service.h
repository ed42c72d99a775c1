#pragma once
// Installs a shader preset's files in one open player's shader chain, in order, and keeps
// the ambient-lighting shader last. NVScaler skips HDR video; the check waits until the
// player knows the video's parameters (after the file is loaded).
#include "models/shader_preset.h"
#include "services/shader_asset_loader.h"

#include <QObject>
#include <QPointer>
#include <optional>

#include <QCoro/QCoroTask>

class Player;
class AmbientLightingService;

// HDR when the colour matrix or primaries name BT.2020, or the transfer is PQ or HLG.
bool isHdrVideoParams(const QString& colormatrix, const QString& primaries, const QString& gamma);

class ShaderService : public QObject {
  Q_OBJECT

 public:
  ShaderService(Player* player, AmbientLightingService* ambientLighting, ShaderAssetLoader loader = ShaderAssetLoader(),
                QObject* parent = nullptr);

  static bool isSupported() { return true; }
  const ShaderPreset& currentPreset() const { return currentPreset_; }

  // Never fails; whatever was installed before a failure stays.
  QCoro::Task<> applyPreset(ShaderPreset preset);

 private:
  QCoro::Task<> clearShaders();
  QCoro::Task<> reappendAmbient();
  // Whether the loaded video is HDR; waits for the video's parameters when the file is not
  // loaded yet. Not HDR on any failure.
  QCoro::Task<bool> isHdrContent();
  QCoro::Task<std::optional<QString>> videoParam(const QString& name);

  QPointer<Player> player_;
  QPointer<AmbientLightingService> ambientLighting_;
  ShaderAssetLoader loader_;
  ShaderPreset currentPreset_ = ShaderPreset::off();
};
