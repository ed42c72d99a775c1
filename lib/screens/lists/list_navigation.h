#pragma once
// Opening an item from the list pages and search: the one place that picks the page for an
// item (collection, playlist, season, anything else) and reports whether it changed something.
// QML singleton ListNavigation.
#include "widgets/media_card_data.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

class MediaItemModel;

// True when the page opened reports a change (the opener reloads its list).
QCoro::Task<bool> openListItem(MediaCardItem item);

class ListNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // Opens row `index` of `model`; resolves to whether the opened page changed something.
  Q_INVOKABLE QCoro::QmlTask openItem(MediaItemModel* model, int index);
  // Opens the hub page for a hub row ({key, title, more, serverId, serverName}) and its items.
  Q_INVOKABLE void openHub(const QVariantMap& hub, MediaItemModel* model);
};
