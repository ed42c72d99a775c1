#include "plex_http_client.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <nlohmann/json.hpp>

#include <qcoro/qcoronetworkreply.h>

#include "utils/clock.h"
#include "utils/json_text.h"

// ---------------------------------------------------------------------------------------
// Failure kinds, cancel token, response, exception

QString plexHttpFailureKindName(PlexHttpFailureKind kind) {
  switch (kind) {
    case PlexHttpFailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case PlexHttpFailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case PlexHttpFailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case PlexHttpFailureKind::badResponse: return QStringLiteral("badResponse");
    case PlexHttpFailureKind::cancel: return QStringLiteral("cancel");
    case PlexHttpFailureKind::connectionError: return QStringLiteral("connectionError");
    case PlexHttpFailureKind::unknown: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

void PlexCancelToken::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  emit cancelled();
}

const nlohmann::json& PlexHttpResponse::data() const {
  static const nlohmann::json null;
  return data_ ? *data_ : null;
}

void PlexHttpResponse::setData(nlohmann::json value) {
  data_ = std::make_shared<const nlohmann::json>(std::move(value));
}

QByteArray PlexHttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return QByteArray();
}

namespace {
QString failureDescription(PlexHttpFailureKind kind, std::optional<int> status, const QString& detail) {
  QString text;
  switch (kind) {
    case PlexHttpFailureKind::connectionTimeout: text = QStringLiteral("Connection timed out"); break;
    case PlexHttpFailureKind::sendTimeout: text = QStringLiteral("Sending the request timed out"); break;
    case PlexHttpFailureKind::receiveTimeout: text = QStringLiteral("Receiving the answer timed out"); break;
    case PlexHttpFailureKind::badResponse:
      text = status ? QStringLiteral("Bad response: HTTP status %1").arg(*status)
                    : QStringLiteral("Bad response: no HTTP status");
      break;
    case PlexHttpFailureKind::cancel: text = QStringLiteral("Request cancelled"); break;
    case PlexHttpFailureKind::connectionError: text = QStringLiteral("Connection error"); break;
    case PlexHttpFailureKind::unknown: text = QStringLiteral("Request failed"); break;
  }
  if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + QLatin1Char(')');
  return text;
}
}  // namespace

PlexHttpException::PlexHttpException(PlexHttpFailureKind kind, std::optional<int> statusCode,
                                     std::shared_ptr<const PlexHttpResponse> response, QString detail)
    : kind_(kind),
      statusCode_(statusCode),
      response_(std::move(response)),
      description_(failureDescription(kind, statusCode, detail)),
      message_(QStringLiteral("PlexHttpException [") + plexHttpFailureKindName(kind) + QStringLiteral("]: ") +
               description_),
      what_(message_.toStdString()) {}

void requireSuccessStatus(const PlexHttpResponse& response) {
  if (response.statusCode >= 200 && response.statusCode < 300) return;
  throw PlexHttpException(PlexHttpFailureKind::badResponse, response.statusCode,
                          std::make_shared<const PlexHttpResponse>(response));
}

QCoro::Task<std::optional<PlexHttpResponse>> PlexHttpInterceptor::onError(const PlexHttpException&,
                                                                          const PlexHttpRequest&) {
  co_return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Time-outs and cancellation of one reply

namespace {

// Watches one reply. While a connection is being opened (TLS included) the connect timer
// runs; otherwise the receive timer does, restarted by every sign of progress: the request
// written, the TLS handshake done, headers or data arriving. A request that goes out on a
// connection kept open from before (or over HTTP/2, which does not report the request as
// written) is covered by the receive timer from the start. Either timer firing, or the
// cancel token, aborts the reply and notes why. The timers run on the process's clock (a test
// may install its own); once the reply has stopped they are left to go with it (one may be the
// timer firing).
class ReplyWatch : public QObject {
 public:
  enum class Reason { none, connectTimeout, receiveTimeout, cancelled };

  ReplyWatch(QNetworkReply* reply, Clock& clock, std::chrono::milliseconds connectTimeout,
             std::chrono::milliseconds receiveTimeout, PlexCancelToken* token)
      : QObject(reply), reply_(reply), clock_(clock), connectTimeout_(connectTimeout),
        receiveTimeout_(receiveTimeout) {
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
      if (stopped()) return;
      receiveTimer_.reset();
      if (connectTimeout_.count() > 0)
        connectTimer_ = clock_.startSingleShot(connectTimeout_, [this] { stop(Reason::connectTimeout); });
    });
    connect(reply, &QNetworkReply::encrypted, this, &ReplyWatch::onProgress);
    connect(reply, &QNetworkReply::requestSent, this, &ReplyWatch::onProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::onProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatch::onProgress);
    connect(reply, &QNetworkReply::finished, this, [this] { finished_ = true; });
    if (token) connect(token, &PlexCancelToken::cancelled, this, [this] { stop(Reason::cancelled); });
    onProgress();
  }

  Reason reason() const { return reason_; }

 private:
  bool stopped() const { return finished_ || reason_ != Reason::none; }
  void onProgress() {
    if (stopped()) return;
    connectTimer_.reset();
    if (receiveTimeout_.count() > 0)
      receiveTimer_ = clock_.startSingleShot(receiveTimeout_, [this] { stop(Reason::receiveTimeout); });
  }
  void stop(Reason reason) {
    if (stopped() || reply_->isFinished()) return;
    reason_ = reason;
    reply_->abort();
  }

  QNetworkReply* reply_;
  Clock& clock_;
  std::chrono::milliseconds connectTimeout_;
  std::chrono::milliseconds receiveTimeout_;
  std::unique_ptr<ClockTimer> connectTimer_;
  std::unique_ptr<ClockTimer> receiveTimer_;
  bool finished_ = false;
  Reason reason_ = Reason::none;
};

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

bool isJsonMime(const QByteArray& contentType) {
  QByteArray mime = contentType;
  const int semicolon = mime.indexOf(';');
  if (semicolon >= 0) mime.truncate(semicolon);
  mime = mime.trimmed().toLower();
  const int slash = mime.indexOf('/');
  if (slash < 0 || mime.left(slash) != "application") return false;
  const QByteArray subtype = mime.mid(slash + 1);
  return subtype == "json" || subtype.endsWith("+json");
}

QString networkErrorName(QNetworkReply::NetworkError error) {
  return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// The kind of a failure QNetworkAccessManager reported without an HTTP status.
PlexHttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error) {
  if (error == QNetworkReply::OperationCanceledError) return PlexHttpFailureKind::cancel;
  if (error == QNetworkReply::TimeoutError) return PlexHttpFailureKind::receiveTimeout;
  if (error > 0 && error < 200) return PlexHttpFailureKind::connectionError;  // network and proxy
  if (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::UnknownServerError)
    return PlexHttpFailureKind::badResponse;
  return PlexHttpFailureKind::unknown;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  const QString scheme = a.scheme().toLower();
  const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
  return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort) == b.port(defaultPort);
}

// Decodes the body: bytes leniently as UTF-8 (malformed sequences become U+FFFD), then JSON
// when the server marked it so. With `strict`, JSON that does not parse raises
// PlexFormatException and JSON nested deeper than kMaxJsonNesting a bad response; otherwise
// such a body stays text.
void decodeBody(PlexHttpResponse& response, PlexHttpRequest::ResponseType type, bool strict) {
  if (type == PlexHttpRequest::ResponseType::bytes || response.bytes.isEmpty()) return;
  // Valid UTF-8 (nearly every answer) is taken as it is; only a malformed body is converted.
  const QByteArray text = QByteArrayView(response.bytes).isValidUtf8() ? response.bytes
                                                                      : QString::fromUtf8(response.bytes).toUtf8();
  if (isJsonMime(response.header("Content-Type"))) {
    if (jsonNestsDeeperThan(text.constBegin(), text.constEnd())) {
      if (strict)
        throw PlexHttpException(PlexHttpFailureKind::badResponse, response.statusCode, nullptr,
                                QStringLiteral("answer nested too deeply"));
      response.setData(nlohmann::json(text.toStdString()));
      return;
    }
    nlohmann::json parsed = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!parsed.is_discarded()) {
      response.isJson = true;
      response.setData(std::move(parsed));
      return;
    }
    if (strict) throw PlexFormatException("The answer is marked as JSON but does not parse");
  }
  response.setData(nlohmann::json(text.toStdString()));
}

}  // namespace

void decodeJsonBody(PlexHttpResponse& response) { decodeBody(response, PlexHttpRequest::ResponseType::json, true); }

// ---------------------------------------------------------------------------------------
// The client

namespace {
// Every client alive in the process (all on the GUI thread).
QSet<PlexHttpClient*>& liveClients() {
  static QSet<PlexHttpClient*> clients;
  return clients;
}
}  // namespace

PlexHttpClient::PlexHttpClient(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
  liveClients().insert(this);
}

PlexHttpClient::~PlexHttpClient() {
  liveClients().remove(this);
  close();
  // The client may go away inside a reply's signal (a caller resumed by it drops the
  // client); the network stack is still on the call stack then, so it goes later.
  network_->setParent(nullptr);
  network_->deleteLater();
}

void PlexHttpClient::close() {
  closing_ = true;
  abortAll();
}

void PlexHttpClient::addInterceptor(std::shared_ptr<PlexHttpInterceptor> interceptor) {
  interceptors_.push_back(std::move(interceptor));
}

void PlexHttpClient::closeEveryClient() {
  // A request's end may drop other clients: each is looked up again before it is closed.
  const QSet<PlexHttpClient*> clients = liveClients();
  for (PlexHttpClient* client : clients)
    if (liveClients().contains(client)) client->close();
}

void PlexHttpClient::abortAll() {
  const QSet<QNetworkReply*> replies = inFlight_;
  for (QNetworkReply* reply : replies)
    if (inFlight_.contains(reply)) reply->abort();
}

QUrl PlexHttpClient::urlFor(const PlexHttpRequest& request) const {
  if (!isServerPath(request.path)) throw std::invalid_argument("Refused a request path that is not on the server");
  QString base = baseUrl_;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QUrl url(base + request.path, QUrl::TolerantMode);
  if (!request.query.isEmpty()) {
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto& [name, value] : request.query) {
      if (!query.isEmpty()) query += '&';
      query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  }
  return url;
}

QCoro::Task<PlexHttpResponse> PlexHttpClient::send(PlexHttpRequest request) {
  for (const auto& interceptor : interceptors_) interceptor->onRequest(request);

  std::optional<PlexHttpException> failure;
  try {
    co_return co_await sendOnce(request);
  } catch (const PlexHttpException& e) {
    failure = e;
  }

  const auto interceptors = interceptors_;
  for (const auto& interceptor : interceptors) {
    std::optional<PlexHttpResponse> resolved;
    std::optional<PlexHttpException> replaced;
    try {
      resolved = co_await interceptor->onError(*failure, request);
    } catch (const PlexHttpException& e) {
      replaced = e;
    }
    if (resolved) co_return std::move(*resolved);
    if (replaced) failure = std::move(replaced);
  }
  throw *failure;
}

QCoro::Task<PlexHttpResponse> PlexHttpClient::sendOnce(PlexHttpRequest request) {
  if (closing_ || (request.cancelToken && request.cancelToken->isCancelled()))
    throw PlexHttpException(PlexHttpFailureKind::cancel);

  // Default headers in their order; a request header of the same name replaces the value in
  // place, others follow.
  PlexHeaderList headers = defaultHeaders_;
  for (const auto& [name, value] : request.headers) {
    bool replaced = false;
    for (auto& header : headers) {
      if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
        header.second = value;
        replaced = true;
      }
    }
    if (!replaced) headers.append({name, value});
  }
  if (!request.body.isEmpty()) {
    bool hasContentType = false;
    for (const auto& header : headers)
      if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0) hasContentType = true;
    if (!hasContentType) headers.append({"Content-Type", contentType_});
  }

  const auto connectTimeout = request.connectTimeout.value_or(connectTimeout_);
  const auto receiveTimeout = request.receiveTimeout.value_or(receiveTimeout_);
  const QByteArray method = request.method.toUpper();
  QUrl url = urlFor(request);
  const QUrl origin = url;

  for (int redirects = 0;; ++redirects) {
    QNetworkRequest networkRequest(url);
    for (const auto& [name, value] : headers) networkRequest.setRawHeader(name, value);
    // Redirects are followed below, and only on the same server: every request carries the
    // access token in its headers.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        method == "GET" ? network_->get(networkRequest)
                        : network_->sendCustomRequest(networkRequest, method, request.body));
    auto* watch = new ReplyWatch(reply.get(), Clock::current(), connectTimeout, receiveTimeout, request.cancelToken.data());
    inFlight_.insert(reply.get());
    co_await reply.get();
    inFlight_.remove(reply.get());

    switch (watch->reason()) {
      case ReplyWatch::Reason::connectTimeout: throw PlexHttpException(PlexHttpFailureKind::connectionTimeout);
      case ReplyWatch::Reason::receiveTimeout: throw PlexHttpException(PlexHttpFailureKind::receiveTimeout);
      case ReplyWatch::Reason::cancelled: throw PlexHttpException(PlexHttpFailureKind::cancel);
      case ReplyWatch::Reason::none: break;
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are failures of the connection or the transfer, even when a status
    // line came before them (a body cut short); the others describe the status.
    if (error != QNetworkReply::NoError && (error < 200 || !statusAttribute.isValid())) {
      throw PlexHttpException(kindOfNetworkError(error), std::nullopt, nullptr, networkErrorName(error));
    }
    if (!statusAttribute.isValid()) throw PlexHttpException(PlexHttpFailureKind::badResponse);
    const int status = statusAttribute.toInt();

    const bool isRedirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (isRedirect && (method == "GET" || method == "HEAD") && redirects < maxRedirects) {
      const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
      if (target.isValid() && sameOrigin(origin, target)) {
        url = target;
        continue;
      }
    }

    PlexHttpResponse response;
    response.statusCode = status;
    response.headers = reply->rawHeaderPairs();
    response.bytes = reply->readAll();
    const bool deferred = request.responseType == PlexHttpRequest::ResponseType::deferredJson;
    if (status >= 500) {
      decodeBody(response, deferred ? PlexHttpRequest::ResponseType::json : request.responseType, false);
      throw PlexHttpException(PlexHttpFailureKind::badResponse, status,
                              std::make_shared<const PlexHttpResponse>(std::move(response)));
    }
    if (!deferred) decodeBody(response, request.responseType, true);
    co_return response;
  }
}
