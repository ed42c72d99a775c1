#pragma once
// One libmpv instance for the player plug-in: fixed start options, asynchronous commands
// matched to their callers, properties read, written and observed, and one event thread
// that turns libmpv's events into the event maps of the player's event channel.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct mpv_handle;
struct mpv_event;
class QQuickItem;
class QQuickWindow;
class QTemporaryDir;

namespace mpv {

class MpvVideoItem;

// The options every player starts with, in the order they are set (name, value). The start
// benchmark gives a bare libmpv the same ones, so both sides do the same work.
struct StartOption {
  const char* name;
  const char* value;
};
const std::vector<StartOption>& StartOptions();

// Owns one mpv_handle and terminates the core when the last owner lets go. The video
// item's renderer holds a second reference, so its render context is always freed
// before the core goes.
class MpvHandle {
 public:
  explicit MpvHandle(mpv_handle* handle) : handle_(handle) {}
  ~MpvHandle();
  MpvHandle(const MpvHandle&) = delete;
  MpvHandle& operator=(const MpvHandle&) = delete;
  mpv_handle* get() const { return handle_; }

 private:
  mpv_handle* handle_;
};

// A rectangle in physical pixels of the main window's content.
struct VideoRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class MpvPlayer {
 public:
  using EventCallback = std::function<void(const QVariantMap& event)>;
  // Called exactly once with libmpv's error code (0 or more: success).
  using ReplyAction = std::function<void(int error)>;

  MpvPlayer();
  ~MpvPlayer();
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  // With a container the player draws into a video item placed in it (vo=libmpv);
  // without one (no window to draw into) it decodes without video output.
  bool Initialize(QQuickItem* container, QQuickWindow* root);
  bool IsInitialized() const { return static_cast<bool>(handle_); }

  void Command(const QStringList& args, ReplyAction action);
  void SetProperty(const QString& name, const QString& value);
  QString GetProperty(const QString& name);
  void ObserveProperty(const QString& name, const QString& format);
  void SetVideoRect(const VideoRect& rect);
  void SetVisible(bool visible);
  void SetEventCallback(EventCallback callback);
  // Stops the event thread, fails every waiting command with -1, lets libmpv go and
  // removes the video item. Never called on the event thread.
  void Dispose();

  // The item libmpv draws into; null without a container or after Dispose.
  QQuickItem* VideoWindow() const;

 private:
  void EventLoop();
  void HandleEvent(const mpv_event* event);
  void SendEvent(const QString& name, const QVariantMap& data = {});
  void SendPropertyChange(const QString& name, const QVariant& value);
  void Deliver(const QVariantMap& event);
  void LogHdrState(double peak) const;
  void SendCommand(std::uint64_t id, const QStringList& args);
  // Answers the waiting command `id` once; later answers for it are dropped.
  void CompletePending(std::uint64_t id, int error);
  void OnVideoReady();
  void DecodeWithoutVideoUntilReady();
  bool WindowShowsNothing() const;
  void LinkSubtitleFonts(const QString& folder);

  std::shared_ptr<MpvHandle> handle_;
  // libmpv's own configuration folder: private, empty but for the subtitle fonts' link.
  std::unique_ptr<QTemporaryDir> configDir_;
  QPointer<MpvVideoItem> videoWindow_;
  QPointer<QQuickItem> container_;
  QPointer<QQuickWindow> root_;
  std::thread eventThread_;
  std::atomic<bool> running_{false};
  EventCallback eventCallback_;
  std::mutex callbackMutex_;
  std::uint64_t nextRequestId_ = 1;
  std::map<QString, std::uint64_t> observedProperties_;
  std::map<std::uint64_t, ReplyAction> pendingReplies_;
  std::mutex pendingMutex_;
  std::atomic<bool> hdrEnabled_{true};
  std::atomic<double> lastSigPeak_{0.0};
  // Commands wait here until libmpv can draw into the video item: a file loaded before
  // the render context exists would play without video for good.
  bool videoReady_ = true;
  // Commands went on without video output while the window showed nothing.
  bool videoDeferred_ = false;
  std::vector<std::pair<std::uint64_t, QStringList>> heldCommands_;
};

}  // namespace mpv
