#pragma once
// Stateless helpers about content kinds.
#include <QChar>
#include <QString>
#include <optional>

struct PlexLibrary;

class ContentTypeHelper {
 public:
  // The icon of a library kind: a code point of the rounded Material Symbols font
  // (movie, television, music note, photo, folder).
  static QChar getLibraryIcon(const QString& type);
  // A music library is of type "artist" (any case).
  static bool isMusicLibrary(const PlexLibrary& library);
};

// "us/PG-13" gives "PG-13"; other texts stay as they are; null or blank gives the empty text.
QString formatContentRating(const std::optional<QString>& rating);
