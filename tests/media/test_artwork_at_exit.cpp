// The application ends while artwork is still on its way from a server that never answers:
// every load is answered (with no image) as the application ends, and the loader's network side
// goes with it. A process of its own, since what is checked comes after the application object.
#include "utils/image_loader.h"

#include "fake_http_server.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <memory>

using testing_support::FakeHttpServer;

int main(int argc, char** argv) {
  constexpr int kLoads = 3;
  std::atomic<int> answered{0};
  std::unique_ptr<FakeHttpServer> stalled;
  {
    QCoreApplication app(argc, argv);
    stalled = std::make_unique<FakeHttpServer>();
    if (!stalled->start()) {
      std::fprintf(stderr, "FAIL: the artwork server did not start\n");
      return 1;
    }
    stalled->setMode(FakeHttpServer::Mode::Stall);
    for (int i = 0; i < kLoads; ++i) {
      ImageLoadJob job;
      job.key = QStringLiteral("at-exit-%1").arg(i);
      job.url = stalled->baseUrl().toString() + QStringLiteral("/p/%1.jpg").arg(i);
      ImageLoader::instance().load(job, [&answered](const QImage& image) {
        if (image.isNull()) ++answered;
      });
    }
    if (!QTest::qWaitFor([&] { return stalled->requests().size() == kLoads; }, testing_support::scaledWaitMs(30000))) {
      std::fprintf(stderr, "FAIL: the loads did not reach the server\n");
      return 1;
    }
    if (answered != 0) {
      std::fprintf(stderr, "FAIL: a load was answered before the application ended\n");
      return 1;
    }
  }
  // The server outlives the application, so no load ends by its connection closing.
  stalled.reset();
  if (answered != kLoads) {
    std::fprintf(stderr, "FAIL: %d of %d loads answered when the application ended\n", int(answered), kLoads);
    return 1;
  }
  std::printf("PASS: every load still open was answered when the application ended\n");
  return 0;
}
