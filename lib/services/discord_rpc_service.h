#pragma once
// Presence on the Discord desktop client: while the user allows it (enable_discord_rpc) and
// the build carries a client id (a deployment setting), Discord shows what is being watched:
// title, episode line or studio, a progress bar and the poster. The poster is copied from the
// media server to the presence-artwork upload endpoint (https only) and its public address is
// kept for an hour, per server and path. A lost or missing Discord is tried again every 30 s.
#include "models/plex_metadata.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <sys/types.h>

#include <qcoro/qcorotask.h>

class Clock;
class ClockTimer;
class DiscordIpcClient;
class PlexClient;

struct DiscordPresenceConfig {
  QString clientId;        // empty: presence stays off
  QString uploadEndpoint;  // base address of the artwork upload; empty or not https: no poster
  QString runtimeDir;      // where Discord's sockets are
  uid_t ownerUid = 0;      // the user Discord's socket must belong to
  Clock* clock = nullptr;

  // The build's settings, $XDG_RUNTIME_DIR and this process's user.
  static DiscordPresenceConfig fromDeployment();
};

class DiscordRPCService : public QObject {
  Q_OBJECT
 public:
  static DiscordRPCService& instance();
  static QString clientId() { return QStringLiteral(ORBEL_DISCORD_CLIENT_ID); }

  explicit DiscordRPCService(DiscordPresenceConfig config, QObject* parent = nullptr);
  ~DiscordRPCService() override;

  // Once per run: reads the setting and connects when it is on.
  QCoro::Task<> initialize();
  // Called by the settings screen after it stored the setting.
  QCoro::Task<> setEnabled(bool enabled);

  void startPlayback(const PlexMetadata& metadata, PlexClient* client);
  void pausePlayback();
  void resumePlayback();
  void updatePosition(std::chrono::milliseconds position);
  void updatePlaybackSpeed(double speed);
  void stopPlayback();
  QCoro::Task<> clearPresence();

  bool isInitialized() const { return initialized_; }
  bool isEnabled() const { return enabled_; }
  bool isConnected() const { return connected_; }
  std::optional<QString> uploadedPoster() const { return uploadedPoster_; }

  // The activity for an item: details, state, timestamps and poster as Discord shows them.
  // `startMs` is none while paused; times are wall-clock milliseconds.
  static nlohmann::json buildActivity(const PlexMetadata& item, std::optional<qint64> startMs, qint64 nowMs,
                                      std::optional<qint64> durationMs, qint64 positionMs, double speed,
                                      const std::optional<QString>& poster);
  // Whether an upload answer may be shown as the poster: an https address of bounded length.
  static bool isAcceptablePosterUrl(const QString& answer);
  static constexpr int kMaxPosterUrlLength = 512;
  static void clearUploadCache();

 signals:
  void connectedChanged(bool connected);

 private:
  struct CachedUrl {
    QString url;
    qint64 expiresMs = 0;
  };

  QCoro::Task<> connectClient();
  void releaseClient();
  void scheduleReconnect();
  void disconnectClient();
  void onReady();
  void onDisconnected();
  QCoro::Task<> updatePresence();
  QCoro::Task<> uploadThumbnailAndUpdatePresence();
  QCoro::Task<std::optional<QString>> uploadThumbnail();
  bool isPlaying() const { return startMs_.has_value(); }
  qint64 nowMs() const;

  static QHash<QString, CachedUrl>& uploadCache();

  DiscordPresenceConfig config_;
  Clock* clock_;
  QNetworkAccessManager network_;
  std::unique_ptr<DiscordIpcClient> client_;
  bool connected_ = false;
  bool enabled_ = false;
  bool initialized_ = false;
  std::optional<PlexMetadata> item_;
  QPointer<PlexClient> serverClient_;
  std::optional<QString> uploadedPoster_;
  std::optional<qint64> startMs_;
  std::optional<qint64> durationMs_;
  qint64 positionMs_ = 0;
  double speed_ = 1.0;
  std::unique_ptr<ClockTimer> reconnectTimer_;
  std::unique_ptr<ClockTimer> readyDelay_;
  std::optional<qint64> lastJumpRefreshMs_;
};
