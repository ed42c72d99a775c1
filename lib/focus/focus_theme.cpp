/*
 * Derives the focus colours and timing from the theme; each getter reads it at the call and has a
 * fallback for a null theme.
 */
#include "focus/focus_theme.h"

#include "main/theme_scope.h"

#include <QQmlEngine>

FocusTheme::FocusTheme(ThemeScope* theme, QObject* parent) : QObject(parent), theme_(theme) {
  if (theme) connect(theme, &ThemeScope::themeChanged, this, &FocusTheme::changed);
}

FocusTheme* FocusTheme::create(QQmlEngine* engine, QJSEngine*) {
  // The theme in force for this engine: its singleton Theme.
  auto* theme = engine->singletonInstance<ThemeScope*>(qmlTypeId("Orbel", 1, 0, "Theme"));
  return new FocusTheme(theme);
}

QColor FocusTheme::getFocusBorderColor() const {
  return theme_ ? theme_->colorScheme().primary : QColor(Qt::black);
}

QColor FocusTheme::focusBackground() const {
  if (!theme_ || theme_->dark()) return QColor::fromRgbF(1, 1, 1, 0.2);
  QColor fill = theme_->tokens().text;
  // Replaces the text colour's own alpha: black text gives a 12 % black fill.
  fill.setAlphaF(0.12);
  return fill;
}

int FocusTheme::getAnimationDuration() const {
  // A theme duration of 0 also takes the fallback.
  const int fast = theme_ ? theme_->tokens().durationFast : 0;
  return fast > 0 ? fast : kFallbackDurationMs;
}
