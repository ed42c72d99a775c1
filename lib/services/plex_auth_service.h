#pragma once
// Client of the Plex account service: PIN sign-in, the signed-in user, the account's
// playback profile and home users, the account's media servers, and home-user switching.
// Every request names the product and the installation's client identifier.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "models/plex_server.h"

class Clock;
class PlexHttpClient;
class StorageService;
struct PlexHome;
struct PlexUserProfile;
struct UserSwitchResponse;

// The three fixed addresses of the account service. Tests point them at a loopback fake.
struct PlexAuthEndpoints {
  QString accountApiBase = QStringLiteral("https://plex.tv/api/v2");
  QString clientsApiBase = QStringLiteral("https://clients.plex.tv/api/v2");
  QString signInPageUrl = QStringLiteral("https://app.plex.tv/auth");

  // The addresses every service made without explicit ones uses; tests point them at a fake.
  static PlexAuthEndpoints defaults();
  static void setDefaults(PlexAuthEndpoints endpoints);
};

// The resources answer held server entries and none of them could be read.
class ServerParsingException : public std::runtime_error {
 public:
  explicit ServerParsingException(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  QString message() const { return message_; }

 private:
  QString message_;
};

class PlexAuthService {
 public:
  // Without these limits a silent account service would hold up start-up and sign-in.
  static constexpr std::chrono::milliseconds connectTimeout{10000};
  static constexpr std::chrono::milliseconds receiveTimeout{30000};
  static constexpr std::chrono::milliseconds pinPollLimit{120000};
  static constexpr std::chrono::milliseconds pinPollInterval{1000};

  PlexAuthService(QString clientIdentifier, PlexAuthEndpoints endpoints = PlexAuthEndpoints::defaults());
  ~PlexAuthService();

  // A service with the stored client identifier; a new UUID v4 is made and stored when
  // none is stored. `storage` null means the process-wide store.
  static QCoro::Task<std::unique_ptr<PlexAuthService>> create(
      PlexAuthEndpoints endpoints = PlexAuthEndpoints::defaults(), StorageService* storage = nullptr);

  const QString& clientIdentifier() const { return clientIdentifier_; }
  const PlexAuthEndpoints& endpoints() const { return endpoints_; }

  // The operations below raise PlexHttpException on a transport failure or an answer outside
  // 200-299 (carrying the answer when there was one), and PlexResponseError when the answer
  // has the wrong JSON shape.

  // A new sign-in PIN: the answer's object ("id", "code", ...).
  QCoro::Task<nlohmann::json> createPin();
  // The web sign-in address for a PIN code; its parameters travel in the fragment.
  QString getAuthUrl(const QString& code) const;
  // The account token once the PIN is claimed; none otherwise, and on every failure.
  QCoro::Task<std::optional<QString>> checkPin(qint64 pinId);
  // Checks the PIN once a second until it is claimed, `shouldCancel` answers true before a
  // check, or the poll limit has passed. Never raises.
  QCoro::Task<std::optional<QString>> pollPinUntilClaimed(qint64 pinId, std::function<bool()> shouldCancel);
  QCoro::Task<nlohmann::json> getUserInfo(QString authToken);
  QCoro::Task<PlexUserProfile> getUserProfile(QString authToken);
  QCoro::Task<PlexHome> getHomeUsers(QString authToken);
  // The account's servers in answer order. Entries that do not provide "server" are left
  // out, malformed ones dropped with a warning naming the field; when all server entries are malformed, raises
  // ServerParsingException.
  QCoro::Task<QList<PlexServer>> fetchServers(QString authToken);
  QCoro::Task<UserSwitchResponse> switchToUser(QString userUuid, QString authToken,
                                               std::optional<QString> pin = std::nullopt);

  // Tests shorten the PIN poll (counted on `clock`, a monotonic timer when none) and the
  // time-outs.
  void setPinPollTiming(std::chrono::milliseconds interval, std::chrono::milliseconds limit, Clock* clock = nullptr);
  void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);

 private:
  QCoro::Task<nlohmann::json> getJson(PlexHttpClient* client, QString path, std::optional<QString> authToken);

  QString clientIdentifier_;
  PlexAuthEndpoints endpoints_;
  std::unique_ptr<PlexHttpClient> accountApi_;
  std::unique_ptr<PlexHttpClient> clientsApi_;
  std::chrono::milliseconds pollInterval_ = pinPollInterval;
  std::chrono::milliseconds pollLimit_ = pinPollLimit;
  Clock* pollClock_ = nullptr;
};

// Percent-encodes a URI component: letters, digits and - _ . ! ~ * ' ( ) stay; every other
// byte of the UTF-8 form becomes %XX with upper-case hex digits.
QString encodeUriComponent(const QString& text);
