// The sentences screens show for failures: by the kind of failure, never with the request's
// URL or token.
#include <QTest>

#include "operations_fixture.h"
#include "services/error_message_mapper.h"
#include "test_classes.h"
#include "utils/failure_text.h"

class ErrorMessagesTest : public QObject, public OperationsFixture {
  Q_OBJECT

 private slots:
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  // Every kind of request failure in words, alone and after a load's lead-in.
  void requestErrors_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");  // -1: none
    QTest::addColumn<QString>("sentence");
    const int none = -1;
    const QString tooSlow = QStringLiteral("The server took too long to answer. Please check your network and try again.");
    QTest::newRow("connection time-out") << int(PlexHttpFailureKind::connectionTimeout) << none << tooSlow;
    QTest::newRow("receive time-out") << int(PlexHttpFailureKind::receiveTimeout) << none << tooSlow;
    QTest::newRow("connection error")
        << int(PlexHttpFailureKind::connectionError) << none
        << "Unable to connect to Plex server. Check that the server is running and reachable, then try again.";
    const QString didNotGoThrough = QStringLiteral("The request did not go through. Please try again.");
    QTest::newRow("send time-out") << int(PlexHttpFailureKind::sendTimeout) << none << didNotGoThrough;
    QTest::newRow("cancelled") << int(PlexHttpFailureKind::cancel) << none << didNotGoThrough;
    QTest::newRow("unclassified") << int(PlexHttpFailureKind::unknown) << none << didNotGoThrough;
    // A status line never reaches the user: the server's fault or its refusal, in words.
    const QString serverProblem = QStringLiteral("The server ran into a problem. Please try again in a moment.");
    QTest::newRow("server error") << int(PlexHttpFailureKind::badResponse) << 500 << serverProblem;
    QTest::newRow("gateway") << int(PlexHttpFailureKind::badResponse) << 503 << serverProblem;
    QTest::newRow("no status") << int(PlexHttpFailureKind::badResponse) << none << serverProblem;
    const QString refused =
        QStringLiteral("The server refused the request. Check that this account may use it, then try again.");
    QTest::newRow("refused") << int(PlexHttpFailureKind::badResponse) << 403 << refused;
    QTest::newRow("unauthorised") << int(PlexHttpFailureKind::badResponse) << 401 << refused;
  }
  void requestErrors() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    const std::optional<int> code = status < 0 ? std::nullopt : std::optional<int>(status);
    const auto failure = std::make_exception_ptr(PlexHttpException(PlexHttpFailureKind(kind), code));
    QCOMPARE(describeFailure(failure, "library content"), sentence);
    QCOMPARE(describeLoadFailure(failure, "Recommended"), "Failed to load Recommended: " + sentence);
  }

  // The text for logs is a request failure's own message (its kind and status, never the URL),
  // however the failure is held, with every character of its detail.
  void logTextOfRequestFailures() {
    const PlexHttpException failure(PlexHttpFailureKind::connectionError, std::nullopt, nullptr,
                                    QStringLiteral("Hôte injoignable – 接続できません"));
    QVERIFY(failure.message().contains(QStringLiteral("接続できません")));
    QCOMPARE(failureText(failure), failure.message());
    QCOMPARE(failureText(std::make_exception_ptr(failure)), failure.message());
    try {
      throw failure;
    } catch (...) {
      QCOMPARE(currentFailureText(), failure.message());
    }
  }

  // A real failed request: the message is in words, without the URL or the token.
  void badResponseFromTheServer() {
    server().answerAll(503);
    auto c = client();
    const auto failed = settle(c->getOnDeck());
    QVERIFY(failed.httpFailure());
    const QString message = describeLoadFailure(failed.error, "Continue Watching");
    QCOMPARE(message,
             QStringLiteral("Failed to load Continue Watching: The server ran into a problem. Please try again in a moment."));
    QVERIFY(!message.contains(QString::fromLatin1(token)));
    QVERIFY(!message.contains(server().baseUrl()));
  }

  // Other failures say what they say; an exception's name never shows.
  void otherFailures() {
    QCOMPARE(describeFailure(std::make_exception_ptr(std::runtime_error("No valid servers found.")), "servers"),
             QStringLiteral("No valid servers found."));
    QCOMPARE(describeFailure(std::make_exception_ptr(std::runtime_error("")), "servers"), QStringLiteral("Unknown"));
    QCOMPARE(describeFailure(std::make_exception_ptr(42), "servers"), QStringLiteral("Unknown"));
  }
};

int runErrorMessagesTests(int argc, char** argv) {
  ErrorMessagesTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_error_messages.moc"
