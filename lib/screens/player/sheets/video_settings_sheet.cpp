/*
 * Drives the playback settings sheet: it keeps the open page, builds the texts and option lists
 * from the player, the sleep timer, the shader service and the stored settings, and carries out
 * what is chosen. Texts and lists are computed on each read, and changed tells QML to read them
 * again. The void methods for changes mostly start a coroutine that waits for the player or the
 * settings store. The sheet can be destroyed during such a wait, so a coroutine tests its QPointer
 * before it uses a member again, and some also test open_ before they act.
 */
#include "screens/player/sheets/video_settings_sheet.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "mpv/player.h"
#include "providers/shader_provider.h"
#include "screens/player/sheets/sleep_timer_views.h"
#include "services/settings_service.h"
#include "services/shader_service.h"
#include "services/sleep_timer_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/formatters.h"
#include "utils/platform_detector.h"

#include <cmath>

namespace {

// Also the order of the rows in speedOptions.
const double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0};

struct Page {
  const char* name;
  int icon;
};
// The name is the value currentView_ takes, so navigateTo can open only pages listed here. A new
// page also needs its own title in title(), or it shows the general one.
const Page kPages[] = {{"menu", 0xE429},         {"speed", 0xE9E4},        {"sleep", 0xF159},
                       {"audioSync", 0xE627},    {"subtitleSync", 0xE048}, {"subtitlePosition", 0xE258},
                       {"audioDevice", 0xE32D},  {"shader", 0xE663}};

// "pulse/speakers" gives "pulse". A name without a slash, or with one at the very start, is
// returned whole.
QString backendOf(const QString& name) {
  const int slash = int(name.indexOf(QLatin1Char('/')));
  return slash > 0 ? name.left(slash) : name;
}

QString deviceLabel(const AudioDevice& device) { return device.description.isEmpty() ? device.name : device.description; }

QString shaderSubtitle(const ShaderPreset& preset) {
  switch (preset.type) {
    case ShaderPresetType::none: return t().shaders().noShaderDescription();
    case ShaderPresetType::nvscaler: return t().shaders().nvscalerDescription();
    // The text joins the quality, " - ", the word for mode and the mode's display name; a preset
    // without its configuration has none of these and gets an empty subtitle.
    case ShaderPresetType::anime4k:
      if (!preset.anime4kConfig) return QString();
      return (preset.anime4kConfig->quality == Anime4KQuality::fast ? t().shaders().qualityFast()
                                                                     : t().shaders().qualityHQ()) +
             QStringLiteral(" - ") + t().shaders().mode() + QLatin1Char(' ') + preset.modeDisplayName();
  }
  return QString();
}

}  // namespace

// The timer is set first because sleepActive and sleepText use it without a check. The values from
// loadSettings are taken only if open_ is set when they arrive; markOpened loads them again.
VideoSettingsSheetController::VideoSettingsSheetController(QObject* parent) : QObject(parent) {
  setSleepTimerService(&SleepTimerService::instance());
  loadSettings();
}

VideoSettingsSheetController::~VideoSettingsSheetController() = default;

// The service must not be null. The old one is disconnected first, so that it no longer triggers
// changed.
void VideoSettingsSheetController::setSleepTimerService(SleepTimerService* service) {
  if (sleepTimer_) sleepTimer_->disconnect(this);
  sleepTimer_ = service;
  connect(sleepTimer_, &SleepTimerService::changed, this, &VideoSettingsSheetController::changed);
  emit changed();
}

// A provider set on this object wins; otherwise the application's own is looked up at each call.
ShaderProvider* VideoSettingsSheetController::shaderProvider() const {
  return shaderProvider_ ? shaderProvider_ : MainAppState::instance().shaderProvider();
}

// The speed and device texts read the player's state directly, so forwarding these three signals
// is all that keeps them current.
void VideoSettingsSheetController::setPlayer(Player* player) {
  if (player_ == player) return;
  if (player_) player_->disconnect(this);
  player_ = player;
  if (player_) {
    connect(player_, &Player::rateChanged, this, &VideoSettingsSheetController::changed);
    connect(player_, &Player::audioDeviceChanged, this, &VideoSettingsSheetController::changed);
    connect(player_, &Player::audioDevicesChanged, this, &VideoSettingsSheetController::changed);
  }
  emit playerChanged();
  emit changed();
}

// Also called by storeSyncOffsetAsync once the value is stored; an unchanged offset emits nothing.
void VideoSettingsSheetController::setAudioSyncOffset(int offset) {
  if (offset == audioSyncOffset_) return;
  audioSyncOffset_ = offset;
  emit changed();
}

void VideoSettingsSheetController::setSubtitleSyncOffset(int offset) {
  if (offset == subtitleSyncOffset_) return;
  subtitleSyncOffset_ = offset;
  emit changed();
}

QObject* VideoSettingsSheetController::shaderServiceObject() const { return shaderService_.data(); }

// Another type of object becomes null; then shaderPresets is empty and chooseShaderAsync does
// nothing.
void VideoSettingsSheetController::setShaderService(QObject* service) {
  shaderService_ = qobject_cast<ShaderService*>(service);
  emit changed();
}

bool VideoSettingsSheetController::hasShaderService() const { return !shaderService_.isNull(); }

QString VideoSettingsSheetController::title() const {
  if (currentView_ == QLatin1String("speed")) return QStringLiteral("Playback Speed");
  if (currentView_ == QLatin1String("sleep")) return QStringLiteral("Sleep Timer");
  if (currentView_ == QLatin1String("audioSync")) return QStringLiteral("Audio Sync");
  if (currentView_ == QLatin1String("subtitleSync")) return QStringLiteral("Subtitle Sync");
  if (currentView_ == QLatin1String("subtitlePosition")) return QStringLiteral("Subtitle Position");
  if (currentView_ == QLatin1String("audioDevice")) return QStringLiteral("Audio Output");
  if (currentView_ == QLatin1String("shader")) return t().shaders().title();
  return QStringLiteral("Playback Settings");
}

int VideoSettingsSheetController::icon() const {
  for (const Page& page : kPages)
    if (currentView_ == QLatin1String(page.name)) return page.icon;
  return 0xE429;
}

bool VideoSettingsSheetController::shaderActive() const {
  return shaderService_ && shaderService_->currentPreset().type != ShaderPresetType::none;
}

bool VideoSettingsSheetController::sleepActive() const { return sleepTimer_->isActive(); }

// The menu lights up for anything active on the pages below it, the shader page only for its own
// preset, and the other pages not at all.
bool VideoSettingsSheetController::headerHighlighted() const {
  if (currentView_ == QLatin1String("menu"))
    return sleepActive() || audioSyncOffset_ != 0 || subtitleSyncOffset_ != 0 || shaderActive();
  if (currentView_ == QLatin1String("shader")) return shaderActive();
  return false;
}

bool VideoSettingsSheetController::showAudioOutputRow() const { return PlatformDetector::isDesktop(); }

// Exactly 1.0 reads "Normal"; other rates end in "x".
QString VideoSettingsSheetController::formatSpeed(double rate) {
  return rate == 1.0 ? QStringLiteral("Normal") : formatDecimal(rate, 2) + QLatin1Char('x');
}

// The two ends of the range have names; 85 gives "85%".
QString VideoSettingsSheetController::formatSubtitlePosition(int position) {
  if (position == 100) return QStringLiteral("Bottom");
  if (position == 0) return QStringLiteral("Top");
  return QString::number(position) + QLatin1Char('%');
}

QString VideoSettingsSheetController::formatBackend(const QString& backend) {
  static const QHash<QString, QString> names{{"coreaudio", "CoreAudio"}, {"avfoundation", "AVFoundation"},
                                             {"pipewire", "PipeWire"},   {"pulse", "PulseAudio"},
                                             {"alsa", "ALSA"},           {"jack", "JACK"},
                                             {"wasapi", "WASAPI"},       {"oss", "OSS"}};
  // An unknown backend is shown under its raw name.
  return names.value(backend, backend);
}

QString VideoSettingsSheetController::speedText() const { return formatSpeed(player_ ? player_->state().rate : 1.0); }

QString VideoSettingsSheetController::sleepText() const { return SleepTimerViewController::formatSleepTimer(*sleepTimer_); }

QString VideoSettingsSheetController::audioSyncText() const { return formatSyncOffset(audioSyncOffset_); }
QString VideoSettingsSheetController::subtitleSyncText() const { return formatSyncOffset(subtitleSyncOffset_); }

// Without a player the label is that of the automatic device.
QString VideoSettingsSheetController::audioDeviceText() const {
  return player_ ? deviceLabel(player_->state().audioDevice) : deviceLabel(AudioDevice::autoDevice());
}

QString VideoSettingsSheetController::shaderName() const {
  return shaderService_ ? shaderService_->currentPreset().name : QString();
}

QVariantList VideoSettingsSheetController::speedOptions() const {
  const double rate = player_ ? player_->state().rate : 1.0;
  QVariantList out;
  // The tolerance absorbs small rounding in the player's rate: 1.2499 still marks 1.25. The speeds
  // lie at least 0.25 apart, so at most one row is marked, and a rate of 1.1 marks none.
  for (double speed : kSpeeds)
    out << QVariantMap{{"value", speed}, {"label", formatSpeed(speed)}, {"selected", std::abs(speed - rate) < 0.01}};
  return out;
}

// Splits the devices by backend only when two share a description and could not be told apart. If
// "pulse/a" and "alsa/b" are both "Speakers", the result is one group headed PulseAudio and one
// headed ALSA; with different descriptions it is a single group with an empty heading. Two devices
// without a description count as sharing one.
QVariantList VideoSettingsSheetController::groupAudioDevices(const QList<AudioDevice>& devices,
                                                             const QString& currentName) {
  auto row = [&](const AudioDevice& device) {
    return QVariantMap{{"name", device.name}, {"label", deviceLabel(device)}, {"selected", device.name == currentName}};
  };
  QSet<QString> descriptions;
  bool shared = false;
  for (const AudioDevice& device : devices) {
    if (descriptions.contains(device.description)) shared = true;
    descriptions.insert(device.description);
  }
  if (!shared) {
    QVariantList rows;
    for (const AudioDevice& device : devices) rows << row(device);
    return {QVariantMap{{"heading", QString()}, {"devices", rows}}};
  }
  // QHash keeps no order, so this list remembers the backends as they first appear.
  QStringList order;
  QHash<QString, QVariantList> groups;
  for (const AudioDevice& device : devices) {
    const QString backend = backendOf(device.name);
    // Tested before the next line, because groups[backend] creates the entry.
    if (!groups.contains(backend)) order << backend;
    groups[backend] << row(device);
  }
  QVariantList out;
  for (const QString& backend : order) out << QVariantMap{{"heading", formatBackend(backend)}, {"devices", groups[backend]}};
  return out;
}

// No player gives no group at all, while a player without devices gives one group with no rows.
QVariantList VideoSettingsSheetController::audioDeviceGroups() const {
  if (!player_) return {};
  return groupAudioDevices(player_->state().audioDevices, player_->state().audioDevice.name);
}

QVariantList VideoSettingsSheetController::shaderPresets() const {
  if (!shaderService_) return {};
  // The selected row is found by id, not by name.
  const QString current = shaderService_->currentPreset().id;
  QVariantList out;
  for (const ShaderPreset& preset : ShaderPreset::allPresets())
    out << QVariantMap{{"id", preset.id}, {"name", preset.name}, {"subtitle", shaderSubtitle(preset)},
                       {"selected", preset.id == current}};
  return out;
}

// An unknown name is ignored and the current page stays. Going to the page already shown still
// emits both signals.
void VideoSettingsSheetController::navigateTo(const QString& view) {
  for (const Page& page : kPages)
    if (view == QLatin1String(page.name)) {
      currentView_ = view;
      emit viewChanged();
      emit changed();
      return;
    }
}

void VideoSettingsSheetController::markOpened() {
  // Set before loadSettings, which drops its values while open_ is false.
  open_ = true;
  navigateTo(QStringLiteral("menu"));
  loadSettings();
}

void VideoSettingsSheetController::navigateBack() { navigateTo(QStringLiteral("menu")); }

QCoro::Task<> VideoSettingsSheetController::loadSettings() {
  QPointer<VideoSettingsSheetController> self(this);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    // self is tested first, since open_ is a member and must not be read once the object is gone.
    if (!self || !open_) co_return;
    // All values are taken over together and reported by one signal. If loading throws, the
    // earlier ones stay and the failure is only logged.
    enableHDR_ = settings->getEnableHDR();
    showPerformanceOverlay_ = settings->getShowPerformanceOverlay();
    autoPlayNextEpisode_ = settings->getAutoPlayNextEpisode();
    subtitlePosition_ = settings->getSubtitlePosition();
    audioNormalization_ = settings->getAudioNormalization();
    emit changed();
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to load playback settings"), currentFailureText());
  }
}

// Stores first, then moves the switch, then tells the player. A failed store therefore changes
// neither switch nor player, while a failed player call leaves the switch and the stored value as
// they are.
QCoro::Task<> VideoSettingsSheetController::toggleHDRAsync() {
  QPointer<VideoSettingsSheetController> self(this);
  const bool value = !enableHDR_;
  try {
    co_await (co_await SettingsService::getInstance())->setEnableHDR(value);
    if (!self) co_return;
    enableHDR_ = value;
    emit changed();
    const QString flag = value ? QStringLiteral("yes") : QStringLiteral("no");
    // No member is used after this wait, so self needs no further test.
    if (player_) co_await player_->setProperty(QStringLiteral("hdr-enabled"), flag);
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to switch HDR"), currentFailureText());
  }
}

// The switch moves only after the value is stored; the player is not told here.
QCoro::Task<> VideoSettingsSheetController::toggleAutoPlayNextEpisodeAsync() {
  QPointer<VideoSettingsSheetController> self(this);
  const bool value = !autoPlayNextEpisode_;
  try {
    co_await (co_await SettingsService::getInstance())->setAutoPlayNextEpisode(value);
    if (!self) co_return;
    autoPlayNextEpisode_ = value;
    emit changed();
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to switch auto-play"), currentFailureText());
  }
}

QCoro::Task<> VideoSettingsSheetController::toggleAudioNormalizationAsync() {
  QPointer<VideoSettingsSheetController> self(this);
  const bool value = !audioNormalization_;
  try {
    co_await (co_await SettingsService::getInstance())->setAudioNormalization(value);
    // Dropped when the sheet closed meanwhile: neither the switch nor the player changes.
    if (!self || !open_) co_return;
    audioNormalization_ = value;
    emit changed();
    const QString filter = value ? QStringLiteral("loudnorm=I=-14:TP=-3:LRA=4") : QString();
    if (player_) co_await player_->setProperty(QStringLiteral("af"), filter);
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to switch audio normalization"), currentFailureText());
  }
}

// Like auto-play, this is only stored and shown; a failed store leaves the switch where it was.
QCoro::Task<> VideoSettingsSheetController::togglePerformanceOverlayAsync() {
  QPointer<VideoSettingsSheetController> self(this);
  const bool value = !showPerformanceOverlay_;
  try {
    co_await (co_await SettingsService::getInstance())->setShowPerformanceOverlay(value);
    if (!self) co_return;
    showPerformanceOverlay_ = value;
    emit changed();
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to switch the performance overlay"), currentFailureText());
  }
}

QCoro::Task<> VideoSettingsSheetController::chooseSpeedAsync(double speed) {
  QPointer<VideoSettingsSheetController> self(this);
  if (player_) player_->setRate(speed);  // not awaited: stored even when the player fails
  try {
    co_await (co_await SettingsService::getInstance())->setDefaultPlaybackSpeed(speed);
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to store the playback speed"), currentFailureText());
  }
  // Reached after a failed store too, so choosing a speed closes the sheet either way, unless it
  // is gone or no longer open.
  if (self && open_) emit closeRequested();
}

// Unlike the switches, the position is shown before the player or the store has answered. The
// player comes first, then the store; without a player it is only stored. After the first wait
// only the argument is used, which lives in the coroutine's frame, so no member is touched.
QCoro::Task<> VideoSettingsSheetController::setSubtitlePositionAsync(int position) {
  QPointer<VideoSettingsSheetController> self(this);
  subtitlePosition_ = position;
  emit changed();
  try {
    if (player_) co_await player_->setProperty(QStringLiteral("sub-pos"), QString::number(position));
    co_await (co_await SettingsService::getInstance())->setSubtitlePosition(position);
  } catch (...) {
    // A failed player call skips the store.
    appLogger().w(QStringLiteral("Failed to set the subtitle position"), currentFailureText());
  }
}

// The id is taken by value so that the coroutine owns it; a reference could dangle once
// chooseShader has returned to its caller.
QCoro::Task<> VideoSettingsSheetController::chooseShaderAsync(QString id) {
  QPointer<VideoSettingsSheetController> self(this);
  const std::optional<ShaderPreset> preset = ShaderPreset::fromId(id);
  // An unknown id or a missing service ends here, with the sheet left open.
  if (!preset || !shaderService_) co_return;
  co_await shaderService_->applyPreset(*preset);
  // Needed before shaderProvider(), which reads a member.
  if (!self) co_return;
  try {
    co_await shaderProvider()->setPreset(*preset);
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to store the shader preset"), currentFailureText());
  }
  // Tested again after the second wait. A failed store still gets here, because the preset is
  // already applied, so the signals go out and the sheet closes.
  if (!self) co_return;
  emit shaderChanged();
  emit changed();
  if (open_) emit closeRequested();
}

// Sends nothing to the player. The shown offset follows only after the store has succeeded,
// through the setters, which also emit changed.
QCoro::Task<> VideoSettingsSheetController::storeSyncOffsetAsync(bool audio, int offsetMs) {
  QPointer<VideoSettingsSheetController> self(this);
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    if (audio)
      co_await settings->setAudioSyncOffset(offsetMs);
    else
      co_await settings->setSubtitleSyncOffset(offsetMs);
    if (!self) co_return;
    if (audio)
      setAudioSyncOffset(offsetMs);
    else
      setSubtitleSyncOffset(offsetMs);
  } catch (...) {
    appLogger().w(QStringLiteral("Failed to store the sync offset"), currentFailureText());
  }
}

// A QCoro task starts running at the call, and dropping the returned object does not cancel it.
// These wrappers therefore return at the first real wait while the work goes on.
void VideoSettingsSheetController::toggleHDR() { toggleHDRAsync(); }
void VideoSettingsSheetController::toggleAutoPlayNextEpisode() { toggleAutoPlayNextEpisodeAsync(); }
void VideoSettingsSheetController::toggleAudioNormalization() { toggleAudioNormalizationAsync(); }
void VideoSettingsSheetController::togglePerformanceOverlay() { togglePerformanceOverlayAsync(); }
void VideoSettingsSheetController::chooseSpeed(double speed) { chooseSpeedAsync(speed); }
void VideoSettingsSheetController::setSubtitlePositionValue(double value) {
  // Rounds to the nearest whole position: 84.6 becomes 85, where a plain cast would give 84.
  setSubtitlePositionAsync(int(std::lround(value)));
}
// 100 is the position shown as "Bottom"; the reset is sent to the player and stored like any other
// position.
void VideoSettingsSheetController::resetSubtitlePosition() { setSubtitlePositionAsync(100); }
void VideoSettingsSheetController::chooseShader(const QString& id) { chooseShaderAsync(id); }
void VideoSettingsSheetController::storeAudioSyncOffset(int offsetMs) { storeSyncOffsetAsync(true, offsetMs); }
void VideoSettingsSheetController::storeSubtitleSyncOffset(int offsetMs) { storeSyncOffsetAsync(false, offsetMs); }

// Looks the name up in the player's current list, since the device may have gone since the rows
// were built. Then nothing is set, but the sheet still closes.
void VideoSettingsSheetController::chooseAudioDevice(const QString& name) {
  if (player_) {
    for (const AudioDevice& device : player_->state().audioDevices)
      if (device.name == name) {
        player_->setAudioDevice(device);  // not awaited
        break;
      }
  }
  emit closeRequested();
}
