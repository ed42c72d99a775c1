#pragma once
// The automatic audio and subtitle choice when an item starts: the first rule that finds a
// track wins, in the order navigation (the previous item's track), plexSelected (the
// server's selected stream), perMedia (the item's language preference), profile (the
// user's preferences), then the default audio track or subtitles off.
#include "models/plex_media_info.h"
#include "models/plex_metadata.h"
#include "models/plex_user_profile.h"
#include "mpv/player_state.h"

#include <QPointer>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class Player;

enum class TrackSelectionPriority { navigation, plexSelected, perMedia, profile, defaultTrack, off };
QString trackSelectionPriorityName(TrackSelectionPriority priority);

template <class T>
struct TrackSelectionResult {
  T track;
  TrackSelectionPriority priority;
};

// The profile's filters over subtitle tracks (mode: the profile's integer).
bool isSDH(const SubtitleTrack& track);
bool isForced(const SubtitleTrack& track);
QList<SubtitleTrack> filterSubtitlesBySDH(const QList<SubtitleTrack>& tracks, qint64 mode);
QList<SubtitleTrack> filterSubtitlesByForced(const QList<SubtitleTrack>& tracks, qint64 mode);

// Whether a track's language is the preferred one (codes, base codes, ISO 639 variations).
bool languageMatches(const std::optional<QString>& trackLanguage, const std::optional<QString>& preferred);

std::optional<AudioTrack> findBestAudioMatch(const QList<AudioTrack>& tracks, const AudioTrack& preferred);
std::optional<SubtitleTrack> findBestSubtitleMatch(const QList<SubtitleTrack>& tracks, const SubtitleTrack& preferred);

std::optional<AudioTrack> findAudioTrackByProfile(const QList<AudioTrack>& tracks, const PlexUserProfile& profile);
std::optional<SubtitleTrack> findSubtitleTrackByProfile(const QList<SubtitleTrack>& tracks,
                                                        const PlexUserProfile& profile,
                                                        const std::optional<AudioTrack>& selectedAudio);

class TrackSelectionService {
 public:
  TrackSelectionService(Player* player, std::optional<PlexUserProfile> profile, PlexMetadata metadata,
                        std::optional<PlexMediaInfo> mediaInfo);

  std::optional<TrackSelectionResult<AudioTrack>> selectAudioTrack(const QList<AudioTrack>& tracks,
                                                                   const std::optional<AudioTrack>& preferred) const;
  TrackSelectionResult<SubtitleTrack> selectSubtitleTrack(const QList<SubtitleTrack>& tracks,
                                                          const std::optional<SubtitleTrack>& preferred,
                                                          const std::optional<AudioTrack>& selectedAudio) const;

  // Waits (up to 100 x 100 ms) for the player's tracks, chooses and applies both, calls back
  // for choices carried over from the previous item, then sets the default speed.
  QCoro::Task<> selectAndApplyTracks(std::function<void(const AudioTrack&)> onAudioTrackChanged,
                                     std::function<void(const SubtitleTrack&)> onSubtitleTrackChanged,
                                     std::optional<AudioTrack> preferredAudioTrack,
                                     std::optional<SubtitleTrack> preferredSubtitleTrack, double defaultPlaybackSpeed);

 private:
  QPointer<Player> player_;
  std::optional<PlexUserProfile> profile_;
  PlexMetadata metadata_;
  std::optional<PlexMediaInfo> mediaInfo_;
};
