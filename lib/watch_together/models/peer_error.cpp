/*
 * Carries a peer failure as an exception and turns caught errors into text. what() and toString()
 * share one wording; the cause is stored apart and appears in neither.
 */
#include "watch_together/models/peer_error.h"

namespace {
QString typeText(PeerErrorType type) {
  switch (type) {
    case PeerErrorType::connectionFailed: return QStringLiteral("PeerErrorType.connectionFailed");
    case PeerErrorType::timeout: return QStringLiteral("PeerErrorType.timeout");
    case PeerErrorType::serverError: return QStringLiteral("PeerErrorType.serverError");
  }
  return {};
}
}  // namespace

// The base is built before the members, so message is still whole when its text is formatted and
// is moved only afterwards.
PeerError::PeerError(PeerErrorType type, QString message, std::optional<QString> cause)
    : std::runtime_error(QStringLiteral("PeerError(%1): %2").arg(typeText(type), message).toStdString()),
      type_(type),
      message_(std::move(message)),
      cause_(std::move(cause)) {}

QString PeerError::toString() const { return QStringLiteral("PeerError(%1): %2").arg(typeText(type_), message_); }

// PeerError must be caught ahead of std::exception, its base, or its own branch would never run.
QString failureTextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PeerError& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
