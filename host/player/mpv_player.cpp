#include "host/player/mpv_player.h"

#include "host/player/mpv_debug_log.h"
#include "host/player/mpv_library.h"
#include "host/player/mpv_video_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <mpv/client.h>
#include <system_error>

namespace mpv {

namespace {

const char kSigPeak[] = "video-params/sig-peak";

}  // namespace

// Start options, in the order they are set; their results are not checked.
const std::vector<StartOption>& StartOptions() {
  static const std::vector<StartOption> options = {
    {"keep-open", "yes"},
    {"idle", "yes"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"target-colorspace-hint", "yes"},
    {"tone-mapping", "auto"},
    {"hdr-compute-peak", "auto"},
    // Only Plex streams and local files are played: the youtube-dl hook never applies, yet every
    // load would first wait for its script (in a fresh process, for the script to start), and a
    // load that fails would hand the server's address, token included, to an outside program.
    {"ytdl", "no"},
    // libmpv's statistics overlay and console are reached only through default key bindings,
    // which are off: their scripts would only be started (and waited for) before the first load.
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    // Without a sound device that opens, libmpv would drop the audio track and time the video by
    // itself; selecting the track again (the remembered audio choice does) then re-reads the
    // stream, and libmpv could wait for that data for good while reading none of it. A silent
    // output keeps the track, the choice and the clock as they are.
    {"audio-fallback-to-null", "yes"},
  };
  return options;
}

namespace {

mpv_format FormatForWord(const QString& word) {
  if (word == QLatin1String("string")) return MPV_FORMAT_STRING;
  if (word == QLatin1String("flag") || word == QLatin1String("bool")) return MPV_FORMAT_FLAG;
  if (word == QLatin1String("int64")) return MPV_FORMAT_INT64;
  if (word == QLatin1String("double")) return MPV_FORMAT_DOUBLE;
  if (word == QLatin1String("node")) return MPV_FORMAT_NODE;
  return MPV_FORMAT_NONE;
}

QString Text(const char* text) { return QString::fromUtf8(text ? text : ""); }

// A value as the event channel carries it; a node is taken by its own format, and
// lists, maps and missing values become null.
QVariant ReadValue(mpv_format format, const void* data) {
  if (!data) return {};
  switch (format) {
    case MPV_FORMAT_STRING: return Text(*static_cast<char* const*>(data));
    case MPV_FORMAT_FLAG: return QVariant(*static_cast<const int*>(data) != 0);
    case MPV_FORMAT_INT64: return QVariant(static_cast<qlonglong>(*static_cast<const int64_t*>(data)));
    case MPV_FORMAT_DOUBLE: return QVariant(*static_cast<const double*>(data));
    case MPV_FORMAT_NODE: {
      const auto* node = static_cast<const mpv_node*>(data);
      switch (node->format) {
        case MPV_FORMAT_STRING: return Text(node->u.string);
        case MPV_FORMAT_FLAG: return QVariant(node->u.flag != 0);
        case MPV_FORMAT_INT64: return QVariant(static_cast<qlonglong>(node->u.int64));
        case MPV_FORMAT_DOUBLE: return QVariant(node->u.double_);
        default: return {};
      }
    }
    default: return {};
  }
}

}  // namespace

MpvHandle::~MpvHandle() {
  if (handle_) mpvlib::mpv_terminate_destroy(handle_);
}

MpvPlayer::MpvPlayer() = default;

MpvPlayer::~MpvPlayer() { Dispose(); }

QQuickItem* MpvPlayer::VideoWindow() const { return videoWindow_.data(); }

bool MpvPlayer::Initialize(QQuickItem* container, QQuickWindow* root) {
  MpvDebugLog("MpvPlayer::Initialize called");
  if (handle_) {
    MpvDebugLog("MpvPlayer::Initialize - already initialized");
    return true;
  }
  container_ = container;
  root_ = root;
  MpvDebugLog("MpvPlayer::Initialize - container: %p", static_cast<void*>(container));
  MpvDebugLog("MpvPlayer::Initialize - calling mpv_create()");
  // libmpv reads and writes numbers with the C library: a decimal comma would break them.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* raw = mpvlib::mpv_create();
  if (!raw) {
    MpvDebugLog("MPV: mpv_create() failed");
    return false;
  }
  handle_ = std::make_shared<MpvHandle>(raw);
  MpvDebugLog("MpvPlayer::Initialize - mpv_create() succeeded");
  // Undoes what a failed start made.
  auto fail = [this] {
    delete videoWindow_.data();
    videoReady_ = true;
    videoDeferred_ = false;
    handle_.reset();
    return false;
  };

  const char* videoOutput = "null";  // nowhere to draw
  if (container) {
    MpvDebugLog("MpvPlayer::Initialize - creating video item");
    videoWindow_ = new MpvVideoItem(handle_, container);
    QObject::connect(videoWindow_.data(), &MpvVideoItem::renderContextReady, videoWindow_.data(),
                     [this] { OnVideoReady(); });
    // Minimised while commands wait for the first drawing: they go on without video.
    if (root)
      QObject::connect(root, &QWindow::visibilityChanged, videoWindow_.data(), [this] {
        if (!videoReady_ && WindowShowsNothing()) DecodeWithoutVideoUntilReady();
      });
    videoReady_ = false;
    videoOutput = "libmpv";
    MpvDebugLog("MpvPlayer::Initialize - video item created: %p", static_cast<void*>(videoWindow_.data()));
  }
  const int voError = mpvlib::mpv_set_option_string(raw, "vo", videoOutput);
  if (voError < 0)
    MpvDebugLog("MPV: Failed to set vo option: %d %s", voError, mpvlib::mpv_error_string(voError));
  else
    MpvDebugLog("MpvPlayer::Initialize - vo option set successfully");

  MpvDebugLog("MpvPlayer::Initialize - setting mpv options");
  for (const auto& option : StartOptions()) mpvlib::mpv_set_option_string(raw, option.name, option.value);
  // libmpv before 0.36 has no "sub-fonts-dir": libass reads fonts only from the "fonts" entry
  // of the configuration folder, fixed at start. The folder is a fresh private one, so nothing
  // but that entry is ever read from it (no user or system configuration, no scripts).
  configDir_ = std::make_unique<QTemporaryDir>();
  if (configDir_->isValid()) {
    mpvlib::mpv_set_option_string(raw, "config", "yes");
    mpvlib::mpv_set_option_string(raw, "config-dir", QFile::encodeName(configDir_->path()).constData());
  } else {
    configDir_.reset();
  }
  mpvlib::mpv_request_log_messages(raw, "v");

  MpvDebugLog("MpvPlayer::Initialize - calling mpv_initialize()");
  const int error = mpvlib::mpv_initialize(raw);
  if (error < 0) {
    MpvDebugLog("MPV: mpv_initialize() failed with error %d: %s", error, mpvlib::mpv_error_string(error));
    return fail();
  }
  MpvDebugLog("MPV: Initialization successful");
  // Id 0 is never handed out by the request counter.
  mpvlib::mpv_observe_property(raw, 0, kSigPeak, MPV_FORMAT_DOUBLE);

  running_ = true;
  try {
    eventThread_ = std::thread(&MpvPlayer::EventLoop, this);
  } catch (const std::system_error&) {
    MpvDebugLog("MPV: the event thread could not be started");
    running_ = false;
    return fail();
  }
  MpvDebugLog("MpvPlayer::Initialize - event loop started");
  return true;
}

void MpvPlayer::Command(const QStringList& args, ReplyAction action) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(pendingMutex_);
    id = nextRequestId_++;
    pendingReplies_.emplace(id, std::move(action));
  }
  if (!videoReady_ && WindowShowsNothing()) DecodeWithoutVideoUntilReady();
  if (!videoReady_) {
    heldCommands_.emplace_back(id, args);
    return;
  }
  SendCommand(id, args);
}

bool MpvPlayer::WindowShowsNothing() const {
  if (!root_) return false;
  const auto visibility = root_->visibility();
  return !root_->isExposed() || visibility == QWindow::Minimized || visibility == QWindow::Hidden;
}

void MpvPlayer::DecodeWithoutVideoUntilReady() {
  // A hidden or minimised window draws nothing, so the render context would only come when
  // it shows again. Playback goes on meanwhile without video output; the video output
  // changes to the render context once it exists (libmpv reopens the video then).
  videoReady_ = true;
  videoDeferred_ = true;
  if (handle_) mpvlib::mpv_set_property_string(handle_->get(), "vo", "null");
  auto held = std::move(heldCommands_);
  heldCommands_.clear();
  for (const auto& [id, args] : held) SendCommand(id, args);
}

void MpvPlayer::SendCommand(std::uint64_t id, const QStringList& args) {
  if (!handle_) {
    CompletePending(id, -1);
    return;
  }
  std::vector<QByteArray> utf8;
  utf8.reserve(args.size());
  for (const auto& arg : args) utf8.push_back(arg.toUtf8());
  std::vector<const char*> argv;
  argv.reserve(utf8.size() + 1);
  for (const auto& arg : utf8) argv.push_back(arg.constData());
  argv.push_back(nullptr);
  const int error = mpvlib::mpv_command_async(handle_->get(), id, argv.data());
  if (error < 0) CompletePending(id, error);
}

void MpvPlayer::CompletePending(std::uint64_t id, int error) {
  ReplyAction action;
  {
    std::lock_guard lock(pendingMutex_);
    auto it = pendingReplies_.find(id);
    if (it == pendingReplies_.end()) return;  // already answered, or not ours
    action = std::move(it->second);
    pendingReplies_.erase(it);
  }
  if (action) action(error);
}

void MpvPlayer::OnVideoReady() {
  if (videoDeferred_) {
    videoDeferred_ = false;
    if (handle_) mpvlib::mpv_set_property_string(handle_->get(), "vo", "libmpv");
    return;
  }
  if (videoReady_) return;
  videoReady_ = true;
  auto held = std::move(heldCommands_);
  heldCommands_.clear();
  for (const auto& [id, args] : held) SendCommand(id, args);
}

void MpvPlayer::SetProperty(const QString& name, const QString& value) {
  if (!handle_) return;
  if (name == QLatin1String("hdr-enabled")) {
    const bool enabled = value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("1");
    hdrEnabled_ = enabled;
    MpvDebugLog("[MpvPlayer] HDR enabled: %s", enabled ? "true" : "false");
    mpvlib::mpv_set_property_string(handle_->get(), "target-colorspace-hint", enabled ? "yes" : "no");
    LogHdrState(lastSigPeak_);
    return;
  }
  const int error =
      mpvlib::mpv_set_property_string(handle_->get(), name.toUtf8().constData(), value.toUtf8().constData());
  if (error == MPV_ERROR_PROPERTY_NOT_FOUND && name == QLatin1String("sub-fonts-dir")) LinkSubtitleFonts(value);
}

void MpvPlayer::LinkSubtitleFonts(const QString& folder) {
  // Read by libass whenever subtitles start, so a link made now serves every later file.
  if (!configDir_ || !QFileInfo(folder).isDir()) return;
  const QString link = QDir(configDir_->path()).filePath(QStringLiteral("fonts"));
  QFile::remove(link);
  if (!QFile::link(QDir(folder).absolutePath(), link))
    MpvDebugLog("MPV: the subtitle font folder could not be linked");
}

QString MpvPlayer::GetProperty(const QString& name) {
  if (!handle_) return {};
  char* value = mpvlib::mpv_get_property_string(handle_->get(), name.toUtf8().constData());
  if (!value) return {};
  QString text = QString::fromUtf8(value);
  mpvlib::mpv_free(value);
  return text;
}

void MpvPlayer::ObserveProperty(const QString& name, const QString& format) {
  if (!handle_) return;
  if (observedProperties_.count(name)) return;  // the first format stays
  std::uint64_t id = 0;
  {
    std::lock_guard lock(pendingMutex_);
    id = nextRequestId_++;
  }
  observedProperties_.emplace(name, id);
  mpvlib::mpv_observe_property(handle_->get(), id, name.toUtf8().constData(), FormatForWord(format));
}

void MpvPlayer::SetVideoRect(const VideoRect& rect) {
  if (!videoWindow_ || !container_ || !root_) return;
  // The rectangle is in physical pixels of the window's content, where the container lies.
  const qreal ratio = root_->effectiveDevicePixelRatio();
  const qint64 width = qint64(rect.right) - rect.left;
  const qint64 height = qint64(rect.bottom) - rect.top;
  videoWindow_->setPosition(QPointF(rect.left / ratio, rect.top / ratio));
  videoWindow_->setSize(QSizeF(width / ratio, height / ratio));
}

void MpvPlayer::SetVisible(bool visible) {
  if (videoWindow_) videoWindow_->setVisible(visible);
}

void MpvPlayer::SetEventCallback(EventCallback callback) {
  std::lock_guard lock(callbackMutex_);
  eventCallback_ = std::move(callback);
}

void MpvPlayer::Dispose() {
  running_ = false;
  if (eventThread_.joinable()) {
    if (handle_) mpvlib::mpv_wakeup(handle_->get());
    eventThread_.join();
  }
  std::map<std::uint64_t, ReplyAction> waiting;
  {
    std::lock_guard lock(pendingMutex_);
    waiting.swap(pendingReplies_);
  }
  heldCommands_.clear();
  for (auto& [id, action] : waiting)
    if (action) action(-1);

  delete videoWindow_.data();
  videoReady_ = true;
  videoDeferred_ = false;
  if (handle_) {
    // The renderer may still hold the core until the render thread frees its render
    // context; stop playback now so nothing goes on playing in the meantime.
    if (handle_.use_count() > 1) {
      const char* stop[] = {"stop", nullptr};
      mpvlib::mpv_command(handle_->get(), stop);
    }
    handle_.reset();
  }
  configDir_.reset();
  observedProperties_.clear();
}

void MpvPlayer::EventLoop() {
  mpv_handle* handle = handle_->get();
  while (running_) {
    mpv_event* event = mpvlib::mpv_wait_event(handle, 0.1);
    if (!event || event->event_id == MPV_EVENT_NONE) continue;
    if (event->event_id == MPV_EVENT_SHUTDOWN) break;
    HandleEvent(event);
  }
}

void MpvPlayer::HandleEvent(const mpv_event* event) {
  switch (event->event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* message = static_cast<const mpv_event_log_message*>(event->data);
      SendEvent(QStringLiteral("log-message"), {{QStringLiteral("prefix"), Text(message->prefix)},
                                                 {QStringLiteral("level"), Text(message->level)},
                                                 {QStringLiteral("text"), Text(message->text)}});
      break;
    }
    case MPV_EVENT_COMMAND_REPLY: CompletePending(event->reply_userdata, event->error); break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event->data);
      QVariantMap data{{QStringLiteral("reason"), static_cast<int>(end->reason)}};
      if (end->reason == MPV_END_FILE_REASON_ERROR) data.insert(QStringLiteral("error"), end->error);
      SendEvent(QStringLiteral("end-file"), data);
      break;
    }
    case MPV_EVENT_FILE_LOADED: SendEvent(QStringLiteral("file-loaded")); break;
    case MPV_EVENT_SEEK: SendEvent(QStringLiteral("seek")); break;
    case MPV_EVENT_PLAYBACK_RESTART: SendEvent(QStringLiteral("playback-restart")); break;
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event->data);
      const QString name = Text(property->name);
      if (name == QLatin1String(kSigPeak) && property->format == MPV_FORMAT_DOUBLE && property->data) {
        const double peak = *static_cast<const double*>(property->data);
        lastSigPeak_ = peak;
        LogHdrState(peak);
      }
      SendPropertyChange(name, ReadValue(property->format, property->data));
      break;
    }
    default: break;
  }
}

void MpvPlayer::SendEvent(const QString& name, const QVariantMap& data) {
  QVariantMap event{{QStringLiteral("type"), QStringLiteral("event")}, {QStringLiteral("name"), name}};
  if (!data.isEmpty()) event.insert(QStringLiteral("data"), data);
  Deliver(event);
}

void MpvPlayer::SendPropertyChange(const QString& name, const QVariant& value) {
  Deliver({{QStringLiteral("type"), QStringLiteral("property")},
           {QStringLiteral("name"), name},
           {QStringLiteral("value"), value}});
}

void MpvPlayer::Deliver(const QVariantMap& event) {
  std::lock_guard lock(callbackMutex_);
  if (eventCallback_) eventCallback_(event);
}

void MpvPlayer::LogHdrState(double peak) const {
  MpvDebugLog("[MpvPlayer] HDR mode update (hdrEnabled: %s, sigPeak: %.2f, isHDR: %s)",
              hdrEnabled_ ? "true" : "false", peak, peak > 1.0 ? "true" : "false");
}

}  // namespace mpv
