#pragma once
// The one way views find the client of the server an item, a library or a server id
// belongs to. When there is none, the lookups fail with the translated "no client" text,
// which views show as it is.
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class MultiServerProvider;
class PlexClient;
struct PlexLibrary;
struct PlexMetadata;

class NoClientAvailableError : public std::runtime_error {
 public:
  NoClientAvailableError();
  QString message() const { return QString::fromUtf8(what()); }
};

class ProviderExtensions {
 public:
  // The client of that server; logs and fails when there is none.
  static std::shared_ptr<PlexClient> getClientForServer(const MultiServerProvider& provider, const QString& serverId);
  // The library's server, or the first online server for a library without one.
  static std::shared_ptr<PlexClient> getClientForLibrary(const MultiServerProvider& provider, const PlexLibrary& library);
  // The item's server, or the first online server for an item without one.
  static std::shared_ptr<PlexClient> getClientForMetadata(const MultiServerProvider& provider, const PlexMetadata& item);
  static std::shared_ptr<PlexClient> getClientWithFallback(const MultiServerProvider& provider,
                                                           const std::optional<QString>& serverId);
  static std::shared_ptr<PlexClient> getFirstAvailableClient(const MultiServerProvider& provider);
};
