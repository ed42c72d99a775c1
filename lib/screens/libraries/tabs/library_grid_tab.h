#pragma once
// The Collections and Playlists tabs: a plain grid of the library's collections, or of the
// server's video playlists (the same for every library of a server). Each reloads when the
// library refresh notifier says its kind of list changed. The server answers a failed request
// with an empty list, so a failure shows the empty view.
#include "screens/libraries/tabs/library_tab_base.h"
#include "widgets/media_item_model.h"

class LibraryGridTabState : public BaseLibraryTabState {
  Q_OBJECT
  Q_PROPERTY(MediaItemModel* model READ model CONSTANT)
 public:
  explicit LibraryGridTabState(QObject* parent = nullptr);
  MediaItemModel* model() const { return model_; }
  int itemCount() const override { return model_->count(); }

 protected:
  virtual QCoro::Task<QList<MediaCardItem>> fetchItems() = 0;
  QCoro::Task<> loadData() override;
  void commitLoaded() override;
  void clearItems() override;

 private:
  MediaItemModel* model_;
  QList<MediaCardItem> pending_;
};

class LibraryCollectionsTabState : public LibraryGridTabState {
  Q_OBJECT
  QML_ELEMENT
 public:
  explicit LibraryCollectionsTabState(QObject* parent = nullptr);
  QString emptyMessage() const override;
  int emptyIcon() const override { return 0xE3D3; }

 protected:
  QString tabName() const override;
  QCoro::Task<QList<MediaCardItem>> fetchItems() override;
};

class LibraryPlaylistsTabState : public LibraryGridTabState {
  Q_OBJECT
  QML_ELEMENT
 public:
  explicit LibraryPlaylistsTabState(QObject* parent = nullptr);
  QString emptyMessage() const override;
  int emptyIcon() const override { return 0xE05F; }

 protected:
  QString tabName() const override;
  QCoro::Task<QList<MediaCardItem>> fetchItems() override;
};
