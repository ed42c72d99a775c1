// Cold start: starts a program and watches the X screen. Two figures for Orbel, each beside the
// minimal Qt Quick program's first drawn frame: Orbel's first drawn frame (the splash in the
// middle of its first screen) and its first usable screen (the sign-in screen drawn: lit pixels
// outside the splash). Then the memory of each at that point (RSS, PSS, anonymous PSS from
// /proc/<pid>/smaps_rollup). Each run starts a fresh process with empty settings and data; the
// two programs take turns. Run it inside bench/run-in-session, so both programs share one
// session bus with a running keyring:
//   bench/run-in-session build/bench/bench_cold_start [pairs]
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

// Something drawn in the window outside the splash: the sign-in screen.
bool litOutsideSplash(QScreen* screen) {
  const QImage image = grab(screen, kWindow);
  const QRect splash = kSplash.translated(-kWindow.topLeft());
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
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
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}
double least(const std::vector<double>& values) {
  return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
    std::fprintf(stderr, "no keyring on the session bus: run this inside bench/run-in-session\n");
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QString orbel = QStringLiteral(ORBEL_BIN_DIR "/orbel");
  const QString minimal = QCoreApplication::applicationDirPath() + "/bench_minimal_text";
  // One unmeasured start each warms the file cache, as every later start finds it.
  measure(screen, minimal, false);
  measure(screen, orbel, true);
  std::vector<double> mFrame, oFrame, oUsable, mRss, mPss, mAnon, oRss, oPss, oAnon;
  for (int i = 0; i < pairs; ++i) {
    const Run m = measure(screen, minimal, false);
    const Run o = measure(screen, orbel, true);
    std::printf("pair %2d: minimal %4lld ms (PSS %5.1f MiB) | orbel first frame %4lld ms, sign-in screen %4lld ms "
                "(PSS %5.1f MiB)\n",
                i + 1, static_cast<long long>(m.firstFrame), m.memory.pss, static_cast<long long>(o.firstFrame),
                static_cast<long long>(o.usable), o.memory.pss);
    std::fflush(stdout);
    if (m.firstFrame < 0 || o.firstFrame < 0 || o.usable < 0) return 1;
    mFrame.push_back(m.firstFrame);
    oFrame.push_back(o.firstFrame);
    oUsable.push_back(o.usable);
    mRss.push_back(m.memory.rss), mPss.push_back(m.memory.pss), mAnon.push_back(m.memory.pssAnon);
    oRss.push_back(o.memory.rss), oPss.push_back(o.memory.pss), oAnon.push_back(o.memory.pssAnon);
  }
  const double frameRatio = median(oFrame) / median(mFrame);
  const double usableRatio = median(oUsable) / median(mFrame);
  const double pssRatio = median(oPss) / median(mPss);
  std::printf("\n%d pairs                       median      min\n", pairs);
  std::printf("minimal Qt Quick first frame  %6.0f ms %6.0f ms\n", median(mFrame), least(mFrame));
  std::printf("orbel first frame             %6.0f ms %6.0f ms   ratio %.2f (min %.2f), target at most 1.50\n",
              median(oFrame), least(oFrame), frameRatio, least(oFrame) / least(mFrame));
  std::printf("orbel sign-in screen drawn    %6.0f ms %6.0f ms   ratio %.2f (min %.2f), target at most 1.80\n",
              median(oUsable), least(oUsable), usableRatio, least(oUsable) / least(mFrame));
  std::printf("memory (median MiB)           RSS    PSS    anonymous PSS\n");
  std::printf("  minimal                   %6.1f %6.1f %6.1f\n", median(mRss), median(mPss), median(mAnon));
  std::printf("  orbel at sign-in          %6.1f %6.1f %6.1f   PSS ratio %.2f, target at most 1.30\n", median(oRss),
              median(oPss), median(oAnon), pssRatio);
  return frameRatio <= 1.5 && usableRatio <= 1.8 && pssRatio <= 1.3 ? 0 : 1;
}
