#pragma once
// The rounded symbol font every icon is drawn with (AppIcon.qml), in its outlined and its
// filled form, each loaded from the packaged assets on its first use. QML singleton AppIconFont.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class AppIconFont : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString family READ family CONSTANT)
  Q_PROPERTY(QString filledFamily READ filledFamily CONSTANT)

 public:
  static AppIconFont* create(QQmlEngine*, QJSEngine*);
  static QString family();
  static QString filledFamily();

 private:
  using QObject::QObject;
};
