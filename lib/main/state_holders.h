/*
 * Lets QML reach C++ objects that the application root owns. QML_FOREIGN registers the provider's
 * own class, and the wrapper struct needs no instance: it carries the registration macros and the
 * static create that the engine calls when it first needs the singleton. create fetches the holder
 * from MainAppState and passes it through shared, so QML and C++ work on the same object.
 * InputModeTracker alone asks first whether that state exists. A new holder needs its header here,
 * since QML_FOREIGN wants the complete type, and one more wrapper of this shape.
 */
#pragma once
// The root's shared state holders as QML singletons of the same names. Each hands out the
// root's one instance (created on this first read); the root keeps ownership.
#include "focus/input_mode_tracker.h"
#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "providers/hidden_libraries_provider.h"
#include "providers/libraries_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/server_state_provider.h"
#include "providers/offline_mode_provider.h"
#include "providers/offline_watch_provider.h"
#include "services/offline_watch_sync_service.h"
#include "providers/playback_state_provider.h"
#include "providers/settings_provider.h"
#include "providers/shader_provider.h"
#include "providers/theme_provider.h"
#include "providers/user_profile_provider.h"
#include "watch_together/watch_together_provider.h"

#include <QJSEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace state_holders {
// Meant for pointers the root owns. The engine takes ownership of what a singleton's create
// returns unless told otherwise, and would delete the holder with itself while the root still uses
// it.
template <class T>
T* shared(T* holder) {
  // Set before the pointer reaches the engine. A second engine asking for the same holder just
  // sets the same mark again.
  QJSEngine::setObjectOwnership(holder, QJSEngine::CppOwnership);
  return holder;
}
}  // namespace state_holders

// The engine recognises create by its signature: static, taking the two engine pointers and
// returning the foreign type. Without a match it would turn to a default constructor and could end
// up with an object separate from the root's.
struct MultiServerProviderSingleton {
  // Gives this plain struct the meta-object that the QML macros write into. It also leaves the
  // access private, hence the public label before create.
  Q_GADGET
  QML_FOREIGN(MultiServerProvider)
  QML_NAMED_ELEMENT(MultiServerProvider)
  QML_SINGLETON
 public:
  static MultiServerProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().multiServerProvider()); }
};

struct ServerStateProviderSingleton {
  Q_GADGET
  QML_FOREIGN(ServerStateProvider)
  QML_NAMED_ELEMENT(ServerStateProvider)
  QML_SINGLETON
 public:
  static ServerStateProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().serverStateProvider()); }
};

struct HiddenLibrariesProviderSingleton {
  Q_GADGET
  QML_FOREIGN(HiddenLibrariesProvider)
  QML_NAMED_ELEMENT(HiddenLibrariesProvider)
  QML_SINGLETON
 public:
  static HiddenLibrariesProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().hiddenLibrariesProvider()); }
};

struct LibrariesProviderSingleton {
  Q_GADGET
  QML_FOREIGN(LibrariesProvider)
  QML_NAMED_ELEMENT(LibrariesProvider)
  QML_SINGLETON
 public:
  static LibrariesProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().librariesProvider()); }
};

struct OfflineModeProviderSingleton {
  Q_GADGET
  QML_FOREIGN(OfflineModeProvider)
  QML_NAMED_ELEMENT(OfflineModeProvider)
  QML_SINGLETON
 public:
  static OfflineModeProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().offlineModeProvider()); }
};

struct OfflineWatchSyncServiceSingleton {
  Q_GADGET
  QML_FOREIGN(OfflineWatchSyncService)
  QML_NAMED_ELEMENT(OfflineWatchSyncService)
  QML_SINGLETON
 public:
  // The accessor's name ends in Holder here, unlike those of the other wrappers.
  static OfflineWatchSyncService* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().offlineWatchSyncServiceHolder()); }
};

struct OfflineWatchProviderSingleton {
  Q_GADGET
  QML_FOREIGN(OfflineWatchProvider)
  QML_NAMED_ELEMENT(OfflineWatchProvider)
  QML_SINGLETON
 public:
  static OfflineWatchProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().offlineWatchProvider()); }
};

struct DownloadProviderSingleton {
  Q_GADGET
  QML_FOREIGN(DownloadProvider)
  QML_NAMED_ELEMENT(DownloadProvider)
  QML_SINGLETON
 public:
  // The same object whose initialization the first screen's check awaits before it opens the main
  // screen offline.
  static DownloadProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().downloadProvider()); }
};

struct UserProfileProviderSingleton {
  Q_GADGET
  QML_FOREIGN(UserProfileProvider)
  QML_NAMED_ELEMENT(UserProfileProvider)
  QML_SINGLETON
 public:
  static UserProfileProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().userProfileProvider()); }
};

struct ThemeProviderSingleton {
  Q_GADGET
  QML_FOREIGN(ThemeProvider)
  QML_NAMED_ELEMENT(ThemeProvider)
  QML_SINGLETON
 public:
  // ThemeScope::create takes this same provider, so a change made through this name reaches the
  // Theme singleton by the provider's changed signal.
  static ThemeProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().themeProvider()); }
};

struct SettingsProviderSingleton {
  Q_GADGET
  QML_FOREIGN(SettingsProvider)
  QML_NAMED_ELEMENT(SettingsProvider)
  QML_SINGLETON
 public:
  static SettingsProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().settingsProvider()); }
};

struct PlaybackStateProviderSingleton {
  Q_GADGET
  QML_FOREIGN(PlaybackStateProvider)
  QML_NAMED_ELEMENT(PlaybackStateProvider)
  QML_SINGLETON
 public:
  static PlaybackStateProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().playbackStateProvider()); }
};

struct WatchTogetherProviderSingleton {
  Q_GADGET
  QML_FOREIGN(WatchTogetherProvider)
  QML_NAMED_ELEMENT(WatchTogetherProvider)
  QML_SINGLETON
 public:
  static WatchTogetherProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().watchTogetherProvider()); }
};

struct ShaderProviderSingleton {
  Q_GADGET
  QML_FOREIGN(ShaderProvider)
  QML_NAMED_ELEMENT(ShaderProvider)
  QML_SINGLETON
 public:
  static ShaderProvider* create(QQmlEngine*, QJSEngine*) { return state_holders::shared(MainAppState::instance().shaderProvider()); }
};

struct InputModeTrackerSingleton {
  Q_GADGET
  QML_FOREIGN(InputModeTracker)
  QML_NAMED_ELEMENT(InputModeTracker)
  QML_SINGLETON
 public:
  // Views shown without the application's state (a part on its own) get a tracker of their
  // engine's, which starts in pointer mode like the root's.
  static InputModeTracker* create(QQmlEngine*, QJSEngine*) {
    // Not passed through shared: this tracker has no parent and no other owner, so the engine must
    // keep ownership and delete it.
    if (!MainAppState::exists()) return new InputModeTracker();
    // inputModeTracker() yields a reference, so its address is taken; this tracker belongs to the
    // root and needs the ownership mark.
    return state_holders::shared(&MainAppState::instance().inputModeTracker());
  }
};
