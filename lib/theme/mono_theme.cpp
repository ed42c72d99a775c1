/*
 * Builds a complete theme from a five-colour palette and blends two themes for animation.
 * monoTheme picks the tokens of a variant, then spreads them over the colour scheme, the text
 * styles and the component styles; sizes and paddings it doesn't set keep the defaults from the
 * structs. Blending walks the Q_PROPERTY lists through Qt's meta-objects, so a new property takes
 * part without further code here, while a field without Q_PROPERTY keeps the start value unless it
 * is handled by hand.
 */
#include "theme/mono_theme.h"

#include <QMetaProperty>
#include <cmath>
#include <stdexcept>

namespace {

struct Palette {
  QRgb bg, surface, border, text, textMuted;
};

// Values are 0xAARRGGBB, alpha first. The borders are translucent, 0x19 being 25/255 or about 10
// %, and the muted text is the text colour at 0x99, 153/255 or 60 %, so both adapt to what lies
// beneath them.
constexpr Palette kLight{0xFFF7F7F8, 0xFFFFFFFF, 0x19000000, 0xFF111111, 0x99111111};
constexpr Palette kDark{0xFF0E0F12, 0xFF15171C, 0x1FFFFFFF, 0xFFEDEDED, 0x99EDEDED};
constexpr Palette kBlack{0xFF000000, 0xFF0A0A0A, 0x1FFFFFFF, 0xFFEDEDED, 0x99EDEDED};

const Palette& paletteOf(bool dark, bool oled) { return oled ? kBlack : (dark ? kDark : kLight); }

// QColor's constructor from a QRgb ignores alpha and would make the translucent border and muted
// text opaque; fromRgba keeps it.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

double lerpNumber(double a, double b, double t) { return a + (b - a) * t; }

// Blends the four channels separately, alpha included: halfway between the light and dark borders
// alpha goes from 25 and 31 to 28. An unset colour has nothing to blend with, so the result then
// switches from `a` to `b` at t = 0.5.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
  if (!a.isValid() || !b.isValid()) return t < 0.5 ? a : b;
  return QColor::fromRgbF(float(lerpNumber(a.redF(), b.redF(), t)), float(lerpNumber(a.greenF(), b.greenF(), t)),
                          float(lerpNumber(a.blueF(), b.blueF(), t)), float(lerpNumber(a.alphaF(), b.alphaF(), t)));
}

// Interpolates every property of a gadget in place: colours and numbers linearly, flags switch
// halfway, nested gadgets property by property.
void lerpGadget(const QMetaObject* meta, void* out, const void* a, const void* b, double t) {
  // Starting at propertyOffset visits the properties the gadget itself declares, not inherited
  // ones.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QVariant va = property.readOnGadget(a);
    const QVariant vb = property.readOnGadget(b);
    const QMetaType type = property.metaType();
    QVariant result;
    if (type.id() == QMetaType::QColor) {
      result = lerpColor(va.value<QColor>(), vb.value<QColor>(), t);
    } else if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
      result = lerpNumber(va.toDouble(), vb.toDouble(), t);
    } else if (type.id() == QMetaType::Int) {
      // Rounds to the nearest whole number instead of truncating: 120 to 201 at t = 0.5 is 160.5
      // and gives 161.
      result = int(std::lround(lerpNumber(va.toInt(), vb.toInt(), t)));
    } else if (type.flags().testFlag(QMetaType::IsGadget) && type.metaObject()) {
      // The copy gives the nested gadget storage of the right type. data() detaches it from `va`,
      // so the recursion writes into the copy while still reading the unchanged start value.
      result = va;
      lerpGadget(type.metaObject(), result.data(), va.constData(), vb.constData(), t);
    } else {
      result = t < 0.5 ? va : vb;
    }
    // Properties are read and written by value, so a nested gadget changes in `out` only once its
    // finished copy is written back.
    property.writeOnGadget(out, std::move(result));
  }
}

MonoTextStyle style(const QColor& color, qreal size, int weight, qreal letterSpacing) {
  MonoTextStyle s;
  s.color = color;
  s.pixelSize = size;
  s.weight = weight;
  s.letterSpacing = letterSpacing;
  return s;
}

// The Material 3 (2021) English-like type scale, every style in `color`; then four styles
// replaced whole by what the style sets, the rest taken from the default text style (14 px,
// regular, no letter spacing, the text colour).
MonoTextTheme textTheme(const QColor& text, const QColor& textMuted) {
  MonoTextTheme theme;
  theme.displayLarge = style(text, 14, 700, -0.5);
  theme.displayMedium = style(text, 45, 400, 0);
  theme.displaySmall = style(text, 36, 400, 0);
  theme.headlineLarge = style(text, 32, 400, 0);
  theme.headlineMedium = style(text, 28, 400, 0);
  theme.headlineSmall = style(text, 24, 400, 0);
  theme.titleLarge = style(text, 22, 400, 0);
  theme.titleMedium = style(text, 14, 600, 0);
  theme.titleSmall = style(text, 14, 500, 0.1);
  theme.bodyLarge = style(text, 16, 400, 0.5);
  theme.bodyMedium = style(text, 14, 400, 0);
  theme.bodySmall = style(textMuted, 14, 400, 0);
  theme.labelLarge = style(text, 14, 500, 0.1);
  theme.labelMedium = style(text, 12, 500, 0.5);
  theme.labelSmall = style(text, 11, 500, 0.5);
  return theme;
}

}  // namespace

MonoTokens MonoTokens::forVariant(bool dark, bool oled) {
  const Palette& p = paletteOf(dark, oled);
  MonoTokens tokens;
  tokens.bg = argb(p.bg);
  tokens.surface = argb(p.surface);
  tokens.border = argb(p.border);
  tokens.text = argb(p.text);
  tokens.textMuted = argb(p.textMuted);
  return tokens;
}

// The result starts as a copy of these tokens, and each declared property is then overwritten with
// its blend.
MonoTokens MonoTokens::lerp(const std::optional<MonoTokens>& other, double t) const {
  if (!other) return *this;
  MonoTokens result = *this;
  lerpGadget(&MonoTokens::staticMetaObject, &result, this, &*other, t);
  return result;
}

ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, double t) {
  ThemeData result = a;
  lerpGadget(&ThemeData::staticMetaObject, &result, &a, &b, t);
  // The extension is no Q_PROPERTY, so lerpGadget passes it by and it is blended here. If only `a`
  // has tokens they stay for every t; if only `b` has them they appear from t = 0.5.
  if (a.extension)
    result.extension = a.extension->lerp(b.extension, t);
  else
    result.extension = t < 0.5 ? a.extension : b.extension;
  return result;
}

ThemeData monoTheme(bool dark, bool oled) {
  // `oled` alone already means dark, matching forVariant, which ignores `dark` in that case.
  const bool isDark = dark || oled;
  const MonoTokens tokens = MonoTokens::forVariant(dark, oled);
  const QColor white = argb(0xFFFFFFFF);
  // Primary areas are filled with the text colour, so what lies on them needs the opposite: the
  // near-black background on dark variants, pure white on the light one.
  const QColor onPrimary = isDark ? tokens.bg : white;

  ThemeData theme;
  theme.useMaterial3 = true;
  theme.dark = isDark;
  theme.inkSplash = false;

  theme.button.background = tokens.text;
  theme.button.foreground = onPrimary;

  MonoColorScheme& scheme = theme.colorScheme;
  scheme.dark = isDark;
  scheme.primary = scheme.secondary = scheme.tertiary = tokens.text;
  scheme.onPrimary = onPrimary;
  scheme.onSecondary = scheme.onTertiary = tokens.bg;
  scheme.error = argb(0xFFB00020);
  scheme.onError = white;
  scheme.surface = scheme.primaryContainer = scheme.secondaryContainer = tokens.surface;
  scheme.surfaceBright = scheme.surfaceContainerHighest = tokens.surface;
  scheme.onSurface = scheme.onPrimaryContainer = scheme.onSecondaryContainer = tokens.text;
  scheme.surfaceDim = scheme.surfaceContainerLow = tokens.bg;
  scheme.outline = tokens.border;
  scheme.shadow = QColor(Qt::transparent);
  scheme.scrim = argb(0xFF000000);
  scheme.inverseSurface = tokens.text;
  scheme.onInverseSurface = scheme.inversePrimary = tokens.bg;
  scheme.warning = argb(isDark ? 0xFFFFA726 : 0xFFFB8C00);

  theme.appBar.background = tokens.bg;
  theme.appBar.foreground = tokens.text;
  theme.appBar.titleStyle = style(tokens.text, 18, 700, -0.2);

  theme.textTheme = textTheme(tokens.text, tokens.textMuted);

  theme.card.color = tokens.surface;

  theme.input.fillColor = tokens.surface;
  theme.input.hintColor = tokens.textMuted;
  theme.input.borderColor = tokens.border;
  QColor focused = tokens.text;
  // The text colour is opaque in all three palettes, so this gives an alpha of 0.5.
  focused.setAlphaF(tokens.text.alphaF() * 0.5f);
  theme.input.focusedBorderColor = focused;

  theme.divider.color = tokens.border;

  theme.listTile.iconColor = theme.listTile.textColor = tokens.text;

  theme.bottomNavigationBar.background = tokens.bg;
  theme.bottomNavigationBar.labelColor = tokens.textMuted;
  theme.bottomNavigationBar.iconColor = tokens.text;

  theme.scaffoldBackgroundColor = tokens.bg;
  theme.dividerColor = tokens.border;
  theme.highlightColor = QColor(Qt::transparent);
  // Needed by tokens(), which throws for a theme without it.
  theme.extension = tokens;
  return theme;
}

// The reference points into `theme`, so it is valid only while that theme lives and keeps its
// extension.
const MonoTokens& tokens(const ThemeData& theme) {
  if (!theme.extension) throw std::logic_error("The theme carries no MonoTokens");
  return *theme.extension;
}
