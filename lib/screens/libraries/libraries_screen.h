#pragma once
// The Libraries tab: one library at a time, chosen among the visible (not hidden) libraries
// of all servers, with its four tabs (Recommended, Browse, Collections, Playlists). Keeps the
// chosen library and each library's tab, restores them, drives the focus between the chip
// bar, the app-bar buttons and the current tab, and holds the library operations the
// management sheet runs: hide and show, the new order, and the server's maintenance actions.
#include "mixins/screen_capabilities.h"
#include "models/plex_library.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

class HiddenLibrariesProvider;
class LibrariesProvider;
class MultiServerProvider;
#include "screens/tab_navigation.h"

class LibrariesScreenState : public QObject,
                             public Refreshable,
                             public FullRefreshable,
                             public FocusableTab,
                             public LibraryLoadable {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(Refreshable FullRefreshable FocusableTab LibraryLoadable)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(TabNavigation* tabs READ tabs CONSTANT)
  Q_PROPERTY(QString selectedLibraryGlobalKey READ selectedLibraryGlobalKey NOTIFY selectionChanged)
  // {key, title, serverName (under repeated titles), icon} per visible library, in order.
  Q_PROPERTY(QVariantList visibleLibraries READ visibleLibraries NOTIFY librariesChanged)
  // The picker's face: {key, title, serverName, icon}; serverName only when the visible
  // libraries come from more than one server.
  Q_PROPERTY(QVariantMap pickerLibrary READ pickerLibrary NOTIFY pickerChanged)
  Q_PROPERTY(bool hasLibraries READ hasLibraries NOTIFY librariesChanged)
  Q_PROPERTY(bool hasVisibleLibraries READ hasVisibleLibraries NOTIFY librariesChanged)
  Q_PROPERTY(bool isProviderLoading READ isProviderLoading NOTIFY librariesChanged)
  // "loading", "tabs", "none" (libraries but no selection) or "empty".
  Q_PROPERTY(QString body READ body NOTIFY librariesChanged)
  // Every library (hidden ones too) for the management sheet: {key, title, serverName,
  // icon, hidden}.
  Q_PROPERTY(QVariantList managementLibraries READ managementLibraries NOTIFY librariesChanged)

 public:
  static constexpr int kTabCount = 4;

  explicit LibrariesScreenState(QObject* parent = nullptr);
  ~LibrariesScreenState() override;

  // The root's holders unless set.
  void setProviders(LibrariesProvider* libraries, HiddenLibrariesProvider* hidden, MultiServerProvider* servers);

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  TabNavigation* tabs() const { return tabs_; }
  QString selectedLibraryGlobalKey() const { return selectedKey_; }
  QList<PlexLibrary> visibleLibraryList() const;
  QVariantList visibleLibraries() const;
  QVariantMap pickerLibrary() const;
  bool hasLibraries() const;
  bool hasVisibleLibraries() const { return !visibleLibraryList().isEmpty(); }
  bool isProviderLoading() const;
  QString body() const;
  QVariantList managementLibraries() const;
  const QSet<int>& loadedTabs() const { return loadedTabs_; }
  bool isInitialLoad() const { return isInitialLoad_; }

  // --- Capabilities.
  void loadLibraryByKey(const QString& key) override;
  void refresh() override;
  void fullRefresh() override;
  void focusActiveTabIfReady() override;

  // --- Selection.
  Q_INVOKABLE void initializeWithLibraries();
  QCoro::Task<> loadLibraryContent(QString key);
  Q_INVOKABLE void selectLibrary(const QString& key) { loadLibraryByKey(key); }

  // --- Tabs and focus.
  // A chip selected (or clicked): the same tab puts the focus into it; another tab switches.
  Q_INVOKABLE void selectChip(int index);
  // A chip clicked: the user chose that tab, so the focus goes into it, even from the chips.
  Q_INVOKABLE void clickChip(int index);
  // A tab reported its data: the focus may go into it.
  Q_INVOKABLE void handleTabDataLoaded(int index);
  Q_INVOKABLE void focusCurrentTab();
  Q_INVOKABLE void focusCurrentTabFromTabBar();

  // --- Library operations (the management sheet).
  Q_INVOKABLE void toggleLibraryVisibility(const QString& key);
  QCoro::Task<> toggleVisibility(QString key);
  // The whole list in its new order, by global key.
  Q_INVOKABLE void reorderLibraries(const QStringList& keys);
  QCoro::Task<> applyLibraryOrder(QStringList keys);
  // {id, icon, label, confirmationTitle, confirmationMessage, isDestructive} per action.
  Q_INVOKABLE QVariantList libraryMenuItems(const QString& key) const;
  Q_INVOKABLE void runLibraryAction(const QString& id, const QString& key);
  QCoro::Task<bool> performLibraryAction(QString id, QString key);

 signals:
  void viewChanged();
  void selectionChanged();
  void librariesChanged();
  // The picker's face follows the libraries and the selection.
  void pickerChanged();
  // The view focuses the tab's first item (after the next frame; one retry a frame later).
  void tabFocusRequested(int index);
  // Down from the chip bar: the Browse tab's chip bar, another tab's first item.
  void tabFocusFromTabBarRequested(int index);
  // The library order changed: the main screen reloads the side rail's list.
  void libraryOrderChanged();

 private:
  void onTabChanged();
  std::optional<PlexLibrary> findLibrary(const QString& key, bool visibleOnly) const;
  LibrariesProvider* librariesProvider() const;
  HiddenLibrariesProvider* hiddenProvider() const;
  MultiServerProvider* serverProvider() const;
  QObject* noticeContext() const;

  QPointer<QQuickItem> view_;
  TabNavigation* tabs_;
  QString selectedKey_;
  // A library asked for before the first selection: it is the first selection.
  QString requestedKey_;
  bool isInitialLoad_ = true;
  bool isRestoringTab_ = false;
  QSet<int> loadedTabs_;
  int lastTab_ = 0;
  QPointer<LibrariesProvider> libraries_;
  QPointer<HiddenLibrariesProvider> hidden_;
  QPointer<MultiServerProvider> servers_;
};
