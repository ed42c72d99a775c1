#pragma once
// A fake Plex Media Server on 127.0.0.1 for tests, over FakeHttpServer: canned JSON with
// the server's real field names ("MediaContainer", "Metadata", "Directory", "ratingKey",
// "Media", "Part", "Stream", ...), routes with placeholders, a request log, and knobs to
// refuse connections, stall, or answer every request with one status. Start several for
// failover between addresses. Like a real server it answers 401 to a request without its
// token: a test names the token with the constructor or setToken() (or opts out with
// acceptAnyToken()); until then every request but GET /identity is refused.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

#include "fake_http_server.h"

namespace testing_support {

class FakePlexServer : public QObject {
  Q_OBJECT
 public:
  // `captures` are the path segments matched by the pattern's "{name}" placeholders.
  using Handler = std::function<HttpResponse(const HttpRequest& request, const QStringList& captures)>;

  explicit FakePlexServer(QObject* parent = nullptr);
  explicit FakePlexServer(const QString& token, QObject* parent = nullptr);

  // The X-Plex-Token the server expects (query or header); any other, or none, gets 401.
  void setToken(const QString& token) { http_.requireToken(token); }
  QString token() const { return http_.requiredToken(); }
  // Takes any token or none: only for tests about what the client sends, saying so.
  void acceptAnyToken() { http_.acceptAnyToken(); }

  // Listens on a random port, or again on the same port after refuse().
  bool start();
  // Closes the port and drops open connections.
  void refuse();
  // Takes requests (they are logged) and never answers.
  void stall();
  // Answers normally again (after stall() or answerAll()).
  void serve();
  // Answers every request with this status and a short text body (401, 404, 500, 503, ...).
  void answerAll(int status);

  quint16 port() const { return http_.port(); }
  QString baseUrl() const;  // "http://127.0.0.1:<port>"

  QString machineIdentifier() const { return machineIdentifier_; }
  void setMachineIdentifier(const QString& id) { machineIdentifier_ = id; }

  // A route: `pattern` is a path where "{name}" matches one segment ("/library/metadata/{key}").
  // Later routes win over earlier ones for the same method and pattern; the query is not
  // matched.
  void route(const QByteArray& method, const QString& pattern, Handler handler);
  void route(const QByteArray& method, const QString& pattern, const nlohmann::json& body, int status = 200);
  void route(const QByteArray& method, const QString& pattern, const HttpResponse& response);

  // Items served at GET /library/metadata/<ratingKey> and, when set, their children at
  // GET /library/metadata/<ratingKey>/children.
  void addItem(const nlohmann::json& metadata);
  void setChildren(const QString& ratingKey, const nlohmann::json& children);
  // Library sections served at GET /library/sections (as "Directory" entries).
  void addLibrary(const nlohmann::json& directory);
  // The changes a server accepts without a body (timeline, scrobble, unscrobble, removal
  // from continue watching) answer 200 unless a route says otherwise.

  // {"MediaContainer": fields} with "size" set from "Metadata" or "Directory" when absent.
  static nlohmann::json container(nlohmann::json fields = nlohmann::json::object());
  static HttpResponse json(const nlohmann::json& body, int status = 200);
  static HttpResponse redirect(const QString& location, int status = 302);

  // Item builders with the server's field names.
  static nlohmann::json movie(const QString& ratingKey, const QString& title);
  static nlohmann::json show(const QString& ratingKey, const QString& title);
  static nlohmann::json season(const QString& ratingKey, const QString& showKey, int index);
  static nlohmann::json episode(const QString& ratingKey, const QString& seasonKey, const QString& showKey,
                                int index);
  // One "Media" entry with one "Part" holding `streams` ("Stream" entries).
  static nlohmann::json media(int mediaId, int partId, const nlohmann::json& streams = nlohmann::json::array());
  static nlohmann::json audioStream(int id, const QString& language, bool selected = false);
  static nlohmann::json subtitleStream(int id, const QString& language, bool selected = false);
  static nlohmann::json chapter(int id, int index, qint64 start, qint64 end, const QString& tag);
  static nlohmann::json marker(int id, const QString& type, qint64 start, qint64 end);
  // A "Directory" entry of /library/sections.
  static nlohmann::json library(const QString& key, const QString& title, const QString& type);
  // A "Hub" entry holding `items` under "Metadata".
  static nlohmann::json hub(const QString& hubIdentifier, const QString& title, const QString& type,
                            const nlohmann::json& items, bool more = false);
  static nlohmann::json collection(const QString& ratingKey, const QString& title);
  static nlohmann::json playlist(const QString& ratingKey, const QString& title, int leafCount = 0);
  // A play-queue answer over `items`, each given a "playQueueItemID" from 100 on.
  static nlohmann::json playQueue(int playQueueId, nlohmann::json items, int selectedIndex = 0);

  const QList<HttpRequest>& requests() const { return http_.requests(); }
  QList<HttpRequest> requestsTo(const QString& path) const { return http_.requestsTo(path); }
  void clearRequests() { http_.clearRequests(); }
  FakeHttpServer& http() { return http_; }

 private:
  struct Route {
    QByteArray method;
    QStringList segments;
    Handler handler;
  };
  HttpResponse answer(const HttpRequest& request);
  static bool match(const Route& route, const QString& path, QStringList* captures);

  FakeHttpServer http_;
  QList<Route> routes_;
  QString machineIdentifier_ = QStringLiteral("fake-machine-id");
  int forcedStatus_ = 0;
  QHash<QString, nlohmann::json> items_;
  QHash<QString, nlohmann::json> children_;
  nlohmann::json libraries_ = nlohmann::json::array();
};

}  // namespace testing_support
