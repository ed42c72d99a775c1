/*
 * Generates a short Matroska clip by running ffmpeg and serves its bytes from the fake media
 * server with range support. makeTestClip writes a subtitle file, muxes it with a two-colour
 * picture and two tones, and returns the clip's path. The player tests read that file and hand its
 * bytes to serveClipParts, which answers part requests from memory. An empty path is the sign of
 * failure, so it has to be checked before the clip is read.
 */
#include "test_clip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTime>
#include <algorithm>

#include "fake_plex_server.h"

namespace player_testing {

QString makeTestClip(const QString& dir, int seconds, const QByteArray& subtitleThroughout) {
  const QString subtitles = QDir(dir).filePath(QStringLiteral("clip.srt"));
  QFile srt(subtitles);
  if (!srt.open(QIODevice::WriteOnly)) return {};
  if (subtitleThroughout.isEmpty())
    srt.write("1\n00:00:00,500 --> 00:00:04,000\nFirst line\n\n2\n00:00:05,000 --> 00:00:09,000\nSecond line\n");
  else
    srt.write(QStringLiteral("1\n00:00:00,500 --> %1,000\n")
                  .arg(QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss")))
                  .toUtf8() +
              subtitleThroughout + "\n");
  // ffmpeg opens this file by its path, so the buffered text must be on disk before the process
  // starts.
  srt.close();

  const QString clip = QDir(dir).filePath(QStringLiteral("clip.mkv"));
  const QString d = QString::number(seconds);
  // Two 160x60 halves stacked give 160x120. With 25 frames a second, -g 25 puts key frames at most
  // one second apart, which keeps seeks short.
  const QStringList args = {
      "-v", "error", "-y",
      "-f", "lavfi", "-i",
      QStringLiteral("color=c=red:s=160x60:r=25:d=%1[t];color=c=blue:s=160x60:r=25:d=%1[b];[t][b]vstack[out0]").arg(d),
      "-f", "lavfi", "-i", "sine=frequency=440:duration=" + d,
      "-f", "lavfi", "-i", "sine=frequency=880:duration=" + d,
      "-i", subtitles,
      "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
      "-c:a", "aac", "-b:a", "48k", "-c:s", "srt",
      "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=ger",
      "-metadata:s:s:0", "language=eng",
      clip};
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
  ffmpeg.start(QStringLiteral("ffmpeg"), args);
  // waitForFinished is also false when ffmpeg could not be started, so a machine without it ends
  // here too.
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
    qWarning("ffmpeg failed: %s", ffmpeg.readAll().constData());
    return {};
  }
  // libmpv would load a subtitle file beside the clip as a track of its own.
  QFile::remove(subtitles);
  return clip;
}

void serveClipParts(testing_support::FakePlexServer& server, const QByteArray& clip) {
  server.route("GET", "/library/parts/{id}/file.mkv",
               [clip](const testing_support::HttpRequest& request, const QStringList&) {
                 const QByteArray range = request.header("range");
                 qsizetype from = 0;
                 // "bytes=500-" gives 500. An end position is ignored: the body runs from there to
                 // the end of the clip.
                 if (range.startsWith("bytes=")) from = range.mid(6, range.indexOf('-') - 6).toLongLong();
                 from = std::clamp<qsizetype>(from, 0, clip.size());
                 testing_support::HttpResponse response{
                     range.isEmpty() ? 200 : 206, clip.mid(from), "video/x-matroska", {{"Accept-Ranges", "bytes"}}};
                 if (!range.isEmpty())
                   response.headers.append({"Content-Range", QByteArray("bytes ") + QByteArray::number(from) + "-" +
                                                                 QByteArray::number(clip.size() - 1) + "/" +
                                                                 QByteArray::number(clip.size())});
                 return response;
               });
}

}  // namespace player_testing
