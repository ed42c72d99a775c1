#pragma once
// The row of secondary player buttons: settings, audio tracks, subtitles, chapters, media
// versions, picture fit, orientation lock (touch), always on top (when offered) and full
// screen. Which buttons exist follows the player's tracks (without "auto" and "no") and the
// inputs; each present button gets the next position, which the arrow keys walk.
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include "mpv/player.h"
class ShaderService;
class SleepTimerService;

class TrackChapterControlsController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrackChapterControlsModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(int chapterCount MEMBER chapterCount_ NOTIFY inputsChanged)
  Q_PROPERTY(int versionCount MEMBER versionCount_ NOTIFY inputsChanged)
  Q_PROPERTY(int boxFitMode MEMBER boxFitMode_ NOTIFY inputsChanged)
  Q_PROPERTY(bool hasFitControl MEMBER hasFitControl_ NOTIFY inputsChanged)
  Q_PROPERTY(bool hasAlwaysOnTopControl MEMBER hasAlwaysOnTopControl_ NOTIFY inputsChanged)
  Q_PROPERTY(bool isRotationLocked MEMBER isRotationLocked_ NOTIFY inputsChanged)
  Q_PROPERTY(bool isFullscreen MEMBER isFullscreen_ NOTIFY inputsChanged)
  Q_PROPERTY(bool isAlwaysOnTop MEMBER isAlwaysOnTop_ NOTIFY inputsChanged)
  Q_PROPERTY(int audioSyncOffset MEMBER audioSyncOffset_ NOTIFY inputsChanged)
  Q_PROPERTY(int subtitleSyncOffset MEMBER subtitleSyncOffset_ NOTIFY inputsChanged)
  Q_PROPERTY(QObject* shaderService READ shaderServiceObject WRITE setShaderService NOTIFY inputsChanged)
  // {kind, icon, tooltip, label, active}; kinds "settings", "audio", "subtitles", "chapters",
  // "versions", "fit", "rotation", "alwaysOnTop", "fullscreen".
  Q_PROPERTY(QVariantList buttons READ buttons NOTIFY buttonsChanged)
  Q_PROPERTY(bool settingsActive READ settingsActive NOTIFY buttonsChanged)

 public:
  explicit TrackChapterControlsController(QObject* parent = nullptr);
  void setSleepTimerService(SleepTimerService* service);

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  QObject* shaderServiceObject() const;
  void setShaderService(QObject* service);
  QVariantList buttons() const;
  bool settingsActive() const;

  // Where an arrow key goes from `position` of `count` buttons: the new position, -2 for the
  // volume control (arrow-left on the first), -1 to stay (the key is still consumed), or
  // -3 when the key is not an arrow left or right (passed on).
  Q_INVOKABLE static int keyTarget(int key, int position, int count, bool hasVolumeTarget);

 signals:
  void playerChanged();
  void inputsChanged();
  void buttonsChanged();

 private:
  QPointer<Player> player_;
  QPointer<ShaderService> shaderService_;
  SleepTimerService* sleepTimer_ = nullptr;
  int chapterCount_ = 0;
  int versionCount_ = 0;
  int boxFitMode_ = 0;
  bool hasFitControl_ = false;
  bool hasAlwaysOnTopControl_ = false;
  bool isRotationLocked_ = false;
  bool isFullscreen_ = false;
  bool isAlwaysOnTop_ = false;
  int audioSyncOffset_ = 0;
  int subtitleSyncOffset_ = 0;
};
