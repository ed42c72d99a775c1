#include "screens/main_screen.h"

#include "i18n/translations.h"
#include "services/plex_client.h"

MainScreenState::MainScreenState(QObject* parent) : QObject(parent) {}

QObject* MainScreenState::client() const { return client_; }

void MainScreenState::setClient(QObject* client) {
  client_ = qobject_cast<PlexClient*>(client);
  emit changed();
}

void MainScreenState::setOfflineMode(bool offline) {
  if (offline == offline_) return;
  offline_ = offline;
  currentIndex_ = 0;
  emit changed();
}

QString MainScreenState::serverName() const { return client_ ? client_->serverName() : QString(); }

QStringList MainScreenState::tabIds() const {
  if (offline_) return {QStringLiteral("downloads"), QStringLiteral("settings")};
  return {QStringLiteral("home"), QStringLiteral("libraries"), QStringLiteral("search"), QStringLiteral("downloads"),
          QStringLiteral("settings")};
}

QVariantList MainScreenState::tabs() const {
  QVariantList list;
  for (const QString& id : tabIds()) {
    QString label;
    if (id == QLatin1String("home")) label = t().navigation().home();
    else if (id == QLatin1String("libraries")) label = t().navigation().libraries();
    else if (id == QLatin1String("search")) label = t().navigation().search();
    else if (id == QLatin1String("downloads")) label = t().navigation().downloads();
    else label = t().navigation().settings();
    list.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}});
  }
  return list;
}

void MainScreenState::setCurrentIndex(int index) {
  if (index < 0 || index >= tabIds().size() || index == currentIndex_) return;
  currentIndex_ = index;
  emit changed();
}

QString MainScreenState::currentTabId() const { return tabIds().value(currentIndex_); }

int MainScreenState::onlineServerCount() const { return client_ ? 1 : 0; }
