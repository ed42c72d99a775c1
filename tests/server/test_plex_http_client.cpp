// The HTTP layer of the server client against fake servers on 127.0.0.1: the status rule,
// time-outs, cancellation, decoding, URL building and redirects.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "fake_plex_server.h"
#include "server_test_util.h"
#include "services/plex_http_client.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using namespace std::chrono_literals;

namespace {

// Answers every request with a 200 whose body arrives in chunks, one every `interval`.
class TricklingServer : public QObject {
 public:
  // Sends the headers at once and the body piece by piece, the first piece one interval later.
  // This lets a test choose the gaps between data separately from the total time.
  TricklingServer(QByteArray body, int chunks, std::chrono::milliseconds interval)
      : body_(std::move(body)), chunks_(chunks), interval_(interval) {
    // Port 0 lets the system pick a free port, which baseUrl() then reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffer_ += socket->readAll();
          // A request may arrive in several reads, so they are gathered until the blank line that
          // ends the headers. The buffer belongs to the server, not the connection, which suits
          // the single request made of it.
          if (!buffer_.contains("\r\n\r\n")) return;
          buffer_.clear();
          // The length announced is that of the whole body, so the client knows after each piece
          // that more is due.
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(body_.size()) + "\r\n\r\n");
          auto* timer = new QTimer(socket);
          // The offset is shared because it must outlive this handler and keep its value from one
          // timer tick to the next.
          auto sent = std::make_shared<int>(0);
          connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
            // Divides rounding up, so the body goes out in at most the wanted number of pieces.
            // For 55 bytes in 8 chunks the size is (55 + 7) / 8 = 7: seven pieces of 7 bytes and a
            // last one of 6, as mid() stops at the end.
            const int size = int((body_.size() + chunks_ - 1) / chunks_);
            socket->write(body_.mid(*sent, size));
            *sent += size;
            if (*sent >= body_.size()) timer->stop();
          });
          timer->start(interval_);
        });
      }
    });
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  QTcpServer server_;
  QByteArray body_;
  QByteArray buffer_;
  int chunks_;
  std::chrono::milliseconds interval_;
};

}  // namespace

class PlexHttpClientTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    server_ = std::make_unique<FakePlexServer>();
    // The transport adds no token of its own: what it sends is what a test gives it.
    server_->acceptAnyToken();
    QVERIFY(server_->start());
    client_ = std::make_unique<PlexHttpClient>();
    client_->setBaseUrl(server_->baseUrl());
    // These limits are far longer than a test should take. A time-out seen in a test therefore
    // comes from the shorter limit set on its own request, which shows that the request's value
    // wins.
    client_->setConnectTimeout(10s);
    client_->setReceiveTimeout(120s);
  }
  void cleanup() {
    // The client goes before its server, so it does not see connections close under requests that
    // are still open.
    client_.reset();
    server_.reset();
  }

  void statusRule_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isAnswer");
    // Everything below 500 is an answer the caller must judge, including 4xx. Only 5xx makes the
    // send itself fail.
    for (int status : {200, 201, 204, 302, 401, 403, 404, 499}) QTest::addRow("%d", status) << status << true;
    for (int status : {500, 503, 599}) QTest::addRow("%d", status) << status << false;
  }
  void statusRule() {
    QFETCH(int, status);
    QFETCH(bool, isAnswer);
    server_->route("GET", "/status", [status](const HttpRequest&, const QStringList&) {
      return FakePlexServer::json(FakePlexServer::container({{"code", status}}), status);
    });
    const auto outcome = settle(client_->send(get("/status")));
    QVERIFY(outcome.done);
    if (isAnswer) {
      QVERIFY2(outcome.ok(), qPrintable(outcome.failureText()));
      QCOMPARE(outcome.value->statusCode, status);
      // A 204 carries no body, so there is no code to read back.
      if (status != 204) QCOMPARE(outcome.value->data()["MediaContainer"]["code"].get<int>(), status);
    } else {
      const auto failure = outcome.httpFailure();
      QVERIFY(failure);
      QCOMPARE(failure->kind(), PlexHttpFailureKind::badResponse);
      QCOMPARE(failure->statusCode(), std::optional<int>(status));
      // The failure keeps the whole response, so the body of a 5xx answer can still be read from
      // the exception.
      QVERIFY(failure->response());
      QCOMPARE(failure->response()->data()["MediaContainer"]["code"].get<int>(), status);
    }
  }

  void methodsBodiesAndQuery() {
    server_->route("PUT", "/library/collections/{id}/items", [](const HttpRequest& request, const QStringList&) {
      // A 400 would still be an answer to the client, so ok() alone would not notice a lost body.
      // The status comparison does.
      return HttpResponse::json("{}", request.body == "payload" ? 200 : 400);
    });
    PlexHttpRequest put = get("/library/collections/5/items");
    put.method = "PUT";
    put.body = "payload";
    // Both the name and the value hold reserved characters. Sent unencoded, "c&d=e" would split in
    // two and the server would see three parameters instead of two.
    put.query = {{"uri", "server://m/com.plexapp.plugins.library/library/metadata/1,2"}, {"a b", "c&d=e"}};
    const auto outcome = settle(client_->send(put));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failureText()));
    QCOMPARE(outcome.value->statusCode, 200);

    const HttpRequest seen = server_->requests().last();
    QCOMPARE(seen.method, QByteArray("PUT"));
    // The test sets no content type; the client adds this one for a request with a body.
    QCOMPARE(seen.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    const auto items = seen.query().queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0], qMakePair(QStringLiteral("uri"),
                                 QStringLiteral("server://m/com.plexapp.plugins.library/library/metadata/1,2")));
    QCOMPARE(items[1], qMakePair(QStringLiteral("a b"), QStringLiteral("c&d=e")));

    // A path that carries its own query keeps it, and added parameters follow.
    server_->route("DELETE", "/library/sections/{id}/refresh", HttpResponse::json("{}"));
    PlexHttpRequest del = get("/library/sections/3/refresh?force=1");
    del.method = "DELETE";
    del.query = {{"x", "1"}};
    QVERIFY(settle(client_->send(del)).ok());
    QCOMPARE(server_->requests().last().method, QByteArray("DELETE"));
    // The path already has a "?", so the added parameter is joined with "&".
    QCOMPARE(server_->requests().last().target, QByteArray("/library/sections/3/refresh?force=1&x=1"));
  }

  void pathsOffTheServerAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute url") << "http://127.0.0.1:1/steal";
    QTest::newRow("scheme-relative") << "//evil.example/steal";
    QTest::newRow("backslash") << "/\\evil.example/steal";
    QTest::newRow("relative") << "library/sections";
    QTest::newRow("empty") << "";
  }
  void pathsOffTheServerAreRefused() {
    QFETCH(QString, path);
    const auto outcome = settle(client_->send(get(path)));
    QVERIFY(outcome.done && outcome.error);
    // The refusal is an error of another kind than PlexHttpException, since it comes from the path
    // and not from an exchange with a server. The empty request log shows that nothing was sent.
    QVERIFY(!outcome.httpFailure());
    QVERIFY(server_->requests().isEmpty());
  }

  void receiveTimeoutOnStalledServer() {
    server_->stall();
    PlexHttpRequest request = get("/library/sections");
    // Replaces the 120 s set in init() for this request alone.
    request.receiveTimeout = 200ms;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto outcome = settle(client_->send(request));
    QCOMPARE(outcome.failureKind(), std::optional(PlexHttpFailureKind::receiveTimeout));
    QVERIFY(elapsed.elapsed() >= 150);
    QVERIFY(elapsed.elapsed() < 5000);
    // The request did reach the server, and just once: the transport does not repeat it after a
    // time-out.
    QCOMPARE(server_->requestsTo("/library/sections").size(), 1);
  }

  // The receive time-out limits the wait for the next data, not the whole answer.
  void receiveTimeoutCountsFromLastData_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("ok");
    // Eight pieces 80 ms apart take about 640 ms, well over the limit of 350 ms, yet no single
    // wait reaches it. At 700 ms the wait for the first piece is already too long.
    QTest::newRow("chunks faster than the time-out") << 80 << true;
    QTest::newRow("chunks slower than the time-out") << 700 << false;
  }
  void receiveTimeoutCountsFromLastData() {
    QFETCH(int, intervalMs);
    QFETCH(bool, ok);
    const QByteArray body = R"({"MediaContainer":{"size":0,"title":"slow but steady"}})";
    TricklingServer trickle(body, 8, std::chrono::milliseconds(intervalMs));
    client_->setBaseUrl(trickle.baseUrl());
    PlexHttpRequest request = get("/");
    request.receiveTimeout = 350ms;
    const auto outcome = settle(client_->send(request));
    QVERIFY(outcome.done);
    if (ok) {
      QVERIFY2(outcome.ok(), qPrintable(outcome.failureText()));
      QCOMPARE(outcome.value->bytes, body);
    } else {
      QCOMPARE(outcome.failureKind(), std::optional(PlexHttpFailureKind::receiveTimeout));
    }
  }

  // A TLS handshake that never completes keeps the connection from opening.
  void connectTimeout() {
    // The server accepts the TCP connection but stays silent, so the TLS greeting sent because of
    // the https address gets no reply. The wait must be reported as a connection time-out, not a
    // receive time-out.
    server_->stall();
    client_->setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_->port()));
    PlexHttpRequest request = get("/identity");
    request.connectTimeout = 250ms;
    const auto outcome = settle(client_->send(request));
    QCOMPARE(outcome.failureKind(), std::optional(PlexHttpFailureKind::connectionTimeout));
  }

  void connectionErrorOnRefusedPort() {
    server_->refuse();
    const auto outcome = settle(client_->send(get("/identity")));
    QCOMPARE(outcome.failureKind(), std::optional(PlexHttpFailureKind::connectionError));
  }

  void failureTextsCarryNoUrlOrToken() {
    // The token is given both as a header and in each URL, and the three sends fail in different
    // ways: a 5xx answer, a time-out and a refused connection. None of the texts may show token,
    // host or port.
    client_->setDefaultHeaders({{"X-Plex-Token", "secret-token"}});
    QStringList texts;
    server_->answerAll(500);
    texts << settle(client_->send(get("/library/sections?X-Plex-Token=secret-token"))).failureText();
    server_->stall();
    PlexHttpRequest stalled = get("/library/sections?X-Plex-Token=secret-token");
    stalled.receiveTimeout = 100ms;
    texts << settle(client_->send(stalled)).failureText();
    server_->refuse();
    texts << settle(client_->send(get("/library/sections?X-Plex-Token=secret-token"))).failureText();
    QCOMPARE(texts.size(), 3);
    for (const QString& text : texts) {
      // An empty text would pass the three checks below without proving anything.
      QVERIFY(!text.isEmpty());
      QVERIFY2(!text.contains(QLatin1String("secret-token")), qPrintable(text));
      QVERIFY2(!text.contains(QLatin1String("127.0.0.1")), qPrintable(text));
      QVERIFY2(!text.contains(QString::number(server_->port())), qPrintable(text));
    }
  }

  void cancel() {
    server_->stall();
    // The request holds only a pointer to the token, so the token is declared first and outlives
    // both the request and the pending send.
    PlexCancelToken token;
    PlexHttpRequest request = get("/library/metadata/1");
    request.cancelToken = &token;
    auto pending = start(client_->send(request));
    // Waits until the server has the request, so that the cancel strikes one in flight and not one
    // still being prepared.
    QTRY_COMPARE(server_->requests().size(), 1);
    QVERIFY(!pending->done);
    token.cancel();
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->failureKind(), std::optional(PlexHttpFailureKind::cancel));

    // A cancelled token refuses later sends without touching the server.
    const auto again = settle(client_->send(request));
    QCOMPARE(again.failureKind(), std::optional(PlexHttpFailureKind::cancel));
    // Still one: the second send failed before reaching the network.
    QCOMPARE(server_->requests().size(), 1);
  }

  void destroyingTheClientFailsRequestsInFlight() {
    server_->stall();
    // Starts the send without waiting for it, so the client can be destroyed while the request is
    // open.
    auto pending = start(client_->send(get("/library/metadata/1")));
    QTRY_COMPARE(server_->requests().size(), 1);
    // The waiting coroutine must still be resumed, here with a cancel failure; otherwise its
    // caller would hang. cleanup() resets the empty pointer again, which does nothing.
    client_.reset();
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->failureKind(), std::optional(PlexHttpFailureKind::cancel));
  }

  // At exit every client of the process is closed: requests in flight on any of them fail
  // (so what waits on them ends), later ones are refused.
  void closingEveryClientEndsEveryRequest() {
    server_->stall();
    // A second client shows that the closing reaches every instance, not only the one made in
    // init().
    auto other = std::make_unique<PlexHttpClient>();
    other->setBaseUrl(server_->baseUrl());
    auto first = start(client_->send(get("/library/metadata/1")));
    auto second = start(other->send(get("/library/metadata/2")));
    QTRY_COMPARE(server_->requests().size(), 2);
    QVERIFY(!first->done && !second->done);
    PlexHttpClient::closeEveryClient();
    QTRY_VERIFY(first->done && second->done);
    QCOMPARE(first->failureKind(), std::optional(PlexHttpFailureKind::cancel));
    QCOMPARE(second->failureKind(), std::optional(PlexHttpFailureKind::cancel));
    // A closed client stays closed: the send fails with the same kind and the server's count
    // remains at 2. The tests that follow get a new client from init() and rely on that one being
    // open.
    const auto later = settle(other->send(get("/library/metadata/3")));
    QCOMPARE(later.failureKind(), std::optional(PlexHttpFailureKind::cancel));
    QCOMPARE(server_->requests().size(), 2);
  }

  void decoding() {
    // Malformed UTF-8 inside a JSON answer is replaced, not fatal.
    server_->route("GET", "/bad-utf8", [](const HttpRequest&, const QStringList&) {
      // The byte C3 opens a two-byte sequence, but a space follows it, and FF cannot occur in
      // UTF-8 at all. The answer must still parse, with U+FFFD in the title.
      return HttpResponse::json(QByteArray("{\"title\":\"caf\xC3 \xFF\"}"));
    });
    server_->route("GET", "/text", [](const HttpRequest&, const QStringList&) { return HttpResponse::text("hello"); });
    server_->route("GET", "/broken-json", [](const HttpRequest&, const QStringList&) {
      return HttpResponse::json("{\"MediaContainer\":");
    });
    server_->route("GET", "/empty", [](const HttpRequest&, const QStringList&) { return HttpResponse::json(""); });
    server_->route("GET", "/vendor-json", [](const HttpRequest&, const QStringList&) {
      HttpResponse response = HttpResponse::json("[1,2]");
      // Neither the "+json" suffix nor the charset parameter may keep this from being read as
      // JSON.
      response.contentType = "application/vnd.plex+json; charset=utf-8";
      return response;
    });

    const auto utf8 = settle(client_->send(get("/bad-utf8")));
    QVERIFY2(utf8.ok(), qPrintable(utf8.failureText()));
    QVERIFY(utf8.value->isJson);
    const QString title = QString::fromStdString(utf8.value->data()["title"].get<std::string>());
    QVERIFY(title.startsWith(QLatin1String("caf")));
    QVERIFY(title.contains(QChar(0xFFFD)));

    const auto text = settle(client_->send(get("/text")));
    QVERIFY(text.ok());
    QVERIFY(!text.value->isJson);
    // An answer of another type is not parsed. Its text is handed over as a JSON string, so data()
    // can be used for both kinds.
    QVERIFY(text.value->data() == nlohmann::json("hello"));

    const auto broken = settle(client_->send(get("/broken-json")));
    QVERIFY(broken.done && broken.error);
    try {
      // An exception pointer can be examined only by throwing it again. Broken JSON must give a
      // PlexFormatException, which is not one of the HTTP failures.
      std::rethrow_exception(broken.error);
    } catch (const PlexFormatException&) {
    } catch (...) {
      QFAIL("expected a format failure");
    }

    const auto empty = settle(client_->send(get("/empty")));
    QVERIFY(empty.ok());
    // An empty body under a JSON type gives null, although an empty text is not valid JSON.
    QVERIFY(empty.value->data().is_null());

    const auto vendor = settle(client_->send(get("/vendor-json")));
    QVERIFY(vendor.ok());
    QVERIFY(vendor.value->data() == nlohmann::json::parse("[1,2]"));

    PlexHttpRequest bytes = get("/text");
    // Asks for the raw bytes, so nothing is decoded and data() stays null.
    bytes.responseType = PlexHttpRequest::ResponseType::bytes;
    const auto raw = settle(client_->send(bytes));
    QVERIFY(raw.ok());
    QCOMPARE(raw.value->bytes, QByteArray("hello"));
    QVERIFY(raw.value->data().is_null());
  }

  // A small answer nested far deeper than any real one is refused as a bad response when it
  // is read; the deepest accepted nesting still reads. Strings may hold brackets.
  void deeplyNestedAnswersAreRefused_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("20000 levels") << 20000 << false;
    QTest::newRow("513 levels") << 513 << false;
    QTest::newRow("512 levels") << 512 << true;
  }
  void deeplyNestedAnswersAreRefused() {
    QFETCH(int, depth);
    QFETCH(bool, accepted);
    // The object in the middle is one level, so depth - 1 arrays around it give the depth exactly:
    // 511 + 1 = 512. Its string holds brackets and an escaped quote; a count that did not skip
    // strings would put the 512 row over the limit.
    const QByteArray body = QByteArray(depth - 1, '[') + "{\"t\":\"[[{\\\"[\"}" + QByteArray(depth - 1, ']');
    server_->route("GET", "/deep", [body](const HttpRequest&, const QStringList&) { return HttpResponse::json(body); });
    const auto deep = settle(client_->send(get("/deep")));
    QVERIFY(deep.done);
    if (accepted) {
      QVERIFY2(deep.ok(), qPrintable(deep.failureText()));
      // Copying goes through the levels recursively, so this shows that the deepest accepted
      // answer can be copied as well as parsed.
      const nlohmann::json copy = deep.value->data();
      QVERIFY(copy.is_array());
      return;
    }
    QCOMPARE(deep.failureKind(), std::optional(PlexHttpFailureKind::badResponse));
    // The status stays 200 because the exchange went well and only the body was refused.
    QCOMPARE(deep.failureStatus(), std::optional(200));
  }

  void redirectsStayOnTheServer() {
    // Expects the very token the client carries, so a redirect followed here would be answered
    // normally. Only the empty request log shows that it was not.
    FakePlexServer other{QStringLiteral("secret-token")};
    QVERIFY(other.start());
    server_->route("GET", "/moved", FakePlexServer::redirect(QStringLiteral("/identity")));
    // Same host but another port, which already makes it a different origin.
    server_->route("GET", "/elsewhere", FakePlexServer::redirect(other.baseUrl() + QStringLiteral("/identity")));
    client_->setDefaultHeaders({{"X-Plex-Token", "secret-token"}});

    const auto same = settle(client_->send(get("/moved")));
    QVERIFY2(same.ok(), qPrintable(same.failureText()));
    QCOMPARE(same.value->statusCode, 200);
    QCOMPARE(server_->requestsTo("/identity").size(), 1);
    // Within the same origin the default headers go along with the redirected request.
    QCOMPARE(server_->requestsTo("/identity").first().header("X-Plex-Token"), QByteArray("secret-token"));

    // Another origin: not followed, the redirect itself is the answer.
    const auto away = settle(client_->send(get("/elsewhere")));
    QVERIFY2(away.ok(), qPrintable(away.failureText()));
    QCOMPARE(away.value->statusCode, 302);
    QVERIFY(other.requests().isEmpty());
  }

 private:
  // Declared before the client so that it is destroyed after it, the same order as in cleanup().
  std::unique_ptr<FakePlexServer> server_;
  std::unique_ptr<PlexHttpClient> client_;
};

int runPlexHttpClientTests(int argc, char** argv) {
  PlexHttpClientTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_plex_http_client.moc"
