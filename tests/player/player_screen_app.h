#pragma once
// The application in the host's main window with the native player plug-in and real libmpv,
// signed in to a fake account service whose one media server (srv-play on 127.0.0.1) streams
// a generated clip with byte ranges: the start of every test that drives the real player
// screen. Call start() from initTestCase (it fails the test on any step) and stop() from
// cleanupTestCase.
#include "fake_account_service.h"
#include "fake_plex_server.h"
#include "host/main_window.h"
#include "manual_clock.h"
#include "models/plex_metadata.h"

#include <QTemporaryDir>
#include <memory>

class QQuickItem;
class VideoPlayerScreenState;

namespace player_testing {

class PlayerScreenApp {
 public:
  static constexpr int kWait = 30000;
  static inline const QString kServerId = QStringLiteral("srv-play");

  // Makes the clip, serves `items` (with their play queue, `queue` or else all of `items`,
  // and the track and preference writes), opens the window at 1280 x 720 and waits for the
  // main screen.
  void start(const QList<nlohmann::json>& items, const QList<nlohmann::json>& queue = {});
  // Takes the window down with the application in it.
  void stop();

  // Opens the item as a page holds it (navigateToVideoPlayer) and waits for its first frame.
  bool open(const nlohmann::json& item);

  testing_support::FakePlexServer& server() { return server_; }
  // The generated clip on disk (what a download of an item leaves).
  const QString& clipPath() const { return clipPath_; }
  host::MainWindow* window() const { return window_.get(); }
  testing_support::ManualClock& clock() { return clock_; }
  QQuickItem* page() const;
  VideoPlayerScreenState* screen() const;

 private:
  QTemporaryDir dir_;
  QString clipPath_;
  QByteArray clip_;
  testing_support::FakeAccountService account_;
  testing_support::FakePlexServer server_;
  std::unique_ptr<host::MainWindow> window_;
  testing_support::ManualClock clock_;
};

// The first item of that name under `root` (depth first), or null.
QQuickItem* findItem(QQuickItem* root, const QString& name);

}  // namespace player_testing
