#pragma once
// Timeline stills for one media part: the server's BIF index file (header, table of frame
// times and offsets, the JPEG images back to back) is downloaded, parsed on a worker thread,
// and the still for a position is found by binary search over the frame times.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class PlexClient;

// One still: a window on the file's bytes (the file is shared, no image is copied).
struct BifFrame {
  QByteArray file;
  qint64 offset = 0;
  qint64 length = 0;
  qint64 timestampMs = 0;

  QByteArray imageBytes() const { return file.mid(offset, length); }
};

// The frames of a BIF file in index order; an empty list for anything that is not a
// whole BIF header and index. Sizes and offsets are computed in 64 bits, so no count or
// offset in the file can wrap around.
QList<BifFrame> parseBifBytes(const QByteArray& bytes);

class BifThumbnailService : public QObject {
  Q_OBJECT

 public:
  explicit BifThumbnailService(QObject* parent = nullptr) : QObject(parent) {}

  // Downloads and parses the index of `partId`; never fails. Frames held before are
  // forgotten first.
  QCoro::Task<> load(PlexClient& client, qint64 partId);
  // The same from bytes at hand (the parse still runs on a worker thread).
  QCoro::Task<> loadBytes(QByteArray bytes);

  bool isAvailable() const { return frames_ && !frames_->isEmpty(); }
  // The still of the last frame not after `position` (the first one before it starts).
  std::optional<QByteArray> getThumbnail(std::chrono::milliseconds position) const;

 private:
  std::optional<QList<BifFrame>> frames_;
};
