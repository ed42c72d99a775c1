#pragma once
// Test clips made with ffmpeg: H.264 at 160 x 120 (10 s unless asked otherwise) whose upper
// half is red and lower half blue, two AAC audio tracks (English, German) and one subtitle track.
#include <QByteArray>
#include <QString>

namespace testing_support {
class FakePlexServer;
}

namespace player_testing {

inline constexpr int kClipWidth = 160;
inline constexpr int kClipHeight = 120;

// Writes the clip into `dir` and returns its path; empty when ffmpeg failed (the reason
// is printed). Its subtitles say "First line" (0.5-4 s) and "Second line" (5-9 s), or, with
// `subtitleThroughout`, that text from 0.5 s to the end.
QString makeTestClip(const QString& dir, int seconds = 10, const QByteArray& subtitleThroughout = {});

// Serves `clip` at GET /library/parts/<id>/file.mkv with byte ranges, as a media server serves
// a part (the player seeks in it).
void serveClipParts(testing_support::FakePlexServer& server, const QByteArray& clip);

}  // namespace player_testing
