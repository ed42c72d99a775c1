#pragma once
// Artwork URLs sized for display: the plain image URL of a server, or the server's photo
// transcoder asked for the shown size rounded to a coarse grid.
#include <QSize>
#include <QString>
#include <optional>

class PlexClient;
class QQuickItem;

enum class ImageType { poster, art, thumb, logo };

class PlexImageHelper {
 public:
  // The URL to load, or the empty text when there is nothing to load. Sizes are logical
  // pixels; an unbounded (infinite) or not-a-number size is allowed.
  static QString getOptimizedImageUrl(const PlexClient* client, ImageType type, const QString& path,
                                      double devicePixelRatio, double displayHeight, double displayWidth,
                                      bool enableTranscoding = true);
  static bool shouldTranscode(const QString& path);
  // Requested width and height in whole pixels.
  static QSize calculateOptimalDimensions(ImageType type, double devicePixelRatio, double displayHeight,
                                          double displayWidth);
  static QSize roundDimensions(double width, double height);
  static QString buildTranscodeUrl(const PlexClient& client, std::optional<int> height, const QString& path,
                                   int width);
  // The view's device pixel ratio, raised for wide displays (physical width / 1920, held
  // between 1 and 3).
  static double effectiveDevicePixelRatio(const QQuickItem* item);
  // Decode size for the in-memory image cache from the shown size in physical pixels.
  static QSize getMemCacheDimensions(int displayHeight, int displayWidth);
};
