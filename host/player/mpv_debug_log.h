#pragma once
// The player's diagnostic lines: fixed English texts with printf-style placeholders,
// written to the "orbel.mpv" logging category at debug level (off unless enabled with
// QT_LOGGING_RULES). libmpv's own log lines never go here: they travel to the
// application as "log-message" events.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

namespace mpv {

void MpvDebugLog(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

}  // namespace mpv
