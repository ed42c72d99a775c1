#include "utils/failure_text.h"

#include "services/plex_http_client.h"

QString failureText(const std::exception& failure) {
  if (const auto* http = dynamic_cast<const PlexHttpException*>(&failure)) return http->message();
  return QString::fromUtf8(failure.what());
}

QString currentFailureText() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return failureText(failure);
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return failureText(e);
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}
