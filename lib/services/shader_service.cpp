/*
 * Replaces the player's shader list as one sequence of awaited commands: decide on HDR, provide
 * the files, clear, append one by one, then put the ambient shader back. The object or its player
 * can be destroyed during any of these waits, so the coroutines hold guarded pointers and test
 * them again before touching members.
 */
#include "services/shader_service.h"

#include "mpv/player.h"
#include "services/ambient_lighting_service.h"
#include "utils/app_logger.h"

#include <QCoro/QCoroSignal>
#include <exception>

using namespace std::chrono_literals;

// Substring matches, so "bt.2020-ncl" counts as BT.2020, and that alone is enough whatever the
// transfer is. Empty strings match nothing and give false.
bool isHdrVideoParams(const QString& colormatrix, const QString& primaries, const QString& gamma) {
  if (colormatrix.contains(QLatin1String("bt.2020")) || primaries.contains(QLatin1String("bt.2020"))) return true;
  return gamma.contains(QLatin1String("pq")) || gamma.contains(QLatin1String("hlg"));
}

ShaderService::ShaderService(Player* player, AmbientLightingService* ambientLighting, ShaderAssetLoader loader,
                             QObject* parent)
    : QObject(parent), player_(player), ambientLighting_(ambientLighting), loader_(std::move(loader)) {}

QCoro::Task<> ShaderService::applyPreset(ShaderPreset preset) {
  QPointer<ShaderService> self(this);
  try {
    if (preset.type == ShaderPresetType::nvscaler && preset.nvscalerConfig && preset.nvscalerConfig->autoHdrSkip) {
      const bool hdr = co_await isHdrContent();
      if (!self) co_return;
      if (hdr) {
        co_await clearShaders();
        if (!self) co_return;
        co_await reappendAmbient();
        if (!self) co_return;
        // Nothing of the requested preset was installed, so the current one is recorded as off.
        currentPreset_ = ShaderPreset::off();
        co_return;
      }
    }
    // Files are provided before the clear, so the old chain stays in use while they are copied.
    const QStringList files = loader_.getShadersForPreset(preset);
    co_await clearShaders();
    if (!self) co_return;
    if (files.isEmpty()) {
      co_await reappendAmbient();
      if (self) currentPreset_ = preset;
      co_return;
    }
    for (const QString& file : files) {
      if (!player_) co_return;
      co_await player_->command(shaderListCommand(QStringLiteral("append"), file));
      if (!self) co_return;
    }
    currentPreset_ = preset;
    // Must follow the last append: each append goes to the end of the list, and the clear has
    // removed the ambient shader along with the rest.
    co_await reappendAmbient();
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("Shader preset not applied"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> ShaderService::clearShaders() {
  try {
    if (player_)
      co_await player_->command(shaderListCommand(QStringLiteral("clr"), QString()));
  } catch (const std::exception&) {
    // Swallowed: the appends that follow still run.
  }
}

QCoro::Task<> ShaderService::reappendAmbient() {
  if (ambientLighting_ && ambientLighting_->isEnabled()) co_await ambientLighting_->reappendShader();
}

// `name` is a reference and is not copied into the coroutine, so callers await the call in the
// same expression that creates the string.
QCoro::Task<std::optional<QString>> ShaderService::videoParam(const QString& name) {
  try {
    if (player_) co_return co_await player_->getProperty(QStringLiteral("video-params/") + name);
  } catch (const std::exception&) {
    // Not known (yet).
  }
  co_return std::nullopt;
}

QCoro::Task<bool> ShaderService::isHdrContent() {
  QPointer<ShaderService> self(this);
  // Before the file is loaded the player has no video parameters; asking then would take
  // HDR video for SDR. Wait for the first restart of playback, which follows the load.
  std::optional<QString> gamma = co_await videoParam(QStringLiteral("gamma"));
  if (!self || !player_) co_return false;
  if (!gamma || gamma->isEmpty()) {
    QPointer<Player> player = player_;
    // The result of the wait is not looked at: after 30 seconds without a restart the gamma is
    // simply asked for again, and values still unknown then count as not HDR.
    co_await qCoro(player.data(), &Player::playbackRestart, 30s);
    if (!self || !player_) co_return false;
    gamma = co_await videoParam(QStringLiteral("gamma"));
    if (!self) co_return false;
  }
  const auto colormatrix = co_await videoParam(QStringLiteral("colormatrix"));
  if (!self) co_return false;
  const auto primaries = co_await videoParam(QStringLiteral("primaries"));
  co_return isHdrVideoParams(colormatrix.value_or(QString()), primaries.value_or(QString()), gamma.value_or(QString()));
}
