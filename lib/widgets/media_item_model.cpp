#include "widgets/media_item_model.h"

#include <stdexcept>

#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "providers/settings_provider.h"
#include "services/download_storage_service.h"

MediaItemModel::MediaItemModel(QObject* parent) : QAbstractListModel(parent) {
  if (MainAppState::exists()) setSettingsProvider(MainAppState::instance().settingsProvider());
}

void MediaItemModel::setSettingsProvider(SettingsProvider* settings) {
  disconnect(settingsConnection_);
  settings_ = settings;
  if (settings) settingsConnection_ = connect(settings, &SettingsProvider::changed, this, &MediaItemModel::settingsChanged);
  settingsChanged();
}

void MediaItemModel::settingsChanged() {
  cardsChanged();
  emit layoutChanged();
}

void MediaItemModel::cardsChanged() {
  if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {CardRole});
}

MediaCardSettings MediaItemModel::cardSettings() const {
  MediaCardSettings settings;
  if (!settings_) return settings;
  settings.episodePosterMode = settings_->episodePosterMode();
  settings.hideSpoilers = settings_->hideSpoilers();
  settings.showUnwatchedCount = settings_->showUnwatchedCount();
  settings.libraryDensity = settings_->libraryDensity();
  return settings;
}

void MediaItemModel::setItems(QList<MediaCardItem> items) {
  beginResetModel();
  items_ = std::move(items);
  QHash<QString, QString> serverOfTitle;
  sharedTitles_.clear();
  for (const MediaCardItem& item : items_) {
    const auto* metadata = std::get_if<PlexMetadata>(&item);
    if (!metadata) continue;
    const QString server = metadata->serverId.value_or(QString());
    const auto seen = serverOfTitle.constFind(metadata->title);
    if (seen == serverOfTitle.constEnd()) serverOfTitle.insert(metadata->title, server);
    else if (*seen != server) sharedTitles_.insert(metadata->title);
  }
  endResetModel();
  emit countChanged();
  emit layoutChanged();
}

void MediaItemModel::setMetadata(const QList<PlexMetadata>& items) {
  QList<MediaCardItem> cards;
  cards.reserve(items.size());
  for (const PlexMetadata& item : items) cards.append(item);
  setItems(std::move(cards));
}

void MediaItemModel::appendMetadata(const QList<PlexMetadata>& items) {
  if (items.isEmpty()) return;
  const int first = int(items_.size());
  beginInsertRows({}, first, first + int(items.size()) - 1);
  for (const PlexMetadata& item : items) items_.append(item);
  endInsertRows();
  emit countChanged();
  emit layoutChanged();
}

void MediaItemModel::replaceAt(int index, const MediaCardItem& item) {
  if (index < 0 || index >= items_.size()) return;
  items_[index] = item;
  const QModelIndex changed = this->index(index);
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
  settingsChanged();
}

bool MediaItemModel::wideLayout() const {
  const EpisodePosterMode mode = cardSettings().episodePosterMode;
  if (mode != EpisodePosterMode::episodeThumbnail) return false;
  for (const MediaCardItem& item : items_) {
    if (const auto* metadata = std::get_if<PlexMetadata>(&item); metadata && metadata->usesWideAspectRatio(mode))
      return true;
  }
  return false;
}

bool MediaItemModel::mixed() const {
  const EpisodePosterMode mode = cardSettings().episodePosterMode;
  bool anyWide = false;
  bool anyTall = false;
  for (const MediaCardItem& item : items_) {
    const auto* metadata = std::get_if<PlexMetadata>(&item);
    if (!metadata) continue;
    (metadata->usesWideAspectRatio(mode) ? anyWide : anyTall) = true;
  }
  return anyWide && anyTall;
}

QString MediaItemModel::localArtworkPath(const MediaCardItem& card, const QString& posterPath) const {
  const auto* item = std::get_if<PlexMetadata>(&card);
  if (!offline_ || !item || !item->serverId || !MainAppState::exists()) return QString();
  DownloadProvider* downloads = MainAppState::instance().downloadProvider();
  if (!downloads) return QString();
  const std::optional<DownloadedArtwork> artwork = downloads->getArtworkPaths(item->globalKey());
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
  const MediaCardItem& item = items_[row];
  QVariantMap map = MediaCardData::build(item, cardSettings(), mixedHubContext_);
  map.insert(QStringLiteral("localArtworkPath"), localArtworkPath(item, map.value(QStringLiteral("posterPath")).toString()));
  map.insert(QStringLiteral("offline"), offline_);
  const auto* metadata = std::get_if<PlexMetadata>(&item);
  if (namesServers_ && metadata && metadata->serverName && sharedTitles_.contains(metadata->title)) {
    const auto withServer = [&](const QString& key) {
      const QString line = map.value(key).toString();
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
  beginResetModel();
  namesServers_ = names;
  endResetModel();
}

int MediaItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant MediaItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == CardRole) return card(index.row());
  if (role == IndexRole) return index.row();
  return {};
}

QHash<int, QByteArray> MediaItemModel::roleNames() const { return {{CardRole, "card"}, {IndexRole, "itemIndex"}}; }
