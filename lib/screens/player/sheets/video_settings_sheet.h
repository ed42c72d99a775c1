#pragma once
// The playback settings sheet: one menu and seven pages (speed, sleep timer, audio and
// subtitle delay, subtitle position, audio output, shaders) inside one sheet. Every choice
// acts on the running playback at once and is stored as the user's setting at once; nothing
// happens when the sheet closes. A switch changes only after its setting was stored, so a
// failed store leaves it (and the player) as it was.
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "mpv/player.h"
class SettingsService;
class ShaderProvider;
class ShaderService;
class SleepTimerService;
struct AudioDevice;

class VideoSettingsSheetController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VideoSettingsSheetModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(int audioSyncOffset READ audioSyncOffset WRITE setAudioSyncOffset NOTIFY changed)
  Q_PROPERTY(int subtitleSyncOffset READ subtitleSyncOffset WRITE setSubtitleSyncOffset NOTIFY changed)
  Q_PROPERTY(bool canControl MEMBER canControl_ NOTIFY changed)
  // The running playback's ShaderService, or null (no shader row then).
  Q_PROPERTY(QObject* shaderService READ shaderServiceObject WRITE setShaderService NOTIFY changed)
  Q_PROPERTY(bool ambientLightingEnabled MEMBER ambientLightingEnabled_ NOTIFY changed)
  Q_PROPERTY(bool hasAmbientLightingToggle MEMBER hasAmbientLightingToggle_ NOTIFY changed)

  // "menu", "speed", "sleep", "audioSync", "subtitleSync", "subtitlePosition", "audioDevice", "shader".
  Q_PROPERTY(QString currentView READ currentView NOTIFY viewChanged)
  Q_PROPERTY(QString title READ title NOTIFY viewChanged)
  Q_PROPERTY(int icon READ icon NOTIFY viewChanged)
  Q_PROPERTY(bool headerHighlighted READ headerHighlighted NOTIFY changed)

  // Menu values.
  Q_PROPERTY(bool showSpeedRow READ canControl NOTIFY changed)
  Q_PROPERTY(bool showAudioOutputRow READ showAudioOutputRow CONSTANT)
  Q_PROPERTY(bool showShaderRow READ hasShaderService NOTIFY changed)
  Q_PROPERTY(QString speedText READ speedText NOTIFY changed)
  Q_PROPERTY(QString sleepText READ sleepText NOTIFY changed)
  Q_PROPERTY(bool sleepActive READ sleepActive NOTIFY changed)
  Q_PROPERTY(QString audioSyncText READ audioSyncText NOTIFY changed)
  Q_PROPERTY(QString subtitleSyncText READ subtitleSyncText NOTIFY changed)
  Q_PROPERTY(int subtitlePosition READ subtitlePosition NOTIFY changed)
  Q_PROPERTY(QString subtitlePositionText READ subtitlePositionText NOTIFY changed)
  Q_PROPERTY(bool enableHDR READ enableHDR NOTIFY changed)
  Q_PROPERTY(bool autoPlayNextEpisode READ autoPlayNextEpisode NOTIFY changed)
  Q_PROPERTY(bool audioNormalization READ audioNormalization NOTIFY changed)
  Q_PROPERTY(bool showPerformanceOverlay READ showPerformanceOverlay NOTIFY changed)
  Q_PROPERTY(QString audioDeviceText READ audioDeviceText NOTIFY changed)
  Q_PROPERTY(QString shaderName READ shaderName NOTIFY changed)
  Q_PROPERTY(bool shaderActive READ shaderActive NOTIFY changed)

  // Page contents.
  // {value, label, selected}
  Q_PROPERTY(QVariantList speedOptions READ speedOptions NOTIFY changed)
  // {heading, devices: [{name, label, selected}]}; one group without heading when flat.
  Q_PROPERTY(QVariantList audioDeviceGroups READ audioDeviceGroups NOTIFY changed)
  // {id, name, subtitle, selected}
  Q_PROPERTY(QVariantList shaderPresets READ shaderPresets NOTIFY changed)

 public:
  explicit VideoSettingsSheetController(QObject* parent = nullptr);
  ~VideoSettingsSheetController() override;

  // Tests use their own sleep timer and shader holder.
  void setSleepTimerService(SleepTimerService* service);
  void setShaderProvider(ShaderProvider* provider) { shaderProvider_ = provider; }

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  int audioSyncOffset() const { return audioSyncOffset_; }
  void setAudioSyncOffset(int offset);
  int subtitleSyncOffset() const { return subtitleSyncOffset_; }
  void setSubtitleSyncOffset(int offset);
  bool canControl() const { return canControl_; }
  QObject* shaderServiceObject() const;
  void setShaderService(QObject* service);
  bool hasShaderService() const;

  QString currentView() const { return currentView_; }
  QString title() const;
  int icon() const;
  bool headerHighlighted() const;
  bool showAudioOutputRow() const;
  QString speedText() const;
  QString sleepText() const;
  bool sleepActive() const;
  QString audioSyncText() const;
  QString subtitleSyncText() const;
  int subtitlePosition() const { return subtitlePosition_; }
  QString subtitlePositionText() const { return formatSubtitlePosition(subtitlePosition_); }
  bool enableHDR() const { return enableHDR_; }
  bool autoPlayNextEpisode() const { return autoPlayNextEpisode_; }
  bool audioNormalization() const { return audioNormalization_; }
  bool showPerformanceOverlay() const { return showPerformanceOverlay_; }
  QString audioDeviceText() const;
  QString shaderName() const;
  bool shaderActive() const;
  QVariantList speedOptions() const;
  QVariantList audioDeviceGroups() const;
  QVariantList shaderPresets() const;

  Q_INVOKABLE void navigateTo(const QString& view);
  Q_INVOKABLE void navigateBack();
  Q_INVOKABLE void toggleHDR();
  Q_INVOKABLE void toggleAutoPlayNextEpisode();
  Q_INVOKABLE void toggleAudioNormalization();
  Q_INVOKABLE void togglePerformanceOverlay();
  Q_INVOKABLE void chooseSpeed(double speed);
  Q_INVOKABLE void setSubtitlePositionValue(double value);
  Q_INVOKABLE void resetSubtitlePosition();
  Q_INVOKABLE void chooseAudioDevice(const QString& name);
  Q_INVOKABLE void chooseShader(const QString& id);
  // A delay page applied an offset: store it and show it.
  Q_INVOKABLE void storeAudioSyncOffset(int offsetMs);
  Q_INVOKABLE void storeSubtitleSyncOffset(int offsetMs);
  // The sheet has closed: late results are dropped from now on.
  Q_INVOKABLE void markClosed() { open_ = false; }
  // The sheet opens (again): on the menu, with the stored settings read afresh.
  Q_INVOKABLE void markOpened();

  // Awaitable forms of the actions above (the invokables start these without waiting).
  QCoro::Task<> loadSettings();
  QCoro::Task<> toggleHDRAsync();
  QCoro::Task<> toggleAutoPlayNextEpisodeAsync();
  QCoro::Task<> toggleAudioNormalizationAsync();
  QCoro::Task<> togglePerformanceOverlayAsync();
  QCoro::Task<> chooseSpeedAsync(double speed);
  QCoro::Task<> setSubtitlePositionAsync(int position);
  QCoro::Task<> chooseShaderAsync(QString id);
  QCoro::Task<> storeSyncOffsetAsync(bool audio, int offsetMs);

  static QString formatSpeed(double rate);
  static QString formatSubtitlePosition(int position);
  static QString formatBackend(const QString& backend);
  // The devices grouped by backend when two share a description, else one flat group.
  static QVariantList groupAudioDevices(const QList<AudioDevice>& devices, const QString& currentName);

 signals:
  void playerChanged();
  void changed();
  void viewChanged();
  // Close the whole sheet.
  void closeRequested();
  // A shader preset was applied (the screen rebuilds).
  void shaderChanged();
  // The ambient lighting row: run the screen's toggle (the view closes the sheet then).
  void ambientLightingToggleRequested();

 private:
  ShaderProvider* shaderProvider() const;

  QPointer<Player> player_;
  QPointer<ShaderService> shaderService_;
  ShaderProvider* shaderProvider_ = nullptr;
  SleepTimerService* sleepTimer_ = nullptr;
  QString currentView_ = QStringLiteral("menu");
  int audioSyncOffset_ = 0;
  int subtitleSyncOffset_ = 0;
  bool canControl_ = true;
  bool ambientLightingEnabled_ = false;
  bool hasAmbientLightingToggle_ = false;
  bool enableHDR_ = true;
  bool showPerformanceOverlay_ = false;
  bool autoPlayNextEpisode_ = true;
  bool audioNormalization_ = false;
  int subtitlePosition_ = 100;
  bool open_ = true;
};
