#pragma once
// Technical facts of an item's media file, with the format flags and texts the file
// information sheet and the format badges show.
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct PlexFileInfo {
  // From the chosen "Media" entry.
  std::optional<QString> container;
  std::optional<QString> videoCodec;
  std::optional<QString> videoResolution;  // "480", "720", "1080", "4k", "sd", ...
  std::optional<QString> videoFrameRate;
  std::optional<QString> videoProfile;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<double> aspectRatio;
  std::optional<qint64> bitrate;   // kbit/s
  std::optional<qint64> duration;  // ms
  std::optional<QString> audioCodec;
  std::optional<QString> audioProfile;
  std::optional<qint64> audioChannels;
  bool optimizedForStreaming = false;
  bool has64bitOffsets = false;
  // From its first "Part".
  std::optional<QString> file;
  std::optional<qint64> size;  // bytes
  // From the first video stream.
  std::optional<QString> colorSpace;
  std::optional<QString> colorRange;
  std::optional<QString> colorPrimaries;
  std::optional<QString> colorTrc;
  std::optional<QString> chromaSubsampling;
  std::optional<double> frameRate;
  std::optional<qint64> bitDepth;
  // From the first audio stream.
  std::optional<QString> audioChannelLayout;
  bool isDolbyVision = false;  // video stream "DOVIPresent"
  std::optional<QString> videoDisplayTitle;
  std::optional<QString> audioDisplayTitle;
  std::optional<QString> audioExtendedDisplayTitle;
  // Over every audio / subtitle stream of the part.
  bool hasAtmosTrack = false;
  bool hasClosedCaptions = false;

  // Builds the record from an item's detail entry: the "Media" entry with the highest bitrate
  // (the first of equal ones), its first "Part" and that part's "Stream" list. Empty when the
  // item has no media; throws RecordReadError when a value has the wrong type.
  static std::optional<PlexFileInfo> fromMetadataJson(const nlohmann::json& item);
  static std::optional<PlexFileInfo> fromMetadataJson(const nlohmann::ordered_json& item);

  bool is4K() const;
  bool isHD() const;
  bool isSD() const;
  bool isHDR10Plus() const;
  bool isHDR10() const;
  bool isHLG() const;
  bool isDolbyAtmos() const;
  bool isDolbyDigitalPlus() const;
  bool isDolbyDigital() const;
  bool isDTSHD() const;
  bool is71() const;
  bool is51() const;

  // Each is "Unknown" when its source is missing.
  QString durationFormatted() const;       // "2h 3m 4s", "1m 5s"
  QString fileSizeFormatted() const;       // "1.50 GB"
  QString audioChannelsFormatted() const;  // "6 channels (5.1(side))"
  QString aspectRatioFormatted() const;    // "1.78"
  QString frameRateFormatted() const;      // "23.976 fps", else the server's text ("24p")
  QString bitrateFormatted() const;        // "8.5 Mbps"
  QString resolutionFormatted() const;     // "1920x1080", else the resolution text

  bool operator==(const PlexFileInfo&) const = default;
};
