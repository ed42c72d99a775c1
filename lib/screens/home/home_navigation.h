#pragma once
// Where the home page leads: an item's page, the player, a hub's page, the profile list, the
// watch-together page and, after sign-out, the sign-in page. One place, so the pages the home
// opens can change without touching the screen.
#include <QCoro/QCoroTask>

#include "models/plex_hub.h"
#include "models/plex_metadata.h"

namespace home_navigation {

// Opens the item's page; true when the page reported that the item changed.
QCoro::Task<bool> openItem(PlexMetadata item);
void playItem(const PlexMetadata& item);
void openHub(const PlexHub& hub);
void openProfiles();
void openWatchTogether();
void showSignIn();

}  // namespace home_navigation
