#pragma once
// Lists in answers are read entry by entry: an entry that does not fit its record is skipped
// with a warning naming the list and the field, and the rest of the list is kept (one odd
// entry from a server must not empty a whole library view).
#include "models/record_read_error.h"
#include "utils/app_logger.h"

#include <QList>
#include <QString>

// Logs that an entry of `list` was skipped; the failure names the field.
inline void warnUnreadableEntry(const char* list, const RecordReadError& failure) {
  appLogger().w(QStringLiteral("Skipped an unreadable %1 entry: %2")
                    .arg(QString::fromLatin1(list), QString::fromUtf8(failure.what())));
}

// Every entry of `entries` that `read` can read (it throws RecordReadError for one it cannot).
template <class T, class Entries, class Read>
QList<T> readListEntries(const Entries& entries, const char* list, Read read) {
  QList<T> out;
  for (const auto& entry : entries) {
    try {
      out.append(read(entry));
    } catch (const RecordReadError& failure) {
      warnUnreadableEntry(list, failure);
    }
  }
  return out;
}
