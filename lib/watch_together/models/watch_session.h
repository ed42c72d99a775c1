#pragma once
// The watch-together records the views and the engine share: who this peer is in the session,
// how far the connection got, and the members as the screen lists them. Immutable values.
#include <QString>
#include <chrono>
#include <optional>

enum class ControlMode { hostOnly, anyone };
enum class SessionRole { host, guest };
enum class SessionState { disconnected, connecting, connected, error };

// "ControlMode.hostOnly" and the like: the text form used in logs.
QString controlModeText(ControlMode mode);
QString sessionStateText(SessionState state);

struct WatchSession {
  QString sessionId;
  SessionRole role = SessionRole::guest;
  ControlMode controlMode = ControlMode::hostOnly;
  SessionState state = SessionState::connecting;
  std::optional<QString> errorMessage;
  std::optional<QString> mediaRatingKey;
  std::optional<QString> mediaServerId;
  std::optional<QString> mediaTitle;
  std::optional<QString> hostPeerId;

  static WatchSession createAsHost(ControlMode controlMode, const QString& hostPeerId, const QString& sessionId);
  static WatchSession joinAsGuest(const QString& sessionId);

  // Given fields replace the current ones; sessionId and role never change.
  struct Changes {
    std::optional<ControlMode> controlMode = std::nullopt;
    std::optional<QString> errorMessage = std::nullopt;
    std::optional<QString> hostPeerId = std::nullopt;
    std::optional<QString> mediaRatingKey = std::nullopt;
    std::optional<QString> mediaServerId = std::nullopt;
    std::optional<QString> mediaTitle = std::nullopt;
    std::optional<SessionState> state = std::nullopt;
  };
  WatchSession copyWith(const Changes& changes) const;

  bool operator==(const WatchSession&) const = default;
};

struct Participant {
  QString peerId;
  QString displayName;
  bool isHost = false;
  std::chrono::milliseconds lastKnownPosition{0};
  bool isBuffering = false;

  Participant copyWith(std::optional<bool> isBuffering, std::optional<std::chrono::milliseconds> lastKnownPosition = {}) const;

  // Members are the same member when their peer ids match.
  bool operator==(const Participant& other) const { return peerId == other.peerId; }
};
