/*
 * Picks one media version from an item's detail entry and flattens it, its first part and that
 * part's streams into a single record. The format flags and display texts are then worked out from
 * that record alone, without the JSON. Several flags exclude each other through calls among
 * themselves: 4K comes before HD and SD, Dolby Vision before HDR10+ and HDR10, and Atmos before
 * 7.1 and 5.1. The codec functions at the end stand apart and map codec names to labels or file
 * extensions.
 */
#include "models/plex_file_info.h"

#include "models/codec_utils.h"
#include "models/json_fields.h"
#include "utils/formatters.h"

namespace {

const QString kUnknown = QStringLiteral("Unknown");

// An absent text becomes an empty one, so callers can search or compare without checking first.
QString lower(const std::optional<QString>& v) { return v ? v->toLower() : QString(); }

template <class J>
std::optional<PlexFileInfo> readFileInfo(const J& item) {
  const JsonFields<J> f(item, "PlexFileInfo");
  const J* mediaList = f.list("Media");
  if (!mediaList || mediaList->empty()) return std::nullopt;

  // The version with the highest bitrate; the first of equal ones.
  const J* media = nullptr;
  qint64 bestBitrate = 0;
  for (const auto& entry : *mediaList) {
    const qint64 bitrate = JsonFields<J>(entry, "PlexFileInfo.Media").strictInt("bitrate").value_or(0);
    // Testing media first accepts the first entry even at bitrate 0, the value used when none is
    // given. With bitrates absent, 8000 and 8000, the second entry wins, since the third is not
    // greater.
    if (!media || bitrate > bestBitrate) {
      media = &entry;
      bestBitrate = bitrate;
    }
  }
  const JsonFields<J> m(*media, "PlexFileInfo.Media");
  PlexFileInfo info;
  info.container = m.text("container");
  info.videoCodec = m.text("videoCodec");
  info.videoResolution = m.text("videoResolution");
  info.videoFrameRate = m.text("videoFrameRate");
  info.videoProfile = m.text("videoProfile");
  info.width = m.strictInt("width");
  info.height = m.strictInt("height");
  info.aspectRatio = m.realFromNumber("aspectRatio");
  info.bitrate = m.strictInt("bitrate");
  info.duration = m.strictInt("duration");
  info.audioCodec = m.text("audioCodec");
  info.audioProfile = m.text("audioProfile");
  info.audioChannels = m.strictInt("audioChannels");
  info.optimizedForStreaming = m.oneOrTrue("optimizedForStreaming");
  info.has64bitOffsets = m.oneOrTrue("has64bitOffsets");

  const J* parts = m.list("Part");
  // Without a part, or below without streams, the record is still returned with what has been read
  // so far.
  if (!parts || parts->empty()) return info;
  const JsonFields<J> p(parts->front(), "PlexFileInfo.Part");
  info.file = p.text("file");
  // This is the size of the first part only, also when the version has several.
  info.size = p.strictInt("size");

  const J* streams = p.list("Stream");
  if (!streams) return info;
  // Separate flags are needed because the first stream of a kind may leave all its fields empty,
  // and a later one must still not fill them.
  bool haveVideo = false;
  bool haveAudio = false;
  for (const auto& entry : *streams) {
    const JsonFields<J> s(entry, "PlexFileInfo.Stream");
    const auto streamType = s.strictInt("streamType");
    if (streamType == 1 && !haveVideo) {
      haveVideo = true;
      info.colorSpace = s.text("colorSpace");
      info.colorRange = s.text("colorRange");
      info.colorPrimaries = s.text("colorPrimaries");
      info.colorTrc = s.text("colorTrc");
      info.chromaSubsampling = s.text("chromaSubsampling");
      info.frameRate = s.realFromNumber("frameRate");
      info.bitDepth = s.strictInt("bitDepth");
      info.isDolbyVision = s.oneOrTrue("DOVIPresent");
      info.videoDisplayTitle = s.text("displayTitle");
    } else if (streamType == 2) {
      // Only the first audio stream supplies the layout and titles, while the Atmos test below
      // runs for each audio stream.
      if (!haveAudio) {
        haveAudio = true;
        info.audioChannelLayout = s.text("audioChannelLayout");
        info.audioDisplayTitle = s.text("displayTitle");
        info.audioExtendedDisplayTitle = s.text("extendedDisplayTitle");
      }
      const QString profile = lower(s.text("profile"));
      const bool atmosNamed = lower(s.text("displayTitle")).contains(QLatin1String("atmos")) ||
                              lower(s.text("extendedDisplayTitle")).contains(QLatin1String("atmos")) ||
                              profile.contains(QLatin1String("atmos"));
      // TrueHD with 8+ channels and no profile is how servers describe Atmos in TrueHD.
      const bool trueHdAtmos = lower(s.text("codec")) == QLatin1String("truehd") &&
                               s.strictInt("channels").value_or(0) >= 8 && profile.isEmpty();
      // The flag is only ever raised, so a later stereo track does not clear what an earlier track
      // set.
      if (atmosNamed || trueHdAtmos) info.hasAtmosTrack = true;
    } else if (streamType == 3) {
      const QString codec = s.text("codec").value_or(QString());
      // Captions count by either caption codec or by the stream's own flag, whatever its codec.
      if (codec == QLatin1String("eia_608") || codec == QLatin1String("eia_708") || s.oneOrTrue("closedCaptions")) {
        info.hasClosedCaptions = true;
      }
    }
  }
  return info;
}

}  // namespace

std::optional<PlexFileInfo> PlexFileInfo::fromMetadataJson(const nlohmann::json& item) { return readFileInfo(item); }
std::optional<PlexFileInfo> PlexFileInfo::fromMetadataJson(const nlohmann::ordered_json& item) {
  return readFileInfo(item);
}

// An absent resolution compares unequal to any text, so the width decides alone. Height plays no
// part: 3840x1600 is 4K.
bool PlexFileInfo::is4K() const { return videoResolution == QStringLiteral("4k") || (width && *width >= 3840); }

bool PlexFileInfo::isHD() const {
  return !is4K() && (videoResolution == QStringLiteral("1080") || (width && *width >= 1920));
}

// Everything known that falls below HD lands here, so 1280x720 with resolution "720" is SD. With
// neither resolution nor width known, all three size flags are false.
bool PlexFileInfo::isSD() const { return !is4K() && !isHD() && (videoResolution || width); }

bool PlexFileInfo::isHDR10Plus() const {
  if (isDolbyVision) return false;
  // The display title must contain the mark exactly as written, while the profile is matched in
  // any case.
  return (videoDisplayTitle && videoDisplayTitle->contains(QLatin1String("HDR10+"))) ||
         lower(videoProfile).contains(QLatin1String("hdr10+"));
}

bool PlexFileInfo::isHDR10() const {
  if (isDolbyVision || isHDR10Plus()) return false;
  // Both the wide colour space and the PQ transfer curve are required; bt2020 alone is not enough,
  // as HLG video can carry it too.
  return colorSpace && colorSpace->contains(QLatin1String("bt2020")) && colorTrc == QStringLiteral("smpte2084");
}

bool PlexFileInfo::isHLG() const { return !isDolbyVision && colorTrc == QStringLiteral("arib-std-b67"); }

bool PlexFileInfo::isDolbyAtmos() const {
  // hasAtmosTrack covers all audio streams of the part, so Atmos on a second track counts even
  // when the first track's titles do not mention it.
  return hasAtmosTrack || lower(audioDisplayTitle).contains(QLatin1String("atmos")) ||
         lower(audioExtendedDisplayTitle).contains(QLatin1String("atmos")) ||
         lower(audioProfile).contains(QLatin1String("atmos"));
}

bool PlexFileInfo::isDolbyDigitalPlus() const { return lower(audioCodec) == QLatin1String("eac3"); }

bool PlexFileInfo::isDolbyDigital() const { return lower(audioCodec) == QLatin1String("ac3"); }

bool PlexFileInfo::isDTSHD() const {
  const QString profile = lower(audioProfile);
  // The codec name alone does not tell DTS-HD from plain DTS here; the profile decides.
  return lower(audioCodec) == QLatin1String("dca") &&
         (profile == QLatin1String("ma") || profile == QLatin1String("hra"));
}

bool PlexFileInfo::is71() const {
  // An Atmos item reports neither 7.1 nor 5.1, and an unknown channel count also gives false, even
  // when a layout is present.
  if (isDolbyAtmos() || !audioChannels) return false;
  // Eight channels are enough whatever the layout. With fewer, the layout has to begin with "7.1",
  // so "7.1(wide)" passes as well.
  return *audioChannels > 7 || (audioChannelLayout && audioChannelLayout->startsWith(QLatin1String("7.1")));
}

bool PlexFileInfo::is51() const {
  if (isDolbyAtmos() || !audioChannels) return false;
  // Six channels pass by count, so a layout such as "5.1(side)" needs no match of its own.
  return *audioChannels == 6 || audioChannelLayout == QStringLiteral("5.1");
}

QString PlexFileInfo::durationFormatted() const {
  if (!duration) return kUnknown;
  // Integer division drops fractions. For 7384000 ms the hours are 2, the minutes 123 % 60 = 3 and
  // the seconds 7384 % 60 = 4, giving "2h 3m 4s". An exact hour keeps its zeros: "1h 0m 0s".
  const qint64 hours = *duration / 3600000;
  const qint64 minutes = (*duration / 60000) % 60;
  const qint64 seconds = (*duration / 1000) % 60;
  const QString ms = QString::number(minutes) + QStringLiteral("m ") + QString::number(seconds) + QLatin1Char('s');
  return hours >= 1 ? QString::number(hours) + QStringLiteral("h ") + ms : ms;
}

QString PlexFileInfo::fileSizeFormatted() const { return size ? ByteFormatter::formatBytes(*size) : kUnknown; }

QString PlexFileInfo::audioChannelsFormatted() const {
  if (!audioChannels) return kUnknown;
  QString text = QString::number(*audioChannels) + QStringLiteral(" channel");
  if (*audioChannels >= 2) text += QLatin1Char('s');
  if (audioChannelLayout) text += QStringLiteral(" (") + *audioChannelLayout + QLatin1Char(')');
  return text;
}

QString PlexFileInfo::aspectRatioFormatted() const {
  return aspectRatio ? formatDecimal(*aspectRatio, 2) : kUnknown;
}

QString PlexFileInfo::frameRateFormatted() const {
  if (frameRate) return formatDecimal(*frameRate, 3) + QStringLiteral(" fps");
  return videoFrameRate.value_or(kUnknown);
}

QString PlexFileInfo::bitrateFormatted() const { return bitrate ? ByteFormatter::formatBitrate(*bitrate) : kUnknown; }

QString PlexFileInfo::resolutionFormatted() const {
  // Both dimensions are needed; with only one of them the server's resolution text is used
  // instead.
  if (width && height) return QString::number(*width) + QLatin1Char('x') + QString::number(*height);
  return videoResolution.value_or(kUnknown);
}

// --- CodecUtils ---

QString CodecUtils::formatVideoCodec(const QString& codec) {
  // Lower case serves only the comparison. A name not listed is returned in capitals, so "prores"
  // becomes "PRORES".
  const QString c = codec.toLower();
  if (c == QLatin1String("h264") || c == QLatin1String("avc1") || c == QLatin1String("avc")) return "H.264";
  if (c == QLatin1String("hevc") || c == QLatin1String("h265") || c == QLatin1String("hev1")) return "HEVC";
  if (c == QLatin1String("av1")) return "AV1";
  if (c == QLatin1String("vp8")) return "VP8";
  if (c == QLatin1String("vp9")) return "VP9";
  if (c == QLatin1String("mpeg2video") || c == QLatin1String("mpeg2")) return "MPEG-2";
  if (c == QLatin1String("mpeg4")) return "MPEG-4";
  if (c == QLatin1String("vc1")) return "VC-1";
  return codec.toUpper();
}

QString CodecUtils::formatAudioCodec(const QString& codec) {
  const QString c = codec.toLower();
  if (c == QLatin1String("aac")) return "AAC";
  if (c == QLatin1String("ac3")) return "AC3";
  if (c == QLatin1String("eac3") || c == QLatin1String("ec3")) return "E-AC3";
  if (c == QLatin1String("truehd")) return "TrueHD";
  // The profile is not known here, so a "dca" track is labelled "DTS" even where isDTSHD is true.
  if (c == QLatin1String("dts") || c == QLatin1String("dca")) return "DTS";
  if (c == QLatin1String("dtshd") || c == QLatin1String("dts-hd")) return "DTS-HD";
  if (c == QLatin1String("flac")) return "FLAC";
  if (c == QLatin1String("mp3") || c == QLatin1String("mp3float")) return "MP3";
  if (c == QLatin1String("opus")) return "Opus";
  if (c == QLatin1String("vorbis")) return "Vorbis";
  if (c == QLatin1String("pcm_s16le") || c == QLatin1String("pcm_s24le") || c == QLatin1String("pcm")) return "PCM";
  return codec.toUpper();
}

QString CodecUtils::formatSubtitleCodec(const QString& codec) {
  // Compared in capitals because the fallback returns this same text: "ass" comes out as "ASS".
  const QString c = codec.toUpper();
  if (c == QLatin1String("SUBRIP")) return "SRT";
  if (c == QLatin1String("DVD_SUBTITLE")) return "DVD";
  if (c == QLatin1String("WEBVTT")) return "VTT";
  if (c == QLatin1String("HDMV_PGS_SUBTITLE")) return "PGS";
  if (c == QLatin1String("MOV_TEXT")) return "MOV";
  return c;
}

QString CodecUtils::getSubtitleExtension(const std::optional<QString>& codec) {
  // An absent codec and an unrecognised one both end up as "srt", so callers always get a usable
  // extension without a dot.
  if (!codec) return "srt";
  const QString c = codec->toLower();
  if (c == QLatin1String("subrip") || c == QLatin1String("srt") || c == QLatin1String("mov_text")) return "srt";
  if (c == QLatin1String("ass") || c == QLatin1String("ssa")) return "ass";
  if (c == QLatin1String("webvtt") || c == QLatin1String("vtt")) return "vtt";
  if (c == QLatin1String("pgs") || c == QLatin1String("hdmv_pgs_subtitle")) return "sup";
  if (c == QLatin1String("dvd_subtitle") || c == QLatin1String("dvdsub")) return "sub";
  return "srt";
}
