// The libraries screen's sheets and app bar in a real window against the two fake servers: a
// server action run from the management sheet (by keys and by pointer) reaches the server once
// and its notices show over the open sheet; the moving row, the app-bar buttons' focus and the
// sheets' heights as they are dragged; the filter sheet by keys after a yes/no filter.
#include "focus/back_key.h"
#include "focus/input_mode_tracker.h"
#include "library_views_fixture.h"
#include "screens/libraries/libraries_screen.h"
#include "screens/libraries/tabs/library_browse_tab.h"
#include "signin_test_util.h"
#include "test_classes.h"

#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTimer>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

namespace {

// How far apart two colours are, channel by channel.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

}  // namespace

class TestLibrarySheetsViews : public QObject, private LibraryViewsFixture {
  Q_OBJECT
 public:
  TestLibrarySheetsViews() : LibraryViewsFixture(QStringLiteral("/library_sheets_under_test")) {}

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void serverActionReachesTheServerOnce_data();
  void serverActionReachesTheServerOnce();
  void movingRowIsLit_data();
  void movingRowIsLit();
  void appBarFocusShows_data();
  void appBarFocusShows();
  void sheetsAreDraggedBetweenTheirSizes_data();
  void sheetsAreDraggedBetweenTheirSizes();
  void filterSheetByKeysAfterAYesNoFilter();

 private:
  // The screen on the second server's movies.
  LibrariesScreenState* open() {
    LibrariesScreenState* state = openScreen();
    return state && selectLibrary(state, servers_->movieLibrary()) ? state : nullptr;
  }
  QObject* sheet(const char* name) { return view_->rootObject()->findChild<QObject*>(QLatin1String(name)); }
};

void TestLibrarySheetsViews::initTestCase() { registerRoutes(); }

void TestLibrarySheetsViews::init() { setUp(); }

void TestLibrarySheetsViews::cleanup() { tearDown(); }

void TestLibrarySheetsViews::serverActionReachesTheServerOnce_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<bool>("byPointer");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("forced");
  QTest::addColumn<QString>("success");
  const QString movies = QStringLiteral("/library/sections/2/");
  QTest::newRow("scan by keys") << "scan" << false << QByteArray("GET") << movies + "refresh" << false
                                << "Library scan started for";
  QTest::newRow("analyze by keys") << "analyze" << false << QByteArray("PUT") << movies + "analyze" << false
                                   << "Analysis started for";
  QTest::newRow("refresh by keys") << "refresh" << false << QByteArray("GET") << movies + "refresh" << true
                                   << "Metadata refresh started for";
  QTest::newRow("empty trash by keys") << "empty_trash" << false << QByteArray("PUT") << movies + "emptyTrash"
                                       << false << "Trash emptied for";
  QTest::newRow("empty trash by pointer") << "empty_trash" << true << QByteArray("PUT") << movies + "emptyTrash"
                                          << false << "Trash emptied for";
  QTest::newRow("scan by pointer") << "scan" << true << QByteArray("GET") << movies + "refresh" << false
                                   << "Library scan started for";
}

// The movie library's options from the management sheet, an action chosen and confirmed: one
// request of the action's method reaches the server, and its notices show over the sheet,
// which stays open.
void TestLibrarySheetsViews::serverActionReachesTheServerOnce() {
  QFETCH(QString, id);
  QFETCH(bool, byPointer);
  QFETCH(QByteArray, method);
  QFETCH(QString, path);
  QFETCH(bool, forced);
  QFETCH(QString, success);
  view_->resize(1280, 720);
  if (byPointer) input().setMode(InputMode::pointer);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  const QString movieKey = servers_->movieLibrary().globalKey();
  const QStringList order = [&] {
    QStringList keys;
    for (const QVariant& row : state->managementLibraries()) keys << row.toMap().value("key").toString();
    return keys;
  }();
  QVERIFY(order.contains(movieKey));

  QQuickItem* manage = find(QStringLiteral("manageLibrariesButton"));
  if (byPointer) {
    clickOn(manage);
  } else {
    manage->forceActiveFocus();
    key(Qt::Key_Return);
  }
  QTRY_VERIFY(sheet("libraryManagementSheet") && sheet("libraryManagementSheet")->property("opened").toBool());
  if (byPointer) {
    QQuickItem* options = nullptr;
    QTRY_VERIFY((options = find(QStringLiteral("options_") + movieKey)) && options->isVisible());
    clickOn(options);
  } else {
    QTRY_VERIFY(focused(QStringLiteral("managementKeys")));
    for (int i = 0; i < order.indexOf(movieKey); ++i) key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
  }
  QTRY_VERIFY(sheet("libraryOptionsSheet") && sheet("libraryOptionsSheet")->property("opened").toBool());
  QQuickItem* action = nullptr;
  QTRY_VERIFY((action = find(QStringLiteral("libraryAction_") + id)) && action->isVisible());
  if (byPointer) {
    clickOn(action);
  } else {
    QTRY_VERIFY(focused(QStringLiteral("libraryAction_scan")));
    while (!focused(QStringLiteral("libraryAction_") + id)) {
      const QQuickItem* before = view_->activeFocusItem();
      key(Qt::Key_Down);
      QTRY_VERIFY(view_->activeFocusItem() != before);
    }
    key(Qt::Key_Return);
  }
  QTRY_VERIFY(sheet("libraryActionConfirm") && sheet("libraryActionConfirm")->property("opened").toBool());
  if (byPointer) {
    clickOn(find(QStringLiteral("confirmAccept")));
  } else {
    QTRY_VERIFY(focused(QStringLiteral("confirmAccept")));
    key(Qt::Key_Return);
  }

  // The success notice, over the sheet that is still open: its own colour shows at its edge.
  auto* host = qobject_cast<QQuickItem*>(find(QStringLiteral("noticeHost")));
  QVERIFY(host);
  QTRY_VERIFY(host->property("message").toString().startsWith(success));
  // Held on screen while the test looks (it goes by itself after 3 s, which a slow run can miss).
  auto* noticeTimer = host->findChild<QTimer*>(QStringLiteral("noticeTimer"));
  QVERIFY(noticeTimer && noticeTimer->isActive());
  noticeTimer->stop();
  QVERIFY(sheet("libraryManagementSheet")->property("opened").toBool());
  QQuickItem* bar = find(QStringLiteral("snackBar"));
  QVERIFY(bar);
  QTRY_COMPARE(bar->opacity(), 1.0);
  QTRY_VERIFY([&] {
    const QImage image = view_->grabWindow();
    const QPointF at = bar->mapToScene(QPointF(4, bar->height() / 2)) * view_->devicePixelRatio();
    return distance(image.pixel(at.toPoint()), bar->property("color").value<QColor>().rgb()) < 24;
  }());
  QMetaObject::invokeMethod(host, "dismiss");

  // Exactly one request: whatever the program sent has arrived once both servers answered.
  QVERIFY(LibraryServers::flush());
  int matching = 0;
  for (const auto& request : servers_->requestsTo(path))
    if (request.method == method && request.query().hasQueryItem(QStringLiteral("force")) == forced) ++matching;
  QCOMPARE(matching, 1);
}

void TestLibrarySheetsViews::movingRowIsLit_data() {
  QTest::addColumn<QString>("theme");
  QTest::newRow("light") << "light";
  QTest::newRow("dark") << "dark";
}

// Select on a row's handle starts moving it: the row takes a fill that shows on the sheet, unlike
// a row at rest.
void TestLibrarySheetsViews::movingRowIsLit() {
  QFETCH(QString, theme);
  setThemeMode(view_.get(), theme);
  const auto lightAgain = qScopeGuard([&] { setThemeMode(view_.get(), QStringLiteral("light")); });
  LibrariesScreenState* state = open();
  QVERIFY(state);
  find(QStringLiteral("manageLibrariesButton"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("managementKeys")));
  const QStringList keys = [&] {
    QStringList k;
    for (const QVariant& row : state->managementLibraries()) k << row.toMap().value("key").toString();
    return k;
  }();
  QVERIFY(keys.size() >= 2);
  const auto shade = [&](const QString& key) {
    QQuickItem* row = find(QStringLiteral("managementRow_") + key);
    if (!row) return QRgb(0);
    const QPointF at = row->mapToScene(QPointF(row->width() - 2, 3)) * view_->devicePixelRatio();
    return view_->grabWindow().pixel(at.toPoint());
  };
  QTRY_VERIFY(find(QStringLiteral("managementRow_") + keys[1]));
  QTRY_VERIFY(settledPicture(view_.get()));
  const QRgb rest = shade(keys[1]);
  const QRgb focusedRow = shade(keys[0]);
  key(Qt::Key_Return);  // the first row moves
  QTRY_VERIFY(distance(shade(keys[0]), rest) >= 24 && distance(shade(keys[0]), focusedRow) >= 24);
  key(Qt::Key_Escape);  // the move is undone, the sheet stays, the row only focused again
  QTRY_VERIFY(distance(shade(keys[0]), focusedRow) < 8);
  QVERIFY(sheet("libraryManagementSheet")->property("opened").toBool());
}

void TestLibrarySheetsViews::appBarFocusShows_data() {
  QTest::addColumn<QString>("theme");
  QTest::newRow("light") << "light";
  QTest::newRow("dark") << "dark";
}

// The manage and refresh buttons with the keyboard focus look plainly unlike themselves without
// it, in both themes (on the light bar a pale fill alone would not show).
void TestLibrarySheetsViews::appBarFocusShows() {
  QFETCH(QString, theme);
  setThemeMode(view_.get(), theme);
  const auto lightAgain = qScopeGuard([&] { setThemeMode(view_.get(), QStringLiteral("light")); });
  LibrariesScreenState* state = open();
  QVERIFY(state);
  for (const QString& name : {QStringLiteral("manageLibrariesButton"), QStringLiteral("refreshLibrariesButton")}) {
    QQuickItem* button = find(name);
    QVERIFY(button);
    // The ring's band: a pixel just inside the button's edge, left of its glyph.
    const auto edge = [&] {
      const QPointF at = button->mapToScene(QPointF(2, button->height() / 2)) * view_->devicePixelRatio();
      return view_->grabWindow().pixel(at.toPoint());
    };
    find(QStringLiteral("tabChip_0"))->forceActiveFocus();
    QTRY_VERIFY(!button->hasActiveFocus());
    QTRY_VERIFY(settledPicture(view_.get()));
    const QRgb plain = edge();
    button->forceActiveFocus();
    QTRY_VERIFY2(distance(edge(), plain) >= 90, qPrintable(name));
  }
}

void TestLibrarySheetsViews::sheetsAreDraggedBetweenTheirSizes_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("opening");
  QTest::addColumn<double>("smallest");
  QTest::addColumn<double>("largest");
  QTest::newRow("filters") << "filtersChip" << "filtersSheet" << 0.7 << 0.5 << 0.95;
  QTest::newRow("sort") << "sortChip" << "sortSheet" << 0.6 << 0.4 << 0.9;
  QTest::newRow("manage") << "manageLibrariesButton" << "libraryManagementSheet" << 0.7 << 0.5 << 0.95;
}

// Each sheet opens at its share of the window; dragged by its top it follows the pointer up to
// its largest and down to its smallest size, and a drag well below that dismisses it. Each
// opening starts again from the opening size.
void TestLibrarySheetsViews::sheetsAreDraggedBetweenTheirSizes() {
  QFETCH(QString, control);
  QFETCH(QString, name);
  QFETCH(double, opening);
  QFETCH(double, smallest);
  QFETCH(double, largest);
  view_->resize(1280, 720);
  input().setMode(InputMode::pointer);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->tabs()->setCurrentIndex(1);
  QQuickItem* opener = nullptr;
  QTRY_VERIFY((opener = find(control)) && opener->isVisible());
  auto* browse = qobject_cast<LibraryBrowseTabState*>(
      find(QStringLiteral("libraryBrowseTab"))->property("controller").value<QObject*>());
  QVERIFY(browse);
  QTRY_VERIFY(!browse->isLoading() && browse->itemCount() > 0);
  // The bar places a chip that has just appeared at its next layout: clicked before, the click
  // lands where another chip is.
  settleFrames();
  const qreal height = view_->height();
  auto* popup = sheet(name.toLatin1().constData());
  const auto shown = [&] { return popup ? popup->property("height").toReal() / height : 0; };
  // A drag from the sheet's top edge (its grab bar, clear of the header's buttons) by dy.
  const auto drag = [&](int dy) {
    QQuickItem* grab = nullptr;
    for (QQuickItem* item : view_->contentItem()->findChildren<QQuickItem*>(QStringLiteral("sheetGrabBar")))
      if (item->isVisible()) grab = item;
    QVERIFY(grab);
    QPoint at = grab->mapToScene(QPointF(grab->width() / 2 + 40, grab->height() / 2)).toPoint();
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, at);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(view_.get(), at + QPoint(0, dy * i / steps));
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, at + QPoint(0, dy));
  };
  for (int round = 0; round < 2; ++round) {
    clickOn(opener);
    QTRY_VERIFY(popup = sheet(name.toLatin1().constData()));
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(shown(), opening);
    drag(-72);  // up by a tenth of the window
    QTRY_VERIFY2(qAbs(shown() - (opening + 0.1)) < 0.01, qPrintable(QString::number(shown())));
    drag(-400);
    QTRY_COMPARE(shown(), largest);
    drag(int((largest - smallest) * height) + 20);
    QTRY_COMPARE(shown(), smallest);
    QVERIFY(popup->property("opened").toBool());
    if (round == 0) {
      drag(int(0.2 * height));  // well below the smallest: dismissed
      QTRY_VERIFY(!popup->property("visible").toBool());
    } else {
      key(Qt::Key_Escape);
      QTRY_VERIFY(!popup->property("visible").toBool());
    }
  }
}

// A yes/no filter switched by keys closes the sheet; opened again, the focus is on the first
// row and Down goes to the next row only. Up from the first row reaches "Clear All" and Right
// the close button; the value page and back to the list log no binding errors.
void TestLibrarySheetsViews::filterSheetByKeysAfterAYesNoFilter() {
  QTest::failOnWarning(QRegularExpression(QStringLiteral("FiltersBottomSheet\\.qml")));
  view_->resize(1280, 720);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->tabs()->setCurrentIndex(1);
  auto* browse = qobject_cast<LibraryBrowseTabState*>(
      find(QStringLiteral("libraryBrowseTab"))->property("controller").value<QObject*>());
  QVERIFY(browse);
  QTRY_VERIFY(!browse->isLoading() && browse->itemCount() > 0);
  QQuickItem* chip = nullptr;
  QTRY_VERIFY((chip = find(QStringLiteral("filtersChip"))) && chip->isVisible());
  chip->forceActiveFocus();
  key(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("filterSwitch_0")));
  key(Qt::Key_Return);  // "Unwatched" on: applied, the sheet closes
  QTRY_COMPARE(browse->selectedFiltersForView().value(QStringLiteral("unwatched")).toString(), QStringLiteral("1"));
  QTRY_VERIFY(!sheet("filtersSheet")->property("visible").toBool());
  QTRY_VERIFY(focused(QStringLiteral("filtersChip")));

  // Once the sheet has opened (its first focus comes then), Down goes to the next row only.
  key(Qt::Key_Return);
  QTRY_VERIFY(sheet("filtersSheet")->property("opened").toBool());
  QTRY_VERIFY(focused(QStringLiteral("filterSwitch_0")));
  settleFrames();
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("filterRow_1")));
  settleFrames();
  QVERIFY2(focused(QStringLiteral("filterRow_1")), qPrintable(focusChain()));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("filterRow_2")));
  key(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("filterRow_1")));
  key(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("filterSwitch_0")));
  // Above the list: the header's action and its close button.
  key(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("filtersClearAll")) || focused(QStringLiteral("sheetCloseButton")));
  if (focused(QStringLiteral("filtersClearAll"))) {
    key(Qt::Key_Right);
    QTRY_VERIFY(focused(QStringLiteral("sheetCloseButton")));
  }
  key(Qt::Key_Left);
  QTRY_VERIFY(focused(QStringLiteral("filtersClearAll")));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("filterSwitch_0")));
  // The genre values and back to the list, then Clear All by keys: one empty map, applied.
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("filterRow_1")));
  key(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("filterValue_-1")));
  QTRY_VERIFY(find(QStringLiteral("filterValue_1")));
  key(Qt::Key_Up);  // the header: its back button, or its close button right of it
  QTRY_VERIFY(focused(QStringLiteral("sheetBackButton")) || focused(QStringLiteral("sheetCloseButton")));
  if (focused(QStringLiteral("sheetCloseButton"))) key(Qt::Key_Left);
  QTRY_VERIFY(focused(QStringLiteral("sheetBackButton")));
  key(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("filterSwitch_0")));
  const qsizetype pages = servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size();
  key(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("filtersClearAll")));
  key(Qt::Key_Return);
  QTRY_VERIFY(browse->selectedFiltersForView().isEmpty());
  QTRY_VERIFY(!sheet("filtersSheet")->property("visible").toBool());
  QVERIFY(LibraryServers::flush());
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size(), pages + 1);
}

int runLibrarySheetsViewTests(int argc, char** argv) {
  TestLibrarySheetsViews test;
  return test_classes::run(test, argc, argv);
}

#include "test_library_sheets_views.moc"
