#pragma once
// Captures the next key combination on the keyboard as a HotKey: while it exists it watches
// every hardware key event ahead of focus dispatch and takes every key-down and repeat (Escape,
// Enter and Tab too); key-ups go on as usual. A modifier key does not count as its own modifier.
#include "models/hotkey.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The combination of a key-down given the physical keys held.
HotKey recordedHotKey(quint32 physicalKey, const QSet<quint32>& held);
// The key cap labels of a binding: its modifiers in order, then its key.
QStringList hotKeyCapLabels(const HotKey& hotkey);

class HotKeyRecorder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Empty while there is no binding to show.
  Q_PROPERTY(QStringList keyLabels READ keyLabels NOTIFY hotKeyChanged)

 public:
  explicit HotKeyRecorder(QObject* parent = nullptr);
  ~HotKeyRecorder() override;

  void setInitialHotKey(const std::optional<HotKey>& hotkey);
  std::optional<HotKey> hotKey() const { return current_; }
  QStringList keyLabels() const { return current_ ? hotKeyCapLabels(*current_) : QStringList{}; }

 signals:
  void hotKeyRecorded(const HotKey& hotkey);
  void hotKeyChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<HotKey> current_;
  QSet<quint32> held_;
};
