#pragma once
// HTTP client of one media server over QNetworkAccessManager: a base URL that can change,
// default headers sent in a fixed order, connect and receive time-outs, the status rule
// (below 500 is an answer), lenient UTF-8 and JSON decoding, interceptors that can re-send
// a failed request, and cancellation by aborting the reply.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "utils/plex_url_extension.h"

class QNetworkAccessManager;
class QNetworkReply;

using PlexHeaderList = QList<QPair<QByteArray, QByteArray>>;
using PlexQueryList = QList<QPair<QString, QString>>;

// What went wrong with a request. The names are what logs show.
enum class PlexHttpFailureKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badResponse,  // status 500 or more, or an answer without a status
  cancel,
  connectionError,
  unknown,
};
QString plexHttpFailureKindName(PlexHttpFailureKind kind);

// Cancels the requests it is attached to by aborting them; also refuses later sends.
class PlexCancelToken : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void cancel();
  bool isCancelled() const { return cancelled_; }

 signals:
  void cancelled();

 private:
  bool cancelled_ = false;
};

struct PlexHttpRequest {
  // deferredJson: a JSON answer the caller decodes itself with decodeJsonBody (off the GUI
  // thread, for long lists); a failure's body is still decoded here.
  enum class ResponseType { json, bytes, deferredJson };

  QByteArray method = "GET";
  // A path on the server ("/library/sections"), possibly with a query of its own. It is
  // joined to the client's base URL when the request is sent, so a re-sent request goes
  // to the base URL of that moment.
  QString path;
  PlexQueryList query;  // appended in this order, values percent-encoded
  QByteArray body;
  PlexHeaderList headers;  // on top of the client's default headers
  std::optional<std::chrono::milliseconds> connectTimeout;  // per-request override
  std::optional<std::chrono::milliseconds> receiveTimeout;  // per-request override
  ResponseType responseType = ResponseType::json;
  QVariantMap extra;  // data carried with the request for interceptors
  QPointer<PlexCancelToken> cancelToken;
};

struct PlexHttpResponse {
  int statusCode = 0;
  PlexHeaderList headers;
  QByteArray bytes;  // the raw body
  bool isJson = false;  // the server marked the body as JSON and it was parsed

  // The body: parsed JSON when the server marked it as JSON, else the leniently decoded
  // text as a JSON string; null for an empty body or a byte answer.
  const nlohmann::json& data() const;
  void setData(nlohmann::json value);
  QByteArray header(const QByteArray& name) const;

 private:
  std::shared_ptr<const nlohmann::json> data_;
};

// A failed request. The message is built from the kind and the status only, never from the
// URL, which carries the access token.
class PlexHttpException : public std::exception {
 public:
  PlexHttpException(PlexHttpFailureKind kind, std::optional<int> statusCode = std::nullopt,
                    std::shared_ptr<const PlexHttpResponse> response = nullptr, QString detail = QString());
  PlexHttpFailureKind kind() const { return kind_; }
  std::optional<int> statusCode() const { return statusCode_; }
  // The answer of a bad response, when there was one.
  const PlexHttpResponse* response() const { return response_.get(); }
  // For logs: the kind's name and the description.
  QString message() const { return message_; }
  // For people: "Bad response: HTTP status 500", without any name of ours.
  QString description() const { return description_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  PlexHttpFailureKind kind_;
  std::optional<int> statusCode_;
  std::shared_ptr<const PlexHttpResponse> response_;
  QString description_;
  QString message_;
  std::string what_;
};

// Raises a bad-response failure carrying the answer unless its status is 2xx: for answers
// that count only when the server accepted the request.
void requireSuccessStatus(const PlexHttpResponse& response);

// Decodes an answer's body as the client does for a JSON request, raising the same failures
// (an answer marked as JSON that does not parse, or nests too deeply). Touches nothing but the
// answer, so it may run on any thread.
void decodeJsonBody(PlexHttpResponse& response);

// A body the server marked as JSON that does not parse.
class PlexFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlexHttpClient;

// A hook in the client's pipeline. onRequest runs before every send (re-sends included);
// onError may resolve a failed request with another answer (return it), let the failure go
// on (return nothing) or replace it (throw another failure).
class PlexHttpInterceptor {
 public:
  virtual ~PlexHttpInterceptor() = default;
  virtual void onRequest(PlexHttpRequest& request) { Q_UNUSED(request); }
  virtual QCoro::Task<std::optional<PlexHttpResponse>> onError(const PlexHttpException& failure,
                                                               const PlexHttpRequest& request);
};

class PlexHttpClient : public QObject {
  Q_OBJECT
 public:
  // Redirects followed for one request at most.
  static constexpr int maxRedirects = 5;

  explicit PlexHttpClient(QObject* parent = nullptr);
  ~PlexHttpClient() override;

  QString baseUrl() const { return baseUrl_; }
  void setBaseUrl(const QString& baseUrl) { baseUrl_ = baseUrl; }

  PlexHeaderList defaultHeaders() const { return defaultHeaders_; }
  void setDefaultHeaders(const PlexHeaderList& headers) { defaultHeaders_ = headers; }

  // Zero means no limit. The connect time-out covers opening a connection (TLS included);
  // the receive time-out is the longest wait without progress otherwise (no data for that
  // long once the request went out).
  std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
  void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
  std::chrono::milliseconds receiveTimeout() const { return receiveTimeout_; }
  void setReceiveTimeout(std::chrono::milliseconds timeout) { receiveTimeout_ = timeout; }

  // Content type of request bodies.
  void setContentType(const QByteArray& contentType) { contentType_ = contentType; }

  void addInterceptor(std::shared_ptr<PlexHttpInterceptor> interceptor);

  // Sends the request through the interceptors. Statuses below 500 are answers; anything
  // else raises PlexHttpException (or PlexFormatException for a JSON body that does not
  // parse). A path that is not a path on the server (it must start with a single "/")
  // raises std::invalid_argument before anything is sent.
  QCoro::Task<PlexHttpResponse> send(PlexHttpRequest request);

  // Aborts every request in flight; each fails with the kind cancel.
  void abortAll();
  // Aborts every request in flight and refuses every later one (kind cancel).
  void close();
  // close() on every client of the process: at exit, so the work waiting on their answers
  // ends instead of being left suspended (a client dropped by its holder is kept alive only
  // by the requests waiting on it).
  static void closeEveryClient();

  // The URL a request goes to with the current base URL.
  QUrl urlFor(const PlexHttpRequest& request) const;

 private:
  QCoro::Task<PlexHttpResponse> sendOnce(PlexHttpRequest request);

  QNetworkAccessManager* network_;
  QString baseUrl_;
  PlexHeaderList defaultHeaders_;
  std::chrono::milliseconds connectTimeout_{0};
  std::chrono::milliseconds receiveTimeout_{0};
  QByteArray contentType_ = "application/json; charset=utf-8";
  std::vector<std::shared_ptr<PlexHttpInterceptor>> interceptors_;
  QSet<QNetworkReply*> inFlight_;
  bool closing_ = false;
};
