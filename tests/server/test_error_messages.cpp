// The messages screens show for failed loads: by the kind of failure, never with the
// request's URL or token.
#include <QTest>

#include "operations_fixture.h"
#include "utils/app_logger.h"
#include "utils/error_message_mapper.h"

class ErrorMessagesTest : public QObject, public OperationsFixture {
  Q_OBJECT

 private slots:
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  void requestErrors_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");  // -1: none
    QTest::addColumn<QString>("message");
    const int none = -1;
    QTest::newRow("connection time-out") << int(PlexHttpFailureKind::connectionTimeout) << none
                                         << "Connection timeout while loading library content";
    QTest::newRow("receive time-out") << int(PlexHttpFailureKind::receiveTimeout) << none
                                      << "Connection timeout while loading library content";
    QTest::newRow("connection error") << int(PlexHttpFailureKind::connectionError) << none
                                      << "Unable to connect to Plex server";
    const QString didNotGoThrough =
        QStringLiteral("Failed to load library content: The request did not go through. Please try again.");
    QTest::newRow("send time-out") << int(PlexHttpFailureKind::sendTimeout) << none << didNotGoThrough;
    QTest::newRow("cancelled") << int(PlexHttpFailureKind::cancel) << none << didNotGoThrough;
    QTest::newRow("unclassified") << int(PlexHttpFailureKind::unknown) << none << didNotGoThrough;
    // A status line never reaches the user: the server's fault or its refusal, in words.
    const QString serverProblem =
        QStringLiteral("Failed to load library content: The server ran into a problem. Please try again in a moment.");
    QTest::newRow("server error") << int(PlexHttpFailureKind::badResponse) << 500 << serverProblem;
    QTest::newRow("gateway") << int(PlexHttpFailureKind::badResponse) << 503 << serverProblem;
    QTest::newRow("no status") << int(PlexHttpFailureKind::badResponse) << none << serverProblem;
    QTest::newRow("refused") << int(PlexHttpFailureKind::badResponse) << 403
                             << "Failed to load library content: The server refused the request. Check that this "
                                "account may use it, then try again.";
  }
  void requestErrors() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, message);
    const auto failureKind = PlexHttpFailureKind(kind);
    MemoryLogOutput::clearLogs();
    const std::optional<int> code = status < 0 ? std::nullopt : std::optional<int>(status);
    QCOMPARE(mapRequestErrorToMessage(PlexHttpException(failureKind, code), "library content"), message);
    const bool ownText = failureKind == PlexHttpFailureKind::connectionTimeout ||
                         failureKind == PlexHttpFailureKind::receiveTimeout ||
                         failureKind == PlexHttpFailureKind::connectionError;
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    QCOMPARE(logs.isEmpty(), ownText);
    if (!ownText) {
      QCOMPARE(logs.first().level, LogLevel::error);
      QCOMPARE(logs.first().message, QStringLiteral("Error loading library content"));
    }
  }

  // A real failed request: the message names the status, not the URL or the token.
  void badResponseFromTheServer() {
    server().answerAll(503);
    auto c = client();
    const auto failed = settle(c->getOnDeck());
    QVERIFY(failed.httpFailure());
    const QString message = mapRequestErrorToMessage(*failed.httpFailure(), "continue watching");
    QCOMPARE(message,
             QStringLiteral("Failed to load continue watching: The server ran into a problem. Please try again in a moment."));
    QVERIFY(!message.contains(QString::fromLatin1(token)));
    QVERIFY(!message.contains(server().baseUrl()));
  }

  // Texts with their own lead-in ("Authentication failed: {error}") get the failure's human
  // text by kind; an exception's name never shows.
  void failureDescriptions() {
    const auto of = [](auto failure) { return describeFailure(std::make_exception_ptr(failure), "servers"); };
    QCOMPARE(of(PlexHttpException(PlexHttpFailureKind::badResponse, 500)),
             QStringLiteral("The server ran into a problem. Please try again in a moment."));
    QCOMPARE(of(PlexHttpException(PlexHttpFailureKind::badResponse, 401)),
             QStringLiteral("The server refused the request. Check that this account may use it, then try again."));
    QCOMPARE(of(PlexHttpException(PlexHttpFailureKind::connectionError)), QStringLiteral("Unable to connect to Plex server"));
    // A time-out is a sentence of its own: no English context inside another language's text.
    for (const auto kind : {PlexHttpFailureKind::receiveTimeout, PlexHttpFailureKind::connectionTimeout})
      QCOMPARE(of(PlexHttpException(kind)),
               QStringLiteral("The server took too long to answer. Please check your network and try again."));
    QCOMPARE(of(std::runtime_error("No valid servers found.")), QStringLiteral("No valid servers found."));
    QCOMPARE(describeFailure(std::make_exception_ptr(42), "servers"), QStringLiteral("Unknown"));
  }

  void unexpectedErrors() {
    MemoryLogOutput::clearLogs();
    QCOMPARE(mapUnexpectedErrorToMessage(std::runtime_error("boom"), "hubs"), QStringLiteral("Failed to load hubs: boom"));
    QCOMPARE(MemoryLogOutput::getLogs().first().message, QStringLiteral("Unexpected error in hubs"));
    QCOMPARE(MemoryLogOutput::getLogs().first().error, std::optional<QString>("boom"));
  }
};

int runErrorMessagesTests(int argc, char** argv) {
  ErrorMessagesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_error_messages.moc"
