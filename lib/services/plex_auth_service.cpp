/*
 * Talks to two account APIs through two HTTP clients, one per origin, and turns their JSON answers
 * into records. The reads share one helper that adds the identifying headers, demands a 2xx status
 * and hands back the body; its callers then check the shape before they decode. Sign-in runs in
 * order: create a PIN, open the address built from its code, then poll the PIN by its id until a
 * token comes back. The clients hold just the origin, so each request puts the path prefix of the
 * configured base in front again.
 */
#include "services/plex_auth_service.h"

#include <QDeadlineTimer>
#include <QUrl>
#include <QUuid>
#include <nlohmann/json.hpp>


#include "models/list_entries.h"
#include "models/plex_home.h"
#include "models/plex_user_profile.h"
#include "models/user_switch_response.h"
#include "services/plex_client.h"
#include "services/plex_http_client.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/clock.h"

namespace {

constexpr char kProduct[] = "Orbel";

// The base address of an API and the path prefix under it ("https://host/api/v2" gives
// "https://host" and "/api/v2"), so requests go through the client's path rules.
std::pair<QString, QString> splitBase(const QString& base) {
  const QUrl url(base);
  QString prefix = url.path(QUrl::FullyEncoded);
  while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  QUrl origin = url;
  origin.setPath(QString());
  origin.setQuery(QString());
  origin.setFragment(QString());
  return {origin.toString(QUrl::FullyEncoded), prefix};
}

std::unique_ptr<PlexHttpClient> makeClient(const QString& origin) {
  auto client = std::make_unique<PlexHttpClient>();
  client->setBaseUrl(origin);
  client->setConnectTimeout(PlexAuthService::connectTimeout);
  client->setReceiveTimeout(PlexAuthService::receiveTimeout);
  return client;
}

// Returns the reference it was given, so the result must not outlive the body. `what` names the
// answer in the failure text, for example "PIN answer is not a JSON object".
const nlohmann::json& requireObject(const nlohmann::json& body, const char* what) {
  if (!body.is_object()) throw PlexResponseError(std::string(what) + " answer is not a JSON object");
  return body;
}

// Keys are encoded as well as values and the order is kept. An "&" or "=" inside a value therefore
// cannot split a pair, and "context[device]" becomes "context%5Bdevice%5D".
QString percentEncodedPairs(const QList<QPair<QString, QString>>& pairs) {
  QStringList out;
  out.reserve(pairs.size());
  for (const auto& [key, value] : pairs) out.append(encodeUriComponent(key) + u'=' + encodeUriComponent(value));
  return out.join(QLatin1Char('&'));
}

}  // namespace

namespace {
PlexAuthEndpoints& processEndpoints() {
  static PlexAuthEndpoints endpoints;
  return endpoints;
}
}  // namespace

PlexAuthEndpoints PlexAuthEndpoints::defaults() { return processEndpoints(); }

// Affects services made afterwards; one that already exists keeps the copy it took when it was
// constructed.
void PlexAuthEndpoints::setDefaults(PlexAuthEndpoints endpoints) { processEndpoints() = std::move(endpoints); }

QString encodeUriComponent(const QString& text) {
  // Qt leaves letters, digits and - . _ ~ alone by itself; the second argument adds the other
  // marks. "a b/é" becomes "a%20b%2F%C3%A9". The result is pure ASCII, so reading it as Latin-1
  // loses nothing.
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

PlexAuthService::PlexAuthService(QString clientIdentifier, PlexAuthEndpoints endpoints)
    : clientIdentifier_(std::move(clientIdentifier)), endpoints_(std::move(endpoints)) {
  // Reads the member, not the parameter, which has been moved from by now.
  accountApi_ = makeClient(splitBase(endpoints_.accountApiBase).first);
  clientsApi_ = makeClient(splitBase(endpoints_.clientsApiBase).first);
}

// Defined here because the header just declares PlexHttpClient, and destroying the unique_ptr
// members needs the complete type.
PlexAuthService::~PlexAuthService() = default;

QCoro::Task<std::unique_ptr<PlexAuthService>> PlexAuthService::create(PlexAuthEndpoints endpoints,
                                                                      StorageService* storage) {
  if (!storage) storage = co_await StorageService::getInstance();
  std::optional<QString> identifier = storage->getClientIdentifier();
  // An empty stored identifier counts as none, so the service is not created with a blank one.
  if (!identifier || identifier->isEmpty()) {
    identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Saved before the service is handed out, so a later create finds the same identifier and the
    // account service sees one installation. If saving raises, no service is made.
    co_await storage->saveClientIdentifier(*identifier);
  }
  co_return std::make_unique<PlexAuthService>(*identifier, std::move(endpoints));
}

void PlexAuthService::setPinPollTiming(std::chrono::milliseconds interval, std::chrono::milliseconds limit,
                                       Clock* clock) {
  pollInterval_ = interval;
  pollLimit_ = limit;
  // Not owned: the clock must outlive each poll that uses it.
  pollClock_ = clock;
}

void PlexAuthService::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
  for (PlexHttpClient* client : {accountApi_.get(), clientsApi_.get()}) {
    client->setConnectTimeout(connect);
    client->setReceiveTimeout(receive);
  }
}

QCoro::Task<nlohmann::json> PlexAuthService::getJson(PlexHttpClient* client, QString path,
                                                     std::optional<QString> authToken) {
  PlexHttpRequest request;
  request.path = path;
  request.headers = {{"Accept", "application/json"},
                     {"X-Plex-Product", kProduct},
                     {"X-Plex-Client-Identifier", clientIdentifier_.toUtf8()}};
  // The PIN check passes no token, since it runs before the user has one; it is identified by the
  // client identifier header alone.
  if (authToken) request.headers.append({"X-Plex-Token", authToken->toUtf8()});
  auto sending = client->send(std::move(request));
  const PlexHttpResponse response = co_await sending;
  // Checked before the body is handed on, so callers have just the shape of a successful answer to
  // judge.
  requireSuccessStatus(response);
  co_return response.data();
}

QCoro::Task<nlohmann::json> PlexAuthService::createPin() {
  PlexHttpRequest request;
  request.method = "POST";
  request.path = splitBase(endpoints_.accountApiBase).second + QStringLiteral("/pins?strong=true");
  request.headers = {{"Accept", "application/json"},
                     {"X-Plex-Product", kProduct},
                     {"X-Plex-Client-Identifier", clientIdentifier_.toUtf8()}};
  auto sending = accountApi_->send(std::move(request));
  const PlexHttpResponse response = co_await sending;
  requireSuccessStatus(response);
  co_return requireObject(response.data(), "PIN");
}

QString PlexAuthService::getAuthUrl(const QString& code) const {
  // For identifier "x1" and code "AB12" the sign-in page is followed by "#?clientID=x1&code=AB12&"
  // and the encoded product pair.
  return endpoints_.signInPageUrl + QStringLiteral("#?") +
         percentEncodedPairs({{QStringLiteral("clientID"), clientIdentifier_},
                              {QStringLiteral("code"), code},
                              {QStringLiteral("context[device][product]"), QString::fromLatin1(kProduct)}});
}

QCoro::Task<std::optional<QString>> PlexAuthService::checkPin(qint64 pinId) {
  // A failed check looks the same as an unclaimed PIN, so pollPinUntilClaimed carries on with its
  // next round after a passing network fault.
  try {
    auto fetching = getJson(accountApi_.get(),
                            splitBase(endpoints_.accountApiBase).second + QStringLiteral("/pins/") + QString::number(pinId),
                            std::nullopt);
    const nlohmann::json body = co_await fetching;
    if (!body.is_object()) co_return std::nullopt;
    const auto token = body.find("authToken");
    // A token that is absent or null means the PIN is not claimed yet.
    if (token == body.end() || !token->is_string()) co_return std::nullopt;
    co_return QString::fromStdString(token->get<std::string>());
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PlexAuthService::pollPinUntilClaimed(qint64 pinId,
                                                                         std::function<bool()> shouldCancel) {
  // A monotonic deadline: a change of the wall clock neither ends nor stretches the poll.
  const QDeadlineTimer deadline(pollLimit_);
  // Copied once, so setPinPollTiming cannot change the time source of a poll that is under way.
  Clock* clock = pollClock_;
  const qint64 startedMs = clock ? clock->nowMs() : 0;
  // Reaching the limit counts as expired: with a limit of 120000 ms and a start at 5000, the poll
  // ends once the clock reads 125000. A limit of zero ends it before the first check.
  const auto expired = [&] { return clock ? clock->nowMs() - startedMs >= pollLimit_.count() : deadline.hasExpired(); };
  // The limit is tested between rounds, so a check or pause that has begun runs to its end and the
  // poll may finish somewhat late.
  while (!expired()) {
    // An empty function means the poll cannot be cancelled. A cancel during a check or pause takes
    // effect at the start of the next round, and a token found by that check is still returned.
    if (shouldCancel && shouldCancel()) co_return std::nullopt;
    auto checking = checkPin(pinId);
    const std::optional<QString> token = co_await checking;
    if (token) co_return token;
    // The pause: an event nobody sets, waited for one interval.
    AsyncEvent never;
    // The pause gets the same clock as the limit, so one test clock can drive both. The event
    // lives in this round's scope and outlasts the wait.
    auto pause = never.wait(pollInterval_, clock);
    co_await pause;
  }
  co_return std::nullopt;
}

QCoro::Task<nlohmann::json> PlexAuthService::getUserInfo(QString authToken) {
  auto fetching = getJson(accountApi_.get(), splitBase(endpoints_.accountApiBase).second + QStringLiteral("/user"),
                          authToken);
  const nlohmann::json body = co_await fetching;
  co_return requireObject(body, "User");
}

QCoro::Task<PlexUserProfile> PlexAuthService::getUserProfile(QString authToken) {
  // The same "/user" suffix as getUserInfo, but on the other API, and decoded into a record
  // instead of returned as raw JSON.
  auto fetching = getJson(clientsApi_.get(), splitBase(endpoints_.clientsApiBase).second + QStringLiteral("/user"),
                          authToken);
  const nlohmann::json body = co_await fetching;
  // Checked first, so a wrong top-level shape raises PlexResponseError instead of whatever the
  // decoder would make of it.
  requireObject(body, "Profile");
  co_return PlexUserProfile::fromJson(body);
}

QCoro::Task<PlexHome> PlexAuthService::getHomeUsers(QString authToken) {
  auto fetching = getJson(clientsApi_.get(),
                          splitBase(endpoints_.clientsApiBase).second + QStringLiteral("/home/users"), authToken);
  const nlohmann::json body = co_await fetching;
  requireObject(body, "Home");
  co_return PlexHome::fromJson(body);
}

QCoro::Task<QList<PlexServer>> PlexAuthService::fetchServers(QString authToken) {
  auto fetching = getJson(clientsApi_.get(),
                          splitBase(endpoints_.clientsApiBase).second +
                              QStringLiteral("/resources?includeHttps=1&includeRelay=1&includeIPv6=1"),
                          authToken);
  const nlohmann::json body = co_await fetching;
  // Unlike the other answers here, this one is a bare list at the top level.
  if (!body.is_array()) throw PlexResponseError("Resources answer is not a JSON list");

  QList<PlexServer> servers;
  int malformed = 0;
  for (const nlohmann::json& entry : body) {
    if (entry.is_object()) {
      const auto provides = entry.find("provides");
      // The whole text is compared, so "server" passes while "client,server" or a missing value is
      // left out. Entries skipped here do not count as malformed.
      if (provides == entry.end() || !provides->is_string() || provides->get_ref<const std::string&>() != "server")
        continue;
    }
    // Anything else that is not an object cannot say what it provides: it counts as malformed.
    try {
      servers.append(PlexServer::fromJson(entry));
    } catch (const ServerEntryError& failure) {
      ++malformed;
      appLogger().w(QStringLiteral("Skipped an unreadable server entry: \"%1\": %2")
                        .arg(QString::fromLatin1(failure.field()), QString::fromUtf8(failure.what())));
    } catch (const RecordReadError& failure) {
      ++malformed;
      warnUnreadableEntry("server", failure);
    } catch (const std::exception& failure) {
      // Counting and moving on keeps one bad entry from costing the readable ones after it.
      ++malformed;
      appLogger().w(QStringLiteral("Skipped an unreadable server entry: ") + QString::fromUtf8(failure.what()));
    }
  }
  // Two bad entries beside a readable one give a list of one. Two bad entries beside a player
  // raise the exception with the count 2. An empty answer, or one with players alone, gives an
  // empty list.
  if (servers.isEmpty() && malformed > 0) {
    throw ServerParsingException(QStringLiteral("No valid servers found. All %1 server(s) have malformed data.")
                                     .arg(malformed));
  }
  co_return servers;
}

QCoro::Task<UserSwitchResponse> PlexAuthService::switchToUser(QString userUuid, QString authToken,
                                                              std::optional<QString> pin) {
  // This call sends its identity and token as query parameters, where getJson uses headers.
  QList<QPair<QString, QString>> query = {
      {QStringLiteral("includeSubscriptions"), QStringLiteral("1")},
      {QStringLiteral("includeProviders"), QStringLiteral("1")},
      {QStringLiteral("includeSettings"), QStringLiteral("1")},
      {QStringLiteral("includeSharedSettings"), QStringLiteral("1")},
      {QStringLiteral("X-Plex-Product"), QString::fromLatin1(kProduct)},
      {QStringLiteral("X-Plex-Version"), QStringLiteral("1.1.0")},
      {QStringLiteral("X-Plex-Client-Identifier"), clientIdentifier_},
      {QStringLiteral("X-Plex-Platform"), PlexConfig().platform},
      {QStringLiteral("X-Plex-Platform-Version"), QStringLiteral(QT_VERSION_STR)},
      {QStringLiteral("X-Plex-Token"), authToken},
      {QStringLiteral("X-Plex-Language"), QStringLiteral("en")},
  };
  // Left out entirely when there is no PIN, rather than sent empty.
  if (pin) query.append({QStringLiteral("pin"), *pin});

  PlexHttpRequest request;
  request.method = "POST";
  // The uuid comes from the account service; encoded, it stays one path segment.
  request.path = splitBase(endpoints_.clientsApiBase).second + QStringLiteral("/home/users/") +
                 encodeUriComponent(userUuid) + QStringLiteral("/switch?") + percentEncodedPairs(query);
  // The POST has no body, as its parameters are all in the query, and the header states that
  // length.
  request.headers = {{"Accept", "application/json"}, {"Content-Length", "0"}};
  auto sending = clientsApi_->send(std::move(request));
  const PlexHttpResponse response = co_await sending;
  requireSuccessStatus(response);
  // Called for its check alone; the next line decodes the same body.
  requireObject(response.data(), "Switch");
  co_return UserSwitchResponse::fromJson(response.data());
}
