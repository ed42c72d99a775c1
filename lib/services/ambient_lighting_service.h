#pragma once
// Ambient lighting: the player stretches the video over the whole view and one generated
// user shader draws the frame back at its own aspect in the middle, filling the bands with
// a blurred, dimmed copy of the picture. The shader stays last in the shader chain.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

class Player;

// The player command that edits the shader chain ("append", "remove", "clr"). Built
// outside co_await expressions: GCC 12 miscompiles braced lists there.
QStringList shaderListCommand(const QString& action, const QString& path);

class AmbientLightingService : public QObject {
  Q_OBJECT

 public:
  // `shaderDirectory` receives "ambient_lighting.glsl" (the temporary folder's "shaders").
  explicit AmbientLightingService(Player* player, QString shaderDirectory = QString(), QObject* parent = nullptr);

  static bool isSupported() { return true; }
  bool isEnabled() const { return enabled_; }
  std::optional<QString> shaderPath() const { return shaderPath_; }

  // `outputAspect`: the player view's width divided by its height. Never fails.
  QCoro::Task<> enable(double outputAspect);
  QCoro::Task<> disable();
  void updateOutputAspect(double outputAspect);
  // Appends the shader again after the chain was cleared.
  QCoro::Task<> reappendShader();

  // The shader's text; the glow intensity written with two decimals.
  static QString generateShader(double glowIntensity = 0.5);

 private:
  QPointer<Player> player_;
  QString shaderDirectory_;
  std::optional<QString> shaderPath_;
  bool enabled_ = false;
};
