#include "screens/auth_screen_servers.h"

#include <stdexcept>

// Until the server registry and the connection start-up exist, a sign-in stops here.
QCoro::Task<> saveAccountServers(StorageService*, QList<PlexServer>) {
  throw std::runtime_error("Server registry is not available");
  co_return;
}

QCoro::Task<SignInConnection> connectAccountServers(QString, QList<PlexServer>) {
  throw std::runtime_error("Server connection is not available");
  co_return SignInConnection{};
}
