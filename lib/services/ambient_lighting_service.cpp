/*
 * Writes a generated mpv user shader to disk and switches it on and off together with the player's
 * aspect override. Enabling goes file, override, shader; disabling takes the shader out first and
 * then resets the override. The enabled flag flips only after both player calls have completed,
 * and aspect updates and re-appending do nothing while it is false. The player calls are
 * coroutines, so the service or the player may be gone when one resumes.
 */
#include "services/ambient_lighting_service.h"

#include "mpv/player.h"
#include "services/shader_asset_loader.h"
#include "utils/app_logger.h"

#include <QDir>
#include <QSaveFile>
#include <exception>

namespace {

// Builds the text of one shader pass: the directives mpv reads, then the `hook()` function around
// `body`. Empty `save` or `width` leaves its directive out, and `height` is written only along
// with `width`. A pass without a SAVE line replaces the picture itself, which is how the last pass
// puts its result on screen.
QString pass(const QString& desc, const QStringList& binds, const QString& save, const QString& width,
             const QString& height, const QString& body) {
  QString text = QStringLiteral("//!HOOK MAIN\n//!DESC ") + desc + '\n';
  for (const QString& bind : binds) text += QStringLiteral("//!BIND ") + bind + '\n';
  if (!save.isEmpty()) text += QStringLiteral("//!SAVE ") + save + '\n';
  if (!width.isEmpty()) text += QStringLiteral("//!WIDTH ") + width + QStringLiteral("\n//!HEIGHT ") + height + '\n';
  return text + QStringLiteral("\nvec4 hook() {\n") + body + QStringLiteral("}\n");
}

// Averages four diagonal samples around each pixel. `%1_pt` is the size of one texel of the input,
// so `offset` counts in texels: "2.0" samples two texels away in both directions. The output keeps
// the input's size.
QString blur(int number, const QString& input, const QString& output, const QString& offset) {
  const QString body = QStringLiteral(
                           "    vec2 d = vec2(%2) * %1_pt;\n"
                           "    vec4 sum = %1_tex(%1_pos + vec2(d.x, d.y));\n"
                           "    sum += %1_tex(%1_pos + vec2(d.x, -d.y));\n"
                           "    sum += %1_tex(%1_pos + vec2(-d.x, d.y));\n"
                           "    sum += %1_tex(%1_pos + vec2(-d.x, -d.y));\n"
                           "    return sum * 0.25;\n")
                           .arg(input, offset);
  return pass(QStringLiteral("Ambient Lighting Blur") + QString::number(number), {input}, output, input + ".w",
              input + ".h", body);
}

}  // namespace

QStringList shaderListCommand(const QString& action, const QString& path) {
  return {QStringLiteral("change-list"), QStringLiteral("glsl-shaders"), action, path};
}

AmbientLightingService::AmbientLightingService(Player* player, QString shaderDirectory, QObject* parent)
    : QObject(parent),
      player_(player),
      shaderDirectory_(shaderDirectory.isEmpty() ? ShaderAssetLoader::defaultShaderDirectory() : shaderDirectory) {}

QString AmbientLightingService::generateShader(double glowIntensity) {
  // `QString::number` ignores the locale, so the text has a decimal point, as GLSL needs: 0.5
  // becomes "0.50".
  const QString glow = QString::number(glowIntensity, 'f', 2);
  // The passes run in this order, each binding textures saved by earlier ones. A 1920x1080 picture
  // shrinks to 240x135 and then to about 30x17, which lets a few samples blur widely. The first
  // downscale maps 0..1 to 0.2..0.8, so the glow comes from the middle of the picture. In the
  // composite, a 16:9 video in a 21:9 view takes the else branch: s is about 0.76 and the offset
  // 0.12, so glow fills about 12 % of the width on each side. With equal aspects s is 1 and no
  // band remains.
  const QStringList passes = {
      pass("Ambient Lighting Save", {"HOOKED"}, "ORIGINAL", {}, {}, "    return HOOKED_tex(HOOKED_pos);\n"),
      pass("Ambient Lighting Downscale", {"ORIGINAL"}, "SMALL", "ORIGINAL.w 8 /", "ORIGINAL.h 8 /",
           "    return ORIGINAL_tex(ORIGINAL_pos * 0.6 + 0.2);\n"),
      blur(1, "SMALL", "BLUR8A", "2.0"),
      blur(2, "BLUR8A", "BLUR8B", "6.0"),
      blur(3, "BLUR8B", "BLUR8C", "12.0"),
      pass("Ambient Lighting Downscale2", {"BLUR8C"}, "TINY", "BLUR8C.w 8 /", "BLUR8C.h 8 /",
           "    return BLUR8C_tex(BLUR8C_pos);\n"),
      blur(4, "TINY", "GLOW1", "3.0"),
      blur(5, "GLOW1", "GLOW", "6.0"),
      pass("Ambient Lighting Composite", {"ORIGINAL", "GLOW"}, {}, {}, {},
           "    float videoAspect = input_size.x / input_size.y;\n"
           "    float outputAspect = target_size.x / target_size.y;\n"
           "    vec2 scale;\n"
           "    vec2 offset;\n"
           "    if (videoAspect > outputAspect) {\n"
           "        float s = outputAspect / videoAspect;\n"
           "        scale = vec2(1.0, s);\n"
           "        offset = vec2(0.0, (1.0 - s) * 0.5);\n"
           "    } else {\n"
           "        float s = videoAspect / outputAspect;\n"
           "        scale = vec2(s, 1.0);\n"
           "        offset = vec2((1.0 - s) * 0.5, 0.0);\n"
           "    }\n"
           "    vec2 pos = (ORIGINAL_pos - offset) / scale;\n"
           "    if (pos.x >= 0.0 && pos.x <= 1.0 && pos.y >= 0.0 && pos.y <= 1.0)\n"
           "        return ORIGINAL_tex(pos);\n"
           "    return GLOW_tex(ORIGINAL_pos) * " + glow + ";\n"),
  };
  return passes.join('\n');
}

QCoro::Task<> AmbientLightingService::enable(double outputAspect) {
  QPointer<AmbientLightingService> self(this);
  try {
    // The file is written once per service. The path is remembered only after a successful commit,
    // so a failed write leaves the mode off and the next call tries again.
    if (!shaderPath_) {
      if (!QDir().mkpath(shaderDirectory_)) co_return;
      const QString path = QDir(shaderDirectory_).absoluteFilePath(QStringLiteral("ambient_lighting.glsl"));
      // QSaveFile puts the file in place only on commit, so the player cannot load a half-written
      // shader.
      QSaveFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(generateShader().toUtf8()) < 0 || !file.commit()) co_return;
      shaderPath_ = path;
    }
    if (!player_) co_return;
    const QString path = *shaderPath_;
    // An override equal to the view's own aspect makes the video cover the whole view; otherwise
    // the bands would lie outside the area the shader draws on.
    co_await player_->setProperty(QStringLiteral("video-aspect-override"), playerDecimalText(outputAspect));
    // Both pointers are looked at again after the suspension, before any member is used.
    if (!self || !player_) co_return;
    co_await player_->command(shaderListCommand(QStringLiteral("append"), path));
    if (!self) co_return;
    enabled_ = true;
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("Ambient lighting could not be enabled"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> AmbientLightingService::disable() {
  if (!enabled_ || !player_) co_return;
  QPointer<AmbientLightingService> self(this);
  try {
    // Uses the same path that was appended, as the chain entry is removed by its path.
    if (shaderPath_)
      co_await player_->command(
          shaderListCommand(QStringLiteral("remove"), *shaderPath_));
    if (!self || !player_) co_return;
    co_await player_->setProperty(QStringLiteral("video-aspect-override"), QStringLiteral("no"));
    if (!self) co_return;
    // Cleared last: if either call throws, the flag stays true and a later disable tries again.
    enabled_ = false;
  } catch (const std::exception& e) {
    appLogger().d(QStringLiteral("Ambient lighting could not be disabled"), QString::fromUtf8(e.what()));
  }
}

void AmbientLightingService::updateOutputAspect(double outputAspect) {
  if (!enabled_ || !player_) return;
  // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
  // copies of its parameters while captures would die with the lambda object at the end of this
  // statement. Nothing awaits the result.
  [](QPointer<Player> player, QString value) -> QCoro::Task<> {
    try {
      if (player) co_await player->setProperty(QStringLiteral("video-aspect-override"), value);
    } catch (const std::exception&) {
      // The next resize sends again.
    }
  }(player_, playerDecimalText(outputAspect));
}

QCoro::Task<> AmbientLightingService::reappendShader() {
  // Only the shader chain is edited here; the aspect override is left as it stands. No member is
  // used after the call, so no guard on this object is needed.
  if (!enabled_ || !shaderPath_ || !player_) co_return;
  try {
    co_await player_->command(
        shaderListCommand(QStringLiteral("append"), *shaderPath_));
  } catch (const std::exception&) {
    // Swallowed: the preset's shaders stay.
  }
}
