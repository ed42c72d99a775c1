#pragma once
// Display names of the server's codec identifiers and subtitle file extensions.
#include <QString>
#include <optional>

class CodecUtils {
 public:
  static QString formatVideoCodec(const QString& codec);     // "h264" -> "H.264"
  static QString formatAudioCodec(const QString& codec);     // "eac3" -> "E-AC3"
  static QString formatSubtitleCodec(const QString& codec);  // "subrip" -> "SRT"
  // Without the dot; "srt" for an unknown or missing codec.
  static QString getSubtitleExtension(const std::optional<QString>& codec);
};
