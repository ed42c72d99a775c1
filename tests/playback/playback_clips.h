#pragma once
// Short clips made with ffmpeg for the playback-service tests.
#include <QString>

namespace playback_clips {

// 3 s of 64 x 48 video, English and German audio, and four subtitle tracks in this order:
// "English", "English (Forced)" (forced), "English SDH" (hearing impaired), "Deutsch".
QString makeLanguagesClip(const QString& dir);
// 2 s of video tagged BT.2020 with the PQ transfer (hdr true) or plain BT.709.
QString makeVideoClip(const QString& dir, bool hdr);

}  // namespace playback_clips
