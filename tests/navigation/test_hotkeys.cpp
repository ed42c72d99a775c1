// The player's key bindings over a real settings file: loading, matching with exact modifiers,
// the actions on a recording player, names, formats, storing and resetting.
#include "focus/physical_key.h"
#include "services/gamepad_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "widgets/hotkey_recorder.h"

#include "wait_task.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {
using K = PhysicalKeys;

// Notes each call as one line of text, so a test compares a whole key press with a list of
// strings. setVolume and setRate also store the new value, while seekTo leaves position_ alone:
// two seeks on one player both count from the same position unless the test moves it.
class RecordingPlayer : public HotkeyPlayer {
 public:
  // The expected values in dispatch_data count from these numbers: from 60,000 ms, Right gives
  // 60,000 + 10,000 = "seek 70000". Changing a default here breaks those rows.
  double volume_ = 100, rate_ = 1;
  qint64 position_ = 60'000, duration_ = 100'000;
  QStringList calls;
  double volume() const override { return volume_; }
  double rate() const override { return rate_; }
  qint64 positionMs() const override { return position_; }
  qint64 durationMs() const override { return duration_; }
  void playOrPause() override { calls << "playOrPause"; }
  void setVolume(double v) override { volume_ = v, calls << QStringLiteral("volume %1").arg(v); }
  void setRate(double r) override { rate_ = r, calls << QStringLiteral("rate %1").arg(r); }
  void seekTo(qint64 ms) override { calls << QStringLiteral("seek %1").arg(ms); }
  // The arguments are joined with a space, so {"sub-seek", "1"} reads "sub-seek 1"; an argument
  // with a space in it would look like two.
  void command(const QStringList& args) override { calls << args.join(' '); }
};

// Counts the key events that reach an object (what the recorder lets through).
struct KeyCounter : QObject {
  // Points at the test's own int, which must outlive this filter.
  int* n;
  explicit KeyCounter(int* c) : n(c) {}
  // Returning false lets the event go on, so counting changes nothing for the window. Repeats
  // arrive as KeyPress and count as well.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) ++*n;
    return false;
  }
};

// With no modifiers given, the field keeps HotKey's own default instead of an empty list.
// lookupStoreAndReset sets an empty list by hand to check that both forms find the same action.
HotKey key(quint32 physical, QList<HotKeyModifier> modifiers = {}) {
  HotKey h;
  h.physicalKey = physical;
  if (!modifiers.isEmpty()) h.modifiers = modifiers;
  return h;
}
}  // namespace

// Lets the flags type serve as a QTest data column. It has to stand at global scope, ahead of the
// addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestHotkeys : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Settings are given a raw pointer to the store, and the service one to the settings, so each
  // must outlive the one declared after it. Members are destroyed in reverse order, which keeps to
  // that as well.
  std::unique_ptr<PreferencesStore> prefs_;
  std::unique_ptr<SettingsService> settings_;
  std::unique_ptr<KeyboardShortcutsService> service_;

  // Sends one key event through the service and returns what came of it: the player's calls, then
  // the callbacks that ran, then "handled" or "ignored". The player's calls come first whatever
  // the real order was. They are not cleared here, so a player used twice still shows its earlier
  // calls. The logical key is unknown by default, which leaves the match to the physical key.
  QStringList press(quint32 physical, Qt::KeyboardModifiers held, RecordingPlayer& player,
                    KeyEventKind kind = KeyEventKind::down, int logical = Qt::Key_unknown) {
    QStringList ran;
    HotkeyActions actions;
    actions.fullscreenToggle = [&] { ran << "fullscreen"; };
    actions.back = [&] { ran << "back"; };
    actions.skipMarker = [&] { ran << "skip"; };
    actions.chapterNext = [&] { ran << "chapterNext"; };
    const KeyEventResult result =
        service_->handleVideoPlayerKeyEvent({logical, physical, kind, held}, player, actions);
    return player.calls + ran + QStringList{result == KeyEventResult::handled ? "handled" : "ignored"};
  }

 private slots:
  // Qt Test runs this before each test function and each data row, so a binding stored by one row
  // can't reach the next. Settings must be ready before the service loads from them, hence the
  // wait after each step.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    prefs_ = std::make_unique<PreferencesStore>(dir_->filePath("preferences.ini"));
    settings_ = std::make_unique<SettingsService>();
    wait(settings_->initializeWith(prefs_.get()));
    service_ = std::make_unique<KeyboardShortcutsService>(settings_.get());
    wait(service_->load());
  }
  // Takes things down in the reverse order of init; the directory goes last, and the preferences
  // file with it.
  void cleanup() {
    service_.reset();
    settings_.reset();
    prefs_.reset();
    dir_.reset();
  }

  void dispatch_data() {
    QTest::addColumn<quint32>("physical");
    QTest::addColumn<Qt::KeyboardModifiers>("held");
    QTest::addColumn<QStringList>("expected");
    const auto none = Qt::KeyboardModifiers();
    QTest::newRow("space") << K::space << none << QStringList{"playOrPause", "handled"};
    QTest::newRow("seek forward") << K::arrowRight << none << QStringList{"seek 70000", "handled"};
    // Shift must rule out the plain Right binding: 60,000 + 30,000 = 90,000, where the small seek
    // would have given 70,000. A single modifier is wrapped in KeyboardModifiers because a row's
    // value must have exactly the column's type.
    QTest::newRow("shift: large seek, not small")
        << K::arrowRight << Qt::KeyboardModifiers(Qt::ShiftModifier) << QStringList{"seek 90000", "handled"};
    QTest::newRow("large seek back") << K::arrowLeft << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                     << QStringList{"seek 30000", "handled"};
    // Right is bound plain, with Shift and with Ctrl, yet both held together match none of these:
    // an extra modifier is enough to miss.
    QTest::newRow("ctrl+shift matches nothing")
        << K::arrowRight << (Qt::ShiftModifier | Qt::ControlModifier) << QStringList{"ignored"};
    QTest::newRow("ctrl: sub-seek") << K::arrowRight << Qt::KeyboardModifiers(Qt::ControlModifier)
                                    << QStringList{"sub-seek 1", "handled"};
    // At the limit the volume is still set, to the same 100, and the key counts as handled.
    QTest::newRow("volume up at 100 stays") << K::arrowUp << none << QStringList{"volume 100", "handled"};
    QTest::newRow("mute") << K::letter('M') << none << QStringList{"volume 0", "handled"};
    QTest::newRow("speed up") << K::equal << none << QStringList{"rate 1.1", "handled"};
    QTest::newRow("speed reset") << K::letter('R') << none << QStringList{"rate 1", "handled"};
    QTest::newRow("fullscreen callback") << K::letter('F') << none << QStringList{"fullscreen", "handled"};
    QTest::newRow("skip marker on enter") << K::enter << none << QStringList{"skip", "handled"};
    // press supplies no callback for this action, so nothing runs, but a bound key is still
    // reported as handled.
    QTest::newRow("empty subtitle toggle still handled") << K::letter('S') << none << QStringList{"handled"};
    QTest::newRow("unbound") << K::letter('Z') << none << QStringList{"ignored"};
  }
  void dispatch() {
    QFETCH(quint32, physical);
    QFETCH(Qt::KeyboardModifiers, held);
    QFETCH(QStringList, expected);
    RecordingPlayer player;
    QCOMPARE(press(physical, held, player), expected);
  }

  // The volume starts at 50, away from both limits. A repeat or a key-up must neither touch the
  // player nor be reported as handled.
  void repeatsUpsAndEscape() {
    RecordingPlayer player;
    player.volume_ = 50;
    QCOMPARE(press(K::arrowUp, {}, player, KeyEventKind::repeat), QStringList{"ignored"});
    QCOMPARE(press(K::arrowUp, {}, player, KeyEventKind::up), QStringList{"ignored"});
    // Escape runs back even if a binding names it.
    wait(service_->setHotkey(QStringLiteral("chapter_next"), key(K::escape)));
    // press has a chapterNext callback, so if the binding won, the list would show "chapterNext"
    // in place of "back".
    QCOMPARE(press(K::escape, {}, player, KeyEventKind::down, Qt::Key_Escape), (QStringList{"back", "handled"}));
  }

  void clamps_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("volume up 95") << "volume_up" << 95.0 << 1.0 << "volume 100";
    QTest::newRow("volume down 5") << "volume_down" << 5.0 << 1.0 << "volume 0";
    QTest::newRow("unmute to 100") << "mute_toggle" << 0.0 << 1.0 << "volume 100";
    // One step is 0.1, as the "speed up" row shows (1 to 1.1). 0.15 - 0.1 = 0.05 is below the
    // floor and becomes 0.1; in the next row 2.95 + 0.1 = 3.05 is held at 3.
    QTest::newRow("speed down 0.15") << "speed_decrease" << 50.0 << 0.15 << "rate 0.1";
    QTest::newRow("speed up 2.95") << "speed_increase" << 50.0 << 2.95 << "rate 3";
  }
  void clamps() {
    QFETCH(QString, action);
    QFETCH(double, volume);
    QFETCH(double, rate);
    QFETCH(QString, expected);
    RecordingPlayer player;
    player.volume_ = volume;
    player.rate_ = rate;
    // Looks the key up by action, so the rows don't depend on which key is the default. It is
    // pressed without modifiers, so a row fits only an action bound to a plain key.
    const HotKey bound = service_->hotkeys().value(action);
    QCOMPARE(press(bound.physicalKey, {}, player), (QStringList{expected, "handled"}));
  }

  void seeksClampAtTheEnds() {
    RecordingPlayer player;
    // 95,000 + 10,000 = 105,000 would pass the 100,000 ms duration, so the seek stops at the end;
    // from 4,000 the step back stops at 0.
    player.position_ = 95'000;
    QCOMPARE(press(K::arrowRight, {}, player).first(), QStringLiteral("seek 100000"));
    // Without this, first() below would still read the forward seek.
    player.calls.clear();
    player.position_ = 4'000;
    QCOMPARE(press(K::arrowLeft, {}, player).first(), QStringLiteral("seek 0"));
  }

  // Qt's keyboard modifiers have no flag for Caps Lock, so a key event can't say it is held. A
  // binding that asks for it must therefore match with no modifiers reported.
  void capsLockCountsAsHeld() {
    wait(service_->setHotkey(QStringLiteral("fullscreen_toggle"), key(K::letter('Q'), {HotKeyModifier::capsLock})));
    RecordingPlayer player;
    QCOMPARE(press(K::letter('Q'), {}, player), (QStringList{"fullscreen", "handled"}));
  }

  void namesAndFormats() {
    QCOMPARE(KeyboardShortcutsService::formatHotkey(key(K::arrowLeft, {HotKeyModifier::control})),
             QStringLiteral("Ctrl + Arrow Left"));
    QCOMPARE(KeyboardShortcutsService::formatHotkey(key(K::arrowRight, {HotKeyModifier::shift})),
             QStringLiteral("Shift + Arrow Right"));
    QCOMPARE(KeyboardShortcutsService::formatHotkey(key(K::space)), QStringLiteral("Space"));
    QCOMPARE(physicalKeyLabel(keyboardUsage(0x49)), QStringLiteral("Unknown"));  // Insert
    QCOMPARE(service_->getActionDisplayName("skip_marker"), QStringLiteral("Skip Intro/Credits"));
    // An unknown action falls back to its own id.
    QCOMPARE(service_->getActionDisplayName("no_such"), QStringLiteral("no_such"));
    QCOMPARE(service_->getActionDisplayName("seek_backward_large"), QStringLiteral("Seek Backward (30s)"));
    wait(settings_->setSeekTimeSmall(15));
    // The new step shows in the action's name after this refresh.
    wait(service_->refreshFromStorage());
    QCOMPARE(service_->getActionDisplayName("seek_forward"), QStringLiteral("Seek Forward (15s)"));
  }

  void lookupStoreAndReset() {
    // Modifier order and repeats play no part in the lookup.
    QCOMPARE(service_->getActionForHotkey(key(K::arrowRight, {HotKeyModifier::shift, HotKeyModifier::shift})),
             std::optional<QString>("seek_forward_large"));
    QCOMPARE(service_->getActionForHotkey(key(K::letter('Z'))), std::nullopt);
    HotKey empty = key(K::space);
    empty.modifiers = QList<HotKeyModifier>{};
    QCOMPARE(service_->getActionForHotkey(empty), std::optional<QString>("play_pause"));

    wait(service_->setHotkey(QStringLiteral("play_pause"), key(K::letter('K'), {HotKeyModifier::alt})));
    KeyboardShortcutsService reloaded(settings_.get());
    wait(reloaded.load());
    QCOMPARE(reloaded.hotkeys().value("play_pause"), key(K::letter('K'), {HotKeyModifier::alt}));
    // Sorted by name, "mute_toggle" would come before it, so the map has to keep an order of its
    // own through storing and loading.
    QCOMPARE(reloaded.hotkeys().keys().first(), QStringLiteral("play_pause"));  // keeps its place

    wait(service_->resetToDefaults());
    QCOMPARE(service_->hotkeys().value("play_pause"), key(K::space));
    // The reset went through the other service, so this one reads the storage again before the
    // check.
    wait(reloaded.refreshFromStorage());
    QCOMPARE(reloaded.hotkeys().value("play_pause"), key(K::space));
  }

  // A refresh takes up a changed seek step, as namesAndFormats shows, but leaves the volume limit
  // as it was.
  void maxVolumeReadOnlyAtLoad() {
    wait(settings_->setMaxVolume(150));
    wait(service_->refreshFromStorage());
    QCOMPARE(service_->maxVolume(), 100);
  }

  // The recorder takes every key-down and repeat (Escape, Enter and Tab too), not key-ups.
  void recorderTakesEveryKey() {
    QWindow window;
    int itemKeys = 0;
    KeyCounter counter(&itemKeys);
    // Held by pointer so that it can be destroyed below while the window and the counter live on.
    auto recorder = std::make_unique<HotKeyRecorder>();
    window.installEventFilter(&counter);  // sees what the recorder lets through
    QCOMPARE(recorder->keyLabels(), QStringList{});  // no initial binding: nothing shown
    QList<HotKey> recorded;
    connect(recorder.get(), &HotKeyRecorder::hotKeyRecorded, this, [&](const HotKey& h) { recorded << h; });

    // Takes evdev codes and adds 8 to get the native scan code from which the physical key is
    // read. sendEvent delivers at once, so the results can be checked without waiting.
    const auto send = [&](QEvent::Type type, int key, quint32 evdev, Qt::KeyboardModifiers mods, bool repeat = false) {
      QKeyEvent e(type, key, mods, evdev + 8, 0, 0, QString(), repeat);
      QCoreApplication::sendEvent(&window, &e);
    };
    // The event itself already reports Shift, yet the recording must be left Shift alone, not
    // Shift plus Shift.
    send(QEvent::KeyPress, Qt::Key_Shift, 42, Qt::ShiftModifier);
    send(QEvent::KeyPress, Qt::Key_S, 31, Qt::ShiftModifier);
    send(QEvent::KeyPress, Qt::Key_S, 31, Qt::ShiftModifier, true);
    send(QEvent::KeyRelease, Qt::Key_S, 31, Qt::ShiftModifier);
    send(QEvent::KeyRelease, Qt::Key_Shift, 42, {});
    send(QEvent::KeyPress, Qt::Key_Escape, 1, {});
    send(QEvent::KeyPress, Qt::Key_Return, 28, {});
    send(QEvent::KeyPress, Qt::Key_Tab, 15, {});
    // The X that follows carries no modifier flags, so its capsLock can come only from the
    // recorder remembering that this key is down.
    send(QEvent::KeyPress, Qt::Key_CapsLock, 58, {});
    send(QEvent::KeyPress, Qt::Key_X, 45, {});
    send(QEvent::KeyRelease, Qt::Key_CapsLock, 58, {});
    send(QEvent::KeyPress, Qt::Key_X, 45, {});  // Caps Lock merely on: no modifier
    // Nine key-downs, the repeat of S among them, give nine recordings in the order sent.
    QCOMPARE(recorded, (QList<HotKey>{key(K::shiftLeft), key(K::letter('S'), {HotKeyModifier::shift}),
                                      key(K::letter('S'), {HotKeyModifier::shift}), key(K::escape), key(K::enter),
                                      key(K::tab), key(K::capsLock), key(K::letter('X'), {HotKeyModifier::capsLock}),
                                      key(K::letter('X'))}));
    QCOMPARE(itemKeys, 3);  // the three key-ups only
    QCOMPARE(recorder->keyLabels(), QStringList{"X"});

    // Replaces the labels left by the last recording, with the modifiers ahead of the key.
    recorder->setInitialHotKey(key(K::arrowRight, {HotKeyModifier::control, HotKeyModifier::shift}));
    QCOMPARE(recorder->keyLabels(), (QStringList{"Ctrl", "Shift", "Arrow Right"}));
    recorder.reset();  // gone: keys reach the window again
    send(QEvent::KeyPress, Qt::Key_X, 45, {});
    QCOMPARE(itemKeys, 4);
  }

  // A pad's keys (d-pad, A, B: arrows, Enter, Escape) go on to the views unrecorded. The keys
  // held are forgotten when the window loses the keyboard: a modifier let go meanwhile sent its
  // key-up elsewhere and must not join the next combination.
  void recorderLeavesPadKeysAndForgetsOnFocusLoss() {
    QWindow window;
    window.resize(200, 200);
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int viewKeys = 0;
    KeyCounter counter(&viewKeys);
    HotKeyRecorder recorder;
    window.installEventFilter(&counter);
    QList<HotKey> recorded;
    connect(&recorder, &HotKeyRecorder::hotKeyRecorded, this, [&](const HotKey& h) { recorded << h; });

    GamepadService pad;
    pad.now = [] { return qint64(0); };  // a held direction never repeats
    for (GamepadButton button : {GamepadButton::dpadUp, GamepadButton::a, GamepadButton::b}) {
      pad.handleButton(button, true);
      pad.handleButton(button, false);
    }
    // Each button gives a key-down and a key-up, so 3 × 2 = 6. The pad's keys arrive later through
    // the event loop, hence the retrying compare.
    QTRY_COMPARE(viewKeys, 6);
    QCOMPARE(recorded, QList<HotKey>{});

    const auto send = [&](QEvent::Type type, int key, quint32 evdev, Qt::KeyboardModifiers mods) {
      QKeyEvent e(type, key, mods, evdev + 8, 0, 0);
      QCoreApplication::sendEvent(&window, &e);
    };
    // No key-up for this Shift is ever sent; switching to the other window and back is what must
    // clear it. Otherwise the S below would be recorded as Shift + S.
    send(QEvent::KeyPress, Qt::Key_Shift, 42, Qt::ShiftModifier);
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    send(QEvent::KeyPress, Qt::Key_S, 31, {});
    QCOMPARE(recorded, (QList<HotKey>{key(K::shiftLeft), key(K::letter('S'))}));
  }

  void physicalKeysOfEvents() {
    // evdev 30 is A, 106 Arrow Right, 54 right shift; the native code is evdev + 8.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_Q, {}, 30 + 8, 0, 0);  // an AZERTY layout: Q at A's place
    // The physical key follows the position on the keyboard, not the letter the layout gives it.
    QCOMPARE(physicalKeyOf(a), K::letter('A'));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, {}, 106 + 8, 0, 0);
    QCOMPARE(physicalKeyOf(right), K::arrowRight);
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, {}, 54 + 8, 0, 0);
    QCOMPARE(physicalKeyOf(shift), K::shiftRight);
    // This constructor sets no native scan code, so the physical key has to be derived from the Qt
    // key.
    QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_Space, {});
    QCOMPARE(physicalKeyOf(synthetic), K::space);
  }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the test would not link.
QTEST_MAIN(TestHotkeys)
#include "test_hotkeys.moc"
