#pragma once
// The client of one Plex Media Server: its configuration and request headers, endpoint
// failover, connection probes, the health check, and the shared helpers every server
// operation uses (answer readers, list and boolean wrappers, in-flight de-duplication).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "services/plex_http_client.h"
#include "utils/app_logger.h"

class EndpointFailoverManager;

// Connection settings of one client; copied, never changed in place.
struct PlexConfig {
  QString baseUrl;
  QString token;
  QString clientIdentifier;
  QString product = QStringLiteral("Orbel");
  QString version;
  QString platform = QStringLiteral("Qt");

  // The headers of every request, in this order (also handed to the player with the stream).
  PlexHeaderList headers() const;
  PlexConfig copyWith(const QString& baseUrl) const;
  // A configuration with the application's version.
  static QCoro::Task<PlexConfig> create(QString baseUrl, QString clientIdentifier, QString token);
};

// Outcome of probing one server address.
struct ConnectionTestResult {
  bool success = false;
  int latency = 0;  // milliseconds
};

// A server answer whose JSON has a value of the wrong kind.
class PlexResponseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlexClient : public QObject {
  Q_OBJECT
 public:
  using EndpointChangedCallback = std::function<QCoro::Task<>(const QString& newBaseUrl)>;

  static constexpr std::chrono::milliseconds connectTimeout{10000};
  static constexpr std::chrono::milliseconds receiveTimeout{120000};

  // `prioritizedEndpoints` are the server's candidate base URLs for failover, best first;
  // empty means no failover. A non-empty list without usable entries raises
  // std::invalid_argument "At least one endpoint is required".
  PlexClient(PlexConfig config, EndpointChangedCallback onEndpointChanged, QStringList prioritizedEndpoints,
             QString serverId, QString serverName, QObject* parent = nullptr);
  ~PlexClient() override;

  const PlexConfig& config() const { return config_; }
  const QString& serverId() const { return serverId_; }
  const QString& serverName() const { return serverName_; }

  // Probes an address with GET "/": success on 200 or 401. Never raises.
  static QCoro::Task<ConnectionTestResult> testConnectionWithLatency(QString url, QString token,
                                                                     std::optional<QString> clientIdentifier,
                                                                     std::chrono::milliseconds timeout);
  // Two probes of 5 s each; the average latency when both succeed. Never raises.
  static QCoro::Task<ConnectionTestResult> testConnectionWithAverageLatency(
      QString url, QString token, std::optional<QString> clientIdentifier = std::nullopt);

  // True when "/identity" answers with any status below 500. Never raises.
  QCoro::Task<bool> isHealthy();

  // Replaces the failover list and moves to its first URL. Nothing happens without
  // failover or with an empty list.
  QCoro::Task<> updateEndpointPreferences(QStringList endpoints);

  // The absolute URL of a server path with the token; the empty text for an empty path or
  // one that is not a path on this server.
  QString getThumbnailUrl(const QString& path) const;

  // Which answers count as a change done.
  enum class SuccessRule {
    status200,  // exactly 200
    status2xx,  // any 2xx
  };

 private:
  friend class PlexClientTest;

  // Moves the client to another base URL and tells the owner.
  QCoro::Task<> handleEndpointSwitch_(QString newBaseUrl);

  // --- Readers of the "MediaContainer" envelope. The pointers point into the response.
  // The container when the body is an object holding one; null otherwise. Raises
  // PlexResponseError when the value is neither an object nor null.
  static const nlohmann::json* getMediaContainer_(const PlexHttpResponse& response);
  // The first "Metadata" entry when that list is present and not empty; null otherwise.
  // Raises PlexResponseError when the entry is not an object.
  static const nlohmann::json* getFirstMetadataJson_(const PlexHttpResponse& response);
  // The entries of the container's list under `key` ("Metadata", "Directory"); empty when
  // the container or the list is missing. Raises PlexResponseError when the value is not a
  // list or an entry is not an object.
  static QList<const nlohmann::json*> containerEntries_(const PlexHttpResponse& response, const char* key);

  // --- Wrappers that turn failures into empty results.
  // Awaits the request and parses the answer; on any failure logs `message` at error level
  // with the failure and gives an empty list.
  template <typename T, typename Parser>
  static QCoro::Task<QList<T>> wrapListApiCall_(QCoro::Task<PlexHttpResponse> request, Parser parser,
                                                QString message) {
    try {
      const PlexHttpResponse response = co_await request;
      co_return QList<T>(parser(response));
    } catch (const std::exception& e) {
      appLogger().e(message, QString::fromUtf8(e.what()));
    } catch (...) {
      appLogger().e(message, QStringLiteral("unknown failure"));
    }
    co_return QList<T>();
  }
  // True when the answer counts as done under `rule`; on a failure logs `message` at error
  // level with the failure and gives false.
  static QCoro::Task<bool> wrapBoolApiCall_(QCoro::Task<PlexHttpResponse> request, QString message,
                                            SuccessRule rule = SuccessRule::status200);
  // Raises a bad-response failure unless the answer is a 2xx: for changes that must not be
  // counted as done when the server refused them.
  static void requireSuccess_(const PlexHttpResponse& response);

  PlexConfig config_;
  QString serverId_;
  QString serverName_;
  EndpointChangedCallback onEndpointChanged_;
  std::unique_ptr<EndpointFailoverManager> failoverManager_;
  std::unique_ptr<PlexHttpClient> httpClient_;
};
