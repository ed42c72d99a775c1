#pragma once
// A screen controller that follows the watch-state broadcast: it names the rating keys it
// shows and hears of the events that touch one of them (the item itself or a parent), from
// the start call until the stop call or its destruction.
#include "utils/watch_state_notifier.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

class WatchStateAware {
 public:
  virtual ~WatchStateAware();

  // Read anew for every event, so it always reflects the lists shown now.
  virtual QSet<QString> watchedRatingKeys() const = 0;
  virtual void onWatchStateChanged(const WatchStateEvent& event) = 0;

 protected:
  // Events are dropped while this is false (a screen kept alive but not shown).
  virtual bool watchStateScreenShown() const { return true; }

  // `self` is the controller itself; a second start replaces the first subscription.
  void startWatchStateUpdates(QObject* self);
  void stopWatchStateUpdates();
  bool listeningToWatchState() const { return bool(connection_); }

 private:
  QMetaObject::Connection connection_;
};

#define WatchStateAware_iid "orbel.WatchStateAware"
Q_DECLARE_INTERFACE(WatchStateAware, WatchStateAware_iid)
