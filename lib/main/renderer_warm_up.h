#pragma once
// The first frame after the splash that draws a new kind of thing (a text, a rounded shape)
// makes the software renderer compile code for it, about ten milliseconds on the render thread
// while the frame waits. Right after the window's first frame, while the GUI thread goes on
// making the application, this item has the window draw once, in the page's black, what its
// `drawing` children show: the kinds of things the first screens draw. The render thread
// compiles them then, instead of in the frame that brings the first screen. QML element
// RendererWarmUp; its children are meant to be made only while `drawing` is true.
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <atomic>

class RendererWarmUp : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool drawing READ drawing NOTIFY drawingChanged)

 public:
  explicit RendererWarmUp(QQuickItem* parent = nullptr);

  // True from the moment the window's first frame is up until the frame after it has taken
  // what the children show.
  bool drawing() const { return drawing_; }

 signals:
  void drawingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void watch(QQuickWindow* window);
  void start();
  void stop();

  // Set on the render thread when the window has shown its first frame.
  std::atomic<bool> firstFrameUp_ = false;
  bool started_ = false;
  bool drawing_ = false;
  bool watching_ = false;
};
