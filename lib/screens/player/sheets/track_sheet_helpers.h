#pragma once
// What every player sheet shares: the size limits of a sheet, the track filter that hides
// the player's "auto" and "no" entries, and the selection rules of the track lists.
#include "mpv/player_state.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <type_traits>

#include <QtQml/qqmlregistration.h>

class TrackFilterHelper {
 public:
  template <class T>
  static bool isAllowedTrack(const T& track) {
    if constexpr (std::is_same_v<T, AudioTrack> || std::is_same_v<T, SubtitleTrack>)
      return track.id != QLatin1String("auto") && track.id != QLatin1String("no");
    else
      return true;
  }
  template <class T>
  static QList<T> filterTracks(const QList<T>& tracks) {
    QList<T> out;
    for (const T& track : tracks)
      if (isAllowedTrack(track)) out << track;
    return out;
  }
  template <class T>
  static QList<T> extractAndFilterTracks(const std::optional<Tracks>& tracks,
                                         const std::function<QList<T>(const Tracks&)>& extract) {
    return tracks ? filterTracks(extract(*tracks)) : QList<T>();
  }
  template <class T>
  static bool hasTracks(const QList<T>& tracks) {
    return !filterTracks(tracks).isEmpty();
  }
  template <class T>
  static bool hasMultipleTracks(const QList<T>& tracks) {
    return filterTracks(tracks).size() > 1;
  }
};

class TrackSelectionHelper {
 public:
  template <class T>
  static QString getEmptyMessage() {
    if constexpr (std::is_same_v<T, SubtitleTrack>)
      return QStringLiteral("No subtitles available");
    else if constexpr (std::is_same_v<T, AudioTrack>)
      return QStringLiteral("No audio tracks available");
    else
      return QStringLiteral("No tracks available");
  }
  template <class T>
  static bool isOffSelected(const std::optional<T>& current, const std::function<bool(const T&)>& isOffTrack) {
    if (!current) return true;
    return isOffTrack ? isOffTrack(*current) : false;
  }
};

// The size limits of a player sheet and the height of its frame, from the window's logical
// size: 600 wide or more, at most 700 wide and 300 to 400 high; narrower, the full width and
// half to three quarters of the height.
struct SheetConstraints {
  double maxWidth = 0;
  double minHeight = 0;
  double maxHeight = 0;
  // Three quarters of the window height, within the limits.
  double frameHeight = 0;
};
SheetConstraints getBottomSheetConstraints(QSizeF window);

// The sheets' shared rules for QML (singleton PlayerSheets).
class PlayerSheetsSupport : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PlayerSheets)
  QML_SINGLETON
 public:
  // {maxWidth, minHeight, maxHeight, frameHeight}
  Q_INVOKABLE QVariantMap constraints(double windowWidth, double windowHeight) const;
  // Signed offset text ("+300ms").
  Q_INVOKABLE QString formatSyncOffset(double milliseconds) const;
};

// A track as QML and the screen's callbacks see it.
QVariantMap audioTrackToMap(const AudioTrack& track);
QVariantMap subtitleTrackToMap(const SubtitleTrack& track);
