#pragma once
// The rows of the file facts sheet, worked out once from an item's file facts: four sections
// (video, audio, file, advanced) of label and value, optional rows left out when their fact is
// missing. FileInfoBottomSheet.qml lays them out.
#include <QList>
#include <QString>
#include <QVariantList>

#include "models/plex_file_info.h"

struct FileInfoRow {
  QString label;
  QString value;
  bool monospace = false;
};

struct FileInfoSection {
  QString title;
  QList<FileInfoRow> rows;
};

QList<FileInfoSection> buildFileInfoSections(const PlexFileInfo& info);
// [{title, rows: [{label, value, monospace}]}] for the view.
QVariantList fileInfoSectionsForView(const QList<FileInfoSection>& sections);
