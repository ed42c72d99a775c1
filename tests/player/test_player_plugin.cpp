// The native player plug-in driven over the real player channels, with real libmpv
// playing a generated clip. No window here: libmpv runs without video output, audio
// goes nowhere and playback is untimed.
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "fake_http_server.h"
#include "host/player/mpv_player_plugin.h"
#include "test_clip.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <dlfcn.h>
#include <memory>
#include <optional>

using engine::MethodResponse;
using testing_support::FakeHttpServer;

namespace {

// Harness opens its two channel ends under these names, and they must equal the ones the plug-in
// registers: calls and events are matched by name, so a difference shows up as unanswered calls
// rather than as a build error.
const QString kMethods = QStringLiteral("vor.izuvaduzaza/mpv_player");
const QString kEvents = QStringLiteral("vor.izuvaduzaza/mpv_player/events");
// Milliseconds. waitFor passes it through scaledWaitMs, while the direct QTRY_VERIFY_WITH_TIMEOUT
// uses take it as it stands.
constexpr int kWait = 15000;

// Everything that reaches the application, in arrival order: events and replies.
struct Arrival {
  // Decides which other fields are filled: an event sets `event` and leaves tag and response at
  // their defaults, a reply sets `tag` and `response` and leaves the event map empty. A search by
  // tag therefore passes over events.
  QString kind;  // "event" or "reply"
  QVariantMap event;
  QString tag;
  MethodResponse response;
};

// One plug-in registered as the host does it, and the application's two channel ends.
class Harness {
 public:
  // A null view, the default, gives the player no window to draw in. The callbacks made here and
  // in send() capture `this`, so a Harness has to stay where it was built: copying or moving it
  // would leave them filling the old object.
  explicit Harness(QQuickWindow* view = nullptr)
      : registry_(view), methods_(kMethods), events_(kEvents) {
    mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry_.registrarForPlugin(QStringLiteral("MpvPlayerPlugin")));
    // Connected before listen(), so that an event sent as soon as listening starts is already
    // recorded.
    QObject::connect(&events_, &engine::EventChannel::event, &events_, [this](const QVariant& value) {
      arrivals_.append({QStringLiteral("event"), value.toMap(), {}, {}});
    });
    events_.listen();
  }

  // Sends a call and records its reply under `tag` when it comes.
  void send(const QString& method, const QVariant& args, const QString& tag) {
    // Returns at once, so a test can put several calls in flight and compare their order of
    // arrival later. The tag is captured by value because the reply comes after this function has
    // returned.
    methods_.invokeMethod(method, args, [this, tag](const MethodResponse& response) {
      arrivals_.append({QStringLiteral("reply"), {}, tag, response});
    });
  }

  // The blocking form of send(): it runs the event loop until the reply with its own tag is in the
  // list, so events that come meanwhile are recorded too. Without a reply in time it makes up an
  // error with code TIMEOUT and the method's name as message, which a test then sees as an
  // ordinary failed response.
  MethodResponse call(const QString& method, const QVariant& args = {}) {
    // The counter gives call-1, call-2 and so on, so two calls of the same method are told apart
    // and the tags cannot meet those the tests choose, such as "first" or "dispose".
    const QString tag = QStringLiteral("call-%1").arg(++calls_);
    send(method, args, tag);
    const int at = waitReply(tag);
    return at < 0 ? MethodResponse::error(QStringLiteral("TIMEOUT"), method) : arrivals_.at(at).response;
  }

  // Makes the player and sets it up for a machine without sound. A failing QVERIFY in a helper
  // normally leaves just the helper: the failure is recorded, but the calling test goes on. In the
  // loop the first entry names its type as std::pair and the others follow it.
  void initialize() {
    const auto r = call(QStringLiteral("initialize"));
    QVERIFY2(r.isSuccess() && r.value == QVariant(true), qPrintable(r.code + r.message));
    // Headless: no audio device, no waiting for the clock.
    for (const auto& [name, value] : {std::pair{"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}})
      QVERIFY(call(QStringLiteral("setProperty"), QVariantMap{{"name", name}, {"value", value}}).isSuccess());
  }

  MethodResponse command(const QVariantList& args) { return call(QStringLiteral("command"), QVariantMap{{"args", args}}); }
  MethodResponse setProperty(const QString& name, const QString& value) {
    return call(QStringLiteral("setProperty"), QVariantMap{{"name", name}, {"value", value}});
  }
  // Drops the kind and code of the reply, so a refused call and a property without a value look
  // alike here. A test that needs the error code uses call("getProperty", ...) itself.
  QVariant getProperty(const QString& name) {
    return call(QStringLiteral("getProperty"), QVariantMap{{"name", name}}).value;
  }
  // The id is a fixed number because nothing here depends on it: the property events checked in
  // propertyChangesInEveryFormat carry name, type and value, and no id.
  MethodResponse observe(const QString& name, const QString& format) {
    return call(QStringLiteral("observeProperty"), QVariantMap{{"name", name}, {"format", format}, {"id", 7}});
  }

  // Gives the first match at or after `from`, or -1. The list is only appended to, so an index
  // found once stays good, and comparing two indexes tells which of the two arrived first.
  int indexOf(const std::function<bool(const Arrival&)>& match, int from = 0) const {
    for (int i = from; i < arrivals_.size(); ++i)
      if (match(arrivals_.at(i))) return i;
    return -1;
  }
  // Looks through the recorded arrivals before waiting, so something that came earlier counts as
  // found at once. To wait for a new occurrence, take size() before the action and pass it as
  // `from`. For example, after a load has given a playback-restart at index 12 and size() is 15, a
  // search from 15 cannot take the old one for the seek's. The wait runs the event loop, which
  // lets channel messages in.
  int waitFor(const std::function<bool(const Arrival&)>& match, int from = 0) {
    int at = -1;
    if (!QTest::qWaitFor([&] { return (at = indexOf(match, from)) >= 0; }, testing_support::scaledWaitMs(kWait)))
      return -1;
    return at;
  }
  int waitReply(const QString& tag) {
    return waitFor([&](const Arrival& a) { return a.kind == QLatin1String("reply") && a.tag == tag; });
  }
  int waitEvent(const QString& name, int from = 0) {
    return waitFor([&](const Arrival& a) { return isEvent(a, name); }, from);
  }
  // `accept` also sees null values, since a property without a value still arrives as a change; it
  // has to test isValid() if it wants a real one.
  int waitProperty(const QString& name, const std::function<bool(const QVariant&)>& accept, int from = 0) {
    return waitFor([&](const Arrival& a) { return isProperty(a, name) && accept(a.event.value("value")); }, from);
  }
  // Two levels are checked: `kind` tells an event from a reply, and the map's own "type" tells a
  // player event from a property change. Without the second check a property and an event of the
  // same name, such as "seek", could be mixed up.
  static bool isEvent(const Arrival& a, const QString& name) {
    return a.kind == QLatin1String("event") && a.event.value("type") == QLatin1String("event") &&
           a.event.value("name") == name;
  }
  static bool isProperty(const Arrival& a, const QString& name) {
    return a.kind == QLatin1String("event") && a.event.value("type") == QLatin1String("property") &&
           a.event.value("name") == name;
  }

  // This is the live list. A wait or a call can append to it and move its elements, so a reference
  // to an entry must not be kept across one; copy what is needed or fetch it again by index.
  const QList<Arrival>& arrivals() const { return arrivals_; }
  int size() const { return arrivals_.size(); }

 private:
  // Members are built in this order and destroyed in reverse, so the registry is there before the
  // two channel ends and goes after them.
  engine::PluginRegistry registry_;
  engine::MethodChannel methods_;
  engine::EventChannel events_;
  QList<Arrival> arrivals_;
  int calls_ = 0;
};

// Every line the process writes through Qt while it is installed.
QMutex capturedMutex;
QStringList captured;
// The handler that was in place before captureMessage, kept both for passing lines on and for
// putting it back afterwards. While it is null, captured lines are stored and go no further.
QtMessageHandler previousHandler = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  {
    // Qt calls the handler on whichever thread writes the message, so the list needs the lock. It
    // is released before the previous handler runs: if that one logged something itself, it would
    // come back here and wait for a lock its own thread holds.
    QMutexLocker lock(&capturedMutex);
    captured << message;
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

// Tests share the clip and nothing of a player: each test function, and each data row, builds its
// own Harness. What does outlast a test is process-wide, namely the captured log lines and SDL,
// which stays started once a player has started it.
class TestPlayerPlugin : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();

  void callsWithoutPlayer_data();
  void callsWithoutPlayer();
  void argumentChecks_data();
  void argumentChecks();
  void propertiesAreReadAndWritten();
  void hdrSwitchDrivesTheColourspaceHint_data();
  void hdrSwitchDrivesTheColourspaceHint();
  void commandReplies_data();
  void commandReplies();
  void propertyChangesInEveryFormat();
  void playbackEventsKeepLibmpvOrder();
  void endFileCarriesReasonAndError_data();
  void endFileCarriesReasonAndError();
  void logMessagesReachTheChannelButNoHostOutput();
  void disposeFailsWaitingCommands();
  void secondInitializeReplacesThePlayer();
  void sdlStartsBeforeLibmpvCanStartIt();
  void windowWithoutOpenGLCannotShowVideo();

 private:
  // Removes the directory and the clip in it when destroyed, so it is a member rather than a local
  // of initTestCase: clip_ has to name an existing file until the last test is done.
  QTemporaryDir dir_;
  QString clip_;
};

// A failure here makes Qt Test skip the other test functions, so they can use clip_ without
// checking it.
void TestPlayerPlugin::initTestCase() {
  QVERIFY(dir_.isValid());
  clip_ = player_testing::makeTestClip(dir_.path());
  QVERIFY(!clip_.isEmpty());
}

// The rows cover three cases. Methods that need a player answer NOT_INITIALIZED whatever their
// arguments; setVisible and setVideoRect work without one and do check theirs; a name the plug-in
// does not know gives NotImplemented, which is not an error and has no code or message.
void TestPlayerPlugin::callsWithoutPlayer_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<QVariant>("args");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QVariant>("value");
  const int ok = int(MethodResponse::Kind::Success);
  const int err = int(MethodResponse::Kind::Error);
  const int none = int(MethodResponse::Kind::NotImplemented);
  const QString notInit = "NOT_INITIALIZED", notInitMsg = "Player not initialized";
  QTest::newRow("command") << "command" << QVariant(QVariantMap{{"args", QVariantList{"stop"}}}) << err << notInit
                           << notInitMsg << QVariant();
  // The player check comes before the argument check.
  QTest::newRow("command, not a map") << "command" << QVariant("stop") << err << notInit << notInitMsg << QVariant();
  QTest::newRow("setProperty") << "setProperty" << QVariant(QVariantMap{{"name", "pause"}, {"value", "yes"}}) << err
                               << notInit << notInitMsg << QVariant();
  QTest::newRow("getProperty, no args") << "getProperty" << QVariant() << err << notInit << notInitMsg << QVariant();
  QTest::newRow("observeProperty") << "observeProperty" << QVariant(QVariantMap{{"name", "pause"}}) << err << notInit
                                   << notInitMsg << QVariant();
  QTest::newRow("setVisible, not a map") << "setVisible" << QVariant(true) << err << "INVALID_ARGS"
                                         << "Expected map argument" << QVariant();
  QTest::newRow("setVisible, no flag") << "setVisible" << QVariant(QVariantMap{}) << err << "INVALID_ARGS"
                                       << "Missing 'visible'" << QVariant();
  // The text "true" is not converted to a flag. It gets the same answer as a missing key, so the
  // message covers a wrong type as well.
  QTest::newRow("setVisible, text flag") << "setVisible" << QVariant(QVariantMap{{"visible", "true"}}) << err
                                         << "INVALID_ARGS" << "Missing 'visible'" << QVariant();
  QTest::newRow("setVisible") << "setVisible" << QVariant(QVariantMap{{"visible", true}}) << ok << "" << ""
                              << QVariant();
  QTest::newRow("setVideoRect, not a map") << "setVideoRect" << QVariant(QVariantList{1, 2}) << err << "INVALID_ARGS"
                                           << "Expected map argument" << QVariant();
  // The rectangle is taken leniently, unlike the flag above: a fraction for "left" and no "top" or
  // "bottom" still succeed.
  QTest::newRow("setVideoRect") << "setVideoRect" << QVariant(QVariantMap{{"left", 1.5}, {"right", 100}}) << ok << ""
                                << "" << QVariant();
  QTest::newRow("isInitialized") << "isInitialized" << QVariant() << ok << "" << "" << QVariant(false);
  QTest::newRow("dispose") << "dispose" << QVariant() << ok << "" << "" << QVariant();
  QTest::newRow("name in another case") << "Initialize" << QVariant() << none << "" << "" << QVariant();
  QTest::newRow("unknown name") << "play" << QVariant() << none << "" << "" << QVariant();
}

void TestPlayerPlugin::callsWithoutPlayer() {
  QFETCH(QString, method);
  QFETCH(QVariant, args);
  QFETCH(int, kind);
  QFETCH(QString, code);
  QFETCH(QString, message);
  QFETCH(QVariant, value);
  // Deliberately without initialize(). The row's empty code and message are compared too, so a
  // success that carried a stray text would fail.
  Harness h;
  const auto r = h.call(method, args);
  QCOMPARE(int(r.kind), kind);
  QCOMPARE(r.code, code);
  QCOMPARE(r.message, message);
  QCOMPARE(r.value, value);
  QCOMPARE(r.details, QVariant());
}

// The counterpart of callsWithoutPlayer_data with a player present, where the argument check is
// reached. Types are strict: the number 5 is no name and the flag true is no value, and both are
// reported as missing. A setProperty without a name is told about the name, even though its value
// is fine.
void TestPlayerPlugin::argumentChecks_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<QVariant>("args");
  QTest::addColumn<QString>("message");
  QTest::newRow("command, not a map") << "command" << QVariant(QVariantList{"stop"}) << "Expected map argument";
  QTest::newRow("command, no args") << "command" << QVariant(QVariantMap{}) << "Missing 'args' list";
  QTest::newRow("command, args not a list") << "command" << QVariant(QVariantMap{{"args", "stop"}})
                                            << "Missing 'args' list";
  QTest::newRow("setProperty, not a map") << "setProperty" << QVariant("pause") << "Expected map argument";
  QTest::newRow("setProperty, no name") << "setProperty" << QVariant(QVariantMap{{"value", "yes"}})
                                        << "Missing 'name'";
  QTest::newRow("setProperty, name not text") << "setProperty" << QVariant(QVariantMap{{"name", 5}, {"value", "yes"}})
                                              << "Missing 'name'";
  QTest::newRow("setProperty, no value") << "setProperty" << QVariant(QVariantMap{{"name", "pause"}})
                                         << "Missing 'value'";
  QTest::newRow("setProperty, value not text")
      << "setProperty" << QVariant(QVariantMap{{"name", "pause"}, {"value", true}}) << "Missing 'value'";
  QTest::newRow("getProperty, no name") << "getProperty" << QVariant(QVariantMap{}) << "Missing 'name'";
  QTest::newRow("observeProperty, no name") << "observeProperty" << QVariant(QVariantMap{{"format", "flag"}})
                                            << "Missing 'name'";
  QTest::newRow("observeProperty, no format") << "observeProperty" << QVariant(QVariantMap{{"name", "pause"}})
                                              << "Missing 'format'";
}

void TestPlayerPlugin::argumentChecks() {
  QFETCH(QString, method);
  QFETCH(QVariant, args);
  QFETCH(QString, message);
  Harness h;
  // Needed to get past the player check; without it the methods tried here would answer
  // NOT_INITIALIZED and the argument messages would not be seen.
  h.initialize();
  QCOMPARE(h.call("isInitialized").value, QVariant(true));
  const auto r = h.call(method, args);
  QVERIFY(r.isError());
  QCOMPARE(r.code, QString("INVALID_ARGS"));
  QCOMPARE(r.message, message);
  QCOMPARE(r.details, QVariant());
}

void TestPlayerPlugin::propertiesAreReadAndWritten() {
  Harness h;
  h.initialize();
  // The player's start options are in force.
  QCOMPARE(h.getProperty("keep-open"), QVariant("yes"));
  QCOMPARE(h.getProperty("idle"), QVariant("yes"));
  QCOMPARE(h.getProperty("input-default-bindings"), QVariant("no"));
  QCOMPARE(h.getProperty("ytdl"), QVariant("no"));
  QCOMPARE(h.getProperty("load-stats-overlay"), QVariant("no"));
  QCOMPARE(h.getProperty("load-osd-console"), QVariant("no"));
  // With no window behind the Harness the video output is "null", so files play without a picture.
  QCOMPARE(h.getProperty("vo"), QVariant("null"));

  auto r = h.setProperty("volume", "42");
  QVERIFY(r.isSuccess());
  QCOMPARE(r.value, QVariant());
  // libmpv gives the volume as text, so it is compared as a number and the count of decimals in
  // the text does not matter.
  QCOMPARE(h.getProperty("volume").toString().toDouble(), 42.0);
  // libmpv's refusal is not reported.
  QVERIFY(h.setProperty("no-such-property", "1").isSuccess());
  // "loud" is no number, so libmpv refuses it. The call still reports success, and the volume read
  // next is the earlier 42: a caller can learn of a refusal only by reading the property back.
  QVERIFY(h.setProperty("volume", "loud").isSuccess());
  QCOMPARE(h.getProperty("volume").toString().toDouble(), 42.0);
  // No value and an empty text both answer null.
  QCOMPARE(h.getProperty("no-such-property"), QVariant());
  QCOMPARE(h.getProperty("sub-fonts-dir"), QVariant());
  // Unknown keys are ignored.
  QVERIFY(h.call("getProperty", QVariantMap{{"name", "idle"}, {"id", 3}}).isSuccess());
}

// The switch takes exactly "yes", "true" and "1" as on, with case counting; the other texts tried,
// "True" and "no", turn the hint off.
void TestPlayerPlugin::hdrSwitchDrivesTheColourspaceHint_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("hint");
  QTest::newRow("yes") << "yes" << "yes";
  QTest::newRow("true") << "true" << "yes";
  QTest::newRow("1") << "1" << "yes";
  QTest::newRow("True is not true") << "True" << "no";
  QTest::newRow("no") << "no" << "no";
}

void TestPlayerPlugin::hdrSwitchDrivesTheColourspaceHint() {
  QFETCH(QString, value);
  QFETCH(QString, hint);
  Harness h;
  h.initialize();
  QCOMPARE(h.getProperty("target-colorspace-hint"), QVariant("yes"));
  // The hint starts as "yes", so for the value "yes" it is turned off first; the "yes" read back
  // must then come from the switch. For "no" and "True" the change away from the starting value is
  // the proof.
  if (value == "yes") QVERIFY(h.setProperty("target-colorspace-hint", "no").isSuccess());
  QVERIFY(h.setProperty("hdr-enabled", value).isSuccess());
  QCOMPARE(h.getProperty("target-colorspace-hint"), QVariant(hint));
}

void TestPlayerPlugin::commandReplies_data() {
  QTest::addColumn<QVariantList>("args");
  QTest::addColumn<QString>("message");  // pattern; empty for success
  // Entries that are not text are dropped, so libmpv gets loadfile, the path and replace; 5 and
  // true vanish. "CLIP" is a marker that commandReplies replaces with the clip's path.
  QTest::newRow("texts only reach libmpv") << QVariantList{"loadfile", 5, "CLIP", true, "replace"} << "";
  // With no text left there is no command name to report, and the message says "unknown" instead.
  // The row with 1 and 2.5 ends the same way, after both numbers are dropped. The patterns ask for
  // a negative error number but leave its value to libmpv.
  QTest::newRow("empty command") << QVariantList{} << R"(^MPV command failed: unknown \(error -\d+\)$)";
  QTest::newRow("no text at all") << QVariantList{1, 2.5} << R"(^MPV command failed: unknown \(error -\d+\)$)";
  QTest::newRow("unknown command") << QVariantList{"no-such-command", "x"}
                                   << R"(^MPV command failed: no-such-command \(error -\d+\)$)";
  QTest::newRow("fails later") << QVariantList{"sub-add", "/no/such/file.srt"}
                               << R"(^MPV command failed: sub-add \(error -\d+\)$)";
}

void TestPlayerPlugin::commandReplies() {
  QFETCH(QVariantList, args);
  QFETCH(QString, message);
  // QFETCH makes a local copy of the row's list, so replacing the marker does not change the
  // table.
  for (auto& a : args)
    if (a == QVariant("CLIP")) a = clip_;
  Harness h;
  h.initialize();
  // Untimed playback could run through the clip before the checks are made. Paused, the file stays
  // at its start with its path readable.
  QVERIFY(h.setProperty("pause", "yes").isSuccess());
  const auto r = h.command(args);
  if (message.isEmpty()) {
    QVERIFY2(r.isSuccess(), qPrintable(r.message));
    QCOMPARE(r.value, QVariant());
    const int loaded = h.waitEvent("file-loaded");
    QVERIFY(loaded >= 0);
    QCOMPARE(h.getProperty("path"), QVariant(clip_));
  } else {
    QVERIFY(r.isError());
    QCOMPARE(r.code, QString("COMMAND_FAILED"));
    QVERIFY2(QRegularExpression(message).match(r.message).hasMatch(), qPrintable(r.message));
    QCOMPARE(r.details, QVariant());
  }
}

void TestPlayerPlugin::propertyChangesInEveryFormat() {
  Harness h;
  h.initialize();
  struct Observation {
    const char* name;
    const char* format;
  };
  // Each pair is a property and the format asked for. "node" leaves the type to libmpv, so
  // track-list/count comes as an integer and filename/no-ext as text. "text" is not a format the
  // plug-in knows: the observation is still accepted, but its changes carry null.
  const Observation observations[] = {
      {"pause", "flag"},         {"mute", "bool"},
      {"playlist-count", "int64"}, {"volume", "double"},
      {"filename", "string"},    {"track-list", "string"},
      {"track-list/count", "node"}, {"duration", "node"},
      {"filename/no-ext", "node"}, {"metadata", "node"},
      {"chapter-list", "node"},  {"idle-active", "text"},
      {"time-pos", "double"},
      // A second observation of a name changes nothing.
      {"pause", "string"},
  };
  for (const auto& o : observations) {
    const auto r = h.observe(o.name, o.format);
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value, QVariant());
  }
  // Nothing loaded: the position has no value.
  QVERIFY(h.waitProperty("time-pos", [](const QVariant& v) { return !v.isValid(); }) >= 0);

  QVERIFY(h.setProperty("pause", "yes").isSuccess());
  QVERIFY(h.command({"loadfile", clip_}).isSuccess());
  const int loaded = h.waitEvent("file-loaded");
  QVERIFY(loaded >= 0);
  // Searched from the file-loaded index, so the restart found is one that follows the load.
  QVERIFY(h.waitEvent("playback-restart", loaded) >= 0);

  // Gives null a kind of its own, UnknownType, so that arrives() can ask for null in the same way
  // as for a type.
  auto kindOf = [](const QVariant& v) { return v.isValid() ? v.metaType().id() : int(QMetaType::UnknownType); };
  // Without a `value` any value of that kind will do. The search starts at the first arrival and
  // passes over those that do not fit: for pause the initial false is skipped and the true that
  // follows setProperty is found.
  auto arrives = [&](const QString& name, int kind, const QVariant& value = {}) {
    return h.waitProperty(name, [&](const QVariant& v) {
      return kindOf(v) == kind && (!value.isValid() || v == value);
    }) >= 0;
  };
  QVERIFY(arrives("pause", QMetaType::Bool, true));
  QVERIFY(arrives("mute", QMetaType::Bool, false));
  QVERIFY(arrives("playlist-count", QMetaType::LongLong, qlonglong(1)));
  QVERIFY(arrives("volume", QMetaType::Double, 100.0));
  QVERIFY(arrives("filename", QMetaType::QString, "clip.mkv"));
  QVERIFY(arrives("track-list/count", QMetaType::LongLong, qlonglong(4)));
  QVERIFY(arrives("duration", QMetaType::Double));
  QVERIFY(arrives("filename/no-ext", QMetaType::QString, "clip"));
  QVERIFY(arrives("time-pos", QMetaType::Double));
  // A node holding a map or a list, and a name observed without a value, give null.
  for (const char* name : {"metadata", "chapter-list", "idle-active"}) {
    QVERIFY(arrives(name, QMetaType::UnknownType));
    for (const auto& a : h.arrivals())
      if (Harness::isProperty(a, name)) QCOMPARE(a.event.value("value"), QVariant());
  }
  // All pause changes so far are flags, which shows that the later observation of pause as
  // "string" neither replaced the first nor added a second stream of texts.
  for (const auto& a : h.arrivals())
    if (Harness::isProperty(a, "pause")) QCOMPARE(kindOf(a.event.value("value")), int(QMetaType::Bool));
  // The list changes while a file loads and can first arrive empty, so this waits for one that
  // holds the subtitle track, the last of the four. The quotes are part of the search text, so a
  // longer word starting with sub does not match.
  const int listed = h.waitProperty("track-list", [](const QVariant& v) {
    return v.metaType().id() == QMetaType::QString && v.toString().contains("\"sub\"");
  });
  QVERIFY(listed >= 0);
  const QVariant trackList = h.arrivals().at(listed).event.value("value");

  // Observed as text, a structure arrives as its JSON: the clip's tracks.
  const auto tracks = QJsonDocument::fromJson(trackList.toString().toUtf8()).array();
  QStringList kinds;
  for (const auto& t : tracks) kinds << t.toObject().value("type").toString();
  QCOMPARE(kinds, QStringList({"video", "audio", "audio", "sub"}));

  // The host's own observation reaches the application too.
  QVERIFY(h.indexOf([](const Arrival& a) { return Harness::isProperty(a, "video-params/sig-peak"); }) >= 0);
  // Both shapes, with "data" only where there is some.
  for (const auto& a : h.arrivals()) {
    if (a.kind != "event") continue;
    // QVariantMap returns its keys sorted, so the expected names are in alphabetical order.
    // Comparing the whole list also catches a key too many.
    QStringList keys{"name", "type"};
    if (a.event.value("type") == "property") keys = QStringList{"name", "type", "value"};
    else if (a.event.contains("data")) keys = QStringList{"data", "name", "type"};
    QCOMPARE(a.event.keys(), keys);
  }
}

// Replies and events share one arrival list, so their order is checked by comparing indexes. The
// player is paused throughout, which keeps the position where the seek puts it.
void TestPlayerPlugin::playbackEventsKeepLibmpvOrder() {
  Harness h;
  h.initialize();
  QVERIFY(h.setProperty("pause", "yes").isSuccess());
  h.send("command", QVariantMap{{"args", QVariantList{"loadfile", clip_}}}, "loadfile");
  const int loadReply = h.waitReply("loadfile");
  QVERIFY(loadReply >= 0);
  QVERIFY(h.arrivals().at(loadReply).response.isSuccess());
  const int loaded = h.waitEvent("file-loaded");
  const int restart = h.waitEvent("playback-restart");
  // libmpv answers the command before it loads the file.
  QVERIFY(loadReply < loaded);
  QVERIFY(loaded < restart);

  // Marks where the seek's own events begin. Loading the file has already given a
  // playback-restart, and a search from the start would return that one.
  const int before = h.size();
  h.send("command", QVariantMap{{"args", QVariantList{"seek", "5", "absolute"}}}, "seek");
  const int seekReply = h.waitReply("seek");
  const int seek = h.waitEvent("seek", before);
  const int restarted = h.waitEvent("playback-restart", before);
  QVERIFY(seekReply >= 0 && seek >= 0 && restarted >= 0);
  QVERIFY(h.arrivals().at(seekReply).response.isSuccess());
  QVERIFY(seekReply < seek);
  QVERIFY(seek < restarted);
  for (int at : {loaded, restart, seek, restarted}) QVERIFY(!h.arrivals().at(at).event.contains("data"));
  // The margin of 0.1 s allows for the seek landing on the nearest frame instead of exactly at 5
  // s.
  QVERIFY(qAbs(h.getProperty("time-pos").toString().toDouble() - 5.0) < 0.1);
}

void TestPlayerPlugin::endFileCarriesReasonAndError_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("reason");
  QTest::newRow("end of the file") << "eof" << 0;
  QTest::newRow("stopped") << "stop" << 2;
  QTest::newRow("failed to open") << "missing" << 4;
}

void TestPlayerPlugin::endFileCarriesReasonAndError() {
  QFETCH(QString, how);
  QFETCH(int, reason);
  Harness h;
  h.initialize();
  if (how == "eof") {
    // The player starts with keep-open on, which holds a file open at its end, so no end-file
    // would come. Turned off, the untimed clip runs out quickly and the event follows.
    QVERIFY(h.setProperty("keep-open", "no").isSuccess());
    QVERIFY(h.command({"loadfile", clip_}).isSuccess());
  } else if (how == "stop") {
    QVERIFY(h.setProperty("pause", "yes").isSuccess());
    QVERIFY(h.command({"loadfile", clip_}).isSuccess());
    // Waits until the clip is really up, so that stop ends a file in play and not one still being
    // opened.
    QVERIFY(h.waitEvent("playback-restart") >= 0);
    QVERIFY(h.command({"stop"}).isSuccess());
  } else {
    // The command succeeds although the file does not exist: libmpv accepts it before opening
    // anything, and the failure comes later in the end-file event.
    QVERIFY(h.command({"loadfile", dir_.filePath("missing.mkv")}).isSuccess());
  }
  const int end = h.waitEvent("end-file");
  QVERIFY(end >= 0);
  const QVariantMap data = h.arrivals().at(end).event.value("data").toMap();
  QCOMPARE(data.value("reason"), QVariant(reason));
  QCOMPARE(data.value("reason").metaType().id(), int(QMetaType::Int));
  // Only a failed file carries an "error", a negative libmpv code. For the other reasons the key
  // is absent, not zero, so the whole key list is compared.
  if (reason == 4) {
    QCOMPARE(data.keys(), QStringList({"error", "reason"}));
    QCOMPARE(data.value("error").metaType().id(), int(QMetaType::Int));
    QVERIFY(data.value("error").toInt() < 0);
  } else {
    QCOMPARE(data.keys(), QStringList({"reason"}));
  }
}

void TestPlayerPlugin::logMessagesReachTheChannelButNoHostOutput() {
  const QByteArray token = "tok-5ecret-8d1f0c";
  FakeHttpServer server;
  QVERIFY(server.start());
  // The server answers with a failure, so the load ends by itself with an end-file, and libmpv has
  // reason to log the address.
  server.setMode(FakeHttpServer::Mode::Fail);
  const QString url = server.baseUrl().toString() + "/library/parts/1/file.mkv?X-Plex-Token=" + token;

  QLoggingCategory::setFilterRules("orbel.mpv.debug=true");
  // Installed before the player exists and removed after the inner block has destroyed the
  // Harness, so lines written while it starts or shuts down are captured as well.
  previousHandler = qInstallMessageHandler(captureMessage);
  {
    Harness h;
    h.initialize();
    QVERIFY(h.command({"loadfile", url}).isSuccess());
    QVERIFY(h.waitEvent("end-file") >= 0);
    QVERIFY(h.call("dispose").isSuccess());
    int logs = 0;
    bool urlSeen = false;
    for (const auto& a : h.arrivals()) {
      if (!Harness::isEvent(a, "log-message")) continue;
      ++logs;
      const QVariantMap data = a.event.value("data").toMap();
      QCOMPARE(data.keys(), QStringList({"level", "prefix", "text"}));
      for (const auto& v : data) QCOMPARE(v.metaType().id(), int(QMetaType::QString));
      // One message with the token is enough: it proves that the token did pass through the
      // plug-in, without which its absence from the host's output would mean nothing.
      urlSeen = urlSeen || data.value("text").toString().contains(token);
    }
    QVERIFY(logs > 0);
    // The text is forwarded as libmpv gives it; the application's logger redacts it.
    QVERIFY(urlSeen);
  }
  qInstallMessageHandler(previousHandler);
  QLoggingCategory::setFilterRules(QString());
  QMutexLocker lock(&capturedMutex);
  // Guards the loop below, which would pass on an empty list without having checked a line.
  QVERIFY(!captured.isEmpty());  // the diagnostic lines were on
  for (const auto& line : captured) QVERIFY2(!line.contains(token), qPrintable(line));
}

void TestPlayerPlugin::disposeFailsWaitingCommands() {
  FakeHttpServer server;
  QVERIFY(server.start());
  server.setMode(FakeHttpServer::Mode::Stall);
  Harness h;
  h.initialize();
  QVERIFY(h.setProperty("pause", "yes").isSuccess());
  QVERIFY(h.command({"loadfile", clip_}).isSuccess());
  QVERIFY(h.waitEvent("playback-restart") >= 0);

  // Subtitles from a server that never answers keep both commands waiting.
  h.send("command", QVariantMap{{"args", QVariantList{"sub-add", server.baseUrl().toString() + "/a.srt"}}}, "first");
  h.send("command", QVariantMap{{"args", QVariantList{"sub-add", server.baseUrl().toString() + "/b.srt"}}}, "second");
  // One request at the server shows that a sub-add is under way. The check after it, that neither
  // tag has a reply, makes sure both commands are still open when dispose is sent.
  QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), kWait);
  const int before = h.size();
  QVERIFY(h.indexOf([](const Arrival& a) { return a.tag == "first" || a.tag == "second"; }) < 0);

  h.send("dispose", {}, "dispose");
  const int disposed = h.waitReply("dispose");
  QVERIFY(disposed >= 0);
  QCOMPARE(h.arrivals().at(disposed).response.value, QVariant());
  const int first = h.waitReply("first");
  const int second = h.waitReply("second");
  // Three rules are checked: the waiting commands are answered only once dispose has been sent, in
  // the order they were made, and before dispose itself replies. An application that has the
  // dispose reply therefore has no command left open.
  QVERIFY(first >= before && second >= before);
  QVERIFY(first < second);
  QVERIFY(second < disposed);
  for (int at : {first, second}) {
    const auto& r = h.arrivals().at(at).response;
    QCOMPARE(r.code, QString("COMMAND_FAILED"));
    QCOMPARE(r.message, QString("MPV command failed: sub-add (error -1)"));
  }
  QCOMPARE(h.call("isInitialized").value, QVariant(false));
  QCOMPARE(h.call("command", QVariantMap{{"args", QVariantList{"stop"}}}).code, QString("NOT_INITIALIZED"));
  // A second dispose finds nothing to do.
  QVERIFY(h.call("dispose").isSuccess());
}

void TestPlayerPlugin::secondInitializeReplacesThePlayer() {
  FakeHttpServer server;
  QVERIFY(server.start());
  server.setMode(FakeHttpServer::Mode::Stall);
  Harness h;
  h.initialize();
  QVERIFY(h.setProperty("pause", "yes").isSuccess());
  QVERIFY(h.setProperty("volume", "30").isSuccess());
  QVERIFY(h.observe("volume", "double").isSuccess());
  QVERIFY(h.command({"loadfile", clip_}).isSuccess());
  QVERIFY(h.waitEvent("playback-restart") >= 0);
  h.send("command", QVariantMap{{"args", QVariantList{"sub-add", server.baseUrl().toString() + "/a.srt"}}}, "first");
  h.send("command", QVariantMap{{"args", QVariantList{"sub-add", server.baseUrl().toString() + "/b.srt"}}}, "second");
  QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), kWait);

  // Sent directly and not through h.initialize(), because the reply's place in the list is needed:
  // the old player's two commands must have failed before the new one is reported ready.
  h.send("initialize", {}, "again");
  const int again = h.waitReply("again");
  QVERIFY(again >= 0);
  QCOMPARE(h.arrivals().at(again).response.value, QVariant(true));
  for (const char* tag : {"first", "second"}) {
    const int at = h.waitReply(tag);
    QVERIFY(at >= 0 && at < again);
    QCOMPARE(h.arrivals().at(at).response.message, QString("MPV command failed: sub-add (error -1)"));
  }

  // A fresh player: its own options, nothing loaded, observations start anew.
  QCOMPARE(h.call("isInitialized").value, QVariant(true));
  // The old player was at 30, so 100 shows that settings do not carry over.
  QCOMPARE(h.getProperty("volume").toString().toDouble(), 100.0);
  QCOMPARE(h.getProperty("idle-active"), QVariant("yes"));
  const int from = h.size();
  // Asks for another format than before on purpose. A second observation of a name is ignored
  // within one player, so had the old one survived, the value would arrive as a double. An integer
  // 100 proves that the list of observed names was cleared.
  QVERIFY(h.observe("volume", "int64").isSuccess());
  const int changed = h.waitProperty("volume", [](const QVariant& v) { return v.isValid(); }, from);
  QVERIFY(changed >= 0);
  QCOMPARE(h.arrivals().at(changed).event.value("value"), QVariant(qlonglong(100)));
  QVERIFY(h.call("dispose").isSuccess());
}

// libmpv's SDL audio output never makes SDL's first start on libmpv's own thread (now and then it
// never returned there): SDL is started when the player starts, before libmpv could reach it, so
// a play through that output leaves the program's signal handling as it was (SDL started by
// libmpv installs its own), and SDL stays started after the player goes.
void TestPlayerPlugin::sdlStartsBeforeLibmpvCanStartIt() {
  // With a null new action sigaction changes nothing and just reports the current handling, which
  // is kept here for comparison after each stage.
  struct sigaction interruptBefore {}, terminateBefore {};
  QCOMPARE(::sigaction(SIGINT, nullptr, &interruptBefore), 0);
  QCOMPARE(::sigaction(SIGTERM, nullptr, &terminateBefore), 0);
  const auto signalsUntouched = [&] {
    struct sigaction interrupt {}, terminate {};
    ::sigaction(SIGINT, nullptr, &interrupt);
    ::sigaction(SIGTERM, nullptr, &terminate);
    return interrupt.sa_handler == interruptBefore.sa_handler && terminate.sa_handler == terminateBefore.sa_handler;
  };

  // Plain "initialize" instead of h.initialize(), which would choose the null audio output; this
  // test picks "sdl" further down.
  Harness h;
  QVERIFY(h.call(QStringLiteral("initialize")).isSuccess());
  // The SDL libmpv brought in, as libmpv sees it.
  void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD finds the library only if it is already in the process, so a null handle means
  // that SDL is not loaded. A handle that is found counts as one more use, which dlclose gives
  // back at the end.
  QVERIFY2(sdl, "libmpv brings SDL in");
  using WasInit = unsigned (*)(unsigned);
  // Looked up in that handle, so the question goes to the same SDL that libmpv uses and the test
  // need not link to it.
  const auto wasInit = reinterpret_cast<WasInit>(::dlsym(sdl, "SDL_WasInit"));
  QVERIFY(wasInit);
  // Inside this function the name hides the channel name kEvents above.
  constexpr unsigned kEvents = 0x4000;  // SDL_INIT_EVENTS
  QVERIFY(wasInit(kEvents));
  QVERIFY(signalsUntouched());

  for (const auto& [name, value] : {std::pair{"ao", "sdl"}, {"untimed", "yes"}})
    QVERIFY(h.setProperty(name, value).isSuccess());
  QVERIFY(h.command({"loadfile", clip_}).isSuccess());
  QVERIFY(h.waitEvent("playback-restart") >= 0);
  QVERIFY(signalsUntouched());
  QVERIFY(h.call("dispose").isSuccess());
  // Still started with the player gone, so a later player finds SDL running and does not start it
  // again.
  QVERIFY(wasInit(kEvents));
  QVERIFY(signalsUntouched());
  ::dlclose(sdl);
}

void TestPlayerPlugin::windowWithoutOpenGLCannotShowVideo() {
  // The offscreen platform draws with the software renderer.
  QQuickWindow window;
  window.resize(320, 240);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  Harness h(&window);
  // Must come before the call that warns. It also makes the warning a requirement: the test fails
  // if no such message appears.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("MpvVideoSurface: the main window does not draw with OpenGL"));
  const auto r = h.call("initialize");
  QVERIFY(r.isError());
  QCOMPARE(r.code, QString("INIT_FAILED"));
  QCOMPARE(r.message, QString("Failed to create container window"));
  // A failed start leaves no half-made player behind: the state reads as not initialized, and
  // calls that need a player are refused as if initialize had not been tried.
  QCOMPARE(h.call("isInitialized").value, QVariant(false));
  QCOMPARE(h.call("getProperty", QVariantMap{{"name", "idle"}}).code, QString("NOT_INITIALIZED"));
}

QTEST_MAIN(TestPlayerPlugin)
#include "test_player_plugin.moc"
