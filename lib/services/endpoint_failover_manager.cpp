/*
 * Steps a cursor through a list of distinct endpoints. Each real move and each reset raises the
 * generation, so a number remembered earlier shows that the endpoint choice has since moved on.
 */
#include "endpoint_failover_manager.h"

#include <stdexcept>

#include "utils/app_logger.h"

EndpointFailoverManager::EndpointFailoverManager(const QStringList& endpoints) { setEndpoints_(endpoints); }

void EndpointFailoverManager::setEndpoints_(const QStringList& endpoints) {
  QStringList kept;
  for (const QString& endpoint : endpoints)
    if (!endpoint.isEmpty() && !kept.contains(endpoint)) kept.append(endpoint);
  // Thrown before either member is assigned, which is what leaves the old list in use.
  if (kept.isEmpty()) throw std::invalid_argument("At least one endpoint is required");
  endpoints_ = kept;
  cursor_ = qBound(0, cursor_, int(endpoints_.size()) - 1);
}

void EndpointFailoverManager::reset(const QStringList& endpoints, const QString& preferredUrl) {
  setEndpoints_(endpoints);
  cursor_ = qMax(0, int(endpoints_.indexOf(preferredUrl)));
  ++generation_;
}

std::optional<QString> EndpointFailoverManager::moveToNext() {
  if (!hasFallback()) return std::nullopt;
  ++cursor_;
  ++generation_;
  return current();
}

void EndpointFailoverManager::resetToFirst() {
  // Already on the first entry: the generation stays, so requests under way do not become stale.
  if (cursor_ == 0) return;
  cursor_ = 0;
  ++generation_;
  appLogger().d(QStringLiteral("Failover endpoint list reset to first candidate"));
}
