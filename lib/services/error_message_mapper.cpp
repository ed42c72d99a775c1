#include "services/error_message_mapper.h"

#include "i18n/translations.h"
#include "services/plex_http_client.h"

namespace {
// What a person is told about a request that failed in a way without a text of its own: the
// server's fault (5xx, or no status), a refusal (any other status), or a request that did not
// go through; never the status line itself.
QString requestFailureSentence(const PlexHttpException& error) {
  if (error.kind() == PlexHttpFailureKind::badResponse) {
    const std::optional<int> status = error.statusCode();
    if (status && *status > 0 && *status < 500) return t().errors().requestRefused();
    return t().errors().serverProblem();
  }
  return t().errors().requestFailed();
}
}  // namespace

QString describeFailure(std::exception_ptr failure, [[maybe_unused]] const QString& context) {
  try {
    std::rethrow_exception(failure);
  } catch (const PlexHttpException& http) {
    switch (http.kind()) {
      // A whole sentence of its own: the context phrase is English and has no place in
      // another language's lead-in ("Authentication failed: ...").
      case PlexHttpFailureKind::connectionTimeout:
      case PlexHttpFailureKind::receiveTimeout:
        return t().errors().serverTooSlow();
      case PlexHttpFailureKind::connectionError:
        return t().errors().connectionFailed();
      default:
        return requestFailureSentence(http);
    }
  } catch (const std::exception& other) {
    const QString text = QString::fromUtf8(other.what());
    return text.isEmpty() ? t().common().unknown() : text;
  } catch (...) {
  }
  return t().common().unknown();
}

QString describeCurrentFailure() { return describeFailure(std::current_exception(), QString()); }

QString describeLoadFailure(std::exception_ptr failure, const QString& name) {
  return t().errors().failedToLoad(name, describeFailure(std::move(failure), name));
}
