/*
 * Mirrors the player's state to Discord and keeps the connection to it alive. The playback calls
 * only change the stored item, position, speed and start time; updatePresence() then builds a
 * whole activity from them and sends it, or does nothing without a connected client and an item.
 * connectClient() creates a fresh DiscordIpcClient for each attempt, and a failure or a lost
 * connection leads through releaseClient() to scheduleReconnect(). Many tasks are started without
 * being awaited, so coroutines catch their own failures around network and socket work and check a
 * QPointer to the service after a wait.
 */
#include "services/discord_rpc_service.h"

#include "services/discord_ipc_client.h"
#include "services/plex_client.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/failure_text.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>
#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>
#include <cmath>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kReconnectDelay = 30s;
constexpr auto kReadyDelay = 200ms;
// Matches the "1h" lifetime requested in uploadThumbnail(); change both together, or cached
// addresses may outlive their images.
constexpr qint64 kCacheLifetimeMs = 3600 * 1000;
constexpr qint64 kMaxPosterBytes = 16 * 1024 * 1024;
// A position change must exceed this to count as a seek: 60000 to 65000 is ordinary progress,
// 60000 to 65001 is a jump.
constexpr qint64 kJumpMs = 5000;
constexpr qint64 kJumpGapMs = 1000;

// A one-shot timer on the clock: the periodic timer is dropped when it first fires.
std::unique_ptr<ClockTimer> startOneShot(Clock* clock, std::chrono::milliseconds delay,
                                         std::unique_ptr<ClockTimer>* slot, std::function<void()> action) {
  return clock->startPeriodic(delay, [slot, action = std::move(action)] {
    // Emptying the slot before the action lets the action start a new timer in the same slot
    // without it being destroyed here. The slot must outlive the timer; both users pass a member
    // of the service.
    auto keep = std::move(*slot);  // ends the timer once this call returns
    action();
  });
}

// Reads a reply into memory, aborting it past `limit` bytes.
void boundReply(QNetworkReply* reply, qint64 limit) {
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
    // An aborted reply finishes with an error, so the waiting coroutine takes its failure path
    // instead of using a truncated body.
    if (received > limit) reply->abort();
  });
}

}  // namespace

DiscordPresenceConfig DiscordPresenceConfig::fromDeployment() {
  DiscordPresenceConfig config;
  config.clientId = DiscordRPCService::clientId();
  config.uploadEndpoint = QStringLiteral(ORBEL_PRESENCE_UPLOAD_URL);
  config.runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  config.ownerUid = ::getuid();
  return config;
}

DiscordRPCService& DiscordRPCService::instance() {
  // Allocated once and not deleted, so the destructor does not run for this instance at exit.
  static auto* service = new DiscordRPCService(DiscordPresenceConfig::fromDeployment());
  return *service;
}

DiscordRPCService::DiscordRPCService(DiscordPresenceConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), clock_(config_.clock ? config_.clock : &Clock::system()) {}

DiscordRPCService::~DiscordRPCService() {
  // The timers go first because their actions capture this.
  reconnectTimer_.reset();
  readyDelay_.reset();
  if (client_) client_->dispose();
}

qint64 DiscordRPCService::nowMs() const { return clock_->nowMs(); }

QHash<QString, DiscordRPCService::CachedUrl>& DiscordRPCService::uploadCache() {
  // Shared by all instances and kept for the life of the process.
  static QHash<QString, CachedUrl> cache;
  return cache;
}

void DiscordRPCService::clearUploadCache() { uploadCache().clear(); }

QCoro::Task<> DiscordRPCService::initialize() {
  if (initialized_) co_return;
  // Set before the first wait, so a second call made during it returns at once.
  initialized_ = true;
  QPointer<DiscordRPCService> self(this);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    if (!self) co_return;
    enabled_ = settings->getEnableDiscordRPC();
    if (enabled_) co_await connectClient();
  } catch (...) {
    appLogger().w(QStringLiteral("Discord presence could not start"), currentFailureText());
  }
}

QCoro::Task<> DiscordRPCService::setEnabled(bool enabled) {
  if (enabled == enabled_) co_return;
  enabled_ = enabled;
  if (!enabled) {
    disconnectClient();
    co_return;
  }
  QPointer<DiscordRPCService> self(this);
  co_await connectClient();
  // If the connection failed, connected_ is false and updatePresence() sends nothing.
  if (self && item_) co_await updatePresence();
}

QCoro::Task<> DiscordRPCService::connectClient() {
  // client_ also exists while a handshake is under way, so this prevents a second attempt in
  // parallel as well as a second connection.
  if (client_ || config_.clientId.isEmpty()) co_return;
  QPointer<DiscordRPCService> self(this);
  client_ = std::make_unique<DiscordIpcClient>(config_.clientId, config_.runtimeDir, config_.ownerUid);
  DiscordIpcClient* client = client_.get();
  connect(client, &DiscordIpcClient::readyReceived, this, &DiscordRPCService::onReady);
  connect(client, &DiscordIpcClient::disconnected, this, &DiscordRPCService::onDisconnected);
  connect(client, &DiscordIpcClient::error, this,
          [](const QString& message) { appLogger().w(QStringLiteral("Discord RPC error: ") + message); });
  try {
    co_await client->initialize();
  } catch (...) {
    // disconnectClient() disposes the client, which makes the pending initialize() throw; by then
    // client_ is empty or another client, and neither a release nor a retry may follow.
    if (!self || client_.get() != client) co_return;  // replaced or switched off meanwhile
    appLogger().w(QStringLiteral("Failed to initialize Discord RPC"), currentFailureText());
    releaseClient();
    scheduleReconnect();
  }
}

void DiscordRPCService::releaseClient() {
  if (!client_) return;
  client_->disconnect(this);
  client_->dispose();
  // May be inside one of the client's own signals.
  client_.release()->deleteLater();
}

void DiscordRPCService::scheduleReconnect() {
  if (!enabled_) return;
  // Assigning replaces a timer still pending, so one retry is scheduled at a time. A failed retry
  // comes back here through connectClient(), which repeats the attempts until one succeeds or
  // presence is switched off.
  reconnectTimer_ = startOneShot(clock_, kReconnectDelay, &reconnectTimer_, [this] {
    if (enabled_ && !connected_) connectClient();
  });
}

void DiscordRPCService::disconnectClient() {
  reconnectTimer_.reset();
  readyDelay_.reset();
  // Listeners hear of a change only if READY had been reached; switching off during a handshake
  // emits nothing.
  const bool was = connected_;
  connected_ = false;
  if (client_) {
    client_->disconnect(this);
    client_->dispose();
    client_.release()->deleteLater();
  }
  if (was) emit connectedChanged(false);
}

void DiscordRPCService::onReady() {
  connected_ = true;
  appLogger().i(QStringLiteral("Discord RPC connected"));
  emit connectedChanged(true);
  readyDelay_ = startOneShot(clock_, kReadyDelay, &readyDelay_, [this] {
    // The item is looked up when the delay ends, so playback started or stopped in the meantime is
    // respected.
    if (item_) uploadThumbnailAndUpdatePresence();
  });
}

void DiscordRPCService::onDisconnected() {
  connected_ = false;
  appLogger().i(QStringLiteral("Discord RPC disconnected"));
  readyDelay_.reset();
  // The client is emitting the signal that led here, so it is released with deleteLater() and not
  // destroyed on the spot.
  releaseClient();
  emit connectedChanged(false);
  // Comes after the signal, so a listener that switches presence off in response prevents the
  // retry.
  scheduleReconnect();
}

void DiscordRPCService::startPlayback(const PlexMetadata& metadata, PlexClient* client) {
  item_ = metadata;
  serverClient_ = client;
  // startMs_ doubles as the playing flag: isPlaying() is true exactly while it holds a value.
  startMs_ = nowMs();
  durationMs_ = metadata.duration;
  positionMs_ = 0;
  // The previous item's poster must not appear with this one; a cached address can still be found
  // again by uploadThumbnail().
  uploadedPoster_.reset();
  speed_ = 1.0;
  lastJumpRefreshMs_.reset();
  uploadThumbnailAndUpdatePresence();
}

void DiscordRPCService::pausePlayback() {
  // Without a start time buildActivity() leaves the timestamps out, so no running progress is
  // shown during a pause. positionMs_ is kept for the resume.
  startMs_.reset();
  updatePresence();
}

void DiscordRPCService::resumePlayback() {
  if (!item_) return;
  startMs_ = nowMs();
  updatePresence();
}

void DiscordRPCService::updatePosition(std::chrono::milliseconds position) {
  const qint64 previous = positionMs_;
  const bool hadPrevious = item_.has_value();
  // Stored even while switched off, disconnected or paused, so that the next activity sent starts
  // from the right place.
  positionMs_ = position.count();
  if (!enabled_ || !connected_ || !isPlaying() || !hadPrevious) return;
  // Ordinary progress needs no message, because the timestamps already sent let Discord advance
  // the bar itself.
  if (std::llabs(positionMs_ - previous) <= kJumpMs) return;
  const qint64 now = nowMs();
  // Dragging the seek bar reports many jumps; after one is sent, others within the next second are
  // not.
  if (lastJumpRefreshMs_ && now - *lastJumpRefreshMs_ <= kJumpGapMs) return;
  lastJumpRefreshMs_ = now;
  updatePresence();
}

void DiscordRPCService::updatePlaybackSpeed(double speed) {
  if (speed == speed_) return;
  speed_ = speed;
  // While paused the speed is only stored, and resumePlayback() sends an activity that uses it.
  if (isPlaying()) updatePresence();
}

void DiscordRPCService::stopPlayback() {
  // Clearing the item also makes an upload still running harmless: its result is dropped and
  // updatePresence() returns early.
  item_.reset();
  serverClient_.clear();
  startMs_.reset();
  uploadedPoster_.reset();
  speed_ = 1.0;
  if (enabled_ && connected_) clearPresence();
}

QCoro::Task<> DiscordRPCService::clearPresence() {
  if (!client_) co_return;
  try {
    co_await client_->clearActivity();
  } catch (...) {
    appLogger().d(QStringLiteral("Failed to clear Discord presence"), currentFailureText());
  }
}

nlohmann::json DiscordRPCService::buildActivity(const PlexMetadata& item, std::optional<qint64> startMs, qint64 nowMs,
                                                std::optional<qint64> durationMs, qint64 positionMs, double speed,
                                                const std::optional<QString>& poster) {
  nlohmann::json activity = {{"type", 3}, {"status_display_type", 2}};
  const PlexMediaType kind = item.mediaType();
  QString details = item.title;
  std::optional<QString> state;
  if (kind == PlexMediaType::movie) {
    // Only the suffix goes through arg(), so a percent sign in the title is left alone.
    if (item.year) details += QStringLiteral(" (%1)").arg(*item.year);
    state = item.studio;
  } else if (kind == PlexMediaType::episode) {
    // An episode shows the series name as details and its own line as state, for example "S2 E5 -
    // Title". Without both a season and an episode number the state is just the title.
    details = item.grandparentTitle.value_or(item.title);
    state = item.parentIndex && item.index
                ? QStringLiteral("S%1 E%2 - %3").arg(*item.parentIndex).arg(*item.index).arg(item.title)
                : item.title;
  }
  activity["details"] = details.toStdString();
  if (state) activity["state"] = state->toStdString();
  if (startMs) {
    if (durationMs) {
      // Real time runs slower or faster than media time by this factor, so both distances are
      // divided by it; zero or a negative speed counts as 1.
      const double rate = speed > 0 ? speed : 1.0;
      // The start is placed where playback would have begun at this speed. With now 1000000,
      // position 60000, duration 120000 and speed 2, start is 970000 and end 1030000, sent as the
      // seconds 970 and 1030.
      const double start = double(nowMs) - double(positionMs) / rate;
      const double end = double(nowMs) + double(*durationMs - positionMs) / rate;
      activity["timestamps"] = {{"start", qint64(std::floor(start / 1000))}, {"end", qint64(std::floor(end / 1000))}};
    } else {
      // With no duration there is no end to show, so the time counts up from the last start or
      // resume, whatever the position.
      activity["timestamps"] = {{"start", *startMs / 1000}};
    }
  }
  if (poster)
    activity["assets"] = {{"large_image", poster->toStdString()},
                          {"large_text", item.grandparentTitle.value_or(item.title).toStdString()}};
  return activity;
}

QCoro::Task<> DiscordRPCService::updatePresence() {
  if (!client_ || !connected_ || !item_) co_return;
  try {
    co_await client_->setActivity(
        buildActivity(*item_, startMs_, nowMs(), durationMs_, positionMs_, speed_, uploadedPoster_));
  } catch (...) {
    appLogger().d(QStringLiteral("Failed to update Discord presence"), currentFailureText());
  }
}

QCoro::Task<> DiscordRPCService::uploadThumbnailAndUpdatePresence() {
  QPointer<DiscordRPCService> self(this);
  if (!uploadedPoster_ && item_ && serverClient_) {
    // Copied because item_ may be replaced or cleared while the upload runs.
    const std::optional<PlexMetadata> forItem = item_;
    const std::optional<QString> poster = co_await uploadThumbnail();
    if (!self) co_return;
    // Only for the item it was made for.
    if (poster && item_ && item_->ratingKey == forItem->ratingKey && item_->serverId == forItem->serverId)
      uploadedPoster_ = poster;
  }
  // Sent with or without a poster, so a failed upload costs only the image.
  if (self) co_await updatePresence();
}

bool DiscordRPCService::isAcceptablePosterUrl(const QString& answer) {
  if (answer.isEmpty() || answer.size() > kMaxPosterUrlLength) return false;
  // Strict parsing refuses malformed text, and an error message returned in place of an address
  // fails for lack of an https scheme.
  const QUrl url(answer, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

QCoro::Task<std::optional<QString>> DiscordRPCService::uploadThumbnail() {
  QPointer<DiscordRPCService> self(this);
  QPointer<PlexClient> client = serverClient_;
  if (!item_ || !client) co_return std::nullopt;
  // The grandparent's image comes first, so an episode shows its series poster; a missing or empty
  // one falls back to the item's own.
  const QString path = item_->grandparentThumb && !item_->grandparentThumb->isEmpty() ? *item_->grandparentThumb
                                                                                      : item_->thumb.value_or(QString());
  if (path.isEmpty()) co_return std::nullopt;
  // One server's poster must never show for another server's item with the same path.
  const QString key = client->serverId() + QLatin1Char('\n') + path;
  if (const auto it = uploadCache().constFind(key); it != uploadCache().constEnd() && nowMs() <= it->expiresMs) {
    appLogger().d(QStringLiteral("Using cached thumbnail for ") + path);
    co_return it->url;
  }
  const QUrl endpoint(config_.uploadEndpoint);
  // Tested before the download, so no image is fetched that could not be uploaded.
  if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("https")) co_return std::nullopt;
  const QString source = client->getThumbnailUrl(path);
  if (source.isEmpty()) co_return std::nullopt;
  try {
    QNetworkRequest download{QUrl(source)};
    download.setTransferTimeout(10000);
    QNetworkReply* image = network_.get(download);
    boundReply(image, kMaxPosterBytes);
    co_await qCoro(image).waitForFinished();
    // Deletion waits for the event loop, so the reply can still be read below as long as no wait
    // comes in between.
    image->deleteLater();
    if (!self) co_return std::nullopt;
    if (image->error() != QNetworkReply::NoError) throw std::runtime_error(image->errorString().toStdString());
    const QByteArray bytes = image->readAll();
    if (bytes.isEmpty()) co_return std::nullopt;

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [form](const QByteArray& name, const QByteArray& value) {
      QHttpPart part;
      part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
      part.setBody(value);
      form->append(part);
    };
    field("reqtype", "fileupload");
    field("time", "1h");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"fileToUpload\"; filename=\"poster.jpg\"");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "image/jpeg");
    file.setBody(bytes);
    form->append(file);
    QUrl target = endpoint;
    target.setPath(QStringLiteral("/resources/internals/api.php"));
    QNetworkRequest upload(target);
    upload.setTransferTimeout(15000);
    // Follows redirects but refuses one from https down to http.
    upload.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* answer = network_.post(upload, form);
    // The form is read while the request is being sent, so the reply owns it and both go together.
    form->setParent(answer);
    // An acceptable address has at most 512 characters, so a longer answer is not worth reading.
    boundReply(answer, 4096);
    co_await qCoro(answer).waitForFinished();
    answer->deleteLater();
    if (!self) co_return std::nullopt;
    if (answer->error() != QNetworkReply::NoError) throw std::runtime_error(answer->errorString().toStdString());
    // Trimmed because a trailing line break would make the strict check refuse a good address.
    const QString address = QString::fromUtf8(answer->readAll()).trimmed();
    if (!isAcceptablePosterUrl(address)) {
      appLogger().d(QStringLiteral("Thumbnail upload gave no usable address"));
      co_return std::nullopt;
    }
    // Only successes are stored, so a failed poster is tried again the next time it is needed. The
    // key was fixed before the waits and still fits this image if playback has moved on.
    uploadCache().insert(key, CachedUrl{address, nowMs() + kCacheLifetimeMs});
    appLogger().d(QStringLiteral("Uploaded and cached thumbnail: ") + address);
    co_return address;
  } catch (...) {
    appLogger().d(QStringLiteral("Failed to upload thumbnail"), currentFailureText());
  }
  co_return std::nullopt;
}
