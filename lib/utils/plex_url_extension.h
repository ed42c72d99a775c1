#pragma once
// URL helpers for server addresses: the access token as a query parameter, and the checks
// that keep paths taken from server data on the same server.
#include <QString>

// The URL with the token appended as the query parameter "X-Plex-Token" ("&" when the URL
// already holds a "?", else "?"). The token is percent-encoded so it cannot add parameters
// of its own. An empty token leaves the URL unchanged.
QString withPlexToken(const QString& url, const QString& token);

// True for a path on the same server: it starts with exactly one "/" (not "//", not "/\"),
// so joined to a base URL it can never name another host.
bool isServerPath(const QString& path);

// An id percent-encoded as one path segment ("/", "?", "#" and "%" included).
QString encodePathSegment(const QString& id);
