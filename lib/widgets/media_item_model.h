#pragma once
// A list of items (server items or playlists) for the cards of hub rows and grids. Each row's
// "card" role is the card's data (MediaCardData::build) under the current display settings;
// the rows change when the settings change. Rows are made when a delegate asks, so a grid of
// thousands of items costs only what is on screen; the items themselves are kept packed
// (PackedMetadata), a few hundred bytes each, and unpacked for the card or caller that asks.
#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "widgets/media_card_data.h"

class SettingsProvider;

class MediaItemModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The cards stand in a row that mixes wide and tall artwork.
  Q_PROPERTY(bool mixedHubContext READ mixedHubContext WRITE setMixedHubContext NOTIFY mixedHubContextChanged)
  // Some item uses wide artwork under the poster mode, and the mode is episodeThumbnail.
  Q_PROPERTY(bool wideLayout READ wideLayout NOTIFY layoutChanged)
  // Some items are wide and some are not.
  Q_PROPERTY(bool mixed READ mixed NOTIFY layoutChanged)
  // Downloaded content: artwork from the download folder, no server.
  Q_PROPERTY(bool offline READ offline WRITE setOffline NOTIFY layoutChanged)

 public:
  enum Role { CardRole = Qt::UserRole + 1, IndexRole };

  // Follows the root's settings holder unless another is given.
  explicit MediaItemModel(QObject* parent = nullptr);

  void setSettingsProvider(SettingsProvider* settings);
  void setItems(QList<MediaCardItem> items);
  void setMetadata(const QList<PlexMetadata>& items);
  // Adds rows at the end (the rows before keep their delegates), or replaces one row.
  void appendMetadata(const QList<PlexMetadata>& items);
  // Rows packed ahead, on any thread (a long page is packed off the GUI thread), then taken
  // as setMetadata and appendMetadata take the items.
  class PackedRows;
  static PackedRows packMetadata(const QList<PlexMetadata>& items);
  void setPacked(PackedRows rows);
  // The rows become the given ones, the rows held keeping their delegates (filled in with the
  // new items) and the rest added or removed: a grid made before its items came (on blank
  // rows) only fills its cards in.
  void fillPacked(PackedRows rows);
  void appendPacked(PackedRows rows);
  // The whole list, whose first rows were set ahead (setPacked with the list's leading rows):
  // the rows past those the model holds are added, and the rows it holds keep their delegates.
  void completePacked(PackedRows all);
  void replaceAt(int index, const MediaCardItem& item);
  // Row `index` as it was given (an empty record outside the list), and every row.
  MediaCardItem item(int index) const;
  QList<MediaCardItem> items() const;
  MediaCardSettings cardSettings() const;

  int count() const { return int(items_.size()); }
  bool mixedHubContext() const { return mixedHubContext_; }
  void setMixedHubContext(bool mixed);
  bool offline() const { return offline_; }
  void setOffline(bool offline);
  // Lists that merge servers (search): a title that comes from two servers names the server
  // of each card, as hub rows do.
  void setNamesServersOfSharedTitles(bool names);
  bool wideLayout() const;
  bool mixed() const;

  // The card of row `index` (an empty map outside the list).
  Q_INVOKABLE QVariantMap card(int index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();
  void layoutChanged();
  void mixedHubContextChanged();

 private:
  void settingsChanged();
  void cardsChanged();
  QString localArtworkPath(const MediaCardItem& item, const QString& posterPath) const;

  // One item: a server item packed, or a playlist (rare in these lists) as it is; and under
  // which poster modes the item's artwork is wide, for the layout questions over every row.
  struct Row {
    QByteArray packed;
    std::shared_ptr<const PlexPlaylist> playlist;
    quint8 wideModes = 0;
    bool isMetadata() const { return !playlist; }
    bool wideUnder(EpisodePosterMode mode) const { return wideModes & (1u << int(mode)); }
  };
  static Row rowOf(const MediaCardItem& item);
  static Row rowOf(const PlexMetadata& item);
  void reset(QList<Row> rows, QSet<QString> sharedTitles);
  // Inserts `rows` past the first `held` (the rows the model holds) after the held ones.
  void insertPast(QList<Row>& rows, qsizetype held);

  QList<Row> items_;
  QPointer<SettingsProvider> settings_;
  QMetaObject::Connection settingsConnection_;
  bool mixedHubContext_ = false;
  bool offline_ = false;
  bool namesServers_ = false;
  // Titles held by more than one server.
  QSet<QString> sharedTitles_;
};

class MediaItemModel::PackedRows {
  friend class MediaItemModel;
  QList<Row> rows_;
  QSet<QString> sharedTitles_;
};
