#pragma once
// The active picture-shader preset: the saved one (global_shader_preset) and the one in use.
// Starts with Off as both and reads the saved id at once.
#include "models/shader_preset.h"

#include <QObject>
#include <QCoro/QCoroTask>

class ShaderProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString currentPresetId READ currentPresetId NOTIFY changed)

 public:
  explicit ShaderProvider(QObject* parent = nullptr);

  const ShaderPreset& savedPreset() const { return savedPreset_; }
  const ShaderPreset& currentPreset() const { return currentPreset_; }
  QString currentPresetId() const { return currentPreset_.id; }

 signals:
  void changed();

 private:
  QCoro::Task<> loadSavedPreset();

  ShaderPreset savedPreset_ = ShaderPreset::off();
  ShaderPreset currentPreset_ = ShaderPreset::off();
};
