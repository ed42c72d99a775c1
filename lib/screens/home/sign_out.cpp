/*
 * Ends the session in a fixed order. The logout is awaited first, and an exception from it leaves
 * the coroutine at once, so the steps after it run only once the stored data is gone.
 */
#include "screens/home/sign_out.h"

#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/playback_state_provider.h"
#include "providers/server_state_provider.h"
#include "providers/user_profile_provider.h"

SignOutHolders SignOutHolders::fromRoot() {
  MainAppState& root = MainAppState::instance();
  return {root.userProfileProvider(), root.multiServerProvider(), root.serverStateProvider(),
          root.hiddenLibrariesProvider(), root.playbackStateProvider()};
}

QCoro::Task<> signOut(SignOutHolders holders) {
  // Fails when the stored data could not be cleared; the account then stays connected.
  auto loggingOut = holders.profiles->logout();
  co_await loggingOut;
  // From here on each holder may be null and its step is then skipped; the profile holder is
  // required.
  if (holders.servers) holders.servers->clearAllConnections();
  if (holders.serverState) holders.serverState->notifyStateChanged();
  if (holders.hiddenLibraries) {
    auto refreshing = holders.hiddenLibraries->refresh();
    co_await refreshing;
  }
  if (holders.playbackState) holders.playbackState->clearShuffle();
}
