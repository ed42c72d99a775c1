#include "main/app_startup.h"

#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "main/first_screen_preload.h"
#include "main/main_app_state.h"
#include "services/discord_rpc_service.h"
#include "services/download_storage_service.h"
#include "services/fullscreen_state_manager.h"
#include "services/gamepad_service.h"
#include "services/settings_service.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/heap_trim.h"
#include "utils/image_cache.h"
#include "utils/language_codes.h"
#include "utils/license_registry.h"
#include "widgets/image_provider.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QPointerEvent>
#include <QSet>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <malloc.h>
#include <utility>

namespace {

// A run of frames this long (about half a second of scrolling) asks for a trim once they stop.
constexpr int kFramesBeforeTrim = 30;

bool pointerGuardInstalled = false;
// Pointers cancelled at the origin while down, until they are released.
QSet<std::pair<const QPointingDevice*, int>> cancelledPointers;

class ZeroOffsetPointerGuard : public QObject {
 public:
  explicit ZeroOffsetPointerGuard(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("zeroOffsetPointerGuard"));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return AppStartup::absorbZeroOffsetPointerEvent_(watched, event);
  }
};

const QString kMitPermission = QStringLiteral(
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:");
const QString kMitNotice = QStringLiteral(
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.");
const QString kMitWarranty = QStringLiteral(
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.");

// A deployment may run against another account service than the public one (the road tests run
// the program against a loopback fake): its three addresses come from the environment, all three
// or none.
void useAccountServiceFromEnvironment() {
  const QString accountApi = qEnvironmentVariable("ORBEL_ACCOUNT_API_BASE");
  const QString clientsApi = qEnvironmentVariable("ORBEL_CLIENTS_API_BASE");
  const QString signInPage = qEnvironmentVariable("ORBEL_SIGNIN_PAGE_URL");
  const int given = int(!accountApi.isEmpty()) + int(!clientsApi.isEmpty()) + int(!signInPage.isEmpty());
  if (given == 3) {
    MainAppState::setAccountEndpoints({accountApi, clientsApi, signInPage});
    appLogger().i(QStringLiteral("Account service from the environment: ") + accountApi);
  } else if (given > 0) {
    appLogger().w(QStringLiteral("Account service addresses in the environment are incomplete; the default service is used"));
  }
}

}  // namespace

AppStartup& AppStartup::instance() {
  static auto* startup = new AppStartup();
  return *startup;
}

AppStartup* AppStartup::create(QQmlEngine*, QJSEngine*) {
  QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
  return &instance();
}

void AppStartup::reach(Step step) { emit stepReached(step); }

void AppStartup::run(QQuickItem* rootItem) {
  if (running_) return;
  running_ = true;
  QPointer<QQuickItem> item(rootItem);
  root_ = rootItem;
  // The first screens compile on the loader thread while the window draws its first frame.
  if (rootItem) first_screen_preload::start(qmlEngine(rootItem));
  // The root view is usually created before it is placed in its window: its first frame is
  // watched once it has one.
  const auto watchFirstFrame = [this](QQuickWindow* window) {
    if (window)
      connect(window, &QQuickWindow::frameSwapped, this, [this] { firstFrameShown_ = true; }, Qt::SingleShotConnection);
  };
  if (rootItem && rootItem->window())
    watchFirstFrame(rootItem->window());
  else if (rootItem)
    connect(rootItem, &QQuickItem::windowChanged, this, watchFirstFrame, Qt::SingleShotConnection);
  [](AppStartup* self, QPointer<QQuickItem> root) -> QCoro::Task<> {
    try {
      auto starting = self->main(root ? qmlEngine(root) : nullptr, root ? root->window() : nullptr);
      co_await starting;
    } catch (const std::exception& e) {
      appLogger().e(QStringLiteral("Start-up failed"), QString::fromUtf8(e.what()));
      emit self->failed(QString::fromUtf8(e.what()));
    }
  }(this, item);
}

QCoro::Task<> AppStartup::main(QQmlEngine* engine, QWindow* window) {
  QPointer<QWindow> windowGuard(window);
  // 1. The UI binding is the host's application object; Qt's own messages go to our log.
  installQtMessageHandler();
  useAccountServiceFromEnvironment();

  // 2.
  installZeroOffsetPointerGuard_();
  reach(Step::pointerGuard);

  // 3. Nothing reads a setting before this.
  auto taking = SettingsService::getInstance();
  SettingsService* settings = co_await taking;
  reach(Step::settingsLoaded);

  // 4. Not awaited: the views show English until the saved language's texts are ready.
  applyAppLocaleCode(languageCode(settings->getAppLocale()));
  reach(Step::localeRequested);

  // 5. Locale data for dates comes with QLocale; nothing to load. 6.
  ImageCache::instance().setMaximumSizeBytes(kImageCacheBytes);
  if (engine && !engine->imageProvider(QLatin1String(OrbelImageProvider::kProviderId)))
    engine->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  reach(Step::imageCacheSet);

  // 7. The window is managed by the host and the back action is ours already; the two stores
  // load together.
  auto storage = StorageService::getInstance();
  auto languages = LanguageCodes::initialize();
  co_await storage;
  co_await languages;
  reach(Step::storesLoaded);

  // 8.
  setLoggerLevel(settings->getEnableDebugLogging());
  reach(Step::loggerLevelSet);

  // 9.
  auto folders = DownloadStorageService::instance().initialize(settings);
  co_await folders;
  reach(Step::downloadFoldersSet);

  // 10. Started, not awaited; their failures stay theirs. The root view has its window by now.
  QWindow* target = windowGuard ? windowGuard.data() : nullptr;
  if (!target && root_) target = root_->window();
  FullscreenStateManager::instance().startMonitoring(target);
  // Opening the game controllers takes a while on this thread: with a window, that waits until
  // the first screen after the splash has been drawn.
  if (qobject_cast<QQuickWindow*>(target))
    gamepadAfterFirstScreen_ = true;
  else
    GamepadService::instance().start();
  DiscordRPCService::instance().initialize();
  reach(Step::servicesStarted);

  // 11.
  registerShaderLicenses_();
  reach(Step::licensesRegistered);

  // 12.
  MainAppState::start();
  rootStarted_ = true;
  reach(Step::rootStarted);
  emit rootStartedChanged();
}

void AppStartup::firstScreenSettled(QQuickItem* item) {
  QQuickWindow* window = item ? item->window() : nullptr;
  if (memoryReleased_ || !window) return;
  memoryReleased_ = true;
  // Start-up's freed memory stays in the allocator's arenas (the render thread's above all);
  // malloc_trim returns their unused pages. The window's next frame compiles the last shaders.
  const bool startGamepads = std::exchange(gamepadAfterFirstScreen_, false);
  connect(
      window, &QQuickWindow::frameSwapped, this,
      [startGamepads] {
        malloc_trim(0);
        if (startGamepads) GamepadService::instance().start();
      },
      Qt::SingleShotConnection);
  // Scrolling through a page or a list, and leaving a page, free much of what they made: once
  // the window has drawn a run of frames and then rests, the freed pages go back too.
  connect(
      window, &QQuickWindow::frameSwapped, this,
      [frames = 0]() mutable {
        if (++frames % kFramesBeforeTrim == 0) heap_trim::soon();
      },
      Qt::QueuedConnection);
  window->update();
}

void AppStartup::installZeroOffsetPointerGuard_() {
  if (pointerGuardInstalled || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installEventFilter(new ZeroOffsetPointerGuard(QCoreApplication::instance()));
  pointerGuardInstalled = true;
}

bool AppStartup::isPointerGuardInstalled() { return pointerGuardInstalled; }

bool AppStartup::absorbZeroOffsetPointerEvent_(QObject* watched, QEvent* event) {
  if (!watched->isWindowType() || !event->isPointerEvent()) return false;
  auto* pointerEvent = static_cast<QPointerEvent*>(event);
  const bool mouseDown = event->type() == QEvent::MouseButtonPress ||
                         (event->type() == QEvent::MouseMove &&
                          static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
  const bool isTouch = event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate ||
                       event->type() == QEvent::TouchEnd;
  bool absorbed = pointerEvent->pointCount() > 0;
  for (const QEventPoint& point : pointerEvent->points()) {
    const auto key = std::make_pair(pointerEvent->pointingDevice(), point.id());
    const bool ends = point.state() == QEventPoint::Released || event->type() == QEvent::MouseButtonRelease;
    if (cancelledPointers.contains(key)) {
      // The rest of a cancelled pointer's gesture, up to its release, goes nowhere.
      if (ends) cancelledPointers.remove(key);
      continue;
    }
    if (point.position() != QPointF(0, 0)) {
      absorbed = false;
      continue;
    }
    // Whoever tracks this pointer loses it: no tap, drag or long press completes from it.
    pointerEvent->setExclusiveGrabber(point, nullptr);
    pointerEvent->clearPassiveGrabbers(point);
    if ((mouseDown || isTouch) && !ends) cancelledPointers.insert(key);
  }
  return absorbed;
}

void AppStartup::registerShaderLicenses_() {
  LicenseRegistry::addLicense([] {
    return QList<LicenseEntry>{
        {{QStringLiteral("Anime4K")},
         {QStringLiteral("MIT License"), QStringLiteral("Copyright (c) 2019-2021 bloc97\nAll rights reserved."),
          kMitPermission, kMitNotice, kMitWarranty}},
        {{QStringLiteral("NVIDIA Image Scaling (NVScaler)")},
         {QStringLiteral("The MIT License (MIT)"),
          QStringLiteral("Copyright (c) 2022 NVIDIA CORPORATION & AFFILIATES. All rights reserved."), kMitPermission,
          kMitNotice, kMitWarranty}},
    };
  });
}
