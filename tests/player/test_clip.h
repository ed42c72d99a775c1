#pragma once
// Test clips made with ffmpeg: 10 s of H.264 at 160 x 120 whose upper half is red and
// lower half blue, two AAC audio tracks (English, German) and one subtitle track.
#include <QString>

namespace player_testing {

inline constexpr int kClipWidth = 160;
inline constexpr int kClipHeight = 120;

// Writes the clip into `dir` and returns its path; empty when ffmpeg failed (the reason
// is printed).
QString makeTestClip(const QString& dir);

}  // namespace player_testing
