// The application log (levels, in-memory store, cap, order, console line, Qt's own
// messages) and the redaction applied to every entry.
#include "utils/app_logger.h"
#include "utils/log_redaction.h"

#include <QTest>
#include <QtConcurrent>

// Drives the logger from its public calls to the kept entries and compares the exact text that
// comes out. Secrets are registered with LogRedactionManager, an event goes through appLogger() or
// Qt's message handler, and the result is read back from MemoryLogOutput; some tests call
// redactSensitiveData() or add() directly to isolate one stage. Registry, store and minimum level
// are reached through static or free functions and outlive a single test, so init() has to reset
// them before each one. Tests with a _data twin run once per row, each row after its own reset.
class TestAppLog : public QObject {
  Q_OBJECT
 private slots:
  void init();

  void redaction_data();
  void redaction();
  void registeredAddressForms();
  void ipv4HostsAreNotRegistered();
  void tokenRegistryEvictsOldestAndClears();
  void maskUrlPreviewShapes_data();
  void maskUrlPreviewShapes();

  void levelSwitchingAppliesToTheNextEventEverywhere();
  void logsAreNewestFirstSnapshots();
  void estimatedSizeAndCap();
  void clearLogsThenOneEvent();
  void entriesKeepRedactedTexts();
  void consoleLineFormat();
  void qtMessagesAreRedactedAndKept();
  void loggingFromManyThreads();
  void detailsText();
};

// QTest calls this before each test function and each data row. A token left over from an earlier
// row would mask text in the next one, and leftover entries would break the size checks. Passing
// true lets debug events through, which loggingFromManyThreads() relies on.
void TestAppLog::init() {
  LogRedactionManager::clearTrackedValues();
  MemoryLogOutput::clearLogs();
  setLoggerLevel(true);
}

// Each row gives the tokens and addresses to register, then the input and the exact output. Values
// must be streamed in the order of the columns. Together the rows pin the order of the rules:
// registered tokens first, then IPv4 addresses, then registered server addresses.
void TestAppLog::redaction_data() {
  QTest::addColumn<QStringList>("tokens");
  QTest::addColumn<QStringList>("urls");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  const QStringList token{"abcDEF123tok"};
  const QStringList server{"https://plex.example.com:32400"};
  QTest::newRow("token in free text") << token << QStringList() << "using abcDEF123tok now"
                                      << "using [REDACTED_TOKEN] now";
  // The label X-Plex-Token= would match the label rule too, but the expected marker is
  // [REDACTED_TOKEN] and not [REDACTED]. A registered token is replaced first, and the label rule
  // must then leave that marker alone.
  QTest::newRow("token inside a query") << token << QStringList() << "GET /library?a=1&X-Plex-Token=abcDEF123tok&b=2"
                                        << "GET /library?a=1&X-Plex-Token=[REDACTED_TOKEN]&b=2";
  // A token is also found in its form-encoded spelling: the space becomes +, the slash %2F and the
  // plus %2B, so "a b/c+d" is matched as "a+b%2Fc%2Bd".
  QTest::newRow("query-encoded token") << QStringList{"a b/c+d"} << QStringList() << "q=a+b%2Fc%2Bd&x"
                                       << "q=[REDACTED_TOKEN]&x";
  // Registration also stores the address with a trailing slash. That 31-character form has to be
  // tried before the 30-character one, so the slash is part of the match and the kept tail is
  // "m:32400/". With the shorter form first the tail would be "om:32400" followed by a separate
  // slash.
  QTest::newRow("address with path: longest form wins")
      << QStringList() << server << "Connecting to https://plex.example.com:32400/library"
      << "Connecting to https://plex...[REDACTED_URL]...m:32400/library";
  QTest::newRow("address alone") << QStringList() << server << "at https://plex.example.com:32400"
                                 << "at https://plex...[REDACTED_URL]...om:32400";
  QTest::newRow("short address keeps its halves") << QStringList() << QStringList{"http://a.b"} << "x http://a.b y"
                                                  << "x http:...[REDACTED_URL]...//a.b y";
  // Both registries act on one line: the address is cut to its preview while the path stays
  // readable, and the token in the query gets its own marker.
  QTest::newRow("token inside a Qt network error")
      << token << server
      << "Error transferring https://plex.example.com:32400/library/sections?X-Plex-Token=abcDEF123tok - server "
         "replied: Unauthorized"
      << "Error transferring https://plex...[REDACTED_URL]...m:32400/library/sections?X-Plex-Token=[REDACTED_TOKEN] "
         "- server replied: Unauthorized";
  QTest::newRow("ipv4 dotted") << QStringList() << QStringList() << "http://192.168.1.20:32400/"
                               << "http://192.x.x.20:32400/";
  QTest::newRow("ipv4 hyphenated") << QStringList() << QStringList() << "host 10-20-30-40 up" << "host 10-x-x-40 up";
  // The rule looks at shape alone, so a four-part version number is masked like an address.
  QTest::newRow("version number") << QStringList() << QStringList() << "version 1.2.3.4" << "version 1.x.x.4";
  // The three separators must be the same character; one hyphen among dots means there is no
  // match.
  QTest::newRow("mixed separators stay") << QStringList() << QStringList() << "build 1.2-3.4" << "build 1.2-3.4";
  // The IPv4 rule turns 10-1-2-3 into 10-x-x-3 inside the host name. The registered address then
  // no longer occurs in the text, so no [REDACTED_URL] preview appears.
  QTest::newRow("ipv4 rule runs first") << QStringList() << QStringList{"https://10-1-2-3.abcdef.plex.direct:32400"}
                                        << "via https://10-1-2-3.abcdef.plex.direct:32400"
                                        << "via https://10-x-x-3.abcdef.plex.direct:32400";
  // The token contains 12-34-56-78, which has the shape of a hyphenated address. If the IPv4 rule
  // ran before the token rule, the text would hold 12-x-x-78, the registered token would not be
  // found, and its outer parts would stay readable.
  QTest::newRow("token before the address rule") << QStringList{"ab-12-34-56-78-cdefgh"} << QStringList()
                                                 << "using ab-12-34-56-78-cdefgh now" << "using [REDACTED_TOKEN] now";
  // A title cut in the middle of an emoji leaves a lone surrogate; the rules still apply.
  const QString cutHigh = QStringLiteral("Title ") + QChar(0xD83D);
  const QString cutLow = QChar(0xDE00) + QStringLiteral(" Title");
  const QString replaced = QStringLiteral("Title ") + QChar(0xFFFD);
  QTest::newRow("lone high surrogate") << QStringList() << QStringList() << cutHigh + " /x?X-Plex-Token=zz9&a=1"
                                       << replaced + " /x?X-Plex-Token=[REDACTED]&a=1";
  // The stray half becomes U+FFFD and the rest is redacted as usual. The value after the label
  // covers the scheme word as well, so "Bearer s3cr3t" disappears as a whole.
  QTest::newRow("lone low surrogate") << QStringList() << QStringList() << cutLow + " Authorization: Bearer s3cr3t"
                                      << QChar(0xFFFD) + QStringLiteral(" Title Authorization: [REDACTED]");
  // A complete pair is valid text and must come through unchanged, so the replacement may touch
  // lone halves alone.
  QTest::newRow("surrogate pair stays") << QStringList() << QStringList()
                                        << QString::fromUtf8("\xF0\x9F\x98\x80 token=abc")
                                        << QString::fromUtf8("\xF0\x9F\x98\x80 token=[REDACTED]");
  // The scheme and the one word after it are the credential; the text after the next space is
  // kept.
  QTest::newRow("bearer credential") << QStringList() << QStringList() << "Authorization: Bearer s3cr3t next"
                                     << "Authorization: [REDACTED] next";
  // The label keeps the case it was written in, and without a scheme word the value ends at the
  // comma.
  QTest::newRow("authorization any case") << QStringList() << QStringList() << "AUTHORIZATION=abc,def"
                                          << "AUTHORIZATION=[REDACTED],def";
  // Inside JSON quotes the value runs to the closing quote, and the quotes stay so that the line
  // is still well-formed JSON.
  QTest::newRow("authorization in JSON") << QStringList() << QStringList() << R"({"Authorization": "Basic dXNlcg=="})"
                                         << R"({"Authorization": "[REDACTED]"})";
  // A label with nothing after it has no value to hide, so the line is unchanged and no marker is
  // added.
  QTest::newRow("authorization label at the end") << QStringList() << QStringList() << "header Authorization:"
                                                  << "header Authorization:";
  QTest::newRow("password in a query") << QStringList() << QStringList() << "login?user=a&password=hunter2&x=1"
                                       << "login?user=a&password=[REDACTED]&x=1";
  QTest::newRow("password capitals") << QStringList() << QStringList() << "PASSWORD: pw; rest" << "PASSWORD: [REDACTED]; rest";
  QTest::newRow("X-Plex-Token unregistered") << QStringList() << QStringList() << "/hubs?X-Plex-Token=zz9&count=5"
                                             << "/hubs?X-Plex-Token=[REDACTED]&count=5";
  QTest::newRow("X-Plex-Token header") << QStringList() << QStringList() << "x-plex-token: zz9" << "x-plex-token: [REDACTED]";
  QTest::newRow("token query") << QStringList() << QStringList() << "ws://relay/?token=abc#f" << "ws://relay/?token=[REDACTED]#f";
  QTest::newRow("pin query") << QStringList() << QStringList() << "switch?X-Plex-Language=en&pin=1234"
                             << "switch?X-Plex-Language=en&pin=[REDACTED]";
  QTest::newRow("api_key query") << QStringList() << QStringList() << "/3/trending?api_key=k3y&page=1"
                                 << "/3/trending?api_key=[REDACTED]&page=1";
  QTest::newRow("authToken JSON") << QStringList() << QStringList() << R"({"id":1,"authToken":"xyz","title":"A"})"
                                  << R"({"id":1,"authToken":"[REDACTED]","title":"A"})";
  QTest::newRow("token JSON spaced") << QStringList() << QStringList() << R"({"token" : "t0k"})"
                                     << R"({"token" : "[REDACTED]"})";
  // An unquoted number is replaced by the bare marker, so this output is no longer valid JSON. A
  // null is kept by the next row, since it shows that no value was set.
  QTest::newRow("pin JSON number") << QStringList() << QStringList() << R"({"pin": 1234})" << R"({"pin": [REDACTED]})";
  QTest::newRow("JSON null stays") << QStringList() << QStringList() << R"({"authToken":null})" << R"({"authToken":null})";
  // Each rule is tried only on lines that could hold its label or an address: labels in any
  // case, at either end of a line, and addresses that fill the whole line still count.
  QTest::newRow("labels in mixed case") << QStringList() << QStringList() << "ToKeN=a Api_Key=b PaSsWoRd=c PIN=d"
                                        << "ToKeN=[REDACTED] Api_Key=[REDACTED] PaSsWoRd=[REDACTED] PIN=[REDACTED]";
  QTest::newRow("address is the whole line") << QStringList() << QStringList() << "1.2.3.4" << "1.x.x.4";
  QTest::newRow("label after other scripts") << QStringList() << QStringList() << QString::fromUtf8("Café pin=12")
                                             << QString::fromUtf8("Café pin=[REDACTED]");
  // A label has to start a word: "pin" inside "spin" and "token" inside "mytoken" do not count,
  // which keeps ordinary words readable.
  QTest::newRow("words that only end in a label") << QStringList() << QStringList() << "spin=3 mytoken=4"
                                                  << "spin=3 mytoken=4";
}

// Registration must come before the call, because the registry is consulted when the text is
// redacted. The empty lists of many rows leave just the pattern rules at work.
void TestAppLog::redaction() {
  QFETCH(QStringList, tokens);
  QFETCH(QStringList, urls);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  for (const QString& t : tokens) LogRedactionManager::registerToken(t);
  for (const QString& u : urls) LogRedactionManager::registerServerUrl(u);
  QCOMPARE(redactSensitiveData(input), expected);
}

void TestAppLog::registeredAddressForms() {
  LogRedactionManager::registerServerUrl("  http://plex.local:32400/  ");
  QCOMPARE(LogRedactionManager::trackedUrls(), QStringList({"http://plex.local:32400", "http://plex.local:32400/"}));
  LogRedactionManager::clearTrackedValues();
  LogRedactionManager::registerServerUrl("https://plex.example.com/web/index.html");
  QCOMPARE(LogRedactionManager::trackedUrls(),
           QStringList({"https://plex.example.com/web/index.html", "https://plex.example.com/web/index.html/",
                        "https://plex.example.com"}));
  LogRedactionManager::clearTrackedValues();
  LogRedactionManager::registerServerUrl("http://plex.local:80");
  QCOMPARE(LogRedactionManager::trackedUrls().last(), QString("http://plex.local"));
  // Blank and null input add nothing, so the three forms from the port 80 address are still the
  // whole list. An empty entry would be a needle that matches everywhere.
  LogRedactionManager::registerServerUrl("   ");
  LogRedactionManager::registerServerUrl(QString());
  QCOMPARE(LogRedactionManager::trackedUrls().size(), 3);
}

// Hosts written as IPv4 numbers, dotted or hyphenated, are left to the pattern rule, which masks
// them without registration. The second check shows that they are still hidden in the output.
void TestAppLog::ipv4HostsAreNotRegistered() {
  LogRedactionManager::registerServerUrl("http://10.0.0.5:32400");
  LogRedactionManager::registerServerUrl("https://10-0-0-5:32400/");
  QVERIFY(LogRedactionManager::trackedUrls().isEmpty());
  QCOMPARE(redactSensitiveData("http://10.0.0.5:32400 and 10-0-0-5"), QString("http://10.x.x.5:32400 and 10-x-x-5"));
}

void TestAppLog::tokenRegistryEvictsOldestAndClears() {
  // The number is padded to three digits, giving token001value to token050value. Equal lengths
  // keep one token from being the start of another, so each check below depends on a single token.
  for (int i = 1; i <= 50; ++i) LogRedactionManager::registerToken(QStringLiteral("token%1value").arg(i, 3, 10, QChar('0')));
  // Registering a tracked value again does not refresh its place.
  LogRedactionManager::registerToken("token001value");
  QCOMPARE(redactSensitiveData("a token001value b"), QString("a [REDACTED_TOKEN] b"));
  // The 51st distinct token pushes out the oldest. That is token001value, although it was
  // registered again just before, while token002value must still be tracked.
  LogRedactionManager::registerToken("token051value");
  QCOMPARE(LogRedactionManager::trackedTokens().size(), 50);
  QCOMPARE(redactSensitiveData("a token001value b"), QString("a token001value b"));
  QCOMPARE(redactSensitiveData("a token002value b"), QString("a [REDACTED_TOKEN] b"));

  LogRedactionManager::registerServerUrl("https://plex.example.com:32400");
  LogRedactionManager::clearTrackedValues();
  // Clearing empties both registries, so the token and the address appear in plain form. The IPv4
  // and label rules need no registration and go on working.
  QCOMPARE(redactSensitiveData("token002value at https://plex.example.com:32400 via 10.1.2.3 password=x"),
           QString("token002value at https://plex.example.com:32400 via 10.x.x.3 password=[REDACTED]"));
}

// The rows pin how much of an address is shown. Above 12 characters the first 12 stay, plus up to
// 8 of the rest: 30 characters keep 12 and 8, 13 keep 12 and 1. From 5 to 12 the text is split in
// halves with the odd character in front, so "ab.cd" keeps "ab." and "cd". Four characters are
// hidden completely.
void TestAppLog::maskUrlPreviewShapes_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("expected");
  QTest::newRow("30 chars") << "https://plex.example.com:32400" << "https://plex...[REDACTED_URL]...om:32400";
  QTest::newRow("10 chars") << "http://a.b" << "http:...[REDACTED_URL]...//a.b";
  QTest::newRow("5 chars") << "ab.cd" << "ab....[REDACTED_URL]...cd";
  QTest::newRow("4 chars") << "ab.c" << "[REDACTED_URL]";
  QTest::newRow("13 chars") << "http://ab.cde" << "http://ab.cd...[REDACTED_URL]...e";
}

void TestAppLog::maskUrlPreviewShapes() {
  QFETCH(QString, value);
  QFETCH(QString, expected);
  QCOMPARE(LogRedactionManager::maskUrlPreview(value), expected);
}

void TestAppLog::levelSwitchingAppliesToTheNextEventEverywhere() {
  // The reference is taken before the level changes. The level must be looked up at each event and
  // not remembered by a logger, or code that holds an earlier reference would go on with the old
  // setting.
  const AppLogger& early = appLogger();
  setLoggerLevel(false);
  QCOMPARE(loggerMinimumLevel(), LogLevel::info);
  early.d("hidden debug");
  appLogger().d("hidden too");
  appLogger().i("shown info");
  QCOMPARE(MemoryLogOutput::getLogs().size(), 1);
  QCOMPARE(MemoryLogOutput::getLogs().first().message, QString("shown info"));

  setLoggerLevel(true);
  early.d("debug through the earlier logger");
  const auto logs = MemoryLogOutput::getLogs();
  QCOMPARE(logs.size(), 2);
  QCOMPARE(logs.first().message, QString("debug through the earlier logger"));
  QCOMPARE(logs.first().level, LogLevel::debug);
  QCOMPARE(logLevelName(logs.first().level), QString("debug"));
}

// Index 0 is the newest entry. The list returned by getLogs() is independent of the store, so "D",
// logged afterwards, shows up in a new call but not in the snapshot.
void TestAppLog::logsAreNewestFirstSnapshots() {
  appLogger().i("A");
  appLogger().w("B");
  appLogger().e("C");
  const QList<LogEntry> snapshot = MemoryLogOutput::getLogs();
  appLogger().i("D");
  QCOMPARE(snapshot.size(), 3);
  QCOMPARE(snapshot[0].message, QString("C"));
  QCOMPARE(snapshot[1].message, QString("B"));
  QCOMPARE(snapshot[2].message, QString("A"));
  QCOMPARE(snapshot[0].level, LogLevel::error);
  QCOMPARE(MemoryLogOutput::getLogs().size(), 4);
  // A minute of tolerance keeps the check from failing on a slow machine.
  QVERIFY(qAbs(snapshot[0].timestamp.secsTo(QDateTime::currentDateTime())) < 60);
  QCOMPARE(snapshot[0].timestamp.timeSpec(), Qt::LocalTime);
}

void TestAppLog::estimatedSizeAndCap() {
  LogEntry tiny;
  tiny.message = "x";
  // The estimate is two bytes per character plus a fixed 12: 2 * 1 + 12 = 14. The error adds 4 and
  // the stack trace 6, which gives 24.
  QCOMPARE(tiny.estimatedSize(), 14);
  tiny.error = QString("ab");
  tiny.stackTrace = QString("abc");
  QCOMPARE(tiny.estimatedSize(), 24);

  // Entries of one MiB each (2 * 524282 + 12): five fit under the cap, the sixth pushes out the first.
  const auto entry = [](int n) {
    LogEntry e;
    e.message = QString(524282, QChar('a' + n));
    return e;
  };
  const qint64 size = entry(0).estimatedSize();
  QCOMPARE(size, 1048576);
  for (int n = 0; n < 5; ++n) MemoryLogOutput::add(entry(n));
  QCOMPARE(MemoryLogOutput::totalSize(), 5 * size);
  QCOMPARE(MemoryLogOutput::getLogs().size(), 5);
  MemoryLogOutput::add(entry(5));
  auto logs = MemoryLogOutput::getLogs();
  QCOMPARE(logs.size(), 5);
  // The list is newest first, so last() is the oldest survivor. Entry 'a' was pushed out, leaving
  // 'b' at the end and 'f' in front.
  QCOMPARE(logs.last().message.front(), QChar('b'));
  QCOMPARE(logs.first().message.front(), QChar('f'));
  QVERIFY(MemoryLogOutput::totalSize() <= MemoryLogOutput::kMaxTotalSize);

  // An entry larger than the cap on its own leaves nothing.
  LogEntry huge;
  // Half the cap in characters already costs about the whole cap in bytes, and the fixed 12 lift
  // it over. Eviction goes on until the total fits, so it removes the five older entries and then
  // the new one, and the running total must come back to 0.
  huge.message = QString(int(MemoryLogOutput::kMaxTotalSize / 2), QChar('z'));
  MemoryLogOutput::add(huge);
  QVERIFY(MemoryLogOutput::getLogs().isEmpty());
  QCOMPARE(MemoryLogOutput::totalSize(), 0);
}

// The running total has to be reset along with the list. Otherwise later entries would be counted
// on top of the old ones and the cap would be reached too early.
void TestAppLog::clearLogsThenOneEvent() {
  appLogger().i("one");
  appLogger().i("two");
  MemoryLogOutput::clearLogs();
  QCOMPARE(MemoryLogOutput::totalSize(), 0);
  appLogger().w("after", "cause");
  const auto logs = MemoryLogOutput::getLogs();
  QCOMPARE(logs.size(), 1);
  QCOMPARE(MemoryLogOutput::totalSize(), logs.first().estimatedSize());
}

// Redaction happens before the entry is stored, so readers of the store get masked message and
// error texts. In the error, the label token= stands before a registered token and the marker is
// still [REDACTED_TOKEN].
void TestAppLog::entriesKeepRedactedTexts() {
  LogRedactionManager::registerToken("s3cretTok");
  appLogger().e("request with s3cretTok failed", "QNetworkReply: token=s3cretTok refused", "frame #1 s3cretTok");
  const LogEntry entry = MemoryLogOutput::getLogs().first();
  QCOMPARE(entry.message, QString("request with [REDACTED_TOKEN] failed"));
  QCOMPARE(entry.error, std::optional<QString>("QNetworkReply: token=[REDACTED_TOKEN] refused"));
  // The stack trace is kept as given.
  QCOMPARE(entry.stackTrace, std::optional<QString>("frame #1 s3cretTok"));
  // Without an error or trace the optional fields stay unset and do not become empty strings.
  appLogger().i("no error");
  QVERIFY(!MemoryLogOutput::getLogs().first().error.has_value());
  QVERIFY(!MemoryLogOutput::getLogs().first().stackTrace.has_value());
}

// A line is the level's letter in brackets, two spaces and the message. The letter is coloured
// with ANSI 256-colour codes and reset before the message, except for debug, which has no colour.
// The extra text follows after two more spaces, marked ERROR: for warnings and errors and DETAILS:
// for info and debug.
void TestAppLog::consoleLineFormat() {
  QCOMPARE(MemoryAwareLogPrinter::consoleLine(LogLevel::debug, "m", std::nullopt), QString("[D]  m"));
  QCOMPARE(MemoryAwareLogPrinter::consoleLine(LogLevel::info, "m", std::nullopt),
           QString("\x1b[38;5;12m[I]\x1b[0m  m"));
  QCOMPARE(MemoryAwareLogPrinter::consoleLine(LogLevel::warning, "m", QString("e")),
           QString("\x1b[38;5;208m[W]\x1b[0m  m  ERROR: e"));
  QCOMPARE(MemoryAwareLogPrinter::consoleLine(LogLevel::error, "m", QString("e")),
           QString("\x1b[38;5;196m[E]\x1b[0m  m  ERROR: e"));
  // The fields of an info or debug line are not an error.
  QCOMPARE(MemoryAwareLogPrinter::consoleLine(LogLevel::info, "m", QString("{uri: x}")),
           QString("\x1b[38;5;12m[I]\x1b[0m  m  DETAILS: {uri: x}"));
  QCOMPARE(MemoryAwareLogPrinter::consoleLine(LogLevel::debug, "m", QString("f")), QString("[D]  m  DETAILS: f"));
}

void TestAppLog::qtMessagesAreRedactedAndKept() {
  // Passing nullptr puts Qt's default handler back and returns the current one, which is kept so
  // that it can be restored.
  const QtMessageHandler previous = qInstallMessageHandler(nullptr);
  installQtMessageHandler();
  LogRedactionManager::registerToken("qtTok999");
  qWarning("QNetworkReply error: https://srv/?X-Plex-Token=qtTok999");
  qDebug() << "debug from Qt";
  setLoggerLevel(false);
  qDebug() << "dropped at info level";
  // The old handler is restored before the first comparison, because a failed QCOMPARE returns
  // from the function at once and would leave the application's handler installed for the tests
  // that follow.
  qInstallMessageHandler(previous);

  const auto logs = MemoryLogOutput::getLogs();
  QCOMPARE(logs.size(), 2);
  QCOMPARE(logs[1].level, LogLevel::warning);
  QCOMPARE(logs[1].message, QString("QNetworkReply error: https://srv/?X-Plex-Token=[REDACTED_TOKEN]"));
  QCOMPARE(logs[0].level, LogLevel::debug);
  QCOMPARE(logs[0].message, QString("debug from Qt"));
}

void TestAppLog::loggingFromManyThreads() {
  // Qt's messages arrive on the thread that raised them; the store and registry must hold up.
  QList<int> workers{0, 1, 2, 3};
  // Worker 0 registers ten tokens while the four workers write 500 lines each. blockingMap()
  // returns after the last worker is done, so the checks below need no further waiting.
  QtConcurrent::blockingMap(workers, [](int worker) {
    for (int i = 0; i < 500; ++i) {
      if (worker == 0 && i % 50 == 0) LogRedactionManager::registerToken(QStringLiteral("threadTok%1").arg(i));
      appLogger().d(QStringLiteral("worker %1 line %2 threadTok0").arg(worker).arg(i));
    }
  });
  const auto logs = MemoryLogOutput::getLogs();
  // 4 * 500 lines must be there with none lost. At well under a hundred characters each they stay
  // far below the size cap, so eviction cannot lower the count.
  QCOMPARE(logs.size(), 2000);
  // Ten tokens are fewer than the registry's 50 places, so the first one is still tracked.
  QCOMPARE(redactSensitiveData("threadTok0"), QString("[REDACTED_TOKEN]"));
}

// The pairs keep the order they were given in, strings are written without quotes, and an invalid
// QVariant is written as null.
void TestAppLog::detailsText() {
  QCOMPARE(logDetails({{"uri", "http://h:1"}, {"type", "Local"}, {"ok", true}, {"count", 3}, {"none", QVariant()}}),
           QString("{uri: http://h:1, type: Local, ok: true, count: 3, none: null}"));
}

QTEST_GUILESS_MAIN(TestAppLog)
#include "test_app_log.moc"
