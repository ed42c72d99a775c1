#pragma once
// The download button of an item's page (a movie, show or episode page, a season page): how it
// looks for the item's download state, and what a press does in that state (download, resume,
// retry, complete a partial show or season, delete, or ask what to do with a cancelled one).
// The pages share it so a season can be downloaded from its own page as from its show's.
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "models/plex_metadata.h"

class PlexClient;

struct ItemDownloadTarget {
  PlexMetadata item;
  // The server the page's item belongs to (its global key is this id, ":" and its rating key).
  QString serverId;
  // The notices' view; `shown` tells whether it is still shown after a wait.
  QPointer<QQuickItem> view;
  std::function<bool()> shown;
  // The item's server client, null when there is none (download, resume, retry and complete
  // then do nothing).
  std::function<std::shared_ptr<PlexClient>()> client;
};

// {kind ("spinner", "icon", "progress"), icon, color ("", "amber", "red", "grey", "orange",
// "green"), tooltip, action ("" while the button is disabled), enabled, progress (0..1 while
// downloading)}.
QVariantMap itemDownloadButton(const PlexMetadata& item, const QString& serverId);
// Runs the press of the button in state `action` and reports it through notices.
QCoro::Task<> pressItemDownloadButton(ItemDownloadTarget target, QString action);
