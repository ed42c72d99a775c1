#pragma once
// Gives the allocator's freed pages back to the system a moment after work that freed much of
// what it made (a burst of images, a list rebuilt over and over while its data loads). glibc
// keeps freed memory in its arenas for reuse; a screen at rest would otherwise carry it.
// The trim runs off the GUI thread. Calls within the delay push it back, so a burst trims once,
// after it.
namespace heap_trim {

inline constexpr int kDelayMs = 1000;

// Call on the GUI thread.
void soon();

}  // namespace heap_trim
