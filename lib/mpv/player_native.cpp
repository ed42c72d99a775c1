/*
 * Sends player commands over the method channel and manages the life of the native player. A
 * command checks for disposal, awaits ensureInitialized, which starts the native player on first
 * use, and then goes out through invoke, which turns error answers into exceptions. Results such
 * as a new pause state or track come back through the events handled in PlayerBase. Players on one
 * messenger share the nativeOwners table; its generation numbers keep an old player from shutting
 * down the native player of a newer one. Coroutines hold a QPointer to this, because the object
 * can be destroyed while they wait.
 */
#include "mpv/player_native.h"

#include "utils/signal_or_end.h"

#include "engine/method_channel.h"
#include "mpv/subtitle_font_loader.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/log_redaction.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kMethodChannel = QStringLiteral("vor.izuvaduzaza/mpv_player");
const QString kTokenName = QStringLiteral("X-Plex-Token");

// The properties every player observes, in order; their ids are 0 to 12.
const char* const kObservations[][2] = {
    {"time-pos", "double"},      {"duration", "double"},         {"pause", "flag"},
    {"paused-for-cache", "flag"}, {"track-list", "string"},       {"eof-reached", "flag"},
    {"volume", "double"},        {"speed", "double"},            {"aid", "string"},
    {"sid", "string"},           {"audio-device-list", "string"}, {"audio-device", "string"},
    {"demuxer-cache-state", "string"},
};

// Incremented before use, so the first player gets 1 and 0 is free to mean that no owner is
// recorded.
quint64 nextGeneration = 0;

// Per messenger: the generation of the player that last sent "initialize", i.e. whose
// native player the host runs now.
QHash<const engine::BinaryMessenger*, quint64>& nativeOwners() {
  static QHash<const engine::BinaryMessenger*, quint64> owners;
  return owners;
}

QVariantMap propertyArgs(const QString& name, const QString& value) {
  return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

QVariantMap commandArgs(const QStringList& args) {
  // Converts the string list into a list of variants, the generic list form used for channel
  // arguments.
  return {{QStringLiteral("args"), QVariant(args).toList()}};
}

// The access token travels in the stream's address or headers; the log must know it before
// libmpv can write either into a log line.
void registerStreamTokens(const Media& media) {
  // Header names are matched without regard to case, whereas the query key below must match
  // exactly.
  for (const auto& [name, value] : media.httpHeaders)
    if (name.compare(kTokenName, Qt::CaseInsensitive) == 0) LogRedactionManager::registerToken(value);
  const QUrl url(media.uri);
  if (url.hasQuery()) {
    // The decoded form is registered: "a%2Db" in the address is registered as "a-b".
    const QString token = QUrlQuery(url).queryItemValue(kTokenName, QUrl::FullyDecoded);
    if (!token.isEmpty()) LogRedactionManager::registerToken(token);
  }
}

}  // namespace

// The channel takes this->messenger(), not the parameter, because the parameter may be null and
// the base class has already replaced it.
PlayerNative::PlayerNative(engine::BinaryMessenger* messenger, Clock* clock)
    : PlayerBase(messenger, clock),
      methods_(std::make_unique<engine::MethodChannel>(kMethodChannel, this->messenger())),
      generation_(++nextGeneration),
      fontAsset_(SubtitleFontLoader::kAssetPath) {}

PlayerNative::~PlayerNative() {
  // An owner that forgot to dispose must not leave its native player playing.
  if (!isDisposed() && initialized_ && nativeOwners().value(messenger()) == generation_) {
    nativeOwners().remove(messenger());
    // A destructor cannot await, so the request is sent with an empty callback.
    methods_->invokeMethod(QStringLiteral("dispose"), QVariantMap{{QStringLiteral("generation"), generation_}}, {});
  }
}

// Has an effect only before the first command, because the font is loaded during initialisation.
void PlayerNative::setSubtitleFontSource(QString tempDir, QString assetPath) {
  fontTempDir_ = std::move(tempDir);
  fontAsset_ = std::move(assetPath);
}

// Method and arguments are taken by value so that they live in the coroutine frame across the
// wait.
QCoro::Task<QVariant> PlayerNative::invoke(QString method, QVariant arguments) {
  QPointer<PlayerNative> self(this);
  const engine::MethodResponse response = co_await methods_->call(method, arguments);
  // Checked before anything else after the wait; from here on a destroyed player is reported as
  // disposed.
  if (!self) throw PlayerDisposedError();
  if (response.isError()) throw PlayerPlatformError(response.code, response.message);
  if (response.isNotImplemented()) throw PlayerPlatformError(QStringLiteral("NOT_IMPLEMENTED"), method);
  co_return response.value;
}

QCoro::Task<> PlayerNative::ensureInitialized() {
  // initialized_ turns true while fonts and observations are still being set up, so both flags are
  // needed to know that setup is complete.
  if (initialized_ && !initializing_) co_return;
  QPointer<PlayerNative> self(this);
  if (initializing_) {
    // A second command arriving during setup waits here instead of sending "initialize" again. The
    // signal comes on success and failure alike, so initialized_ has to be read afterwards.
    co_await SignalOrEnd(this, &PlayerNative::initializationSettled);
    if (!self) throw PlayerDisposedError();
    if (!initialized_) throw std::runtime_error("Failed to initialize player");
    co_return;
  }
  initializing_ = true;
  // Clears the flag before emitting, so that a resumed waiter finds setup finished. After a
  // refused "initialize" both flags are false and the next command tries again.
  const auto settle = [self] {
    if (!self) return;
    self->initializing_ = false;
    emit self->initializationSettled();
  };
  try {
    // Ownership is claimed before the request goes out. An older player disposed during the wait
    // then sees the newer generation and leaves the native player alone.
    nativeOwners().insert(messenger(), generation_);
    const QVariant answer = co_await invoke(QStringLiteral("initialize"));
    // Anything but a true answer, null included, counts as failure.
    initialized_ = answer == QVariant(true);
    if (!initialized_) throw std::runtime_error("Failed to initialize player");
    // The layout may have set the rectangle before the native player existed, so the stored one is
    // sent now.
    if (videoRect_) methods_->invokeMethod(QStringLiteral("setVideoRect"), *videoRect_, {});
    co_await configureSubtitleFonts();
    // Awaited one by one, which keeps the order of the table.
    for (const auto& observation : kObservations)
      co_await observeProperty(QString::fromLatin1(observation[0]), QString::fromLatin1(observation[1]));
    settle();
  } catch (const PlayerDisposedError&) {
    settle();
    throw;
  } catch (...) {
    // The error signal precedes settle, so listeners learn the cause before the waiting commands
    // fail.
    if (self) emit self->errorOccurred(QStringLiteral("Initialization failed: ") + currentFailureText());
    settle();
    throw;
  }
}

QCoro::Task<> PlayerNative::configureSubtitleFonts() {
  // Without the font (no temporary folder, no asset) the options stay libmpv's own.
  const std::optional<QString> folder = SubtitleFontLoader::loadSubtitleFont(fontTempDir_, fontAsset_);
  if (!folder) co_return;
  QPointer<PlayerNative> self(this);
  try {
    // Uses invoke directly. The public setProperty would await ensureInitialized, which is itself
    // waiting for this function, and neither would finish.
    co_await invoke(QStringLiteral("setProperty"), propertyArgs(QStringLiteral("config"), QStringLiteral("yes")));
    co_await invoke(QStringLiteral("setProperty"), propertyArgs(QStringLiteral("sub-fonts-dir"), *folder));
    co_await invoke(QStringLiteral("setProperty"), propertyArgs(QStringLiteral("sub-font"), SubtitleFontLoader::kFontName));
  } catch (const PlayerDisposedError&) {
    throw;
  } catch (...) {
    // A font failure is reported but not rethrown: setup goes on and playback works with libmpv's
    // own choice of font.
    if (self) emit self->errorOccurred(QStringLiteral("Failed to configure subtitle fonts: ") + currentFailureText());
  }
}

QCoro::Task<> PlayerNative::setProperty(QString name, QString value) {
  checkDisposed();
  co_await ensureInitialized();
  co_await invoke(QStringLiteral("setProperty"), propertyArgs(name, value));
}

QCoro::Task<std::optional<QString>> PlayerNative::getProperty(QString name) {
  checkDisposed();
  co_await ensureInitialized();
  const QVariantMap args{{QStringLiteral("name"), name}};
  const QVariant value = co_await invoke(QStringLiteral("getProperty"), args);
  // A property without a value gives nullopt, which differs from an empty text.
  if (!value.isValid() || value.isNull()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<> PlayerNative::command(QStringList args) {
  checkDisposed();
  co_await ensureInitialized();
  co_await invoke(QStringLiteral("command"), commandArgs(args));
}

QCoro::Task<> PlayerNative::observeProperty(QString name, QString format) {
  // Does not await ensureInitialized, because that function calls this one during setup. Each call
  // takes a fresh id, even for a name observed before.
  const QVariantMap args{{QStringLiteral("name"), name},
                        {QStringLiteral("format"), format},
                        {QStringLiteral("id"), takeObservationId()}};
  co_await invoke(QStringLiteral("observeProperty"), args);
}

QCoro::Task<> PlayerNative::setHttpHeaders(QList<std::pair<QString, QString>> headers) {
  // One list entry per header: a joined text would be split again at every comma, and
  // header values may hold commas.
  const QString list = QStringLiteral("http-header-fields");
  // Empties the list first, so that headers of an earlier stream are not sent along with the new
  // ones.
  const QStringList clear{QStringLiteral("change-list"), list, QStringLiteral("clr"), QString()};
  co_await invoke(QStringLiteral("command"), commandArgs(clear));
  for (const auto& header : headers) {
    const QStringList append{QStringLiteral("change-list"), list, QStringLiteral("append"),
                             header.first + QStringLiteral(": ") + header.second};
    co_await invoke(QStringLiteral("command"), commandArgs(append));
  }
}

QCoro::Task<> PlayerNative::open(Media media, bool play) {
  checkDisposed();
  co_await ensureInitialized();
  // The result is ignored on purpose of the flow: if showing the picture fails, the error signal
  // has gone out and the file is still loaded.
  co_await setVisible();
  if (!media.httpHeaders.isEmpty()) co_await setHttpHeaders(media.httpHeaders);
  // Whole seconds are sent, rounded down: 90500 ms gives "90", while no start or 999 ms gives
  // "none". It is written on every open, since libmpv would otherwise keep the start of the
  // previous file.
  const QString start = !media.start || *media.start < PlayerDuration(1000)
                            ? QStringLiteral("none")
                            : QString::number(media.start->count() / 1000);
  co_await invoke(QStringLiteral("setProperty"), propertyArgs(QStringLiteral("start"), start));
  // Set before loadfile, so that the file opens paused instead of playing for a moment. With play
  // true, the pause property is not touched.
  if (!play) co_await invoke(QStringLiteral("setProperty"), propertyArgs(QStringLiteral("pause"), QStringLiteral("yes")));
  registerStreamTokens(media);
  const QStringList load{QStringLiteral("loadfile"), media.uri, QStringLiteral("replace")};
  co_await invoke(QStringLiteral("command"), commandArgs(load));
}

QCoro::Task<> PlayerNative::play() {
  checkDisposed();
  co_await setProperty(QStringLiteral("pause"), QStringLiteral("no"));
}

QCoro::Task<> PlayerNative::pause() {
  checkDisposed();
  co_await setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
}

QCoro::Task<> PlayerNative::seek(PlayerDuration position) {
  checkDisposed();
  // libmpv takes seconds: 90500 ms becomes "90.5" and 90000 ms becomes "90.0".
  const QStringList args{QStringLiteral("seek"), playerDecimalText(double(position.count()) / 1000.0),
                         QStringLiteral("absolute")};
  co_await command(args);
}

QCoro::Task<> PlayerNative::setRate(double rate) {
  checkDisposed();
  co_await setProperty(QStringLiteral("speed"), playerDecimalText(rate));
}

QCoro::Task<> PlayerNative::setVolume(double volume) {
  checkDisposed();
  co_await setProperty(QStringLiteral("volume"), playerDecimalText(volume));
}

QCoro::Task<> PlayerNative::selectAudioTrack(AudioTrack track) {
  checkDisposed();
  // The snapshot does not change here; it follows when libmpv reports the new "aid". Subtitle
  // selection works the same way through "sid".
  co_await setProperty(QStringLiteral("aid"), track.id);
}

QCoro::Task<> PlayerNative::selectSubtitleTrack(SubtitleTrack track) {
  checkDisposed();
  co_await setProperty(QStringLiteral("sid"), track.id);
}

QCoro::Task<> PlayerNative::addSubtitleTrack(QString uri, std::optional<QString> title,
                                             std::optional<QString> language) {
  checkDisposed();
  // Title and language are sub-add's own positional arguments; an empty title holds the
  // place when only a language is given.
  QStringList args{QStringLiteral("sub-add"), uri, QStringLiteral("auto")};
  // With only the language "en" the arguments end in "auto", "", "en"; with only a title they end
  // in the title.
  if (title || language) args << title.value_or(QString());
  if (language) args << *language;
  co_await command(args);
}

QCoro::Task<> PlayerNative::setAudioDevice(AudioDevice device) {
  checkDisposed();
  co_await setProperty(QStringLiteral("audio-device"), device.name);
}

// Failures of the native side become an error signal and false, but disposal is still thrown so
// that callers such as open stop.
QCoro::Task<bool> PlayerNative::setVisible() {
  checkDisposed();
  QPointer<PlayerNative> self(this);
  try {
    const QVariantMap args{{QStringLiteral("visible"), true}};
    co_await invoke(QStringLiteral("setVisible"), args);
    co_return true;
  } catch (const PlayerDisposedError&) {
    throw;
  } catch (...) {
    if (self) emit self->errorOccurred(QStringLiteral("Failed to set visibility: ") + currentFailureText());
  }
  co_return false;
}

void PlayerNative::setVideoRect(int left, int top, int right, int bottom, double devicePixelRatio) {
  // Stored even before initialisation, so ensureInitialized can send it again once the native
  // player runs.
  videoRect_ = QVariantMap{{QStringLiteral("left"), left},
                           {QStringLiteral("top"), top},
                           {QStringLiteral("right"), right},
                           {QStringLiteral("bottom"), bottom},
                           {QStringLiteral("devicePixelRatio"), devicePixelRatio}};
  methods_->invokeMethod(QStringLiteral("setVideoRect"), *videoRect_, {});
}

QCoro::Task<bool> PlayerNative::requestAudioFocus() {
  checkDisposed();
  // Answers true without asking the native side.
  co_return true;
}

QCoro::Task<> PlayerNative::updateFrame() {
  checkDisposed();
  co_return;
}

QCoro::Task<> PlayerNative::dispose() {
  // Marks first and waits later: a second call during the wait returns here, and new commands
  // throw.
  if (!markDisposed()) co_return;
  // A newer player that initialised since owns the native player now: leave it alone.
  const quint64 owner = nativeOwners().value(messenger(), 0);
  // If player 3 is disposed after player 4 initialised, the owner is 4 and nothing is sent. With
  // owner 3, or 0 for none, the request goes out.
  if (owner > generation_) {
    appLogger().d(QStringLiteral("Player %1 disposed after player %2 replaced it").arg(generation_).arg(owner));
    co_return;
  }
  nativeOwners().remove(messenger());
  try {
    const QVariantMap args{{QStringLiteral("generation"), generation_}};
    // invoke does not test the disposed flag, so this last request still passes. An error answered
    // by the native side reaches the caller.
    co_await invoke(QStringLiteral("dispose"), args);
  } catch (const PlayerDisposedError&) {
    // Gone while the native side was disposing: nothing is left to do.
  }
}

// Defined here so that users of Player need not know the concrete class.
std::unique_ptr<Player> Player::create(engine::BinaryMessenger* messenger, Clock* clock) {
  return std::make_unique<PlayerNative>(messenger, clock);
}
