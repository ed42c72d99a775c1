#pragma once
// Which format badges an item's media earns (resolution, dynamic range, Dolby and DTS audio,
// channels, closed captions, edition) and in which order, and what each badge shows: a
// packaged logo where one exists, else a short text.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct PlexFileInfo;

enum class FormatBadgeType {
  sd, fullHD, ultraHD, hdr10, hdr10Plus, hlg, dolbyVision, dolbyAtmos, dolbyDigital, dolbyDigitalPlus, dtsHD,
  surround51, surround71, cc, sdh, ad, edition
};

struct FormatBadgeEntry {
  FormatBadgeType type;
  std::optional<QString> assetName;  // edition badges only
  bool operator==(const FormatBadgeEntry&) const = default;
};

// What a badge draws.
struct FormatBadgeContent {
  QString picture;  // resource path of the logo, empty for a text badge
  QString text;     // the label of a text badge
  bool tinted = false;  // the logo is painted in the foreground colour
};

std::optional<QString> editionAssetName(const QString& editionTitle);
QList<FormatBadgeEntry> getFormatBadges(const PlexFileInfo& fileInfo, const std::optional<QString>& editionTitle);
FormatBadgeContent formatBadgeContent(const FormatBadgeEntry& entry);
QString formatBadgeTypeName(FormatBadgeType type);

// For QML: the badges as maps {type, picture, text, tinted}.
class FormatBadges : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  explicit FormatBadges(QObject* parent = nullptr) : QObject(parent) {}
  static QVariantList toVariantList(const QList<FormatBadgeEntry>& entries);
  // One badge by type name ("ultraHD", "cc", ...) and edition asset name.
  Q_INVOKABLE static QVariantMap badge(const QString& typeName, const QString& assetName = {});
};
