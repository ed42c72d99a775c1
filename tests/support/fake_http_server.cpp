/*
 * Parses HTTP requests from plain or TLS sockets, logs them and sends back a canned, handler-made
 * or streamed answer. onReadyRead does the central work: it settles whether the connection is
 * encrypted, cuts complete requests from the socket's buffer, then applies the mode, the token
 * check, the stream routes and the ordinary routes. Ordinary answers leave at once, after a delay,
 * or from held_ once released; paced streams wait in streams_ for pump. Both lists guard their
 * socket pointers, since a client may leave before its answer is sent.
 */
#include "fake_http_server.h"

#include <QSslSocket>
#include <algorithm>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace testing_support {

HttpResponse HttpResponse::json(const nlohmann::json& body, int status) {
  return json(QByteArray::fromStdString(body.dump()), status);
}

QString HttpRequest::path() const {
  const int q = target.indexOf('?');
  return QString::fromUtf8(q < 0 ? target : target.left(q));
}

QUrlQuery HttpRequest::query() const {
  const int q = target.indexOf('?');
  return q < 0 ? QUrlQuery() : QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
}

void FakeTcpServer::incomingConnection(qintptr descriptor) {
  if (!tls) {
    QTcpServer::incomingConnection(descriptor);
    return;
  }
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  socket->setSslConfiguration(*tls);
  // Plain until the first bytes show a TLS handshake (see FakeHttpServer::onReadyRead).
  socket->setProperty("sniffTls", true);
  // nextPendingConnection hands out only sockets queued here, so without this call onConnection
  // would not see the TLS-capable ones.
  addPendingConnection(socket);
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() {
  // Open connections are deleted with server_, after the members their handlers use.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) QObject::disconnect(socket, nullptr, this, nullptr);
}

bool FakeHttpServer::start(quint16 port) {
  if (server_.isListening()) return true;
  // With no port given, port_ from an earlier start is tried again, so baseUrl() stays valid
  // across refuse() and start(). On the first start it is 0 and the system picks a port. When the
  // wanted port is taken, any free one is used instead, so callers must read port() afterwards.
  if (!server_.listen(QHostAddress(QHostAddress::LocalHost), port ? port : port_)) {
    if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0)) return false;
  }
  port_ = server_.serverPort();
  return true;
}

void FakeHttpServer::refuse() {
  server_.close();
  // Connections kept alive by clients go down with the server.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
}

QUrl FakeHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

void FakeHttpServer::route(const QByteArray& method, const QString& path, const HttpResponse& response) {
  route(method, path, [response](const HttpRequest&) { return response; });
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler) {
  // The key is method and path, such as "GET /items". Registering the same pair again replaces the
  // earlier handler.
  routes_.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

QList<HttpRequest> FakeHttpServer::requestsTo(const QString& path) const {
  QList<HttpRequest> out;
  for (const auto& r : requests_)
    if (r.path() == path) out << r;
  return out;
}

void FakeHttpServer::requireToken(const QString& token) {
  tokenRequired_ = true;
  token_ = token;
}

bool FakeHttpServer::tokenAccepted(const HttpRequest& request) const {
  if (!tokenRequired_) return true;
  const QUrlQuery query = request.query();
  const bool inQuery = query.hasQueryItem(QStringLiteral("X-Plex-Token"));
  const bool inHeader = request.headers.contains("x-plex-token");
  const QString fromQuery = query.queryItemValue(QStringLiteral("X-Plex-Token"), QUrl::FullyDecoded);
  const QString fromHeader = QString::fromUtf8(request.headers.value("x-plex-token"));
  // An open path helps only a request without a token. One that carries a token goes on to the
  // comparison below.
  if (!inQuery && !inHeader) return openPaths_.contains(request.path());
  // Must come before the comparison, where an empty token sent by a client would equal an empty
  // token_.
  if (token_.isEmpty()) return false;
  // Each place that carries a token must match: with "abc" expected, "abc" in the query and "xyz"
  // in the header is refused.
  return (!inQuery || fromQuery == token_) && (!inHeader || fromHeader == token_);
}

void FakeHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // Dropping the entry keeps a later socket that gets the same address from inheriting old
      // bytes.
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::onReadyRead(QTcpSocket* socket) {
  auto* ssl = qobject_cast<QSslSocket*>(socket);
  if (ssl && ssl->property("sniffTls").toBool()) {
    char first = 0;
    // peek leaves the byte unread, because the TLS handshake or the HTTP parser still needs it.
    if (ssl->peek(&first, 1) < 1) return;
    ssl->setProperty("sniffTls", false);
    if (first == 0x16) {  // a TLS handshake record: the decrypted request follows
      ssl->startServerEncryption();
      return;
    }
  }
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  // One read may bring several requests or part of one. Complete ones are handled in turn, and the
  // rest stays buffered for the next readyRead.
  for (;;) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    HttpRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      // The map keeps the last value of a repeated header, while headerList keeps them all.
      request.headers.insert(name.toLower(), value);
      request.headerList.append({name, value});
    }
    const int length = request.headers.value("content-length").toInt();
    // With the blank line at offset 50 and a Content-Length of 10, the request needs 50 + 4 + 10 =
    // 64 bytes. Until then nothing is consumed, and the headers are parsed again on the next read.
    // A missing or non-numeric length counts as 0.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.secure = ssl && ssl->isEncrypted();
    buffer.remove(0, headerEnd + 4 + length);

    // Logged before the mode and the token are looked at, so stalled and refused requests show up
    // in requests() too.
    requests_.append(request);
    emit requestReceived(request);
    if (mode_ == Mode::Stall) continue;  // keep the connection open, never answer

    const bool authorized = tokenAccepted(request);
    if (authorized && mode_ == Mode::Serve && request.method == "GET" && streamRoutes_.contains(request.path()) &&
        (streamRoutes_.value(request.path()).requiredToken.isEmpty() ||
         request.query().queryItemValue(QStringLiteral("X-Plex-Token"), QUrl::FullyDecoded) ==
             streamRoutes_.value(request.path()).requiredToken)) {
      // The stream holds its own copy of the spec, so a later routeStream() for the path does not
      // change a transfer under way.
      auto stream = std::make_shared<Stream>(Stream{QPointer<QTcpSocket>(socket), streamRoutes_.value(request.path()), 0});
      QByteArray head = "HTTP/1.1 " + QByteArray::number(stream->spec.status) + " Status\r\n";
      head += "Content-Type: video/mp4\r\n";
      if (stream->spec.withLength) head += "Content-Length: " + QByteArray::number(stream->spec.body.size()) + "\r\n";
      head += stream->spec.withLength ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
      socket->write(head);
      // A limit of 0 sends only the head and leaves the body to pump(); -1 writes the body now, as
      // far as dropAfter allows. Only unfinished streams are kept. Streams skip the delay and hold
      // handling below.
      if (advance(*stream, stream->spec.paced ? 0 : -1)) streams_.append(stream);
      continue;
    }
    // The order decides: a bad token gives 401 even in Fail mode. An authorized stream path that
    // gets here in Serve mode was not a GET or lacked the stream's own token, so it gets 401 and
    // never reaches the ordinary routes.
    const HttpResponse response = !authorized                            ? unauthorized()
                                  : mode_ == Mode::Fail                    ? HttpResponse::text("failure", 500)
                                  : streamRoutes_.contains(request.path()) ? HttpResponse::text("unauthorized", 401)
                                                                           : answer(request);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    if (holding_ || heldPaths_.contains(request.path())) {
      held_.append({QPointer<QTcpSocket>(socket), request.path(), out});
    } else if (delay_.count() > 0) {
      // The socket is the timer's context: if it is deleted during the delay, the write is dropped
      // instead of using a dead pointer.
      QTimer::singleShot(delay_, socket, [socket, out] { socket->write(out); });
    } else {
      socket->write(out);
    }
  }
}

// Also forgets the paths given to holdPath(), so later answers to them are no longer kept back.
void FakeHttpServer::release() {
  holding_ = false;
  heldPaths_.clear();
  const auto held = std::exchange(held_, {});
  for (const Held& answer : held)
    if (answer.socket) answer.socket->write(answer.out);
}

// The path stays held for later requests. The result is also true when the client has gone: its
// answer is taken off the list but not written.
bool FakeHttpServer::releaseOne(const QString& path) {
  for (qsizetype i = 0; i < held_.size(); ++i) {
    if (held_[i].path != path) continue;
    const Held answer = held_.takeAt(i);
    if (answer.socket) answer.socket->write(answer.out);
    return true;
  }
  return false;
}

void FakeHttpServer::routeStream(const QString& path, const StreamedBody& body) { streamRoutes_.insert(path, body); }

// The end offset is the smallest of body size, sent + limit and dropAfter. With a body of 100,
// sent 40, limit 30 and dropAfter 60, it is 60: 20 bytes go out, the connection closes and the
// result is false. A finished body with a Content-Length also returns false but leaves the
// connection open for further requests.
bool FakeHttpServer::advance(Stream& stream, qint64 limit) {
  if (!stream.socket) return false;
  qint64 end = stream.spec.body.size();
  if (limit >= 0) end = std::min(end, stream.sent + limit);
  if (stream.spec.dropAfter >= 0) end = std::min(end, stream.spec.dropAfter);
  if (end > stream.sent) {
    stream.socket->write(stream.spec.body.constData() + stream.sent, end - stream.sent);
    stream.sent = end;
  }
  const bool dropped = stream.spec.dropAfter >= 0 && stream.sent >= stream.spec.dropAfter;
  const bool done = stream.sent >= stream.spec.body.size();
  if (dropped || (done && !stream.spec.withLength)) {
    // Cut off, or the end of a body without length: the connection closes once written.
    stream.socket->disconnectFromHost();
    return false;
  }
  return !done;
}

// The limit applies to each stream, the result to all together: two streams with 30 bytes left and
// a limit of 20 give 40. Ended streams are removed on the way, and a negative limit sends all that
// is left.
qint64 FakeHttpServer::pump(qint64 bytes) {
  qint64 total = 0;
  for (auto it = streams_.begin(); it != streams_.end();) {
    const qint64 before = (*it)->sent;
    const bool open = advance(**it, bytes);
    total += (*it)->sent - before;
    it = open ? it + 1 : streams_.erase(it);
  }
  return total;
}

int FakeHttpServer::openStreams() const {
  int n = 0;
  for (const auto& stream : streams_)
    if (stream->socket && stream->socket->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

HttpResponse FakeHttpServer::unauthorized() const {
  return HttpResponse::text(token_.isEmpty() && tokenRequired_
                                ? "unauthorized: this fake expects no token yet (the test must set one)"
                                : "unauthorized",
                            401);
}

// An exact route wins over the fallback. Handlers run when the request arrives, so they can answer
// from state that changed since they were registered.
HttpResponse FakeHttpServer::answer(const HttpRequest& request) {
  auto it = routes_.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path());
  if (it != routes_.cend()) return it.value()(request);
  if (fallback_) return fallback_(request);
  return HttpResponse::text("not found", 404);
}

}  // namespace testing_support
