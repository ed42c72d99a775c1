/*
 * Reads the tree anew on each call, so language switches show.
 */
#include "i18n/translations.h"

#include "i18n/locale_settings.h"

const Translations& t() { return LocaleSettings::instance().currentTree(); }
