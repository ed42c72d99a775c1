#pragma once
// The rows of a regular playlist page: one row per entry, keyed by its playlistItemID (its
// rating key without one), changed row by row so a reorder moves rows instead of rebuilding the
// list. Each row carries what PlaylistItemCard draws.
#include "models/plex_metadata.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class PlaylistRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the playlist page")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Role { RowKeyRole = Qt::UserRole + 1, TitleRole, SubtitleRole, DurationTextRole, PosterPathRole, ServerIdRole,
              ProgressRole, RatingKeyRole };

  using QAbstractListModel::QAbstractListModel;

  // Brings the rows to `items` with the fewest row changes the two lists allow for a single
  // move, removal or insertion; anything else resets the rows.
  void sync(const QList<PlexMetadata>& items);

  // The second line of a row: "S1E2 - Title" for an episode, the year for a movie, else the type.
  static QString subtitleFor(const PlexMetadata& item);
  static QString rowKey(const PlexMetadata& item);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  QList<PlexMetadata> rows_;
};
