/*
 * Makes small Matroska clips by running the ffmpeg command line on generated pictures and tones,
 * so the tests need no ready-made media. Both makers build an argument list, hand it to one shared
 * runner and return the clip's path, or an empty string if a step failed, which callers must
 * check. The language clip also writes short-lived subtitle files that ffmpeg reads as extra
 * inputs.
 */
#include "playback_clips.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace playback_clips {

namespace {

// Waits at most 60 seconds. A program that cannot be started also ends in the false branch, and
// merging the channels puts ffmpeg's error text into the warning. Because of -y an existing clip
// is overwritten instead of ffmpeg asking about it.
bool runFfmpeg(const QStringList& args) {
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    qWarning("ffmpeg failed: %s", ffmpeg.readAll().constData());
    return false;
  }
  return true;
}

}  // namespace

QString makeLanguagesClip(const QString& dir) {
  QStringList inputs = {"-f", "lavfi", "-i", "color=c=green:s=64x48:r=25:d=3",
                        "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                        "-f", "lavfi", "-i", "sine=frequency=660:duration=3"};
  // The order matters: it sets both the input numbers mapped below and the subtitle indices the
  // titles and dispositions refer to.
  const QStringList names = {"en", "forced", "sdh", "de"};
  for (const QString& name : names) {
    const QString path = QDir(dir).filePath("sub-" + name + ".srt");
    QFile srt(path);
    if (!srt.open(QIODevice::WriteOnly)) return {};
    srt.write("1\n00:00:00,500 --> 00:00:02,000\n" + name.toUtf8() + "\n");
    inputs << "-i" << path;
  }
  const QString clip = QDir(dir).filePath(QStringLiteral("languages.mkv"));
  QStringList args = inputs;
  args << "-map" << "0:v" << "-map" << "1:a" << "-map" << "2:a";
  // Inputs 0 to 2 are the picture and the two tones, so "en" is input 3 and "de" is input 6.
  for (int i = 0; i < names.size(); ++i) args << "-map" << QString::number(3 + i) + ":s";
  args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p"
       << "-c:a" << "aac" << "-b:a" << "32k" << "-c:s" << "srt"
       << "-metadata:s:a:0" << "language=eng" << "-metadata:s:a:1" << "language=ger"
       << "-metadata:s:s:0" << "language=eng" << "-metadata:s:s:0" << "title=English"
       << "-metadata:s:s:1" << "language=eng" << "-metadata:s:s:1" << "title=English (Forced)"
       << "-disposition:s:1" << "forced"
       << "-metadata:s:s:2" << "language=eng" << "-metadata:s:s:2" << "title=English SDH"
       << "-disposition:s:2" << "hearing_impaired"
       << "-metadata:s:s:3" << "language=ger" << "-metadata:s:s:3" << "title=Deutsch" << clip;
  if (!runFfmpeg(args)) return {};
  for (const QString& name : names) QFile::remove(QDir(dir).filePath("sub-" + name + ".srt"));
  return clip;
}

QString makeVideoClip(const QString& dir, bool hdr) {
  const QString clip = QDir(dir).filePath(hdr ? QStringLiteral("hdr.mkv") : QStringLiteral("sdr.mkv"));
  QStringList args = {"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=25:d=2",
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  // Both clips start from the same grey 8-bit source; the colour tags are what set them apart.
  if (hdr)
    args << "-color_primaries" << "bt2020" << "-color_trc" << "smpte2084" << "-colorspace" << "bt2020nc";
  else
    args << "-color_primaries" << "bt709" << "-color_trc" << "bt709" << "-colorspace" << "bt709";
  args << clip;
  return runFfmpeg(args) ? clip : QString();
}

}  // namespace playback_clips
