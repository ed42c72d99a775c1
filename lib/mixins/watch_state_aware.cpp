/*
 * Holds at most one connection and forwards an event only while the screen is shown and one of its
 * keys is affected.
 */
#include "mixins/watch_state_aware.h"

// The listener captures this, so the connection must end with the object.
WatchStateAware::~WatchStateAware() { stopWatchStateUpdates(); }

void WatchStateAware::startWatchStateUpdates(QObject* self) {
  stopWatchStateUpdates();
  connection_ = WatchStateNotifier::instance().listen(self, [this](const WatchStateEvent& event) {
    if (!watchStateScreenShown()) return;
    if (event.affectsAnyOf(watchedRatingKeys())) onWatchStateChanged(event);
  });
}

void WatchStateAware::stopWatchStateUpdates() {
  if (connection_) QObject::disconnect(connection_);
  connection_ = {};
}
