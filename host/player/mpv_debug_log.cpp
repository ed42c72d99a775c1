/*
 * Formats printf-style text and logs it as one unquoted line, skipping the formatting while debug
 * output is off.
 */
#include "host/player/mpv_debug_log.h"

#include <QString>
#include <cstdarg>

Q_LOGGING_CATEGORY(lcMpv, "orbel.mpv", QtInfoMsg)

namespace mpv {

void MpvDebugLog(const char* format, ...) {
  if (!lcMpv().isDebugEnabled()) return;
  va_list args;
  va_start(args, format);
  const QString line = QString::vasprintf(format, args);
  va_end(args);
  qCDebug(lcMpv).noquote() << line;
}

}  // namespace mpv
