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
