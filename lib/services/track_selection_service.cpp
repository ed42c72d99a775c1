/*
 * Waits for the player to report tracks, removes the "auto" and "no" entries, then runs the audio
 * rules and after them the subtitle rules, because the profile's subtitle rule depends on the
 * chosen audio language. Each rule either returns a track together with the priority that found it
 * or lets the next one try. The choices are applied to the player straight away, and the priority
 * decides whether the caller is called back. The selection methods are const and leave the player
 * alone, so they can be used without applying anything.
 */
#include "services/track_selection_service.h"

#include "mpv/player.h"
#include "services/track_matching.h"
#include "utils/app_logger.h"
#include "utils/language_codes.h"

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;

namespace {

// These ids stand for player modes rather than real tracks; left in, they could win a match or
// become the first-track fallback.
bool isCandidate(const QString& id) { return id != QLatin1String("auto") && id != QLatin1String("no"); }

template <class T>
QList<T> candidates(const QList<T>& tracks) {
  QList<T> out;
  for (const T& t : tracks)
    if (isCandidate(t.id)) out << t;
  return out;
}

QString lowerTitle(const std::optional<QString>& title) { return title.value_or(QString()).toLower(); }

// The preferred languages: the single one first (when set), then the list.
QStringList preferredLanguages(const std::optional<QString>& single, const std::optional<QStringList>& list) {
  QStringList out;
  if (single && !single->isEmpty()) out << *single;
  if (list) out << *list;
  return out;
}

// The first track whose lower-case language starts with a variation of a preferred
// language, trying the languages in order.
template <class T>
std::optional<T> firstByLanguages(const QList<T>& tracks, const QStringList& languages) {
  // Languages form the outer loop, so a late track in the first preferred language beats an early
  // one in the second. The prefix test lets "en-us" match the variation "en". A track without a
  // language compares as empty text.
  for (const QString& language : languages) {
    const QStringList variations = LanguageCodes::getVariations(language);
    for (const T& track : tracks) {
      const QString trackLanguage = track.language.value_or(QString()).toLower();
      for (const QString& v : variations)
        if (trackLanguage.startsWith(v)) return track;
    }
  }
  return std::nullopt;
}

// Three passes from strict to loose: id, title and language; then title and language; then
// language alone. The looser passes serve a different item, where ids and titles may have changed.
// Two absent values compare equal, so a preferred track without a language can match another
// without one.
template <class T>
std::optional<T> findBestTrackMatch(const QList<T>& tracks, const T& preferred) {
  const QList<T> pool = candidates(tracks);
  for (const T& t : pool)
    if (t.id == preferred.id && t.title == preferred.title && t.language == preferred.language) return t;
  for (const T& t : pool)
    if (t.title == preferred.title && t.language == preferred.language) return t;
  for (const T& t : pool)
    if (t.language == preferred.language) return t;
  return std::nullopt;
}

// Modes 0 and 1 are preferences that fall back to the full list when nothing qualifies; modes 2
// and 3 are strict and may return an empty list; other values filter nothing. With two tracks that
// both lack the trait, mode 1 returns both and mode 2 returns none. The order of the tracks is
// kept.
QList<SubtitleTrack> filterBy(const QList<SubtitleTrack>& tracks, qint64 mode, bool (*has)(const SubtitleTrack&)) {
  QList<SubtitleTrack> with, without;
  for (const SubtitleTrack& t : tracks) (has(t) ? with : without) << t;
  switch (mode) {
    case 0: return without.isEmpty() ? tracks : without;
    case 1: return with.isEmpty() ? tracks : with;
    case 2: return with;
    case 3: return without;
    default: return tracks;
  }
}

template <class T>
QString logName(const T& track) {
  if (track.title) return *track.title;
  if (track.language) return *track.language;
  return QStringLiteral("Track ") + track.id;
}

}  // namespace

QString trackSelectionPriorityName(TrackSelectionPriority priority) {
  switch (priority) {
    case TrackSelectionPriority::navigation: return QStringLiteral("navigation");
    case TrackSelectionPriority::plexSelected: return QStringLiteral("plexSelected");
    case TrackSelectionPriority::perMedia: return QStringLiteral("perMedia");
    case TrackSelectionPriority::profile: return QStringLiteral("profile");
    case TrackSelectionPriority::defaultTrack: return QStringLiteral("defaultTrack");
    case TrackSelectionPriority::off: return QStringLiteral("off");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// Judged by the title text alone, so a track without a title is never counted as SDH.
bool isSDH(const SubtitleTrack& track) {
  const QString title = lowerTitle(track.title);
  return title.contains("sdh") || title.contains("cc") || title.contains("hearing impaired") || title.contains("deaf");
}

bool isForced(const SubtitleTrack& track) { return lowerTitle(track.title).contains("forced"); }

QList<SubtitleTrack> filterSubtitlesBySDH(const QList<SubtitleTrack>& tracks, qint64 mode) {
  return filterBy(tracks, mode, isSDH);
}

QList<SubtitleTrack> filterSubtitlesByForced(const QList<SubtitleTrack>& tracks, qint64 mode) {
  return filterBy(tracks, mode, isForced);
}

// Compares the full codes, then the base codes, then the variations of the preferred base. "en-US"
// therefore matches "en-GB" through "en". If either side is absent there is no match, even when
// both are.
bool languageMatches(const std::optional<QString>& trackLanguage, const std::optional<QString>& preferred) {
  if (!trackLanguage || !preferred) return false;
  const QString track = trackLanguage->toLower();
  const QString wanted = preferred->toLower();
  if (track == wanted) return true;
  const QString trackBase = track.section('-', 0, 0);
  const QString wantedBase = wanted.section('-', 0, 0);
  if (trackBase == wantedBase) return true;
  return LanguageCodes::getVariations(wantedBase).contains(trackBase);
}

std::optional<AudioTrack> findBestAudioMatch(const QList<AudioTrack>& tracks, const AudioTrack& preferred) {
  return findBestTrackMatch(tracks, preferred);
}

std::optional<SubtitleTrack> findBestSubtitleMatch(const QList<SubtitleTrack>& tracks, const SubtitleTrack& preferred) {
  // Off has to be handled first: the matching below drops "no" entries and would go on to compare
  // the titles and languages of real tracks.
  if (preferred.id == QLatin1String("no")) return SubtitleTrack::off();
  return findBestTrackMatch(tracks, preferred);
}

// With automatic audio choice switched off this gives none, which passes the decision to the
// default track.
std::optional<AudioTrack> findAudioTrackByProfile(const QList<AudioTrack>& tracks, const PlexUserProfile& profile) {
  if (tracks.isEmpty() || !profile.autoSelectAudio) return std::nullopt;
  return firstByLanguages(tracks, preferredLanguages(profile.defaultAudioLanguage, profile.defaultAudioLanguages));
}

// Two kinds of negative answer matter here: SubtitleTrack::off() is a decision that ends the
// search, while none lets the caller go on to its own fallback.
std::optional<SubtitleTrack> findSubtitleTrackByProfile(const QList<SubtitleTrack>& tracks,
                                                        const PlexUserProfile& profile,
                                                        const std::optional<AudioTrack>& selectedAudio) {
  if (tracks.isEmpty()) return std::nullopt;
  if (profile.autoSelectSubtitle == 0) return SubtitleTrack::off();
  // In this mode subtitles are dropped when the audio is already in the preferred subtitle
  // language. Only the single default language is consulted, not the list, and the audio language
  // must equal one of its variations in full, without reduction to a base code.
  if (profile.autoSelectSubtitle == 1 && selectedAudio && profile.defaultSubtitleLanguage) {
    const QString audioLanguage = selectedAudio->language.value_or(QString()).toLower();
    if (LanguageCodes::getVariations(profile.defaultSubtitleLanguage->toLower()).contains(audioLanguage))
      return SubtitleTrack::off();
  }
  const QStringList languages = preferredLanguages(profile.defaultSubtitleLanguage, profile.defaultSubtitleLanguages);
  if (languages.isEmpty()) return std::nullopt;
  // The forced filter works on what the SDH filter left, so strict modes can empty the pool. Then
  // all tracks return and language alone decides. Example: from "English" and "English SDH",
  // accessibility 1 keeps the second, forced mode 2 then keeps none, and the choice is made from
  // both again.
  QList<SubtitleTrack> pool = filterSubtitlesByForced(
      filterSubtitlesBySDH(tracks, profile.defaultSubtitleAccessibility), profile.defaultSubtitleForced);
  if (pool.isEmpty()) pool = tracks;
  return firstByLanguages(pool, languages);
}

TrackSelectionService::TrackSelectionService(Player* player, std::optional<PlexUserProfile> profile,
                                             PlexMetadata metadata, std::optional<PlexMediaInfo> mediaInfo)
    : player_(player), profile_(std::move(profile)), metadata_(std::move(metadata)), mediaInfo_(std::move(mediaInfo)) {}

// Gives none only for an empty list; otherwise the last rules guarantee a track.
std::optional<TrackSelectionResult<AudioTrack>> TrackSelectionService::selectAudioTrack(
    const QList<AudioTrack>& tracks, const std::optional<AudioTrack>& preferred) const {
  using P = TrackSelectionPriority;
  if (tracks.isEmpty()) return std::nullopt;
  if (preferred)
    if (auto t = findBestAudioMatch(tracks, *preferred)) return TrackSelectionResult<AudioTrack>{*t, P::navigation};
  if (mediaInfo_) {
    for (const PlexAudioTrack& stream : mediaInfo_->audioTracks) {
      if (!stream.selected) continue;
      if (auto t = findMpvTrackForPlexAudio(stream, tracks)) return TrackSelectionResult<AudioTrack>{*t, P::plexSelected};
      // Only the first selected stream is tried. If it pairs with no track, the item's language
      // preference is next.
      break;
    }
  }
  if (metadata_.audioLanguage)
    for (const AudioTrack& t : tracks)
      if (languageMatches(t.language, metadata_.audioLanguage)) return TrackSelectionResult<AudioTrack>{t, P::perMedia};
  if (profile_)
    if (auto t = findAudioTrackByProfile(tracks, *profile_)) return TrackSelectionResult<AudioTrack>{*t, P::profile};
  for (const AudioTrack& t : tracks)
    if (t.isDefault) return TrackSelectionResult<AudioTrack>{t, P::defaultTrack};
  // The default priority also covers this case, where no track is flagged as default.
  return TrackSelectionResult<AudioTrack>{tracks.first(), P::defaultTrack};
}

// Always gives an answer, with off as the last resort. Unlike audio, a track's default flag plays
// no part here.
TrackSelectionResult<SubtitleTrack> TrackSelectionService::selectSubtitleTrack(
    const QList<SubtitleTrack>& tracks, const std::optional<SubtitleTrack>& preferred,
    const std::optional<AudioTrack>& selectedAudio) const {
  using P = TrackSelectionPriority;
  using R = TrackSelectionResult<SubtitleTrack>;
  if (preferred) {
    // Checked before the list is looked at, so a carried-over "off" holds even when the item has
    // no subtitles.
    if (preferred->id == QLatin1String("no")) return R{SubtitleTrack::off(), P::navigation};
    if (!tracks.isEmpty())
      if (auto t = findBestSubtitleMatch(tracks, *preferred)) return R{*t, P::navigation};
  }
  if (mediaInfo_ && !tracks.isEmpty()) {
    for (const PlexSubtitleTrack& stream : mediaInfo_->subtitleTracks) {
      if (!stream.selected) continue;
      if (auto t = findMpvTrackForPlexSubtitle(stream, tracks)) return R{*t, P::plexSelected};
      break;
    }
  }
  if (metadata_.subtitleLanguage) {
    const QString& wanted = *metadata_.subtitleLanguage;
    // An empty text or "none" is an explicit wish for no subtitles; an absent value means no
    // preference. A wanted language that no track offers falls through to the profile.
    if (wanted == QLatin1String("none") || wanted.isEmpty()) return R{SubtitleTrack::off(), P::perMedia};
    for (const SubtitleTrack& t : tracks)
      if (languageMatches(t.language, wanted)) return R{t, P::perMedia};
  }
  if (profile_ && !tracks.isEmpty())
    if (auto t = findSubtitleTrackByProfile(tracks, *profile_, selectedAudio)) return R{*t, P::profile};
  return R{SubtitleTrack::off(), P::off};
}

// The arguments are taken by value because the coroutine uses them after its sleeps, when a
// caller's originals may be gone. The service itself must live until the task ends, since members
// are read after each sleep.
QCoro::Task<> TrackSelectionService::selectAndApplyTracks(
    std::function<void(const AudioTrack&)> onAudioTrackChanged,
    std::function<void(const SubtitleTrack&)> onSubtitleTrackChanged, std::optional<AudioTrack> preferredAudioTrack,
    std::optional<SubtitleTrack> preferredSubtitleTrack, double defaultPlaybackSpeed) {
  for (int waits = 0; waits < 100; ++waits) {
    // The player can be destroyed during a sleep, so the pointer is tested again on each round and
    // once more after the loop.
    if (!player_) co_return;
    const Tracks& tracks = player_->state().tracks;
    // One kind of track is enough to stop waiting. After 100 rounds, about 10 seconds, the method
    // goes on with empty lists: no audio is chosen and subtitles resolve to off.
    if (!tracks.audio.isEmpty() || !tracks.subtitle.isEmpty()) break;
    co_await QCoro::sleepFor(100ms);
  }
  if (!player_) co_return;
  // Filtered copies are taken here, so both choices rest on the same snapshot even if applying the
  // audio track changes the player's state.
  const QList<AudioTrack> audio = candidates(player_->state().tracks.audio);
  const QList<SubtitleTrack> subtitles = candidates(player_->state().tracks.subtitle);

  const auto audioResult = selectAudioTrack(audio, preferredAudioTrack);
  if (audioResult) {
    appLogger().d(QStringLiteral("Audio: ") + logName(audioResult->track) + " [" +
                  trackSelectionPriorityName(audioResult->priority) + "]");
    player_->selectAudioTrack(audioResult->track);
    // Other priorities are not reported back. The callback is tested because calling an empty
    // std::function throws.
    if (audioResult->priority == TrackSelectionPriority::navigation && onAudioTrackChanged)
      onAudioTrackChanged(audioResult->track);
  }
  const auto subtitleResult =
      selectSubtitleTrack(subtitles, preferredSubtitleTrack,
                          audioResult ? std::optional(audioResult->track) : std::nullopt);
  const SubtitleTrack& subtitle = subtitleResult.track;
  appLogger().d(QStringLiteral("Subtitle: ") + (subtitle.id == QLatin1String("no") ? QStringLiteral("OFF") : logName(subtitle)) +
                " [" + trackSelectionPriorityName(subtitleResult.priority) + "]");
  // Applied even when the result is off, so that subtitles the player turned on by itself are
  // switched off.
  player_->selectSubtitleTrack(subtitle);
  if (subtitleResult.priority == TrackSelectionPriority::navigation && onSubtitleTrackChanged)
    onSubtitleTrackChanged(subtitle);

  // At exactly 1.0 the player's current rate is left untouched.
  if (defaultPlaybackSpeed != 1.0) player_->setRate(defaultPlaybackSpeed);
}
