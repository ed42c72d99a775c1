#pragma once
// One message between watch-together peers and its JSON text, the one format of watch
// together that crosses machines: short keys in a fixed order, absent fields left out.
#include "watch_together/models/watch_session.h"

#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

class Clock;

enum class SyncMessageType {
  play, pause, seek, buffering, positionSync, rate, join, leave, sessionConfig,
  ping, pong, mediaSwitch, hostExitedPlayer, playerReady
};

// "SyncMessageType.seek": the text form used in logs.
QString syncMessageTypeText(SyncMessageType type);
// The name sent in "t" ("seek").
QString syncMessageTypeName(SyncMessageType type);

// A message text that does not read as a sync message.
class SyncMessageFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SyncMessage {
  SyncMessageType type = SyncMessageType::ping;
  qint64 timestamp = 0;
  std::optional<qint64> positionMs;
  std::optional<bool> bufferingState;
  std::optional<double> rate;
  std::optional<QString> peerId;
  std::optional<QString> displayName;
  std::optional<bool> isHost;
  std::optional<ControlMode> controlMode;
  std::optional<qint64> pingTimestamp;
  std::optional<QString> ratingKey;
  std::optional<QString> serverId;
  std::optional<QString> mediaTitle;
  std::optional<bool> isPlaying;

  using Ms = std::chrono::milliseconds;

  // One constructor per type; each stamps the clock's time and the sender's peer id. Null
  // clock: Clock::current().
  static SyncMessage play(Ms position, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage pause(const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage seek(Ms position, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage rateChange(double rate, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage buffering(bool isBuffering, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage playerReady(bool isReady, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage positionSync(Ms position, bool isPlaying, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage sessionConfig(ControlMode mode, Ms position, bool isPlaying, double rate, const QString& peerId,
                                   const Clock* clock = nullptr);
  static SyncMessage join(const QString& displayName, bool isHost, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage leave(const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage ping(const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage pong(qint64 pingTimestamp, const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage mediaSwitch(const QString& title, const QString& ratingKey, const QString& serverId,
                                 const QString& peerId, const Clock* clock = nullptr);
  static SyncMessage hostExitedPlayer(const QString& peerId, const Clock* clock = nullptr);

  std::optional<Ms> position() const;

  QString toJson() const;
  // Throws SyncMessageFormatError; never gives a partial message.
  static SyncMessage fromJson(const QString& text);
  QString toString() const;

  bool operator==(const SyncMessage&) const = default;
};

Q_DECLARE_METATYPE(SyncMessage)
