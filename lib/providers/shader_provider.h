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
  // True once the saved preset was read (it notifies then).
  bool isLoaded() const { return loaded_; }

  // The user chose `preset`: in use and saved as global_shader_preset. A choice made before
  // the saved one was read wins over it.
  QCoro::Task<> setPreset(ShaderPreset preset);
  // The open player now runs `preset` (nothing saved).
  void setCurrentPreset(const ShaderPreset& preset);

 signals:
  void changed();

 private:
  QCoro::Task<> loadSavedPreset();

  ShaderPreset savedPreset_ = ShaderPreset::off();
  ShaderPreset currentPreset_ = ShaderPreset::off();
  bool loaded_ = false;
  bool chosen_ = false;
};
