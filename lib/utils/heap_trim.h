#pragma once
// Gives the allocator's freed pages back to the system a moment after work that freed much of
// what it made (a burst of images, a list rebuilt over and over while its data loads). glibc
// keeps freed memory in its arenas for reuse; a screen at rest would otherwise carry it.
// The trim runs off the GUI thread. Calls within the delay push it back, so a burst trims once,
// after it.
#include <functional>

namespace heap_trim {

inline constexpr int kDelayMs = 1000;

// Call on the GUI thread.
void soon();

// Run on the GUI thread when the rest has come, before the trim: what frees memory it holds
// (the script engine's garbage, whose objects nothing collects while the screen rests).
void setBeforeTrim(std::function<void()> step);

}  // namespace heap_trim
