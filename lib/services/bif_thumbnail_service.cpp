/*
 * Turns a BIF file into a list of frames and looks up the still for a playback position. A load
 * drops the old frames, downloads the file and hands the bytes to a parse on a worker thread; the
 * result is stored back only if the service still exists. Failures are logged and leave no frames,
 * so lookups return nothing.
 */
#include "services/bif_thumbnail_service.h"

#include "services/plex_client.h"
#include "utils/app_logger.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtEndian>
#include <exception>

namespace {

constexpr qint64 kHeaderSize = 64;
constexpr unsigned char kMagic[8] = {0x89, 0x42, 0x49, 0x46, 0x0D, 0x0A, 0x1A, 0x0A};

// The caller must have checked that four bytes are present at `at`.
qint64 readU32(const QByteArray& bytes, qint64 at) {
  return qint64(qFromLittleEndian<quint32>(bytes.constData() + at));
}

}  // namespace

QList<BifFrame> parseBifBytes(const QByteArray& bytes) {
  const qint64 size = bytes.size();
  if (size < kHeaderSize) return {};
  for (int i = 0; i < 8; ++i)
    if (static_cast<unsigned char>(bytes[i]) != kMagic[i]) return {};
  const qint64 count = readU32(bytes, 12);
  qint64 multiplier = readU32(bytes, 16);
  // A zero multiplier counts as 1000 ms per time unit: timestamp 5 becomes 5000 ms.
  if (multiplier == 0) multiplier = 1000;
  // The header and count + 1 index entries must all be there.
  if (size < 8 * count + 72) return {};
  QList<BifFrame> frames;
  // The size check above bounds `count`, so a false count cannot reserve more than the file could
  // index.
  frames.reserve(count);
  for (qint64 i = 0; i < count; ++i) {
    const qint64 timestamp = readU32(bytes, 64 + 8 * i);
    const qint64 offset = readU32(bytes, 68 + 8 * i);
    // A frame ends where the next entry's image starts, hence the one extra entry at the end of
    // the index.
    const qint64 next = readU32(bytes, 76 + 8 * i);
    // Entries that are empty, run backwards or pass the end of the file are skipped, so the list
    // may be shorter than `count`.
    if (offset < next && next <= size) frames.append(BifFrame{bytes, offset, next - offset, timestamp * multiplier});
  }
  return frames;
}

QCoro::Task<> BifThumbnailService::load(PlexClient& client, qint64 partId) {
  frames_.reset();
  QPointer<BifThumbnailService> self(this);
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await client.downloadBifFile(partId);
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("BIF download/parse failed"), QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self || !bytes || bytes->isEmpty()) co_return;
  co_await loadBytes(std::move(*bytes));
}

QCoro::Task<> BifThumbnailService::loadBytes(QByteArray bytes) {
  frames_.reset();
  if (bytes.isEmpty()) co_return;
  QPointer<BifThumbnailService> self(this);
  try {
    // The future is a local: GCC 12 mishandles lambda temporaries inside co_await.
    QFuture<QList<BifFrame>> parsing = QtConcurrent::run(parseBifBytes, bytes);
    QList<BifFrame> frames = co_await parsing;
    if (self) frames_ = std::move(frames);
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("BIF download/parse failed"), QString::fromUtf8(e.what()));
  }
}

std::optional<QByteArray> BifThumbnailService::getThumbnail(std::chrono::milliseconds position) const {
  if (!isAvailable()) return std::nullopt;
  const QList<BifFrame>& frames = *frames_;
  const qint64 p = position.count();
  qsizetype low = 0;
  qsizetype high = frames.size() - 1;
  // Relies on ascending frame times. `mid` rounds up, since `low = mid` would otherwise loop
  // forever on two neighbours. With frames at 0, 10000 and 20000 and p = 12000, mid 1 sets low to
  // 1, mid 2 sets high to 1, and frame 1 is returned.
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (p < frames[mid].timestampMs)
      high = mid - 1;
    else
      low = mid;
  }
  return frames[low].imageBytes();
}
