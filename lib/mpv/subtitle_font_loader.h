#pragma once
// The packaged subtitle font, copied once into a folder under the system's temporary
// directory so libmpv can load it by folder.
#include <QString>
#include <optional>

class SubtitleFontLoader {
 public:
  static inline const QString kFontFileName = QStringLiteral("go-noto-current-regular.ttf");
  static inline const QString kFontName = QStringLiteral("Go Noto Current-Regular");
  static inline const QString kAssetPath = QStringLiteral(":/orbel/assets/go-noto-current-regular.ttf");
  // Without the packaged font: Debian's Noto (fonts-noto-core), found through fontconfig, which
  // also supplies the other Noto families for scripts it lacks, so subtitles look alike in
  // every script.
  static inline const QString kSystemFontName = QStringLiteral("Noto Sans");

  // The folder holding the font, or nothing on any failure (no temporary directory, no
  // packaged font). `tempDir` and `assetPath` are for tests.
  static std::optional<QString> loadSubtitleFont(const QString& tempDir = {}, const QString& assetPath = kAssetPath);
};
