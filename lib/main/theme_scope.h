#pragma once
// The theme in force, for every view (QML singleton Theme): follows the theme holder's mode and,
// in the system mode, the platform's brightness, and moves from one variant to the next over
// 200 ms. Views read colours, text styles and component styles from it, and the design tokens
// through MonoTokens (theme/MonoTokens.qml) or Theme.tokens.
#include "theme/mono_theme.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QVariantAnimation;
class ThemeProvider;

class ThemeScope : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON
  Q_PROPERTY(ThemeData theme READ theme NOTIFY themeChanged)
  Q_PROPERTY(MonoTokens tokens READ tokens NOTIFY themeChanged)
  Q_PROPERTY(MonoColorScheme colorScheme READ colorScheme NOTIFY themeChanged)
  Q_PROPERTY(MonoTextTheme textTheme READ textTheme NOTIFY themeChanged)
  Q_PROPERTY(QColor background READ background NOTIFY themeChanged)
  // The side chosen (not animated): true for dark and black.
  Q_PROPERTY(bool dark READ dark NOTIFY targetChanged)
  // The toolkit's three-way mode: "system", "light" or "dark" (dark for oled as well).
  Q_PROPERTY(QString mode READ mode NOTIFY targetChanged)
  Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

 public:
  static constexpr int kAnimationMs = 200;

  explicit ThemeScope(ThemeProvider* provider, QObject* parent = nullptr);
  ~ThemeScope() override;
  // The root's holder; null before the root exists (then the light theme stands).
  static ThemeScope* create(QQmlEngine*, QJSEngine*);

  const ThemeData& theme() const { return current_; }
  MonoTokens tokens() const { return ::tokens(current_); }
  MonoColorScheme colorScheme() const { return current_.colorScheme; }
  MonoTextTheme textTheme() const { return current_.textTheme; }
  QColor background() const { return current_.scaffoldBackgroundColor; }
  bool dark() const { return target_.dark; }
  QString mode() const;
  bool animating() const;

  // Off: every change takes effect at once (screenshots, tests).
  void setAnimated(bool animated) { animated_ = animated; }

 signals:
  void themeChanged();
  void targetChanged();
  void animatingChanged();

 private:
  void follow();

  QPointer<ThemeProvider> provider_;
  ThemeData from_;
  ThemeData target_;
  ThemeData current_;
  QVariantAnimation* animation_;
  bool animated_ = true;
  bool loadSeen_ = false;
};
