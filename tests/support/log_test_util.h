#pragma once
// Reading the in-memory log in tests.
#include <QString>

#include "utils/app_logger.h"

// Whether any message in the in-memory log contains `text`.
inline bool logged(const QString& text) {
  for (const LogEntry& entry : MemoryLogOutput::getLogs())
    if (entry.message.contains(text)) return true;
  return false;
}

// How many messages in the in-memory log are exactly `text`, or contain it when `exact` is false.
inline int loggedCount(const QString& text, bool exact = false) {
  int n = 0;
  for (const LogEntry& entry : MemoryLogOutput::getLogs())
    n += exact ? entry.message == text : entry.message.contains(text);
  return n;
}
