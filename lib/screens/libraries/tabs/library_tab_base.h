#pragma once
// What the four tabs of the library browser share: the library shown, the load with its
// loading flag and failure text, the reload when the tab is given another library, the one
// automatic first focus per library, and the refresh. A tab says how it fetches and holds its
// items; the Browse tab replaces the load with its paging. An answer that arrives for a
// library no longer shown is dropped (each load carries the generation it started in).
#include "mixins/library_tab_state.h"
#include "mixins/screen_capabilities.h"
#include "models/plex_library.h"

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

class LibrariesProvider;
class MultiServerProvider;

class BaseLibraryTabState : public QObject, public Refreshable, public LibraryTabStateMixin {
  Q_OBJECT
  Q_INTERFACES(Refreshable LibraryTabStateMixin)
  // The library by global key, looked up among all libraries (hidden ones included).
  Q_PROPERTY(QString libraryGlobalKey READ libraryGlobalKey WRITE setLibraryGlobalKey NOTIFY libraryChanged)
  Q_PROPERTY(QString libraryKey READ libraryKey NOTIFY libraryChanged)
  Q_PROPERTY(QString serverId READ serverId NOTIFY libraryChanged)
  Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool suppressAutoFocus READ suppressAutoFocus WRITE setSuppressAutoFocus NOTIFY activeChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
  Q_PROPERTY(int itemCount READ itemCount NOTIFY stateChanged)
  // "loading", "error", "content" or "empty": the first rule that holds.
  Q_PROPERTY(QString contentState READ contentState NOTIFY stateChanged)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY libraryChanged)
  Q_PROPERTY(int emptyIcon READ emptyIcon CONSTANT)

 public:
  explicit BaseLibraryTabState(QObject* parent = nullptr);
  ~BaseLibraryTabState() override;

  // The root's holders unless set.
  void setServers(MultiServerProvider* servers);
  void setLibrariesProvider(LibrariesProvider* libraries);
  MultiServerProvider* servers() const;

  QString libraryGlobalKey() const { return hasLibrary_ ? library_.globalKey() : QString(); }
  void setLibraryGlobalKey(const QString& key);
  // Shows this library: a new library empties the tab and loads it.
  void setLibrary(const PlexLibrary& library);
  const PlexLibrary& library() const { return library_; }
  bool hasLibrary() const { return hasLibrary_; }
  QString libraryKey() const { return library_.key; }
  QString serverId() const { return library_.serverId.value_or(QString()); }

  bool isActive() const { return isActive_; }
  void setActive(bool active);
  bool suppressAutoFocus() const { return suppressAutoFocus_; }
  void setSuppressAutoFocus(bool suppress);

  bool isLoading() const { return isLoading_; }
  QString errorMessage() const { return errorMessage_; }
  virtual int itemCount() const = 0;
  QString contentState() const;
  virtual QString emptyMessage() const = 0;
  virtual int emptyIcon() const = 0;
  bool hasLoadedOnce() const { return hasLoadedOnce_; }
  bool hasAutoFocused() const { return hasAutoFocused_; }

  // Callable from the views: the app bar's refresh and a list's own reload requests.
  Q_INVOKABLE void refresh() override;
  Q_INVOKABLE void retry() { refresh(); }
  virtual QCoro::Task<> loadItems();
  // The automatic first focus, once per library, when the tab is shown and has items.
  void tryFocus();

 signals:
  void libraryChanged();
  void activeChanged();
  void stateChanged();
  // A load finished (for the Browse tab: a first page); the screen may move focus in.
  void dataLoaded();
  // The view puts the focus on the tab's first item (after the next frame).
  void focusFirstItemRequested();

 protected:
  // The tab's name in failure texts.
  virtual QString tabName() const = 0;
  // Fetch the items into a pending list; commitLoaded makes them the tab's items.
  virtual QCoro::Task<> loadData() = 0;
  virtual void commitLoaded() = 0;
  virtual void clearItems() = 0;
  // The library was replaced (after the items were emptied).
  virtual void libraryReplaced() {}

  void setLoadingState(bool loading, const QString& error);
  void markLoaded();
  const MultiServerProvider& libraryTabServers() const override { return *servers(); }
  const PlexLibrary& libraryTabLibrary() const override { return library_; }

  PlexLibrary library_;
  bool hasLibrary_ = false;
  bool isLoading_ = false;
  QString errorMessage_;
  bool hasLoadedOnce_ = false;
  bool hasAutoFocused_ = false;
  bool isActive_ = false;
  bool suppressAutoFocus_ = false;
  // Raised with every library change; a load of an older generation changes nothing.
  int libraryGeneration_ = 0;

 private:
  QPointer<MultiServerProvider> servers_;
  QPointer<LibrariesProvider> libraries_;
};
