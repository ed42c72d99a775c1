#pragma once
// A library browser tab's way to its library's server client: the library's server, or the
// first online server for a library without one; fails with NoClientAvailableError (its
// text is the translated "no client" message) when there is none.
#include <QObject>
#include <memory>

class MultiServerProvider;
class PlexClient;
struct PlexLibrary;

class LibraryTabStateMixin {
 public:
  virtual ~LibraryTabStateMixin() = default;
  std::shared_ptr<PlexClient> getClientForLibrary() const;

 protected:
  virtual const MultiServerProvider& libraryTabServers() const = 0;
  virtual const PlexLibrary& libraryTabLibrary() const = 0;
};

#define LibraryTabStateMixin_iid "orbel.LibraryTabStateMixin"
Q_DECLARE_INTERFACE(LibraryTabStateMixin, LibraryTabStateMixin_iid)
