/*
 * Chooses a translated text from a failure's kind, or from its own words when the kind has no text
 * of its own. The map functions wrap the result in a full sentence and log what they report as
 * failed to load; describeFailure() returns the bare text and logs nothing.
 */
#include "utils/error_message_mapper.h"

#include "i18n/translations.h"
#include "services/plex_http_client.h"
#include "utils/app_logger.h"

QString mapRequestErrorToMessage(const PlexHttpException& error, const QString& context) {
  switch (error.kind()) {
    case PlexHttpFailureKind::connectionTimeout:
    case PlexHttpFailureKind::receiveTimeout:
      return t().errors().connectionTimeout(context);
    case PlexHttpFailureKind::connectionError:
      return t().errors().connectionFailed();
    // These kinds are listed instead of using a default, so a compiler can warn when a new kind is
    // added without a decision here.
    case PlexHttpFailureKind::sendTimeout:
    case PlexHttpFailureKind::badResponse:
    case PlexHttpFailureKind::cancel:
    case PlexHttpFailureKind::unknown:
      break;
  }
  // The log gets message(), while the user sees description().
  appLogger().e(QStringLiteral("Error loading ") + context, error.message());
  const QString message = error.description();
  return t().errors().failedToLoad(context, message.isEmpty() ? t().common().unknown() : message);
}

QString describeFailure(std::exception_ptr failure, const QString& context) {
  try {
    // Rethrowing is the way to reach the exception's type; `failure` must not be null.
    std::rethrow_exception(failure);
  } catch (const PlexHttpException& http) {
    switch (http.kind()) {
      case PlexHttpFailureKind::connectionTimeout:
      case PlexHttpFailureKind::receiveTimeout:
        return t().errors().connectionTimeout(context);
      case PlexHttpFailureKind::connectionError:
        return t().errors().connectionFailed();
      default:
        return http.description();
    }
  } catch (const std::exception& other) {
    const QString text = QString::fromUtf8(other.what());
    return text.isEmpty() ? t().common().unknown() : text;
  } catch (...) {
  }
  // Reached for exceptions not derived from std::exception, which carry no readable text.
  return t().common().unknown();
}

QString mapUnexpectedErrorToMessage(const QString& error, const QString& context) {
  appLogger().e(QStringLiteral("Unexpected error in ") + context, error);
  return t().errors().failedToLoad(context, error);
}

QString mapUnexpectedErrorToMessage(const std::exception& error, const QString& context) {
  return mapUnexpectedErrorToMessage(QString::fromUtf8(error.what()), context);
}
