// Compares: receiving one large file (1 GiB by default) from a loopback HTTP server with the
// transfer the download manager uses (FileDownloadClient, with the manager's 500 ms progress
// gate) against `curl -o` of the same URL to the same folder, in alternating rounds after an
// untimed warm-up of each. The server is a child process sending the file with sendfile(2), so
// neither client is measured against a slow server, and its memory is not counted. Figures:
//   throughput  the time per round, Orbel's over curl's, reported as the median and minimum of
//               the per-round ratios with the load (at most 1/0.95: at least 0.95 times curl's
//               throughput)
//   memory      the growth of this process's resident memory during each of Orbel's transfers
//               over its value just before it; the largest of all rounds at most 16 MiB
// Usage: bench_download_transfer [MiB] [rounds]
#include "services/file_download_client.h"
#include "utils/clock.h"
#include "pairs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* kSource = "/tmp/orbel_bench_source.bin";
const char* kCurlTarget = "/tmp/orbel_bench_curl.bin";
const char* kOrbelTarget = "/tmp/orbel_bench_orbel.bin";

bool makeSource(qint64 size) {
  struct stat st {};
  if (::stat(kSource, &st) == 0 && st.st_size == size) return true;
  QFile file(QString::fromLatin1(kSource));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (int i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ (i >> 7));
  for (qint64 written = 0; written < size; written += block.size()) {
    block[0] = char(written >> 20);  // no two blocks alike
    if (file.write(block.constData(), std::min<qint64>(block.size(), size - written)) < 0) return false;
  }
  return true;
}

// Serves kSource to every connection until killed; writes its port to `portPipe`.
[[noreturn]] void serve(int portPipe) {
  ::signal(SIGPIPE, SIG_IGN);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0)
    ::_exit(1);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const quint16 port = ntohs(address.sin_port);
  (void)!::write(portPipe, &port, sizeof port);
  ::close(portPipe);
  for (;;) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    char request[4096];
    ssize_t got = 0;
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && (got = ::read(client, request, sizeof request)) > 0)
      head.append(request, size_t(got));
    const int file = ::open(kSource, O_RDONLY);
    struct stat st {};
    ::fstat(file, &st);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                               std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n";
    (void)!::write(client, answer.data(), answer.size());
    off_t offset = 0;
    while (offset < st.st_size && ::sendfile(client, file, &offset, size_t(st.st_size - offset)) > 0) {
    }
    ::close(file);
    ::shutdown(client, SHUT_WR);
    while (::read(client, request, sizeof request) > 0) {
    }
    ::close(client);
  }
}

qint64 residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

double curlRun(const QString& url) {
  QFile::remove(QString::fromLatin1(kCurlTarget));
  QElapsedTimer timer;
  timer.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QString::fromLatin1(kCurlTarget), url});
  curl.waitForFinished(-1);
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (curl.exitCode() != 0) std::fprintf(stderr, "curl failed\n");
  return seconds;
}

struct OrbelRun {
  double seconds = 0;
  qint64 rssGrowthKiB = 0;
  bool ok = false;
};

QCoro::Task<> orbelTransfer(FileDownloadClient* client, QString url, OrbelRun* run) {
  qint64 lastTime = Clock::system().nowMs();
  qint64 lastBytes = 0;
  int events = 0;
  try {
    FileDownloadClient::ProgressCallback onProgress = [&](qint64 received, qint64) {
      // The download manager's gate: at most one report per 500 ms.
      const qint64 now = Clock::system().nowMs();
      if (now - lastTime < 500) return;
      lastTime = now;
      lastBytes = received;
      ++events;
    };
    co_await client->download(QUrl(url), QString::fromLatin1(kOrbelTarget), {}, std::move(onProgress));
    run->ok = true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "transfer failed: %s\n", e.what());
  }
  (void)lastBytes;
  (void)events;
}

OrbelRun orbelRun(FileDownloadClient& client, const QString& url) {
  QFile::remove(QString::fromLatin1(kOrbelTarget));
  OrbelRun run;
  const qint64 before = residentKiB();
  qint64 peak = before;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentKiB()); });
  sampler.start(20);
  QElapsedTimer timer;
  timer.start();
  bool done = false;
  [](FileDownloadClient* c, QString u, OrbelRun* r, bool* d) -> QCoro::Task<> {
    co_await orbelTransfer(c, u, r);
    *d = true;
  }(&client, url, &run, &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  run.seconds = timer.nsecsElapsed() / 1e9;
  peak = std::max(peak, residentKiB());
  run.rssGrowthKiB = peak - before;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 mib = argc > 1 ? std::atoll(argv[1]) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const qint64 size = mib << 20;
  if (!makeSource(size)) {
    std::fprintf(stderr, "cannot write %s\n", kSource);
    return 1;
  }
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(fds[0]);
    serve(fds[1]);
  }
  ::close(fds[1]);
  quint16 port = 0;
  if (::read(fds[0], &port, sizeof port) != sizeof port) return 1;
  ::close(fds[0]);

  QCoreApplication app(argc, argv);
  FileDownloadClient client(Clock::system());
  const QString url = QStringLiteral("http://127.0.0.1:%1/library/parts/1/file.mkv?X-Plex-Token=bench").arg(port);
  std::vector<double> curlRates, orbelRates, growths;
  bench::PairRatios timeRatio("transfer time, Orbel / curl", 1 / 0.95);
  bench::printLoad("before");
  // One untimed run each to warm the page cache and the connection code.
  curlRun(url);
  orbelRun(client, url);
  for (int round = 0; round < rounds; ++round) {
    const double curlSeconds = curlRun(url);
    const OrbelRun orbel = orbelRun(client, url);
    if (!orbel.ok || QFile(QString::fromLatin1(kOrbelTarget)).size() != size) {
      std::fprintf(stderr, "the transfer did not produce the whole file\n");
      break;
    }
    curlRates.push_back(mib / curlSeconds);
    orbelRates.push_back(mib / orbel.seconds);
    growths.push_back(orbel.rssGrowthKiB / 1024.0);
    timeRatio.add(orbel.seconds, curlSeconds);
    std::printf("round %d: curl %.0f MiB/s, Orbel %.0f MiB/s, Orbel RSS growth %.1f MiB, load %.2f\n", round + 1,
                curlRates.back(), orbelRates.back(), growths.back(), bench::loadAverage());
    std::fflush(stdout);
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  QFile::remove(QString::fromLatin1(kCurlTarget));
  QFile::remove(QString::fromLatin1(kOrbelTarget));
  if (orbelRates.empty()) return 1;
  const double largest = *std::max_element(growths.begin(), growths.end());
  std::printf("size %lld MiB, %zu rounds: median curl %.0f MiB/s, median Orbel %.0f MiB/s; RSS growth median %.1f MiB, "
              "largest %.1f MiB (target at most 16)\n",
              static_cast<long long>(mib), orbelRates.size(), bench::median(curlRates), bench::median(orbelRates),
              bench::median(growths), largest);
  bench::printLoad("after");
  const int memory = largest <= 16 ? 0 : 1;
  std::printf("largest RSS growth: %s\n", memory ? "target missed" : "target met");
  return bench::worst({timeRatio.report(), memory});
}
