#pragma once
// Loads images for the views: the memory cache first, then the disk cache, then the network,
// with one request per cache key in flight however many views ask. Nothing of it runs on the
// GUI thread: disk reads and decoding run on a small worker pool, and the one network manager
// lives on a thread of its own (network events would otherwise cost frames while a grid
// scrolls). Images are decoded straight at the target size (QImageReader::setScaledSize).
//
// Every `done` runs exactly once: with the image, a null image on failure, or a null image when
// the loader shuts down with the request still open.
//
// Network requests carry exactly one header of ours, "User-Agent: Orbel Qt Client": never the
// server's headers, so addresses that are not the server's get no token. Only http and https
// are fetched. URLs are never logged.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class ImageDiskCache;
class QThread;
class QThreadPool;

struct ImageLoadJob {
  QString key;         // memory cache key; also the disk cache key when `diskCached`
  QString url;         // http(s) address, or empty for a local file
  QString localPath;   // a file on this machine (downloads, resources)
  int decodeHeight = 0;  // decode to this height, width by the image's aspect; 0: use `bounds`
  QSize bounds;        // when decodeHeight is 0: scale down to fit (invalid: full size)
  bool diskCached = false;
};

class ImageLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUserAgent = "Orbel Qt Client";
  // After this many loads, a second without any gives the allocator's freed pages back.
  static constexpr int kTrimAfterLoads = 100;
  static constexpr int kIdleCheckMs = 1000;

  static ImageLoader& instance();

  // `done` runs once, on some thread, with the image or a null image on failure.
  void load(const ImageLoadJob& job, std::function<void(const QImage&)> done);
  // The image from what is at hand, at once on the calling thread: the memory cache, the file,
  // or the disk cache (never the network); null when none has it.
  static QImage loadAtHand(const ImageLoadJob& job);

  ImageDiskCache& diskCache();
  // Tests: a disk cache over another folder (as after a restart).
  void setDiskCacheFolder(const QString& folder);
  // Empties the memory and disk caches.
  void clearCaches();

  // The decoded image for `bytes`: at `decodeHeight` (only ever scaled down) or fitted into
  // `bounds`; null when the bytes are not an image.
  static QImage decode(const QByteArray& bytes, int decodeHeight, QSize bounds);

 private:
  class Network;

  ImageLoader();
  ~ImageLoader() override;
  std::shared_ptr<ImageDiskCache> currentDisk() const;
  // Counts a load (any thread) and, once loads have stopped after a burst, trims the heap.
  void noteLoad();
  void checkIdle();

  std::unique_ptr<QThreadPool> pool_;
  std::shared_ptr<ImageDiskCache> disk_;
  QThread* networkThread_ = nullptr;
  Network* network_ = nullptr;  // lives on networkThread_
  QTimer* idleCheck_ = nullptr;
  std::atomic<int> loadsSinceTrim_{0};
  std::atomic<bool> recentLoads_{false};
};
