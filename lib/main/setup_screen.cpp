#include "main/setup_screen.h"

#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "providers/download_provider.h"
#include "screens/auth_screen_servers.h"
#include "services/connectivity_monitor.h"  // before the manager, whose header needs it
#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "services/server_registry.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/platform_detector.h"
#include "utils/snackbar_helper.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <QTimer>
#include <QCoro/QCoroFuture>

namespace {

std::chrono::milliseconds serverRefreshLimit = SetupScreenState::kServerRefreshLimit;

// One refresh of the stored server list, which may outlive the check that started it.
struct ServerRefresh {
  AsyncEvent done;
  ServerRefreshResult result = ServerRefreshResult::networkError;
  bool late = false;  // the check went on without the answer
};

const QString kTokenInvalid = QStringLiteral("Plex token is invalid, redirecting to auth screen");

QCoro::Task<> refreshServers(ServerRegistry registry, std::shared_ptr<ServerRefresh> refresh) {
  auto refreshing = registry.refreshServersFromApi();
  refresh->result = co_await refreshing;
  refresh->done.set();
  // The check already went on with the stored list: a refused token still ends the session.
  if (refresh->late && refresh->result == ServerRefreshResult::authError) {
    appLogger().w(kTokenInvalid);
    AppNavigator::instance().resetTo(QStringLiteral("/auth"));
  }
}

}  // namespace

void SetupScreenState::setServerRefreshLimit(std::chrono::milliseconds limit) { serverRefreshLimit = limit; }

SetupScreenState::SetupScreenState(QObject* parent) : QObject(parent) {}

void SetupScreenState::componentComplete() {
  // The default orientations (a desktop window has none to change).
  OrientationHelper::restoreDefaultOrientations();
  // The check starts once the splash is on screen (or shortly after, for a window that draws
  // nothing), so the first screen appears before any of the check's work.
  auto start = [self = QPointer<SetupScreenState>(this)] {
    if (!self || self->started_) return;
    self->started_ = true;
    self->mount_.take(self);
    self->loadSavedCredentials_();
  };
  // The root view draws the same splash from the first frame: once that frame is up there is
  // nothing to wait for.
  if (AppStartup::instance().firstFrameShown()) {
    QTimer::singleShot(0, this, start);
    return;
  }
  QTimer::singleShot(kFirstFrameWaitMs, this, start);
  QTimer::singleShot(0, this, [this, start] {
    // The first frame may have been shown meanwhile: waiting for another would hold the check
    // back by a whole frame.
    if (AppStartup::instance().firstFrameShown()) return start();
    auto* item = NoticeService::itemOf(parent());
    if (QQuickWindow* window = item ? item->window() : nullptr)
      connect(window, &QQuickWindow::frameSwapped, this, start, Qt::SingleShotConnection);
  });
}

bool SetupScreenState::mounted() const { return mount_.mounted(); }

void SetupScreenState::replaceWithAuth() {
  AppNavigator::instance().pushReplacementNamed(QStringLiteral("/auth"));
}

void SetupScreenState::replaceWithMain(QObject* client, bool offline) {
  AppNavigator::instance().pushReplacementNamed(
      QStringLiteral("/main"),
      {{QStringLiteral("client"), QVariant::fromValue(client)}, {QStringLiteral("isOfflineMode"), offline}});
}

QCoro::Task<> SetupScreenState::waitForDownloads() {
  QFuture<void> loading = MainAppState::instance().downloadProvider()->initialization();
  co_await loading;
}

QCoro::Task<> SetupScreenState::loadSavedCredentials_() {
  QPointer<SetupScreenState> self(this);
  auto alive = [&self] { return self && self->mounted(); };
  MainAppState& root = MainAppState::instance();

  // 1.
  auto taking = StorageService::getInstance();
  StorageService* storage = co_await taking;
  if (!self) co_return;
  ServerRegistry registry(storage, root.accountEndpoints());

  // 2. A hint only: never more than the limit, and any doubt counts as no network. Asked when
  // first needed: the first ask loads the platform's network-information backend, and a first
  // start (no token, no servers) goes to the sign-in screen without it.
  std::optional<bool> onlineHint;
  const auto online = [&onlineHint] {
    if (!onlineHint) onlineHint = !ConnectivityMonitor::instance()->currentKinds().contains(QStringLiteral("none"));
    return *onlineHint;
  };
  const std::optional<QString> token = storage->getPlexToken();

  // 3. (Without a token the refresh has nothing to ask and ends at once.)
  if (!token || token->isEmpty() || online()) {
    // An account service that accepts the connection but never answers must not keep the
    // splash up: after the limit the stored list is used.
    auto refresh = std::make_shared<ServerRefresh>();
    refreshServers(registry, refresh);
    auto waiting = refresh->done.wait(serverRefreshLimit);
    refresh->late = !co_await waiting;
    if (refresh->late)
      appLogger().w(QStringLiteral("The server list did not arrive in time, using the stored servers"));
    if (!self) co_return;
    if (!refresh->late && refresh->result == ServerRefreshResult::authError) {
      appLogger().w(kTokenInvalid);
      if (alive()) replaceWithAuth();
      emit self->finished();
      co_return;
    }
  }

  // 4, 5, 6.
  const QList<PlexServer> servers = registry.getServers();
  if (servers.isEmpty()) {
    if (alive()) replaceWithAuth();
    emit self->finished();
    co_return;
  }
  if (!alive()) {
    emit self->finished();
    co_return;
  }

  if (online()) {
    // 7. Servers reported as connected but none online any more leave no client to open the
    // main screen with: like when none connected, it opens offline (step 8).
    try {
      auto connecting =
          connectAccountServers(storage->getClientIdentifier().value_or(QString()), servers, SignInHolders{});
      const ConnectionResult result = co_await connecting;
      if (!self) co_return;
      if (!alive()) {
        emit self->finished();
        co_return;
      }
      if (result.connectedCount >= 1 && result.firstClient) {
        replaceWithMain(result.firstClient.get(), false);
        emit self->finished();
        co_return;
      }
    } catch (const std::exception& e) {
      appLogger().e(QStringLiteral("Error during multi-server connection"), QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (!self->mounted()) {
      emit self->finished();
      co_return;
    }
  }

  // 8.
  auto waiting = waitForDownloads();
  co_await waiting;
  if (alive()) replaceWithMain(nullptr, true);
  if (self) emit self->finished();
}
