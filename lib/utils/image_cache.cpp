/*
 * Pairs a hash of images with a list of their keys in order of use; each entry stores its list
 * position, so a hit moves to the front without a search. Hash, list and byte total change
 * together under one mutex. The private eviction steps take no lock themselves and rely on the
 * caller holding it.
 */
#include "utils/image_cache.h"

#include <algorithm>

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

void ImageCache::setMaximumSizeBytes(qint64 bytes) {
  QMutexLocker lock(&mutex_);
  maximumSizeBytes_ = bytes;
  evict();
}

qint64 ImageCache::maximumSizeBytes() const {
  QMutexLocker lock(&mutex_);
  return maximumSizeBytes_;
}

void ImageCache::setMaximumSize(int entries) {
  QMutexLocker lock(&mutex_);
  maximumSize_ = entries;
  evict();
}

int ImageCache::maximumSize() const {
  QMutexLocker lock(&mutex_);
  return maximumSize_;
}

qint64 ImageCache::currentSizeBytes() const {
  QMutexLocker lock(&mutex_);
  return currentSizeBytes_;
}

int ImageCache::currentSize() const {
  QMutexLocker lock(&mutex_);
  return int(entries_.size());
}

qint64 ImageCache::idleSizeBytes() const {
  QMutexLocker lock(&mutex_);
  qint64 idle = 0;
  for (const Entry& entry : entries_)
    if (isIdle(entry.image)) idle += costOf(entry.image);
  return idle;
}

std::optional<QImage> ImageCache::get(const QString& key) {
  QMutexLocker lock(&mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // Splicing moves the node without invalidating its iterator, so the stored position stays right.
  order_.splice(order_.begin(), order_, it->position);
  return it->image;
}

void ImageCache::put(const QString& key, const QImage& image) {
  QMutexLocker lock(&mutex_);
  // The old entry goes first, so its bytes are not counted twice; a null or oversized image
  // therefore still removes what the key held.
  if (auto it = entries_.find(key); it != entries_.end()) {
    currentSizeBytes_ -= costOf(it->image);
    order_.erase(it->position);
    entries_.erase(it);
  }
  if (image.isNull() || costOf(image) > maximumSizeBytes_) return;
  order_.push_front(key);
  entries_.insert(key, Entry{image, order_.begin()});
  currentSizeBytes_ += costOf(image);
  evict();
  evictIdle();
}

void ImageCache::release(const QString& key, qint64 imageCacheKey) {
  QMutexLocker lock(&mutex_);
  const auto it = entries_.find(key);
  // A newer image put under the same key has another cache key and stays.
  if (it == entries_.end() || it->image.cacheKey() != imageCacheKey) return;
  currentSizeBytes_ -= costOf(it->image);
  order_.erase(it->position);
  entries_.erase(it);
}

void ImageCache::clear() {
  QMutexLocker lock(&mutex_);
  entries_.clear();
  order_.clear();
  currentSizeBytes_ = 0;
}

void ImageCache::evict() {
  while (!order_.empty() && (currentSizeBytes_ > maximumSizeBytes_ || int(entries_.size()) > maximumSize_)) {
    // A copy, because pop_back destroys the list's string before the hash lookup needs it.
    const QString key = order_.back();
    order_.pop_back();
    currentSizeBytes_ -= costOf(entries_.value(key).image);
    entries_.remove(key);
  }
}

void ImageCache::evictIdle() {
  qint64 idle = 0;
  for (const Entry& entry : entries_)
    if (isIdle(entry.image)) idle += costOf(entry.image);
  // The subtraction leaves the bytes still in use elsewhere. With 30 MiB in use and 50 MiB idle,
  // idle images shrink to at most 30 MiB; with 5 MiB in use, the 8 MiB minimum applies.
  const qint64 allowed = std::max(kMinimumIdleBytes, currentSizeBytes_ - idle);
  for (auto it = order_.end(); idle > allowed && it != order_.begin();) {
    --it;
    const auto entry = entries_.find(*it);
    if (!isIdle(entry->image)) continue;
    const qint64 cost = costOf(entry->image);
    idle -= cost;
    currentSizeBytes_ -= cost;
    entries_.erase(entry);
    // Erasing returns the newer neighbour, already visited or the end, so the next decrement
    // reaches the next older key.
    it = order_.erase(it);
  }
}
