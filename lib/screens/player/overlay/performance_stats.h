#pragma once
// One sample of the performance overlay: the player's 29 properties parsed, the process's
// resident memory and the UI frame rate, with the overlay's text forms. Every field but the
// player type is optional; an absent one shows as "N/A" unless a row says otherwise.
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

struct PerformanceStats {
  QString playerType = QStringLiteral("unknown");
  std::optional<QString> videoCodec;
  std::optional<qint64> videoWidth;
  std::optional<qint64> videoHeight;
  std::optional<double> videoFps;
  std::optional<double> actualFps;
  std::optional<qint64> videoBitrate;
  std::optional<QString> hwdec;
  std::optional<QString> audioCodec;
  std::optional<qint64> sampleRate;
  std::optional<QString> channels;
  std::optional<qint64> audioBitrate;
  std::optional<double> avsync;
  std::optional<qint64> cacheUsed;
  std::optional<double> cacheSpeed;
  std::optional<double> displayFps;
  std::optional<qint64> frameDropCount;
  std::optional<qint64> decoderFrameDropCount;
  std::optional<double> cacheDuration;
  std::optional<QString> pixelFormat;
  std::optional<QString> hwPixelFormat;
  std::optional<QString> colorMatrix;
  std::optional<QString> primaries;
  std::optional<QString> gamma;
  std::optional<double> maxLuma;
  std::optional<double> minLuma;
  std::optional<double> maxCll;
  std::optional<double> maxFall;
  std::optional<QString> aspectName;
  std::optional<qint64> rotate;
  std::optional<qint64> appMemory;
  std::optional<double> uiFps;

  // The 29 player properties read for a sample, in a fixed order.
  static const QStringList& propertyNames();
  // A sample from the player's answers (property name -> text; a missing name is no answer).
  static PerformanceStats fromProperties(const QHash<QString, std::optional<QString>>& values,
                                         std::optional<qint64> appMemory, std::optional<double> uiFps);
  // The codec-name rule: "HEVC", "H.264", ... or the text as received; none for empty text.
  static std::optional<QString> codecName(const std::optional<QString>& raw);

  QString playerTypeFormatted() const;
  QString videoCodecFormatted() const;
  QString resolution() const;
  QString videoFpsFormatted() const;
  QString actualFpsFormatted() const;
  QString videoBitrateFormatted() const;
  QString hwdecFormatted() const;
  QString audioCodecFormatted() const;
  QString sampleRateFormatted() const;
  QString channelsFormatted() const;
  QString audioBitrateFormatted() const;
  QString avsyncFormatted() const;
  QString cacheUsedFormatted() const;
  QString cacheSpeedFormatted() const;
  QString displayFpsFormatted() const;
  QString droppedFramesFormatted() const;
  QString cacheDurationFormatted() const;
  QString maxLumaFormatted() const;
  QString minLumaFormatted() const;
  QString maxCllFormatted() const;
  QString maxFallFormatted() const;
  QString rotateFormatted() const;
  QString appMemoryFormatted() const;
  QString uiFpsFormatted() const;
  static QString text(const std::optional<QString>& value);
};

Q_DECLARE_METATYPE(PerformanceStats)
