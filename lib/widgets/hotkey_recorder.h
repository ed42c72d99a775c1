#pragma once
// Captures the next key combination on the keyboard as a HotKey: while it exists it watches
// every hardware key event ahead of focus dispatch and takes every key-down and repeat (Escape,
// Enter and Tab too); key-ups go on as usual, and so do a gamepad's keys. A modifier key does not
// count as its own modifier; the keys held are forgotten when the window loses the keyboard.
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
  // While false, keys pass by unrecorded (the dialog's buttons then take them).
  Q_PROPERTY(bool listening READ listening WRITE setListening NOTIFY listeningChanged)
  // Stop listening once a combination is complete: a key that is no modifier, or a modifier
  // released alone. Lets a keyboard reach the buttons after recording.
  Q_PROPERTY(bool stopsAfterCombination MEMBER stopsAfterCombination_ NOTIFY listeningChanged)

 public:
  explicit HotKeyRecorder(QObject* parent = nullptr);
  ~HotKeyRecorder() override;

  void setInitialHotKey(const std::optional<HotKey>& hotkey);
  std::optional<HotKey> hotKey() const { return current_; }
  QStringList keyLabels() const { return current_ ? hotKeyCapLabels(*current_) : QStringList{}; }
  bool listening() const { return listening_; }
  void setListening(bool listening);
  void setStopsAfterCombination(bool stops) { stopsAfterCombination_ = stops; }
  Q_INVOKABLE void clear() { setInitialHotKey(std::nullopt); }

 signals:
  void hotKeyRecorded(const HotKey& hotkey);
  void hotKeyChanged();
  void listeningChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<HotKey> current_;
  QSet<quint32> held_;
  bool listening_ = true;
  bool stopsAfterCombination_ = false;
};
