#pragma once
// libmpv alone, as the player benchmarks' reference: a bare client with the player's own start
// options and log level (no channels, no application), timed from mpv_command(loadfile) to the
// first MPV_EVENT_PLAYBACK_RESTART. No video or audio output. Each log message is handed to
// `onLog` (prefix, text) when given, else drained, as the player drains them.
#include <QElapsedTimer>
#include <QString>
#include <clocale>
#include <functional>

#include "host/player/mpv_library.h"
#include "host/player/mpv_player.h"

namespace bench {

// Milliseconds from sending loadfile to the first playback-restart event, or -1.
inline double bareLibmpvOnce(const QString& clip,
                             const std::function<void(const char* prefix, const char* text)>& onLog = {}) {
  if (!mpvlib::load()) return -1;
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* handle = mpvlib::mpv_create();
  if (!handle) return -1;
  mpvlib::mpv_set_option_string(handle, "vo", "null");
  for (const auto& option : mpv::StartOptions()) mpvlib::mpv_set_option_string(handle, option.name, option.value);
  mpvlib::mpv_request_log_messages(handle, "v");
  if (mpvlib::mpv_initialize(handle) < 0) {
    mpvlib::mpv_terminate_destroy(handle);
    return -1;
  }
  mpvlib::mpv_set_property_string(handle, "ao", "null");
  const QByteArray path = clip.toUtf8();
  const char* args[] = {"loadfile", path.constData(), nullptr};
  QElapsedTimer clock;
  clock.start();
  mpvlib::mpv_command_async(handle, 1, args);
  double ms = -1;
  while (clock.elapsed() < 30000) {
    const mpv_event* event = mpvlib::mpv_wait_event(handle, 1.0);
    if (event->event_id == MPV_EVENT_LOG_MESSAGE && onLog) {
      const auto* message = static_cast<const mpv_event_log_message*>(event->data);
      onLog(message->prefix, message->text);
    }
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
      ms = clock.nsecsElapsed() / 1e6;
      break;
    }
    if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) break;
  }
  mpvlib::mpv_terminate_destroy(handle);
  return ms;
}

}  // namespace bench
