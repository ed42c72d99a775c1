/*
 * Makes sure the font file lies in a fixed subfolder of the temporary directory and returns that
 * folder. A copy found there is reused without opening the packaged font, so the asset matters
 * only on the first run.
 */
#include "mpv/subtitle_font_loader.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

std::optional<QString> SubtitleFontLoader::loadSubtitleFont(const QString& tempDir, const QString& assetPath) {
  const QString base = tempDir.isEmpty() ? QDir::tempPath() : tempDir;
  // mkpath below would create a missing base as well, so its existence is tested first.
  if (base.isEmpty() || !QDir(base).exists()) return std::nullopt;
  const QString folder = QDir(base).filePath(QStringLiteral("subtitle_fonts"));
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString target = QDir(folder).filePath(kFontFileName);
  if (!QFile::exists(target)) {
    QFile asset(assetPath);
    if (!asset.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = asset.readAll();
    // Written whole or not at all: a half-written font would be reused by every later player.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return std::nullopt;
  }
  return folder;
}
