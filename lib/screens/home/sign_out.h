#pragma once
// Signing the account out from the home page: the stored credentials and user data are
// cleared (always, whether or not the profile holder was initialised), every server
// connection is dropped, the server-bound views are told, the hidden libraries are read
// again and shuffle mode ends. When the stored data cannot be cleared it fails and changes
// nothing else, so the caller can say so instead of showing the sign-in page.
#include <QCoro/QCoroTask>

class HiddenLibrariesProvider;
class MultiServerProvider;
class PlaybackStateProvider;
class ServerStateProvider;
class UserProfileProvider;

struct SignOutHolders {
  UserProfileProvider* profiles = nullptr;
  MultiServerProvider* servers = nullptr;
  ServerStateProvider* serverState = nullptr;
  HiddenLibrariesProvider* hiddenLibraries = nullptr;
  PlaybackStateProvider* playbackState = nullptr;

  // The root's holders.
  static SignOutHolders fromRoot();
};

QCoro::Task<> signOut(SignOutHolders holders);
