#pragma once
// Whether the performance overlay shows (the setting show_performance_overlay), as the player
// screen's top layer reads it (QML singleton PerformanceOverlaySettings). The playback settings
// sheet stores the switch; the overlay follows once the sheet has closed and reload() ran.
#include <QObject>

#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class PerformanceOverlaySetting : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PerformanceOverlaySettings)
  QML_SINGLETON
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)

 public:
  static PerformanceOverlaySetting& instance();
  static PerformanceOverlaySetting* create(QQmlEngine*, QJSEngine*);

  bool enabled() const { return enabled_; }
  // Reads the stored setting again.
  Q_INVOKABLE void reload();

 signals:
  void changed();

 private:
  PerformanceOverlaySetting();
  bool enabled_ = false;
};
