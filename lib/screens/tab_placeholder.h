#pragma once
// The controller of a tab whose screen is not built yet: it shows the tab's state view and
// takes part in the main screen's calls like any tab screen (focus goes to its view).
#include "mixins/screen_capabilities.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class TabPlaceholderState : public QObject, public FocusableTab {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(FocusableTab)
 public:
  using QObject::QObject;
  void focusActiveTabIfReady() override { emit focusRequested(); }
 signals:
  void focusRequested();
};
