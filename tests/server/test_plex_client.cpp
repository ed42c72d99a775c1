// The server client core against fake servers: request headers, probes, the health check,
// endpoint switching and failover through the client, URLs with the token, the answer
// readers, the wrappers and the collapsing of requests in flight.
#include <QElapsedTimer>
#include <QTest>
#include <nlohmann/json.hpp>

#include "fake_plex_server.h"
#include "utils/app_info.h"
#include "server_test_util.h"
#include "services/endpoint_failover_manager.h"
#include "services/plex_client.h"
#include "services/plex_in_flight_requests.h"
#include "utils/plex_url_extension.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using namespace std::chrono_literals;

namespace {

// Product and platform are left at the defaults of PlexConfig, which the header test expects to be
// "Orbel" and "Qt". The token has to equal the one init() gives the fake server.
PlexConfig configFor(const QString& baseUrl) {
  PlexConfig config;
  config.baseUrl = baseUrl;
  config.token = QStringLiteral("tok-123");
  config.clientIdentifier = QStringLiteral("client-1");
  config.version = QStringLiteral("1.2.3");
  return config;
}

// Builds an answer without any network, so the static readers can be tested alone. The text must
// be valid JSON, since parse throws otherwise; only its shape may be wrong.
PlexHttpResponse responseWith(const char* json) {
  PlexHttpResponse response;
  response.statusCode = 200;
  response.setData(nlohmann::json::parse(json));
  return response;
}

}  // namespace

// The tests look at httpClient_ and failoverManager_ directly, because the address is held in more
// than one place and a switch has to keep the config, the transport and the failover list in step.
class PlexClientTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and every data row, so each row starts with a
  // fresh server, an empty request log and no forced answers left over.
  void init() {
    server_ = std::make_unique<FakePlexServer>(QStringLiteral("tok-123"));
    QVERIFY(server_->start());
  }
  void cleanup() { server_.reset(); }

  void configAndHeaders() {
    // The arguments are base URL, client identifier and token, in that order. Only the rest comes
    // from defaults, with the version taken from the application itself.
    const auto created = settle(PlexConfig::create("http://a:32400", "client-1", "tok-123"));
    QVERIFY(created.ok());
    const PlexConfig config = *created.value;
    QCOMPARE(config.product, QStringLiteral("Orbel"));
    QCOMPARE(config.platform, QStringLiteral("Qt"));
    QCOMPARE(config.version, AppInfo::version());
    // copyWith replaces the address in a copy. The original must keep its own, which the last
    // check of this group confirms.
    const PlexConfig moved = config.copyWith("http://b:32400");
    QCOMPARE(moved.baseUrl, QStringLiteral("http://b:32400"));
    QCOMPARE(moved.token, config.token);
    QCOMPARE(moved.clientIdentifier, config.clientIdentifier);
    QCOMPARE(config.baseUrl, QStringLiteral("http://a:32400"));

    // On the wire, in this order.
    PlexClient client(configFor(server_->baseUrl()), {}, {}, "srv", "Server");
    // Sends the one request whose headers are read below; without it, first() would be called on
    // an empty list.
    QVERIFY(settle(client.isHealthy()).value.value_or(false));
    const PlexHeaderList expected = {
        {"X-Plex-Client-Identifier", "client-1"}, {"X-Plex-Product", "Orbel"},
        {"X-Plex-Version", "1.2.3"},              {"X-Plex-Platform", "Qt"},
        {"X-Plex-Client-Profile-Name", "Generic"}, {"Accept", "application/json"},
        {"Accept-Charset", "utf-8"},              {"X-Plex-Token", "tok-123"},
    };
    QCOMPARE(client.config().headers(), expected);
    PlexHeaderList sent;
    const HttpRequest request = server_->requestsTo("/identity").first();
    // Header names are matched without regard to case and stored in the expected spelling, while
    // headers that are not expected, such as Host, are skipped. What remains still shows order,
    // values and repeats: a header sent twice would make the lists differ.
    for (const auto& header : request.headerList)
      for (const auto& wanted : expected)
        if (header.first.compare(wanted.first, Qt::CaseInsensitive) == 0) sent.append({wanted.first, header.second});
    QCOMPARE(sent, expected);
  }

  void constructionRefusesAnUnusableEndpointList() {
    try {
      // The list is not empty, but both entries are blank. That is an error, unlike the {} used by
      // the other tests, which simply means a client without failover.
      PlexClient client(configFor(server_->baseUrl()), {}, {"", ""}, "srv", "Server");
      QFAIL("constructed with no usable endpoint");
    } catch (const std::invalid_argument& e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("At least one endpoint is required"));
    }
  }

  void probe_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("success");
    QTest::newRow("200") << 200 << true;
    // A 401 counts as a success while 403 and 404 do not. This is stricter than isHealthy(), where
    // a 404 still passes.
    QTest::newRow("401") << 401 << true;
    QTest::newRow("403") << 403 << false;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("500") << 500 << false;
  }
  void probe() {
    QFETCH(int, status);
    QFETCH(bool, success);
    // For 200 the server's own root route answers; the other rows override every route.
    if (status != 200) server_->answerAll(status);
    // "client-9" differs from the identifier in configFor, so the header check proves that the
    // value comes from this argument.
    const auto result = settle(PlexClient::testConnectionWithLatency(server_->baseUrl(), "tok-123", "client-9", 5s));
    QVERIFY(result.ok());
    QCOMPARE(result.value->success, success);
    QVERIFY(result.value->latency >= 0);
    const HttpRequest request = server_->requestsTo("/").first();
    QCOMPARE(request.header("X-Plex-Token"), QByteArray("tok-123"));
    QCOMPARE(request.header("X-Plex-Client-Identifier"), QByteArray("client-9"));
    QCOMPARE(request.header("X-Plex-Product"), QByteArray("Orbel"));
    QCOMPARE(request.header("X-Plex-Device-Name"), QByteArray("Orbel"));
  }

  void probeWithoutClientIdentifierSendsOnlyTheToken() {
    // Leaving out the identifier drops the product header along with it, not just the identifier
    // itself.
    const auto result = settle(PlexClient::testConnectionWithLatency(server_->baseUrl(), "tok-123", std::nullopt, 5s));
    QVERIFY(result.value && result.value->success);
    const HttpRequest request = server_->requestsTo("/").first();
    QCOMPARE(request.header("X-Plex-Token"), QByteArray("tok-123"));
    QVERIFY(request.header("X-Plex-Client-Identifier").isEmpty());
    QVERIFY(request.header("X-Plex-Product").isEmpty());
  }

  void probeTimeOutFailsWithTheElapsedTime() {
    server_->stall();
    const auto result = settle(PlexClient::testConnectionWithLatency(server_->baseUrl(), "tok-123", std::nullopt, 300ms));
    // A time-out is not a failure of the task. The task ends normally and reports success as
    // false, so callers read one result instead of catching exceptions.
    QVERIFY(result.ok());
    QVERIFY(!result.value->success);
    // The limit is 300 ms. The lower bound leaves 50 ms for coarse timers, and the upper one is
    // wide enough for a slow machine while still catching a probe that ignores its limit.
    QVERIFY2(result.value->latency >= 250 && result.value->latency < 5000, qPrintable(QString::number(result.value->latency)));

    server_->refuse();
    const auto refused = settle(PlexClient::testConnectionWithLatency(server_->baseUrl(), "tok-123", std::nullopt, 300ms));
    QVERIFY(refused.ok());
    QVERIFY(!refused.value->success);
  }

  void averagedProbe() {
    // A successful averaged probe measures twice, hence two requests to the root path.
    const auto both = settle(PlexClient::testConnectionWithAverageLatency(server_->baseUrl(), "tok-123"));
    QVERIFY(both.value && both.value->success);
    QCOMPARE(server_->requestsTo("/").size(), 2);

    // A failed first attempt ends the probe.
    server_->clearRequests();
    server_->answerAll(404);
    const auto failed = settle(PlexClient::testConnectionWithAverageLatency(server_->baseUrl(), "tok-123"));
    QVERIFY(failed.value && !failed.value->success);
    QCOMPARE(server_->requestsTo("/").size(), 1);
  }

  void isHealthy_data() {
    QTest::addColumn<int>("status");  // 0: refused
    QTest::addColumn<bool>("healthy");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("401") << 401 << true;
    // Any answer below 500 means the server is up, even one that refuses the token or does not
    // know the path. Only 5xx and no connection at all count as unhealthy.
    QTest::newRow("404") << 404 << true;
    QTest::newRow("500") << 500 << false;
    QTest::newRow("unreachable") << 0 << false;
  }
  void isHealthy() {
    QFETCH(int, status);
    QFETCH(bool, healthy);
    if (status == 0)
      server_->refuse();
    else if (status != 200)
      server_->answerAll(status);
    PlexClient client(configFor(server_->baseUrl()), {}, {}, "srv", "Server");
    const auto result = settle(client.isHealthy());
    // An unreachable server also ends the task normally, with false as its value.
    QVERIFY(result.ok());
    QCOMPARE(*result.value, healthy);
  }

  void endpointSwitch() {
    QStringList changes;
    auto onChanged = [&changes](const QString& url) -> QCoro::Task<> {
      changes << url;
      co_return;
    };
    PlexClient client(configFor("http://a:1"), onChanged, {}, "srv", "Server");
    // Switching to the address already in use does nothing, so the callback must not run.
    QVERIFY(settle(client.handleEndpointSwitch_("http://a:1")).ok());
    QVERIFY(changes.isEmpty());
    QVERIFY(settle(client.handleEndpointSwitch_(server_->baseUrl())).ok());
    QCOMPARE(changes, QStringList{server_->baseUrl()});
    QCOMPARE(client.config().baseUrl, server_->baseUrl());
    QCOMPARE(client.config().token, QStringLiteral("tok-123"));
    // The config and the transport each hold the address. If only one of them moved, the client
    // would report one server and talk to another; the health check after this proves it with a
    // real request, since nothing is expected to answer at the first address.
    QCOMPARE(client.httpClient_->baseUrl(), server_->baseUrl());
    QVERIFY(settle(client.isHealthy()).value.value_or(false));
  }

  void updateEndpointPreferences() {
    QStringList changes;
    auto onChanged = [&changes](const QString& url) -> QCoro::Task<> {
      changes << url;
      co_return;
    };
    // Without failover nothing changes.
    PlexClient plain(configFor("http://a:1"), onChanged, {}, "srv", "Server");
    // With no endpoint list given at construction there is no failover to reorder, so the call
    // succeeds and is ignored.
    QVERIFY(settle(plain.updateEndpointPreferences({"http://b:2"})).ok());
    QCOMPARE(plain.config().baseUrl, QStringLiteral("http://a:1"));

    PlexClient client(configFor("http://a:1"), onChanged, {"http://a:1", "http://b:2"}, "srv", "Server");
    // An empty list is ignored too: the client keeps its endpoints and its current address.
    QVERIFY(settle(client.updateEndpointPreferences({})).ok());
    QCOMPARE(client.config().baseUrl, QStringLiteral("http://a:1"));
    QVERIFY(changes.isEmpty());

    // The new list puts another address first, so the client moves there at once and announces it,
    // without waiting for a request to fail.
    QVERIFY(settle(client.updateEndpointPreferences({"http://b:2", "http://a:1"})).ok());
    QCOMPARE(changes, QStringList{"http://b:2"});
    QCOMPARE(client.config().baseUrl, QStringLiteral("http://b:2"));
    QCOMPARE(client.failoverManager_->cursor(), 0);
    QCOMPARE(client.failoverManager_->failoverGeneration(), 1);
  }

  // Failover through the client: A does not answer, B does; later B goes down and A is back.
  void failoverThroughTheClient() {
    // Shares the token of the first server, because a switch changes the address only and the
    // client goes on sending the same token.
    FakePlexServer second{QStringLiteral("tok-123")};
    QVERIFY(second.start());
    QStringList changes;
    auto onChanged = [&changes](const QString& url) -> QCoro::Task<> {
      changes << url;
      co_return;
    };
    const QString a = server_->baseUrl();
    const QString b = second.baseUrl();
    PlexClient client(configFor(a), onChanged, {a, b}, "srv", "Server");
    server_->refuse();
    // A single call is enough: the refused attempt at the first server is repeated on the second
    // within the same request, and the caller sees only the good answer.
    QVERIFY(settle(client.isHealthy()).value.value_or(false));
    QCOMPARE(changes, QStringList{b});
    QCOMPARE(client.config().baseUrl, b);
    QCOMPARE(second.requestsTo("/identity").size(), 1);
    QCOMPARE(second.requestsTo("/identity").first().header("X-Plex-Token"), QByteArray("tok-123"));

    second.refuse();
    // The server has to come back on its former port, as the client's list still holds the address
    // read into a above.
    QVERIFY(server_->start());
    QVERIFY(settle(client.isHealthy()).value.value_or(false));
    // From the last entry the search wraps round to the first, so the client can return to an
    // endpoint that failed earlier.
    QCOMPARE(changes, QStringList({b, a}));
    QCOMPARE(client.config().baseUrl, a);
    QCOMPARE(server_->requestsTo("/identity").size(), 1);
  }

  void thumbnailUrl_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("path") << "/library/metadata/7/thumb/1" << "http://h:32400/library/metadata/7/thumb/1?X-Plex-Token=tok-123";
    QTest::newRow("with query") << "/photo?size=2" << "http://h:32400/photo?size=2&X-Plex-Token=tok-123";
    // This row and the next two give an empty text. The token is added only to a path that starts
    // with a single slash, so it cannot end up in a URL for a host named by the path itself.
    QTest::newRow("absolute url") << "http://evil.example/x" << "";
    QTest::newRow("scheme-relative") << "//evil.example/x" << "";
    QTest::newRow("relative") << "library/metadata/7" << "";
  }
  void thumbnailUrl() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // Only text is built here, so the host need not exist and no request is sent.
    PlexClient client(configFor("http://h:32400"), {}, {}, "srv", "Server");
    QCOMPARE(client.getThumbnailUrl(path), expected);
  }

  void tokenInUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no token") << "http://h/a" << "" << "http://h/a";
    QTest::newRow("first parameter") << "http://h/a" << "t1" << "http://h/a?X-Plex-Token=t1";
    QTest::newRow("more parameters") << "http://h/a?b=1" << "t1" << "http://h/a?b=1&X-Plex-Token=t1";
    // An unencoded "&" would start a new parameter and "#" would cut the token off as a fragment.
    // Encoded, they become %26 and %23, with "=" as %3D and the space as %20.
    QTest::newRow("encoded") << "http://h/a" << "t&x=1 #" << "http://h/a?X-Plex-Token=t%26x%3D1%20%23";
  }
  void tokenInUrl() {
    QFETCH(QString, url);
    QFETCH(QString, token);
    QFETCH(QString, expected);
    QCOMPARE(withPlexToken(url, token), expected);
  }

  void pathHelpers() {
    QCOMPARE(encodePathSegment("12"), QStringLiteral("12"));
    // The slash becomes %2F, so an id cannot add path levels, and "?" and "#" cannot begin a query
    // or a fragment. Dots stay as they are.
    QCOMPARE(encodePathSegment("../1?x=2#y/z"), QStringLiteral("..%2F1%3Fx%3D2%23y%2Fz"));
    QVERIFY(isServerPath("/"));
    QVERIFY(isServerPath("/library/sections/1/folder?parent=3"));
    QVERIFY(!isServerPath("//host/x"));
    // Many URL parsers read a backslash as a slash, which would turn this into "//host/x" and so
    // into another host.
    QVERIFY(!isServerPath("/\\host/x"));
    QVERIFY(!isServerPath("https://host/x"));
    QVERIFY(!isServerPath(""));
  }

  void readers() {
    // The readers separate absence from a wrong type. A missing or null container gives a null
    // pointer, while a container of the wrong kind, such as the array below, throws.
    QVERIFY(!PlexClient::getMediaContainer_(responseWith("[1]")));
    QVERIFY(!PlexClient::getMediaContainer_(responseWith(R"({"other":{}})")));
    QVERIFY(!PlexClient::getMediaContainer_(responseWith(R"({"MediaContainer":null})")));
    QVERIFY_THROWS_EXCEPTION(PlexResponseError, PlexClient::getMediaContainer_(responseWith(R"({"MediaContainer":[]})")));
    QVERIFY(!PlexClient::getMediaContainer_(PlexHttpResponse()));

    // An empty list and a missing one are treated alike: there is no first entry, which is not an
    // error.
    QVERIFY(!PlexClient::getFirstMetadataJson_(responseWith(R"({"MediaContainer":{"Metadata":[]}})")));
    QVERIFY(!PlexClient::getFirstMetadataJson_(responseWith(R"({"MediaContainer":{"size":0}})")));
    // Kept in a named variable because the reader returns a pointer into the response. Taken from
    // a temporary, it would dangle by the next statement.
    const PlexHttpResponse two = responseWith(R"({"MediaContainer":{"Metadata":[{"ratingKey":"1"},{"ratingKey":"2"}]}})");
    const nlohmann::json* first = PlexClient::getFirstMetadataJson_(two);
    QVERIFY(first);
    QCOMPARE((*first)["ratingKey"].get<std::string>(), std::string("1"));
    QVERIFY_THROWS_EXCEPTION(PlexResponseError,
                             PlexClient::getFirstMetadataJson_(responseWith(R"({"MediaContainer":{"Metadata":[7]}})")));

    QCOMPARE(PlexClient::containerEntries_(two, "Metadata").size(), 2);
    QVERIFY(PlexClient::containerEntries_(two, "Directory").isEmpty());
    // Entries that are not objects are left to the record readers, which skip them.
    QCOMPARE(PlexClient::containerEntries_(responseWith(R"({"MediaContainer":{"Directory":[{},"x"]}})"), "Directory").size(),
             2);
    // A missing key gives an empty list, but a key that holds something other than an array is
    // refused.
    QVERIFY_THROWS_EXCEPTION(PlexResponseError,
                             PlexClient::containerEntries_(responseWith(R"({"MediaContainer":{"Directory":{}}})"), "Directory"));
  }

  // The rows differ between the two rules at 201 and 204: exactly200 rejects them, any2xx accepts
  // them. A refusal or a lost connection is false under both.
  void boolWrapper_data() {
    QTest::addColumn<int>("status");  // 0: refused
    QTest::addColumn<bool>("exactly200");
    QTest::addColumn<bool>("any2xx");
    QTest::newRow("200") << 200 << true << true;
    QTest::newRow("201") << 201 << false << true;
    QTest::newRow("204") << 204 << false << true;
    QTest::newRow("401") << 401 << false << false;
    QTest::newRow("404") << 404 << false << false;
    QTest::newRow("500") << 500 << false << false;
    QTest::newRow("unreachable") << 0 << false << false;
  }
  void boolWrapper() {
    QFETCH(int, status);
    QFETCH(bool, exactly200);
    QFETCH(bool, any2xx);
    // The unreachable row has no status to answer with. It registers 200 merely to have a value;
    // refuse() keeps that answer from being sent.
    server_->route("PUT", "/change", HttpResponse::json("", status ? status : 200));
    if (status == 0) server_->refuse();
    PlexClient client(configFor(server_->baseUrl()), {}, {}, "srv", "Server");
    PlexHttpRequest request;
    request.method = "PUT";
    request.path = "/change";
    // Without a rule argument the wrapper accepts only 200. Failures end as a plain false, so the
    // task itself has a value in every row.
    const auto strict = settle(PlexClient::wrapBoolApiCall_(client.httpClient_->send(request), "Failed to change"));
    QCOMPARE(strict.value, std::optional(exactly200));
    // Sends the request a second time, since a finished task cannot be judged again under another
    // rule.
    const auto lenient = settle(PlexClient::wrapBoolApiCall_(client.httpClient_->send(request), "Failed to change",
                                                             PlexClient::SuccessRule::status2xx));
    QCOMPARE(lenient.value, std::optional(any2xx));

    // A change that must be done: anything but 2xx fails.
    PlexHttpResponse answer;
    answer.statusCode = status;
    if (any2xx) {
      // Has no return value to compare. Not throwing is the check, because an escaping exception
      // would fail the test.
      PlexClient::requireSuccess_(answer);
    } else if (status) {
      try {
        PlexClient::requireSuccess_(answer);
        QFAIL("a refused change counted as done");
      } catch (const PlexHttpException& e) {
        QCOMPARE(e.kind(), PlexHttpFailureKind::badResponse);
        QCOMPARE(e.statusCode(), std::optional(status));
      }
    }
  }

  void listWrapper() {
    server_->addItem(FakePlexServer::movie("1", "One"));
    PlexClient client(configFor(server_->baseUrl()), {}, {}, "srv", "Server");
    // The entries are pointers into the response, so the reader copies the titles out while the
    // response is still alive.
    auto titles = [](const PlexHttpResponse& response) {
      QStringList out;
      for (const nlohmann::json* entry : PlexClient::containerEntries_(response, "Metadata"))
        out << QString::fromStdString(entry->at("title").get<std::string>());
      return out;
    };
    PlexHttpRequest request;
    request.path = "/library/metadata/1";
    const auto ok = settle(PlexClient::wrapListApiCall_<QString>(client.httpClient_->send(request), titles, "Failed"));
    QCOMPARE(ok.value, std::optional(QList<QString>{"One"}));

    // A reader failure and a request failure both give an empty list.
    auto throwing = [](const PlexHttpResponse&) -> QStringList { throw PlexResponseError("bad entry"); };
    const auto unreadable =
        settle(PlexClient::wrapListApiCall_<QString>(client.httpClient_->send(request), throwing, "Failed"));
    // The value is present but empty, so a caller cannot tell a failure from a list that really
    // has no entries.
    QCOMPARE(unreadable.value, std::optional(QList<QString>{}));
    server_->answerAll(500);
    const auto failed = settle(PlexClient::wrapListApiCall_<QString>(client.httpClient_->send(request), titles, "Failed"));
    QCOMPARE(failed.value, std::optional(QList<QString>{}));
  }

  // Concurrent requests for one key collapse into one request; the entry goes when it is done.
  void inFlightRequestsCollapse() {
    server_->addItem(FakePlexServer::movie("7", "Seven"));
    server_->addItem(FakePlexServer::movie("8", "Eight"));
    PlexClient client(configFor(server_->baseUrl()), {}, {}, "srv", "Server");
    PlexInFlightRequests<QString> pending;
    // Gives back a starter, not a running task. A call that joins a request in flight can then
    // drop its starter unused, and nothing is sent for it.
    auto fetch = [&client](QString key) -> PlexInFlightRequests<QString>::Start {
      // The captures live in the lambda object, not in the coroutine frame. Both are read before
      // the first suspension; code added after the co_await may use them only if the starter is
      // still alive.
      return [&client, key]() -> QCoro::Task<QString> {
        PlexHttpRequest request;
        request.path = QStringLiteral("/library/metadata/") + encodePathSegment(key);
        const PlexHttpResponse response = co_await client.httpClient_->send(request);
        // Turns a refused answer into an exception. Otherwise a missing item could give a null
        // first entry, which the next line would dereference.
        PlexClient::requireSuccess_(response);
        co_return QString::fromStdString(PlexClient::getFirstMetadataJson_(response)->at("title").get<std::string>());
      };
    };
    QFuture<QString> first = pending.run("7", fetch("7"));
    QFuture<QString> second = pending.run("7", fetch("7"));
    QFuture<QString> other = pending.run("8", fetch("8"));
    QVERIFY(pending.isPending("7"));
    // Three calls but two keys. The event loop has not run since the calls, so no answer can have
    // arrived and removed an entry.
    QCOMPARE(pending.size(), 2);
    // settle() takes a coroutine task, so this wraps the future in one. The future is passed by
    // value so that the coroutine frame keeps its own copy.
    auto awaitFuture = [](QFuture<QString> future) -> QCoro::Task<QString> { co_return co_await future; };
    const auto a = settle(awaitFuture(first));
    const auto b = settle(awaitFuture(second));
    const auto c = settle(awaitFuture(other));
    QCOMPARE(a.value, std::optional<QString>("Seven"));
    QCOMPARE(b.value, std::optional<QString>("Seven"));
    QCOMPARE(c.value, std::optional<QString>("Eight"));
    QCOMPARE(server_->requestsTo("/library/metadata/7").size(), 1);
    QCOMPARE(server_->requestsTo("/library/metadata/8").size(), 1);
    QCOMPARE(pending.size(), 0);

    // After completion a call sends anew.
    QVERIFY(settle(awaitFuture(pending.run("7", fetch("7")))).ok());
    // One request shared by the first two calls plus this new one. A result kept after completion
    // would leave the count at 1.
    QCOMPARE(server_->requestsTo("/library/metadata/7").size(), 2);

    // A failure reaches every sharer and leaves no entry behind, so the next call retries.
    QFuture<QString> missing1 = pending.run("9", fetch("9"));
    QFuture<QString> missing2 = pending.run("9", fetch("9"));
    const auto m1 = settle(awaitFuture(missing1));
    const auto m2 = settle(awaitFuture(missing2));
    QCOMPARE(m1.failureKind(), std::optional(PlexHttpFailureKind::badResponse));
    QCOMPARE(m2.failureKind(), std::optional(PlexHttpFailureKind::badResponse));
    QCOMPARE(server_->requestsTo("/library/metadata/9").size(), 1);
    QVERIFY(!pending.isPending("9"));
    // With the item now present, the same key must succeed, which shows that the earlier failure
    // was not remembered.
    server_->addItem(FakePlexServer::movie("9", "Nine"));
    QCOMPARE(settle(awaitFuture(pending.run("9", fetch("9")))).value, std::optional<QString>("Nine"));
  }

 private:
  std::unique_ptr<FakePlexServer> server_;
};

int runPlexClientTests(int argc, char** argv) {
  PlexClientTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_plex_client.moc"
