#pragma once
// A picture-shader preset, stored by id in the settings (global_shader_preset).
#include <QList>
#include <QString>

struct ShaderPreset {
  QString id;
  QString name;

  static inline const QString kOffId = QStringLiteral("none");
  // The Off preset: no shader.
  static ShaderPreset off() { return {kOffId, QStringLiteral("Off")}; }
  bool isOff() const { return id == kOffId; }

  // Every preset the player offers, Off first.
  static QList<ShaderPreset> allPresets() { return {off()}; }

  bool operator==(const ShaderPreset&) const = default;
};
