#pragma once
// Name and version of the application, for views and request headers.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
 public:
  using QObject::QObject;
  static QString name() { return QStringLiteral("Orbel"); }
  static QString version() { return QStringLiteral(ORBEL_VERSION); }
};
