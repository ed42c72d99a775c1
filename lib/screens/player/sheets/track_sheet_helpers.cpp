/*
 * Computes the size limits of a sheet from the window size and turns tracks into maps for QML and
 * callbacks.
 */
#include "screens/player/sheets/track_sheet_helpers.h"

#include "utils/formatters.h"

#include <algorithm>

SheetConstraints getBottomSheetConstraints(QSizeF window) {
  SheetConstraints c;
  if (window.width() >= 600) {
    c.maxWidth = 700;
    c.minHeight = 300;
    c.maxHeight = 400;
  } else {
    c.maxWidth = window.width();
    c.minHeight = window.height() / 2;
    c.maxHeight = window.height() * 3 / 4;
  }
  // At 1280 by 720, three quarters is 540 and is cut to 400; at 800 by 360 it is 270 and is raised
  // to 300. std::clamp needs the minimum not above the maximum, which holds for a height that is
  // not negative.
  c.frameHeight = std::clamp(window.height() * 3 / 4, c.minHeight, c.maxHeight);
  return c;
}

QVariantMap PlayerSheetsSupport::constraints(double windowWidth, double windowHeight) const {
  const SheetConstraints c = getBottomSheetConstraints({windowWidth, windowHeight});
  return {{"maxWidth", c.maxWidth}, {"minHeight", c.minHeight}, {"maxHeight", c.maxHeight}, {"frameHeight", c.frameHeight}};
}

// The leading :: is needed: without it the call would find this method itself and recurse.
QString PlayerSheetsSupport::formatSyncOffset(double milliseconds) const { return ::formatSyncOffset(milliseconds); }

// An unset optional field adds no key, so readers must expect it to be missing.
QVariantMap audioTrackToMap(const AudioTrack& track) {
  QVariantMap map{{"id", track.id}, {"isDefault", track.isDefault}};
  if (track.title) map.insert("title", *track.title);
  if (track.language) map.insert("language", *track.language);
  if (track.codec) map.insert("codec", *track.codec);
  if (track.channels) map.insert("channels", *track.channels);
  return map;
}

QVariantMap subtitleTrackToMap(const SubtitleTrack& track) {
  QVariantMap map{{"id", track.id}, {"isExternal", track.isExternal}};
  if (track.title) map.insert("title", *track.title);
  if (track.language) map.insert("language", *track.language);
  if (track.codec) map.insert("codec", *track.codec);
  if (track.externalFilename) map.insert("externalFilename", *track.externalFilename);
  return map;
}
