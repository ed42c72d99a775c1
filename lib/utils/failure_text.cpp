#include "utils/failure_text.h"

// An HTTP failure's what() is its message (kind and status, never the URL), so every failure
// reads the same way here without this layer knowing the client's types.
QString failureText(const std::exception& failure) { return QString::fromUtf8(failure.what()); }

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
