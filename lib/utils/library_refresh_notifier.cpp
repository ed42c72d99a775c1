/*
 * Announces each change twice from one shared object: on the general stream with its type, then on
 * the signal for that kind.
 */
#include "library_refresh_notifier.h"

// Anything but collections counts as playlists, here and in notify_, so a new enum value needs its
// own branch in both.
QString libraryRefreshTypeText(LibraryRefreshType type) {
  return type == LibraryRefreshType::collections ? QStringLiteral("LibraryRefreshType.collections")
                                                 : QStringLiteral("LibraryRefreshType.playlists");
}

LibraryRefreshNotifier& LibraryRefreshNotifier::instance() {
  static LibraryRefreshNotifier* notifier = new LibraryRefreshNotifier();  // lives until the process ends
  return *notifier;
}

void LibraryRefreshNotifier::notifyCollectionsChanged() { notify_(LibraryRefreshType::collections); }

void LibraryRefreshNotifier::notifyPlaylistsChanged() { notify_(LibraryRefreshType::playlists); }

void LibraryRefreshNotifier::notify_(LibraryRefreshType type) {
  emit stream(type);
  if (type == LibraryRefreshType::collections)
    emit collectionsStream();
  else
    emit playlistsStream();
}
