/*
 * Works on address text without parsing it; percent-encoded output is pure ASCII, so reading it as
 * Latin-1 loses nothing.
 */
#include "plex_url_extension.h"

#include <QUrl>

QString withPlexToken(const QString& url, const QString& token) {
  if (token.isEmpty()) return url;
  const QChar separator = url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
  return url + separator + QStringLiteral("X-Plex-Token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

bool isServerPath(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return false;
  // A lone "/" has no second character, so it is accepted before at(1) is read.
  if (path.size() == 1) return true;
  const QChar second = path.at(1);
  return second != QLatin1Char('/') && second != QLatin1Char('\\');
}

QString encodePathSegment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }
