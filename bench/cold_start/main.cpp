// Cold start to the first drawn frame: starts a program, then watches the X screen until the
// first screen's content is drawn (orbel: the splash in the middle of its first screen; the
// reference: its one Text). Each run starts a fresh process with an empty home folder; the two
// programs take turns. Prints every run and the medians.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

// The window's centre: both programs place a 1280 x 720 window at (10, 10).
constexpr QPoint kCentre(10 + 640, 10 + 360);

struct Target {
  const char* name;
  QString program;
  QRect watched;  // screen area where the first content appears
};

bool drawn(QScreen* screen, const QRect& area) {
  const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) > 120) return true;
  return false;
}

// Milliseconds from starting the process to the content on screen, or -1.
qint64 measure(QScreen* screen, const Target& target) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(target.program, {});
  qint64 result = -1;
  while (clock.elapsed() < 20000) {
    if (drawn(screen, target.watched)) {
      result = clock.elapsed();
      break;
    }
    if (process.state() == QProcess::NotRunning) break;
    QThread::usleep(500);
  }
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(2000);
  }
  // Let the screen go black again before the next run.
  while (drawn(screen, target.watched) && clock.elapsed() < 30000) QThread::msleep(5);
  return result;
}

qint64 median(QList<qint64> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  QScreen* screen = QGuiApplication::primaryScreen();
  // orbel: a patch of the splash's lit sphere, up and left of the centre (the play sign is dark).
  const Target orbel{"orbel", QStringLiteral(ORBEL_BIN_DIR "/orbel"),
                     QRect(kCentre - QPoint(45, 45), QSize(20, 20))};
  const Target minimal{"minimal Qt Quick Text", QCoreApplication::applicationDirPath() + "/bench_minimal_text",
                       QRect(kCentre - QPoint(150, 40), QSize(300, 80))};
  QList<qint64> orbelTimes;
  QList<qint64> minimalTimes;
  // One unmeasured start each warms the file cache, as every later start finds it.
  measure(screen, minimal);
  measure(screen, orbel);
  for (int i = 0; i < runs; ++i) {
    const qint64 m = measure(screen, minimal);
    const qint64 o = measure(screen, orbel);
    std::printf("run %2d: minimal %5lld ms   orbel %5lld ms\n", i + 1, static_cast<long long>(m),
                static_cast<long long>(o));
    std::fflush(stdout);
    if (m >= 0) minimalTimes.append(m);
    if (o >= 0) orbelTimes.append(o);
  }
  const qint64 m = median(minimalTimes);
  const qint64 o = median(orbelTimes);
  std::printf("median: minimal %lld ms, orbel %lld ms, ratio %.2f (target at most 2.00)\n", static_cast<long long>(m),
              static_cast<long long>(o), m > 0 ? double(o) / double(m) : 0.0);
  return o >= 0 && m >= 0 ? 0 : 1;
}
