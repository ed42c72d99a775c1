/*
 * Turns watch-state changes into events and sends them from one process-wide notifier. makeEvent
 * fills in the keys; notify then logs the event's text before emitting it, so the log line comes
 * ahead of any listener's work.
 */
#include "watch_state_notifier.h"

#include "utils/app_logger.h"

QString watchStateChangeTypeText(WatchStateChangeType type) {
  switch (type) {
    case WatchStateChangeType::watched: return QStringLiteral("WatchStateChangeType.watched");
    case WatchStateChangeType::unwatched: return QStringLiteral("WatchStateChangeType.unwatched");
    case WatchStateChangeType::progressUpdate: return QStringLiteral("WatchStateChangeType.progressUpdate");
  }
  return QString();
}

// Compares rating keys, not global keys: an event for "12" with parents "11" and "10" matches
// those three texts, but not "abc:12".
bool WatchStateEvent::affectsItem(const QString& key) const { return key == ratingKey || parents.contains(key); }

bool WatchStateEvent::affectsAnyOf(const QSet<QString>& keys) const {
  for (const QString& key : keys)
    if (affectsItem(key)) return true;
  return false;
}

QString WatchStateEvent::toString() const {
  return QStringLiteral("WatchStateEvent(") + watchStateChangeTypeText(changeType) + QStringLiteral(", ") + globalKey +
         QStringLiteral(", parents: [") + parents.join(QStringLiteral(", ")) + QStringLiteral("])");
}

WatchStateNotifier& WatchStateNotifier::instance() {
  static WatchStateNotifier* notifier = new WatchStateNotifier();  // lives until the process ends
  return *notifier;
}

void WatchStateNotifier::notify(const WatchStateEvent& event) {
  appLogger().d(QStringLiteral("WatchStateNotifier: ") + event.toString());
  emit stream(event);
}

WatchStateEvent WatchStateNotifier::makeEvent(WatchStateChangeType type, const QString& ratingKey,
                                              const QString& serverId, const QStringList& parents) {
  // Server "abc" and rating key "42" give the global key "abc:42"; an empty server id gives ":42".
  return WatchStateEvent{type, ratingKey, serverId + QLatin1Char(':') + ratingKey, parents};
}
