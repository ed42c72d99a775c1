#pragma once
// What the player benchmarks share: the clip they play and the small helpers around timing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "pairs.h"

namespace bench {

// The same kind of clip the tests use, at a size worth decoding: 1280 x 720 H.264,
// two AAC tracks, one subtitle track, 10 s.
inline QString makeClip(const QString& dir) {
  const QString srt = QDir(dir).filePath("subs.srt");
  QFile file(srt);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("1\n00:00:00,500 --> 00:00:04,000\nFirst line\n");
  file.close();
  const QString clip = QDir(dir).filePath("clip.mkv");
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=10", "-f", "lavfi",
                          "-i", "sine=frequency=440:duration=10", "-f", "lavfi", "-i",
                          "sine=frequency=880:duration=10", "-i", srt, "-map", "0:v", "-map", "1:a", "-map", "2:a",
                          "-map", "3:s", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50",
                          "-c:a", "aac", "-b:a", "64k", "-c:s", "srt", clip});
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAll().constData());
    return {};
  }
  QFile::remove(srt);
  return clip;
}

// Waits in the event loop until `done` holds (or `limitMs` pass). The loop sleeps between
// events (processEvents with a time limit never waits, so it would spin and its CPU time
// would count as the program's); a light tick re-checks conditions that no event announces.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.start(20);
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}


}  // namespace bench
