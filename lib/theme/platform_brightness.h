#pragma once
// Whether the platform prefers a dark colour scheme, and when that changes. Follows the desktop
// portal's "color-scheme" setting where a portal answers, else the brightness of the
// application palette that the platform theme gives Qt.
#include <QObject>

class QDBusMessage;

class PlatformBrightness : public QObject {
  Q_OBJECT
 public:
  // The process's one instance, following the platform from its first use.
  static PlatformBrightness& instance();

  bool isDark() const { return dark_; }

  // Takes a new value from the platform (the listeners and tests call it); notifies on a change.
  void update(bool dark);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onPortalSettingChanged(const QDBusMessage& message);

 private:
  PlatformBrightness();
  void followPalette();
  void followPortal();
  void takePortalValue(uint value);

  bool dark_ = false;
  bool portalAnswered_ = false;
};
