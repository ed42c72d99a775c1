// The channel layer: method calls and their answers, event streams, value kinds and
// the plug-in registrar, over a real messenger.
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "engine/value.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <optional>

using namespace engine;

namespace {
// Turns the callback style of invokeMethod into a call that returns its answer: the lambda stores
// the response in out, and the wait ends as soon as out holds one. An empty result means that no
// answer came within 5000 ms, as scaled by scaledWaitMs.
std::optional<MethodResponse> callAndWait(MethodChannel& channel, const QString& method, const QVariant& args = {}) {
  std::optional<MethodResponse> out;
  channel.invokeMethod(method, args, [&out](const MethodResponse& r) { out = r; });
  // qWaitFor keeps processing events while it waits. That is needed because handler and answer
  // both run in later turns of this thread's event loop, so a plain blocking wait would never see
  // them.
  if (!QTest::qWaitFor([&out] { return out.has_value(); }, testing_support::scaledWaitMs(5000))) return std::nullopt;
  return out;
}
}  // namespace

// The class has no fields, and each test that needs a messenger builds its own, so no handler or
// queued message carries over from one test to the next.
class TestChannels : public QObject {
  Q_OBJECT
 private slots:
  void methodAnswers_data();
  void methodAnswers();
  void callWithoutHandlerIsNotImplemented();
  void answerComesInALaterTurnAndOnlyOnce();
  void messengerGoingEndsWhatItStillHolds();
  void valueKindsSurviveTheChannel();
  void unsupportedValuesBecomeChannelKinds();
  void repliesFromAnotherThreadKeepTheirOrder();
  void eventStreamListenEventsErrorsEndAndCancel();
  void refusedListenReachesTheListenerAsError();
  void lateCancelOfAnEarlierListenerLeavesTheNewOne();
  void registrarOwnsPluginsAndKeepsOneRegistrarPerName();
};

// Each row names a method, which picks the branch of the handler in methodAnswers, and then every
// field of the expected response. Fields a kind does not use are listed as empty, so a success
// that carried an error code would fail too.
void TestChannels::methodAnswers_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QVariant>("details");
  // The kind travels as an int because its column is declared as int, and QtTest requires the type
  // of each value to match its column.
  QTest::newRow("success") << "ok" << int(MethodResponse::Kind::Success) << QVariant(42) << "" << "" << QVariant();
  QTest::newRow("success null") << "null" << int(MethodResponse::Kind::Success) << QVariant() << "" << ""
                                << QVariant();
  QTest::newRow("error with details")
      << "fail" << int(MethodResponse::Kind::Error) << QVariant() << "INVALID_ARGS" << "Missing 'name'"
      << QVariant(QVariantMap{{"why", "test"}});
  QTest::newRow("error without details") << "bare" << int(MethodResponse::Kind::Error) << QVariant()
                                         << "NOT_INITIALIZED" << "Player not initialized" << QVariant();
  QTest::newRow("not implemented") << "other" << int(MethodResponse::Kind::NotImplemented) << QVariant() << ""
                                   << "" << QVariant();
}

void TestChannels::methodAnswers() {
  QFETCH(QString, method);
  QFETCH(int, kind);
  QFETCH(QVariant, value);
  QFETCH(QString, code);
  QFETCH(QString, message);
  QFETCH(QVariant, details);

  // Declared before the channels, so it is destroyed after them; both are constructed with its
  // address.
  BinaryMessenger messenger;
  MethodChannel platform("test/methods", &messenger);
  platform.setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
    if (call.method == "ok") result.success(42);
    else if (call.method == "null") result.success();
    else if (call.method == "fail") result.error("INVALID_ARGS", "Missing 'name'", QVariantMap{{"why", "test"}});
    else if (call.method == "bare") result.error("NOT_INITIALIZED", "Player not initialized");
    else result.notImplemented();
  });
  // The two channel objects know nothing of each other. They meet only through the shared
  // messenger and the equal channel name.
  MethodChannel app("test/methods", &messenger);
  const auto response = callAndWait(app, method);
  QVERIFY(response);
  QCOMPARE(int(response->kind), kind);
  QCOMPARE(response->value, value);
  QCOMPARE(response->code, code);
  QCOMPARE(response->message, message);
  QCOMPARE(response->details, details);
}

// Even with no handler the caller gets an answer. Were the call simply dropped, callAndWait would
// run into its time limit and return nothing.
void TestChannels::callWithoutHandlerIsNotImplemented() {
  BinaryMessenger messenger;
  MethodChannel app("nobody/listens", &messenger);
  auto response = callAndWait(app, "anything", QVariantMap{{"a", 1}});
  QVERIFY(response);
  QVERIFY(response->isNotImplemented());

  // A handler that goes away with its channel leaves the channel unanswered again.
  {
    MethodChannel platform("nobody/listens", &messenger);
    platform.setMethodCallHandler([](const MethodCall&, const MethodResult& r) { r.success(true); });
    QVERIFY(callAndWait(app, "x")->isSuccess());
  }
  QVERIFY(callAndWait(app, "x")->isNotImplemented());
}

void TestChannels::answerComesInALaterTurnAndOnlyOnce() {
  BinaryMessenger messenger;
  MethodChannel platform("test/once", &messenger);
  bool handlerRan = false;
  platform.setMethodCallHandler([&](const MethodCall&, const MethodResult& result) {
    handlerRan = true;
    result.success(1);
    result.success(2);  // ignored
    // A failing QVERIFY inside a lambda returns from the lambda only, but the test is still marked
    // as failed.
    QVERIFY(result.answered());
  });
  MethodChannel app("test/once", &messenger);
  int calls = 0;
  QVariant got;
  app.invokeMethod("m", {}, [&](const MethodResponse& r) {
    ++calls;
    got = r.value;
  });
  QVERIFY(!handlerRan);  // nothing runs inside invokeMethod itself
  QTRY_COMPARE(calls, 1);
  QCOMPARE(got, QVariant(1));
  // One more turn gives a second answer the chance to arrive. The count staying at 1 shows that
  // success(2) sent nothing.
  QCoreApplication::processEvents();
  QCOMPARE(calls, 1);
}

// The messenger lives on the heap so that the test can choose the moment it goes, while two calls
// and one event are still queued. No events are processed before that moment.
void TestChannels::messengerGoingEndsWhatItStillHolds() {
  auto messenger = std::make_unique<BinaryMessenger>();
  bool handlerRan = false;
  bool eventHeard = false;
  QList<MethodResponse> answers;
  // The handler is set on the messenger itself, with no EventChannel between, so it is still
  // registered after the channels below have gone.
  messenger->setAppMessageHandler("test/events", [&](const QVariant&) { eventHeard = true; });
  {
    MethodChannel platform("test/held", messenger.get());
    platform.setMethodCallHandler([&](const MethodCall&, const MethodResult& r) {
      handlerRan = true;
      r.success(1);
    });
    MethodChannel app("test/held", messenger.get());
    for (int i = 0; i < 2; ++i) app.invokeMethod("m", i, [&](const MethodResponse& r) { answers << r; });
    messenger->sendToApp("test/events", 1);
  }
  // Both channels are gone by now, yet their calls are still open: destroying a channel does not
  // answer them.
  QVERIFY(answers.isEmpty());
  // Both calls are answered once, as calls nobody handles; the event is dropped.
  messenger.reset();
  // Checked with no event processing after the reset, so the answers must be given while the
  // messenger is being destroyed, not posted for later.
  QCOMPARE(answers.size(), 2);
  for (const auto& answer : answers) QVERIFY(answer.isNotImplemented());
  QVERIFY(!handlerRan);
  QVERIFY(!eventHeard);
  QCoreApplication::processEvents();
  QCOMPARE(answers.size(), 2);
}

// The echo handler returns its arguments, so each value crosses the channel twice: out as call
// arguments and back as the response value.
void TestChannels::valueKindsSurviveTheChannel() {
  BinaryMessenger messenger;
  MethodChannel platform("test/echo", &messenger);
  platform.setMethodCallHandler([](const MethodCall& call, const MethodResult& r) { r.success(call.arguments); });
  MethodChannel app("test/echo", &messenger);

  // The values are picked so that a lossy conversion shows: 5 as a 64-bit integer would fit in an
  // int, 5.0 could turn into a whole number, and false, empty text and null could be mixed up. 1
  // << 40 is 1099511627776, too large for 32 bits.
  const QVariantMap nested{
      {"int32", QVariant(int(7))},
      {"int64", QVariant(qlonglong(1) << 40)},
      {"smallInt64", QVariant(qlonglong(5))},
      {"double", QVariant(5.0)},
      {"bool", QVariant(false)},
      {"text", QVariant(QString("héllo"))},
      {"emptyText", QVariant(QString(""))},
      {"null", QVariant()},
      {"list", QVariantList{1, qlonglong(2), 3.5, QVariantList{QVariantMap{{"deep", true}}}}},
  };
  const auto response = callAndWait(app, "echo", nested);
  QVERIFY(response && response->isSuccess());
  const auto back = response->value.toMap();
  // The type ids are compared because QVariant equality converts between numeric types: an int 7
  // and a 64-bit 7 compare equal, so comparing values would miss a changed kind.
  QCOMPARE(back.value("int32").metaType().id(), QMetaType::Int);
  QCOMPARE(back.value("int64").metaType().id(), QMetaType::LongLong);
  QCOMPARE(back.value("int64").toLongLong(), qlonglong(1) << 40);
  QCOMPARE(back.value("smallInt64").metaType().id(), QMetaType::LongLong);  // kinds kept, not narrowed
  QCOMPARE(back.value("double").metaType().id(), QMetaType::Double);
  QCOMPARE(back.value("bool").metaType().id(), QMetaType::Bool);
  QCOMPARE(back.value("text").toString(), QString("héllo"));
  QCOMPARE(valueKind(back.value("emptyText")), ValueKind::Text);
  // value() also returns an empty QVariant for a missing key, so the kind check below would pass
  // even if the entry had been lost. This line rules that out.
  QVERIFY(back.contains("null"));
  QCOMPARE(valueKind(back.value("null")), ValueKind::Null);
  const auto list = back.value("list").toList();
  QCOMPARE(list.size(), 4);
  QCOMPARE(list[1].metaType().id(), QMetaType::LongLong);
  QCOMPARE(list[2].metaType().id(), QMetaType::Double);
  QCOMPARE(list[3].toList()[0].toMap().value("deep"), QVariant(true));
}

void TestChannels::unsupportedValuesBecomeChannelKinds() {
  QCOMPARE(toChannelValue(QVariant(float(1.5))).metaType().id(), QMetaType::Double);
  // An unsigned value takes the smallest signed kind that holds it: 3 fits an int, while
  // 4000000000 is above 2147483647 and becomes a 64-bit integer.
  QCOMPARE(toChannelValue(QVariant(uint(3))).metaType().id(), QMetaType::Int);
  QCOMPARE(toChannelValue(QVariant(uint(4000000000u))).metaType().id(), QMetaType::LongLong);
  QCOMPARE(toChannelValue(QVariant(QStringList{"a", "b"})), QVariant(QVariantList{"a", "b"}));
  QCOMPARE(toChannelValue(QVariant(QVariantHash{{"k", 1}})), QVariant(QVariantMap{{"k", 1}}));
  // A type with no channel counterpart turns into null.
  QCOMPARE(valueKind(toChannelValue(QVariant(QPoint(1, 2)))), ValueKind::Null);
}

void TestChannels::repliesFromAnotherThreadKeepTheirOrder() {
  // A worker thread answers deferred calls and sends events interleaved; the application
  // must see them in exactly the order the worker produced them.
  BinaryMessenger messenger;
  MethodChannel platform("test/threads", &messenger);
  EventChannel platformEvents("test/threads/events", &messenger);
  // Kept outside the handler so that the worker can send events long after the listen call has
  // returned.
  std::unique_ptr<EventSink> sink;
  platformEvents.setStreamHandler({[&](const QVariant&, std::unique_ptr<EventSink> s) -> std::optional<StreamError> {
                                     sink = std::move(s);
                                     return std::nullopt;
                                   },
                                   [&](const QVariant&) -> std::optional<StreamError> { return std::nullopt; }});
  // Holds copies of the results, which leaves the calls open after the handler returns. They are
  // answered later through these copies.
  QList<MethodResult> pending;
  platform.setMethodCallHandler([&](const MethodCall&, const MethodResult& r) { pending << r; });

  EventChannel appEvents("test/threads/events", &messenger);
  QStringList seen;
  connect(&appEvents, &EventChannel::event, this, [&](const QVariant& v) { seen << v.toString(); });
  appEvents.listen();
  MethodChannel app("test/threads", &messenger);
  for (int i = 0; i < 3; ++i)
    app.invokeMethod("cmd", i, [&seen, i](const MethodResponse&) { seen << QString("reply%1").arg(i); });
  // The worker uses the sink and indexes pending up to 2 without checks, so the listen and all
  // three calls must have reached the platform side before it starts.
  QTRY_VERIFY(sink && pending.size() == 3);

  // The calls are answered in the order 0, 2, 1, so replies sorted by call, or events delivered
  // apart from replies, would give a different list.
  QThread* worker = QThread::create([&] {
    sink->success("e0");
    pending[0].success();
    sink->success("e1");
    pending[2].success();
    pending[1].success();
    sink->success("e2");
  });
  worker->start();
  // Blocks this thread without running its event loop, so whatever the worker queues for it is
  // delivered only in the QTRY below.
  worker->wait();
  delete worker;
  QTRY_COMPARE(seen.size(), 6);
  QCOMPARE(seen, (QStringList{"e0", "reply0", "e1", "reply2", "reply1", "e2"}));
}

void TestChannels::eventStreamListenEventsErrorsEndAndCancel() {
  BinaryMessenger messenger;
  EventChannel platform("test/events", &messenger);
  std::unique_ptr<EventSink> sink;
  int listens = 0, cancels = 0;
  QVariant listenArgs;
  platform.setStreamHandler({[&](const QVariant& args, std::unique_ptr<EventSink> s) -> std::optional<StreamError> {
                               ++listens;
                               listenArgs = args;
                               sink = std::move(s);
                               return std::nullopt;
                             },
                             [&](const QVariant&) -> std::optional<StreamError> {
                               ++cancels;
                               // Dropping the sink here means that a later listen must supply a
                               // new one before the test can send again.
                               sink.reset();
                               return std::nullopt;
                             }});

  EventChannel app("test/events", &messenger);
  QSignalSpy events(&app, &EventChannel::event);
  QSignalSpy errors(&app, &EventChannel::errorEvent);
  QSignalSpy ends(&app, &EventChannel::endOfStream);
  app.listen(QVariantMap{{"from", "test"}});
  // The listen reaches the platform in a later turn, and sink is null until then.
  QTRY_COMPARE(listens, 1);
  QCOMPARE(listenArgs.toMap().value("from"), QVariant("test"));

  sink->success(QVariantMap{{"type", "property-change"}, {"value", 1.5}});
  sink->error("E", "went wrong", 3);
  QTRY_COMPARE(events.size(), 1);
  QTRY_COMPARE(errors.size(), 1);
  QCOMPARE(events[0][0].toMap().value("value"), QVariant(1.5));
  QCOMPARE(errors[0][0].toString(), QString("E"));
  QCOMPARE(errors[0][1].toString(), QString("went wrong"));
  QCOMPARE(errors[0][2], QVariant(3));

  // After cancel nothing more arrives, and the platform side was told.
  app.cancel();
  QTRY_COMPARE(cancels, 1);
  // The cancel handler has already dropped the platform's sink, so a second one is built for the
  // same channel name to send an event after the cancel.
  EventSink stale(&messenger, "test/events");
  stale.success("late");
  QCoreApplication::processEvents();
  QCOMPARE(events.size(), 1);

  // Listening again gets a fresh sink; the end of the stream stops delivery.
  app.listen();
  QTRY_COMPARE(listens, 2);
  sink->success("again");
  sink->endOfStream();
  sink->success("after end");
  QTRY_COMPARE(ends.size(), 1);
  QCoreApplication::processEvents();
  // One event from before the cancel plus "again" makes two; neither "late" nor "after end" was
  // delivered.
  QCOMPARE(events.size(), 2);
  QCOMPARE(events[1][0], QVariant("again"));
  // The end of the stream alone clears the listening state; the app has not called cancel a second
  // time.
  QVERIFY(!app.isListening());
}

void TestChannels::refusedListenReachesTheListenerAsError() {
  BinaryMessenger messenger;
  EventChannel platform("test/refuse", &messenger);
  // Returning a StreamError refuses the listen, and returning nullopt accepts it. The unnamed sink
  // is destroyed when the handler returns.
  platform.setStreamHandler({[](const QVariant&, std::unique_ptr<EventSink>) -> std::optional<StreamError> {
                               return StreamError{"BUSY", "no listeners now", {}};
                             },
                             {}});
  EventChannel app("test/refuse", &messenger);
  QSignalSpy errors(&app, &EventChannel::errorEvent);
  app.listen();
  QTRY_COMPARE(errors.size(), 1);
  QCOMPARE(errors[0][0].toString(), QString("BUSY"));
}

// Two listeners in turn on one channel (an old player going after a new one started): the
// old one's cancel and destruction must leave the new one's stream alone.
void TestChannels::lateCancelOfAnEarlierListenerLeavesTheNewOne() {
  BinaryMessenger messenger;
  EventChannel platform("test/shared", &messenger);
  std::unique_ptr<EventSink> sink;
  int cancels = 0;
  platform.setStreamHandler({[&](const QVariant&, std::unique_ptr<EventSink> s) -> std::optional<StreamError> {
                               sink = std::move(s);
                               return std::nullopt;
                             },
                             [&](const QVariant&) -> std::optional<StreamError> {
                               ++cancels;
                               sink.reset();
                               return std::nullopt;
                             }});
  // On the heap, so that it can be destroyed in the middle of the test while the newer channel
  // goes on.
  auto older = std::make_unique<EventChannel>("test/shared", &messenger);
  older->listen();
  EventChannel newer("test/shared", &messenger);
  QSignalSpy events(&newer, &EventChannel::event);
  newer.listen();
  QTRY_VERIFY(sink);
  QTRY_COMPARE(cancels, 1);  // the second listen restarted the platform's stream

  older->cancel();
  older.reset();
  // Gives a cancel sent by the older channel time to reach the platform. Had it been acted on,
  // cancels would be 2 and sink null.
  QCoreApplication::processEvents();
  QCOMPARE(cancels, 1);
  QVERIFY(sink);
  sink->success("still mine");
  QTRY_COMPARE(events.size(), 1);

  // The counterpart: a cancel from the current listener does reach the platform and raises the
  // count from 1 to 2.
  newer.cancel();
  QTRY_COMPARE(cancels, 2);
}

namespace {
// Writes "+name" when built and "-name" when destroyed, so the log shows both lifetime and order.
// The log is not owned and must outlive the plug-in.
struct CountingPlugin : Plugin {
  explicit CountingPlugin(QStringList* log, QString name) : log_(log), name_(std::move(name)) { *log_ << "+" + name_; }
  ~CountingPlugin() override { *log_ << "-" + name_; }
  QStringList* log_;
  QString name_;
};
}  // namespace

void TestChannels::registrarOwnsPluginsAndKeepsOneRegistrarPerName() {
  QStringList log;
  // Log and messenger stand outside the block because the registry destroys its plug-ins at the
  // closing brace, and they still write to the log then.
  BinaryMessenger messenger;
  {
    PluginRegistry registry(nullptr, &messenger);
    PluginRegistrar* a = registry.registrarForPlugin("First");
    QCOMPARE(registry.registrarForPlugin("First"), a);
    QCOMPARE(a->messenger(), &messenger);
    QCOMPARE(a->pluginName(), QString("First"));
    a->addPlugin(std::make_unique<CountingPlugin>(&log, "first"));
    registry.registrarForPlugin("Second")->addPlugin(std::make_unique<CountingPlugin>(&log, "second"));
    QVERIFY(registry.hasPlugin("First"));
    QVERIFY(!registry.hasPlugin("Third"));
    // Asked after hasPlugin("Third"), so it also shows that the query did not add an entry.
    QCOMPARE(registry.pluginNames(), (QStringList{"First", "Second"}));
  }
  // Plug-ins go in the reverse order of registration.
  QCOMPARE(log, (QStringList{"+first", "+second", "-second", "-first"}));
}

// Creates a QCoreApplication, which supplies the event loop the channels need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestChannels)
#include "test_channels.moc"
