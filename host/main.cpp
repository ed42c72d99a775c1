// Orbel: the host program. Opens the main window, registers the plug-ins, loads the
// application module from the "data" folder beside the executable and runs the loop.
#include "host/font_warmup.h"
#include "host/heap_arenas.h"
#include "host/key_repeat.h"
#include "host/main_window.h"
#include "host/plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

int main(int argc, char** argv) {
  host::limitHeapArenas();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Orbel"));
  QCoreApplication::setApplicationName(QStringLiteral("Orbel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORBEL_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("orbel"));
  host::warmUpFontDatabase();

  // A held key's repeats are presses only, so its release is its one key-up.
  host::enableDetectableAutoRepeat();

  const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));

  host::PlacementStore placementStore;
  auto* window = new host::MainWindow(&placementStore);
  host::registerPlugins(*window->plugins());
  if (!window->loadApplication(dataDir)) {
    delete window;
    return 1;
  }

  // A termination request closes the window like the user would, so the placement is kept.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] { window->close(); });
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
  }

  window->restorePlacementAndShow();
  const int code = app.exec();
  delete window;
  return code;
}
