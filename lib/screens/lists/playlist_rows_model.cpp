/*
 * Serves playlist entries to a view as rows and turns each new list into row signals. sync
 * compares old and new keys and reports a single move, removal or insertion where it recognises
 * one, else a full reset, so the view can keep its rows through small changes. Texts and progress
 * are worked out when a role is read.
 */
#include "screens/lists/playlist_rows_model.h"

#include "i18n/translations.h"
#include "utils/formatters.h"

#include <algorithm>

// The entry id comes first because one title listed twice has the same ratingKey. The prefixes
// keep the two kinds apart: 42 gives p42 or r42.
QString PlaylistRowsModel::rowKey(const PlexMetadata& item) {
  return item.playlistItemID ? QStringLiteral("p") + QString::number(*item.playlistItemID)
                             : QStringLiteral("r") + item.ratingKey;
}

QString PlaylistRowsModel::subtitleFor(const PlexMetadata& item) {
  const QString type = item.type.toLower();
  if (type == QLatin1String("episode")) {
    const std::optional<QString> sub = item.displaySubtitle();
    if (item.parentIndex && item.index) {
      QString text = QStringLiteral("S%1E%2").arg(*item.parentIndex).arg(*item.index);
      if (sub) text += QStringLiteral(" - ") + *sub;
      return text;
    }
    return sub.value_or(t().discover().tvShow());
  }
  if (type == QLatin1String("movie")) return item.year ? QString::number(*item.year) : t().discover().movie();
  return item.type;
}

void PlaylistRowsModel::sync(const QList<PlexMetadata>& items) {
  const int oldCount = int(rows_.size());
  const int newCount = int(items.size());
  auto sameKeys = [&](int from, int to, int shift) {
    for (int i = from; i < to; ++i)
      if (rowKey(rows_[i]) != rowKey(items[i + shift])) return false;
    return true;
  };
  // Runs after the row signal, with the row count already right, so that content changed under an
  // equal key is shown too.
  auto refreshAll = [&] {
    rows_ = items;
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
  };
  if (oldCount == newCount) {
    // Equal keys in order: only contents changed. One row moved: keys differ in one span.
    int first = 0;
    while (first < newCount && rowKey(rows_[first]) == rowKey(items[first])) ++first;
    if (first == newCount) return refreshAll();
    int last = newCount - 1;
    while (last > first && rowKey(rows_[last]) == rowKey(items[last])) --last;
    // From A B C D to B C A D, first is 0 and last is 2: old A equals the new row 2, and old rows
    // 1 to 2 equal new rows 0 to 1.
    if (rowKey(rows_[first]) == rowKey(items[last]) && sameKeys(first + 1, last + 1, -1)) {
      // Qt counts the destination before the move, as the row to land in front of, so going down
      // to place 2 is given as 3.
      beginMoveRows({}, first, first, {}, last + 1);  // down
      rows_.move(first, last);
      endMoveRows();
      return refreshAll();
    }
    // The mirror case: from A B C D to C A B D, old row 2 equals new row 0 and the rows between
    // shift down by one.
    if (rowKey(rows_[last]) == rowKey(items[first]) && sameKeys(first, last, 1)) {
      beginMoveRows({}, last, last, {}, first);  // up
      rows_.move(last, first);
      endMoveRows();
      return refreshAll();
    }
  } else if (newCount == oldCount - 1) {
    int at = 0;
    while (at < newCount && rowKey(rows_[at]) == rowKey(items[at])) ++at;
    // From A B C to A C, at stops at 1 and old row 2 must equal new row 1. When the last row went,
    // the span to compare is empty and the test passes.
    if (sameKeys(at + 1, oldCount, -1)) {
      beginRemoveRows({}, at, at);
      rows_.removeAt(at);
      endRemoveRows();
      emit countChanged();
      return refreshAll();
    }
  } else if (newCount == oldCount + 1) {
    int at = 0;
    while (at < oldCount && rowKey(rows_[at]) == rowKey(items[at])) ++at;
    if (sameKeys(at, oldCount, 1)) {
      beginInsertRows({}, at, at);
      rows_.insert(at, items[at]);
      endInsertRows();
      emit countChanged();
      return refreshAll();
    }
  }
  // Several rows changed at once, which none of the single-row signals can describe.
  beginResetModel();
  rows_ = items;
  endResetModel();
  if (oldCount != newCount) emit countChanged();
}

int PlaylistRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PlaylistRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const PlexMetadata& item = rows_[index.row()];
  switch (role) {
    case RowKeyRole: return rowKey(item);
    case TitleRole: return item.displayTitle();
    case SubtitleRole: return subtitleFor(item);
    case DurationTextRole: return item.duration ? formatDurationTextual(*item.duration) : QString();
    case PosterPathRole: return item.posterThumb().value_or(QString());
    case ServerIdRole: return item.serverId.value_or(QString());
    // Half of the duration watched gives 0.5. -1 means there is nothing to show, as distinct from
    // 0, and the duration test prevents a division by zero.
    case ProgressRole:
      if (item.viewOffset && item.duration && *item.duration > 0)
        return std::clamp(double(*item.viewOffset) / double(*item.duration), 0.0, 1.0);
      return -1.0;
    case RatingKeyRole: return item.ratingKey;
  }
  return {};
}

QHash<int, QByteArray> PlaylistRowsModel::roleNames() const {
  return {{RowKeyRole, "rowKey"},       {TitleRole, "title"},       {SubtitleRole, "subtitle"},
          {DurationTextRole, "durationText"}, {PosterPathRole, "posterPath"}, {ServerIdRole, "serverId"},
          {ProgressRole, "progress"},   {RatingKeyRole, "ratingKey"}};
}
