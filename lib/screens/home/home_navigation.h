#pragma once
// Where the home page leads besides items and playback (those go through the shared
// navigateToMediaItem and navigateToVideoPlayer): the profile list, the watch-together page
// and, after sign-out, the sign-in page.
#include <QObject>

namespace home_navigation {

void openProfiles();
// Pushes the watch-together page when the application has one; false when it has none.
bool openWatchTogether();
void showSignIn();

}  // namespace home_navigation
