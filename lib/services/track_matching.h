#pragma once
// Pairing player tracks with the server's streams, both ways, by a score of language (10),
// codec (5), channels (3, audio) and title (2 audio, 3 subtitles); subtitles that are not
// forced get 2 more. The best candidate wins (the first on a tie); a best score under 10
// pairs nothing. External subtitles pair by file first.
#include "models/plex_media_info.h"
#include "mpv/player_state.h"

#include <QString>
#include <optional>

// The equivalents of a player codec name (lower case); the name alone when not listed.
QStringList subtitleCodecEquivalents(const QString& codec);
QStringList audioCodecEquivalents(const QString& codec);

std::optional<PlexAudioTrack> findPlexTrackForMpvAudio(const AudioTrack& track, const QList<PlexAudioTrack>& streams);
std::optional<PlexSubtitleTrack> findPlexTrackForMpvSubtitle(const SubtitleTrack& track,
                                                             const QList<PlexSubtitleTrack>& streams);
std::optional<AudioTrack> findMpvTrackForPlexAudio(const PlexAudioTrack& stream, const QList<AudioTrack>& tracks);
std::optional<SubtitleTrack> findMpvTrackForPlexSubtitle(const PlexSubtitleTrack& stream,
                                                         const QList<SubtitleTrack>& tracks);
