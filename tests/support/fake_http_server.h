#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with a random port, for tests: canned answers by
// method and path, a fallback handler, a log of the requests it got, and knobs to
// refuse connections, stall without answering, fail every request or answer late. With
// TLS enabled it serves HTTPS and plain HTTP on the same port, as a media server does.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

namespace testing_support {

struct HttpRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QList<QPair<QByteArray, QByteArray>> headerList;  // as sent: names as written, in order
  QByteArray body;
  bool secure = false;  // came over TLS

  QString path() const;   // without the query
  QUrlQuery query() const;
  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<QPair<QByteArray, QByteArray>> headers;

  static HttpResponse json(const QByteArray& body, int status = 200) { return {status, body, "application/json", {}}; }
  static HttpResponse json(const char* body, int status = 200) { return json(QByteArray(body), status); }
  // The document, dumped.
  static HttpResponse json(const nlohmann::json& body, int status = 200);
  static HttpResponse text(const QByteArray& body, int status = 200) { return {status, body, "text/plain", {}}; }
};

// A file body sent the way a media server streams it, for transfer tests: with or without a
// Content-Length (without one the body ends when the connection closes), all at once or only as
// far as the test releases it with pump(), and optionally cut off after `dropAfter` bytes.
struct StreamedBody {
  QByteArray body;
  bool withLength = true;
  bool paced = false;
  qint64 dropAfter = -1;
  int status = 200;
  // When set, a request without exactly this X-Plex-Token in its query gets 401.
  QString requiredToken;
};

// Hands out TLS-capable sockets when a TLS configuration is set.
class FakeTcpServer : public QTcpServer {
 public:
  std::optional<QSslConfiguration> tls;

 protected:
  void incomingConnection(qintptr descriptor) override;
};

class FakeHttpServer : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Serve, Stall, Fail };
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit FakeHttpServer(QObject* parent = nullptr);
  ~FakeHttpServer() override;

  // Listens on 127.0.0.1 (a random port, or `port` when given). False on failure.
  bool start(quint16 port = 0);
  // Stops listening and drops open connections: new connections are refused until start()
  // is called again.
  void refuse();
  quint16 port() const { return port_; }
  QUrl baseUrl() const;

  // Canned answer for a method and a path (the query is ignored when matching).
  void route(const QByteArray& method, const QString& path, const HttpResponse& response);
  void route(const QByteArray& method, const QString& path, Handler handler);
  // A streamed GET answer (checked before every other route).
  void routeStream(const QString& path, const StreamedBody& body);
  // Sends up to `bytes` more of every paced stream in flight; the number of bytes sent.
  qint64 pump(qint64 bytes);
  // Streams in flight (their connections still open).
  int openStreams() const;
  // Answer for anything no route matches; by default 404.
  void setFallback(Handler handler) { fallback_ = std::move(handler); }
  void setMode(Mode mode) { mode_ = mode; }
  // Every answer goes out this long after its request arrived.
  void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }
  // While held, answers are made but kept back; release() sends every one kept, in order.
  void hold() { holding_ = true; }
  void release();
  // Keeps back only the answers to `path` (the query ignored), until released one by one:
  // releaseOne() sends the oldest one kept for the path, false when none is kept.
  void holdPath(const QString& path) { heldPaths_.insert(path); }
  bool releaseOne(const QString& path);
  // Serves HTTPS with this configuration beside plain HTTP (a connection that starts with a
  // TLS handshake is encrypted). Applies to connections accepted from now on.
  void enableTls(const QSslConfiguration& configuration) { server_.tls = configuration; }

  // The X-Plex-Token every request must carry (in its query, as a header, or both alike): any
  // other, or none, is answered 401 before any route, as a media server does. Given an empty
  // token, every request is refused: a test has to say which token it expects. Without a call
  // the server takes any token (a plain web server).
  void requireToken(const QString& token);
  // Takes any token or none again: a test that opts out of the check says so with this call.
  void acceptAnyToken() { tokenRequired_ = false; }
  // A path served without a token (a media server's "/identity"); a wrong token is still refused.
  void openPath(const QString& path) { openPaths_.insert(path); }
  QString requiredToken() const { return token_; }
  // Whether the request passes the token check (always true without requireToken()).
  bool tokenAccepted(const HttpRequest& request) const;

  const QList<HttpRequest>& requests() const { return requests_; }
  QList<HttpRequest> requestsTo(const QString& path) const;
  void clearRequests() { requests_.clear(); }

 signals:
  void requestReceived(const testing_support::HttpRequest& request);

 private:
  void onConnection();
  void onReadyRead(QTcpSocket* socket);
  HttpResponse answer(const HttpRequest& request);
  HttpResponse unauthorized() const;

  FakeTcpServer server_;
  quint16 port_ = 0;
  Mode mode_ = Mode::Serve;
  std::chrono::milliseconds delay_{0};
  bool holding_ = false;
  bool tokenRequired_ = false;
  QString token_;
  QSet<QString> openPaths_;
  QSet<QString> heldPaths_;
  struct Held {
    QPointer<QTcpSocket> socket;
    QString path;
    QByteArray out;
  };
  QList<Held> held_;
  QHash<QString, Handler> routes_;
  Handler fallback_;
  QList<HttpRequest> requests_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  struct Stream {
    QPointer<QTcpSocket> socket;
    StreamedBody spec;
    qint64 sent = 0;
  };
  // Sends as much of `stream` as allowed (all of it, or up to `limit` more); false once it ended.
  bool advance(Stream& stream, qint64 limit);
  QHash<QString, StreamedBody> streamRoutes_;
  QList<std::shared_ptr<Stream>> streams_;
};

}  // namespace testing_support
