// The focusable building blocks in a gallery walked by real key events: the focus look only
// after a key and gone on pointer use, directional moves and chip steering, the press-and-hold
// of a card, and a bottom sheet that closes at the back key-up and gives focus back.
#include "focus/back_key.h"
#include "focus/input_mode_tracker.h"
#include "main/main_app_state.h"
#include "manual_clock.h"
#include "signin_test_util.h"
#include "test_classes.h"

#include <QFile>
#include <QKeyEvent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

class TestFocusGallery : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void focusLookFollowsTheInput();
  void holdRunsTheLongPressOnce();
  void sheetClosesAtTheBackKeyUp();
  void scrollArrowsFollowThePointerAndTheEnds();
  void mediaCardsOpenOnTapAndMenuOnHold();
  void screenshots_data();
  void screenshots();

 private:
  std::unique_ptr<QQuickView> openGallery();
  QQuickItem* item(const char* name) { return findInWindow(view_.get(), QString::fromLatin1(name)); }
  bool focused(const char* name) {
    QQuickItem* found = item(name);
    return found && found->hasActiveFocus();
  }
  QStringList log() { return view_->rootObject()->property("log").toStringList(); }
  int counter(const char* name) { return view_->rootObject()->property(name).toInt(); }
  void repeat(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(view_.get(), &event);
  }
  InputModeTracker& tracker() { return MainAppState::instance().inputModeTracker(); }

  std::unique_ptr<QQuickView> view_;
};

std::unique_ptr<QQuickView> TestFocusGallery::openGallery() {
  QFile file(QStringLiteral(ORBEL_SOURCE_DIR "/tests/focus/FocusGallery.qml"));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto view = showView(file.readAll(), QSize(1280, 720));
  if (view) view->requestActivate();
  return view;
}

void TestFocusGallery::init() {
  view_.reset();
  BackKeyUpSuppressor::reset();
  SelectKeyUpSuppressor::suppressing = false;
  tracker().setMode(InputMode::pointer);
}

void TestFocusGallery::focusLookFollowsTheInput() {
  view_ = openGallery();
  QVERIFY(view_);
  QQuickItem* chip0 = item("chip0");
  chip0->forceActiveFocus();
  // Focus without a key: no look.
  QVERIFY(!chip0->property("keyboardFocused").toBool());
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QVERIFY(tracker().isKeyboardMode());
  QVERIFY(focused("chip1"));
  QVERIFY(item("chip1")->property("keyboardFocused").toBool());
  // The chip bar hands focus down to the grid; arrows without an action move by direction.
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("card0"));
  QQuickItem* decoration = findItem(item("card0"), QStringLiteral("focusDecoration"));
  QTRY_VERIFY(QQmlProperty::read(decoration, "border.color").value<QColor>().alpha() == 255);
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QVERIFY(focused("card1"));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("card5"));
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QVERIFY(focused("card6"));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("tile0"));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("tile1"));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QCOMPARE(log().last(), QStringLiteral("switch true"));
  QTest::keyClick(view_.get(), Qt::Key_Up);
  QVERIFY(focused("tile0"));
  QTest::keyClick(view_.get(), Qt::Key_Up);
  QVERIFY(focused("card4") || focused("card5"));
  QTest::keyClick(view_.get(), Qt::Key_Up);
  QTest::keyClick(view_.get(), Qt::Key_Up);  // a first-row card steers up to the current tab
  QVERIFY(focused("chip0"));
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QCOMPARE(view_->rootObject()->property("selectedTab").toInt(), 2);
  // Moving the pointer takes the look away; focus stays.
  QTest::mouseMove(view_.get(), QPoint(900, 600));
  QVERIFY(!tracker().isKeyboardMode());
  QVERIFY(focused("chip2"));
  QVERIFY(!item("chip2")->property("keyboardFocused").toBool());
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("card0"));
  QTest::mouseMove(view_.get(), QPoint(910, 600));
  QTRY_COMPARE(QQmlProperty::read(decoration, "border.color").value<QColor>().alpha(), 0);
  QTRY_COMPARE(item("card0")->childItems().first()->scale(), 1.0);
}

void TestFocusGallery::holdRunsTheLongPressOnce() {
  testing_support::InstalledManualClock clock;
  view_ = openGallery();
  QVERIFY(view_);
  item("card2")->forceActiveFocus();
  QTest::keyPress(view_.get(), Qt::Key_Return);
  QVERIFY(item("card2")->property("holding").toBool());
  clock.advance(std::chrono::milliseconds(499));
  QCOMPARE(counter("longPresses"), 0);
  // Repeats while held change nothing.
  repeat(Qt::Key_Return);
  repeat(Qt::Key_Return);
  clock.advance(std::chrono::milliseconds(1));
  QCOMPARE(counter("longPresses"), 1);
  QVERIFY(!item("card2")->property("holding").toBool());
  QTest::keyRelease(view_.get(), Qt::Key_Return);
  QCOMPARE(log(), QStringList{"hold 2"});
  // A tap acts at its key-up.
  QTest::keyPress(view_.get(), Qt::Key_Return);
  clock.advance(std::chrono::milliseconds(120));
  QCOMPARE(log(), QStringList{"hold 2"});
  QTest::keyRelease(view_.get(), Qt::Key_Return);
  QCOMPARE(log(), (QStringList{"hold 2", "card 2"}));
  // Moving away while held ends the hold without an action.
  QTest::keyPress(view_.get(), Qt::Key_Return);
  QTest::keyClick(view_.get(), Qt::Key_Right);
  clock.advance(std::chrono::milliseconds(600));
  QTest::keyRelease(view_.get(), Qt::Key_Return);
  QCOMPARE(counter("longPresses"), 1);
  QCOMPARE(log().size(), 2);
  view_.reset();  // its timers go before the clock
}

void TestFocusGallery::sheetClosesAtTheBackKeyUp() {
  view_ = openGallery();
  QVERIFY(view_);
  QQuickItem* opener = item("openSheet");
  opener->forceActiveFocus();
  QObject* sheet = view_->rootObject()->findChild<QObject*>(QStringLiteral("sheet"));
  QVERIFY(sheet);
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QTRY_VERIFY(sheet->property("opened").toBool());
  // Keyboard mode: the first row takes focus a frame later; arrows move inside the sheet.
  QTRY_VERIFY(focused("quality0"));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("quality1"));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QCOMPARE(sheet->property("quality").toString(), QStringLiteral("1080p"));
  // Back: nothing at the press, the sheet closes at the key-up and focus goes back.
  QTest::keyPress(view_.get(), Qt::Key_Escape);
  repeat(Qt::Key_Escape);
  QVERIFY(sheet->property("visible").toBool());
  QTest::keyRelease(view_.get(), Qt::Key_Escape);
  QTRY_VERIFY(!sheet->property("visible").toBool());
  QTRY_VERIFY(opener->hasActiveFocus());
  QCOMPARE(counter("backs"), 0);
  // That key-up was the one acted on: the next back press acts normally.
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QCOMPARE(counter("backs"), 1);

  // Closed by the pointer, in pointer mode: no focus moves in, and with no back key held
  // nothing is left to swallow: the next back press acts.
  tracker().setMode(InputMode::pointer);
  QMetaObject::invokeMethod(sheet, "open");
  QTRY_VERIFY(sheet->property("opened").toBool());
  QVERIFY(nextFrame(view_.get()));  // when keys would have moved focus in
  QVERIFY(!focused("quality0"));
  QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(640, 40));
  QTRY_VERIFY(!sheet->property("visible").toBool());
  QTRY_VERIFY(opener->hasActiveFocus());
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QCOMPARE(counter("backs"), 2);

  // A move made by keys while the sheet still fades in stands once it has opened: the first
  // focus is placed only when the user has not steered yet.
  opener->forceActiveFocus();
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QVERIFY(sheet->property("visible").toBool());
  QVERIFY(!sheet->property("opened").toBool());
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(sheet->property("opened").toBool());
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(nextFrame(view_.get()));
  QVERIFY2(focused("quality1") || focused("quality2"), "the move made during the fade was undone");
}

void TestFocusGallery::scrollArrowsFollowThePointerAndTheEnds() {
  // 10 items of 200 in a row 1000 wide: 1000 to scroll; one press moves 800.
  view_ = showView(R"(
import QtQuick
import Orbel
Item {
    property alias count: list.model
    HorizontalScrollWithArrows {
        objectName: "row"
        y: 100
        width: 1000
        height: 120
        flickable: list
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            orientation: ListView.Horizontal
            model: 10
            delegate: Rectangle { width: 200; height: 120; color: index % 2 ? "grey" : "silver" }
        }
    }
}
)",
                   QSize(1280, 720));
  QVERIFY(view_);
  QQuickItem* list = item("list");
  QQuickItem* left = item("scrollArrowLeft");
  QQuickItem* right = item("scrollArrowRight");
  QVERIFY(!left->isVisible() && !right->isVisible());
  QTest::mouseMove(view_.get(), QPoint(500, 160));
  // At the start only the right arrow shows.
  QTRY_VERIFY(right->isVisible() && right->opacity() == 1.0);
  QVERIFY(!left->isVisible());
  click(view_.get(), right);
  QTRY_COMPARE(list->property("contentX").toReal(), 800.0);
  QTRY_VERIFY(left->isVisible());
  // Near the end a press stops exactly at the end; then only the left arrow shows.
  click(view_.get(), right);
  QTRY_COMPARE(list->property("contentX").toReal(), 1000.0);
  QTRY_VERIFY(!right->isVisible());
  QVERIFY(left->isVisible());
  // Leaving the row hides the arrows; a row whose content fits shows none.
  QTest::mouseMove(view_.get(), QPoint(500, 600));
  QTRY_VERIFY(!left->isVisible());
  view_->rootObject()->setProperty("count", 3);
  QTest::mouseMove(view_.get(), QPoint(500, 160));
  // Two frames: a fade-in would have begun.
  QVERIFY(nextFrame(view_.get()) && nextFrame(view_.get()));
  QVERIFY(!left->isVisible() && !right->isVisible());
}

// Media cards in a scrolling grid: select opens at the key-up, a hold shows the filling ring
// and opens the menu at 500 ms (nothing at the key-up), the menu key opens it at once; up,
// left and right go to the caller, down to the grid's own traversal; a card focused near the
// bottom edge is scrolled into the middle band.
void TestFocusGallery::mediaCardsOpenOnTapAndMenuOnHold() {
  testing_support::InstalledManualClock clock;
  view_ = showView(R"(
import QtQuick
import Orbel
FocusScope {
    property var log: []
    function note(text) { log = log.concat([text]) }
    Keys.onPressed: (event) => FocusUtils.moveFocus(event)
    Flickable {
        objectName: "cardScroller"
        anchors.fill: parent
        contentHeight: grid.height + 400
        Grid {
            id: grid
            x: 40; y: 40
            columns: 4
            spacing: 24
            Repeater {
                model: 12
                delegate: FocusableMediaCard {
                    required property int index
                    objectName: "media" + index
                    width: 160
                    height: 280
                    forceGridMode: true
                    card: ({ title: "Film " + (index + 1), detailLine: String(1990 + index),
                             semanticLabel: "Film " + (index + 1), fallbackIcon: 0xE404 })
                    onActivated: note("open " + index)
                    onContextMenuRequested: note("menu " + index)
                    onNavigateUp: index < 4 ? function() { note("up " + index) } : null
                    onNavigateLeft: index % 4 === 0 ? function() { note("left " + index) } : null
                }
            }
        }
    }
}
)",
                   QSize(1280, 720));
  QVERIFY(view_);
  view_->requestActivate();
  QStringList expected;
  item("media1")->forceActiveFocus();

  QTest::keyPress(view_.get(), Qt::Key_Return);
  QCOMPARE(log(), expected);
  QTest::keyRelease(view_.get(), Qt::Key_Return);
  QCOMPARE(log(), expected << "open 1");

  // The indicator is made at the first hold, and shown only while one lasts.
  QQuickItem* indicator = findItem(item("media1"), QStringLiteral("holdIndicator"));
  QVERIFY(!indicator || !indicator->isVisible());
  QTest::keyPress(view_.get(), Qt::Key_Return);
  indicator = findItem(item("media1"), QStringLiteral("holdIndicator"));
  QVERIFY(indicator && indicator->isVisible());
  QTRY_VERIFY(indicator->property("progress").toReal() > 0.4);  // the ring fills while held
  QVERIFY(!saveArtifact(view_.get(), QStringLiteral("media-card-hold")).isEmpty());
  clock.advance(std::chrono::milliseconds(499));
  QCOMPARE(log(), expected);
  clock.advance(std::chrono::milliseconds(1));
  QCOMPARE(log(), expected << "menu 1");
  QVERIFY(!indicator->isVisible());
  QTest::keyRelease(view_.get(), Qt::Key_Return);
  QCOMPARE(log(), expected);
  // A new hold starts the ring empty.
  QTest::keyPress(view_.get(), Qt::Key_Return);
  QCOMPARE(indicator->property("progress").toReal(), 0.0);
  QTest::keyRelease(view_.get(), Qt::Key_Return);
  QCOMPARE(log(), expected << "open 1");

  QTest::keyClick(view_.get(), Qt::Key_Menu);
  QCOMPARE(log(), expected << "menu 1");

  QTest::keyClick(view_.get(), Qt::Key_Up);
  QCOMPARE(log(), expected << "up 1");
  QTest::keyClick(view_.get(), Qt::Key_Left);  // no action there: the neighbour takes focus
  QVERIFY(focused("media0"));
  QTest::keyClick(view_.get(), Qt::Key_Left);
  QCOMPARE(log(), expected << "left 0");
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QVERIFY(focused("media1"));

  // Down goes on to the traversal, row by row; the last row is brought up from the edge.
  QQuickItem* scroller = item("cardScroller");
  QCOMPARE(scroller->property("contentY").toReal(), 0.0);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("media5"));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focused("media9"));
  QCOMPARE(log(), expected);
  QQuickItem* last = item("media9");
  const auto inView = [&] {
    const qreal top = last->mapToItem(scroller, QPointF(0, 0)).y();
    return top >= 0 && top + last->height() <= scroller->height();
  };
  QTRY_VERIFY(inView());
  QVERIFY(scroller->property("contentY").toReal() > 0);
  view_.reset();  // its timers go before the clock
}

void TestFocusGallery::screenshots_data() {
  QTest::addColumn<QString>("mode");
  QTest::newRow("light") << "light";
  QTest::newRow("dark") << "dark";
}

void TestFocusGallery::screenshots() {
  QFETCH(QString, mode);
  view_ = openGallery();
  QVERIFY(view_);
  setThemeMode(view_.get(), mode);
  item("card0")->forceActiveFocus();
  QTest::keyClick(view_.get(), Qt::Key_Right);
  QVERIFY(focused("card1"));
  QVERIFY(settledPicture(view_.get()));  // the focus animation
  QVERIFY(!saveArtifact(view_.get(), QStringLiteral("focus-gallery-") + mode).isEmpty());
  item("openSheet")->forceActiveFocus();
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QTRY_VERIFY(focused("quality0"));
  QVERIFY(settledPicture(view_.get()));
  QVERIFY(!saveArtifact(view_.get(), QStringLiteral("focus-gallery-sheet-") + mode).isEmpty());
  setThemeMode(view_.get(), QStringLiteral("light"));
}

int runFocusGalleryTests(int argc, char** argv) {
  TestFocusGallery tests;
  return test_classes::run(tests, argc, argv);
}

#include "test_focus_gallery.moc"
