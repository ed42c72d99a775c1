#pragma once
// Whether the user steers with keys (keyboard, remote, gamepad) or with the pointer; focus
// decoration shows only in keyboard mode. Watches every event of the application: a key-down
// (not a repeat) or gamepad input switches to keyboard, a press or a move of the pointer to
// pointer (a move to where it already was does not count). Starts in pointer mode.
#include <QObject>
#include <QPointF>

enum class InputMode { pointer, keyboard };

class InputModeTracker : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isKeyboardMode READ isKeyboardMode NOTIFY modeChanged)

 public:
  explicit InputModeTracker(QObject* parent = nullptr);
  ~InputModeTracker() override;

  InputMode mode() const { return mode_; }
  bool isKeyboardMode() const { return mode_ == InputMode::keyboard; }
  void setMode(InputMode mode);
  // Key-downs seen so far: a view compares two counts to learn whether the user pressed a key
  // in between (a sheet leaves a focus the user moved during its fade-in where it is).
  Q_INVOKABLE int keyDowns() const { return keyDowns_; }

 signals:
  void modeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputMode mode_ = InputMode::pointer;
  int keyDowns_ = 0;
  QPointF lastPointer_{-1e9, -1e9};  // global position of the pointer's last press or move
};
