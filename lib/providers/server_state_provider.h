#pragma once
// A notifier of server-state changes. It has no state of its own: it exists so that logout
// and profile switches can make every view that depends on it rebuild.
#include <QObject>

class ServerStateProvider : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE void notifyStateChanged() { emit changed(); }

 signals:
  void changed();
};
