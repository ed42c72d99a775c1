/*
 * Resolves a server id, or an object that carries one, to a shared client. Lookups by library or
 * item reduce to their optional server id: a set id names the server, an absent one lets the first
 * online server stand in. Each path ends in getClientForServer or throws NoClientAvailableError,
 * so a returned pointer is never null.
 */
#include "providers/provider_extensions.h"

#include "i18n/translations.h"
#include "models/plex_library.h"
#include "models/plex_metadata.h"
#include "providers/multi_server_provider.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"

// The text is translated once, at construction, and held as UTF-8, which message() decodes again.
NoClientAvailableError::NoClientAvailableError()
    : std::runtime_error(t().errors().noClientAvailable().toStdString()) {}

std::shared_ptr<PlexClient> ProviderExtensions::getClientForServer(const MultiServerProvider& provider,
                                                                   const QString& serverId) {
  std::shared_ptr<PlexClient> client = provider.getClientForServer(serverId);
  if (!client) {
    appLogger().e(QStringLiteral("No client found for server ") + serverId);
    throw NoClientAvailableError();
  }
  return client;
}

std::shared_ptr<PlexClient> ProviderExtensions::getClientForLibrary(const MultiServerProvider& provider,
                                                                    const PlexLibrary& library) {
  return getClientWithFallback(provider, library.serverId);
}

std::shared_ptr<PlexClient> ProviderExtensions::getClientForMetadata(const MultiServerProvider& provider,
                                                                     const PlexMetadata& item) {
  return getClientWithFallback(provider, item.serverId);
}

std::shared_ptr<PlexClient> ProviderExtensions::getClientWithFallback(const MultiServerProvider& provider,
                                                                      const std::optional<QString>& serverId) {
  // Only an absent id falls back. An id that is set but has no client throws, instead of being
  // answered by another server.
  if (!serverId) return getFirstAvailableClient(provider);
  return getClientForServer(provider, *serverId);
}

std::shared_ptr<PlexClient> ProviderExtensions::getFirstAvailableClient(const MultiServerProvider& provider) {
  const QStringList online = provider.onlineServerIds();
  // first() needs a non-empty list, so this check has to come before it.
  if (online.isEmpty()) throw NoClientAvailableError();
  return getClientForServer(provider, online.first());
}
