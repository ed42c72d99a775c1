#pragma once
// The application's one monochrome style in three variants (light, dark, and black for OLED
// screens): the palette, the design tokens every view reads, and the complete theme built from
// them. Themes are plain values; the current one reaches QML through the Theme singleton
// (main/theme_scope.h).
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Corner radii, animation durations and the five palette colours of one variant.
struct MonoTokens {
  Q_GADGET
  QML_VALUE_TYPE(monoTokens)
  Q_PROPERTY(qreal radiusSm MEMBER radiusSm)
  Q_PROPERTY(qreal radiusMd MEMBER radiusMd)
  Q_PROPERTY(qreal radiusLg MEMBER radiusLg)
  Q_PROPERTY(int durationFast MEMBER durationFast)
  Q_PROPERTY(int durationMedium MEMBER durationMedium)
  Q_PROPERTY(int durationSlow MEMBER durationSlow)
  Q_PROPERTY(QColor bg MEMBER bg)
  Q_PROPERTY(QColor surface MEMBER surface)
  Q_PROPERTY(QColor border MEMBER border)
  Q_PROPERTY(QColor text MEMBER text)
  Q_PROPERTY(QColor textMuted MEMBER textMuted)

 public:
  qreal radiusSm = 8;
  qreal radiusMd = 12;
  qreal radiusLg = 12;
  int durationFast = 120;  // milliseconds
  int durationMedium = 200;
  int durationSlow = 300;
  QColor bg;
  QColor surface;
  QColor border;
  QColor text;
  QColor textMuted;

  // The tokens of a variant: `oled` selects black whatever `dark` says.
  static MonoTokens forVariant(bool dark, bool oled);

  // The tokens `t` of the way from these to `other` (0 = these, 1 = other): radii and colours
  // linear, durations linear and rounded to whole milliseconds. No other: these unchanged.
  MonoTokens lerp(const std::optional<MonoTokens>& other, double t) const;

  bool operator==(const MonoTokens&) const = default;
};

// Colour roles of the Material 3 vocabulary that the style sets.
struct MonoColorScheme {
  Q_GADGET
  QML_VALUE_TYPE(monoColorScheme)
  Q_PROPERTY(bool dark MEMBER dark)
  Q_PROPERTY(QColor primary MEMBER primary)
  Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
  Q_PROPERTY(QColor secondary MEMBER secondary)
  Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
  Q_PROPERTY(QColor tertiary MEMBER tertiary)
  Q_PROPERTY(QColor onTertiary MEMBER onTertiary)
  Q_PROPERTY(QColor error MEMBER error)
  Q_PROPERTY(QColor onError MEMBER onError)
  Q_PROPERTY(QColor surface MEMBER surface)
  Q_PROPERTY(QColor onSurface MEMBER onSurface)
  Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
  Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
  Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
  Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
  Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright)
  Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
  Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim)
  Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
  Q_PROPERTY(QColor outline MEMBER outline)
  Q_PROPERTY(QColor shadow MEMBER shadow)
  Q_PROPERTY(QColor scrim MEMBER scrim)
  Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
  Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface)
  Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
  // Cautions such as a restricted home user: orange, lighter on a dark scheme.
  Q_PROPERTY(QColor warning MEMBER warning)

 public:
  bool dark = false;
  QColor primary, onPrimary, secondary, onSecondary, tertiary, onTertiary, error, onError;
  QColor surface, onSurface, primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
  QColor surfaceBright, surfaceContainerHighest, surfaceDim, surfaceContainerLow;
  QColor outline, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary;
  QColor warning;
  bool operator==(const MonoColorScheme&) const = default;
};

// One text style, fully resolved (pixel size, weight as QML's Font.Weight numbers).
struct MonoTextStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoTextStyle)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(qreal pixelSize MEMBER pixelSize)
  Q_PROPERTY(int weight MEMBER weight)
  Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing)

 public:
  QColor color;
  qreal pixelSize = 14;
  int weight = 400;
  qreal letterSpacing = 0;
  bool operator==(const MonoTextStyle&) const = default;
};

struct MonoTextTheme {
  Q_GADGET
  QML_VALUE_TYPE(monoTextTheme)
  Q_PROPERTY(MonoTextStyle displayLarge MEMBER displayLarge)
  Q_PROPERTY(MonoTextStyle displayMedium MEMBER displayMedium)
  Q_PROPERTY(MonoTextStyle displaySmall MEMBER displaySmall)
  Q_PROPERTY(MonoTextStyle headlineLarge MEMBER headlineLarge)
  Q_PROPERTY(MonoTextStyle headlineMedium MEMBER headlineMedium)
  Q_PROPERTY(MonoTextStyle headlineSmall MEMBER headlineSmall)
  Q_PROPERTY(MonoTextStyle titleLarge MEMBER titleLarge)
  Q_PROPERTY(MonoTextStyle titleMedium MEMBER titleMedium)
  Q_PROPERTY(MonoTextStyle titleSmall MEMBER titleSmall)
  Q_PROPERTY(MonoTextStyle bodyLarge MEMBER bodyLarge)
  Q_PROPERTY(MonoTextStyle bodyMedium MEMBER bodyMedium)
  Q_PROPERTY(MonoTextStyle bodySmall MEMBER bodySmall)
  Q_PROPERTY(MonoTextStyle labelLarge MEMBER labelLarge)
  Q_PROPERTY(MonoTextStyle labelMedium MEMBER labelMedium)
  Q_PROPERTY(MonoTextStyle labelSmall MEMBER labelSmall)

 public:
  MonoTextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall;
  MonoTextStyle titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall;
  MonoTextStyle labelLarge, labelMedium, labelSmall;
  bool operator==(const MonoTextTheme&) const = default;
};

// Elevated and filled buttons: a pill with no outline.
struct MonoButtonStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoButtonStyle)
  Q_PROPERTY(QColor background MEMBER background)
  Q_PROPERTY(QColor foreground MEMBER foreground)
  Q_PROPERTY(qreal elevation MEMBER elevation)
  Q_PROPERTY(qreal paddingHorizontal MEMBER paddingHorizontal)
  Q_PROPERTY(qreal paddingVertical MEMBER paddingVertical)
  Q_PROPERTY(bool pill MEMBER pill)

 public:
  QColor background, foreground;
  qreal elevation = 0;
  qreal paddingHorizontal = 18;
  qreal paddingVertical = 14;
  bool pill = true;
  bool operator==(const MonoButtonStyle&) const = default;
};

struct MonoAppBarStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoAppBarStyle)
  Q_PROPERTY(QColor background MEMBER background)
  Q_PROPERTY(QColor foreground MEMBER foreground)
  Q_PROPERTY(qreal elevation MEMBER elevation)
  Q_PROPERTY(qreal scrolledUnderElevation MEMBER scrolledUnderElevation)
  Q_PROPERTY(bool centerTitle MEMBER centerTitle)
  Q_PROPERTY(MonoTextStyle titleStyle MEMBER titleStyle)

 public:
  QColor background, foreground;
  qreal elevation = 0;
  qreal scrolledUnderElevation = 0;
  bool centerTitle = false;
  MonoTextStyle titleStyle;
  bool operator==(const MonoAppBarStyle&) const = default;
};

struct MonoCardStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoCardStyle)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(qreal elevation MEMBER elevation)
  Q_PROPERTY(qreal margin MEMBER margin)
  Q_PROPERTY(qreal radius MEMBER radius)

 public:
  QColor color;
  qreal elevation = 0;
  qreal margin = 0;
  qreal radius = 14;
  bool operator==(const MonoCardStyle&) const = default;
};

// Text fields: dense and filled, outlined in the border colour, in the text colour at half
// opacity while focused.
struct MonoInputStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoInputStyle)
  Q_PROPERTY(bool dense MEMBER dense)
  Q_PROPERTY(QColor fillColor MEMBER fillColor)
  Q_PROPERTY(qreal paddingHorizontal MEMBER paddingHorizontal)
  Q_PROPERTY(qreal paddingVertical MEMBER paddingVertical)
  Q_PROPERTY(QColor hintColor MEMBER hintColor)
  Q_PROPERTY(QColor borderColor MEMBER borderColor)
  Q_PROPERTY(QColor focusedBorderColor MEMBER focusedBorderColor)
  Q_PROPERTY(qreal borderWidth MEMBER borderWidth)
  Q_PROPERTY(qreal radius MEMBER radius)

 public:
  bool dense = true;
  QColor fillColor;
  qreal paddingHorizontal = 14;
  qreal paddingVertical = 12;
  QColor hintColor, borderColor, focusedBorderColor;
  qreal borderWidth = 1;
  qreal radius = 12;
  bool operator==(const MonoInputStyle&) const = default;
};

struct MonoDividerStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoDividerStyle)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(qreal thickness MEMBER thickness)
  Q_PROPERTY(qreal space MEMBER space)

 public:
  QColor color;
  qreal thickness = 1;
  qreal space = 0;
  bool operator==(const MonoDividerStyle&) const = default;
};

struct MonoListTileStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoListTileStyle)
  Q_PROPERTY(bool dense MEMBER dense)
  Q_PROPERTY(QColor iconColor MEMBER iconColor)
  Q_PROPERTY(QColor textColor MEMBER textColor)
  Q_PROPERTY(qreal paddingHorizontal MEMBER paddingHorizontal)
  Q_PROPERTY(qreal paddingVertical MEMBER paddingVertical)

 public:
  bool dense = true;
  QColor iconColor, textColor;
  qreal paddingHorizontal = 12;
  qreal paddingVertical = 4;
  bool operator==(const MonoListTileStyle&) const = default;
};

struct MonoBottomNavigationStyle {
  Q_GADGET
  QML_VALUE_TYPE(monoBottomNavigationStyle)
  Q_PROPERTY(QColor background MEMBER background)
  Q_PROPERTY(qreal elevation MEMBER elevation)
  Q_PROPERTY(QColor indicatorColor MEMBER indicatorColor)
  Q_PROPERTY(QColor labelColor MEMBER labelColor)
  Q_PROPERTY(qreal labelSize MEMBER labelSize)
  Q_PROPERTY(qreal iconSize MEMBER iconSize)
  Q_PROPERTY(QColor iconColor MEMBER iconColor)
  Q_PROPERTY(qreal selectedIconOpacity MEMBER selectedIconOpacity)
  Q_PROPERTY(qreal unselectedIconOpacity MEMBER unselectedIconOpacity)

 public:
  QColor background;
  qreal elevation = 0;
  QColor indicatorColor = Qt::transparent;
  QColor labelColor;
  qreal labelSize = 11;
  qreal iconSize = 22;
  QColor iconColor;
  qreal selectedIconOpacity = 1.0;
  qreal unselectedIconOpacity = 0.6;
  bool operator==(const MonoBottomNavigationStyle&) const = default;
};

// A complete theme. `extension` carries the tokens; a theme built by monoTheme always has them.
struct ThemeData {
  Q_GADGET
  QML_VALUE_TYPE(themeData)
  Q_PROPERTY(bool useMaterial3 MEMBER useMaterial3)
  Q_PROPERTY(bool dark MEMBER dark)
  Q_PROPERTY(bool inkSplash MEMBER inkSplash)
  Q_PROPERTY(MonoColorScheme colorScheme MEMBER colorScheme)
  Q_PROPERTY(MonoButtonStyle button MEMBER button)
  Q_PROPERTY(MonoAppBarStyle appBar MEMBER appBar)
  Q_PROPERTY(MonoTextTheme textTheme MEMBER textTheme)
  Q_PROPERTY(MonoCardStyle card MEMBER card)
  Q_PROPERTY(MonoInputStyle input MEMBER input)
  Q_PROPERTY(MonoDividerStyle divider MEMBER divider)
  Q_PROPERTY(MonoListTileStyle listTile MEMBER listTile)
  Q_PROPERTY(MonoBottomNavigationStyle bottomNavigationBar MEMBER bottomNavigationBar)
  Q_PROPERTY(QColor scaffoldBackgroundColor MEMBER scaffoldBackgroundColor)
  Q_PROPERTY(QColor dividerColor MEMBER dividerColor)
  Q_PROPERTY(QColor highlightColor MEMBER highlightColor)

 public:
  bool useMaterial3 = true;
  bool dark = false;
  bool inkSplash = false;  // no ripple on touch
  MonoColorScheme colorScheme;
  MonoButtonStyle button;
  MonoAppBarStyle appBar;
  MonoTextTheme textTheme;
  MonoCardStyle card;
  MonoInputStyle input;
  MonoDividerStyle divider;
  MonoListTileStyle listTile;
  MonoBottomNavigationStyle bottomNavigationBar;
  QColor scaffoldBackgroundColor;
  QColor dividerColor;
  QColor highlightColor = Qt::transparent;
  std::optional<MonoTokens> extension;

  // Every colour and number of the way from `a` to `b` (0 = a, 1 = b); flags and the tokens'
  // durations follow the tokens' own rule. Used while the theme animates between variants.
  static ThemeData lerp(const ThemeData& a, const ThemeData& b, double t);

  bool operator==(const ThemeData&) const = default;
};

// The theme of a variant: `oled` selects the black variant whatever `dark` says.
ThemeData monoTheme(bool dark = false, bool oled = false);

// The tokens of a theme. A theme without them is a programming error: throws std::logic_error.
const MonoTokens& tokens(const ThemeData& theme);
