#pragma once
// The image sources of artwork views (PlexOptimizedImage.qml): the downloaded copy when its file
// exists, else the server's image at the shown size through the image provider. The access
// token never reaches QML: sources name only the token-free cache key.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class PlexClient;
class QQuickItem;

class ArtworkSource : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using ClientLookup = std::function<std::shared_ptr<PlexClient>(const std::optional<QString>& serverId)>;

  explicit ArtworkSource(QObject* parent = nullptr) : QObject(parent) {}

  // The source for a downloaded copy: "image://orbel/file:..." when `path` is an existing file,
  // else the empty text (a synchronous check, on every call).
  Q_INVOKABLE static QString localSource(const QString& path);
  // The source of `path` ("poster", "art", "thumb" or "logo") shown at width x height logical
  // pixels in `item`'s window; a complete http(s) URL is loaded as it is. The client is that of
  // `serverId` (the first online server without one); none when `offline`. The empty text when
  // there is nothing to load.
  Q_INVOKABLE static QString source(const QString& serverId, const QString& path, const QString& imageType,
                                    double width, double height, bool offline, QQuickItem* item);

  // Tests: where clients come from (the root's server provider when unset).
  static void setClientLookup(ClientLookup lookup);
};
