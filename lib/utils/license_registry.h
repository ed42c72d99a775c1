#pragma once
// The licences shown on the licences page: the packages' own (gathered into the library at build
// time) and what collectors add. Collectors run lazily, once, on the first request.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct LicenseEntry {
  QStringList packages;
  // The licence text as paragraphs, line breaks kept.
  QStringList paragraphs;

  QString text() const { return paragraphs.join(QStringLiteral("\n\n")); }
};

class LicenseRegistry {
 public:
  using Collector = std::function<QList<LicenseEntry>()>;

  static void addLicense(Collector collector);
  // Every licence: the linked libraries' first, then each collector's entries in order.
  static QList<LicenseEntry> licenses();
  // The licences of the linked libraries.
  static QList<LicenseEntry> packagedLicenses();
  // Forgets the collectors and what they produced (tests).
  static void reset();
};
