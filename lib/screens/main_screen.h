#pragma once
// The application shell after start-up, in its first form: which tab set it holds (online with
// its server, or offline with Downloads and Settings only) and the state of the server
// connection. Built with the first connected server's client, or offline without one; then it
// follows the offline-mode holder (offline tab set while offline, online again once a server is
// online) and the multi-server holder (how many servers are online).
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <QtQml/qqmlregistration.h>

class PlexClient;

class MainScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* client READ client WRITE setClient NOTIFY changed)
  Q_PROPERTY(bool isOfflineMode READ isOfflineMode WRITE setOfflineMode NOTIFY changed)
  Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
  // The tab set in force: [{id, label}], Home to Settings online, Downloads and Settings offline.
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

 signals:
  void changed();

 private:
  QStringList tabIds() const;
  void followOfflineMode();

  QPointer<PlexClient> client_;
  // The online clients belong to the server manager; this keeps the one shown alive.
  std::shared_ptr<PlexClient> heldClient_;
  bool offline_ = false;
  int currentIndex_ = 0;
};
