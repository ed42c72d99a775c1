#pragma once
// Moves a server's client to its next address when a request fails because the address does
// not answer, and sends that request once more there.
#include <functional>

#include "services/plex_http_client.h"

class EndpointFailoverManager;

class EndpointFailoverInterceptor : public PlexHttpInterceptor {
 public:
  // Extra-data key of the generation a request was sent in.
  static constexpr const char* generationKey = "_failoverGeneration";

  using SwitchCallback = std::function<QCoro::Task<>(const QString& newBaseUrl)>;

  // The manager must live as long as the client.
  EndpointFailoverInterceptor(PlexHttpClient* httpClient, EndpointFailoverManager* manager, SwitchCallback onSwitch);

  void onRequest(PlexHttpRequest& request) override;
  QCoro::Task<std::optional<PlexHttpResponse>> onError(const PlexHttpException& failure,
                                                       const PlexHttpRequest& request) override;

  bool isBusy() const { return busy_; }

 private:
  QCoro::Task<PlexHttpResponse> retryRequest_(PlexHttpRequest request);

  QPointer<PlexHttpClient> httpClient_;
  EndpointFailoverManager* manager_;
  SwitchCallback onSwitch_;
  bool busy_ = false;
};
