// The rules of the focus system as tables, without views: key classes, the select
// suppressor, the focusable item's keys with press-and-hold on a manual clock, chip keys,
// scroll-into-view arithmetic, focus memory, directional moves and the physical keyboard.
#include "focus/back_key.h"
#include "focus/chip_keys.h"
#include "focus/directional_focus.h"
#include "focus/focus_memory.h"
#include "focus/focusable_key_handler.h"
#include "focus/hardware_keyboard.h"
#include "focus/post_frame.h"
#include "focus/scroll_into_view.h"
#include "manual_clock.h"
#include "models/hotkey.h"
#include "test_classes.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

Q_DECLARE_METATYPE(std::optional<qreal>)

class TestFocusRules : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void keyClasses_data();
  void keyClasses();
  void selectSuppressorSwallowsOnePress();
  void focusableKeys_data();
  void focusableKeys();
  void contextMenuKeyArmsTheSelectSuppressor();
  void holdFiringAfterRemovalDoesNothing();
  void chipKeys_data();
  void chipKeys();
  void scrollIntoViewDelta_data();
  void scrollIntoViewDelta();
  void focusMemoryTracker();
  void hubFocusMemory();
  void gridFocusMemory();
  void directionalMoves_data();
  void directionalMoves();
  void directionalMovesStayInTheirRegion();
  void directionalMovesSeeWhatClipsShow();
  void afterFrameSkipsGoneContexts();
  void afterFrameWaitsForAFrameOfTheItems();
  void physicalKeys_data();
  void physicalKeys();
  void heldKeysAndAutoRepeat();
  void freshSelectPressEndsAStaleSwallow();
};

void TestFocusRules::init() {
  BackKeyUpSuppressor::reset();
  SelectKeyUpSuppressor::suppressing = false;
}

void TestFocusRules::keyClasses_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("kind");  // back, select, menu, direction or none
  QTest::newRow("Escape") << int(Qt::Key_Escape) << "back";
  QTest::newRow("Back (remote and browser)") << int(Qt::Key_Back) << "back";
  QTest::newRow("gamepad B") << LogicalKeys::gameButtonB << "back";
  QTest::newRow("Select") << int(Qt::Key_Select) << "select";
  QTest::newRow("Enter") << int(Qt::Key_Return) << "select";
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "select";
  QTest::newRow("gamepad A") << LogicalKeys::gameButtonA << "select";
  QTest::newRow("context menu") << int(Qt::Key_Menu) << "menu";
  QTest::newRow("gamepad X") << LogicalKeys::gameButtonX << "menu";
  QTest::newRow("ArrowUp") << int(Qt::Key_Up) << "direction";
  QTest::newRow("ArrowRight") << int(Qt::Key_Right) << "direction";
  QTest::newRow("Space") << int(Qt::Key_Space) << "none";
  QTest::newRow("gamepad Y") << LogicalKeys::gameButtonY << "none";
  QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "none";
}

void TestFocusRules::keyClasses() {
  QFETCH(int, key);
  QFETCH(QString, kind);
  QCOMPARE(DpadKeyExtension::isBackKey(key), kind == "back");
  QCOMPARE(DpadKeyExtension::isSelectKey(key), kind == "select");
  QCOMPARE(DpadKeyExtension::isContextMenuKey(key), kind == "menu");
  QCOMPARE(DpadKeyExtension::isDpadDirection(key), kind == "direction");
  QCOMPARE(DpadKeyExtension::isNavigationKey(key), kind == "back" || kind == "select" || kind == "direction");
  // A back key of any kind acts once, at its key-up.
  int actions = 0;
  for (KeyEventKind k : {KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::repeat}) {
    handleBackKeyAction(key, k, [&] { ++actions; });
  }
  QCOMPARE(actions, 0);
  const KeyEventResult up = handleBackKeyAction(key, KeyEventKind::up, [&] { ++actions; });
  QCOMPARE(actions, kind == "back" ? 1 : 0);
  QCOMPARE(up, kind == "back" ? KeyEventResult::handled : KeyEventResult::ignored);
  BackKeyCoordinator::consumeHandled();
}

void TestFocusRules::selectSuppressorSwallowsOnePress() {
  SelectKeyUpSuppressor::suppressNextKeyUp();
  QVERIFY(!SelectKeyUpSuppressor::consumeIfSuppressed(Qt::Key_Escape, KeyEventKind::up));
  QVERIFY(SelectKeyUpSuppressor::consumeIfSuppressed(Qt::Key_Return, KeyEventKind::down));
  QVERIFY(SelectKeyUpSuppressor::consumeIfSuppressed(LogicalKeys::gameButtonA, KeyEventKind::repeat));
  QVERIFY(SelectKeyUpSuppressor::consumeIfSuppressed(Qt::Key_Enter, KeyEventKind::up));
  QVERIFY(!SelectKeyUpSuppressor::consumeIfSuppressed(Qt::Key_Return, KeyEventKind::down));
}

// A script of steps: "down", "repeat", "up" (of `key`), "wait N" (ms on the clock), "blur".
void TestFocusRules::focusableKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("longPress");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QString>("results");  // h(andled) or i(gnored) per key step
  QTest::addColumn<int>("selects");
  QTest::addColumn<int>("longPresses");
  const int enter = Qt::Key_Return;
  QTest::newRow("tap of 300 ms: select at the key-up")
      << enter << true << QStringList{"down", "wait 300", "up"} << "hh" << 1 << 0;
  QTest::newRow("hold of 600 ms: long press at 500, nothing at the key-up")
      << enter << true << QStringList{"down", "wait 499", "wait 101", "up"} << "hh" << 0 << 1;
  QTest::newRow("a tap after a hold selects")
      << enter << true << QStringList{"down", "wait 500", "up", "down", "wait 100", "up"} << "hhhh" << 1 << 1;
  QTest::newRow("repeats and a second key-down change nothing")
      << enter << true << QStringList{"down", "repeat", "repeat", "down", "wait 200", "up"} << "hhhhh" << 1 << 0;
  QTest::newRow("gamepad A holds like Enter")
      << LogicalKeys::gameButtonA << true << QStringList{"down", "wait 500", "up"} << "hh" << 0 << 1;
  QTest::newRow("focus lost while held: neither action")
      << enter << true << QStringList{"down", "wait 200", "blur", "wait 600", "up"} << "hh" << 0 << 0;
  QTest::newRow("long press off: select at the key-down, key-up passed on")
      << enter << false << QStringList{"down", "up"} << "hi" << 1 << 0;
  QTest::newRow("long press off: a repeat is passed on")
      << int(Qt::Key_Select) << false << QStringList{"down", "repeat"} << "hi" << 1 << 0;
  QTest::newRow("ArrowDown is never taken") << int(Qt::Key_Down) << true << QStringList{"down", "up"} << "ii" << 0
                                            << 0;
  QTest::newRow("ArrowUp with its action") << int(Qt::Key_Up) << true << QStringList{"down", "repeat", "up"} << "hhi"
                                           << 0 << 0;
  QTest::newRow("ArrowLeft without an action is passed on")
      << int(Qt::Key_Left) << true << QStringList{"down"} << "i" << 0 << 0;
  QTest::newRow("back acts at the key-up") << int(Qt::Key_Escape) << true << QStringList{"down", "repeat", "up"}
                                           << "hhh" << 0 << 0;
}

void TestFocusRules::focusableKeys() {
  QFETCH(int, key);
  QFETCH(bool, longPress);
  QFETCH(QStringList, script);
  QFETCH(QString, results);
  QFETCH(int, selects);
  QFETCH(int, longPresses);
  testing_support::InstalledManualClock clock;
  int selected = 0, held = 0, ups = 0, backs = 0;
  FocusableKeyHandler handler;
  handler.enableLongPress = longPress;
  handler.onSelect = [&] { ++selected; };
  handler.onLongPress = [&] { ++held; };
  handler.onNavigateUp = [&] { ++ups; };
  handler.onBack = [&] { ++backs; };
  QString seen;
  for (const QString& step : script) {
    if (step.startsWith("wait ")) {
      clock.advance(std::chrono::milliseconds(step.mid(5).toInt()));
    } else if (step == "blur") {
      handler.focusChanged(false);
    } else {
      const KeyEventKind kind = step == "down" ? KeyEventKind::down : step == "repeat" ? KeyEventKind::repeat
                                                                                       : KeyEventKind::up;
      seen += handler.handle(key, kind) == KeyEventResult::handled ? 'h' : 'i';
    }
  }
  QCOMPARE(seen, results);
  QCOMPARE(selected, selects);
  QCOMPARE(held, longPresses);
  if (key == Qt::Key_Up) QCOMPARE(ups, 2);
  if (key == Qt::Key_Escape) QCOMPARE(backs, 1);
  // A long press leaves its key-up to the select suppressor, which the handler consulted.
  QVERIFY(!SelectKeyUpSuppressor::suppressing);
  BackKeyCoordinator::consumeHandled();
}

void TestFocusRules::contextMenuKeyArmsTheSelectSuppressor() {
  for (int key : {int(Qt::Key_Menu), LogicalKeys::gameButtonX}) {
    int selected = 0, held = 0;
    FocusableKeyHandler handler;
    handler.onSelect = [&] { ++selected; };
    handler.onLongPress = [&] { ++held; };
    QCOMPARE(handler.handle(key, KeyEventKind::down), KeyEventResult::handled);
    QCOMPARE(held, 1);
    // The next select press that reaches a wrapper is swallowed once, its key-down included.
    FocusableKeyHandler other;
    other.onSelect = [&] { ++selected; };
    QCOMPARE(other.handle(Qt::Key_Return, KeyEventKind::down), KeyEventResult::handled);
    QCOMPARE(other.handle(Qt::Key_Return, KeyEventKind::up), KeyEventResult::handled);
    QCOMPARE(selected, 0);
    other.handle(Qt::Key_Return, KeyEventKind::down);
    QCOMPARE(selected, 1);
  }
  // Without a long-press action the key is still taken.
  FocusableKeyHandler bare;
  QCOMPARE(bare.handle(Qt::Key_Menu, KeyEventKind::down), KeyEventResult::handled);
}

void TestFocusRules::holdFiringAfterRemovalDoesNothing() {
  testing_support::InstalledManualClock clock;
  int held = 0;
  {
    FocusableKeyHandler handler;
    handler.enableLongPress = true;
    handler.onLongPress = [&] { ++held; };
    handler.handle(Qt::Key_Return, KeyEventKind::down);
  }
  clock.advance(std::chrono::milliseconds(1000));
  QCOMPARE(held, 0);
  QVERIFY(!SelectKeyUpSuppressor::suppressing);
}

void TestFocusRules::chipKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("withUpAndRight");
  QTest::addColumn<bool>("handled");
  QTest::addColumn<QString>("ran");
  const int down = int(KeyEventKind::down), repeat = int(KeyEventKind::repeat), up = int(KeyEventKind::up);
  QTest::newRow("select at the key-down") << int(Qt::Key_Return) << down << false << true << "select";
  QTest::newRow("select at every repeat") << int(Qt::Key_Return) << repeat << false << true << "select";
  QTest::newRow("select key-up passed on") << int(Qt::Key_Return) << up << false << false << "";
  QTest::newRow("ArrowLeft at a repeat") << int(Qt::Key_Left) << repeat << false << true << "left";
  QTest::newRow("ArrowRight at the last chip is swallowed") << int(Qt::Key_Right) << down << false << true << "";
  QTest::newRow("ArrowRight to the neighbour") << int(Qt::Key_Right) << down << true << true << "right";
  QTest::newRow("ArrowUp of a tab chip passed on") << int(Qt::Key_Up) << down << false << false << "";
  QTest::newRow("ArrowUp of a filter chip") << int(Qt::Key_Up) << down << true << true << "up";
  QTest::newRow("ArrowDown") << int(Qt::Key_Down) << down << false << true << "down";
  QTest::newRow("back key-down claimed") << int(Qt::Key_Escape) << down << false << true << "";
  QTest::newRow("back at the key-up") << int(Qt::Key_Escape) << up << false << true << "back";
  QTest::newRow("other keys passed on") << int(Qt::Key_Space) << down << true << false << "";
}

void TestFocusRules::chipKeys() {
  QFETCH(int, key);
  QFETCH(int, kind);
  QFETCH(bool, withUpAndRight);
  QFETCH(bool, handled);
  QFETCH(QString, ran);
  QStringList log;
  ChipKeyCallbacks callbacks{[&] { log << "select"; }, [&] { log << "down"; }, nullptr, [&] { log << "left"; },
                             nullptr, [&] { log << "back"; }};
  if (withUpAndRight) {
    callbacks.onNavigateUp = [&] { log << "up"; };
    callbacks.onNavigateRight = [&] { log << "right"; };
  }
  const KeyEventResult result = FocusableChipStateMixin::handleChipKeyEvent(key, KeyEventKind(kind), callbacks);
  QCOMPARE(result == KeyEventResult::handled, handled);
  QCOMPARE(log.join(","), ran);
  BackKeyCoordinator::consumeHandled();
}

void TestFocusRules::scrollIntoViewDelta_data() {
  QTest::addColumn<qreal>("top");
  QTest::addColumn<qreal>("extent");
  QTest::addColumn<bool>("comfortable");
  QTest::addColumn<std::optional<qreal>>("delta");
  // Viewport of 500: the comfortable zone is 100..400 with 8 px of room.
  QTest::newRow("comfortable: 10 px below the top is scrolled, centred")
      << 10.0 << 100.0 << true << std::optional<qreal>(10 + 50 - 250);
  QTest::newRow("comfortable: inside 20..80 % stays") << 108.0 << 284.0 << true << std::optional<qreal>();
  QTest::newRow("comfortable: 1 px past the zone's end is scrolled")
      << 109.0 << 284.0 << true << std::optional<qreal>(109 + 142 - 250);
  QTest::newRow("comfortable: below the viewport") << 600.0 << 100.0 << true << std::optional<qreal>(400.0);
  QTest::newRow("centring: centre within half the height stays") << 180.0 << 100.0 << false << std::optional<qreal>();
  QTest::newRow("centring: centre off by exactly half is scrolled")
      << 250.0 << 100.0 << false << std::optional<qreal>(50.0);
  QTest::newRow("centring: above the viewport") << -300.0 << 100.0 << false << std::optional<qreal>(-500.0);
  QTest::newRow("taller than the viewport less 32: top put 16 px down")
      << 100.0 << 490.0 << true << std::optional<qreal>(84.0);
  QTest::newRow("shorter: centred") << 100.0 << 400.0 << true << std::optional<qreal>(50.0);
}

void TestFocusRules::scrollIntoViewDelta() {
  QFETCH(qreal, top);
  QFETCH(qreal, extent);
  QFETCH(bool, comfortable);
  QFETCH(std::optional<qreal>, delta);
  QCOMPARE(::scrollIntoViewDelta(top, extent, 500, comfortable), delta);
}

void TestFocusRules::focusMemoryTracker() {
  QQuickWindow window;
  window.resize(200, 200);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QQuickItem a(window.contentItem()), b(window.contentItem()), home(window.contentItem()),
      outside(window.contentItem());
  int changes = 0;
  FocusMemoryTracker tracker(QStringLiteral("nav"), [&] { ++changes; });
  // Never focused: the fallback's node, and false while it has not been made.
  QVERIFY(!tracker.restoreFocus(QStringLiteral("home")));
  QVERIFY(!tracker.nodeFor(QStringLiteral("home")));
  tracker.get(QStringLiteral("home"))->setItem(&home);
  QCOMPARE(tracker.get(QStringLiteral("home"))->debugLabel, QStringLiteral("nav_home"));
  QVERIFY(tracker.restoreFocus(QStringLiteral("home")));
  QVERIFY(home.hasActiveFocus());
  QVERIFY(tracker.isFocused(QStringLiteral("home")));
  tracker.get(QStringLiteral("a"))->setItem(&a);
  tracker.get(QStringLiteral("b"))->setItem(&b);
  b.forceActiveFocus();
  QCOMPARE(tracker.lastFocusedKey(), std::optional<QString>(QStringLiteral("b")));
  QVERIFY(!tracker.isFocused(QStringLiteral("home")));
  QCOMPARE(changes, 3);  // home in, home out, b in
  // Focus left the region; coming back returns to b.
  a.forceActiveFocus();
  outside.forceActiveFocus();
  tracker.pruneExcept({QStringLiteral("home"), QStringLiteral("a"), QStringLiteral("b")});
  QVERIFY(tracker.restoreFocus(QStringLiteral("home")));
  QVERIFY(a.hasActiveFocus());
  // Pruned away, the last key falls back.
  tracker.pruneExcept({QStringLiteral("home"), QStringLiteral("b")});
  QVERIFY(!tracker.nodeFor(QStringLiteral("a")));
  QCOMPARE(tracker.lastFocusedKey(), std::optional<QString>());
  b.forceActiveFocus();
  QVERIFY(tracker.restoreFocus(QStringLiteral("home")));
  QVERIFY(b.hasActiveFocus());  // b was focused last again
  tracker.pruneExcept({QStringLiteral("home")});
  QVERIFY(tracker.restoreFocus(QStringLiteral("home")));
  QVERIFY(home.hasActiveFocus());
}

void TestFocusRules::hubFocusMemory() {
  QCOMPARE(HubFocusMemory::getForHub(QStringLiteral("fresh"), 0), 0);
  HubFocusMemory::setForHub(QStringLiteral("continue"), 7);
  // A row never focused opens at the column last used anywhere, clamped to its length.
  QCOMPARE(HubFocusMemory::getForHub(QStringLiteral("recent"), 20), 7);
  QCOMPARE(HubFocusMemory::getForHub(QStringLiteral("recent"), 4), 3);
  QCOMPARE(HubFocusMemory::getForHub(QStringLiteral("recent"), 0), 0);
  HubFocusMemory::setForHub(QStringLiteral("recent"), 2);
  QCOMPARE(HubFocusMemory::getForHub(QStringLiteral("continue"), 20), 7);
  QCOMPARE(HubFocusMemory::getForHub(QStringLiteral("other"), 20), 2);
}

void TestFocusRules::gridFocusMemory() {
  struct Grid : GridFocusNodeMixin {};
  Grid grid;
  FocusNode* five = grid.getGridItemFocusNode(5, QStringLiteral("detail_grid_item"));
  QCOMPARE(five->debugLabel, QStringLiteral("detail_grid_item_5"));
  QCOMPARE(grid.getGridItemFocusNode(5, QStringLiteral("x")), five);
  grid.getGridItemFocusNode(9, QStringLiteral("detail_grid_item"));
  QCOMPARE(grid.gridEntryIndex(10), 0);
  grid.trackGridItemFocus(5, true);
  grid.trackGridItemFocus(6, false);
  QCOMPARE(grid.gridEntryIndex(10), 5);
  QCOMPARE(grid.gridEntryIndex(5), 0);  // out of range after a shorter load
  // A fresh load raises the generation: the remembered index no longer counts.
  ++grid.gridGeneration;
  grid.cleanupGridFocusNodes(0);
  QVERIFY(grid.gridItemFocusNodes.isEmpty());
  QCOMPARE(grid.gridEntryIndex(10), 0);
  grid.getGridItemFocusNode(1, QStringLiteral("browse_grid_item"));
  grid.getGridItemFocusNode(4, QStringLiteral("browse_grid_item"));
  grid.cleanupGridFocusNodes(3);
  QCOMPARE(grid.gridItemFocusNodes.keys(), QList<int>{1});
}

namespace {
// A grid of 100 x 60 cells with gaps of 20; row 0 has four cells, row 1 two, row 2 three
// (shifted by half a cell), row 3 one cell at the far right.
QList<QRectF> unevenGrid() {
  QList<QRectF> cells;
  auto cell = [](qreal col, int row) { return QRectF(col * 120, row * 80, 100, 60); };
  for (int c = 0; c < 4; ++c) cells << cell(c, 0);  // 0..3
  for (int c = 0; c < 2; ++c) cells << cell(c, 1);  // 4, 5
  for (int c = 0; c < 3; ++c) cells << cell(c + 0.5, 2);  // 6..8
  cells << cell(3, 3);  // 9
  return cells;
}
}  // namespace

void TestFocusRules::directionalMoves_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("to");  // -1: nowhere
  QTest::newRow("right along a row") << 0 << int(Qt::Key_Right) << 1;
  QTest::newRow("right at the row's end: nowhere") << 3 << int(Qt::Key_Right) << -1;
  QTest::newRow("left at the row's start: nowhere") << 4 << int(Qt::Key_Left) << -1;
  QTest::newRow("down to the cell below") << 1 << int(Qt::Key_Down) << 5;
  QTest::newRow("down past a short row: the overlapping cell beyond it") << 3 << int(Qt::Key_Down) << 8;
  QTest::newRow("right without any overlap: the nearest") << 5 << int(Qt::Key_Right) << 2;
  QTest::newRow("up into a shorter row") << 7 << int(Qt::Key_Up) << 5;
  QTest::newRow("down into a shifted row: overlap first") << 4 << int(Qt::Key_Down) << 6;
  QTest::newRow("down to a one-cell row") << 8 << int(Qt::Key_Down) << 9;
  QTest::newRow("up skips nothing in between") << 9 << int(Qt::Key_Up) << 8;
  QTest::newRow("up from the short row") << 5 << int(Qt::Key_Up) << 1;
  QTest::newRow("up at the top: nowhere") << 2 << int(Qt::Key_Up) << -1;
  QTest::newRow("right in the shifted row") << 6 << int(Qt::Key_Right) << 7;
}

void TestFocusRules::directionalMoves() {
  QFETCH(int, from);
  QFETCH(int, key);
  QFETCH(int, to);
  QList<QRectF> cells = unevenGrid();
  const QRectF origin = cells[from];
  cells[from] = QRectF();  // the focused item is no candidate
  const std::optional<qsizetype> found = findDirectionalTarget(origin, *traversalDirectionOf(key), cells);
  QCOMPARE(found ? int(*found) : -1, to);
}

void TestFocusRules::directionalMovesStayInTheirRegion() {
  QQuickWindow window;
  window.resize(600, 400);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto stop = [](QQuickItem* parent, qreal x, qreal y) {
    auto* item = new QQuickItem(parent);
    item->setActiveFocusOnTab(true);
    item->setPosition({x, y});
    item->setSize({100, 60});
    return item;
  };
  // Two regions side by side: a rail at the left and a page; the page is open upward.
  auto* rail = new QQuickItem(window.contentItem());
  rail->setFlag(QQuickItem::ItemIsFocusScope);
  rail->setSize({120, 400});
  QQuickItem* railTop = stop(rail, 10, 10);
  QQuickItem* railBottom = stop(rail, 10, 200);
  auto* page = new QQuickItem(window.contentItem());
  page->setFlag(QQuickItem::ItemIsFocusScope);
  page->setPosition({150, 0});
  page->setSize({450, 400});
  QQuickItem* first = stop(page, 0, 10);
  QQuickItem* second = stop(page, 200, 10);
  railTop->forceActiveFocus();
  QVERIFY(moveFocusInDirection(railTop, Qt::Key_Down));
  QVERIFY(railBottom->hasActiveFocus());
  // The rail is a closed region: right finds nothing inside it and does not cross.
  QVERIFY(!moveFocusInDirection(railBottom, Qt::Key_Right));
  QVERIFY(railBottom->hasActiveFocus());
  first->forceActiveFocus();
  QVERIFY(moveFocusInDirection(first, Qt::Key_Right));
  QVERIFY(second->hasActiveFocus());
  QVERIFY(!moveFocusInDirection(first, Qt::Key_Left));
  // A region that says so lets the search go on around it.
  page->setProperty("focusRegionOpen", true);
  second->forceActiveFocus();
  QVERIFY(!moveFocusInDirection(second, Qt::Key_Up));
  first->forceActiveFocus();
  QVERIFY(moveFocusInDirection(first, Qt::Key_Left));
  QVERIFY(railTop->hasActiveFocus());
  // Hidden and disabled items are no stops.
  railTop->setVisible(false);
  railBottom->setEnabled(false);
  first->forceActiveFocus();
  QVERIFY(!moveFocusInDirection(first, Qt::Key_Left));
}

// A group opening under its header (a clipping box 30 high over two 60-high entries, the next
// entry already below the box): down goes into what shows, passes over what the box still
// hides, and never treats a half-shown entry as reaching past the entry below the box.
void TestFocusRules::directionalMovesSeeWhatClipsShow() {
  QQuickWindow window;
  window.resize(300, 400);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto* region = new QQuickItem(window.contentItem());
  region->setFlag(QQuickItem::ItemIsFocusScope);
  region->setSize({300, 400});
  auto stop = [](QQuickItem* parent, qreal y) {
    auto* item = new QQuickItem(parent);
    item->setActiveFocusOnTab(true);
    item->setPosition({0, y});
    item->setSize({200, 60});
    return item;
  };
  QQuickItem* header = stop(region, 0);
  auto* body = new QQuickItem(region);
  body->setClip(true);
  body->setPosition({0, 64});
  body->setSize({200, 30});
  QQuickItem* shown = stop(body, 4);
  stop(body, 64);  // wholly hidden
  QQuickItem* below = stop(region, 100);
  header->forceActiveFocus();
  QVERIFY(moveFocusInDirection(header, Qt::Key_Down));
  QVERIFY(shown->hasActiveFocus());
  QVERIFY(moveFocusInDirection(shown, Qt::Key_Down));
  QVERIFY(below->hasActiveFocus());
  QVERIFY(moveFocusInDirection(below, Qt::Key_Up));
  QVERIFY(shown->hasActiveFocus());
}

void TestFocusRules::afterFrameSkipsGoneContexts() {
  QQuickWindow window;
  window.resize(100, 100);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  int ran = 0;
  auto* context = new QQuickItem(window.contentItem());
  afterNextFrame(context, [&] { ++ran; });
  auto* gone = new QQuickItem(window.contentItem());
  afterNextFrame(gone, [&] { ran += 10; });
  delete gone;
  QTRY_COMPARE(ran, 1);
  // Two back key-ups acted on in one frame schedule one reset; after it both flags are clear.
  BackKeyCoordinator::markHandled();
  BackKeyCoordinator::markHandled();
  QVERIFY(BackKeyCoordinator::handledThisFrame && BackKeyCoordinator::resetScheduled);
  QTRY_VERIFY(!BackKeyCoordinator::resetScheduled);
  QVERIFY(!BackKeyCoordinator::handledThisFrame);
  // A focus request for a view removed within the frame does nothing.
  auto* target = new QQuickItem(window.contentItem());
  auto* other = new QQuickItem(window.contentItem());
  QSignalSpy targetFocus(target, &QQuickItem::activeFocusChanged);
  auto* state = new QObject;
  FocusUtils::requestFocusAfterBuild(state, target);
  delete state;
  auto* kept = new QObject(&window);
  // A request made after it runs after it would have.
  FocusUtils::requestFocusAfterBuild(kept, other);
  QTRY_VERIFY(other->hasActiveFocus());
  QCOMPARE(targetFocus.count(), 0);
  FocusUtils::requestFocusAfterBuild(kept, target);
  QTRY_VERIFY(target->hasActiveFocus());
}

void TestFocusRules::afterFrameWaitsForAFrameOfTheItems() {
  // A turning animator makes the render thread draw frames of its own, without the items'
  // changes: work asked to follow a frame showing the items runs after the swap of a frame
  // synchronized with them as they were when it was asked for, every time.
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(200, 200);
  QQmlComponent component(view.engine());
  component.setData("import QtQuick\nItem { Rectangle { width: 40; height: 40; color: 'red'\n"
                    "RotationAnimator on rotation { from: 0; to: 360; duration: 400; loops: Animation.Infinite } } }",
                    QUrl(QStringLiteral("file:///turning.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  QVERIFY2(root, qPrintable(component.errorString()));
  view.setContent(QUrl(), &component, root);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  // The synchronizations counted, and the one of the last frame swapped.
  std::atomic<int> syncs = 0, swappedSync = 0, lastSync = 0;
  connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] { lastSync = ++syncs; }, Qt::DirectConnection);
  connect(&view, &QQuickWindow::frameSwapped, &view, [&] { swappedSync = lastSync.load(); }, Qt::DirectConnection);
  for (int i = 0; i < 20; ++i) {
    const int asked = syncs;
    bool ran = false;
    afterFrameShowingItems(root, [&] {
      QVERIFY2(swappedSync > asked, qPrintable(QStringLiteral("round %1: the frame of sync %2 was the last swapped, "
                                                              "asked after sync %3").arg(i).arg(swappedSync).arg(asked)));
      ran = true;
    });
    QTRY_VERIFY(ran);
  }
}

void TestFocusRules::physicalKeys_data() {
  QTest::addColumn<quint32>("nativeScanCode");
  QTest::addColumn<int>("key");
  QTest::addColumn<quint32>("usage");
  // XKB keycodes are the evdev codes plus 8.
  QTest::newRow("Escape") << quint32(1 + 8) << int(Qt::Key_Escape) << PhysicalKeys::escape;
  QTest::newRow("A on an AZERTY layout: the physical Q") << quint32(16 + 8) << int(Qt::Key_A)
                                                         << PhysicalKeys::letter('Q');
  QTest::newRow("keypad Enter") << quint32(96 + 8) << int(Qt::Key_Enter) << keyboardUsage(0x58);
  QTest::newRow("arrow up") << quint32(103 + 8) << int(Qt::Key_Up) << PhysicalKeys::arrowUp;
  QTest::newRow("F12") << quint32(88 + 8) << int(Qt::Key_F12) << keyboardUsage(0x45);
  QTest::newRow("no scan code: from the key") << quint32(0) << int(Qt::Key_Space) << PhysicalKeys::space;
  QTest::newRow("no scan code, digit 0") << quint32(0) << int(Qt::Key_0) << keyboardUsage(0x27);
  QTest::newRow("unknown scan code, unknown key") << quint32(250) << int(Qt::Key_Launch0) << quint32(0);
}

void TestFocusRules::physicalKeys() {
  QFETCH(quint32, nativeScanCode);
  QFETCH(int, key);
  QFETCH(quint32, usage);
  const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, nativeScanCode, 0, 0);
  QCOMPARE(HardwareKeyboard::physicalKeyOf(event), usage);
}

// A swallow armed for a select key-up that went elsewhere (or, after the menu key, never comes)
// ends at the next fresh select press: that press reaches the view. While the arming press is
// still down, its repeats and its key-up stay swallowed.
void TestFocusRules::freshSelectPressEndsAStaleSwallow() {
  QQuickWindow window;
  window.resize(100, 100);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  HardwareKeyboard::instance();
  struct SelectItem : QQuickItem {
    int selected = 0;
    FocusableKeyHandler handler;
    SelectItem() { handler.onSelect = [this] { ++selected; }; }
    void keyPressEvent(QKeyEvent* e) override {
      handler.handle(e->key(), e->isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down);
    }
    void keyReleaseEvent(QKeyEvent* e) override { handler.handle(e->key(), KeyEventKind::up); }
  } item;
  item.setParentItem(window.contentItem());
  item.forceActiveFocus();
  auto send = [&](QEvent::Type type, bool autoRepeat = false) {
    QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, 28 + 8, 0, 0, QString(), autoRepeat);
    QCoreApplication::sendEvent(&window, &event);
  };
  // Armed with no select key down (the menu key, or a key-up lost to a focus move).
  SelectKeyUpSuppressor::suppressNextKeyUp();
  send(QEvent::KeyPress);
  QVERIFY(!SelectKeyUpSuppressor::suppressing);
  QCOMPARE(item.selected, 1);
  send(QEvent::KeyRelease);
  // Armed while the press is down (a hold that opened something): the rest of it is swallowed.
  send(QEvent::KeyPress);
  QCOMPARE(item.selected, 2);
  SelectKeyUpSuppressor::suppressNextKeyUp();
  send(QEvent::KeyPress, true);
  QVERIFY(SelectKeyUpSuppressor::suppressing);
  send(QEvent::KeyRelease);
  QVERIFY(!SelectKeyUpSuppressor::suppressing);
  QCOMPARE(item.selected, 2);
}

void TestFocusRules::heldKeysAndAutoRepeat() {
  QQuickWindow window;
  window.resize(100, 100);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  QList<KeyInput> seen;
  auto connection = connect(&keyboard, &HardwareKeyboard::keyEvent, this, [&](const KeyInput& i) { seen << i; });
  auto send = [&](QEvent::Type type, bool autoRepeat) {
    QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier, 106 + 8, 0, 0, QString(), autoRepeat);
    QCoreApplication::sendEvent(&window, &event);
  };
  send(QEvent::KeyPress, false);
  // X11 sends a release before each repeated press: not a key-up.
  send(QEvent::KeyRelease, true);
  send(QEvent::KeyPress, true);
  QCOMPARE(seen.size(), 2);
  QCOMPARE(seen[0].kind, KeyEventKind::down);
  QCOMPARE(seen[1].kind, KeyEventKind::repeat);
  QCOMPARE(seen[1].physicalKey, PhysicalKeys::arrowRight);
  QVERIFY(keyboard.physicalKeysPressed().contains(PhysicalKeys::arrowRight));
  send(QEvent::KeyRelease, false);
  QCOMPARE(seen.last().kind, KeyEventKind::up);
  QVERIFY(keyboard.physicalKeysPressed().isEmpty());
  // Keys held when the window loses focus are let go of.
  send(QEvent::KeyPress, false);
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(&window, &deactivate);
  QVERIFY(keyboard.physicalKeysPressed().isEmpty());

  // Detectable auto-repeat: presses only, none marked, then one release. The views see the
  // later presses as repeats, and the one key-up.
  struct KeyItem : QQuickItem {
    QList<std::pair<bool, bool>> seen;  // released, auto-repeat
    void keyPressEvent(QKeyEvent* e) override { seen << std::pair{false, e->isAutoRepeat()}; }
    void keyReleaseEvent(QKeyEvent* e) override { seen << std::pair{true, e->isAutoRepeat()}; }
  } item;
  item.setParentItem(window.contentItem());
  item.forceActiveFocus();
  seen.clear();
  for (int i = 0; i < 4; ++i) send(QEvent::KeyPress, false);
  send(QEvent::KeyRelease, false);
  const QList<KeyEventKind> kinds{KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::repeat, KeyEventKind::repeat,
                                  KeyEventKind::up};
  QCOMPARE(seen.size(), kinds.size());
  for (qsizetype i = 0; i < kinds.size(); ++i) QCOMPARE(seen[i].kind, kinds[i]);
  const QList<std::pair<bool, bool>> viewSaw{{false, false}, {false, true}, {false, true}, {false, true}, {true, false}};
  QCOMPARE(item.seen, viewSaw);
  // A press after the release is a new press.
  send(QEvent::KeyPress, false);
  QCOMPARE(seen.last().kind, KeyEventKind::down);
  send(QEvent::KeyRelease, false);
  item.setParentItem(nullptr);
  disconnect(connection);
}

int runFocusRuleTests(int argc, char** argv) {
  TestFocusRules tests;
  return test_classes::run(tests, argc, argv);
}

#include "test_focus_rules.moc"
