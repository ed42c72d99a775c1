#pragma once
// Decoded images kept in memory for the views, least recently used dropped first once the
// total byte cost or the entry count goes above its limit. Start-up sets the byte limit to
// 200 MiB. Views load images through the image provider (widgets/image_provider.h), which answers
// from this cache and fills it. Safe to use from any thread.
//
// Within those limits the images no view holds any more (scrolled away, pages closed) are kept
// only up to as many bytes as the images on screen take, and at least kMinimumIdleBytes: enough
// to scroll back a screen or return to a page from memory, while a long scroll through a large
// grid does not fill 200 MiB with images far behind. Older ones come back from the disk cache.
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <list>
#include <optional>

class ImageCache {
 public:
  static constexpr qint64 kDefaultMaximumSizeBytes = 100LL << 20;
  static constexpr int kDefaultMaximumSize = 1000;
  static constexpr qint64 kMinimumIdleBytes = 8LL << 20;

  static ImageCache& instance();

  void setMaximumSizeBytes(qint64 bytes);
  qint64 maximumSizeBytes() const;
  void setMaximumSize(int entries);
  int maximumSize() const;
  qint64 currentSizeBytes() const;
  int currentSize() const;
  // The bytes of images that only this cache holds.
  qint64 idleSizeBytes() const;

  // The image under `key`, which becomes the most recently used.
  std::optional<QImage> get(const QString& key);
  // Keeps `image` (an image larger than the whole limit is not kept) and drops the least
  // recently used until both limits hold, then the least recently used idle images beyond
  // their share.
  void put(const QString& key, const QImage& image);
  // Drops the entry under `key` when it still holds the image of `imageCacheKey`
  // (QImage::cacheKey): a view that now keeps that image elsewhere lets the cache's copy go.
  void release(const QString& key, qint64 imageCacheKey);
  void clear();

  static qint64 costOf(const QImage& image) { return image.sizeInBytes(); }

 private:
  void evict();
  void evictIdle();
  // Held by nobody but this cache (a view's copy shares the pixels).
  static bool isIdle(const QImage& image) { return image.isDetached(); }

  mutable QMutex mutex_;
  std::list<QString> order_;  // most recent first
  struct Entry {
    QImage image;
    std::list<QString>::iterator position;
  };
  QHash<QString, Entry> entries_;
  qint64 maximumSizeBytes_ = kDefaultMaximumSizeBytes;
  int maximumSize_ = kDefaultMaximumSize;
  qint64 currentSizeBytes_ = 0;
};
