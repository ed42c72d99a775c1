/*
 * Builds watch-together messages and turns them into JSON text and back. The factory functions
 * start from one helper that fills in type, time and sender, then set just the optional fields
 * their type uses. Writing emits the fields that are set; reading checks the kind of value under
 * each known key and gives up with SyncMessageFormatError at the first bad one. One name table
 * serves both directions, so a type is written and recognised by the same word. Whether a type
 * carries the fields it needs is not checked on reading, so receivers must test the optionals.
 */
#include "watch_together/models/sync_message.h"

#include "utils/clock.h"

#include <nlohmann/json.hpp>

namespace {
// Indexed by the numeric value of SyncMessageType, so the order must be that of the enum: seek is
// value 2 and finds "seek" at index 2. A type added or moved in just one of the two lists would
// send and read wrong names for the types after it.
constexpr const char* kTypeNames[] = {"play", "pause", "seek", "buffering", "positionSync", "rate", "join",
                                      "leave", "sessionConfig", "ping", "pong", "mediaSwitch",
                                      "hostExitedPlayer", "playerReady"};

// Starts a message with the three fields the factories have in common; the other optionals stay
// empty and so stay out of the JSON.
SyncMessage stamped(SyncMessageType type, const QString& peerId, const Clock* clock) {
  SyncMessage m;
  m.type = type;
  m.timestamp = (clock ? *clock : Clock::current()).nowMs();
  m.peerId = peerId;
  return m;
}

std::string utf8(const QString& s) { return s.toStdString(); }
QString text(const nlohmann::json& v) { return QString::fromStdString(v.get<std::string>()); }

// The bool branch has to come before the last one, or true would be printed as a number.
template <typename T>
QString orNull(const std::optional<T>& v) {
  if (!v) return QStringLiteral("null");
  if constexpr (std::is_same_v<T, QString>) return *v;
  else if constexpr (std::is_same_v<T, bool>) return *v ? QStringLiteral("true") : QStringLiteral("false");
  else return QString::number(*v);
}
}  // namespace

// The cast value is used as an index without a range check, so the type must be one of the named
// enum values.
QString syncMessageTypeName(SyncMessageType type) { return QString::fromLatin1(kTypeNames[int(type)]); }
QString syncMessageTypeText(SyncMessageType type) {
  return QStringLiteral("SyncMessageType.") + syncMessageTypeName(type);
}

SyncMessage SyncMessage::play(Ms position, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::play, peerId, clock);
  m.positionMs = position.count();
  return m;
}
SyncMessage SyncMessage::pause(const QString& peerId, const Clock* clock) {
  return stamped(SyncMessageType::pause, peerId, clock);
}
SyncMessage SyncMessage::seek(Ms position, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::seek, peerId, clock);
  m.positionMs = position.count();
  return m;
}
SyncMessage SyncMessage::rateChange(double rate, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::rate, peerId, clock);
  m.rate = rate;
  return m;
}
SyncMessage SyncMessage::buffering(bool isBuffering, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::buffering, peerId, clock);
  m.bufferingState = isBuffering;
  return m;
}
SyncMessage SyncMessage::playerReady(bool isReady, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::playerReady, peerId, clock);
  // Shares the field and the "buf" key with buffering, with another sense: here true means ready.
  // A receiver has to look at the type before it reads the flag.
  m.bufferingState = isReady;
  return m;
}
SyncMessage SyncMessage::positionSync(Ms position, bool isPlaying, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::positionSync, peerId, clock);
  m.positionMs = position.count();
  m.isPlaying = isPlaying;
  return m;
}
SyncMessage SyncMessage::sessionConfig(ControlMode mode, Ms position, bool isPlaying, double rate,
                                       const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::sessionConfig, peerId, clock);
  m.controlMode = mode;
  m.positionMs = position.count();
  m.rate = rate;
  // The playing state travels inverted in "buf", not in "pl" as positionSync sends it: a config
  // for a playing session has false here.
  m.bufferingState = !isPlaying;
  return m;
}
SyncMessage SyncMessage::join(const QString& displayName, bool isHost, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::join, peerId, clock);
  m.displayName = displayName;
  m.isHost = isHost;
  return m;
}
SyncMessage SyncMessage::leave(const QString& peerId, const Clock* clock) {
  return stamped(SyncMessageType::leave, peerId, clock);
}
SyncMessage SyncMessage::ping(const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::ping, peerId, clock);
  // The ping carries its own send time twice, as the stamp and in "ping".
  m.pingTimestamp = m.timestamp;
  return m;
}
SyncMessage SyncMessage::pong(qint64 pingTimestamp, const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::pong, peerId, clock);
  // The ping's time goes back unchanged while the timestamp is the answerer's, so the pinging side
  // can subtract the echoed value from its own clock without comparing two machines' clocks.
  m.pingTimestamp = pingTimestamp;
  return m;
}
SyncMessage SyncMessage::mediaSwitch(const QString& title, const QString& ratingKey, const QString& serverId,
                                     const QString& peerId, const Clock* clock) {
  auto m = stamped(SyncMessageType::mediaSwitch, peerId, clock);
  m.mediaTitle = title;
  m.ratingKey = ratingKey;
  m.serverId = serverId;
  return m;
}
SyncMessage SyncMessage::hostExitedPlayer(const QString& peerId, const Clock* clock) {
  return stamped(SyncMessageType::hostExitedPlayer, peerId, clock);
}

// Gives the raw count as a duration; an absent position stays apart from position zero.
std::optional<SyncMessage::Ms> SyncMessage::position() const {
  if (!positionMs) return std::nullopt;
  return Ms(*positionMs);
}

QString SyncMessage::toJson() const {
  // The ordered variant keeps keys in the order they are inserted; the plain json type would sort
  // them by name. The order of the lines below is therefore the order in the text.
  nlohmann::ordered_json j;
  j["t"] = kTypeNames[int(type)];
  j["ts"] = timestamp;
  // Tests whether the optional is set, not its value, so position 0 and false flags are still
  // sent. A seek to 5 seconds gives the keys t, ts, pos and pid, with pos 5000.
  if (positionMs) j["pos"] = *positionMs;
  if (bufferingState) j["buf"] = *bufferingState;
  if (rate) j["r"] = *rate;
  if (peerId) j["pid"] = utf8(*peerId);
  if (displayName) j["name"] = utf8(*displayName);
  if (isHost) j["host"] = *isHost;
  // Sent as the enum's number, 0 for hostOnly and 1 for anyone, so the order of ControlMode is
  // part of the format.
  if (controlMode) j["ctrl"] = int(*controlMode);
  if (pingTimestamp) j["ping"] = *pingTimestamp;
  if (ratingKey) j["rk"] = utf8(*ratingKey);
  if (serverId) j["sid"] = utf8(*serverId);
  if (mediaTitle) j["title"] = utf8(*mediaTitle);
  if (isPlaying) j["pl"] = *isPlaying;
  return QString::fromStdString(j.dump());
}

SyncMessage SyncMessage::fromJson(const QString& source) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(source.toStdString());
  } catch (const std::exception& e) {
    // Parser errors are turned into the one type callers are told to expect.
    throw SyncMessageFormatError(e.what());
  }
  if (!j.is_object()) throw SyncMessageFormatError("A sync message must be an object");
  // Throws on each call, so the code after a check runs only with a value of the right kind.
  const auto wrong = [](const char* key) { throw SyncMessageFormatError(std::string("Bad value for ") + key); };
  const auto t = j.find("t");
  if (t == j.end() || !t->is_string()) wrong("t");
  const std::string name = t->get<std::string>();
  std::optional<SyncMessageType> type;
  for (int i = 0; i < int(std::size(kTypeNames)); ++i)
    if (name == kTypeNames[i]) type = SyncMessageType(i);
  if (!type) throw SyncMessageFormatError("Unknown message type: " + name);
  const auto ts = j.find("ts");
  if (ts == j.end() || !ts->is_number_integer()) wrong("ts");

  SyncMessage m;
  m.type = *type;
  m.timestamp = ts->get<qint64>();
  // The three readers share one rule: a missing key leaves the field empty, while a key with the
  // wrong kind of value, null included, rejects the whole message. Unknown keys are ignored.
  const auto integer = [&](const char* key, std::optional<qint64>& out) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_number_integer()) wrong(key);
    out = it->get<qint64>();
  };
  const auto boolean = [&](const char* key, std::optional<bool>& out) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_boolean()) wrong(key);
    out = it->get<bool>();
  };
  const auto string = [&](const char* key, std::optional<QString>& out) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_string()) wrong(key);
    out = text(*it);
  };
  integer("pos", m.positionMs);
  integer("ping", m.pingTimestamp);
  boolean("buf", m.bufferingState);
  boolean("host", m.isHost);
  boolean("pl", m.isPlaying);
  string("pid", m.peerId);
  string("name", m.displayName);
  string("rk", m.ratingKey);
  string("sid", m.serverId);
  string("title", m.mediaTitle);
  if (const auto r = j.find("r"); r != j.end()) {
    // Whole numbers pass too, so a rate sent as 1 reads as 1.0.
    if (!r->is_number()) wrong("r");
    m.rate = r->get<double>();
  }
  if (const auto c = j.find("ctrl"); c != j.end()) {
    if (!c->is_number_integer()) wrong("ctrl");
    const auto index = c->get<qint64>();
    // Bounds the number before the cast, as 0 and 1 are the only values ControlMode names.
    if (index < 0 || index > 1) wrong("ctrl");
    m.controlMode = ControlMode(index);
  }
  return m;
}

QString SyncMessage::toString() const {
  return QStringLiteral("SyncMessage(type: %1, timestamp: %2, positionMs: %3, bufferingState: %4, rate: %5, peerId: %6)")
      .arg(syncMessageTypeText(type), QString::number(timestamp), orNull(positionMs), orNull(bufferingState),
           orNull(rate), orNull(peerId));
}
