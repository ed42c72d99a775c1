#pragma once
// Opening the hub page from a hub row's header (QML singleton ListNavigation). Items of the list
// pages and search open through the one item-opening rule (MediaNavigation).
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class MediaItemModel;

class ListNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // Opens the hub page for a hub row ({key, title, more, serverId, serverName}) and its items.
  Q_INVOKABLE void openHub(const QVariantMap& hub, MediaItemModel* model);
};
