/*
 * Resolves a server id to a client, plans the request for the shown size and turns that plan into
 * an image source. Local copies take a separate path that needs no client. A replaceable lookup,
 * shared by the whole process, comes before the application's own provider.
 */
#include "widgets/artwork_source.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QUrl>

#include "main/main_app_state.h"
#include "providers/provider_extensions.h"
#include "services/plex_client.h"
#include "widgets/artwork_request.h"
#include "widgets/image_provider.h"

namespace {
// Returned by reference so that the setter can replace the stored function.
ArtworkSource::ClientLookup& clientLookup() {
  static ArtworkSource::ClientLookup lookup;
  return lookup;
}

std::shared_ptr<PlexClient> clientFor(const QString& serverId) {
  const std::optional<QString> id = serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId);
  // A lookup that is set decides alone: its null result does not fall through to the provider.
  if (clientLookup()) return clientLookup()(id);
  if (!MainAppState::exists()) return nullptr;
  MultiServerProvider* provider = MainAppState::instance().multiServerProvider();
  if (!provider) return nullptr;
  try {
    return ProviderExtensions::getClientWithFallback(*provider, id);
  } catch (const NoClientAvailableError&) {
    return nullptr;
  }
}

ImageType imageTypeOf(const QString& name) {
  if (name == QLatin1String("art")) return ImageType::art;
  if (name == QLatin1String("thumb")) return ImageType::thumb;
  if (name == QLatin1String("logo")) return ImageType::logo;
  // Any unknown name counts as a poster.
  return ImageType::poster;
}
}  // namespace

QString ArtworkSource::localSource(const QString& path) {
  // A directory is refused as well as a missing file.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return QString();
  return QStringLiteral("image://orbel/") + QUrl::fromLocalFile(path).toString();
}

QString ArtworkSource::source(const QString& serverId, const QString& path, const QString& imageType, double width,
                              double height, bool offline, QQuickItem* item) {
  if (path.isEmpty()) return QString();
  // The shared pointer keeps the client alive while the plan uses the raw one.
  const std::shared_ptr<PlexClient> client = offline ? nullptr : clientFor(serverId);
  const ArtworkRequest request =
      ArtworkRequests::plan(client.get(), imageTypeOf(imageType), path, width, height,
                            PlexImageHelper::effectiveDevicePixelRatio(item));
  return ArtworkSources::sourceFor(request);
}

void ArtworkSource::setClientLookup(ClientLookup lookup) { clientLookup() = std::move(lookup); }
