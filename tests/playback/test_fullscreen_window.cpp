// The full-screen flag follows a real Qt Quick window on an X server: it changes only with
// the window's state, never changes the window itself, and notifies once per change.
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "services/fullscreen_state_manager.h"

class FullscreenWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void followsTheWindow() {
    QQuickWindow window;
    window.resize(640, 360);
    window.showFullScreen();
    QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowFullScreen));

    FullscreenStateManager& manager = FullscreenStateManager::instance();
    QSignalSpy changed(&manager, &FullscreenStateManager::changed);
    manager.startMonitoring(&window);
    manager.startMonitoring(&window);  // registers once
    // Already full screen when monitoring began: counts from the next change only.
    QVERIFY(!manager.isFullscreen());

    window.showNormal();
    QTRY_VERIFY(!window.windowStates().testFlag(Qt::WindowFullScreen));
    QCOMPARE(changed.count(), 0);

    window.showFullScreen();
    QTRY_VERIFY(manager.isFullscreen());
    window.setWindowStates(Qt::WindowFullScreen);  // again: no new notification (had the
    // server sent one, it would come before the next change, and the count below would be 3)
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.windowStates(), Qt::WindowFullScreen);

    window.showNormal();
    QTRY_VERIFY(!manager.isFullscreen());
    QCOMPARE(changed.count(), 2);

    // Stopped: the window's changes no longer reach it.
    manager.stopMonitoring();
    window.showFullScreen();
    // The manager heard of window changes directly, as the window did.
    QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowFullScreen));
    QVERIFY(!manager.isFullscreen());
  }
};

QTEST_MAIN(FullscreenWindowTest)
#include "test_fullscreen_window.moc"
