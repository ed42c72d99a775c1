#pragma once
// The subtitle styling page's logic (SubtitleStylingScreen.qml): font size, border size and
// background opacity from sliders (stored when a drag ends), and the text, border and
// background colours from the colour picker, stored as "#RRGGBB" (the form the player reads).
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class SettingsService;

class SubtitleStylingScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(int fontSize MEMBER fontSize_ NOTIFY changed)
  Q_PROPERTY(int borderSize MEMBER borderSize_ NOTIFY changed)
  Q_PROPERTY(int backgroundOpacity MEMBER backgroundOpacity_ NOTIFY changed)
  Q_PROPERTY(QString textColor MEMBER textColor_ NOTIFY changed)
  Q_PROPERTY(QString borderColor MEMBER borderColor_ NOTIFY changed)
  Q_PROPERTY(QString backgroundColor MEMBER backgroundColor_ NOTIFY changed)

 public:
  explicit SubtitleStylingScreenState(QObject* parent = nullptr);

  bool loading() const { return loading_; }
  QCoro::Task<> loadSettings();

  // "fontSize", "borderSize" or "backgroundOpacity": the slider moved (shown, not stored), and
  // the drag ended (the value shown is stored).
  Q_INVOKABLE void slide(const QString& which, double value);
  Q_INVOKABLE void slideEnded(const QString& which);
  // "textColor", "borderColor" or "backgroundColor": the picker closed with `color`.
  Q_INVOKABLE void chooseColor(const QString& which, const QColor& color);
  // Resolves when every write started so far has finished (tests).
  QCoro::Task<> writesSettled();

  // "#RRGGBB", upper case, each component rounded to 8 bits; alpha ignored.
  Q_INVOKABLE static QString colorToHex(const QColor& color);
  // "#RRGGBB" opaque, "#AARRGGBB" with its alpha; an invalid colour for other text.
  Q_INVOKABLE static QColor hexToColor(const QString& text);

 signals:
  void changed();
  void writesIdle();

 private:
  QCoro::Task<> store(QString which);
  void startStore(const QString& which);

  SettingsService* settings_ = nullptr;
  bool loading_ = true;
  int pending_ = 0;
  int fontSize_ = 55;
  int borderSize_ = 3;
  int backgroundOpacity_ = 0;
  QString textColor_ = QStringLiteral("#FFFFFF");
  QString borderColor_ = QStringLiteral("#000000");
  QString backgroundColor_ = QStringLiteral("#000000");
};
