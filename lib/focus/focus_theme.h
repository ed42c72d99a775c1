#pragma once
// How a focused item looks and how fast the look changes (QML singleton FocusTheme): a 2.5 px
// border in the theme's primary colour (the same width in transparent when not focused, so
// focusing never changes a size), or a translucent fill (white on dark themes; on light ones,
// where white would not show, the text colour); changes take the theme's fast duration,
// 150 ms when no theme is in force.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class ThemeScope;

class FocusTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal borderWidth READ borderWidth CONSTANT)
  Q_PROPERTY(QColor focusBorderColor READ getFocusBorderColor NOTIFY changed)
  Q_PROPERTY(QColor focusBackground READ focusBackground NOTIFY changed)
  // The fill on surfaces that are dark in every theme (the player over its video).
  Q_PROPERTY(QColor focusBackgroundOnDark READ focusBackgroundOnDark CONSTANT)
  Q_PROPERTY(int animationDuration READ getAnimationDuration NOTIFY changed)

 public:
  static constexpr qreal kBorderWidth = 2.5;
  static constexpr int kFallbackDurationMs = 150;

  explicit FocusTheme(ThemeScope* theme, QObject* parent = nullptr);
  static FocusTheme* create(QQmlEngine* engine, QJSEngine*);

  qreal borderWidth() const { return kBorderWidth; }
  QColor getFocusBorderColor() const;
  QColor focusBackground() const;
  QColor focusBackgroundOnDark() const { return QColor::fromRgbF(1, 1, 1, 0.2); }
  int getAnimationDuration() const;

 signals:
  void changed();

 private:
  QPointer<ThemeScope> theme_;
};
