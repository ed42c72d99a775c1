#pragma once
// Korean and Chinese texts are drawn from Debian's Noto CJK faces. Left to the system, Hangul and
// Han fall back to whatever face fontconfig guesses from the system language, which gives Chinese
// Japanese glyph shapes.
#include "i18n/app_locale.h"

#include <QStringList>

// The application font's families for a language: the system's own family first (Latin texts,
// digits and punctuation keep it), then the CJK face the language needs, if any.
QStringList interfaceFontFamilies(const QString& systemFamily, AppLocale locale);

// Makes the Noto CJK faces the fallback of the system family. Qt keeps the fallbacks of a font in
// its caches once a text was drawn with it, so this runs once, before the views draw anything;
// Simplified Chinese comes first (its Hangul is the same design as the Korean face's).
void installCjkFallback();

// Sets the application font of the language for items made from now on; items made before keep
// theirs and reach the CJK faces through the fallback. Both do nothing without a GUI application.
void applyInterfaceFont(AppLocale locale);
