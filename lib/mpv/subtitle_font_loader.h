#pragma once
// The packaged subtitle font, copied once into a folder under the system's temporary
// directory so libmpv can load it by folder.
#include <QString>
#include <optional>

class SubtitleFontLoader {
 public:
  static inline const QString kFontFileName = QStringLiteral("go-noto-current-regular.ttf");
  static inline const QString kFontName = QStringLiteral("Go Noto Current-Regular");
  // Built into the application library (a resource), so it is there wherever the program is.
  static inline const QString kAssetPath = QStringLiteral(":/orbel/assets/go-noto-current-regular.ttf");

  // The folder holding the font, or nothing on any failure (no temporary directory, no
  // packaged font). `tempDir` and `assetPath` are for tests.
  static std::optional<QString> loadSubtitleFont(const QString& tempDir = {}, const QString& assetPath = kAssetPath);
};
