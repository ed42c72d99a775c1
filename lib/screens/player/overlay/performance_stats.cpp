/*
 * Turns the player's textual property values into typed fields and those into the overlay's
 * strings. fromProperties() looks up each value by name and passes it through a parser for whole
 * numbers, decimals or codec names, or keeps it as text. Missing or unparsable numbers become
 * empty optionals, and the formatting methods choose what to show for them, mostly "N/A". Parsing
 * and formatting share no changing state, so a sample can be formatted again at any time with the
 * same fields.
 */
#include "screens/player/overlay/performance_stats.h"

#include <cmath>

#include "utils/formatters.h"

namespace {

const QString kNA = QStringLiteral("N/A");

std::optional<qint64> wholeNumber(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  bool ok = false;
  // The integer parse comes first because a double can't hold each integer above 2^53 exactly.
  const qint64 value = text->trimmed().toLongLong(&ok);
  if (ok) return value;
  // libmpv writes some integers with a fraction ("48000.000000").
  const double asDouble = text->trimmed().toDouble(&ok);
  // The fraction is cut, not rounded: "48000.000000" gives 48000 and "29.97" gives 29. Infinity
  // and NaN are refused because converting them to an integer is undefined.
  if (ok && std::isfinite(asDouble)) return qint64(asDouble);
  return std::nullopt;
}

std::optional<double> decimal(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  bool ok = false;
  const double value = text->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Shown to the user: the interface language's decimal separator.
QString fixed(double value, int decimals) { return formatDecimal(value, decimals); }


}  // namespace

// The names must match the lookups in fromProperties() letter for letter: a property looked up
// there but not listed here is not requested and its field stays empty.
const QStringList& PerformanceStats::propertyNames() {
  static const QStringList names{
      "video-codec", "video-params/w", "video-params/h", "container-fps", "estimated-vf-fps", "video-bitrate",
      "hwdec-current", "audio-codec-name", "audio-params/samplerate", "audio-params/hr-channels", "audio-bitrate",
      "total-avsync-change", "cache-used", "cache-speed", "display-fps", "frame-drop-count",
      "decoder-frame-drop-count", "demuxer-cache-duration", "video-params/pixelformat",
      "video-params/hw-pixelformat", "video-params/colormatrix", "video-params/primaries", "video-params/gamma",
      "video-params/max-luma", "video-params/min-luma", "video-params/max-cll", "video-params/max-fall",
      "video-params/aspect-name", "video-params/rotate"};
  return names;
}

std::optional<QString> PerformanceStats::codecName(const std::optional<QString>& raw) {
  if (!raw || raw->isEmpty()) return std::nullopt;
  const QString upper = raw->toUpper();
  struct Rule {
    QStringList needles;
    const char* name;
  };
  // The first rule with a matching substring wins, so the order matters: "EAC3" contains "AC3",
  // and with the AC3 rule first "eac3" would show as AC3.
  static const QList<Rule> rules{{{"HEVC", "H265"}, "HEVC"}, {{"H264", "AVC"}, "H.264"}, {{"AV1"}, "AV1"},
                                 {{"VP9"}, "VP9"},           {{"AAC"}, "AAC"},           {{"EAC3", "E-AC-3"}, "EAC3"},
                                 {{"AC3", "AC-3"}, "AC3"},   {{"DTS"}, "DTS"},           {{"TRUEHD"}, "TrueHD"},
                                 {{"FLAC"}, "FLAC"},         {{"OPUS"}, "Opus"},         {{"VORBIS"}, "Vorbis"},
                                 {{"MP3"}, "MP3"}};
  for (const Rule& rule : rules)
    for (const QString& needle : rule.needles)
      if (upper.contains(needle)) return QString::fromLatin1(rule.name);
  // An unknown codec keeps its original case, as the upper-case copy serves the search alone.
  return *raw;
}

PerformanceStats PerformanceStats::fromProperties(const QHash<QString, std::optional<QString>>& values,
                                                  std::optional<qint64> appMemory, std::optional<double> uiFps) {
  // value() returns an empty optional for a name not in the hash, so a property without an entry
  // and one answered with nothing look the same from here on.
  auto v = [&](const char* name) { return values.value(QString::fromLatin1(name)); };
  auto textOf = [&](const char* name) -> std::optional<QString> { return v(name); };
  PerformanceStats s;
  s.playerType = QStringLiteral("mpv");
  s.videoCodec = codecName(v("video-codec"));
  s.videoWidth = wholeNumber(v("video-params/w"));
  s.videoHeight = wholeNumber(v("video-params/h"));
  s.videoFps = decimal(v("container-fps"));
  s.actualFps = decimal(v("estimated-vf-fps"));
  s.videoBitrate = wholeNumber(v("video-bitrate"));
  // Text fields are not trimmed or tested, so an empty answer stays a present, empty string, and
  // text() shows it as blank rather than "N/A".
  s.hwdec = textOf("hwdec-current");
  s.audioCodec = codecName(v("audio-codec-name"));
  s.sampleRate = wholeNumber(v("audio-params/samplerate"));
  s.channels = textOf("audio-params/hr-channels");
  s.audioBitrate = wholeNumber(v("audio-bitrate"));
  s.avsync = decimal(v("total-avsync-change"));
  s.cacheUsed = wholeNumber(v("cache-used"));
  s.cacheSpeed = decimal(v("cache-speed"));
  s.displayFps = decimal(v("display-fps"));
  s.frameDropCount = wholeNumber(v("frame-drop-count"));
  s.decoderFrameDropCount = wholeNumber(v("decoder-frame-drop-count"));
  s.cacheDuration = decimal(v("demuxer-cache-duration"));
  s.pixelFormat = textOf("video-params/pixelformat");
  s.hwPixelFormat = textOf("video-params/hw-pixelformat");
  s.colorMatrix = textOf("video-params/colormatrix");
  s.primaries = textOf("video-params/primaries");
  s.gamma = textOf("video-params/gamma");
  s.maxLuma = decimal(v("video-params/max-luma"));
  s.minLuma = decimal(v("video-params/min-luma"));
  s.maxCll = decimal(v("video-params/max-cll"));
  s.maxFall = decimal(v("video-params/max-fall"));
  s.aspectName = textOf("video-params/aspect-name");
  s.rotate = wholeNumber(v("video-params/rotate"));
  s.appMemory = appMemory;
  s.uiFps = uiFps;
  return s;
}

QString PerformanceStats::text(const std::optional<QString>& value) { return value ? *value : kNA; }

QString PerformanceStats::playerTypeFormatted() const {
  return playerType.compare(QLatin1String("mpv"), Qt::CaseInsensitive) == 0 ? QStringLiteral("MPV") : playerType;
}
QString PerformanceStats::videoCodecFormatted() const { return text(videoCodec); }
// Needs both sides; with the height missing, a width of 1920 alone gives "N/A".
QString PerformanceStats::resolution() const {
  return videoWidth && videoHeight ? QStringLiteral("%1x%2").arg(*videoWidth).arg(*videoHeight) : kNA;
}
QString PerformanceStats::videoFpsFormatted() const { return videoFps ? fixed(*videoFps, 2) : kNA; }
QString PerformanceStats::actualFpsFormatted() const { return actualFps ? fixed(*actualFps, 2) : kNA; }
// Zero counts as no value here. 4500000 bits per second gives 4.5 Mbps, with the separator of the
// interface language.
QString PerformanceStats::videoBitrateFormatted() const {
  return videoBitrate && *videoBitrate != 0 ? fixed(double(*videoBitrate) / 1'000'000, 1) + QStringLiteral(" Mbps") : kNA;
}
// No answer, an empty one and "no" all read as software decoding, so this row has no "N/A".
QString PerformanceStats::hwdecFormatted() const {
  return !hwdec || hwdec->isEmpty() || *hwdec == QLatin1String("no") ? QStringLiteral("Software") : *hwdec;
}
QString PerformanceStats::audioCodecFormatted() const { return text(audioCodec); }
// Divides by 1000, so 44100 gives 44.1 kHz. Unlike the bitrates, a zero is shown as a number.
QString PerformanceStats::sampleRateFormatted() const {
  return sampleRate ? fixed(double(*sampleRate) / 1000, 1) + QStringLiteral(" kHz") : kNA;
}
QString PerformanceStats::channelsFormatted() const { return text(channels); }
// Shown without decimals: 320000 bits per second gives 320 kbps.
QString PerformanceStats::audioBitrateFormatted() const {
  return audioBitrate && *audioBitrate != 0 ? fixed(double(*audioBitrate) / 1000, 0) + QStringLiteral(" kbps") : kNA;
}
QString PerformanceStats::avsyncFormatted() const {
  if (!avsync) return kNA;
  // Seconds become whole milliseconds before the sign is chosen: 0.0123 gives "+12ms", 0.0004
  // rounds to "0ms" without a plus, and -0.02 gives "-20ms".
  const qint64 ms = std::llround(*avsync * 1000);
  return (ms >= 1 ? QStringLiteral("+") : QString()) + QString::number(ms) + QStringLiteral("ms");
}
// A megabyte is 1048576 bytes here, so 157286400 gives 150.0 MB; the cache speed and memory rows
// use the same divisor.
QString PerformanceStats::cacheUsedFormatted() const {
  return cacheUsed ? fixed(double(*cacheUsed) / 1048576, 1) + QStringLiteral(" MB") : kNA;
}
QString PerformanceStats::cacheSpeedFormatted() const {
  return cacheSpeed ? fixed(*cacheSpeed / 1048576, 1) + QStringLiteral(" MB/s") : kNA;
}
QString PerformanceStats::displayFpsFormatted() const { return displayFps ? fixed(*displayFps, 0) : kNA; }
QString PerformanceStats::droppedFramesFormatted() const {
  // Adds both drop counters and takes a missing one as 0: 3 and no answer give "3", and with
  // neither the row reads "0".
  return QString::number(frameDropCount.value_or(0) + decoderFrameDropCount.value_or(0));
}
QString PerformanceStats::cacheDurationFormatted() const {
  return cacheDuration ? fixed(*cacheDuration, 1) + QStringLiteral("s") : kNA;
}
QString PerformanceStats::maxLumaFormatted() const { return maxLuma ? fixed(*maxLuma, 0) + QStringLiteral(" cd/m²") : kNA; }
// Four decimals, because a black level such as 0.005 would vanish with the whole numbers of the
// other luminance rows.
QString PerformanceStats::minLumaFormatted() const { return minLuma ? fixed(*minLuma, 4) + QStringLiteral(" cd/m²") : kNA; }
QString PerformanceStats::maxCllFormatted() const { return maxCll ? fixed(*maxCll, 0) + QStringLiteral(" cd/m²") : kNA; }
QString PerformanceStats::maxFallFormatted() const { return maxFall ? fixed(*maxFall, 0) + QStringLiteral(" cd/m²") : kNA; }
QString PerformanceStats::rotateFormatted() const {
  // No rotation shows as "N/A", the same as no answer; 90 gives "90°".
  return rotate && *rotate != 0 ? QString::number(*rotate) + QStringLiteral("°") : kNA;
}
QString PerformanceStats::appMemoryFormatted() const {
  // Takes bytes, so the caller must have converted memory pages before.
  return appMemory ? fixed(double(*appMemory) / 1048576, 1) + QStringLiteral(" MB") : kNA;
}
QString PerformanceStats::uiFpsFormatted() const { return uiFps ? fixed(*uiFps, 1) : kNA; }
