/*
 * Each query builds a GET-style path and sends it through one HTTP client that is created on first
 * use and then shared. A status outside 200-299 is turned into an exception, so it meets transport
 * and parsing failures in the same catch block. That block stores the exception, and the code
 * after it logs the failure and gives the empty answer. A reply of an unexpected shape mostly ends
 * in the empty answer without a log line.
 */
#include "services/tmdb_service.h"

#include <nlohmann/json.hpp>

#include "services/plex_http_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/plex_url_extension.h"

TmdbService& TmdbService::instance() {
  static TmdbService service;
  return service;
}

// Trailing slashes are cut because the request paths and the image path start with their own: a
// base ending in "//" loses both. An empty base leaves the loops at once.
TmdbService::TmdbService(QString apiKey, TmdbEndpoints endpoints)
    : apiKey_(std::move(apiKey)), endpoints_(std::move(endpoints)) {
  while (endpoints_.apiBaseUrl.endsWith(QLatin1Char('/'))) endpoints_.apiBaseUrl.chop(1);
  while (endpoints_.imageBaseUrl.endsWith(QLatin1Char('/'))) endpoints_.imageBaseUrl.chop(1);
}

TmdbService::~TmdbService() = default;

// The values are stored for a client that is yet to be built and also passed to one that exists,
// so the call works before and after the first request.
void TmdbService::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
  connectTimeout_ = connect;
  receiveTimeout_ = receive;
  if (client_) {
    client_->setConnectTimeout(connect);
    client_->setReceiveTimeout(receive);
  }
}

// Base address, headers and time-outs are set once, at creation. Later calls return the same
// object, which this service owns.
PlexHttpClient& TmdbService::client() {
  if (!client_) {
    client_ = std::make_unique<PlexHttpClient>();
    client_->setBaseUrl(endpoints_.apiBaseUrl);
    client_->setDefaultHeaders({{"Accept", "application/json"}});
    client_->setConnectTimeout(connectTimeout_);
    client_->setReceiveTimeout(receiveTimeout_);
  }
  return *client_;
}

QCoro::Task<QStringList> TmdbService::getTrending(QString mediaType, int page) {
  if (!hasApiKey()) co_return QStringList();
  std::exception_ptr failure;
  try {
    PlexHttpRequest request;
    request.path = QStringLiteral("/3/trending/") + encodePathSegment(mediaType) + QStringLiteral("/week");
    request.query = {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("api_key"), apiKey_}};
    auto sending = client().send(std::move(request));
    const PlexHttpResponse response = co_await sending;
    if (response.statusCode < 200 || response.statusCode >= 300)
      throw PlexHttpException(PlexHttpFailureKind::badResponse, response.statusCode);
    const nlohmann::json& body = response.data();
    QStringList ids;
    if (!body.is_object()) co_return ids;
    const auto results = body.find("results");
    if (results == body.end() || !results->is_array()) co_return ids;
    for (const nlohmann::json& result : *results) {
      // One entry that is not an object discards the whole page, including ids already gathered;
      // an entry without an id is merely skipped.
      if (!result.is_object()) throw std::runtime_error("A trending result is not an object");
      const auto id = result.find("id");
      if (id == result.end() || id->is_null()) continue;
      // A text id is taken without its JSON quotes, which dump() would keep; a numeric id such as
      // 550 becomes "550" through dump().
      ids.append(id->is_string() ? QString::fromStdString(id->get<std::string>())
                                 : QString::fromStdString(id->dump()));
    }
    co_return ids;
  } catch (...) {
    failure = std::current_exception();
  }
  appLogger().d(QStringLiteral("TMDB trending fetch failed for %1 page %2: %3")
                    .arg(mediaType)
                    .arg(page)
                    .arg(failureText(failure)));
  co_return QStringList();
}

QCoro::Task<std::optional<QString>> TmdbService::getBackdropUrl(QString tmdbId, QString mediaType, QString size) {
  if (!hasApiKey()) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    PlexHttpRequest request;
    request.path = (mediaType == QLatin1String("tv") ? QStringLiteral("/3/tv/") : QStringLiteral("/3/movie/")) +
                   encodePathSegment(tmdbId) + QStringLiteral("/images");
    request.query = {{QStringLiteral("api_key"), apiKey_}};
    auto sending = client().send(std::move(request));
    const PlexHttpResponse response = co_await sending;
    if (response.statusCode < 200 || response.statusCode >= 300)
      throw PlexHttpException(PlexHttpFailureKind::badResponse, response.statusCode);
    const nlohmann::json& body = response.data();
    if (!body.is_object()) co_return std::nullopt;
    const auto backdrops = body.find("backdrops");
    if (backdrops == body.end() || !backdrops->is_array() || backdrops->empty()) co_return std::nullopt;
    const nlohmann::json& first = backdrops->front();
    if (!first.is_object()) co_return std::nullopt;
    const auto path = first.find("file_path");
    if (path == first.end() || !path->is_string()) co_return std::nullopt;
    // The path is appended as it comes, so its own leading slash must part it from the size:
    // "w1280" and "/abc.jpg" end up as "/t/p/w1280/abc.jpg" behind the image base.
    co_return endpoints_.imageBaseUrl + QStringLiteral("/t/p/") + size + QString::fromStdString(path->get<std::string>());
  } catch (...) {
    failure = std::current_exception();
  }
  appLogger().d(QStringLiteral("TMDB backdrop fetch failed for ID %1: %2").arg(tmdbId, failureText(failure)));
  co_return std::nullopt;
}
