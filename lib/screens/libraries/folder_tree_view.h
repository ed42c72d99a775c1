#pragma once
// The library as the server's folder hierarchy: the section's top entries, each folder opened
// in place with its children indented below it, fetched from the server the first time and
// kept for the view's life (closing a folder keeps them). The rows are flattened for the view.
#include "models/plex_metadata.h"

#include <QHash>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

class MultiServerProvider;
class PlexClient;

class FolderTreeViewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString libraryKey READ libraryKey WRITE setLibraryKey NOTIFY changed)
  Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  // {id, depth, title, year, isFolder, isExpanded, isLoading, icon} per row shown.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(int rootCount READ rootCount NOTIFY changed)

 public:
  explicit FolderTreeViewState(QObject* parent = nullptr);
  void setServers(MultiServerProvider* servers);

  QString libraryKey() const { return libraryKey_; }
  void setLibraryKey(const QString& key);
  QString serverId() const { return serverId_; }
  void setServerId(const QString& id);
  bool isLoading() const { return isLoading_; }
  QString errorMessage() const { return errorMessage_; }
  QVariantList rows() const;
  int rootCount() const { return int(rootItems_.size()); }

  Q_INVOKABLE void reload();
  QCoro::Task<> loadRootFolders();
  // A row: a folder opens or closes, any other entry asks the view to open its page.
  Q_INVOKABLE void activate(int row);
  QCoro::Task<> loadFolderChildren(PlexMetadata folder);
  // The entry of a row shown, as an item page argument.
  Q_INVOKABLE QVariant itemAt(int row) const;

  static bool isFolder(const PlexMetadata& item);
  static int iconFor(const PlexMetadata& item);

 signals:
  void changed();
  void openItemRequested(int row);
  // A folder's children could not be fetched (the text for the red notice).
  void failed(const QString& message);

 private:
  struct Row {
    PlexMetadata item;
    int depth = 0;
    QString id;
  };
  void appendRows(QList<Row>& rows, const QList<PlexMetadata>& entries, int depth, const QString& prefix) const;
  QList<Row> flatRows() const;
  std::shared_ptr<PlexClient> client() const;
  void startIfReady();

  QString libraryKey_;
  QString serverId_;
  QList<PlexMetadata> rootItems_;
  QHash<QString, QList<PlexMetadata>> childrenByKey_;
  QSet<QString> expandedKeys_;
  QSet<QString> loadingKeys_;
  bool isLoading_ = false;
  QString errorMessage_;
  bool started_ = false;
  QPointer<MultiServerProvider> servers_;
};
