#pragma once
// The collection page's logic (CollectionDetailScreen.qml): the collection's items as a grid,
// play and shuffle, and deleting the collection from its server after a confirmation (the page
// then closes with true so the list it came from reloads).
#include "screens/lists/list_detail_base.h"

class CollectionDetailScreenState : public BaseMediaListDetailScreen {
  Q_OBJECT
  QML_ELEMENT
  // The collection (PlexMetadata), as the route hands it over.
  Q_PROPERTY(QVariant collection READ collectionValue WRITE setCollectionValue NOTIFY mediaItemChanged)
  Q_PROPERTY(QString collectionId READ collectionId NOTIFY mediaItemChanged)

 public:
  explicit CollectionDetailScreenState(QObject* parent = nullptr);

  const PlexMetadata& collection() const { return collection_; }
  void setCollection(const PlexMetadata& collection);
  QVariant collectionValue() const { return QVariant::fromValue(collection_); }
  void setCollectionValue(const QVariant& value);
  QString collectionId() const { return collection_.ratingKey; }

  QString title() const override { return collection_.title; }
  std::optional<QString> serverIdOfMediaItem() const override { return collection_.serverId; }
  std::optional<QString> serverNameOfMediaItem() const override { return collection_.serverName; }
  QString emptyMessage() const override;
  QCoro::Task<QList<PlexMetadata>> fetchItems() override;
  QString getLoadSuccessMessage(int count) const override;
  QString getLoadErrorMessage(const QString& error) const override;
  QList<AppBarButtonConfig> getAppBarButtons() override;
  int appBarButtonCount() const override { return hasItems() ? 3 : 1; }
  QCoro::Task<> loadItems() override;

  // The delete button's action.
  QCoro::Task<> deleteCollection();
  Q_INVOKABLE void startDeleteCollection();

 protected:
  QCoro::Task<> launchPlayback(std::shared_ptr<PlexClient> client, bool shuffle) override;

 private:
  PlexMetadata collection_;
};
