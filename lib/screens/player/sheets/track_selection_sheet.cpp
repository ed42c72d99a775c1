/*
 * Turns the player's tracks of one kind into the rows of a selection sheet and a tapped row back
 * into a track. A new player, a new kind and each track signal of the player run rebuild, which
 * fills the rows together with the filtered track list behind them. choose relies on the two
 * matching by position, so they must only change together.
 */
#include "screens/player/sheets/track_selection_sheet.h"

#include "i18n/translations.h"
#include "screens/player/sheets/track_sheet_helpers.h"
#include "services/track_label_builder.h"

TrackSelectionSheetController::TrackSelectionSheetController(QObject* parent) : QObject(parent) {}

void TrackSelectionSheetController::setPlayer(Player* player) {
  if (player_ == player) return;
  if (player_) player_->disconnect(this);
  player_ = player;
  if (player_) {
    connect(player_, &Player::tracksChanged, this, &TrackSelectionSheetController::rebuild);
    connect(player_, &Player::trackChanged, this, &TrackSelectionSheetController::rebuild);
  }
  // The rows are rebuilt before the signal, so a handler of playerChanged already sees the new
  // player's rows; a null player leaves them empty.
  rebuild();
  emit playerChanged();
}

// Text other than "subtitle" is treated as audio.
void TrackSelectionSheetController::setKind(const QString& kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  rebuild();
  emit kindChanged();
}

QString TrackSelectionSheetController::title() const {
  return isSubtitle() ? t().videoControls().subtitlesLabel() : t().videoControls().audioLabel();
}

QString TrackSelectionSheetController::emptyMessage() const {
  return isSubtitle() ? TrackSelectionHelper::getEmptyMessage<SubtitleTrack>()
                      : TrackSelectionHelper::getEmptyMessage<AudioTrack>();
}

// Both track lists are cleared, so after a change of kind only the current kind can hold tracks.
void TrackSelectionSheetController::rebuild() {
  rows_.clear();
  audio_.clear();
  subtitles_.clear();
  if (player_) {
    const PlayerState& state = player_->state();
    if (isSubtitle()) {
      subtitles_ = TrackFilterHelper::filterTracks(state.tracks.subtitle);
      const std::optional<SubtitleTrack> current = state.track.subtitle;
      if (!subtitles_.isEmpty()) {
        // Off is marked when the player reports no subtitle track or the one with id "no". While
        // the current id is "auto", neither Off nor a track row is marked.
        const bool offSelected = TrackSelectionHelper::isOffSelected<SubtitleTrack>(
            current, [](const SubtitleTrack& track) { return track.id == QLatin1String("no"); });
        rows_ << QVariantMap{{"label", QStringLiteral("Off")}, {"selected", offSelected}, {"off", true}};
      }
      const QString currentId = current ? current->id : QString();
      for (int i = 0; i < subtitles_.size(); ++i) {
        const SubtitleTrack& track = subtitles_[i];
        rows_ << QVariantMap{
            {"label", TrackLabelBuilder::buildSubtitleLabel(track.codec, i, track.language, track.title)},
            {"selected", track.id == currentId},
            {"off", false}};
      }
    } else {
      audio_ = TrackFilterHelper::filterTracks(state.tracks.audio);
      const QString currentId = state.track.audio ? state.track.audio->id : QString();
      for (int i = 0; i < audio_.size(); ++i) {
        const AudioTrack& track = audio_[i];
        rows_ << QVariantMap{
            {"label", TrackLabelBuilder::buildAudioLabel(track.channels, track.codec, i, track.language, track.title)},
            {"selected", track.id == currentId},
            {"off", false}};
      }
    }
  }
  empty_ = audio_.isEmpty() && subtitles_.isEmpty();
  emit rowsChanged();
}

void TrackSelectionSheetController::choose(int row) {
  // A row outside the list is ignored and leaves the sheet open.
  if (row < 0 || row >= rows_.size()) return;
  if (player_) {
    if (isSubtitle()) {
      // The Off row shifts the tracks by one: row 1 is subtitles_[0]. The track is a copy, so it
      // stays valid if the selection triggers a rebuild that clears the list.
      const SubtitleTrack track = row == 0 ? SubtitleTrack::off() : subtitles_.value(row - 1);
      // Not awaited: the sheet closes before the player has answered.
      player_->selectSubtitleTrack(track);
      emit trackChosen(subtitleTrackToMap(track));
    } else {
      // Audio has no Off row, so the row number is the list index.
      const AudioTrack track = audio_.value(row);
      player_->selectAudioTrack(track);
      emit trackChosen(audioTrackToMap(track));
    }
  }
  emit closeRequested();
}
