#pragma once
// The about and licence pages' logic: the application's name and version (AboutScreen.qml), and
// every registered licence grouped by package (LicensesScreen.qml), each package with its
// licence entries and the packages they share them with (LicenseDetailScreen.qml).
#include "utils/license_registry.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The licences of one package.
struct MergedLicenseEntry {
  QString packageName;
  QList<LicenseEntry> licenses;  // in the order the registry gave them
  QStringList relatedPackages;   // every package those entries name, this one too, first seen first

  // What the detail page shows: name, related, licenses (each a list of {text, indent}).
  QVariantMap toMap() const;
};

class AboutScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString appName READ appName CONSTANT)
  // The version alone, without the build number.
  Q_PROPERTY(QString version READ version CONSTANT)
 public:
  using QObject::QObject;
  static QString appName();
  static QString version();
};

class LicensesScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // {name, count, entry} per package, sorted by name code unit by code unit.
  Q_PROPERTY(QVariantList packages READ packageRows NOTIFY changed)

 public:
  explicit LicensesScreenState(QObject* parent = nullptr);

  bool loading() const { return loading_; }
  QVariantList packageRows() const;
  void loadLicenses();

  static QList<MergedLicenseEntry> mergeLicenses(const QList<LicenseEntry>& entries);
  // A paragraph's indent: the number of leading blanks (a tab counts as four), in steps of four.
  static int paragraphIndent(const QString& paragraph);

 signals:
  void changed();

 private:
  bool loading_ = true;
  QList<MergedLicenseEntry> merged_;
};
