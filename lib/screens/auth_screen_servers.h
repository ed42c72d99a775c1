#pragma once
// The server steps of a sign-in (and of a start with saved servers): saving the account's
// servers and connecting them through the application's server holders.
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include <QCoro/QCoroTask>

#include "models/plex_server.h"
#include "services/server_connection_orchestrator.h"

class LibrariesProvider;
class MultiServerProvider;
class PlexClient;
class StorageService;

// The holders the connection goes through; null members are taken from the application's
// root.
struct SignInHolders {
  LibrariesProvider* libraries = nullptr;
  MultiServerProvider* multiServer = nullptr;
};

// Stores the list through the server registry; raises on failure.
QCoro::Task<> saveAccountServers(StorageService* storage, QList<PlexServer> servers);
// Connects every server in parallel, loads the libraries and starts the offline watch sync
// when at least one connected. Raises when the holders are not there.
QCoro::Task<ConnectionResult> connectAccountServers(QString clientIdentifier, QList<PlexServer> servers,
                                                    SignInHolders holders);
