#pragma once
// The part of the player that commands: every operation becomes a call on the native
// player's method channel. The native player is made by the first operation that needs it
// ("initialize", the subtitle font, the thirteen observations).
#include "mpv/player_base.h"

#include <QVariant>
#include <memory>
#include <optional>

namespace engine {
class MethodChannel;
}

class PlayerNative : public PlayerBase {
  Q_OBJECT
 public:
  PlayerNative(engine::BinaryMessenger* messenger, Clock* clock);
  ~PlayerNative() override;

  // Which player this is, counted per process; a dispose never ends the native player of a
  // newer one.
  quint64 generation() const { return generation_; }

  QCoro::Task<> setProperty(QString name, QString value) override;
  QCoro::Task<std::optional<QString>> getProperty(QString name) override;
  QCoro::Task<> command(QStringList args) override;
  QCoro::Task<> observeProperty(QString name, QString format) override;
  QCoro::Task<> open(Media media, bool play = true) override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seek(PlayerDuration position) override;
  QCoro::Task<> setRate(double rate) override;
  QCoro::Task<> setVolume(double volume) override;
  QCoro::Task<> selectAudioTrack(AudioTrack track) override;
  QCoro::Task<> selectSubtitleTrack(SubtitleTrack track) override;
  QCoro::Task<> addSubtitleTrack(QString uri, std::optional<QString> title = std::nullopt,
                                 std::optional<QString> language = std::nullopt) override;
  QCoro::Task<> setAudioDevice(AudioDevice device) override;
  QCoro::Task<bool> setVisible() override;
  void setVideoRect(int left, int top, int right, int bottom, double devicePixelRatio) override;
  QCoro::Task<bool> requestAudioFocus() override;
  QCoro::Task<> updateFrame() override;
  QCoro::Task<> dispose() override;

  // Where the subtitle font is looked for; tests point it elsewhere.
  void setSubtitleFontSource(QString tempDir, QString assetPath);

 signals:
  // A start under way ended, well or not.
  void initializationSettled();

 private:
  // Sends one call; the success value, or PlayerPlatformError. PlayerDisposedError when the
  // player went away while waiting.
  QCoro::Task<QVariant> invoke(QString method, QVariant arguments = {});
  QCoro::Task<> ensureInitialized();
  QCoro::Task<> configureSubtitleFonts();
  QCoro::Task<> setHttpHeaders(QList<std::pair<QString, QString>> headers);

  std::unique_ptr<engine::MethodChannel> methods_;
  quint64 generation_;
  bool initialized_ = false;
  // The view's last rectangle: one sent before "initialize" places nothing (the native side then
  // puts the new picture at a default place), so it is sent again once the native side is up.
  std::optional<QVariantMap> videoRect_;
  // A start under way: calls that come meanwhile wait for it rather than starting again (each
  // start would set the fonts and observe every property once more).
  bool initializing_ = false;
  QString fontTempDir_;
  QString fontAsset_;
};
