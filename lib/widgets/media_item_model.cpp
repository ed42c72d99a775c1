/*
 * Holds a list of items as compact rows and builds each card's map when a view asks for it.
 * Incoming lists are packed into rows, with titles found on several servers noted along the way,
 * and the change is announced as narrowly as it can be, so that views keep the delegates of rows
 * that stay. Because data builds the card from the current settings at every read, a settings
 * change only has to announce the rows as changed. The layout questions are answered from bits
 * stored in each row, without unpacking any item.
 */
#include "widgets/media_item_model.h"

#include <algorithm>
#include <stdexcept>

#include "main/main_app_state.h"
#include "models/packed_metadata.h"
#include "providers/download_provider.h"
#include "providers/settings_provider.h"
#include "services/download_storage_service.h"

MediaItemModel::MediaItemModel(QObject* parent) : QAbstractListModel(parent) {
  // Without the application root there is no settings holder, and cardSettings then answers the
  // defaults.
  if (MainAppState::exists()) setSettingsProvider(MainAppState::instance().settingsProvider());
}

// The old connection is dropped first, or the previous holder would go on refreshing this model.
// Null is allowed and returns the cards to default settings.
void MediaItemModel::setSettingsProvider(SettingsProvider* settings) {
  disconnect(settingsConnection_);
  settings_ = settings;
  if (settings) settingsConnection_ = connect(settings, &SettingsProvider::changed, this, &MediaItemModel::settingsChanged);
  settingsChanged();
}

void MediaItemModel::settingsChanged() {
  cardsChanged();
  // This is the class's own signal, which hides the one of the same name in QAbstractListModel's
  // base; it notifies wideLayout, mixed and offline.
  emit layoutChanged();
}

void MediaItemModel::cardsChanged() {
  // An empty list has no first or last index to announce.
  if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {CardRole});
}

MediaCardSettings MediaItemModel::cardSettings() const {
  MediaCardSettings settings;
  // The guarded pointer also turns null when the provider is destroyed, so this covers a holder
  // that has gone away.
  if (!settings_) return settings;
  settings.episodePosterMode = settings_->episodePosterMode();
  settings.hideSpoilers = settings_->hideSpoilers();
  settings.showUnwatchedCount = settings_->showUnwatchedCount();
  settings.libraryDensity = settings_->libraryDensity();
  return settings;
}

MediaItemModel::Row MediaItemModel::rowOf(const MediaCardItem& item) {
  if (const auto* playlist = std::get_if<PlexPlaylist>(&item)) {
    Row row;
    row.playlist = std::make_shared<const PlexPlaylist>(*playlist);
    return row;
  }
  return rowOf(std::get<PlexMetadata>(item));
}

// The wide bits are worked out while the item is still unpacked, so that wideLayout and mixed can
// scan thousands of rows cheaply. A mode numbered 2 sets 1 << 2 = 4; mode values must stay below 8
// to fit the byte.
MediaItemModel::Row MediaItemModel::rowOf(const PlexMetadata& metadata) {
  Row row;
  row.packed = PackedMetadata::pack(metadata);
  for (const EpisodePosterMode mode :
       {EpisodePosterMode::seriesPoster, EpisodePosterMode::seasonPoster, EpisodePosterMode::episodeThumbnail}) {
    if (metadata.usesWideAspectRatio(mode)) row.wideModes |= quint8(1u << int(mode));
  }
  return row;
}

// A server item is unpacked anew at each call, so hold on to the result rather than asking
// repeatedly.
MediaCardItem MediaItemModel::item(int index) const {
  if (index < 0 || index >= items_.size()) return PlexMetadata();
  const Row& row = items_[index];
  if (row.playlist) return *row.playlist;
  return PackedMetadata::unpack(row.packed);
}

QList<MediaCardItem> MediaItemModel::items() const {
  QList<MediaCardItem> list;
  list.reserve(items_.size());
  for (int i = 0; i < items_.size(); ++i) list.append(item(i));
  return list;
}

namespace {
// Titles that more than one server holds, found as the items go by.
class SharedTitleFinder {
 public:
  // Remembering only the first server of a title is enough, since any second server must differ
  // from it. Items without a server count together as one more server.
  void add(const PlexMetadata& item) {
    const QString server = item.serverId.value_or(QString());
    const auto seen = serverOfTitle_.constFind(item.title);
    if (seen == serverOfTitle_.constEnd()) serverOfTitle_.insert(item.title, server);
    else if (*seen != server) shared_.insert(item.title);
  }
  QSet<QString> shared() const { return shared_; }

 private:
  QHash<QString, QString> serverOfTitle_;
  QSet<QString> shared_;
};
}  // namespace

// The rows and titles change between the begin and end calls, and the property signals follow, so
// that their handlers already see the new list.
void MediaItemModel::reset(QList<Row> rows, QSet<QString> sharedTitles) {
  beginResetModel();
  items_ = std::move(rows);
  sharedTitles_ = std::move(sharedTitles);
  endResetModel();
  emit countChanged();
  emit layoutChanged();
}

void MediaItemModel::setItems(QList<MediaCardItem> items) {
  QList<Row> rows;
  rows.reserve(items.size());
  SharedTitleFinder titles;
  for (const MediaCardItem& item : items) {
    rows.append(rowOf(item));
    // Playlists take no part in the search for shared titles.
    if (const auto* metadata = std::get_if<PlexMetadata>(&item)) titles.add(*metadata);
  }
  reset(std::move(rows), titles.shared());
}

// Works only on its argument and a local result, touching no model, which is what lets it run off
// the GUI thread.
MediaItemModel::PackedRows MediaItemModel::packMetadata(const QList<PlexMetadata>& items) {
  PackedRows packed;
  packed.rows_.reserve(items.size());
  SharedTitleFinder titles;
  for (const PlexMetadata& item : items) {
    packed.rows_.append(rowOf(item));
    titles.add(item);
  }
  packed.sharedTitles_ = titles.shared();
  return packed;
}

void MediaItemModel::setMetadata(const QList<PlexMetadata>& items) { setPacked(packMetadata(items)); }

void MediaItemModel::setPacked(PackedRows rows) { reset(std::move(rows.rows_), std::move(rows.sharedTitles_)); }

// Needs more rows than held, and held equal to the model's size: with 20 held and 50 given it
// announces rows 20 to 49. The tail of the given list is moved from and must not be used
// afterwards.
void MediaItemModel::insertPast(QList<Row>& rows, qsizetype held) {
  beginInsertRows({}, int(held), int(rows.size()) - 1);
  items_.append(QList<Row>(std::make_move_iterator(rows.begin() + held), std::make_move_iterator(rows.end())));
  endInsertRows();
}

// With 20 rows held, 12 given removes rows 12 to 19 and refills the first 12; 50 given refills all
// 20 and inserts 20 to 49.
void MediaItemModel::fillPacked(PackedRows rows) {
  const int held = int(items_.size()), given = int(rows.rows_.size());
  const int kept = std::min(held, given);
  // If either side is empty there is no delegate to keep, so a plain reset does.
  if (kept == 0) {
    setPacked(std::move(rows));
    return;
  }
  // Set before any signal goes out, because a view may read cards at once and they depend on these
  // titles.
  sharedTitles_ = std::move(rows.sharedTitles_);
  if (given < held) {
    beginRemoveRows({}, given, held - 1);
    items_.resize(given);
    endRemoveRows();
  }
  // Only the first kept rows are moved out here; the rest must stay intact for insertPast.
  std::move(rows.rows_.begin(), rows.rows_.begin() + kept, items_.begin());
  emit dataChanged(index(0), index(kept - 1), {CardRole});
  if (given > held) insertPast(rows.rows_, held);
  if (given != held) emit countChanged();
  emit layoutChanged();
}

void MediaItemModel::appendMetadata(const QList<PlexMetadata>& items) { appendPacked(packMetadata(items)); }

void MediaItemModel::appendPacked(PackedRows rows) {
  // An empty insertion would announce a last row before the first.
  if (rows.rows_.isEmpty()) return;
  const int first = int(items_.size());
  beginInsertRows({}, first, first + int(rows.rows_.size()) - 1);
  items_.append(std::move(rows.rows_));
  endInsertRows();
  emit countChanged();
  emit layoutChanged();
}

// The held rows are not compared or rewritten, so the caller must give the same leading items. A
// list that is no longer than the held one adds and removes nothing.
void MediaItemModel::completePacked(PackedRows all) {
  const qsizetype held = items_.size();
  // The full list can reveal a title as shared that the leading rows alone did not, which changes
  // the detail lines of cards already shown.
  if (all.sharedTitles_ != sharedTitles_) {
    sharedTitles_ = std::move(all.sharedTitles_);
    if (held > 0) emit dataChanged(index(0), index(int(held) - 1), {CardRole});
  }
  if (all.rows_.size() <= held) return;
  insertPast(all.rows_, held);
  emit countChanged();
  emit layoutChanged();
}

void MediaItemModel::replaceAt(int index, const MediaCardItem& item) {
  if (index < 0 || index >= items_.size()) return;
  items_[index] = rowOf(item);
  const QModelIndex changed = this->index(index);
  // No roles are named, which tells views that every role of the row may have changed.
  emit dataChanged(changed, changed);
}

void MediaItemModel::setMixedHubContext(bool mixed) {
  if (mixedHubContext_ == mixed) return;
  mixedHubContext_ = mixed;
  cardsChanged();
  emit mixedHubContextChanged();
}

void MediaItemModel::setOffline(bool offline) {
  if (offline_ == offline) return;
  offline_ = offline;
  // Being offline alters the artwork path and offline flag in every card, so the full settings
  // refresh is reused; it also emits this property's notify signal.
  settingsChanged();
}

bool MediaItemModel::wideLayout() const {
  const EpisodePosterMode mode = cardSettings().episodePosterMode;
  if (mode != EpisodePosterMode::episodeThumbnail) return false;
  return std::any_of(items_.begin(), items_.end(), [mode](const Row& row) { return row.wideUnder(mode); });
}

// Unlike wideLayout this holds under any poster mode. Playlists are skipped, so they never make a
// list mixed, and an empty list is not mixed.
bool MediaItemModel::mixed() const {
  const EpisodePosterMode mode = cardSettings().episodePosterMode;
  bool anyWide = false;
  bool anyTall = false;
  for (const Row& row : items_) {
    if (!row.isMetadata()) continue;
    (row.wideUnder(mode) ? anyWide : anyTall) = true;
  }
  return anyWide && anyTall;
}

QString MediaItemModel::localArtworkPath(const MediaCardItem& card, const QString& posterPath) const {
  const auto* item = std::get_if<PlexMetadata>(&card);
  if (!offline_ || !item || !item->serverId || !MainAppState::exists()) return QString();
  DownloadProvider* downloads = MainAppState::instance().downloadProvider();
  if (!downloads) return QString();
  const std::optional<DownloadedArtwork> artwork = downloads->getArtworkPaths(item->globalKey());
  // The thumb recorded with the download is preferred, and the card's own poster path serves when
  // there is none.
  const QString path = artwork && artwork->thumbPath ? *artwork->thumbPath : posterPath;
  if (path.isEmpty()) return QString();
  try {
    return DownloadStorageService::instance().getArtworkPathSync(*item->serverId, path);
  } catch (const std::logic_error&) {
    return QString();
  }
}

QVariantMap MediaItemModel::card(int row) const {
  if (row < 0 || row >= items_.size()) return {};
  const MediaCardItem item = this->item(row);
  QVariantMap map = MediaCardData::build(item, cardSettings(), mixedHubContext_);
  // Must follow build, since it reads the posterPath just put into the map.
  map.insert(QStringLiteral("localArtworkPath"), localArtworkPath(item, map.value(QStringLiteral("posterPath")).toString()));
  map.insert(QStringLiteral("offline"), offline_);
  const auto* metadata = std::get_if<PlexMetadata>(&item);
  if (namesServers_ && metadata && metadata->serverName && sharedTitles_.contains(metadata->title)) {
    const auto withServer = [&](const QString& key) {
      const QString line = map.value(key).toString();
      // A line "2019" on a server called Attic becomes "2019 • Attic"; an empty line becomes the
      // name alone, without a separator.
      map.insert(key, line.isEmpty() ? *metadata->serverName : line + QStringLiteral(" • ") + *metadata->serverName);
    };
    withServer(QStringLiteral("detailLine"));
    withServer(QStringLiteral("listDetailLine"));
    map.insert(QStringLiteral("serverName"), *metadata->serverName);
  }
  return map;
}

void MediaItemModel::setNamesServersOfSharedTitles(bool names) {
  if (namesServers_ == names) return;
  // The flag can change any card's text, so the whole model is reset and views make their
  // delegates again.
  beginResetModel();
  namesServers_ = names;
  endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int MediaItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant MediaItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == CardRole) return card(index.row());
  if (role == IndexRole) return index.row();
  return {};
}

// Delegates bind to these names, so renaming one breaks the QML that uses it.
QHash<int, QByteArray> MediaItemModel::roleNames() const { return {{CardRole, "card"}, {IndexRole, "itemIndex"}}; }
