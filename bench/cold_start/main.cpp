// Compares: a fresh start of orbel with nothing stored (its splash, then its sign-in screen)
// against a fresh start of the least Qt Quick program that draws one text (bench_minimal_text),
// both in a 1280 x 720 window at (10, 10) with the same graphics API, on the same X server and
// session bus (with a running keyring), each with its own empty settings, data and cache. Both
// are watched the same way, by grabbing the X screen from this process, so the same polling
// delay falls on both sides. Figures, each a ratio per pair (orbel's run, then the minimal one's)
// reported as the median and minimum of those ratios with the load:
//   first frame     orbel's splash drawn / the minimal program's text drawn (at most 1.5)
//   sign-in screen  orbel's sign-in screen drawn (lit pixels outside the splash) / the minimal
//                   program's text drawn (at most 1.3)
//   memory          proportional set size once the screen has rested 1 s (orbel at its sign-in
//                   screen, the minimal program at its text) / the minimal program's (at most
//                   1.15); the anonymous part's ratio beside it (it moves least with what else
//                   runs on the machine)
// Run it inside bench/run-in-session:
// Each run has its own empty home, settings and data; the renderer's shader cache is one folder
// for the whole benchmark (child_env.h), filled by the warm-up pair, as on a machine where both
// programs have run before. BENCH_COLD_CACHE=1 gives every run an empty cache of its own instead.
//   bench/run-in-session build/bench/bench_cold_start [pairs]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "child_env.h"
#include "keyring.h"
#include "pairs.h"

namespace {

// The window's centre: both programs place a 1280 x 720 window at (10, 10).
constexpr QPoint kCentre(10 + 640, 10 + 360);
const QRect kWindow(10, 10, 1280, 720);
const QRect kSplash(kCentre - QPoint(160, 160), QSize(320, 320));

QImage grab(QScreen* screen, const QRect& area) {
  return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

bool lit(QScreen* screen, const QRect& area) {
  const QImage image = grab(screen, area);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) > 120) return true;
  return false;
}

// Something drawn in the window outside the splash: the sign-in screen. Only a band through the
// window's middle is read (the sign-in screen's logo, name and buttons lie in it, and its page
// lights it whole in a light theme): reading the whole window took long enough on a busy machine
// to put tens of milliseconds of the watcher's own delay on Orbel's side alone.
const QRect kBand(kWindow.x(), kCentre.y() - 60, kWindow.width(), 120);

bool litOutsideSplash(QScreen* screen) {
  const QImage image = grab(screen, kBand);
  const QRect splash = kSplash.translated(-kBand.topLeft());
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (!splash.contains(x, y) && qGray(image.pixel(x, y)) > 60) return true;
  return false;
}

struct Memory {
  double rss = -1, pss = -1, pssAnon = -1;  // MiB
};

Memory memoryOf(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  Memory m;
  if (!file.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    const double mib = parts[1].toDouble() / 1024;
    if (parts[0] == "Rss:") m.rss = mib;
    if (parts[0] == "Pss:") m.pss = mib;
    if (parts[0] == "Pss_Anon:") m.pssAnon = mib;
  }
  return m;
}

struct Run {
  qint64 firstFrame = -1;
  qint64 usable = -1;  // orbel only
  Memory memory;
};

// Polls until `done` holds or the time is up; the elapsed milliseconds, or -1.
qint64 until(const QElapsedTimer& clock, QProcess& process, const std::function<bool()>& done) {
  while (clock.elapsed() < 20000) {
    if (done()) return clock.elapsed();
    if (process.state() == QProcess::NotRunning) return -1;
    QThread::usleep(500);
  }
  return -1;
}

Run measure(QScreen* screen, const QString& program, bool orbel) {
  QTemporaryDir home;
  QProcessEnvironment env = bench::childEnvironment(home.path());
  if (qEnvironmentVariableIsSet("BENCH_COLD_CACHE")) env.insert("XDG_CACHE_HOME", home.filePath("cache"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program, {});
  Run run;
  const QRect firstContent = orbel ? QRect(kCentre - QPoint(45, 45), QSize(20, 20))
                                   : QRect(kCentre - QPoint(150, 40), QSize(300, 80));
  run.firstFrame = until(clock, process, [&] { return lit(screen, firstContent); });
  if (orbel && run.firstFrame >= 0) run.usable = until(clock, process, [&] { return litOutsideSplash(screen); });
  // Memory once the screen has settled.
  if (run.firstFrame >= 0) {
    QThread::msleep(1000);
    run.memory = memoryOf(process.processId());
  }
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(2000);
  }
  // Let the screen go black again before the next run.
  while (lit(screen, kWindow) && clock.elapsed() < 30000) QThread::msleep(5);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  if (!bench::waitForKeyring()) {
    std::fprintf(stderr, "no keyring on the session bus: run this inside bench/run-in-session\n");
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QString orbel = QStringLiteral(ORBEL_BIN_DIR "/orbel");
  const QString minimal = QCoreApplication::applicationDirPath() + "/bench_minimal_text";
  // One unmeasured start each warms the file cache, as every later start finds it.
  measure(screen, minimal, false);
  measure(screen, orbel, true);
  bench::printLoad("before");
  bench::PairRatios frame("first frame", 1.5), signIn("sign-in screen drawn / minimal first frame", 1.3),
      pss("proportional set size at sign-in", 1.15), anon("anonymous PSS at sign-in", 0);
  std::vector<double> mFrame, oUsable, mPss, oPss;
  for (int i = 0; i < pairs; ++i) {
    const Run o = measure(screen, orbel, true);
    const Run m = measure(screen, minimal, false);
    std::printf("pair %2d: orbel first frame %4lld ms, sign-in screen %4lld ms (PSS %5.1f, anonymous %5.1f MiB) | "
                "minimal %4lld ms (PSS %5.1f, anonymous %5.1f MiB) | load %.2f\n",
                i + 1, static_cast<long long>(o.firstFrame), static_cast<long long>(o.usable), o.memory.pss,
                o.memory.pssAnon, static_cast<long long>(m.firstFrame), m.memory.pss, m.memory.pssAnon,
                bench::loadAverage());
    std::fflush(stdout);
    if (m.firstFrame < 0 || o.firstFrame < 0 || o.usable < 0) return 1;
    frame.add(o.firstFrame, m.firstFrame);
    signIn.add(o.usable, m.firstFrame);
    pss.add(o.memory.pss, m.memory.pss);
    anon.add(o.memory.pssAnon, m.memory.pssAnon);
    mFrame.push_back(m.firstFrame), oUsable.push_back(o.usable), mPss.push_back(m.memory.pss),
        oPss.push_back(o.memory.pss);
  }
  std::printf("\nmedians: minimal first frame %.0f ms, orbel sign-in screen %.0f ms; PSS minimal %.1f MiB, orbel %.1f "
              "MiB\n",
              bench::median(mFrame), bench::median(oUsable), bench::median(mPss), bench::median(oPss));
  bench::printLoad("after");
  anon.report();
  return bench::worst({frame.report(), signIn.report(), pss.report()});
}
