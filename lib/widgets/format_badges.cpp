/*
 * Chooses the badges for a media file and describes how each is drawn. File properties and an
 * edition title become a list of entries, each entry resolves to a picture path or a short text,
 * and the result is packed into maps for QML. QML can also ask for a single badge by type name,
 * which takes the same last steps. The name table links both directions and has to stay in step
 * with the badge enum.
 */
#include "widgets/format_badges.h"

#include <QVariantMap>
#include <array>
#include <utility>

#include "models/plex_file_info.h"

namespace {
// Edition title to picture name without folder or extension. Several titles may share a picture,
// as "IMAX" and "IMAX Enhanced" do.
constexpr std::array<std::pair<const char*, const char*>, 19> kEditions{{
    {"Anniversary Edition", "edition-anniversary-edition"},
    {"Collector's Edition", "edition-collectors-edition"},
    {"Director's Cut", "edition-directors-cut"},
    {"Extended Cut", "edition-extended-cut"},
    {"Extended Edition", "edition-extended-edition"},
    {"Final Cut", "edition-final-cut"},
    {"IMAX", "edition-imax"},
    {"IMAX Enhanced", "edition-imax"},
    {"Black and White", "edition-minus-color"},
    {"Open Matte", "edition-open-matte"},
    {"Remastered", "edition-remastered"},
    {"Restored", "edition-restored"},
    {"Signature Edition", "edition-signature-edition"},
    {"Special Edition", "edition-special-edition"},
    {"Theatrical Cut", "edition-theatrical-cut"},
    {"Theatrical", "edition-theatrical"},
    {"Ultimate Edition", "edition-ultimate-edition"},
    {"Uncut", "edition-uncut"},
    {"Unrated Edition", "edition-unrated-edition"},
}};

// Indexed by the enum's numeric value and searched to get back from name to value, so the order
// here must be that of FormatBadgeType. A type added to the enum needs its name at the same
// position.
constexpr std::array<const char*, 17> kTypeNames{"sd",          "fullHD",      "ultraHD",      "hdr10",
                                                 "hdr10Plus",   "hlg",         "dolbyVision",  "dolbyAtmos",
                                                 "dolbyDigital", "dolbyDigitalPlus", "dtsHD",  "surround51",
                                                 "surround71",  "cc",          "sdh",          "ad",
                                                 "edition"};

const QString kRatings = QStringLiteral("qrc:/orbel/assets/ratings/");
}  // namespace

// The whole title must match, including case: "Theatrical" does not pick up "Theatrical Cut", and
// "uncut" finds nothing.
std::optional<QString> editionAssetName(const QString& editionTitle) {
  for (const auto& [title, asset] : kEditions)
    if (editionTitle == QLatin1String(title)) return QString::fromLatin1(asset);
  return std::nullopt;
}

// The order of the blocks is the order of the badges: resolution, dynamic range, Atmos, audio
// format, channels, captions, edition. Within an else-if chain the first match wins, so each chain
// adds one badge at most.
QList<FormatBadgeEntry> getFormatBadges(const PlexFileInfo& info, const std::optional<QString>& editionTitle) {
  QList<FormatBadgeEntry> badges;
  const auto add = [&badges](FormatBadgeType type) { badges.append({type, std::nullopt}); };
  if (info.is4K()) add(FormatBadgeType::ultraHD);
  else if (info.isHD()) add(FormatBadgeType::fullHD);
  else if (info.isSD()) add(FormatBadgeType::sd);

  // A file that is both Dolby Vision and HDR10 shows only the Dolby Vision badge.
  if (info.isDolbyVision) add(FormatBadgeType::dolbyVision);
  else if (info.isHDR10Plus()) add(FormatBadgeType::hdr10Plus);
  else if (info.isHDR10()) add(FormatBadgeType::hdr10);
  else if (info.isHLG()) add(FormatBadgeType::hlg);

  // Stands outside the chain below, so a file can show Atmos together with Dolby Digital Plus.
  if (info.isDolbyAtmos()) add(FormatBadgeType::dolbyAtmos);

  if (info.isDolbyDigitalPlus()) add(FormatBadgeType::dolbyDigitalPlus);
  else if (info.isDolbyDigital()) add(FormatBadgeType::dolbyDigital);
  else if (info.isDTSHD()) add(FormatBadgeType::dtsHD);

  if (info.is71()) add(FormatBadgeType::surround71);
  else if (info.is51()) add(FormatBadgeType::surround51);

  if (info.hasClosedCaptions) add(FormatBadgeType::cc);

  if (editionTitle) {
    // An edition title without a picture in the table adds no badge.
    if (auto asset = editionAssetName(*editionTitle)) badges.append({FormatBadgeType::edition, asset});
  }
  return badges;
}

// Gives either a picture or a text, the other staying empty. Only the four Dolby pictures are
// marked as tinted.
FormatBadgeContent formatBadgeContent(const FormatBadgeEntry& entry) {
  switch (entry.type) {
    case FormatBadgeType::dolbyVision: return {kRatings + QStringLiteral("dolby_vision.svg"), {}, true};
    case FormatBadgeType::dolbyAtmos: return {kRatings + QStringLiteral("dolby_atmos.svg"), {}, true};
    case FormatBadgeType::dolbyDigitalPlus: return {kRatings + QStringLiteral("dolby_digital_plus.svg"), {}, true};
    case FormatBadgeType::dolbyDigital: return {kRatings + QStringLiteral("dolby_digital.svg"), {}, true};
    case FormatBadgeType::ultraHD: return {kRatings + QStringLiteral("ultrahd.svg"), {}, false};
    case FormatBadgeType::fullHD: return {kRatings + QStringLiteral("1080p.svg"), {}, false};
    case FormatBadgeType::hdr10: return {kRatings + QStringLiteral("hdr.svg"), {}, false};
    case FormatBadgeType::hdr10Plus: return {kRatings + QStringLiteral("hdr10plus.svg"), {}, false};
    case FormatBadgeType::dtsHD: return {kRatings + QStringLiteral("dtshd.svg"), {}, false};
    case FormatBadgeType::edition:
      // The picture depends on the entry here, not on the type alone; without an asset name the
      // content is empty.
      if (entry.assetName) return {kRatings + *entry.assetName + QStringLiteral(".svg"), {}, false};
      return {};
    case FormatBadgeType::sd: return {{}, QStringLiteral("SD"), false};
    case FormatBadgeType::hlg: return {{}, QStringLiteral("HLG"), false};
    case FormatBadgeType::surround51: return {{}, QStringLiteral("5.1"), false};
    case FormatBadgeType::surround71: return {{}, QStringLiteral("7.1"), false};
    case FormatBadgeType::cc: return {{}, QStringLiteral("CC"), false};
    case FormatBadgeType::sdh: return {{}, QStringLiteral("SDH"), false};
    case FormatBadgeType::ad: return {{}, QStringLiteral("AD"), false};
  }
  return {};
}

// The value is used as an index without a check, so it must lie within the table.
QString formatBadgeTypeName(FormatBadgeType type) { return QString::fromLatin1(kTypeNames[int(type)]); }

namespace {
// The keys are what QML reads. Type goes out by name, in the form badge() accepts.
QVariantMap toMap(const FormatBadgeEntry& entry) {
  const FormatBadgeContent content = formatBadgeContent(entry);
  return {{QStringLiteral("type"), formatBadgeTypeName(entry.type)},
          {QStringLiteral("picture"), content.picture},
          {QStringLiteral("text"), content.text},
          {QStringLiteral("tinted"), content.tinted}};
}
}  // namespace

QVariantList FormatBadges::toVariantList(const QList<FormatBadgeEntry>& entries) {
  QVariantList list;
  for (const FormatBadgeEntry& entry : entries) list.append(toMap(entry));
  return list;
}

// Finds the type by the position of its name in the table. An unknown name gives an empty map,
// unlike "edition" without an asset name, which gives a map with empty picture and text.
QVariantMap FormatBadges::badge(const QString& typeName, const QString& assetName) {
  for (int i = 0; i < int(kTypeNames.size()); ++i) {
    if (typeName == QLatin1String(kTypeNames[i])) {
      // An empty asset name becomes no name at all; otherwise an edition would get the path of a
      // file called just ".svg".
      return toMap({FormatBadgeType(i), assetName.isEmpty() ? std::nullopt : std::optional<QString>(assetName)});
    }
  }
  return {};
}
