// Frames from the watch-together relay as strangers who know a session code could make them
// arrive: any bytes, cut into frames at each 0x1E byte, go through the connection's frame
// reader (and the sync-message reader inside it) and the state holder's handling of what the
// connection publishes. Besides not failing or hanging (everything here runs without waiting),
// nothing may grow past a room's size however many peers and participants the frames announce.
//
// Input: the first byte picks the session code the frames are read against (so "from" can name
// the host's peer id); the rest is the frames, at most kMaxFrames of them.
#include "fuzz_targets.h"

#include "manual_clock.h"
#include "utils/app_logger.h"
#include "watch_together/services/watch_together_peer_service.h"
#include "watch_together/watch_together_provider.h"

#include <QCoreApplication>
#include <cstdlib>

namespace {

constexpr int kMaxFrames = 512;

void mustHold(bool condition, const char* what) {
  if (condition) return;
  qWarning("relay frames: %s", what);
  std::abort();
}

// Timers and queued calls want an application object; libFuzzer's entry has none of its own.
// The connection's debug lines (several for every frame) would cost most of each run: the
// warnings and errors that hostile frames cause are still written and redacted.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "fuzz_relay_frames";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  setLoggerLevel(false);
}

}  // namespace

int fuzzRelayFrames(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ensureApplication();
  testing_support::ManualClock clock;
  const QString code = QStringLiteral("ABCD%1").arg(data[0], 4, 16, QLatin1Char('0')).toUpper();
  {
    // A guest whose join the relay could not take (no relay here): the holder keeps the session
    // and listens to its connection, which is what frames reach.
    WatchTogetherProvider holder([] { return QString(); }, &clock);
    QCoro::waitFor([](WatchTogetherProvider& h, QString c) -> QCoro::Task<> {
      try {
        co_await h.joinSession(c);
      } catch (...) {
      }
    }(holder, code));
    WatchTogetherPeerService* connection = holder.peerService();
    mustHold(connection && holder.session(), "no session to read frames against");

    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    std::size_t start = 0;
    int frames = 0;
    while (start <= length && frames < kMaxFrames) {
      std::size_t end = start;
      while (end < length && bytes[end] != '\x1e') ++end;
      connection->receiveFrame(QString::fromUtf8(bytes + start, qsizetype(end - start)));
      ++frames;
      mustHold(connection->peers().size() <= WatchTogetherPeerService::kMaxPeers, "the peer set grew past a room");
      mustHold(holder.participantCount() <= WatchTogetherPeerService::kMaxPeers + 1,
               "the participants grew past a room");
      start = end + 1;
    }
    // Whatever the frames did, the session can still be left.
    QCoro::waitFor(holder.leaveSession());
    mustHold(!holder.session() && holder.participantCount() == 0, "the session could not be left");
  }
  // Nothing the frames started is left running on the clock.
  mustHold(clock.activeTimers() == 0, "a timer outlived the session");
  // The kept log is capped, but an input that leaves memory behind makes libFuzzer look for
  // leaks after it: each input starts with an empty one.
  MemoryLogOutput::clearLogs();
  return 0;
}
