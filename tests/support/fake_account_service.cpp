/*
 * Answers HTTP requests from in-memory state, standing in for the account service in sign-in
 * tests. Requests reach answer(), which applies a forced status first, then tries the routes by
 * method and path, and ends in a 404. Tests shape the replies beforehand through the setters, and
 * most of that state is only read while answering; creating and checking PINs changes it, so the
 * number of polls matters. The base URLs contain the listening port, so start() comes before they
 * are used.
 */
#include "fake_account_service.h"

#include <QUrlQuery>

namespace testing_support {

// The default home lists the kid as protected, but that is only data: switching to it gives 404
// until addSwitchableUser() registers the uuid.
FakeAccountService::FakeAccountService(QObject* parent) : QObject(parent) {
  user_ = {{"id", 1}, {"uuid", "admin-uuid"}, {"username", "alice"}, {"email", "alice@example.com"}};
  profile_ = {{"profile", {{"autoSelectAudio", true}, {"defaultAudioLanguage", "en"}}}};
  home_ = {{"id", 1},
           {"name", "Home"},
           {"users",
            {{{"id", 1}, {"uuid", "admin-uuid"}, {"title", "Alice"}, {"admin", true}},
             {{"id", 2}, {"uuid", "kid-uuid"}, {"title", "Kid"}, {"protected", true}}}}};
  http_.setFallback([this](const HttpRequest& request) { return answer(request); });
}

bool FakeAccountService::start() { return http_.start(); }

QString FakeAccountService::accountApiBase() const {
  return QStringLiteral("http://127.0.0.1:%1/api/v2").arg(http_.port());
}
QString FakeAccountService::clientsApiBase() const {
  return QStringLiteral("http://127.0.0.1:%1/clients/api/v2").arg(http_.port());
}
QString FakeAccountService::signInPageUrl() const { return QStringLiteral("http://127.0.0.1:%1/auth").arg(http_.port()); }

// Adding the same uuid again replaces its PIN and token.
void FakeAccountService::addSwitchableUser(const QString& uuid, const QString& pin, const QString& token) {
  switchUsers_.insert(uuid, {pin, token});
}

nlohmann::json FakeAccountService::serverResource(const QString& name, const QString& clientIdentifier,
                                                  const QString& accessToken, const nlohmann::json& connections) {
  return {{"name", name.toStdString()},
          {"product", "Plex Media Server"},
          {"provides", "server"},
          {"clientIdentifier", clientIdentifier.toStdString()},
          {"accessToken", accessToken.toStdString()},
          {"owned", true},
          {"presence", true},
          {"lastSeenAt", "2024-05-01T12:00:00Z"},
          {"connections", connections}};
}

nlohmann::json FakeAccountService::connection(const QString& protocol, const QString& address, int port,
                                              const QString& uri, bool local, bool relay) {
  return {{"protocol", protocol.toStdString()}, {"address", address.toStdString()}, {"port", port},
          {"uri", uri.toStdString()},           {"local", local},                   {"relay", relay},
          {"IPv6", false}};
}

// The header wins and the query is read only when the header is missing or empty, so a wrong
// header is not rescued by a right query. An empty token is refused even if the expected one is
// empty too.
bool FakeAccountService::authorised(const HttpRequest& request) const {
  QByteArray token = request.header("X-Plex-Token");
  if (token.isEmpty()) token = request.query().queryItemValue("X-Plex-Token", QUrl::FullyDecoded).toUtf8();
  return !token.isEmpty() && token == accountToken_.toUtf8();
}

HttpResponse FakeAccountService::answer(const HttpRequest& request) {
  // This comes before any route, so a PIN check answered with a forced status does not count
  // towards its claim.
  if (forcedStatus_) return HttpResponse::json({{"error", "forced"}}, forcedStatus_);
  const QString path = request.path();
  // "/api/v2/pins/1000" splits into api, v2, pins and 1000: four parts with the id at index 3.
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const nlohmann::json unauthorised = {{"errors", {{{"code", 1001}, {"message", "User could not be authenticated"}}}}};

  if (request.method == "POST" && path == QLatin1String("/api/v2/pins")) {
    const int id = nextPinId_++;
    // The claim settings are copied into the PIN, so changing them later leaves open PINs alone.
    // The first PIN has id 1000 and code "CODE1000".
    Pin pin{QStringLiteral("CODE%1").arg(id), 0, claimAfter_, claimToken_};
    pins_.insert(id, pin);
    return HttpResponse::json({{"id", id}, {"code", pin.code.toStdString()}, {"authToken", nullptr}}, 201);
  }
  if (request.method == "GET" && parts.size() == 4 && path.startsWith(QLatin1String("/api/v2/pins/"))) {
    // Text that is not a number becomes 0, which is never a PIN's id because they count up from
    // 1000, so it ends in the 404 below.
    const int id = parts[3].toInt();
    if (!pins_.contains(id)) return HttpResponse::json({{"errors", {{{"code", 1020}}}}}, 404);
    Pin& pin = pins_[id];
    ++pin.checks;
    // With claimAfter 3 the first two checks return a null authToken, and the third and later ones
    // return the token. The test for a value above 0 keeps 0 from counting as claimed at once.
    const bool claimed = pin.claimAfter > 0 && pin.checks >= pin.claimAfter;
    return HttpResponse::json({{"id", id},
                       {"code", pin.code.toStdString()},
                       {"authToken", claimed ? nlohmann::json(pin.token.toStdString()) : nlohmann::json(nullptr)}});
  }
  if (request.method == "GET" && path == QLatin1String("/api/v2/user")) {
    return authorised(request) ? HttpResponse::json(user_) : HttpResponse::json(unauthorised, 401);
  }
  if (request.method == "GET" && path == QLatin1String("/clients/api/v2/user")) {
    return authorised(request) ? HttpResponse::json(profile_) : HttpResponse::json(unauthorised, 401);
  }
  if (request.method == "GET" && path == QLatin1String("/clients/api/v2/home/users")) {
    return authorised(request) ? HttpResponse::json(home_) : HttpResponse::json(unauthorised, 401);
  }
  if (request.method == "GET" && path == QLatin1String("/clients/api/v2/resources")) {
    const QString token = QString::fromUtf8(request.header("X-Plex-Token"));
    // Tokens with their own list are served before the account check. So guest-token gets its
    // servers here but a 401 from the home users route. Only the header is consulted for this
    // lookup.
    if (resourcesByToken_.contains(token)) return HttpResponse::json(resourcesByToken_.value(token));
    return authorised(request) ? HttpResponse::json(resources_) : HttpResponse::json(unauthorised, 401);
  }
  // "/clients/api/v2/home/users/kid-uuid/switch" has seven parts, with the uuid at index 5 and the
  // action at index 6.
  if (request.method == "POST" && parts.size() == 7 && path.startsWith(QLatin1String("/clients/api/v2/home/users/")) &&
      parts[6] == QLatin1String("switch")) {
    // Only the account token may switch; a token handed out by an earlier switch gets 401 unless
    // setAccountToken() makes it the accepted one.
    if (!authorised(request)) return HttpResponse::json(unauthorised, 401);
    const QString uuid = parts[5];
    if (!switchUsers_.contains(uuid)) return HttpResponse::json({{"errors", {{{"code", 1002}}}}}, 404);
    const SwitchUser& user = switchUsers_[uuid];
    const QString pin = request.query().queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded);
    // PINs are compared as text, so "42" does not match "0042". A user stored with an empty PIN is
    // let through whatever was sent.
    if (!user.pin.isEmpty() && pin != user.pin)
      return HttpResponse::json({{"errors", {{{"code", 1041}, {"message", "Invalid PIN"}}}}}, 403);
    // Only uuid, protected and authToken depend on the user. The rest is fixed, so a switch to the
    // guest also answers with the title "Kid".
    return HttpResponse::json({{"id", 2},
                       {"uuid", uuid.toStdString()},
                       {"username", "kid"},
                       {"title", "Kid"},
                       {"email", ""},
                       {"friendlyName", nullptr},
                       {"locale", nullptr},
                       {"confirmed", true},
                       {"joinedAt", 1700000000},
                       {"emailOnlyAuth", false},
                       {"hasPassword", false},
                       {"protected", !user.pin.isEmpty()},
                       {"thumb", ""},
                       {"authToken", user.token.toStdString()},
                       {"mailingListActive", nullptr},
                       {"scrobbleTypes", ""},
                       {"country", ""},
                       {"restricted", false},
                       {"anonymous", nullptr},
                       {"home", true},
                       {"guest", false},
                       {"homeSize", 2},
                       {"homeAdmin", false},
                       {"maxHomeSize", 15},
                       {"profile", {{"autoSelectAudio", false}}},
                       {"twoFactorEnabled", false},
                       {"backupCodesCreated", false},
                       {"attributionPartner", nullptr}});
  }
  return HttpResponse::text("not found", 404);
}

}  // namespace testing_support
