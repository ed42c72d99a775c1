/*
 * Turns an item's file facts into four titled sections of label and value, then into plain variant
 * lists that QML can read. Basic facts always get a row, while the rarer ones appear only when
 * known. The two steps are separate, so the sections can be used without the view's format.
 */
#include "widgets/media_menu/file_info_rows.h"

#include "i18n/translations.h"

#include <QVariantMap>

namespace {
// Only an absent value becomes the "unknown" text; one that is present but empty is shown as it
// is.
QString orUnknown(const std::optional<QString>& value) { return value ? *value : t().common().unknown(); }
QString yesNo(bool value) { return value ? t().common().yes() : t().common().no(); }
// For optional facts: an absent value leaves no row at all, so the sheet has no line of unknowns
// for them.
void addIf(QList<FileInfoRow>& rows, const QString& label, const std::optional<QString>& value) {
  if (value) rows.append({label, *value});
}
}  // namespace

QList<FileInfoSection> buildFileInfoSections(const PlexFileInfo& info) {
  const auto& f = t().fileInfo();
  FileInfoSection video{f.video(), {}};
  video.rows << FileInfoRow{f.codec(), orUnknown(info.videoCodec)}
             << FileInfoRow{f.resolution(), info.resolutionFormatted()}
             << FileInfoRow{f.bitrate(), info.bitrateFormatted()}
             << FileInfoRow{f.frameRate(), info.frameRateFormatted()}
             << FileInfoRow{f.aspectRatio(), info.aspectRatioFormatted()};
  addIf(video.rows, f.profile(), info.videoProfile);
  // Built by hand rather than through addIf because the value is a number that needs its unit: 10
  // becomes "10 bit".
  if (info.bitDepth) video.rows << FileInfoRow{f.bitDepth(), QString::number(*info.bitDepth) + QStringLiteral(" bit")};
  addIf(video.rows, f.colorSpace(), info.colorSpace);
  addIf(video.rows, f.colorRange(), info.colorRange);
  addIf(video.rows, f.colorPrimaries(), info.colorPrimaries);
  addIf(video.rows, f.chromaSubsampling(), info.chromaSubsampling);

  FileInfoSection audio{f.audio(), {}};
  audio.rows << FileInfoRow{f.codec(), orUnknown(info.audioCodec)}
             << FileInfoRow{f.channels(), info.audioChannelsFormatted()};
  addIf(audio.rows, f.profile(), info.audioProfile);

  FileInfoSection file{f.file(), {}};
  // The third value marks the path as monospace; rows that leave it out keep the default of false.
  if (info.file) file.rows << FileInfoRow{f.path(), *info.file, true};
  file.rows << FileInfoRow{f.size(), info.fileSizeFormatted()}
            << FileInfoRow{f.container(), orUnknown(info.container)}
            << FileInfoRow{f.duration(), info.durationFormatted()};

  FileInfoSection advanced{f.advanced(), {}};
  advanced.rows << FileInfoRow{f.optimizedForStreaming(), yesNo(info.optimizedForStreaming)}
                << FileInfoRow{f.has64bitOffsets(), yesNo(info.has64bitOffsets)};
  // The order here is the order of the sections on the sheet.
  return {video, audio, file, advanced};
}

// The map keys are the contract with the QML side and must change together with it. Order is kept
// for both sections and rows.
QVariantList fileInfoSectionsForView(const QList<FileInfoSection>& sections) {
  QVariantList list;
  for (const FileInfoSection& section : sections) {
    QVariantList rows;
    for (const FileInfoRow& row : section.rows)
      rows.append(QVariantMap{{QStringLiteral("label"), row.label},
                              {QStringLiteral("value"), row.value},
                              {QStringLiteral("monospace"), row.monospace}});
    // The rows go in as one nested list value, so a section without rows would still appear, with
    // an empty list.
    list.append(QVariantMap{{QStringLiteral("title"), section.title}, {QStringLiteral("rows"), rows}});
  }
  return list;
}
