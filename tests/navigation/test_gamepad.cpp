// Gamepad input from SDL's virtual game controller: the button mapping, the direction repeat of
// the d-pad and the left stick on an injected clock, the shoulder buttons on the visible tab's
// host only, activity reports, the release while the window is inactive, the delivery to the
// focused view after the next frame, SDL's game-controller part ending with the service, and SDL
// started only once a controller is plugged in (input device folders of the test's own).
#include "host/player/mpv_sdl_start.h"
#include "screens/tab_navigation.h"
#include "services/gamepad_service.h"

#include "next_frame.h"
#include "wait_task.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace {
// Counts the key presses it receives while it has the focus.
struct KeyCounter : QQuickItem {
  int presses = 0;
  void keyPressEvent(QKeyEvent* event) override {
    ++presses;
    event->accept();
  }
};
}  // namespace

class TestGamepad : public QObject {
  Q_OBJECT

  std::unique_ptr<GamepadService> service_;
  std::unique_ptr<QTemporaryDir> devices_;  // dev/ and sys/ stand for /dev/input and /sys/class/input
  SDL_Joystick* pad_ = nullptr;
  int padIndex_ = -1;
  qint64 now_ = 1000;
  QStringList keys_;

  static QString name(int key, QEvent::Type type) {
    const char* k = key == Qt::Key_Return ? "Enter" : key == Qt::Key_Escape ? "Escape" : key == Qt::Key_Menu ? "X"
                  : key == Qt::Key_Up ? "Up" : key == Qt::Key_Down ? "Down" : key == Qt::Key_Left ? "Left"
                  : key == Qt::Key_Right ? "Right" : "?";
    return QString::fromLatin1(k) + (type == QEvent::KeyPress ? "↓" : "↑");
  }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(pad_, b, down ? 1 : 0);
    service_->poll();
  }
  void axis(SDL_GameControllerAxis a, double value) {
    SDL_JoystickSetVirtualAxis(pad_, a, Sint16(std::lround(value * 32767)));
    service_->poll();
  }
  // Moves the clock to `ms` after the start and polls; the keys that came.
  QStringList at(qint64 ms, qint64 start) {
    keys_.clear();
    now_ = start + ms;
    service_->poll();
    return keys_;
  }

  // A device node, after what the kernel says of its buttons when given (as the kernel does).
  void plugIn(const QString& node, const QByteArray& keys = {}) {
    if (!keys.isEmpty()) {
      QVERIFY(QDir(devices_->path()).mkpath("sys/" + node + "/device/capabilities"));
      QFile bitmap(devices_->filePath("sys/" + node + "/device/capabilities/key"));
      QVERIFY(bitmap.open(QIODevice::WriteOnly));
      bitmap.write(keys);
    }
    QFile file(devices_->filePath("dev/" + node));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  void newDevices() {
    devices_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(devices_->path()).mkpath("dev"));
  }
  std::unique_ptr<GamepadService> makeService() {
    auto service = std::make_unique<GamepadService>();
    service->presence().setFolders(devices_->filePath("dev"), devices_->filePath("sys"));
    service->now = [this] { return now_; };
    service->deliverKey = [this](int key, QEvent::Type type) { keys_ << name(key, type); };
    return service;
  }
  void attachPad() {
    padIndex_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    QVERIFY2(padIndex_ >= 0, SDL_GetError());
    QVERIFY(SDL_IsGameController(padIndex_));
    pad_ = SDL_JoystickOpen(padIndex_);
    QVERIFY(pad_);
    service_->poll();  // the pad's arrival opens it as a controller
    keys_.clear();
  }

 private slots:
  void init() {
    newDevices();
    plugIn(QStringLiteral("js0"));
    service_ = makeService();
    wait(service_->start());
    attachPad();
  }
  void cleanup() {
    GamepadService::onGamepadInput = nullptr;
    if (!service_) return;  // the test ended it itself
    SDL_JoystickClose(pad_);
    SDL_JoystickDetachVirtual(padIndex_);
    service_->poll();
    service_.reset();
  }

  void buttons() {
    int activity = 0;
    GamepadService::onGamepadInput = [&] { ++activity; };
    button(SDL_CONTROLLER_BUTTON_A, true);
    QCOMPARE(keys_, QStringList{"Enter↓"});
    service_->handleButton(GamepadButton::a, true);  // a repeated pressed report of the held button
    QCOMPARE(keys_, QStringList{"Enter↓"});
    button(SDL_CONTROLLER_BUTTON_A, false);
    QCOMPARE(keys_, (QStringList{"Enter↓", "Enter↑"}));
    keys_.clear();
    button(SDL_CONTROLLER_BUTTON_B, true);
    QCOMPARE(keys_, (QStringList{"Escape↓", "Escape↑"}));  // at the press
    button(SDL_CONTROLLER_BUTTON_B, false);
    QCOMPARE(keys_.size(), 2);  // the release sends nothing
    keys_.clear();
    button(SDL_CONTROLLER_BUTTON_X, true);
    button(SDL_CONTROLLER_BUTTON_X, false);
    QCOMPARE(keys_, (QStringList{"X↓", "X↑"}));
    keys_.clear();
    button(SDL_CONTROLLER_BUTTON_Y, true);
    button(SDL_CONTROLLER_BUTTON_START, true);
    QCOMPARE(keys_, QStringList{});
    QCOMPARE(activity, 6);  // every press, the repeated one included
    axis(SDL_CONTROLLER_AXIS_RIGHTX, 0.4);  // right stick: keyboard mode, no move
    QCOMPARE(activity, 7);
    QCOMPARE(keys_, QStringList{});
  }

  void dpadRepeat() {
    const qint64 start = now_;
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    QCOMPARE(keys_, (QStringList{"Right↓", "Right↑"}));
    QCOMPARE(at(400, start), QStringList{});  // nothing at 400 itself
    QCOMPARE(at(479, start), QStringList{});
    QCOMPARE(at(480, start).size(), 2);
    QCOMPARE(at(559, start), QStringList{});
    QCOMPARE(at(560, start).size(), 2);
    QCOMPARE(at(640, start).size(), 2);
    keys_.clear();
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    QCOMPARE(at(2000, start), QStringList{});
    // A new direction replaces the old one's repeat.
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    QCOMPARE(at(2480, start), (QStringList{"Left↓", "Left↑"}));  // 480 after the left press
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);  // any d-pad release stops it
    QCOMPARE(at(3000, start), QStringList{});
  }

  void stickRepeat() {
    const qint64 start = now_;
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0.6);
    QCOMPARE(keys_, (QStringList{"Down↓", "Down↑"}));
    keys_.clear();
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0.7);
    QCOMPARE(keys_, QStringList{});
    QCOMPARE(at(480, start), (QStringList{"Down↓", "Down↑"}));
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0.4);
    QCOMPARE(at(1000, start), QStringList{});
    axis(SDL_CONTROLLER_AXIS_LEFTY, -0.6);
    QCOMPARE(keys_, (QStringList{"Up↓", "Up↑"}));
    keys_.clear();
    axis(SDL_CONTROLLER_AXIS_LEFTX, -0.9);
    QCOMPARE(keys_, (QStringList{"Left↓", "Left↑"}));
  }

  // The shoulder buttons go to the most recent host on the visible tab; a host clears only
  // its own registration.
  void shoulderButtonsOnVisibleHost() {
    QObject libraries, downloads;
    bool librariesVisible = true, downloadsVisible = false;
    QStringList steps;
    GamepadService::setTabHost(&libraries, [&] { steps << "lib-"; }, [&] { steps << "lib+"; },
                               [&] { return librariesVisible; });
    GamepadService::setTabHost(&downloads, [&] { steps << "dl-"; }, [&] { steps << "dl+"; },
                               [&] { return downloadsVisible; });
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    librariesVisible = false, downloadsVisible = true;
    button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    QCOMPARE(steps, (QStringList{"lib+", "dl-"}));
    GamepadService::clearTabHost(&libraries);  // leaves the downloads host in place
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    QCOMPARE(steps.last(), QStringLiteral("dl+"));
    GamepadService::clearTabHost(&downloads);
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    QCOMPARE(steps.size(), 3);  // no host: nothing
  }

  // Two chip-bar screens: the shoulders step the shown one's tabs (no wrap), and removing the
  // hidden one keeps the shown one working.
  void chipBarsStepOnTheShownTab() {
    TabNavigation libraries;
    libraries.setTabCount(4);
    auto downloads = std::make_unique<TabNavigation>();
    downloads->setTabCount(3);
    downloads->setShown(false);
    QSignalSpy chips(&libraries, &TabNavigation::chipFocusRequested);
    const auto shoulder = [&](SDL_GameControllerButton b) {
      button(b, true);
      button(b, false);
    };
    shoulder(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    QCOMPARE(libraries.currentIndex(), 1);
    QCOMPARE(downloads->currentIndex(), 0);  // set up last, but hidden
    QVERIFY(libraries.isTabBarFocused());
    QCOMPARE(chips.last().first().toInt(), 1);
    shoulder(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    shoulder(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);  // at the first tab: nothing
    QCOMPARE(libraries.currentIndex(), 0);
    QCOMPARE(chips.size(), 2);
    downloads.reset();
    shoulder(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    QCOMPARE(libraries.currentIndex(), 1);
    libraries.setShown(false);
    shoulder(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    QCOMPARE(libraries.currentIndex(), 1);
  }

  void inactiveWindowIgnoresInput() {
    service_->didChangeAppLifecycleState(Qt::ApplicationInactive);
    QVERIFY(!service_->isListening());
    button(SDL_CONTROLLER_BUTTON_A, true);
    QCOMPARE(keys_, QStringList{});
    service_->didChangeAppLifecycleState(Qt::ApplicationActive);
    QVERIFY(service_->isListening());
    button(SDL_CONTROLLER_BUTTON_B, true);
    QCOMPARE(keys_, (QStringList{"Escape↓", "Escape↑"}));
  }

  // A key goes to the focused view once, after the next frame, however many frames the render
  // thread swaps before this thread takes it up (a busy main thread under an animation).
  void keyReachesTheFocusOnceAfterTheNextFrame() {
    QQuickWindow window;
    window.resize(200, 200);
    KeyCounter counter;
    counter.setParentItem(window.contentItem());
    counter.setFocus(true);
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(QGuiApplication::focusWindow() == &window && counter.hasActiveFocus());
    GamepadService service;
    service.deliverKey(Qt::Key_Down, QEvent::KeyPress);
    QCOMPARE(counter.presses, 0);
    emit window.frameSwapped();
    emit window.frameSwapped();
    emit window.frameSwapped();
    QTRY_COMPARE(counter.presses, 1);
    QVERIFY(nextFrame(&window));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(counter.presses, 1);
  }

  // A service that goes ends the game-controller part it started in SDL, with the controllers
  // it opened (each service used to start it once more and never end it).
  void endingTheServiceEndsItsSdl() {
    QVERIFY(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    SDL_JoystickClose(pad_);
    SDL_JoystickDetachVirtual(padIndex_);
    service_.reset();
    QCOMPARE(SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), Uint32(0));
  }

  // With no controller plugged in, SDL is not started (nor its libraries loaded); a controller
  // plugged in later starts it, and its buttons work.
  // Whether a player started SDL's event part first (as it does before libmpv is made) changes
  // nothing: the controller is still picked up, and the service's end leaves the player's part.
  void controllerPluggedInLater_data() {
    QTest::addColumn<bool>("playerFirst");
    QTest::newRow("nothing started SDL") << false;
    QTest::newRow("a player started SDL") << true;
  }
  void controllerPluggedInLater() {
    QFETCH(bool, playerFirst);
    SDL_JoystickClose(pad_);
    SDL_JoystickDetachVirtual(padIndex_);
    service_.reset();
    if (playerFirst) QVERIFY(mpvlib::startSdlFirst());
    newDevices();
    plugIn(QStringLiteral("mice"));
    plugIn(QStringLiteral("event0"), "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe");  // a keyboard
    service_ = makeService();
    wait(service_->start());
    QVERIFY(!service_->isListening());
    QCOMPARE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), Uint32(0));

    plugIn(QStringLiteral("event2"), "7cdb000000000000 0 0 0 0");  // a gamepad
    QTRY_VERIFY(service_->isListening());
    QVERIFY(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    attachPad();
    button(SDL_CONTROLLER_BUTTON_A, true);
    button(SDL_CONTROLLER_BUTTON_A, false);
    QCOMPARE(keys_, QStringList({"Enter↓", "Enter↑"}));

    if (!playerFirst) return;
    SDL_JoystickClose(pad_);
    SDL_JoystickDetachVirtual(padIndex_);
    service_.reset();
    QCOMPARE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), Uint32(0));
    QVERIFY(SDL_WasInit(SDL_INIT_EVENTS));
  }

  // What the kernel says of a device's buttons: a joystick's or a gamepad's make it a controller.
  void controllerButtons_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<bool>("controller");
    QTest::newRow("gamepad") << QByteArray("7cdb000000000000 0 0 0 0\n") << true;
    QTest::newRow("flight stick") << QByteArray("ffff00000000 0 0 0 0") << true;
    QTest::newRow("extra buttons only") << QByteArray("1 0 0 0 0 0 0 0 0 0 0 0") << true;
    QTest::newRow("keyboard") << QByteArray("1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe") << false;
    QTest::newRow("mouse") << QByteArray("1f0000 0 0 0 0") << false;
    QTest::newRow("touchpad") << QByteArray("6420 30000 0 0 0 0") << false;
    QTest::newRow("pen") << QByteArray("1c03 0 0 0 0 0") << false;
    QTest::newRow("nothing") << QByteArray("0") << false;
    QTest::newRow("unreadable") << QByteArray("zz") << false;
  }
  void controllerButtons() {
    QFETCH(QByteArray, keys);
    QFETCH(bool, controller);
    QCOMPARE(GamepadPresence::hasControllerButtons(keys), controller);
  }
};

QTEST_MAIN(TestGamepad)
#include "test_gamepad.moc"
