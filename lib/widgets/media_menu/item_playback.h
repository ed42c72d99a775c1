#pragma once
// Where the item pages and the item menu start playback: one item, a show shuffled through a
// server play queue, or a collection or playlist from its start or shuffled.
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "widgets/media_navigation.h"

class PlexClient;

// Opens the player for `item`; when it closes and the item was played online, runs `onRefresh`.
QCoro::Task<> playMediaItem(QObject* context, PlexMetadata item, bool isOffline,
                            std::function<void()> onRefresh = {});
// A shuffled play queue over the whole show (a season shuffles its show), through the shared
// play-queue launcher, which reports its own failures with a notice. True when the player opened.
QCoro::Task<bool> launchShuffledShow(QObject* context, std::shared_ptr<PlexClient> client, PlexMetadata item);
QCoro::Task<> launchFromCollectionOrPlaylist(QObject* context, std::shared_ptr<PlexClient> client,
                                             MediaNavigationItem item, bool shuffle);
