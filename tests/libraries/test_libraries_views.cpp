// The libraries screen in a real window against the two fake servers: each tab, the filter,
// sort and management sheets and the folder tree, in light and dark at two sizes.
#include "focus/back_key.h"
#include "focus/input_mode_tracker.h"
#include "library_fixture.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "providers/hidden_libraries_provider.h"
#include "screens/libraries/libraries_screen.h"
#include "screens/libraries/tabs/library_browse_tab.h"
#include "services/gamepad_service.h"
#include "signin_test_util.h"
#include "utils/image_provider.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

InputModeTracker& input() { return MainAppState::instance().inputModeTracker(); }
const QString kRoute = QStringLiteral("/libraries_under_test");

}  // namespace

class TestLibrariesViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void screenshots_data();
  void screenshots();
  void browseByKeysOrGamepad_data();
  void browseByKeysOrGamepad();

 private:
  LibrariesScreenState* open();
  QQuickItem* find(const QString& name) { return findInWindow(view_.get(), name); }
  // Whether the named item holds the focus (itself or inside it): a walk up from the focused
  // item, which stays cheap while the grid holds hundreds of cards.
  bool focused(const QString& name) {
    for (QQuickItem* item = view_->activeFocusItem(); item; item = item->parentItem())
      if (item->objectName() == name) return true;
    return false;
  }
  // A press and release as the window gets them (gamepad buttons too, which QTest cannot send).
  void key(int key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier);
      QCoreApplication::sendEvent(view_.get(), &event);
    }
  }
  // A key as the walk's input gives it: the key itself, or the gamepad button that stands for it,
  // turned into its key by the gamepad service.
  void send(int k) {
    if (!pad_) {
      key(k);
      return;
    }
    static const QHash<int, GamepadButton> buttons{
        {Qt::Key_Up, GamepadButton::dpadUp},         {Qt::Key_Down, GamepadButton::dpadDown},
        {Qt::Key_Left, GamepadButton::dpadLeft},     {Qt::Key_Right, GamepadButton::dpadRight},
        {Qt::Key_Return, GamepadButton::a},          {Qt::Key_Escape, GamepadButton::b},
        {LogicalKeys::gameButtonA, GamepadButton::a}, {LogicalKeys::gameButtonB, GamepadButton::b}};
    QVERIFY(buttons.contains(k));
    pad_->handleButton(buttons.value(k), true);
    pad_->handleButton(buttons.value(k), false);
  }
  void settleFrames() {
    QSignalSpy frames(view_.get(), &QQuickWindow::frameSwapped);
    view_->update();
    QTRY_VERIFY(frames.size() >= 2 || (view_->update(), false));
    QCoreApplication::sendPostedEvents();
  }
  std::unique_ptr<LibraryServers> servers_;
  std::unique_ptr<QQuickView> view_;
  std::unique_ptr<GamepadService> pad_;  // the gamepad walk's
};

void TestLibrariesViews::initTestCase() {
  AppNavigator& nav = AppNavigator::instance();
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  nav.registerRoute(kRoute, QStringLiteral("LibrariesScreen"));
}

void TestLibrariesViews::init() {
  servers_ = std::make_unique<LibraryServers>();
  QVERIFY(servers_->connect());
  view_ = showView(kShellQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  input().setMode(InputMode::keyboard);
}

void TestLibrariesViews::cleanup() {
  pad_.reset();
  AppNavigator::instance().resetTo();
  view_.reset();
  LibraryServers::disconnect();
  servers_.reset();
  input().setMode(InputMode::pointer);
}

LibrariesScreenState* TestLibrariesViews::open() {
  AppNavigator::instance().pushNamed(kRoute, {});
  QQuickItem* page = nullptr;
  if (!QTest::qWaitFor([&] { return (page = find(QStringLiteral("librariesScreen"))) != nullptr; })) return nullptr;
  auto* state = qobject_cast<LibrariesScreenState*>(page->property("controller").value<QObject*>());
  if (!state || !QTest::qWaitFor([&] { return !state->selectedLibraryGlobalKey().isEmpty(); })) return nullptr;
  return state;
}

void TestLibrariesViews::screenshots_data() {
  addThemeAndSizeRows();
}

void TestLibrariesViews::screenshots() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  view_->resize(size);
  setThemeMode(view_.get(), theme);
  const QString suffix = theme + QLatin1Char('_') + QString::number(size.width());
  // Long German titles.
  QStringList titles;
  for (int i = 0; i < 120; ++i)
    titles.append(QStringLiteral("%1 Donaudampfschifffahrtsgesellschaftskapitänswitwe Folge %2").arg(QChar('A' + i * 26 / 120)).arg(i));
  servers_->setMovieTitles(titles);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  const QStringList tabs{"recommended", "browse", "collections", "playlists"};
  for (int i = 0; i < 4; ++i) {
    state->tabs()->setCurrentIndex(i);
    QTest::qWait(600);
    saveArtifact(view_.get(), QStringLiteral("tab_%1_").arg(tabs[i]) + suffix);
  }
  state->tabs()->setCurrentIndex(1);
  QTest::qWait(300);
  find(QStringLiteral("filtersChip"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTest::qWait(500);
  saveArtifact(view_.get(), QStringLiteral("sheet_filters_") + suffix);
  key(Qt::Key_Escape);
  QTest::qWait(300);
  find(QStringLiteral("sortChip"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTest::qWait(500);
  saveArtifact(view_.get(), QStringLiteral("sheet_sort_") + suffix);
  key(Qt::Key_Escape);
  QTest::qWait(300);
  find(QStringLiteral("manageLibrariesButton"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTest::qWait(500);
  saveArtifact(view_.get(), QStringLiteral("sheet_manage_") + suffix);
  key(Qt::Key_Escape);
  QTest::qWait(300);
  // The folder tree of the show library, one folder open.
  state->loadLibraryByKey(servers_->showLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->showLibrary().globalKey());
  state->tabs()->setCurrentIndex(1);
  QQuickItem* browse = nullptr;
  QTRY_VERIFY((browse = find(QStringLiteral("libraryBrowseTab"))) && browse->isVisible());
  auto* ctl = qobject_cast<LibraryBrowseTabState*>(browse->property("controller").value<QObject*>());
  QVERIFY(ctl);
  QTRY_VERIFY(!ctl->isLoading());
  ctl->applyGrouping(QStringLiteral("folders"));
  QTRY_VERIFY(find(QStringLiteral("folderRow_0")));
  find(QStringLiteral("folderList"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTRY_VERIFY(find(QStringLiteral("folderRow_0-0")));
  QTest::qWait(300);
  saveArtifact(view_.get(), QStringLiteral("folders_") + suffix);
  ctl->applyGrouping(QStringLiteral("shows"));
  setThemeMode(view_.get(), QStringLiteral("light"));
}

void TestLibrariesViews::browseByKeysOrGamepad_data() {
  QTest::addColumn<bool>("gamepad");
  QTest::newRow("keys") << false;
  QTest::newRow("gamepad") << true;
}

// Keys only (or a gamepad's d-pad, A and B), from the tab bar: Browse, its chips, a filter and a
// sort from their sheets, the grid, a jump from the alphabet bar, back to the tab bar,
// Collections, Playlists and the management sheet, where a library is hidden. The gamepad's
// shoulders step the tabs.
void TestLibrariesViews::browseByKeysOrGamepad() {
  QFETCH(bool, gamepad);
  view_->resize(1280, 720);

  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  state->tabs()->setCurrentIndex(0);
  settleFrames();
  if (gamepad) {
    pad_ = std::make_unique<GamepadService>();
    pad_->now = [] { return qint64(0); };
    // The keys the pad's buttons make, to this window as it gets them.
    pad_->deliverKey = [this](int k, QEvent::Type type) {
      QKeyEvent event(type, k, Qt::NoModifier);
      QCoreApplication::sendEvent(view_.get(), &event);
    };
  }
  find(QStringLiteral("tabChip_0"))->forceActiveFocus();
  QTRY_VERIFY(focused(QStringLiteral("tabChip_0")));

  // Right along the chips shows Browse at once; Down lands on its first chip.
  send(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_1")));
  QCOMPARE(state->tabs()->currentIndex(), 1);
  QQuickItem* browse = find(QStringLiteral("libraryBrowseTab"));
  QVERIFY(browse);
  auto* ctl = qobject_cast<LibraryBrowseTabState*>(browse->property("controller").value<QObject*>());
  QVERIFY(ctl);
  QTRY_VERIFY(!ctl->isLoading() && ctl->itemCount() > 0);
  QTRY_VERIFY(find(QStringLiteral("filtersChip"))->isVisible());
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("groupingChip")));

  // The filters sheet: the genre row, its values, the first genre; the next page asks for it.
  send(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("filtersChip")));
  send(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("filterSwitch_0")));
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("filterRow_1")));
  send(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("filterValue_-1")));
  QTRY_VERIFY(find(QStringLiteral("filterValue_0")) && find(QStringLiteral("filterValue_0"))->isVisible());
  const qsizetype pagesBefore = servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size();
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("filterValue_0")));
  send(Qt::Key_Return);
  QTRY_VERIFY(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).size() > pagesBefore);
  QCOMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).last().query().queryItemValue("genre"),
           QStringLiteral("31"));
  // The choice closes the sheet; the focus stays on the chip while the new items arrive.
  QTRY_VERIFY(!find(QStringLiteral("filtersSheet")) || !find(QStringLiteral("filtersSheet"))->isVisible());
  QTRY_VERIFY(!ctl->isLoading() && ctl->itemCount() > 0);
  settleFrames();
  QVERIFY(focused(QStringLiteral("filtersChip")));

  // The sort sheet (its choice applies as it closes): Date Added, then Title again (the
  // alphabet bar needs a title sort). The sheet opens on the chosen row.
  send(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("sortChip")));
  send(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("sortRow_titleSort")));
  QTRY_VERIFY(find(QStringLiteral("sortRow_addedAt")));
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("sortRow_addedAt")));
  send(Qt::Key_Return);
  send(Qt::Key_Escape);
  QTRY_COMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).last().query().queryItemValue("sort", QUrl::FullyDecoded),
               QStringLiteral("addedAt:desc"));
  QTRY_VERIFY(focused(QStringLiteral("sortChip")));
  send(Qt::Key(LogicalKeys::gameButtonA));
  QTRY_VERIFY(focused(QStringLiteral("sortRow_addedAt")));
  send(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("sortRow_titleSort")));
  send(Qt::Key_Return);
  send(Qt::Key(LogicalKeys::gameButtonB));
  QTRY_COMPARE(servers_->requestsTo(QStringLiteral("/library/sections/2/all")).last().query().queryItemValue("sort", QUrl::FullyDecoded),
               QStringLiteral("titleSort"));
  QTRY_VERIFY(focused(QStringLiteral("sortChip")));
  QTRY_VERIFY(!ctl->isLoading() && ctl->itemCount() > 0);

  // Down into the grid; right to the alphabet bar; down to "M", select: the first M item.
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("browseCard_0")));
  QQuickItem* bar = find(QStringLiteral("alphaJumpBar"));
  QTRY_VERIFY(bar->isVisible());
  // Each move lands before the next is sent (a gamepad's after the next frame).
  for (int i = 0; i < 12 && !bar->hasActiveFocus(); ++i) {
    const QQuickItem* before = view_->activeFocusItem();
    send(Qt::Key_Right);
    QTRY_VERIFY(view_->activeFocusItem() != before);
  }
  QTRY_VERIFY(bar->hasActiveFocus());
  for (int i = 0; i < 26 && bar->property("focusedLetter").toInt() < 13; ++i) {  // "#", A…M
    const int letter = bar->property("focusedLetter").toInt();
    send(Qt::Key_Down);
    QTRY_COMPARE(bar->property("focusedLetter").toInt(), letter + 1);
  }
  send(Qt::Key_Return);
  const QStringList titles = servers_->movieTitles();
  const auto firstM = std::find_if(titles.begin(), titles.end(), [](const QString& t) { return t.startsWith('M'); });
  const QString cardM = QStringLiteral("browseCard_%1").arg(firstM - titles.begin());
  QTRY_VERIFY(focused(cardM));

  // Back goes to the tab bar. Down into the grid, right to the alphabet bar: back from there
  // goes to the tab bar too, and no further (its release must not act again there: Right then
  // steps the tabs, and the rail is not asked for). Right to Collections, Down into it, back, Right to Playlists.
  send(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_1")));
  send(Qt::Key_Down);  // the chips
  QTRY_VERIFY(focused(QStringLiteral("groupingChip")) || focused(QStringLiteral("sortChip")));
  send(Qt::Key_Down);
  QTRY_VERIFY(view_->activeFocusItem()->objectName().startsWith(QStringLiteral("browseCard_")));
  for (int i = 0; i < 12 && !bar->hasActiveFocus(); ++i) {
    const QQuickItem* before = view_->activeFocusItem();
    send(Qt::Key_Right);
    QTRY_VERIFY(view_->activeFocusItem() != before);
  }
  QTRY_VERIFY(bar->hasActiveFocus());
  QSignalSpy toRail(state->tabs(), &TabNavigation::sidebarFocusRequested);
  send(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_1")));
  send(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_2")));
  QCOMPARE(toRail.count(), 0);
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("gridCard_0")));
  send(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_2")));
  send(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_3")));
  QCOMPARE(state->tabs()->currentIndex(), 3);

  // Right to the manage button; select opens the sheet, back closes it to the button.
  send(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("manageLibrariesButton")));
  send(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("managementKeys")));
  // Its first row is lit as the focused one, unlike the second.
  const auto rowShade = [&](const QString& key, const QImage& image) {
    QQuickItem* row = find(QStringLiteral("managementRow_") + key);
    if (!row) return QRgb(0);
    const QPointF at = row->mapToScene(QPointF(row->width() / 2, 4)) * view_->devicePixelRatio();
    return image.pixel(at.toPoint());
  };
  QTRY_VERIFY([&] {
    const QImage image = view_->grabWindow();
    return rowShade(QStringLiteral("%1:1").arg(LibraryServers::kFirstId), image) !=
           rowShade(QStringLiteral("%1:2").arg(LibraryServers::kSecondId), image);
  }());
  // Right to the first library's eye, select hides it; back closes the sheet.
  send(Qt::Key_Right);
  send(Qt::Key_Return);
  QTRY_COMPARE(MainAppState::instance().hiddenLibrariesProvider()->hiddenLibraryKeySet(),
               QSet<QString>{QStringLiteral("%1:1").arg(LibraryServers::kFirstId)});
  send(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("manageLibrariesButton")));
  if (!gamepad) return;

  // The shoulders step the tabs.
  for (const auto& [button, tab] : {std::pair{GamepadButton::leftShoulder, 2}, std::pair{GamepadButton::rightShoulder, 3}}) {
    pad_->handleButton(button, true);
    pad_->handleButton(button, false);
    QTRY_COMPARE(state->tabs()->currentIndex(), tab);
  }
}

int runLibrariesViewTests(int argc, char** argv) {
  TestLibrariesViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_libraries_views.moc"
