/*
 * Sends requests to one media server and turns the answers into items stamped with that server's
 * id and name. Item details and children go to the network first: an answer the cache accepts is
 * stored and then decoded, while an HTTP failure falls back to the stored answer. Detail reads
 * also pass through a table of requests in flight, keyed by rating key. The current address is
 * held both in the configuration and in the HTTP client, and an endpoint switch changes the two
 * together before it tells the owner. The response cache must be initialized before a client is
 * constructed.
 */
#include "plex_client.h"

#include <QElapsedTimer>
#include <nlohmann/json.hpp>

#include "utils/app_info.h"
#include "models/record_read_error.h"
#include "services/endpoint_failover_interceptor.h"
#include "services/endpoint_failover_manager.h"
#include "services/plex_api_cache.h"
#include "services/plex_in_flight_requests.h"
#include "utils/log_redaction.h"
#include "utils/failure_text.h"
#include "utils/plex_url_extension.h"

namespace {

// Registers a server address and, when given, an access token with the log redaction, so
// neither appears in log entries.
void registerForRedaction(const QString& serverUrl, const QString& token) {
  // Empty values are skipped; callers pass an empty token when just an address is new.
  if (!serverUrl.isEmpty()) LogRedactionManager::registerServerUrl(serverUrl);
  if (!token.isEmpty()) LogRedactionManager::registerToken(token);
}

}  // namespace

// Detail requests in flight, one map per kind of request.
struct PlexClient::PendingRequests {
  // The two tables stay apart although both use the rating key: the result types differ, and the
  // second kind also asks for the on-deck episode, which a plain detail request would not bring.
  PlexInFlightRequests<std::optional<PlexMetadata>> metadataRequests;
  PlexInFlightRequests<PlexMetadataWithOnDeck> metadataOnDeckRequests;
};

// ---------------------------------------------------------------------------------------
// Configuration

PlexHeaderList PlexConfig::headers() const {
  // Built from the values held at the time of the call. The base address is not among them, so a
  // switch of endpoint leaves the list valid.
  return {
      {"X-Plex-Client-Identifier", clientIdentifier.toUtf8()},
      {"X-Plex-Product", product.toUtf8()},
      {"X-Plex-Version", version.toUtf8()},
      {"X-Plex-Platform", platform.toUtf8()},
      {"X-Plex-Client-Profile-Name", "Generic"},
      {"Accept", "application/json"},
      {"Accept-Charset", "utf-8"},
      {"X-Plex-Token", token.toUtf8()},
  };
}

PlexConfig PlexConfig::copyWith(const QString& newBaseUrl) const {
  // Everything but the address carries over, including token and client identifier, so the new
  // address is used with the same identity.
  PlexConfig copy = *this;
  copy.baseUrl = newBaseUrl;
  return copy;
}

QCoro::Task<PlexConfig> PlexConfig::create(QString baseUrl, QString clientIdentifier, QString token) {
  PlexConfig config;
  config.baseUrl = std::move(baseUrl);
  config.clientIdentifier = std::move(clientIdentifier);
  config.token = std::move(token);
  // Looked up here; product and platform keep the defaults of the struct.
  config.version = AppInfo::version();
  co_return config;
}

// ---------------------------------------------------------------------------------------
// Construction

PlexClient::PlexClient(PlexConfig config, EndpointChangedCallback onEndpointChanged, QStringList prioritizedEndpoints,
                       QString serverId, QString serverName, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      serverId_(std::move(serverId)),
      serverName_(std::move(serverName)),
      onEndpointChanged_(std::move(onEndpointChanged)) {
  // Every client answers from the response cache when its server cannot; refuses to exist
  // before the cache does (std::logic_error).
  (void)PlexApiCache::instance();
  pending_ = std::make_unique<PendingRequests>();
  // Without candidates there is no manager. Then no interceptor is installed below, and
  // updateEndpointPreferences returns without doing anything.
  if (!prioritizedEndpoints.isEmpty())
    failoverManager_ = std::make_unique<EndpointFailoverManager>(prioritizedEndpoints);

  // Done before the HTTP client exists, so no request of this client can be logged ahead of the
  // registration.
  registerForRedaction(config_.baseUrl, config_.token);
  // The failover candidates show up in the failover log lines before any switch to them.
  if (failoverManager_)
    for (const QString& endpoint : failoverManager_->endpoints()) registerForRedaction(endpoint, QString());

  httpClient_ = std::make_unique<PlexHttpClient>();
  httpClient_->setBaseUrl(config_.baseUrl);
  httpClient_->setDefaultHeaders(config_.headers());
  httpClient_->setConnectTimeout(connectTimeout);
  httpClient_->setReceiveTimeout(receiveTimeout);
  httpClient_->setContentType("application/json; charset=utf-8");

  if (failoverManager_) {
    // The interceptor borrows the HTTP client, the manager and this object, so it must not be used
    // after they are gone. Its callback leads into handleEndpointSwitch_, which means that a
    // failover in the middle of a request also updates the configuration and informs the owner.
    httpClient_->addInterceptor(std::make_shared<EndpointFailoverInterceptor>(
        httpClient_.get(), failoverManager_.get(),
        [this](const QString& newBaseUrl) { return handleEndpointSwitch_(newBaseUrl); }));
  }
}

PlexClient::~PlexClient() {
  // Requests still in flight fail as cancelled while the rest of the client is intact.
  httpClient_->close();
}

// ---------------------------------------------------------------------------------------
// Probes and health

QCoro::Task<ConnectionTestResult> PlexClient::testConnectionWithLatency(QString url, QString token,
                                                                        std::optional<QString> clientIdentifier,
                                                                        std::chrono::milliseconds timeout) {
  // Started before the probe is set up, so the latency covers connecting as well as the answer.
  QElapsedTimer stopwatch;
  stopwatch.start();
  // A client of its own: no default headers, no interceptor.
  auto probe = std::make_unique<PlexHttpClient>();
  probe->setBaseUrl(url);
  probe->setConnectTimeout(timeout);
  probe->setReceiveTimeout(timeout);
  probe->setContentType("application/json; charset=utf-8");

  PlexHttpRequest request;
  request.path = QStringLiteral("/");
  request.headers = {{"X-Plex-Token", token.toUtf8()}};
  // Without an identifier the probe names neither product nor device and sends just the token.
  if (clientIdentifier) {
    request.headers.append({"X-Plex-Client-Identifier", clientIdentifier->toUtf8()});
    request.headers.append({QByteArrayLiteral("X-Plex-Product"), QByteArrayLiteral("Orbel")});
    request.headers.append({QByteArrayLiteral("X-Plex-Device-Name"), QByteArrayLiteral("Orbel")});
  }

  bool success = false;
  try {
    const PlexHttpResponse response = co_await probe->send(std::move(request));
    // A 401 counts as success because the server was reached, even though it refused the token;
    // this tests the connection, not access. Other statuses, such as 404 or 500, count as failure.
    success = response.statusCode == 200 || response.statusCode == 401;
  } catch (...) {
    success = false;
  }
  // The time is filled in for a failed probe too, where it is the time until the failure. Look at
  // the success flag before comparing latencies.
  co_return ConnectionTestResult{success, int(stopwatch.elapsed())};
}

QCoro::Task<ConnectionTestResult> PlexClient::testConnectionWithAverageLatency(QString url, QString token,
                                                                               std::optional<QString> clientIdentifier) {
  constexpr std::chrono::milliseconds attemptTimeout{5000};
  const ConnectionTestResult first = co_await testConnectionWithLatency(url, token, clientIdentifier, attemptTimeout);
  // A failed first probe ends the test, so an unreachable address costs one attempt, not two.
  if (!first.success) co_return first;
  const ConnectionTestResult second = co_await testConnectionWithLatency(url, token, clientIdentifier, attemptTimeout);
  if (!second.success) co_return second;
  // The probes ran one after the other, so they did not slow each other down. The division drops
  // the fraction: 41 and 44 ms give 42.
  co_return ConnectionTestResult{true, (first.latency + second.latency) / 2};
}

QCoro::Task<bool> PlexClient::isHealthy() {
  PlexHttpRequest request;
  request.path = QStringLiteral("/identity");
  // Applies to this request alone; the client's general receive limit stays as it is.
  request.receiveTimeout = std::chrono::milliseconds(5000);
  try {
    // The status is not looked at: an answer that arrives without an exception means healthy.
    co_await httpClient_->send(std::move(request));
    co_return true;
  } catch (...) {
  }
  co_return false;
}

// ---------------------------------------------------------------------------------------
// Endpoints

QCoro::Task<> PlexClient::handleEndpointSwitch_(QString newBaseUrl) {
  // A switch to the address already in use stops here, so the owner is not told of a change that
  // did not happen.
  if (newBaseUrl == config_.baseUrl) co_return;
  // Registered before the log line below, so the entry already shows it masked.
  registerForRedaction(newBaseUrl, QString());
  appLogger().i(QStringLiteral("Applying Plex endpoint switch"), newBaseUrl);
  // The client and the configuration change with no suspension between them, so code that runs
  // during the callback below sees the new address in both. Thumbnail addresses are built from the
  // configuration and requests from the client; updating just one would split them.
  httpClient_->setBaseUrl(newBaseUrl);
  config_ = config_.copyWith(newBaseUrl);
  // Awaited last: if the callback raises, the switch itself has already been applied.
  if (onEndpointChanged_) co_await onEndpointChanged_(newBaseUrl);
}

QCoro::Task<> PlexClient::updateEndpointPreferences(QStringList endpoints) {
  // A client constructed without candidates has no manager, so it cannot gain failover here; an
  // empty list leaves the present order alone.
  if (!failoverManager_ || endpoints.isEmpty()) co_return;
  // The first entry becomes the current one, and the code below moves the client to it at once
  // instead of waiting for a failure.
  failoverManager_->reset(endpoints, endpoints.first());
  for (const QString& endpoint : failoverManager_->endpoints()) registerForRedaction(endpoint, QString());
  const QString first = failoverManager_->current();
  if (first != config_.baseUrl) co_await handleEndpointSwitch_(first);
}

// ---------------------------------------------------------------------------------------
// URLs

QString PlexClient::getThumbnailUrl(const QString& path) const {
  // Only paths on this server: anything else would send the token elsewhere.
  if (path.isEmpty() || !isServerPath(path)) return QString();
  return withPlexToken(config_.baseUrl + QLatin1Char('/') + path.mid(1), config_.token);
}

// ---------------------------------------------------------------------------------------
// Readers and wrappers

const nlohmann::json* PlexClient::getMediaContainer_(const PlexHttpResponse& response) {
  // The returned pointer leads into the response, which must outlive it. A missing or null
  // container gives nullptr, which callers treat as an answer without content, whereas a container
  // of the wrong type raises.
  const nlohmann::json& body = response.data();
  if (!body.is_object()) return nullptr;
  const auto it = body.find("MediaContainer");
  if (it == body.end() || it->is_null()) return nullptr;
  if (!it->is_object()) throw PlexResponseError("MediaContainer is not an object");
  return &*it;
}

const nlohmann::json* PlexClient::getFirstMetadataJson_(const PlexHttpResponse& response) {
  const nlohmann::json* container = getMediaContainer_(response);
  if (!container) return nullptr;
  const auto it = container->find("Metadata");
  // No list, a value that is not a list and an empty list all mean "no item" here. This is more
  // lenient than containerEntries_, which raises when the value is not a list.
  if (it == container->end() || !it->is_array() || it->empty()) return nullptr;
  const nlohmann::json& first = it->front();
  if (!first.is_object()) throw PlexResponseError("Metadata entry is not an object");
  return &first;
}

QList<const nlohmann::json*> PlexClient::containerEntries_(const PlexHttpResponse& response, const char* key) {
  QList<const nlohmann::json*> entries;
  const nlohmann::json* container = getMediaContainer_(response);
  if (!container) return entries;
  const auto it = container->find(key);
  // A missing or null list reads as empty.
  if (it == container->end() || it->is_null()) return entries;
  if (!it->is_array()) throw PlexResponseError(std::string(key) + " is not a list");
  entries.reserve(qsizetype(it->size()));
  // The pointers lead into the response and are valid as long as it is. The entries' own types are
  // not checked here, so whoever decodes them must do that.
  for (const nlohmann::json& entry : *it) entries.append(&entry);
  return entries;
}

QCoro::Task<bool> PlexClient::wrapBoolApiCall_(QCoro::Task<PlexHttpResponse> request, QString message,
                                               SuccessRule rule) {
  try {
    // Awaited inside the try block so that a failure of the request ends as a log entry and false,
    // not as an exception to the caller.
    const PlexHttpResponse response = co_await request;
    // The rules differ for answers such as 204, which fails under status200 and passes under the
    // range test below.
    if (rule == SuccessRule::status200) co_return response.statusCode == 200;
    co_return response.statusCode >= 200 && response.statusCode < 300;
  } catch (const std::exception& e) {
    appLogger().e(message, QString::fromUtf8(e.what()));
  } catch (...) {
    appLogger().e(message, QStringLiteral("unknown failure"));
  }
  // A refused request and a failed one both give false; the log entry is written just for the one
  // that raised.
  co_return false;
}

void PlexClient::requireSuccess_(const PlexHttpResponse& response) { requireSuccessStatus(response); }

// ---------------------------------------------------------------------------------------
// Stamping and lists

PlexMetadata PlexClient::tagMetadata_(PlexMetadata item) const {
  // Live and cached items both pass through here, so an item read offline carries the same server
  // id and name as one read online.
  return std::move(item).withServer(serverId_, serverName_);
}

PlexMetadata PlexClient::createTaggedMetadata_(const nlohmann::json& entry) const {
  return tagMetadata_(PlexMetadata::fromJson(entry));
}

PlexMetadata PlexClient::createTaggedMetadataWithImages_(const nlohmann::json& entry) const {
  // Used for the main item of a detail answer; children and the on-deck episode go through the
  // plain reader above.
  return tagMetadata_(PlexMetadata::readWithImages(entry));
}

QList<PlexMetadata> PlexClient::extractMetadataList_(const PlexHttpResponse& response) const {
  return readContainerList_<PlexMetadata>(response, "Metadata",
                                         [this](const nlohmann::json& entry) { return createTaggedMetadata_(entry); });
}

// ---------------------------------------------------------------------------------------
// Requests

QString PlexClient::itemRequestPath_(const QString& ratingKey) {
  return QStringLiteral("/library/metadata/") + encodePathSegment(ratingKey);
}

QString PlexClient::itemCachePath_(const QString& ratingKey) {
  // The key stays unencoded, unlike in the request path, because the cache looks items up under
  // "/library/metadata/<ratingKey>". Changing this form would leave rows already stored out of
  // reach.
  return QStringLiteral("/library/metadata/") + ratingKey;
}

PlexHttpRequest PlexClient::request_(QByteArray method, QString path, PlexQueryList query) {
  PlexHttpRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(query);
  return request;
}

QCoro::Task<PlexHttpResponse> PlexClient::send_(PlexHttpRequest request) {
  auto sending = httpClient_->send(std::move(request));
  // The status is left to the caller, while sendChange_ below raises when it is not a success.
  co_return co_await sending;
}

QCoro::Task<> PlexClient::sendChange_(PlexHttpRequest request) {
  auto sending = httpClient_->send(std::move(request));
  const PlexHttpResponse response = co_await sending;
  requireSuccess_(response);
}

// ---------------------------------------------------------------------------------------
// Cache fallback

QCoro::Task<> PlexClient::fetchWithCacheFallbackCore_(QString path, PlexHttpRequest request,
                                                      std::function<void(const nlohmann::json&)> cacheReader,
                                                      std::function<void(const PlexHttpResponse&)> liveReader) {
  // The client may be dropped while the cache works on another thread.
  QPointer<PlexClient> self(this);
  // Copied because the member may be gone by the time the cache is read further down.
  const QString serverId = serverId_;
  // Kept for use after the try block, since C++ does not allow co_await inside a handler and the
  // cache read must be awaited.
  std::optional<PlexHttpException> requestFailure;
  // A flag instead of a throw on the spot: a PlexHttpException raised inside the try block would
  // be caught below and mistaken for a network failure that the cache could answer.
  bool dropped = false;
  try {
    auto sending = httpClient_->send(std::move(request));
    const PlexHttpResponse response = co_await sending;
    const nlohmann::json& body = response.data();
    // An answer without a body skips the cache and goes straight to the live reader.
    if (!body.is_null()) {
      // Raised before the store, so an answer of the wrong shape never reaches the cache.
      if (!body.is_object()) throw PlexResponseError("The answer is not a JSON object");
      // Only successful answers replace what is stored (the cache refuses the others).
      auto storing = PlexApiCache::instance().putResponse(serverId, path, response.statusCode, body);
      co_await storing;
    }
    // The readers capture the client, so they must not run once it has been destroyed during the
    // wait.
    if (!self) {
      dropped = true;
    } else {
      // Runs inside the try block, so a decoding failure is logged and raised again below. It does
      // not lead to the cache, which would hide a faulty answer behind an older one.
      liveReader(response);
      co_return;
    }
  } catch (const PlexHttpException& e) {
    // The one path that leads to the cache; the other handlers raise again.
    requestFailure = e;
  } catch (const PlexFormatException& e) {
    appLogger().e(QStringLiteral("JSON parsing failed for ") + path, failureText(e));
    throw;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Unexpected error for ") + path, failureText(e));
    throw;
  }
  // Reported as a cancelled request, since the client went away while the answer was being stored.
  if (dropped) throw PlexHttpException(PlexHttpFailureKind::cancel);

  appLogger().w(QStringLiteral("Network request failed for ") + path + QStringLiteral(", trying cache"),
                failureText(*requestFailure));
  auto reading = PlexApiCache::instance().get(serverId, path);
  const std::optional<nlohmann::json> cached = co_await reading;
  // With nothing stored, the caller gets the original network failure rather than a cache miss.
  // The client is checked again because the cache read was another suspension in which it may have
  // been destroyed.
  if (!cached || !self) throw *requestFailure;
  cacheReader(*cached);
}

// ---------------------------------------------------------------------------------------
// Item details and children

QCoro::Task<std::optional<PlexMetadata>> PlexClient::getMetadataWithImages(QString ratingKey) {
  // The lambda holds its own copy of the key and does the actual fetch; the future is what this
  // call awaits.
  QFuture<std::optional<PlexMetadata>> pending = pending_->metadataRequests.run(
      ratingKey, [this, ratingKey]() { return fetchMetadataWithImages_(ratingKey); });
  co_return co_await pending;
}

QCoro::Task<PlexMetadataWithOnDeck> PlexClient::getMetadataWithImagesAndOnDeck(QString ratingKey) {
  QFuture<PlexMetadataWithOnDeck> pending = pending_->metadataOnDeckRequests.run(
      ratingKey, [this, ratingKey]() { return fetchMetadataWithImagesAndOnDeck_(ratingKey); });
  co_return co_await pending;
}

QCoro::Task<std::optional<PlexMetadata>> PlexClient::fetchMetadataWithImages_(QString ratingKey) {
  // The cache key leaves out the query, so both detail requests write the same row and the later
  // answer replaces the earlier. Each must therefore ask for chapters, markers and guids, or an
  // answer without them would take them away from offline use.
  PlexHttpRequest request = request_("GET", itemRequestPath_(ratingKey),
                                     {{"includeChapters", "1"}, {"includeMarkers", "1"}, {"includeGuids", "1"}});
  auto fetch = fetchWithCacheFallback_<std::optional<PlexMetadata>>(
      itemCachePath_(ratingKey), std::move(request),
      [this](const nlohmann::json& cached) -> std::optional<PlexMetadata> {
        const nlohmann::json* first = PlexCacheParser::extractFirstMetadata(&cached);
        // An answer without an item is a valid result of nothing, not a failure.
        if (!first) return std::nullopt;
        return createTaggedMetadataWithImages_(*first);
      },
      [this](const PlexHttpResponse& live) -> std::optional<PlexMetadata> {
        const nlohmann::json* first = getFirstMetadataJson_(live);
        if (!first) return std::nullopt;
        return createTaggedMetadataWithImages_(*first);
      });
  co_return co_await fetch;
}

QCoro::Task<PlexMetadataWithOnDeck> PlexClient::fetchMetadataWithImagesAndOnDeck_(QString ratingKey) {
  PlexHttpRequest request = request_("GET", itemRequestPath_(ratingKey),
                                     {{"includeChapters", "1"},
                                      {"includeMarkers", "1"},
                                      {"includeOnDeck", "1"},
                                      {"includeGuids", "1"}});
  auto fetch = fetchWithCacheFallback_<PlexMetadataWithOnDeck>(
      itemCachePath_(ratingKey), std::move(request),
      [this](const nlohmann::json& cached) {
        PlexMetadataWithOnDeck out;
        // The on-deck episode stays empty when the answer comes from the cache. The row may have
        // been written by the plain detail request, which does not ask for it, and a stored one
        // could be out of date.
        if (const nlohmann::json* first = PlexCacheParser::extractFirstMetadata(&cached))
          out.metadata = createTaggedMetadataWithImages_(*first);
        return out;
      },
      [this](const PlexHttpResponse& live) {
        PlexMetadataWithOnDeck out;
        const nlohmann::json* first = getFirstMetadataJson_(live);
        if (!first) return out;
        out.metadata = createTaggedMetadataWithImages_(*first);
        const auto onDeck = first->find("OnDeck");
        // A missing on-deck part is normal and leaves the episode unset, while the item itself is
        // still returned.
        if (onDeck != first->end() && onDeck->is_object()) {
          const auto episode = onDeck->find("Metadata");
          // Here "Metadata" is decoded as a single entry, not as a list like the one in the
          // container.
          if (episode != onDeck->end() && !episode->is_null()) out.onDeckEpisode = createTaggedMetadata_(*episode);
        }
        return out;
      });
  co_return co_await fetch;
}

QCoro::Task<QList<PlexMetadata>> PlexClient::getChildren(QString ratingKey) {
  PlexHttpRequest request = request_("GET", itemRequestPath_(ratingKey) + QStringLiteral("/children"));
  // Children have a row of their own beside the item's: key "42" is stored under
  // "/library/metadata/42/children". Storing them under the item's path would overwrite its
  // details.
  auto fetch = fetchWithCacheFallback_<QList<PlexMetadata>>(
      itemCachePath_(ratingKey) + QStringLiteral("/children"), std::move(request),
      [this](const nlohmann::json& cached) {
        const nlohmann::json* list = PlexCacheParser::extractMetadataList(&cached);
        // A stored answer without a list means no children, just as in the live reader, so callers
        // get an empty list and not a failure.
        if (!list) return QList<PlexMetadata>();
        return readListEntries<PlexMetadata>(
            *list, "Metadata", [this](const nlohmann::json& entry) { return createTaggedMetadata_(entry); });
      },
      [this](const PlexHttpResponse& live) { return extractMetadataList_(live); });
  co_return co_await fetch;
}
