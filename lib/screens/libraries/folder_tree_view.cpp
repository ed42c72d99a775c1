/*
 * Presents a library section as a tree of folders that open in place, flattened into numbered
 * rows. No tree is stored: the root entries are a list, fetched children sit in a hash under their
 * folder's key, and a set of keys says which folders are open. The rows are rebuilt from these on
 * every read, so a row number holds only until the next change. A failed root load sets the error
 * message, while a failed folder load is reported by a signal and leaves the tree as it was.
 */
#include "screens/libraries/folder_tree_view.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "widgets/media_navigation.h"

#include <QTimer>

FolderTreeViewState::FolderTreeViewState(QObject* parent) : QObject(parent) {}

void FolderTreeViewState::setServers(MultiServerProvider* servers) { servers_ = servers; }

void FolderTreeViewState::setLibraryKey(const QString& key) {
  libraryKey_ = key;
  emit changed();
  startIfReady();
}

void FolderTreeViewState::setServerId(const QString& id) {
  serverId_ = id;
  emit changed();
  startIfReady();
}

// The first fetch starts once both are set (in the same turn, from the view's bindings).
void FolderTreeViewState::startIfReady() {
  // Only the library key is tested, because the server id may still follow in the same turn.
  if (started_ || libraryKey_.isEmpty()) return;
  // Set before the timer fires, so the second setter of the same turn does not queue a second
  // fetch.
  started_ = true;
  // The zero timer runs after control returns to the event loop, when a server id set right after
  // the key is in place. With this object as its context, it does not fire once the view state is
  // destroyed.
  QTimer::singleShot(0, this, [this] { reload(); });
}

// Any one of the three signs is enough: a key containing "/folder" makes a folder even of an entry
// typed "movie", and so does a missing type.
bool FolderTreeViewState::isFolder(const PlexMetadata& item) {
  return item.key.contains(QLatin1String("/folder")) || item.type.isEmpty() ||
         item.type.toLower() == QLatin1String("folder");
}

int FolderTreeViewState::iconFor(const PlexMetadata& item) {
  // Tested before the types, so an entry that isFolder() accepts by its key gets the folder icon
  // whatever type it has.
  if (isFolder(item)) return 0xE2C7;
  const QString type = item.type.toLower();
  if (type == QLatin1String("movie")) return 0xE404;
  if (type == QLatin1String("show")) return 0xE333;
  if (type == QLatin1String("season")) return 0xE04A;
  if (type == QLatin1String("episode")) return 0xE038;
  if (type == QLatin1String("collection")) return 0xE3D3;
  return 0xE873;
}

// A provider given through setServers() wins over the application's. Both loads call this inside
// their try block, so an exception from the lookup is handled like a failed request.
std::shared_ptr<PlexClient> FolderTreeViewState::client() const {
  MultiServerProvider* servers = servers_ ? servers_.data() : MainAppState::instance().multiServerProvider();
  return ProviderExtensions::getClientForServer(*servers, serverId_);
}

void FolderTreeViewState::reload() {
  QCoro::Task<> loading = loadRootFolders();
  Q_UNUSED(loading);
}

// The old root entries stay until the new answer replaces them, and remain after a failure. Kept
// children and open folders are not touched, so a folder that is still listed after a reload shows
// open again.
QCoro::Task<> FolderTreeViewState::loadRootFolders() {
  isLoading_ = true;
  errorMessage_.clear();
  emit changed();
  QPointer<FolderTreeViewState> self(this);
  try {
    // Thrown inside the try block so that a missing server id ends in the same error message and
    // loading reset as a failed request.
    if (serverId_.isEmpty()) throw NoClientAvailableError();
    std::shared_ptr<PlexClient> c = client();
    QList<PlexMetadata> entries = co_await c->getLibraryFolders(libraryKey_);
    if (!self) co_return;
    for (PlexMetadata& entry : entries) entry.serverId = serverId_;
    rootItems_ = entries;
    isLoading_ = false;
    emit changed();
    appLogger().d(QStringLiteral("Loaded %1 root folders").arg(entries.size()));
  } catch (...) {
    if (!self) co_return;
    const QString failure = currentFailureText();
    appLogger().e(QStringLiteral("Failed to load root folders"), failure);
    const QString folders = t().libraries().folders();
    // std::current_exception() is set only while the handler runs, so the text has to be made
    // here.
    errorMessage_ = describeLoadFailure(std::current_exception(), folders);
    isLoading_ = false;
    emit changed();
  }
}

void FolderTreeViewState::activate(int row) {
  // The row is looked up in a fresh flattening, so it must come from the rows as they are now.
  const QList<Row> rows = flatRows();
  if (row < 0 || row >= rows.size()) return;
  const PlexMetadata& item = rows[row].item;
  if (!isFolder(item)) {
    emit openItemRequested(row);
    return;
  }
  if (expandedKeys_.contains(item.key)) {
    // Only this folder's key goes. Its children and the open state of folders inside it are kept,
    // so reopening brings the whole branch back as it was.
    expandedKeys_.remove(item.key);
    emit changed();
    return;
  }
  QCoro::Task<> loading = loadFolderChildren(item);
  Q_UNUSED(loading);
}

// Takes the folder by value: the caller's row list is gone while this waits for the server, yet
// the key and title are needed afterwards.
QCoro::Task<> FolderTreeViewState::loadFolderChildren(PlexMetadata folder) {
  // A second press during the fetch does not send a second request.
  if (loadingKeys_.contains(folder.key)) co_return;
  // Tests for the entry, not for its contents, so a folder that came back empty is not fetched
  // again either.
  if (childrenByKey_.contains(folder.key)) {
    expandedKeys_.insert(folder.key);
    emit changed();
    co_return;
  }
  loadingKeys_.insert(folder.key);
  emit changed();
  QPointer<FolderTreeViewState> self(this);
  try {
    std::shared_ptr<PlexClient> c = client();
    const QList<PlexMetadata> children = co_await c->getFolderChildren(folder.key);
    if (!self) co_return;
    childrenByKey_.insert(folder.key, children);
    expandedKeys_.insert(folder.key);
    loadingKeys_.remove(folder.key);
    emit changed();
    appLogger().d(QStringLiteral("Loaded %1 children for folder: %2").arg(children.size()).arg(folder.title));
  } catch (...) {
    if (!self) co_return;
    const QString failure = currentFailureText();
    appLogger().e(QStringLiteral("Failed to load folder children"), failure);
    const QString folders = t().libraries().folders();
    const QString shown = describeLoadFailure(std::current_exception(), folders);
    // With the loading mark gone and nothing stored for the key, the next press on the folder
    // tries the fetch again.
    loadingKeys_.remove(folder.key);
    emit changed();
    emit failed(shown);
  }
}

// Walks depth first, so the children of an open folder follow it directly. The id joins the
// positions along the path: the second child of the third root entry gets "2-1" and depth 1.
void FolderTreeViewState::appendRows(QList<Row>& rows, const QList<PlexMetadata>& entries, int depth,
                                     const QString& prefix) const {
  for (int i = 0; i < entries.size(); ++i) {
    const PlexMetadata& entry = entries[i];
    const QString id = prefix.isEmpty() ? QString::number(i) : prefix + QLatin1Char('-') + QString::number(i);
    rows.append({entry, depth, id});
    if (isFolder(entry) && expandedKeys_.contains(entry.key) && childrenByKey_.contains(entry.key))
      appendRows(rows, childrenByKey_.value(entry.key), depth + 1, id);
  }
}

QList<FolderTreeViewState::Row> FolderTreeViewState::flatRows() const {
  QList<Row> rows;
  appendRows(rows, rootItems_, 0, QString());
  return rows;
}

QVariantList FolderTreeViewState::rows() const {
  QVariantList list;
  for (const Row& row : flatRows()) {
    const bool folder = isFolder(row.item);
    list.append(QVariantMap{{QStringLiteral("id"), row.id},
                            {QStringLiteral("depth"), row.depth},
                            {QStringLiteral("title"), row.item.title},
                            {QStringLiteral("year"), !folder && row.item.year ? QString::number(*row.item.year) : QString()},
                            {QStringLiteral("isFolder"), folder},
                            {QStringLiteral("isExpanded"), expandedKeys_.contains(row.item.key)},
                            {QStringLiteral("isLoading"), loadingKeys_.contains(row.item.key)},
                            {QStringLiteral("icon"), iconFor(row.item)}});
  }
  return list;
}

QVariant FolderTreeViewState::itemAt(int row) const {
  const QList<Row> rows = flatRows();
  if (row < 0 || row >= rows.size()) return {};
  PlexMetadata item = rows[row].item;
  // Root entries were given the server id when loaded, but children are stored as they arrived, so
  // a missing id is filled in here.
  if (!item.serverId) item.serverId = serverId_;
  return metadataArgument(item);
}
