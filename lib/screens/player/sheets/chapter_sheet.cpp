/*
 * Tracks which chapter contains the playing position and builds the sheet's rows from the chapter
 * list on request. Position changes, a new player and new chapters all go through updateCurrent(),
 * which announces new rows only when the index differs, so ordinary position updates do not
 * rebuild the list. Chapters arrive from QML as variant maps or from C++ as a list, and both
 * routes end in setChapters().
 */
#include "screens/player/sheets/chapter_sheet.h"

#include "mpv/player.h"
#include "services/download_storage_service.h"
#include "utils/formatters.h"

ChapterSheetController::ChapterSheetController(QObject* parent) : QObject(parent) {}

void ChapterSheetController::setPlayer(Player* player) {
  if (player_ == player) return;
  // Otherwise the former player's position changes would keep triggering updateCurrent().
  if (player_) player_->disconnect(this);
  player_ = player;
  if (player_) connect(player_, &Player::positionChanged, this, &ChapterSheetController::updateCurrent);
  // Without a player the position counts as 0, so a chapter that starts there is marked.
  updateCurrent();
  emit playerChanged();
}

void ChapterSheetController::setChaptersVariant(const QVariantList& chapters) { setChapters(chaptersFromVariant(chapters)); }

void ChapterSheetController::setChapters(const QList<PlexChapter>& chapters) {
  chapters_ = chapters;
  emit chaptersChanged();
  current_.reset();
  updateCurrent();
  // Emitted whatever updateCurrent() found: with no chapter at the position the index stays none
  // and it signals nothing, although the rows are new.
  emit rowsChanged();
}

// With starts 0, 60000 and 120000 and no ends, position 60000 gives 1, because the first chapter
// ends just before it, and 500000 gives 2, because the last is open-ended. If the first has its
// own end at 50000, position 55000 falls in a gap and gives none.
std::optional<int> ChapterSheetController::currentChapterIndex(const QList<PlexChapter>& chapters, qint64 positionMs) {
  for (int i = 0; i < chapters.size(); ++i) {
    const qint64 start = chapters[i].startTimeOffset.value_or(0);
    std::optional<qint64> end = chapters[i].endTimeOffset;
    if (!end && i + 1 < chapters.size()) end = chapters[i + 1].startTimeOffset.value_or(0);
    if (start <= positionMs && (!end || positionMs < *end)) return i;
  }
  return std::nullopt;
}

void ChapterSheetController::updateCurrent() {
  const std::optional<int> next = currentChapterIndex(chapters_, player_ ? player_->state().position.count() : 0);
  if (next == current_) return;
  current_ = next;
  emit rowsChanged();
}

QVariantList ChapterSheetController::rows() const {
  QVariantList out;
  for (int i = 0; i < chapters_.size(); ++i) {
    const PlexChapter& chapter = chapters_[i];
    QString localThumb;
    if (chapter.thumb && !serverId_.isEmpty()) {
      try {
        localThumb = DownloadStorageService::instance().getArtworkPathSync(serverId_, *chapter.thumb);
      } catch (const std::exception&) {
        // The artwork folder is not known yet: the network image alone.
      }
    }
    out << QVariantMap{{"label", chapter.label()},
                       {"startText", formatDurationTimestamp(std::chrono::milliseconds(chapter.startTimeOffset.value_or(0)))},
                       {"thumb", chapter.thumb.value_or(QString())},
                       {"localThumb", localThumb},
                       {"current", current_ == i}};
  }
  return out;
}

// An index outside the list does nothing, not even close the sheet; without a player the sheet
// still closes.
void ChapterSheetController::choose(int index) {
  if (index < 0 || index >= chapters_.size()) return;
  if (player_) player_->seek(std::chrono::milliseconds(chapters_[index].startTimeOffset.value_or(0)));
  emit closeRequested();
}

QVariantList ChapterSheetController::chaptersToVariant(const QList<PlexChapter>& chapters) {
  QVariantList out;
  for (const PlexChapter& c : chapters) {
    QVariantMap map;
    // Only fields that are set are written, so "absent" survives the round trip through QML and
    // does not turn into 0.
    if (c.index) map.insert("index", *c.index);
    if (c.startTimeOffset) map.insert("startTimeOffset", *c.startTimeOffset);
    if (c.endTimeOffset) map.insert("endTimeOffset", *c.endTimeOffset);
    if (c.title) map.insert("title", *c.title);
    if (c.thumb) map.insert("thumb", *c.thumb);
    out << map;
  }
  return out;
}

QList<PlexChapter> ChapterSheetController::chaptersFromVariant(const QVariantList& chapters) {
  QList<PlexChapter> out;
  for (const QVariant& value : chapters) {
    const QVariantMap map = value.toMap();
    PlexChapter c;
    if (map.contains("index")) c.index = map.value("index").toLongLong();
    if (map.contains("startTimeOffset")) c.startTimeOffset = map.value("startTimeOffset").toLongLong();
    // Converting a missing key would yield 0. An end of 0 instead of none would keep the chapter
    // from ever being current, as no position from 0 upwards lies before it.
    if (map.contains("endTimeOffset")) c.endTimeOffset = map.value("endTimeOffset").toLongLong();
    if (map.contains("title")) c.title = map.value("title").toString();
    if (map.contains("thumb")) c.thumb = map.value("thumb").toString();
    out << c;
  }
  return out;
}
