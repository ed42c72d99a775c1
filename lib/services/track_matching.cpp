/*
 * Scores each candidate of one side against a given track of the other, and both directions use
 * the same scoring functions, so a pair earns the same points whichever side is searched. Text
 * comparisons ignore case, and languages are reduced to their base code first. For subtitles, a
 * file name containing the stream's key settles the pairing before scoring starts. A negative
 * score bars a candidate altogether.
 */
#include "services/track_matching.h"

#include "utils/language_codes.h"

#include <exception>

namespace {

// Drops the region: "pt-BR" becomes "pt", and "en" stays as it is.
QString baseCode(const QString& language) { return language.toLower().section('-', 0, 0); }

// An unknown language on either side is no match. A standard exception from the variation lookup
// also counts as no match, so one odd code cannot stop the scoring of the other candidates.
bool languageMatch(const std::optional<QString>& playerLanguage, const std::optional<QString>& serverCode) {
  if (!playerLanguage || !serverCode) return false;
  const QString player = baseCode(*playerLanguage);
  const QString server = baseCode(*serverCode);
  if (player == server) return true;
  try {
    return LanguageCodes::getVariations(player).contains(server);
  } catch (const std::exception&) {
    return false;
  }
}

// The equivalents are looked up for the player's codec, so the direction matters: player "ac3"
// accepts server "eac3", but player "a52" does not.
bool codecMatch(const std::optional<QString>& playerCodec, const std::optional<QString>& serverCodec,
                QStringList (*equivalents)(const QString&)) {
  if (!playerCodec || !serverCodec) return false;
  const QString player = playerCodec->toLower();
  const QString server = serverCodec->toLower();
  return player == server || equivalents(player).contains(server);
}

// A track without a title matches any stream, which gives all candidates the same points and
// leaves the choice to the other criteria. Otherwise the server's title or display title must
// equal or contain the player's: "Commentary" is found in "English Commentary", not the other way
// round.
bool titleMatch(const std::optional<QString>& playerTitle, const std::optional<QString>& title,
                const std::optional<QString>& displayTitle) {
  if (!playerTitle || playerTitle->isEmpty()) return true;
  const QString wanted = playerTitle->trimmed().toLower();
  for (const auto& candidate : {title, displayTitle}) {
    if (!candidate) continue;
    if (candidate->trimmed().toLower() == wanted || candidate->toLower().contains(wanted)) return true;
  }
  return false;
}

// The first candidate with the highest score of at least 10.
template <class T, class Score>
std::optional<T> best(const QList<T>& candidates, Score score) {
  std::optional<T> winner;
  int top = -1;
  for (const T& candidate : candidates) {
    const int s = score(candidate);
    if (s < 0) continue;  // left out of scoring
    // The strict comparison keeps the earlier candidate on a tie.
    if (s > top) {
      top = s;
      winner = candidate;
    }
  }
  // A language match reaches 10 alone. Without one, an audio pair needs codec, channels and title
  // together: 5 + 3 + 2 = 10.
  if (top < 10) return std::nullopt;
  return winner;
}

int audioScore(const AudioTrack& track, const PlexAudioTrack& stream) {
  int s = 0;
  if (languageMatch(track.language, stream.languageCode)) s += 10;
  if (codecMatch(track.codec, stream.codec, audioCodecEquivalents)) s += 5;
  if (track.channels && stream.channels && *track.channels == *stream.channels) s += 3;
  if (titleMatch(track.title, stream.title, stream.displayTitle)) s += 2;
  return s;
}

// Without a language match, codec and title give 5 + 3 = 8, so a forced stream stays under the
// threshold while one that is not forced reaches 10.
int subtitleScore(const SubtitleTrack& track, const PlexSubtitleTrack& stream) {
  int s = 0;
  if (languageMatch(track.language, stream.languageCode)) s += 10;
  if (codecMatch(track.codec, stream.codec, subtitleCodecEquivalents)) s += 5;
  if (titleMatch(track.title, stream.title, stream.displayTitle)) s += 3;
  if (!stream.forced) s += 2;
  return s;
}

// An empty key counts as none; otherwise contains() would find it in every file name.
bool hasKey(const PlexSubtitleTrack& stream) { return stream.key && !stream.key->isEmpty(); }

}  // namespace

QStringList subtitleCodecEquivalents(const QString& codec) {
  const QString c = codec.toLower();
  if (c == "subrip" || c == "srt") return {"srt", "subrip"};
  if (c == "ass" || c == "ssa") return {"ass", "ssa"};
  if (c == "pgs" || c == "hdmv_pgs_subtitle") return {"pgs", "hdmv_pgs_subtitle"};
  if (c == "vobsub" || c == "dvd_subtitle") return {"vobsub", "dvd_subtitle"};
  if (c == "webvtt" || c == "vtt") return {"webvtt", "vtt"};
  return {c};
}

QStringList audioCodecEquivalents(const QString& codec) {
  const QString c = codec.toLower();
  if (c == "ac3") return {"ac3", "a52", "eac3", "dolby digital"};
  if (c == "a52") return {"ac3", "a52"};
  if (c == "eac3") return {"eac3", "e-ac-3", "dolby digital plus", "ac3"};
  if (c == "dts" || c == "dca") return {"dts", "dca"};
  if (c == "aac" || c == "mp4a") return {"aac", "mp4a"};
  if (c == "truehd" || c == "mlp") return {"truehd", "mlp"};
  if (c == "vorbis") return {"vorbis", "ogg"};
  if (c == "mp3") return {"mp3", "mp3float"};
  return {c};
}

std::optional<PlexAudioTrack> findPlexTrackForMpvAudio(const AudioTrack& track, const QList<PlexAudioTrack>& streams) {
  return best(streams, [&](const PlexAudioTrack& stream) { return audioScore(track, stream); });
}

std::optional<AudioTrack> findMpvTrackForPlexAudio(const PlexAudioTrack& stream, const QList<AudioTrack>& tracks) {
  return best(tracks, [&](const AudioTrack& track) { return audioScore(track, stream); });
}

std::optional<PlexSubtitleTrack> findPlexTrackForMpvSubtitle(const SubtitleTrack& track,
                                                             const QList<PlexSubtitleTrack>& streams) {
  if (streams.isEmpty()) return std::nullopt;
  if (track.isExternal && track.externalFilename) {
    for (const PlexSubtitleTrack& stream : streams)
      if (hasKey(stream) && track.externalFilename->contains(*stream.key)) return stream;
  }
  return best(streams, [&](const PlexSubtitleTrack& stream) {
    // A track embedded in the media cannot be a stream that has its own key. An external track
    // whose file matched no key is still scored against all streams.
    if (!track.isExternal && hasKey(stream)) return -1;
    return subtitleScore(track, stream);
  });
}

std::optional<SubtitleTrack> findMpvTrackForPlexSubtitle(const PlexSubtitleTrack& stream,
                                                         const QList<SubtitleTrack>& tracks) {
  if (tracks.isEmpty()) return std::nullopt;
  if (hasKey(stream)) {
    for (const SubtitleTrack& track : tracks)
      if (track.isExternal && track.externalFilename && track.externalFilename->contains(*stream.key)) return track;
  }
  return best(tracks, [&](const SubtitleTrack& track) {
    // The mirrored rule: a stream without a key cannot pair with an external track, while a keyed
    // stream whose file was not found may still pair with any track by score.
    if (!hasKey(stream) && track.isExternal) return -1;
    return subtitleScore(track, stream);
  });
}
