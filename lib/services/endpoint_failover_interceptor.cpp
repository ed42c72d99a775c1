#include "endpoint_failover_interceptor.h"

#include <nlohmann/json.hpp>

#include "services/endpoint_failover_manager.h"
#include "utils/app_logger.h"

namespace {

// Details attached to a log entry as its error value.
QString details(const nlohmann::ordered_json& data) { return QString::fromStdString(data.dump()); }

nlohmann::ordered_json statusOf(const PlexHttpException& failure) {
  return failure.statusCode() ? nlohmann::ordered_json(*failure.statusCode()) : nlohmann::ordered_json(nullptr);
}

bool isConnectionFailure(PlexHttpFailureKind kind) {
  return kind == PlexHttpFailureKind::connectionTimeout || kind == PlexHttpFailureKind::receiveTimeout ||
         kind == PlexHttpFailureKind::sendTimeout || kind == PlexHttpFailureKind::connectionError;
}

}  // namespace

EndpointFailoverInterceptor::EndpointFailoverInterceptor(PlexHttpClient* httpClient, EndpointFailoverManager* manager,
                                                         SwitchCallback onSwitch)
    : httpClient_(httpClient), manager_(manager), onSwitch_(std::move(onSwitch)) {}

void EndpointFailoverInterceptor::onRequest(PlexHttpRequest& request) {
  request.extra.insert(QLatin1String(generationKey), manager_->failoverGeneration());
}

QCoro::Task<std::optional<PlexHttpResponse>> EndpointFailoverInterceptor::onError(const PlexHttpException& failure,
                                                                                  const PlexHttpRequest& request) {
  if (busy_) co_return std::nullopt;
  // Bad statuses, cancelled requests and everything else reach the caller as they came.
  if (!isConnectionFailure(failure.kind())) co_return std::nullopt;

  const QVariant stamp = request.extra.value(QLatin1String(generationKey));
  if (stamp.isValid() && stamp.toInt() != manager_->failoverGeneration()) {
    appLogger().d(QStringLiteral("Skipping failover for stale request (generation %1 != %2)")
                      .arg(stamp.toInt())
                      .arg(manager_->failoverGeneration()),
                  details({{"path", request.path.toStdString()}}));
    co_return std::nullopt;
  }

  const QString failed = manager_->current();
  QString next;
  if (!manager_->hasFallback()) {
    // The list wrapped around: go back to the first endpoint, so a client left on a dead
    // later address returns to the first one once it answers again.
    manager_->resetToFirst();
    if (!httpClient_ || manager_->current() == httpClient_->baseUrl()) co_return std::nullopt;
    appLogger().w(QStringLiteral("Endpoint request failed, evaluating failover"),
                  details({{"endpoint", failed.toStdString()},
                           {"type", plexHttpFailureKindName(failure.kind()).toStdString()},
                           {"statusCode", statusOf(failure)}}));
    next = manager_->current();
  } else {
    appLogger().w(QStringLiteral("Endpoint request failed, evaluating failover"),
                  details({{"endpoint", failed.toStdString()},
                           {"type", plexHttpFailureKindName(failure.kind()).toStdString()},
                           {"statusCode", statusOf(failure)}}));
    const std::optional<QString> moved = manager_->moveToNext();
    if (!moved) {
      appLogger().w(QStringLiteral("Endpoint failure but no fallback endpoints remain"),
                    details({{"failedEndpoint", failed.toStdString()}}));
      co_return std::nullopt;
    }
    next = *moved;
  }

  busy_ = true;
  std::optional<PlexHttpResponse> answer;
  std::optional<PlexHttpException> retryFailure;
  try {
    appLogger().i(QStringLiteral("Switching Plex endpoint after request failure"),
                  details({{"from", failed.toStdString()}, {"to", next.toStdString()}, {"path", request.path.toStdString()}}));
    co_await onSwitch_(next);
    answer = co_await retryRequest_(request);
    appLogger().i(QStringLiteral("Endpoint failover retry succeeded"), details({{"newEndpoint", next.toStdString()}}));
  } catch (const PlexHttpException& e) {
    retryFailure = e;
  } catch (...) {
    // Any other failure of the switch or the retry lets the first failure go on.
  }
  busy_ = false;

  if (answer) co_return answer;
  if (retryFailure) {
    appLogger().w(QStringLiteral("Endpoint failover retry failed"),
                  details({{"newEndpoint", next.toStdString()},
                           {"type", plexHttpFailureKindName(retryFailure->kind()).toStdString()},
                           {"statusCode", statusOf(*retryFailure)}}));
    throw *retryFailure;
  }
  co_return std::nullopt;
}

QCoro::Task<PlexHttpResponse> EndpointFailoverInterceptor::retryRequest_(PlexHttpRequest request) {
  // The same request again through the same client: its path is relative, so it goes to the
  // new base URL, and it is stamped with the new generation on the way.
  if (!httpClient_) throw PlexHttpException(PlexHttpFailureKind::cancel);
  co_return co_await httpClient_->send(std::move(request));
}
