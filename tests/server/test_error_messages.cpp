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
    QTest::addColumn<QString>("message");
    QTest::newRow("connection time-out") << int(PlexHttpFailureKind::connectionTimeout)
                                         << "Connection timeout while loading library content";
    QTest::newRow("receive time-out") << int(PlexHttpFailureKind::receiveTimeout)
                                      << "Connection timeout while loading library content";
    QTest::newRow("connection error") << int(PlexHttpFailureKind::connectionError) << "Unable to connect to Plex server";
    QTest::newRow("send time-out") << int(PlexHttpFailureKind::sendTimeout)
                                   << "Failed to load library content: Sending the request timed out";
    QTest::newRow("cancelled") << int(PlexHttpFailureKind::cancel)
                               << "Failed to load library content: Request cancelled";
    QTest::newRow("unclassified") << int(PlexHttpFailureKind::unknown)
                                  << "Failed to load library content: Request failed";
  }
  void requestErrors() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    const auto failureKind = PlexHttpFailureKind(kind);
    MemoryLogOutput::clearLogs();
    QCOMPARE(mapRequestErrorToMessage(PlexHttpException(failureKind), "library content"), message);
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
    QCOMPARE(message, QStringLiteral("Failed to load continue watching: Bad response: HTTP status 503"));
    QVERIFY(!message.contains(QString::fromLatin1(token)));
    QVERIFY(!message.contains(server().baseUrl()));
  }

  // Texts with their own lead-in ("Authentication failed: {error}") get the failure's human
  // text by kind; an exception's name never shows.
  void failureDescriptions() {
    const auto of = [](auto failure) { return describeFailure(std::make_exception_ptr(failure), "servers"); };
    QCOMPARE(of(PlexHttpException(PlexHttpFailureKind::badResponse, 500)), QStringLiteral("Bad response: HTTP status 500"));
    QCOMPARE(of(PlexHttpException(PlexHttpFailureKind::connectionError)), QStringLiteral("Unable to connect to Plex server"));
    QCOMPARE(of(PlexHttpException(PlexHttpFailureKind::receiveTimeout)),
             QStringLiteral("Connection timeout while loading servers"));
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
