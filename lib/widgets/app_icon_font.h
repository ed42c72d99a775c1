#pragma once
// The rounded symbol font every icon is drawn with (AppIcon.qml), in its outlined and its
// filled form, loaded from the packaged assets on first use. QML singleton AppIconFont.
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

// Code points of the symbols the views name.
namespace AppIcons {
constexpr int error = 0xF8B6;
constexpr int refresh = 0xE5D5;
constexpr int lock = 0xE897;
constexpr int visibility = 0xE8F4;
constexpr int visibilityOff = 0xE8F5;
constexpr int person = 0xE7FD;
constexpr int chevronRight = 0xE5CC;
constexpr int arrowBack = 0xE5C4;
constexpr int people = 0xE7FB;
}  // namespace AppIcons
