#pragma once
// The process-wide broadcast that the collections or the playlists of a server changed.
#include <QMetaType>
#include <QObject>
#include <QString>

enum class LibraryRefreshType { collections, playlists };
Q_DECLARE_METATYPE(LibraryRefreshType)

// "LibraryRefreshType." and the value's name.
QString libraryRefreshTypeText(LibraryRefreshType type);

class LibraryRefreshNotifier : public QObject {
  Q_OBJECT
 public:
  static LibraryRefreshNotifier& instance();

  void notifyCollectionsChanged();
  void notifyPlaylistsChanged();

  // Follow one of the signals below on behalf of `context`; signals arrive in a later turn
  // of the event loop, in order, and only those sent while listening.
  template <typename Signal, typename Functor>
  QMetaObject::Connection listen(Signal signal, const QObject* context, Functor&& functor) {
    return connect(this, signal, context, std::forward<Functor>(functor), Qt::QueuedConnection);
  }

 signals:
  // Connect with Qt::QueuedConnection (or use listen()).
  void stream(LibraryRefreshType type);
  void collectionsStream();
  void playlistsStream();

 private:
  LibraryRefreshNotifier() = default;
  void notify_(LibraryRefreshType type);
};
