#pragma once
// The measuring behind CollapsibleText.qml: whether a text laid out at a width exceeds a number
// of lines, and where the collapsed form is cut (on the last allowed line, at the last word
// break 54 pixels or more before its right end, trailing white space removed) so that the "···"
// badge fits behind it and no word is cut in two.
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

struct CollapsedText {
  bool exceeded = false;
  QString text;  // the cut text when exceeded, else the whole text
  double lastLineWidth = 0;  // of the cut text: where the badge goes
};

class CollapsibleTextLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  static constexpr double kBadgeRoom = 54;

  explicit CollapsibleTextLayout(QObject* parent = nullptr) : QObject(parent) {}

  static CollapsedText collapse(const QString& text, const QFont& font, double width, int maxLines);
  // {exceeded, text, lastLineWidth}.
  Q_INVOKABLE static QVariantMap measure(const QString& text, const QFont& font, double width, int maxLines);
};
