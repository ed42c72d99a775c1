#pragma once
// The application shell after start-up, in its first form: which tab set it holds (online with
// its server, or offline with Downloads and Settings only) and the state of the server
// connection. Built with the first connected server's client, or offline without one; then it
// follows the offline-mode holder (offline tab set while offline, online again once a server is
// online) and the multi-server holder (how many servers are online). Online, it loads the home
// users and answers a switch of home user by reloading every server-bound state.
#include "main/app_navigator.h"
#include "models/plex_server.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <QtQml/qqmlregistration.h>

class PlexClient;

class MainScreenState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QObject* client READ client WRITE setClient NOTIFY changed)
  Q_PROPERTY(bool isOfflineMode READ isOfflineMode WRITE setOfflineMode NOTIFY changed)
  Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
  // The tab set in force: [{id}] (views label them by id), Home to Settings online, Downloads and
  // Settings offline.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY changed)
  Q_PROPERTY(QString currentTabId READ currentTabId NOTIFY changed)
  Q_PROPERTY(int onlineServerCount READ onlineServerCount NOTIFY changed)

 public:
  explicit MainScreenState(QObject* parent = nullptr);
  ~MainScreenState() override;

  QObject* client() const;
  void setClient(QObject* client);
  bool isOfflineMode() const { return offline_; }
  void setOfflineMode(bool offline);
  QString serverName() const;
  QVariantList tabs() const;
  int currentIndex() const { return currentIndex_; }
  void setCurrentIndex(int index);
  QString currentTabId() const;
  int onlineServerCount() const;

  void classBegin() override {}
  // Once the page is on screen: the home users, when it starts online.
  void componentComplete() override;

  // A switch of home user: the servers of the new user replace the connected ones and every
  // server-bound state reloads. Runs to its end when the screen is gone, except the steps
  // after a reconnect.
  static QCoro::Task<> invalidateAllScreens(QPointer<MainScreenState> screen, QList<PlexServer> servers);

 signals:
  void changed();

 private:
  QStringList tabIds() const;
  void followOfflineMode();
  // Loads the home users, then hands the profile holder the invalidation above.
  QCoro::Task<> setUpProfiles();
  bool mounted() const { return mount_.mounted(); }

  QPointer<PlexClient> client_;
  // The online clients belong to the server manager; this keeps the one shown alive.
  std::shared_ptr<PlexClient> heldClient_;
  bool offline_ = false;
  int currentIndex_ = 0;
  bool complete_ = false;
  PageMount mount_;
};
