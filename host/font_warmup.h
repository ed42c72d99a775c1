#pragma once
// The font database (fontconfig's configuration and the system's faces) is read on a worker
// thread while the GUI thread creates the window and the QML engine, most of which is loading
// the graphics driver; the first text laid out then finds it read instead of reading it itself.

namespace host {

// Starts reading the font database on the application's shared worker threads (the threads
// start-up's later background work runs on too, so it brings no thread of its own); needs the
// application object.
void warmUpFontDatabase();

}  // namespace host
