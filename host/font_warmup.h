#pragma once
// The font database (fontconfig's configuration and the system's faces) is read on a worker
// thread while the GUI thread creates the window and the QML engine, most of which is loading
// the graphics driver; the first text laid out then finds it read instead of reading it itself.
#include <QThread>
#include <memory>

namespace host {

class FontWarmup {
 public:
  // Starts reading the font database; needs the application object.
  FontWarmup();
  // Waits for the reading, if it is still going.
  ~FontWarmup();

  FontWarmup(const FontWarmup&) = delete;
  FontWarmup& operator=(const FontWarmup&) = delete;

  // True once the reading is over (for tests).
  bool finished() const;

 private:
  std::unique_ptr<QThread> thread_;
};

}  // namespace host
