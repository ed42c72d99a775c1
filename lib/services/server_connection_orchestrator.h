#pragma once
// Connects a server list and prepares what the main screen needs: the library list, the
// start-up watch sync and the first online server's client.
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "models/plex_server.h"

class LibrariesProvider;
class MultiServerProvider;
class PlexClient;

struct ConnectionResult {
  int connectedCount = 0;
  std::shared_ptr<PlexClient> firstClient;  // the first online server's client, or none
};

class ServerConnectionOrchestrator {
 public:
  // `onServersConnected` tells the offline watch sync that servers are connected; it is
  // called once at least one server connected and returns at once.
  static QCoro::Task<ConnectionResult> connectAndInitialize(QString clientIdentifier, LibrariesProvider* librariesProvider,
                                                           MultiServerProvider* multiServerProvider,
                                                           QList<PlexServer> servers,
                                                           std::function<void()> onServersConnected);
};
