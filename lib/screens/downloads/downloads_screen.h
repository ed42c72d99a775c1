#pragma once
// The Downloads tab's logic (DownloadsScreen.qml): the download manager tree of every held
// download (Manage) and the grids of downloaded shows and movies, all read from the download
// holder and rebuilt whenever it or the server list changes. Row buttons go to the holder;
// resume and retry take the client of the download's own server and do nothing without one.
// The grids' cards show a watch mark made offline at once (its pending local state decides
// over the server's), and a title that two servers hold names its server on each card.
#include "mixins/screen_capabilities.h"
#include "widgets/download_tree_model.h"
#include "widgets/media_item_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class DownloadProvider;
class MultiServerProvider;
class OfflineWatchProvider;

class DownloadsScreenState : public QObject, public FocusableTab {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(FocusableTab)
  Q_PROPERTY(DownloadTreeModel* treeModel READ treeModel CONSTANT)
  Q_PROPERTY(MediaItemModel* showsModel READ showsModel CONSTANT)
  Q_PROPERTY(MediaItemModel* moviesModel READ moviesModel CONSTANT)

 public:
  explicit DownloadsScreenState(QObject* parent = nullptr);
  ~DownloadsScreenState() override;

  // Tests hand in their own holders; by default the application root's are used.
  void setHolders(DownloadProvider* downloads, MultiServerProvider* servers, OfflineWatchProvider* watchMarks = nullptr);

  DownloadTreeModel* treeModel() const { return tree_; }
  MediaItemModel* showsModel() const { return shows_; }
  MediaItemModel* moviesModel() const { return movies_; }

  void focusActiveTabIfReady() override { emit focusRequested(); }

  // What a row button asks for, by the download's global key.
  void handleAction(const QString& action, const QString& globalKey);

 signals:
  void focusRequested();

 private:
  void rebuild();
  // Server id -> name, from the server list and the held items that carry one.
  QHash<QString, QString> serverNames() const;
  // The grid's items as they are shown: with their server's name, and their pending offline
  // watch state when they have one.
  QList<PlexMetadata> shownItems(QList<PlexMetadata> items, const QHash<QString, QString>& serverNames) const;

  QPointer<DownloadProvider> downloads_;
  QPointer<MultiServerProvider> servers_;
  QPointer<OfflineWatchProvider> watchMarks_;
  QMetaObject::Connection downloadsChanged_;
  QMetaObject::Connection serversChanged_;
  QMetaObject::Connection marksChanged_;
  DownloadTreeModel* tree_;
  MediaItemModel* shows_;
  MediaItemModel* movies_;
};
