/*
 * Turns messages of the player's event channel into state snapshots and signals. handleEvent
 * checks the shape of a message and routes it by type to handlePropertyChange or
 * handlePlayerEvent. Each handler copies the current state, changes the copy, stores it and then
 * emits, so a slot that calls state() already sees the new value. Once markDisposed has run,
 * incoming events are dropped.
 */
#include "mpv/player_base.h"

#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "utils/app_logger.h"
#include "utils/clock.h"

const QString PlayerBase::kEventChannel = QStringLiteral("vor.izuvaduzaza/mpv_player/events");

namespace {

// Limits the position signal, not the stored position.
constexpr qint64 kPositionThrottleMs = 250;


bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

// Exactly the flag `flag`: null or any other kind is neither.
bool isFlag(const QVariant& value, bool flag) {
  return value.metaType().id() == QMetaType::Bool && value.toBool() == flag;
}

// A value of the channel as text; nothing for null.
std::optional<QString> optionalText(const QVariant& value) {
  // Keeps null apart from an empty text, which selectTrack relies on.
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

}  // namespace

// A null messenger or clock selects the shared one; neither pointer is owned by the player.
PlayerBase::PlayerBase(engine::BinaryMessenger* messenger, Clock* clock)
    : messenger_(messenger ? messenger : &engine::BinaryMessenger::instance()),
      clock_(clock ? clock : &Clock::system()) {
  events_ = std::make_unique<engine::EventChannel>(kEventChannel, messenger_);
  connect(events_.get(), &engine::EventChannel::event, this, &PlayerBase::handleEvent);
  connect(events_.get(), &engine::EventChannel::errorEvent, this,
          [this](const QString& code, const QString& message, const QVariant&) {
            if (disposed_) return;
            // The code stands in when the native side sent no message, so the signal has some text
            // wherever either is given.
            emit errorOccurred(message.isEmpty() ? code : message);
          });
  // Comes after both connections, so that no early event or error is missed.
  events_->listen();
}

PlayerBase::~PlayerBase() = default;

// The flag is set before the subscription is cancelled, so an event delivered during the
// cancellation is already ignored. The return value lets the caller run its own teardown once.
bool PlayerBase::markDisposed() {
  if (disposed_) return false;
  disposed_ = true;
  events_->cancel();
  return true;
}

void PlayerBase::handleEvent(const QVariant& message) {
  // Anything but a map is ignored, as is a map whose name is not text or whose type is neither
  // "property" nor "event".
  if (disposed_ || message.metaType().id() != QMetaType::QVariantMap) return;
  const QVariantMap map = message.toMap();
  const QVariant name = map.value(QStringLiteral("name"));
  if (!isText(name)) return;
  const QString type = map.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("property"))
    handlePropertyChange(name.toString(), map.value(QStringLiteral("value")));
  else if (type == QLatin1String("event"))
    handlePlayerEvent(name.toString(), map.value(QStringLiteral("data")).toMap());
}

void PlayerBase::handlePropertyChange(const QString& name, const QVariant& value) {
  // Tested again here because this entry point is public and can be called without handleEvent.
  if (disposed_) return;
  PlayerState next = state_;
  if (name == QLatin1String("pause")) {
    // The property is the inverse of the stored flag: pause=false means playing. A null value
    // gives playing=false, since isFlag demands a real boolean.
    next.playing = isFlag(value, false);
    setState(next);
    emit playingChanged(next.playing);
  } else if (name == QLatin1String("eof-reached")) {
    next.completed = isFlag(value, true);
    setState(next);
    emit completedChanged(next.completed);
  } else if (name == QLatin1String("paused-for-cache")) {
    next.buffering = isFlag(value, true);
    setState(next);
    emit bufferingChanged(next.buffering);
  } else if (name == QLatin1String("time-pos")) {
    // A null or non-numeric value leaves the last known position in place and emits nothing. The
    // same guard protects duration, volume and speed.
    if (!isChannelNumber(value)) return;
    next.position = durationFromSeconds(value.toDouble());
    setState(next);
    const qint64 now = clock_->nowMs();
    // After a signal at 1000 ms, values arriving at 1100 and 1249 are stored silently and the one
    // at 1250 is signalled.
    if (now - lastPositionEmitMs_ >= kPositionThrottleMs) {
      lastPositionEmitMs_ = now;
      emit positionChanged(next.position);
    }
  } else if (name == QLatin1String("duration")) {
    if (!isChannelNumber(value)) return;
    next.duration = durationFromSeconds(value.toDouble());
    setState(next);
    emit durationChanged(next.duration);
  } else if (name == QLatin1String("volume")) {
    if (!isChannelNumber(value)) return;
    next.volume = value.toDouble();
    setState(next);
    emit volumeChanged(next.volume);
  } else if (name == QLatin1String("speed")) {
    if (!isChannelNumber(value)) return;
    next.rate = value.toDouble();
    setState(next);
    emit rateChanged(next.rate);
  } else if (name == QLatin1String("demuxer-cache-state")) {
    const auto cache = structuredMap(value);
    if (!cache) return;
    const auto rangesValue = cache->constFind(QStringLiteral("seekable-ranges"));
    // Without this key the old ranges stay. A key holding an empty list goes on and clears them.
    if (rangesValue == cache->cend()) return;
    QList<BufferRange> ranges;
    for (const QVariant& entry : rangesValue->toList()) {
      if (entry.metaType().id() != QMetaType::QVariantMap) continue;
      const QVariantMap range = entry.toMap();
      const QVariant start = range.value(QStringLiteral("start"));
      const QVariant end = range.value(QStringLiteral("end"));
      // A range lacking a numeric start or end is skipped; the others are still used.
      if (!isChannelNumber(start) || !isChannelNumber(end)) continue;
      ranges.append({durationFromSeconds(start.toDouble()), durationFromSeconds(end.toDouble())});
    }
    next.bufferRanges = ranges;
    setState(next);
    emit bufferRangesChanged(ranges);
  } else if (name == QLatin1String("track-list")) {
    const auto list = structuredList(value);
    if (!list) return;
    // Replaces the list of available tracks but leaves the current selection alone; that changes
    // through "aid" and "sid".
    next.tracks = parseTrackList(*list);
    setState(next);
    emit tracksChanged(next.tracks);
  } else if (name == QLatin1String("aid") || name == QLatin1String("sid")) {
    selectTrack(name, value);
  } else if (name == QLatin1String("audio-device-list")) {
    const auto list = structuredList(value);
    if (!list) return;
    QList<AudioDevice> devices;
    for (const QVariant& entry : *list) {
      if (entry.metaType().id() != QMetaType::QVariantMap) continue;
      const QVariantMap device = entry.toMap();
      devices.append({device.value(QStringLiteral("name")).toString(),
                      device.value(QStringLiteral("description")).toString()});
    }
    next.audioDevices = devices;
    setState(next);
    emit audioDevicesChanged(devices);
  } else if (name == QLatin1String("audio-device")) {
    // No device name means no change, so the last known device is kept.
    if (!isText(value) || value.toString().isEmpty()) return;
    const QString deviceName = value.toString();
    // Starts with the bare name and an empty description, which is what remains if the device list
    // does not contain this name or has not arrived yet.
    AudioDevice device{deviceName, QString()};
    for (const AudioDevice& known : state_.audioDevices)
      if (known.name == deviceName) {
        device = known;
        break;
      }
    next.audioDevice = device;
    setState(next);
    emit audioDeviceChanged(device);
  }
}

// Resolves a track id against the last received track list, so that list must come before the id
// for a match. An id that is not found keeps the previous selection, yet trackChanged is emitted
// all the same.
void PlayerBase::selectTrack(const QString& name, const QVariant& value) {
  const std::optional<QString> id = optionalText(value);
  TrackSelection selection = state_.track;
  if (name == QLatin1String("sid")) {
    // For subtitles, null and "no" both mean switched off, which is a selection of its own.
    if (!id || *id == QLatin1String("no")) {
      selection.subtitle = SubtitleTrack::off();
    } else {
      for (const SubtitleTrack& track : state_.tracks.subtitle)
        if (track.id == *id) {
          selection.subtitle = track;
          break;
        }
    }
  } else if (id && *id != QLatin1String("no")) {
    // For audio, null and "no" are passed over: the previously selected audio track stays in the
    // snapshot.
    for (const AudioTrack& track : state_.tracks.audio)
      if (track.id == *id) {
        selection.audio = track;
        break;
      }
  }
  PlayerState next = state_;
  next.track = selection;
  setState(next);
  emit trackChanged(selection);
}

void PlayerBase::handlePlayerEvent(const QString& name, const QVariantMap& data) {
  if (disposed_) return;
  if (name == QLatin1String("end-file")) {
    const QVariant reason = data.value(QStringLiteral("reason"));
    if (!isChannelNumber(reason)) return;
    // Reason 0 marks the file as completed and 4 raises an error signal. Other numbers change
    // nothing, so ending a file that way does not count as completion.
    if (reason.toLongLong() == 0) {
      PlayerState next = state_;
      next.completed = true;
      setState(next);
      emit completedChanged(true);
    } else if (reason.toLongLong() == 4) {
      emit errorOccurred(QStringLiteral("Playback error"));
    }
  } else if (name == QLatin1String("file-loaded")) {
    PlayerState next = state_;
    // Resets the flag left by the previous file; otherwise a new file would start out as
    // completed.
    next.completed = false;
    setState(next);
    emit completedChanged(false);
  } else if (name == QLatin1String("playback-restart")) {
    PlayerState next = state_;
    // Ranges from before the restart no longer apply; the next "demuxer-cache-state" value fills
    // them again.
    next.bufferRanges.clear();
    setState(next);
    emit playbackRestart();
  } else if (name == QLatin1String("log-message")) {
    const QVariant level = data.value(QStringLiteral("level"));
    // A level that is not text is treated as info, so the line is logged instead of lost.
    forwardToAppLogger({isText(level) ? parseLogLevel(level.toString()) : PlayerLogLevel::info,
                        data.value(QStringLiteral("prefix")).toString(), data.value(QStringLiteral("text")).toString()});
  }
}

// Puts the libmpv prefix in front and strips trailing white space, since libmpv ends its messages
// with a newline. A prefix "vd" and text "ready\n" give "[MPV:vd] ready".
void PlayerBase::forwardToAppLogger(const PlayerLog& log) {
  // The application logger redacts every line, so stream addresses and tokens in libmpv's
  // text never reach the log in the clear.
  QString line = QStringLiteral("[MPV:") + log.prefix + QStringLiteral("] ") + log.text;
  while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
  // Seven player levels fold into the four of the application log.
  switch (log.level) {
    case PlayerLogLevel::fatal:
    case PlayerLogLevel::error: appLogger().e(line); break;
    case PlayerLogLevel::warn: appLogger().w(line); break;
    case PlayerLogLevel::info:
    case PlayerLogLevel::verbose: appLogger().i(line); break;
    case PlayerLogLevel::debug:
    case PlayerLogLevel::trace: appLogger().d(line); break;
  }
}
