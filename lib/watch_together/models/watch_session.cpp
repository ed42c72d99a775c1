/*
 * Makes the starting records for a host and a guest, and derives changed copies of sessions and
 * participants. A session starts as connecting, and later states come from copyWith, which leaves
 * the original untouched.
 */
#include "watch_together/models/watch_session.h"

QString controlModeText(ControlMode mode) {
  return mode == ControlMode::anyone ? QStringLiteral("ControlMode.anyone") : QStringLiteral("ControlMode.hostOnly");
}

QString sessionStateText(SessionState state) {
  switch (state) {
    case SessionState::disconnected: return QStringLiteral("SessionState.disconnected");
    case SessionState::connecting: return QStringLiteral("SessionState.connecting");
    case SessionState::connected: return QStringLiteral("SessionState.connected");
    case SessionState::error: return QStringLiteral("SessionState.error");
  }
  // Reached only by a value outside the enum, which gives an empty text.
  return {};
}

WatchSession WatchSession::createAsHost(ControlMode controlMode, const QString& hostPeerId, const QString& sessionId) {
  WatchSession s;
  s.sessionId = sessionId;
  s.role = SessionRole::host;
  s.controlMode = controlMode;
  s.state = SessionState::connecting;
  s.hostPeerId = hostPeerId;
  return s;
}

WatchSession WatchSession::joinAsGuest(const QString& sessionId) {
  WatchSession s;
  s.sessionId = sessionId;
  s.role = SessionRole::guest;
  // A guest starts with the stricter mode and no host id; copyWith can fill in both later.
  s.controlMode = ControlMode::hostOnly;
  s.state = SessionState::connecting;
  return s;
}

// An absent change means keep, so an optional that is set cannot be emptied here: changing state
// to connected leaves an earlier errorMessage in place.
WatchSession WatchSession::copyWith(const Changes& c) const {
  WatchSession s = *this;
  if (c.controlMode) s.controlMode = *c.controlMode;
  if (c.errorMessage) s.errorMessage = c.errorMessage;
  if (c.hostPeerId) s.hostPeerId = c.hostPeerId;
  if (c.mediaRatingKey) s.mediaRatingKey = c.mediaRatingKey;
  if (c.mediaServerId) s.mediaServerId = c.mediaServerId;
  if (c.mediaTitle) s.mediaTitle = c.mediaTitle;
  if (c.state) s.state = *c.state;
  return s;
}

// The peer id is kept, so the copy still compares equal to its original.
Participant Participant::copyWith(std::optional<bool> buffering, std::optional<std::chrono::milliseconds> position) const {
  Participant p = *this;
  if (buffering) p.isBuffering = *buffering;
  if (position) p.lastKnownPosition = *position;
  return p;
}
