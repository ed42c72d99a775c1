#pragma once
// Whether a request failed because its server could not be reached or gave no answer in time
// (no HTTP answer at all), as opposed to a server that answered with an error.
#include "services/plex_http_client.h"

inline bool isServerUnreachable(const PlexHttpException& failure) {
  switch (failure.kind()) {
    case PlexHttpFailureKind::connectionTimeout:
    case PlexHttpFailureKind::sendTimeout:
    case PlexHttpFailureKind::receiveTimeout:
    case PlexHttpFailureKind::connectionError:
      return true;
    default:
      return false;
  }
}
