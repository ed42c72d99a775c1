// The media-controls package and its manager: the exact channel messages, the event decoder
// and its shared stream, the manager's throttle, artist line and buttons against a scripted
// native side; then the real MPRIS plug-in on a private session bus, read and driven by a
// D-Bus client, with the artwork kept in a private file instead of the tokened address.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "database/app_database.h"
#include "fake_http_server.h"
#include "services/plex_api_cache.h"
#include "host/mediora/mediora_plugin.h"
#include "host/mediora/mpris_player.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "posted_work.h"
#include "mediora/mediora.h"
#include "private_session_bus.h"
#include "mpv/player.h"
#include "player_test_host.h"
#include "screens/player/player_os_hooks.h"
#include "services/discord_rpc_service.h"
#include "services/media_controls_manager.h"
#include "services/plex_client.h"
#include "wait_task.h"

using namespace std::chrono_literals;
using mediora::MediaControl;
using mediora::MediaControlEvent;
using mediora::Mediora;
using testing_support::FakeHttpServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

namespace {

// The native side of the package, scripted: records every call, answers errors or "not
// implemented" on demand, and pushes raw event maps.
class ScriptedMediaControls {
 public:
  // Both channels are built on this object's own messenger, and their handlers capture `this`, so
  // the object has to stay at one address for as long as a channel can call it.
  ScriptedMediaControls()
      : methods_(Mediora::kMethodChannel, &messenger), events_(Mediora::kEventChannel, &messenger) {
    // The call is recorded before its answer is chosen, so failed and unimplemented calls show up
    // in `calls` too. A method listed in both `errors` and `unimplemented` is answered with the
    // error, because that test comes first.
    methods_.setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& result) {
      calls.append({call.method, call.arguments});
      if (errors.contains(call.method))
        result.error(QStringLiteral("PLATFORM"), errors.value(call.method));
      else if (unimplemented.contains(call.method))
        result.notImplemented();
      else
        result.success();
    });
    engine::EventChannel::StreamHandler handler;
    // The sink is what `push` later writes to, so it is kept beyond this callback. The empty
    // optional reports that listening succeeded, and the counter lets sharedEventStream prove that
    // no second subscription was made.
    handler.onListen = [this](const QVariant&, std::unique_ptr<engine::EventSink> sink) {
      ++listens;
      sink_ = std::move(sink);
      return std::optional<engine::StreamError>();
    };
    // Dropping the sink turns `listening()` false. From then on `push` has nothing to write to
    // until the next listen.
    handler.onCancel = [this](const QVariant&) {
      sink_.reset();
      return std::optional<engine::StreamError>();
    };
    events_.setStreamHandler(std::move(handler));
  }

  // Needs a live sink, since the pointer is dereferenced unchecked. initTestCase waits for
  // `listening()` before a test can push.
  void push(const QVariant& event) { sink_->success(event); }
  bool listening() const { return static_cast<bool>(sink_); }
  // Keeps the order of the calls, so index 0 is the first call of that method since `init` emptied
  // the list. For "setMetadata" in a log of setMetadata, clear, setMetadata, it gives two entries.
  QList<QVariant> argsOf(const QString& method) const {
    QList<QVariant> out;
    for (const auto& [name, args] : calls)
      if (name == method) out << args;
    return out;
  }
  QStringList methodNames() const {
    QStringList out;
    for (const auto& call : calls) out << call.first;
    return out;
  }

  // Declared ahead of the channels because members are built in declaration order and destroyed in
  // reverse: the channels receive a finished messenger and are gone before it is.
  engine::BinaryMessenger messenger;
  QList<QPair<QString, QVariant>> calls;
  // Maps a method name to its error message. The presence of the key decides, so an empty message
  // still makes the call fail, which platformErrors uses.
  QHash<QString, QString> errors;
  QSet<QString> unimplemented;
  int listens = 0;

 private:
  engine::MethodChannel methods_;
  engine::EventChannel events_;
  std::unique_ptr<engine::EventSink> sink_;
};

// Thumb and duration stay unset here; tests that need artwork or a length add them to the returned
// item.
PlexMetadata episode(std::optional<qint64> season, std::optional<qint64> number, std::optional<QString> seasonTitle) {
  PlexMetadata m;
  m.type = QStringLiteral("episode");
  m.title = QStringLiteral("The Reveal");
  m.grandparentTitle = QStringLiteral("A Show");
  m.parentIndex = season;
  m.index = number;
  m.parentTitle = seasonTitle;
  return m;
}

// An asynchronous D-Bus call run to its end (the service lives on this thread).
QDBusMessage callBus(QDBusConnection& bus, const QDBusMessage& message) {
  // A blocking call would stop the event loop that has to produce the answer, so the call is sent
  // asynchronously and the loop runs in the spy's wait below.
  QDBusPendingCall pending = bus.asyncCall(message, testing_support::scaledWaitMs(5000));
  QDBusPendingCallWatcher watcher(pending);
  QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
  // The wait is skipped when the reply is already in, as the signal would not come again for the
  // spy. It is longer than the call's own limit, 6000 against 5000 before scaling, so a call that
  // times out still ends with its error reply here.
  if (!pending.isFinished()) done.wait(testing_support::scaledWaitMs(6000));
  return pending.reply();
}

PlexConfig plexConfig(const QString& baseUrl, const QString& token) {
  PlexConfig config;
  config.baseUrl = baseUrl;
  config.token = token;
  config.clientIdentifier = QStringLiteral("id");
  return config;
}

// Gives the permission bits alone, as the mask removes the file type. A path that cannot be read
// gives -1, which equals no mode, so a missing file fails the comparison instead of passing as
// mode 0.
int modeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

}  // namespace

// Lets PlexMetadata travel in a QVariant, which is how QTest stores the `item` column of
// artistLine.
Q_DECLARE_METATYPE(PlexMetadata)

class TestMediaControls : public QObject {
  Q_OBJECT

  ScriptedMediaControls scripted_;
  testing_support::PrivateSessionBus bus_;
  QTemporaryDir dataDir_;
  std::unique_ptr<AppDatabase> database_;

  QList<QPair<QString, QVariant>> sentSince(int from) const { return scripted_.calls.mid(from); }

 private slots:
  void initTestCase() {
    // QSignalSpy stores signal arguments as QVariant, so the event type is registered before
    // sharedEventStream spies on it and reads it back with `value<MediaControlEvent>()`.
    qRegisterMetaType<MediaControlEvent>();
    database_ = std::make_unique<AppDatabase>(dataDir_.path(), dataDir_.path());
    PlexApiCache::initialize(*database_);
    QVERIFY(bus_.start());
    // The package's event stream lives on the scripted side for the whole run.
    Mediora::setMessenger(&scripted_.messenger);
    // Called for its effect, not its result: the shared stream is created while the messenger is
    // the scripted one, and so subscribes there. Had another messenger been set at this moment,
    // `push` would have no sink.
    Mediora::controlEvents();
    QTRY_VERIFY(scripted_.listening());
  }

  void init() {
    // missingPlugin and mprisOnSessionBus point the package at messengers that are local to them
    // and gone when they return, so the scripted one is put back before each test. `listens` is
    // not reset with the rest, because the one subscription of the run happened in initTestCase.
    Mediora::setMessenger(&scripted_.messenger);
    scripted_.calls.clear();
    scripted_.errors.clear();
    scripted_.unimplemented.clear();
    MemoryLogOutput::clearLogs();
  }

  // The maps on the method channel: whole seconds with the fraction dropped, optional keys
  // only when known, controls by name in the given order.
  void channelMessages() {
    // The two unknown values must leave their keys out altogether, while the empty artist is known
    // and is sent as an empty string.
    wait(Mediora::setMetadata({QStringLiteral("Clip"), QString(), std::nullopt, std::nullopt}));
    // 400 ms is a known duration that truncates to zero. The key must still be sent, as 0.0, so
    // zero is not confused with unknown.
    wait(Mediora::setMetadata({QStringLiteral("Film"), QStringLiteral("1999"), 400ms, QStringLiteral("http://x/a")}));
    // 65900 ms has to arrive as 65.0; rounding would give 66.0.
    wait(Mediora::setPlaybackState({mediora::PlaybackState::playing, 65900ms, 1.5}));
    wait(Mediora::enableControls({MediaControl::previous, MediaControl::next}));
    wait(Mediora::disableControls({MediaControl::next}));
    wait(Mediora::clear());
    const auto metadata = scripted_.argsOf("setMetadata");
    QCOMPARE(metadata[0].toMap(), (QVariantMap{{"title", "Clip"}, {"artist", ""}}));
    QCOMPARE(metadata[1].toMap(),
             (QVariantMap{{"title", "Film"}, {"artist", "1999"}, {"duration", 0.0}, {"artworkUrl", "http://x/a"}}));
    // The map comparison above cannot settle this: QVariant compares numbers by value across
    // numeric types, so an integer 0 would equal 0.0. The type is therefore checked separately.
    QCOMPARE(metadata[1].toMap().value("duration").typeId(), int(QMetaType::Double));
    QCOMPARE(scripted_.argsOf("setPlaybackState")[0].toMap(),
             (QVariantMap{{"state", "playing"}, {"position", 65.0}, {"speed", 1.5}}));
    QCOMPARE(scripted_.argsOf("enableControls")[0].toList(), (QVariantList{"previous", "next"}));
    QCOMPARE(scripted_.argsOf("disableControls")[0].toList(), (QVariantList{"next"}));
    QCOMPARE(scripted_.methodNames().last(), QStringLiteral("clear"));
  }

  void platformErrors() {
    scripted_.errors.insert("clear", "the overlay is gone");
    // An error whose message is empty, which must come out as "null" at the end of the exception
    // text.
    scripted_.errors.insert("setPlaybackState", "");
    scripted_.unimplemented.insert("setMetadata");
    // Turns the outcome of an operation into text. The specific exception is caught first so that
    // the general handler cannot take it, and a task that ends without throwing gives an empty
    // string, which matches none of the expected texts.
    auto failure = [](QCoro::Task<> task) -> QString {
      try {
        wait(std::move(task));
      } catch (const mediora::MediaControlsNotImplemented&) {
        return QStringLiteral("not implemented");
      } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
      }
      return QString();
    };
    QCOMPARE(failure(Mediora::clear()), QStringLiteral("Failed to clear media controls: the overlay is gone"));
    QCOMPARE(failure(Mediora::setPlaybackState({})), QStringLiteral("Failed to set playback state: null"));
    QCOMPARE(failure(Mediora::setMetadata({})), QStringLiteral("not implemented"));
  }

  void eventDecoding_data() {
    QTest::addColumn<QVariant>("map");
    QTest::addColumn<QString>("expected");  // the event's text form, or the error message
    // The position is in seconds and is rounded to whole milliseconds: 12.3456 s is 12345.6 ms and
    // becomes 12346, where truncation would give 12345.
    QTest::newRow("seek with a decimal") << QVariant(QVariantMap{{"type", "seek"}, {"position", 12.3456}})
                                         << "SeekEvent(position: 12346ms)";
    // Integers are accepted as well as decimals, since a native side may send a whole number of
    // seconds as either type.
    QTest::newRow("seek with an integer") << QVariant(QVariantMap{{"type", "seek"}, {"position", 7}})
                                          << "SeekEvent(position: 7000ms)";
    QTest::newRow("skip without interval") << QVariant(QVariantMap{{"type", "skipForward"}})
                                           << "SkipForwardEvent(interval: null)";
    // An explicit null counts the same as a missing key. This differs from `position` and `speed`,
    // which are required and raise an error when absent.
    QTest::newRow("skip with null interval")
        << QVariant(QVariantMap{{"type", "skipBackward"}, {"interval", QVariant::fromValue(nullptr)}})
        << "SkipBackwardEvent(interval: null)";
    QTest::newRow("skip with interval") << QVariant(QVariantMap{{"type", "skipBackward"}, {"interval", 10}})
                                        << "SkipBackwardEvent(interval: 10000ms)";
    QTest::newRow("speed") << QVariant(QVariantMap{{"type", "setSpeed"}, {"speed", 1.5}}) << "SetSpeedEvent(speed: 1.5)";
    QTest::newRow("toggle") << QVariant(QVariantMap{{"type", "togglePlayPause"}}) << "TogglePlayPauseEvent()";
    QTest::newRow("unknown type") << QVariant(QVariantMap{{"type", "shuffle"}}) << "Unknown event type: shuffle";
    QTest::newRow("not a map") << QVariant(QStringLiteral("play")) << "Invalid event format";
    QTest::newRow("seek without position") << QVariant(QVariantMap{{"type", "seek"}})
                                           << "Missing or non-numeric \"position\"";
    // Text that looks like a number is refused, not converted.
    QTest::newRow("speed as text") << QVariant(QVariantMap{{"type", "setSpeed"}, {"speed", "2"}})
                                   << "Missing or non-numeric \"speed\"";
    QTest::newRow("type not text") << QVariant(QVariantMap{{"type", 3}}) << "Event \"type\" is not text";
  }
  void eventDecoding() {
    QFETCH(QVariant, map);
    QFETCH(QString, expected);
    QString got;
    // Success and failure end in the same string, so one `expected` column covers both kinds of
    // row.
    try {
      got = MediaControlEvent::fromMap(map).toString();
    } catch (const std::exception& e) {
      got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, expected);
  }

  // Two subscribers see every event once; a bad map is an error event and the stream goes on.
  void sharedEventStream() {
    auto* stream = Mediora::controlEvents();
    QCOMPARE(Mediora::controlEvents(), stream);
    QSignalSpy first(stream, &mediora::MediaControlEvents::event);
    QSignalSpy second(stream, &mediora::MediaControlEvents::event);
    QSignalSpy errors(stream, &mediora::MediaControlEvents::failed);
    // The bad map goes first on purpose: the valid event after it arrives only if the decoding
    // error left the subscription alive.
    scripted_.push(QVariantMap{{"type", "shuffle"}});
    scripted_.push(QVariantMap{{"type", "next"}});
    QTRY_COMPARE(first.size(), 1);
    // No waiting is needed for the other two spies. The second sits on the same signal as the
    // first, and the error belongs to an event pushed earlier.
    QCOMPARE(second.size(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0][0].toString(), QStringLiteral("Unknown event type: shuffle"));
    QCOMPARE(first[0][0].value<MediaControlEvent>(), MediaControlEvent::of(MediaControlEvent::Type::next));
    QCOMPARE(scripted_.listens, 1);
  }

  // Ten reports within 300 ms: the first at once, the tenth a second after it, nothing else.
  // A forced send cancels the pending one.
  void throttledPlaybackState() {
    testing_support::ManualClock clock;
    MediaControlsManager manager(&clock);
    // The reports fall at 0, 30, up to 270 ms on the manual clock, with positions 0 s to 9 s. The
    // loop leaves the clock at 300 ms.
    for (int i = 0; i < 10; ++i) {
      wait(manager.updatePlaybackState(true, std::chrono::milliseconds(1000 * i), 1.0));
      clock.advance(30ms);
    }
    QTRY_COMPARE(scripted_.argsOf("setPlaybackState").size(), 1);
    QCOMPARE(scripted_.argsOf("setPlaybackState")[0].toMap().value("position"), QVariant(0.0));
    // 300 + 699 puts the clock at 999 ms, one short of a second after the first send, so the held
    // report must still be waiting. The next single millisecond releases it with the newest
    // position, 9.0, and not one of the eight it replaced.
    clock.advance(699ms);
    // Work already queued is run before counting; otherwise a send that came too early could still
    // be in the queue and go unnoticed.
    QVERIFY(postedWorkDone());
    QCOMPARE(scripted_.argsOf("setPlaybackState").size(), 1);
    clock.advance(1ms);
    QTRY_COMPARE(scripted_.argsOf("setPlaybackState").size(), 2);
    QCOMPARE(scripted_.argsOf("setPlaybackState")[1].toMap().value("position"), QVariant(9.0));
    // With nothing held back any more, time alone must not cause another send.
    clock.advance(5s);
    QCOMPARE(scripted_.argsOf("setPlaybackState").size(), 2);

    // The clock is at 6 s and the last send was at 1 s, so 20 s goes out at once as the third
    // message. 21 s is held by the throttle, then the forced 22 s goes out as the fourth and drops
    // it. Without that cancellation, a fifth message would report "playing" after the pause.
    wait(manager.updatePlaybackState(true, 20s, 1.0));
    wait(manager.updatePlaybackState(true, 21s, 1.0));
    wait(manager.updatePlaybackState(false, 22s, 1.0, true));
    clock.advance(3s);
    QVERIFY(postedWorkDone());
    const auto sent = scripted_.argsOf("setPlaybackState");
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent[3].toMap(), (QVariantMap{{"state", "paused"}, {"position", 22.0}, {"speed", 1.0}}));
  }

  void artistLine_data() {
    QTest::addColumn<PlexMetadata>("item");
    QTest::addColumn<QString>("artist");
    // The season title is set too, yet the numbers win when both season and episode are known.
    QTest::newRow("episode") << episode(2, 5, QStringLiteral("Season 2")) << QString::fromUtf8("A Show \u2022 S2 E5");
    // Without a season number the season title stands in, and the episode number 5 is left out.
    QTest::newRow("episode by season title") << episode(std::nullopt, 5, QStringLiteral("Specials"))
                                             << QString::fromUtf8("A Show \u2022 Specials");
    // A season number alone is not enough: with no episode number and no season title, only the
    // show's name remains.
    QTest::newRow("episode with neither") << episode(2, std::nullopt, std::nullopt) << "A Show";
    PlexMetadata movie;
    // The capital letter is deliberate: the type must be recognised whatever its case.
    movie.type = QStringLiteral("Movie");
    movie.year = 1999;
    QTest::newRow("movie") << movie << "1999";
    movie.year.reset();
    QTest::newRow("movie without year") << movie << "";
    PlexMetadata clip;
    clip.type = QStringLiteral("clip");
    // A year is set to show that it is used for movies and not for other types.
    clip.year = 2001;
    QTest::newRow("clip") << clip << "";
  }
  void artistLine() {
    QFETCH(PlexMetadata, item);
    QFETCH(QString, artist);
    QCOMPARE(MediaControlsManager::artistLine(item), artist);
  }

  // Offline: no artwork key; an empty thumb path gives the empty address, sent as such.
  void metadataArtwork() {
    MediaControlsManager manager;
    PlexClient client(plexConfig(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("tok")),
                      nullptr, {}, QStringLiteral("srv"), QStringLiteral("Server"));
    PlexMetadata item = episode(1, 2, std::nullopt);
    item.thumb = QStringLiteral("/library/metadata/7/thumb/1");
    // The item has a thumb path here, so the missing artwork key can only come from the null
    // client.
    wait(manager.updateMetadata(nullptr, 90s, item));
    item.thumb = QString();
    wait(manager.updateMetadata(&client, std::nullopt, item));
    const auto sent = scripted_.argsOf("setMetadata");
    QVERIFY(!sent[0].toMap().contains("artworkUrl"));
    QCOMPARE(sent[0].toMap().value("duration"), QVariant(90.0));
    // `value()` gives an invalid QVariant for an absent key, which differs from one holding an
    // empty string, so this also proves that the key was sent.
    QCOMPARE(sent[1].toMap().value("artworkUrl"), QVariant(QString()));
  }

  void controlButtons() {
    MediaControlsManager manager;
    // The first call enables both buttons and the second disables them. The third repeats the
    // second's state and must send nothing, which is why two method names are expected for three
    // calls.
    wait(manager.setControlsEnabled(true, true));
    wait(manager.setControlsEnabled(false, false));
    wait(manager.setControlsEnabled(false, false));
    QCOMPARE(scripted_.methodNames(), (QStringList{"enableControls", "disableControls"}));
    QCOMPARE(scripted_.argsOf("enableControls")[0].toList(), (QVariantList{"previous", "next"}));
    QCOMPARE(scripted_.argsOf("disableControls")[0].toList(), (QVariantList{"previous", "next"}));
  }

  // No native side at all: every operation logs its warning and returns normally.
  void missingPlugin() {
    // No handler is registered on this messenger, so a call on the method channel finds nobody to
    // answer it. Each `wait` below would rethrow an exception that the manager let through.
    engine::BinaryMessenger empty;
    Mediora::setMessenger(&empty);
    MediaControlsManager manager;
    wait(manager.updateMetadata(nullptr, std::nullopt, episode(1, 1, std::nullopt)));
    // Forced, so that the throttle cannot hold the call back and its failure is logged within this
    // test.
    wait(manager.updatePlaybackState(true, 1s, 1.0, true));
    wait(manager.setControlsEnabled(true, false));
    wait(manager.clear());
    for (const char* warning : {"Failed to update media controls metadata", "Failed to update media controls playback state",
                                "Failed to set media controls enabled state", "Failed to clear media controls"})
      QVERIFY2(logged(QString::fromLatin1(warning)), warning);
  }

  // The player screen's hooks: previous/next offered for episodes and play queues only; the
  // overlay's events reach the player or the screen's neighbours; front and back of the
  // application clear and refill the overlay, online only re-sending what plays.
  void screenHooks_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("queue");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("controls");
    QTest::newRow("movie") << "movie" << false << true << "disableControls";
    QTest::newRow("movie in a play queue") << "movie" << true << true << "enableControls";
    QTest::newRow("episode offline") << "episode" << false << false << "enableControls";
  }
  void screenHooks() {
    QFETCH(QString, type);
    QFETCH(bool, queue);
    QFETCH(bool, online);
    QFETCH(QString, controls);
    player_testing::ScriptedPlayerHost host;
    auto player = Player::create(host.messenger());
    // The player's side must be listening before the hooks start, since later steps read the
    // commands the player sends to this host.
    QVERIFY(QTest::qWaitFor([&] { return host.listening(); }, testing_support::scaledWaitMs(5000)));
    // Presence is not switched on for this service, so the hooks can report to it without a
    // Discord socket being opened.
    DiscordRPCService presence(DiscordPresenceConfig{});
    int nextPlays = 0;
    bool hasNext = false;
    // `hasNext` is captured by reference and asked for when an event arrives, so the test can give
    // the screen a neighbour after the hooks have started.
    PlayerOsHooks hooks(player.get(), {[&] { return hasNext; }, [] { return false; }, [&] { ++nextPlays; }, [] {}},
                        &presence);
    PlexClient client(plexConfig(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("tok")), nullptr, {},
                      QStringLiteral("srv"), QStringLiteral("Server"));
    PlexMetadata item = episode(1, 2, std::nullopt);
    item.type = type;
    item.duration = 60000;
    wait(hooks.start(online ? &client : nullptr, item, queue));
    // The whole list is compared, so starting must send these two calls in this order and no
    // playback state yet.
    QCOMPARE(scripted_.methodNames(), (QStringList{"setMetadata", controls}));
    QCOMPARE(scripted_.argsOf(controls)[0].toList(), (QVariantList{"previous", "next"}));

    // The overlay's next without a neighbour does nothing; with one it plays it; a seek
    // reaches the player.
    scripted_.push(QVariantMap{{"type", "next"}});
    // Also serves as a marker: once the player has received this seek, the `next` pushed before it
    // has been handled, and the unchanged counter means something.
    scripted_.push(QVariantMap{{"type", "seek"}, {"position", 12.5}});
    QTRY_VERIFY(!host.lines().filter("command seek|12.5").isEmpty());
    QCOMPARE(nextPlays, 0);  // events arrive in order: the next before the seek did nothing
    hasNext = true;
    scripted_.push(QVariantMap{{"type", "next"}});
    QTRY_COMPARE(nextPlays, 1);

    hooks.onApplicationStateChanged(Qt::ApplicationSuspended);
    QTRY_COMPARE(scripted_.methodNames().last(), QStringLiteral("clear"));
    hooks.onApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(scripted_.argsOf("setPlaybackState").size(), 1);
    // The count includes the metadata sent by `start`. Returning to the front adds a second one
    // online, while offline it stays at one and only the playback state is sent again.
    QCOMPARE(scripted_.argsOf("setMetadata").size(), online ? 2 : 1);

    wait(hooks.dispose());
    // The earlier clear cannot satisfy this check, because a playback state was sent after it;
    // `dispose` has to send its own.
    QCOMPARE(scripted_.methodNames().last(), QStringLiteral("clear"));
  }

  // The real plug-in on a private bus: metadata, state and buttons read by a D-Bus client;
  // PlayPause, Seek and Next driven by it; the artwork published as a private file.
  void mprisOnSessionBus() {
    QTemporaryDir cacheDir;
    const QString artworkFolder = cacheDir.filePath("media-controls");
    engine::BinaryMessenger messenger;
    mediora_host::MedioraPlugin plugin(&messenger, QDBusConnection::sessionBus(), artworkFolder);
    Mediora::setMessenger(&messenger);
    // The package's shared stream stays subscribed on the scripted messenger, so a channel is
    // opened directly on this one. The spy therefore sees the plug-in's raw maps, not decoded
    // events.
    engine::EventChannel events(Mediora::kEventChannel, &messenger);
    QSignalSpy received(&events, &engine::EventChannel::event);
    events.listen();

    // The explicit length of 15 counts the bytes without the terminating zero; repeated 40 times
    // they make a body of 600 bytes.
    const QByteArray picture = QByteArray("\x89PNG not really", 15).repeated(40);
    FakeHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/library/metadata/7/thumb/1", [&](const HttpRequest& request) {
      // Without the token the server gives no picture, so its arrival further down shows that the
      // fetch was made with the token even though the published address lacks it.
      if (request.query().queryItemValue("X-Plex-Token") != QLatin1String("secret-token")) return HttpResponse::text("", 401);
      return HttpResponse{200, picture, "image/png", {}};
    });
    PlexClient client(plexConfig(server.baseUrl().toString(), QStringLiteral("secret-token")),
                      nullptr, {}, QStringLiteral("srv"), QStringLiteral("Server"));
    PlexMetadata item = episode(2, 5, std::nullopt);
    item.thumb = QStringLiteral("/library/metadata/7/thumb/1");

    MediaControlsManager manager;
    wait(manager.updateMetadata(&client, 1500s, item));
    wait(manager.setControlsEnabled(true, true));
    wait(manager.updatePlaybackState(false, 30s, 1.0, true));
    const QString service = plugin.mpris()->serviceName();
    QCOMPARE(service, QStringLiteral("org.mpris.MediaPlayer2.orbel"));

    // A second, named connection makes the client a separate peer on the bus, so calls travel
    // through the bus daemon as they would from another program.
    QDBusConnection dbus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("mpris-client"));
    QVERIFY(dbus.isConnected());
    auto getAll = [&]() {
      QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2",
                                                         "org.freedesktop.DBus.Properties", "GetAll");
      call << QStringLiteral("org.mpris.MediaPlayer2.Player");
      // A reply without arguments gives an empty map, so the comparisons fail on missing values
      // instead of reading past the end of the list.
      const QDBusMessage reply = callBus(dbus, call);
      return reply.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(reply.arguments().at(0));
    };
    // The metadata is a map nested in the properties map and arrives still packed as a D-Bus
    // argument, hence the second cast.
    auto metadata = [&]() { return qdbus_cast<QVariantMap>(getAll().value("Metadata")); };
    auto invoke = [&](const QString& method, const QVariantList& args = {}) {
      QDBusMessage call =
          QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", method);
      call.setArguments(args);
      return callBus(dbus, call);
    };

    QVariantMap props = getAll();
    QCOMPARE(props.value("PlaybackStatus").toString(), QStringLiteral("Paused"));
    QCOMPARE(props.value("CanGoNext").toBool(), true);
    // MPRIS counts in microseconds: 30 s is 30,000,000 here, and the length of 1500 s is
    // 1,500,000,000 below.
    QCOMPARE(props.value("Position").toLongLong(), 30'000'000LL);
    QVariantMap meta = metadata();
    QCOMPARE(meta.value("xesam:title").toString(), QStringLiteral("The Reveal"));
    QCOMPARE(qdbus_cast<QStringList>(meta.value("xesam:artist")), QStringList{QString::fromUtf8("A Show \u2022 S2 E5")});
    QCOMPARE(meta.value("mpris:length").toLongLong(), 1'500'000'000LL);

    // The picture arrives as a private file; the token appears nowhere on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(metadata().contains("mpris:artUrl"), 10000);
    const QUrl art(metadata().value("mpris:artUrl").toString());
    QVERIFY(art.isLocalFile());
    QFile file(art.toLocalFile());
    QCOMPARE(modeOf(file.fileName()), 0600);
    QCOMPARE(modeOf(artworkFolder), 0700);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), picture);
    for (const QVariant& value : metadata()) QVERIFY(!value.toString().contains("secret-token"));
    // The same item again (the application resumed): the picture stays, from the same file.
    const int fetches = int(server.requestsTo("/library/metadata/7/thumb/1").size());
    wait(manager.updateMetadata(&client, 1500s, item));
    // Clients keep the address they were given, so an unchanged address together with an unchanged
    // request count shows that the file was reused and not fetched again.
    QCOMPARE(metadata().value("mpris:artUrl").toString(), art.toString());
    QCOMPARE(server.requestsTo("/library/metadata/7/thumb/1").size(), fetches);

    // Driven from the bus: PlayPause while paused asks to play, Seek is relative to the
    // position, Next only while offered.
    invoke("PlayPause");
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toMap().value("type"), QVariant("play"));
    // MPRIS declares the offset as a 64-bit integer, so a plain int would go out with the wrong
    // D-Bus type. 10,000,000 µs is 10 s; added to the reported 30 s it gives the absolute 40.0 s
    // that the event carries.
    invoke("Seek", {QVariant::fromValue(qlonglong(10'000'000))});
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received[1][0].toMap(), (QVariantMap{{"type", "seek"}, {"position", 40.0}}));
    invoke("Next");
    QTRY_COMPARE(received.size(), 3);
    QCOMPARE(received[2][0].toMap().value("type"), QVariant("next"));
    wait(manager.setControlsEnabled(false, false));
    QCOMPARE(getAll().value("CanGoNext").toBool(), false);
    invoke("Next");

    // Playing: the status follows, and PlayPause now asks to pause. (The Next before it,
    // no longer offered, sent nothing.)
    wait(manager.updatePlaybackState(true, 40s, 1.0, true));
    // The forced update above was awaited, so the new status can be read at once without polling.
    QCOMPARE(getAll().value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    invoke("PlayPause");
    QTRY_COMPARE(received.size(), 4);
    // This also covers the `Next` sent while disabled: had it produced an event, that event would
    // be the fourth entry, in place of this pause.
    QCOMPARE(received[3][0].toMap().value("type"), QVariant("pause"));

    // Cleared: the player leaves the bus and its picture file goes.
    wait(manager.clear());
    // `exists()` looks the path up again, so it sees the removal even though this object still has
    // the file open.
    QVERIFY(!file.exists());
    // This blocking call is harmless here, because the bus daemon answers it and not the service
    // on this thread.
    QVERIFY(!dbus.interface()->isServiceRegistered(service).value());
    // Qt keeps a named connection open until it is closed by name, so it is released here and not
    // left for the rest of the run.
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client"));
  }
};

// Sets up a QCoreApplication, so the tests have the event loop that waits, signals and D-Bus need
// without requiring a display.
QTEST_GUILESS_MAIN(TestMediaControls)
#include "test_media_controls.moc"
