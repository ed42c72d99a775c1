#pragma once
// The application shell after start-up: the tab set in force (online with its server, or offline
// with Downloads and Settings only) and the tab shown, the focus crossing between the side rail
// and the content, the back key (content, then rail, then quit), the connection-lost banner with
// its reconnect, and the orderly close of the main window. Built with the first connected
// server's client, or offline without one; then it follows the offline-mode holder and the
// multi-server holder. Online, it loads the home users and answers a switch of home user by
// reloading every server-bound state and screen.
#include "main/app_navigator.h"
#include "main/route_observer.h"
#include "models/plex_server.h"
#include "screens/main_screen_tabs.h"

#include <QObject>
#include <QWindow>
#include <QQmlParserStatus>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <QtQml/qqmlregistration.h>

class PlexClient;

class MainScreenState : public QObject, public QQmlParserStatus, public RouteAware {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QObject* client READ client WRITE setClient NOTIFY changed)
  Q_PROPERTY(bool isOfflineMode READ isOfflineMode WRITE setOfflineMode NOTIFY changed)
  Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
  // The tab set in force: [{id, label, icon}], Home to Settings online, Downloads and Settings
  // offline.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  // All five tab ids with whether each is in the set in force and built ({id, index, visited}).
  Q_PROPERTY(QVariantList tabSlots READ tabSlots NOTIFY changed)
  Q_PROPERTY(int currentIndex READ currentIndex WRITE selectTab NOTIFY changed)
  Q_PROPERTY(QString currentTabId READ currentTabId NOTIFY changed)
  Q_PROPERTY(int onlineServerCount READ onlineServerCount NOTIFY changed)
  Q_PROPERTY(QString selectedLibraryKey READ selectedLibraryKey NOTIFY changed)
  Q_PROPERTY(bool isSidebarFocused READ isSidebarFocused NOTIFY changed)
  Q_PROPERTY(bool showConnectionBanner READ showConnectionBanner NOTIFY changed)
  Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
  // The side rail with its focus regions, back handling and pop refusal; otherwise a bottom
  // navigation bar under the content and none of those.
  Q_PROPERTY(bool usesSideNavigation READ usesSideNavigation WRITE setUsesSideNavigation NOTIFY changed)
  // The banner's texts are the same in every language.
  Q_PROPERTY(QString reconnectLabel READ reconnectLabel CONSTANT)
  Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)

 public:
  explicit MainScreenState(QObject* parent = nullptr);
  ~MainScreenState() override;

  QObject* client() const;
  void setClient(QObject* client);
  bool isOfflineMode() const { return tabs_.isOfflineMode(); }
  void setOfflineMode(bool offline);
  QString serverName() const;
  QVariantList tabs() const;
  QVariantList tabSlots() const;
  int currentIndex() const { return tabs_.currentIndex(); }
  QString currentTabId() const;
  int onlineServerCount() const;
  QString selectedLibraryKey() const { return tabs_.selectedLibraryKey(); }
  bool isSidebarFocused() const { return isSidebarFocused_; }
  bool showConnectionBanner() const { return showConnectionBanner_ && !tabs_.isOfflineMode(); }
  bool isReconnecting() const { return isReconnecting_; }
  QString bannerText() const;
  const MainScreenTabs& tabState() const { return tabs_; }
  bool usesSideNavigation() const { return usesSideNavigation_; }
  void setUsesSideNavigation(bool value);

  // A tab picked (from the rail this is followed by focusContent).
  Q_INVOKABLE void selectTab(int index);
  Q_INVOKABLE void selectLibrary(const QString& key);
  // The controller of a tab's screen once it is built (null when it goes).
  Q_INVOKABLE void setTabScreen(const QString& tabId, QObject* screen);
  QObject* tabScreen(NavigationTabId id) const { return screens_.value(id); }
  Q_INVOKABLE void focusSidebar();
  Q_INVOKABLE void focusContent();
  // A key no view inside handled; answers whether it was taken. Back acts on its key-up: from
  // the content it focuses the rail, from the rail it closes the application.
  Q_INVOKABLE bool handleKey(int key, bool released, bool autoRepeat);
  // Following the servers: the banner shows once a server was online and none is any more.
  void handleServerStatusChanged();
  Q_INVOKABLE void attemptReconnect();
  Q_INVOKABLE void dismissBanner();
  // The main window's close is held back until the shutdown steps ran.
  Q_INVOKABLE void guardWindowClose(QWindow* window);
  // Route events of the page holding the screen (Home hears of being covered and shown again).
  void didPush() override { tabs_.routePushed(); }
  void didPushNext() override { tabs_.routeCovered(); }
  void didPopNext() override { tabs_.routeUncovered(); }

  static inline const QString kConnectionLost = QStringLiteral("Connection to server lost");
  static inline const QString kReconnecting = QStringLiteral("Reconnecting to server...");
  static QString reconnectLabel() { return QStringLiteral("Reconnect"); }
  static QString dismissLabel() { return QStringLiteral("Dismiss"); }

  void classBegin() override {}
  // Once the page is on screen: the home users, when it starts online.
  void componentComplete() override;

  // A switch of home user: the servers of the new user replace the connected ones and every
  // server-bound state reloads. Runs to its end when the screen is gone, except the steps
  // after a reconnect.
  static QCoro::Task<> invalidateAllScreens(QPointer<MainScreenState> screen, QList<PlexServer> servers);

  // Watch together, for a guest: the host's switch to another item opens the player on it;
  // the host leaving the player closes the guest's player when that is the top page.
  void setupWatchTogetherCallback();
  static QCoro::Task<> navigateToWatchTogetherMedia(QPointer<MainScreenState> screen, QString ratingKey,
                                                    QString serverId);
  void hostExitedPlayer();
  // Half a second after the first frame: the update check (it never reports one here).
  static constexpr int kUpdateCheckDelayMs = 500;
  static QCoro::Task<> checkForUpdatesOnStartup(QPointer<MainScreenState> screen);

 signals:
  void changed();
  // The view moves focus: into the rail (its remembered item, else Home), or into the
  // content's last focused view.
  void railFocusRequested();
  void contentFocusRequested();
  // Back from the rail: leave the application.
  void closeRequested();

 private:
  void followOfflineMode();
  void applyOfflineMode(bool offline);
  QCoro::Task<> reconnect();
  // Loads the home users, then hands the profile holder the invalidation above.
  QCoro::Task<> setUpProfiles();
  bool mounted() const { return mount_.mounted(); }

  QPointer<PlexClient> client_;
  // The online clients belong to the server manager; this keeps the one shown alive.
  std::shared_ptr<PlexClient> heldClient_;
  MainScreenTabs tabs_{false};
  QHash<NavigationTabId, QPointer<QObject>> screens_;
  bool isSidebarFocused_ = false;
  bool showConnectionBanner_ = false;
  bool isReconnecting_ = false;
  bool hadServerConnection_ = false;
  bool complete_ = false;
  // A switch of home user is reconnecting the servers: the offline and online passage it causes
  // is not a loss of the connection.
  bool switchingUser_ = false;
  bool usesSideNavigation_;
  PageMount mount_;
};
