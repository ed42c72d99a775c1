/*
 * Supplies the name and version for the about page and groups the registered licences by package.
 * loadLicenses merges the registry's entries once into merged_, and packageRows turns them into
 * maps through MergedLicenseEntry::toMap.
 */
#include "screens/settings/licenses_screen.h"

#include "i18n/translations.h"
#include "utils/app_info.h"

#include <QMap>
#include <algorithm>

QString AboutScreenState::appName() { return t().app().title(); }

// Cuts at the first plus sign, so "2.0.0+39" gives "2.0.0"; a version without one is returned
// whole.
QString AboutScreenState::version() {
  const QString full = AppInfo::version();
  const qsizetype plus = full.indexOf(QLatin1Char('+'));
  return plus < 0 ? full : full.left(plus);
}

int LicensesScreenState::paragraphIndent(const QString& paragraph) {
  int blanks = 0;
  for (QChar c : paragraph) {
    if (c == QLatin1Char(' ')) blanks += 1;
    else if (c == QLatin1Char('\t')) blanks += 4;
    else break;
  }
  // Rounds up: 4 blanks give 1, 5 give 2, and a tab with two spaces counts as 6 and also gives 2.
  return (blanks + 3) / 4;
}

QVariantMap MergedLicenseEntry::toMap() const {
  QVariantList licenseList;
  for (const LicenseEntry& entry : licenses) {
    QVariantList paragraphs;
    for (const QString& p : entry.paragraphs)
      paragraphs << QVariantMap{{QStringLiteral("text"), p},
                                {QStringLiteral("indent"), LicensesScreenState::paragraphIndent(p)}};
    // Wrapped in a QVariant because streaming a list into a list would append its elements and
    // lose the borders between licences.
    licenseList << QVariant(paragraphs);
  }
  return {{QStringLiteral("name"), packageName},
          {QStringLiteral("related"), relatedPackages},
          {QStringLiteral("licenses"), licenseList}};
}

LicensesScreenState::LicensesScreenState(QObject* parent) : QObject(parent) {
  // Read after the page has shown its loading state.
  QMetaObject::invokeMethod(this, &LicensesScreenState::loadLicenses, Qt::QueuedConnection);
}

// An entry naming several packages is filed under each of them. With one entry for a and b and
// another for a and c, package a gets two licences and the related packages a, b, c, while b gets
// one licence and a, b.
QList<MergedLicenseEntry> LicensesScreenState::mergeLicenses(const QList<LicenseEntry>& entries) {
  QMap<QString, MergedLicenseEntry> byPackage;  // QMap orders by code unit, as wanted
  for (const LicenseEntry& entry : entries) {
    for (const QString& package : entry.packages) {
      MergedLicenseEntry& merged = byPackage[package];
      merged.packageName = package;
      merged.licenses.append(entry);
      for (const QString& related : entry.packages)
        if (!merged.relatedPackages.contains(related)) merged.relatedPackages.append(related);
    }
  }
  return byPackage.values();
}

void LicensesScreenState::loadLicenses() {
  merged_ = mergeLicenses(LicenseRegistry::licenses());
  loading_ = false;
  emit changed();
}

QVariantList LicensesScreenState::packageRows() const {
  QVariantList rows;
  for (const MergedLicenseEntry& m : merged_)
    rows << QVariantMap{{QStringLiteral("name"), m.packageName},
                        {QStringLiteral("count"), int(m.licenses.size())},
                        {QStringLiteral("entry"), m.toMap()}};
  return rows;
}
