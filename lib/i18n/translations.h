#pragma once
// The text catalogue as views read it: every visible text comes from t().
// (Not named strings.h: that name would shadow the C library's header.)
#include "i18n/app_locale.h"
#include "i18n/strings_en.h"  // generated from strings_en.json

// The tree of the current language (English until its own tree is built): t().settings().title(),
// t().videoControls().endsAt(time). Read it when the text is needed; it changes with the language.
const Translations& t();
