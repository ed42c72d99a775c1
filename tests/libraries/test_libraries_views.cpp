// The libraries screen in a real window against the two fake servers: each tab, the filter,
// sort and management sheets and the folder tree, in light and dark at two sizes.
#include "focus/back_key.h"
#include "focused_card_check.h"
#include "focus/input_mode_tracker.h"
#include "library_views_fixture.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "providers/hidden_libraries_provider.h"
#include "screens/libraries/libraries_screen.h"
#include "screens/libraries/tabs/library_browse_tab.h"
#include "services/gamepad_service.h"
#include "signin_test_util.h"
#include "test_classes.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>
#include <tuple>

// Shown and not see-through: the grid waiting for its first page is laid out under an opacity
// of 0.
static bool drawn(const QQuickItem* item) {
  if (!item || !item->isVisible()) return false;
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (i->opacity() <= 0) return false;
  return true;
}

class TestLibrariesViews : public QObject, private LibraryViewsFixture {
  Q_OBJECT
 public:
  TestLibrariesViews() : LibraryViewsFixture(QStringLiteral("/libraries_under_test")) {}

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void screenshots_data();
  void screenshots();
  void browseByKeysOrGamepad_data();
  void browseByKeysOrGamepad();
  void recommendedCardRingIsWhole_data();
  void recommendedCardRingIsWhole();
  void pickerWithoutTheRail_data();
  void pickerWithoutTheRail();
  void arrivingItemsLeaveTheBarFocused();
  void firstPageFillsCardsMadeWhileItWasOnItsWay();
  void scrolledGridGivesItsCardsToNewItems();
  void folderViewByKeys_data();
  void folderViewByKeys();
  void shouldersStepOnlyTheShownScreen();
  void clickedChipPutsTheFocusIntoItsTab();
  void letterJumpLeavesTheFocus_data();
  void letterJumpLeavesTheFocus();
  void pullPastTheTopRefreshes_data();
  void pullPastTheTopRefreshes();
  void refreshButtonReloadsTheTab_data();
  void refreshButtonReloadsTheTab();

 private:
  LibrariesScreenState* open(const QVariantMap& arguments = {}) { return openScreen(arguments); }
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
  // The Browse tab of `library`, its first page in.
  LibraryBrowseTabState* openBrowse(LibrariesScreenState* state, const PlexLibrary& library) {
    state->loadLibraryByKey(library.globalKey());
    if (!QTest::qWaitFor([&] { return state->selectedLibraryGlobalKey() == library.globalKey(); })) return nullptr;
    state->tabs()->setCurrentIndex(1);
    QQuickItem* browse = nullptr;
    if (!QTest::qWaitFor([&] { return (browse = find(QStringLiteral("libraryBrowseTab"))) && browse->isVisible(); })) return nullptr;
    auto* ctl = qobject_cast<LibraryBrowseTabState*>(browse->property("controller").value<QObject*>());
    if (!ctl || !QTest::qWaitFor([&] { return !ctl->isLoading() && ctl->itemCount() > 0; })) return nullptr;
    return ctl;
  }
  // The folder tree's row the keys are on, drawn as focused.
  QString focusedFolderRow() {
    QQuickItem* list = find(QStringLiteral("folderList"));
    if (!list || !list->hasActiveFocus()) return QString();
    QQuickItem* row = list->property("currentItem").value<QQuickItem*>();
    return row && row->property("current").toBool() ? row->objectName() : QString();
  }
  // From here on send() goes through a gamepad whose buttons' keys reach this window as it
  // gets them.
  void startPad() {
    pad_ = std::make_unique<GamepadService>();
    pad_->now = [] { return qint64(0); };
    pad_->deliverKey = [this](int k, QEvent::Type type) {
      QKeyEvent event(type, k, Qt::NoModifier);
      QCoreApplication::sendEvent(view_.get(), &event);
    };
  }
  std::unique_ptr<GamepadService> pad_;  // the gamepad walk's
};

void TestLibrariesViews::initTestCase() { registerRoutes(); }

void TestLibrariesViews::init() { setUp(); }

void TestLibrariesViews::cleanup() {
  pad_.reset();
  tearDown();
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
  // Each tab once its content has loaded and its picture has settled.
  const QStringList tabs{"recommended", "browse", "collections", "playlists"};
  const QStringList tabItems{"libraryRecommendedTab", "libraryBrowseTab", "library_collectionsTab",
                             "library_playlistsTab"};
  const auto tabLoaded = [&](int i) {
    QQuickItem* tab = find(tabItems[i]);
    QObject* ctl = tab ? tab->property("controller").value<QObject*>() : nullptr;
    const QString shown = ctl ? ctl->property("contentState").toString() : QString();
    return tab && tab->isVisible() && (shown == QLatin1String("content") || shown == QLatin1String("empty"));
  };
  for (int i = 0; i < 4; ++i) {
    state->tabs()->setCurrentIndex(i);
    QTRY_VERIFY2(tabLoaded(i), qPrintable(tabs[i]));
    // Artwork may still be fading in on two busy cores: a still picture within a wide bound.
    QTRY_VERIFY2_WITH_TIMEOUT(settledPicture(view_.get()), qPrintable(tabs[i]), 20000);
    saveArtifact(view_.get(), QStringLiteral("tab_%1_").arg(tabs[i]) + suffix);
  }
  state->tabs()->setCurrentIndex(1);
  QTRY_VERIFY(tabLoaded(1));
  // Browse as a list beside the alphabet bar.
  SettingsProvider* settings = MainAppState::instance().settingsProvider();
  wait(settings->setViewMode(ViewMode::list));
  {
    const auto gridAgain = qScopeGuard([settings] { wait(settings->setViewMode(ViewMode::grid)); });
    QTRY_VERIFY(find(QStringLiteral("browseList")) && find(QStringLiteral("browseList"))->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(settledPicture(view_.get()), 20000);
    saveArtifact(view_.get(), QStringLiteral("tab_browse_list_") + suffix);
  }
  QTRY_VERIFY(find(QStringLiteral("browseGrid")) && find(QStringLiteral("browseGrid"))->isVisible());
  // Each sheet opened by keys from its control, pictured once open, closed by Escape.
  const auto sheet = [&](const char* name) { return view_->rootObject()->findChild<QObject*>(name); };
  for (const auto& [control, name, shot] :
       {std::tuple{"filtersChip", "filtersSheet", "sheet_filters_"}, std::tuple{"sortChip", "sortSheet", "sheet_sort_"},
        std::tuple{"manageLibrariesButton", "libraryManagementSheet", "sheet_manage_"}}) {
    find(QString::fromLatin1(control))->forceActiveFocus();
    key(Qt::Key_Return);
    QTRY_VERIFY2(sheet(name) && sheet(name)->property("opened").toBool(), name);
    QTRY_VERIFY2_WITH_TIMEOUT(settledPicture(view_.get()), name, 20000);
    saveArtifact(view_.get(), QString::fromLatin1(shot) + suffix);
    key(Qt::Key_Escape);
    QTRY_VERIFY2(!sheet(name)->property("visible").toBool(), name);
    QTRY_VERIFY2_WITH_TIMEOUT(settledPicture(view_.get()), name, 20000);  // the focus handed back
  }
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
  QTRY_VERIFY_WITH_TIMEOUT(settledPicture(view_.get()), 20000);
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
// sort from their sheets, the grid, a jump from the alphabet bar and Left to its card, back to the tab bar,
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
  if (gamepad) startPad();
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

  // Down into the grid; right to the alphabet bar; down to "M", select.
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
  // The grid goes to "M" (beyond the first page) and the bar keeps the focus; Left goes to
  // that card.
  send(Qt::Key_Return);
  const QStringList titles = servers_->movieTitles();
  const int firstM = int(std::find_if(titles.begin(), titles.end(), [](const QString& t) { return t.startsWith('M'); }) - titles.begin());
  QTRY_COMPARE(ctl->currentVisibleIndex(), firstM);
  QTRY_VERIFY(!ctl->isJumping());
  QVERIFY2(bar->hasActiveFocus(), qPrintable(focusChain()));
  send(Qt::Key_Left);
  QTRY_VERIFY(focused(QStringLiteral("browseCard_%1").arg(firstM)));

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

void TestLibrariesViews::recommendedCardRingIsWhole_data() { addThemeAndSizeRows(); }

// The Recommended tab's first card, reached by keys from the tab bar: its ring is drawn whole
// (the row clips its cards) and its title clear inside it, in both themes and sizes.
void TestLibrariesViews::recommendedCardRingIsWhole() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  view_->resize(size);
  setThemeMode(view_.get(), theme);
  const auto lightAgain = qScopeGuard([&] { setThemeMode(view_.get(), QStringLiteral("light")); });
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  state->tabs()->setCurrentIndex(0);
  QTRY_VERIFY(find(QStringLiteral("recommendedRow_0")) && find(QStringLiteral("recommendedRow_0"))->isVisible());
  find(QStringLiteral("tabChip_0"))->forceActiveFocus();
  QTRY_VERIFY(focused(QStringLiteral("tabChip_0")));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("recommendedRow_0")));
  QQuickItem* card = nullptr;
  QTRY_VERIFY((card = findItem(find(QStringLiteral("recommendedRow_0")), QStringLiteral("hubCard_0"))));
  QQuickItem* title = findItem(card, QStringLiteral("cardTitle"));
  QVERIFY(title);
  QQuickItem* ring = focusRingOf(card);
  QVERIFY(ring);
  QObject* pen = ring->property("border").value<QObject*>();
  QTRY_COMPARE(pen->property("color").value<QColor>().alpha(), 255);
  QTRY_VERIFY(qFuzzyCompare(ring->parentItem()->scale(), 1.02));
  // At rest: the page's scroll is an animation, not a flick, so two frames alike tell.
  QVERIFY(settledPicture(view_.get()));
  const QString faults = focusedCardFaults(view_.get(), card, title);
  saveArtifact(view_.get(), QStringLiteral("recommended_focused_") + theme + QLatin1Char('_') + QString::number(size.width()));
  QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestLibrariesViews::pickerWithoutTheRail_data() {
  QTest::addColumn<bool>("gamepad");
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QSize>("size");
  QTest::newRow("keys_light_1280") << false << QStringLiteral("light") << QSize(1280, 720);
  QTest::newRow("gamepad_dark_1920") << true << QStringLiteral("dark") << QSize(1920, 1080);
}

// Without the side rail the app bar's title is the library picker and the tab chips sit in a
// row under the bar. The picker shows the library with its server's name (the libraries come
// from two servers); by keys (or gamepad) Up from the chips, select opens the menu 48 px
// below on the current library, Down and select pick another, back closes it unchanged; by
// pointer a click opens it and a click on a row picks. With one server left, the title alone.
void TestLibrariesViews::pickerWithoutTheRail() {
  QFETCH(bool, gamepad);
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  view_->resize(size);
  setThemeMode(view_.get(), theme);
  const QString suffix = theme + QLatin1Char('_') + QString::number(size.width());
  LibrariesScreenState* state = open({{QStringLiteral("sideNavigation"), false}});
  QVERIFY(state);
  const QString first = QStringLiteral("%1:1").arg(LibraryServers::kFirstId);
  const QString movies = servers_->movieLibrary().globalKey();
  const QString shows = servers_->showLibrary().globalKey();
  state->loadLibraryByKey(first);  // the stored choice outlives the test before
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), first);
  QQuickItem* picker = find(QStringLiteral("libraryPicker"));
  QTRY_VERIFY(picker && picker->isVisible());
  QCOMPARE(picker->property("tooltip").toString(), QStringLiteral("Select library"));
  auto faceIs = [this](const QString& title, const QString& server) {
    return find(QStringLiteral("libraryPickerTitle"))->property("text").toString() == title &&
           find(QStringLiteral("libraryPickerServer"))->isVisible() == !server.isEmpty() &&
           (server.isEmpty() || find(QStringLiteral("libraryPickerServer"))->property("text").toString() == server);
  };
  QTRY_VERIFY(faceIs(QStringLiteral("Filme"), QStringLiteral("Erster")));
  QVERIFY(!find(QStringLiteral("librariesTitle"))->isVisible());
  // The chips lie under the bar, not in it.
  QQuickItem* bar = find(QStringLiteral("librariesAppBar"));
  QQuickItem* chip = find(QStringLiteral("tabChip_0"));
  QTRY_VERIFY(chip->isVisible());
  QVERIFY(chip->mapToScene(QPointF(0, 0)).y() >= bar->mapToScene(QPointF(0, bar->height())).y());
  if (gamepad) startPad();
  settleFrames();

  // Keys: up from the chips to the picker, select opens the menu on the current library.
  chip->forceActiveFocus();
  QTRY_VERIFY(focused(QStringLiteral("tabChip_0")));
  send(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("libraryPicker")));
  send(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("libraryPickerEntry_") + first));
  QQuickItem* menu = find(QStringLiteral("libraryPickerMenu"));
  QVERIFY(menu);
  QCOMPARE(qRound(menu->mapToScene(QPointF(0, 0)).y() - picker->mapToScene(QPointF(0, 0)).y()), 48);
  QCOMPARE(find(QStringLiteral("libraryPickerEntry_") + first)->height(), 48.0);
  settleFrames();
  saveArtifact(view_.get(), QStringLiteral("picker_menu_") + suffix);
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("libraryPickerEntry_") + movies));
  send(Qt::Key_Return);
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), movies);
  QTRY_VERIFY(focused(QStringLiteral("libraryPicker")));
  QTRY_VERIFY(faceIs(QStringLiteral("Spielfilme"), QStringLiteral("Zweiter")));
  // Back closes the menu and keeps the library; Down goes to the current tab's chip.
  send(Qt::Key_Return);
  QTRY_VERIFY(focused(QStringLiteral("libraryPickerEntry_") + movies));
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("libraryPickerEntry_") + shows));
  send(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("libraryPicker")));
  QCOMPARE(state->selectedLibraryGlobalKey(), movies);
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_%1").arg(state->tabs()->currentIndex())));
  settleFrames();
  saveArtifact(view_.get(), QStringLiteral("picker_") + suffix);

  // Pointer: a click opens the menu, a click on a row picks it.
  input().setMode(InputMode::pointer);
  auto clickOn = [this](QQuickItem* item) {
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  clickOn(picker);
  QQuickItem* row = nullptr;
  QTRY_VERIFY((row = find(QStringLiteral("libraryPickerEntry_") + shows)) && row->isVisible());
  settleFrames();
  clickOn(row);
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), shows);
  QTRY_VERIFY(faceIs(QStringLiteral("Serien"), QStringLiteral("Zweiter")));
  QTRY_VERIFY(!menu->isVisible());

  // One server's libraries left: the title alone.
  state->toggleLibraryVisibility(first);
  QTRY_VERIFY(faceIs(QStringLiteral("Serien"), QString()));
  input().setMode(InputMode::keyboard);
  setThemeMode(view_.get(), QStringLiteral("light"));
}

int runLibrariesViewTests(int argc, char** argv) {
  TestLibrariesViews test;
  return test_classes::run(test, argc, argv);
}


// The user is in the app bar (a button, or a chip reached from it) while the tab's items come
// in (a reload after the management sheet, a refresh): the focus stays where the user put it.
void TestLibrariesViews::arrivingItemsLeaveTheBarFocused() {
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  state->tabs()->setCurrentIndex(3);
  QQuickItem* tab = nullptr;
  QTRY_VERIFY((tab = find(QStringLiteral("library_playlistsTab"))) && tab->isVisible());
  QObject* tabState = nullptr;
  QTRY_VERIFY((tabState = tab->property("controller").value<QObject*>()) &&
              tabState->property("contentState").toString() == QLatin1String("content"));
  QTRY_VERIFY(tab->hasActiveFocus());

  QQuickItem* manage = find(QStringLiteral("manageLibrariesButton"));
  QVERIFY(manage);
  for (const QString& place : {QStringLiteral("manageLibrariesButton"), QStringLiteral("tabChip_3")}) {
    manage->forceActiveFocus();
    if (place != manage->objectName()) key(Qt::Key_Left);
    QTRY_VERIFY2(focused(place), qPrintable(place));
    QSignalSpy loaded(tabState, SIGNAL(dataLoaded()));
    QVERIFY(QMetaObject::invokeMethod(tabState, "retry"));
    QTRY_COMPARE(loaded.size(), 1);
    // The screen moves a focus for arrived items a frame or two later.
    settleFrames();
    settleFrames();
    QVERIFY2(focused(place), qPrintable(place));
  }
}

void TestLibrariesViews::firstPageFillsCardsMadeWhileItWasOnItsWay() {
  // While the first page is on its way the loading state shows and the grid, see-through and
  // taking no input, makes its cards; the answer fills those same cards in, and a failed page
  // shows no card and leaves the clicks to its error view.
  const QString all = QStringLiteral("/library/sections/2/all");
  servers_->second().http().holdPath(all);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  state->tabs()->setCurrentIndex(1);
  QTRY_COMPARE(servers_->requestsTo(all).size(), 1);
  QQuickItem* made = nullptr;
  QTRY_VERIFY(made = find(QStringLiteral("browseCard_0")));
  QPointer<QQuickItem> card(made);
  QVERIFY(!drawn(card));
  QVERIFY(!card->isEnabled());
  QTRY_VERIFY(find(QStringLiteral("browseLoading"))->isVisible());
  QVERIFY(servers_->second().http().releaseOne(all));
  QTRY_VERIFY(card && drawn(card) && card->isEnabled());
  QCOMPARE(find(QStringLiteral("browseCard_0")), card.data());
  QQuickItem* title = findItem(card.data(), QStringLiteral("cardTitle"));
  QVERIFY(title);
  QTRY_COMPARE(title->property("text").toString(), servers_->movieTitles().first());
  QVERIFY(!find(QStringLiteral("browseLoading"))->isVisible());

  auto* ctl = qobject_cast<LibraryBrowseTabState*>(find(QStringLiteral("libraryBrowseTab"))->property("controller").value<QObject*>());
  QVERIFY(ctl);
  QTRY_VERIFY(!ctl->isLoading());
  servers_->second().route("GET", QStringLiteral("/library/sections/{id}/all"),
                           testing_support::HttpResponse::json(QByteArray("{\"MediaContainer\": 7}")));
  ctl->reloadFirstPage();
  QTRY_COMPARE(servers_->requestsTo(all).size(), 2);
  QTRY_VERIFY(find(QStringLiteral("browseCard_0")) && !drawn(find(QStringLiteral("browseCard_0"))));
  QVERIFY(servers_->second().http().releaseOne(all));
  QTRY_COMPARE(ctl->contentState(), QStringLiteral("error"));
  settleFrames();
  QQuickItem* error = find(QStringLiteral("browseError"));
  QVERIFY(error->isVisible());
  QVERIFY(!drawn(find(QStringLiteral("browseCard_0"))));
  // The retry under the empty grid takes the click.
  QQuickItem* retry = findItem(error, QStringLiteral("stateAction"));
  QVERIFY(retry && retry->isVisible());
  const int asked = servers_->requestsTo(all).size();
  QTest::mouseClick(view_.get(), Qt::LeftButton, {}, retry->mapToScene(retry->boundingRect().center()).toPoint());
  QTRY_VERIFY(servers_->requestsTo(all).size() > asked);
}

// The grid gives the cards of the rows that scroll out to the rows that scroll in: after a
// scroll far down (the later pages loading on the way) the first screen's cards live on and
// show other items, every card in view its own item's title, place, artwork and marks and none
// of an item it showed before, and no card but the focused one wears the focus look. A card
// focused at the end of a page keeps the focus while the next page arrives and through the
// scroll, and the keys go on from it.
void TestLibrariesViews::scrolledGridGivesItsCardsToNewItems() {
  // Every third item watched, every fifth part seen (1,200 items: three pages).
  servers_->setMovieExtras([](int i, nlohmann::json& m) {
    if (i % 3 == 0) m["viewCount"] = 1;
    if (i % 5 == 1) m["viewOffset"] = 2700000;
  });
  view_->resize(1280, 720);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  LibraryBrowseTabState* ctl = openBrowse(state, servers_->movieLibrary());
  QVERIFY(ctl);
  QQuickItem* tab = find(QStringLiteral("libraryBrowseTab"));
  QQuickItem* grid = find(QStringLiteral("browseGrid"));
  QVERIFY(grid);
  const int columns = tab->property("columns").toInt();
  QVERIFY(columns > 1);
  find(QStringLiteral("groupingChip"))->forceActiveFocus();
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("browseCard_0")));
  settleFrames();

  // The grid's cards (the visual tree only: a walk of every object's children too goes over
  // each item many times in a grid this deep).
  const auto cards = [&] {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName().startsWith(QLatin1String("browseCard_"))) found << item;
      else for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(grid);
    return found;
  };
  const std::function<QQuickItem*(QQuickItem*, const QString&)> inCard = [&](QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = inCard(child, name)) return found;
    return static_cast<QQuickItem*>(nullptr);
  };
  const auto cardNamed = [&](int index) {
    for (QQuickItem* card : cards())
      if (card->objectName() == QStringLiteral("browseCard_%1").arg(index)) return card;
    return static_cast<QQuickItem*>(nullptr);
  };
  int focusedIndex = 0;
  QList<QPointer<QQuickItem>> firstCards;
  for (QQuickItem* card : cards()) firstCards << card;
  QVERIFY(firstCards.size() >= 2 * columns);
  const QStringList titles = servers_->movieTitles();
  // Each card in the grid's view shows its own item, in its column, with its own marks.
  const auto checkShown = [&]() -> bool {
    int checked = 0;
    for (QQuickItem* card : cards()) {
      const QPointF at = card->mapToItem(grid, QPointF(0, 0));
      if (!card->isVisible() || at.y() + card->height() <= 0 || at.y() >= grid->height()) continue;
      const int index = card->objectName().mid(11).toInt();
      const QString name = card->objectName();
      QQuickItem* title = inCard(card, QStringLiteral("cardTitle"));
      if (!title || title->property("text").toString() != titles.value(index)) {
        qWarning() << name << "shows" << (title ? title->property("text").toString() : QString());
        return false;
      }
      if (qAbs(at.x() - 8 - (index % columns) * card->width()) > 1) {
        qWarning() << name << "stands at" << at.x();
        return false;
      }
      const QString path = inCard(card, QStringLiteral("cardArtwork"))->property("imagePath").toString();
      if (!path.startsWith(QStringLiteral("/library/metadata/%1/thumb").arg(1000 + index))) {
        qWarning() << name << "shows the artwork" << path;
        return false;
      }
      QQuickItem* watched = inCard(card, QStringLiteral("watchedMark"));
      QQuickItem* resume = inCard(card, QStringLiteral("resumeBar"));
      const bool watchedShown = watched && watched->isVisible();
      const bool resumeShown = resume && resume->isVisible();
      if (watchedShown != (index % 3 == 0) || resumeShown != (index % 5 == 1 && index % 3 != 0)) {
        qWarning() << name << "shows watched" << watchedShown << "and progress" << resumeShown;
        return false;
      }
      QQuickItem* ring = inCard(card, QStringLiteral("focusDecoration"));
      if (ring && ring->property("shown").toBool() != (index == focusedIndex)) {
        qWarning() << name << "wears the focus look";
        return false;
      }
      ++checked;
    }
    return checked >= 2 * columns;
  };
  QVERIFY(checkShown());

  // The first card of the first page's last full row: the next page arrives while it holds the
  // focus, and Down goes on into that page.
  const int page = LibraryBrowseTabState::kPageSize;
  QTRY_COMPARE(ctl->itemCount(), page);
  const int last = page - 1 - (page - 1) % columns;
  QMetaObject::invokeMethod(tab, "focusIndex", Q_ARG(QVariant, last));
  QTRY_VERIFY2(focused(QStringLiteral("browseCard_%1").arg(last)), qPrintable(focusChain()));
  QTRY_VERIFY(ctl->itemCount() > page && !ctl->isLoading());
  settleFrames();
  QVERIFY2(focused(QStringLiteral("browseCard_%1").arg(last)), qPrintable(focusChain()));
  focusedIndex = last + columns;
  key(Qt::Key_Down);
  QTRY_VERIFY2(focused(QStringLiteral("browseCard_%1").arg(focusedIndex)), qPrintable(focusChain()));
  settleFrames();
  QTRY_VERIFY(checkShown());

  // On down the grid more than a screen at a time, the last page loading on the way.
  for (int step = 1; step <= 60; ++step) {
    const double end = grid->property("contentHeight").toDouble() - grid->height() +
                       grid->property("bottomMargin").toDouble();
    grid->setProperty("contentY", std::min(end, grid->property("contentY").toDouble() + 1100));
    settleFrames();
    if (ctl->itemCount() == titles.size() && grid->property("contentY").toDouble() >= end - 1) break;
  }
  QTRY_COMPARE(ctl->itemCount(), int(titles.size()));
  // The last row, once the rows of the last page count in the content's height.
  QMetaObject::invokeMethod(grid, "forceLayout");
  grid->setProperty("contentY", grid->property("contentHeight").toDouble() - grid->height() +
                                    grid->property("bottomMargin").toDouble());
  QTRY_VERIFY(cardNamed(int(titles.size()) - 1));
  QTRY_VERIFY(checkShown());
  int reused = 0;
  for (const QPointer<QQuickItem>& card : firstCards)
    reused += card && card->objectName().mid(11).toInt() >= 2 * page;
  QVERIFY2(reused >= columns, qPrintable(QStringLiteral("%1 of the first %2 cards show the last page's items")
                                             .arg(reused)
                                             .arg(firstCards.size())));
  QVERIFY2(focused(QStringLiteral("browseCard_%1").arg(focusedIndex)), qPrintable(focusChain()));
  // A jump far down ("W", rows before the last screen) lands its row a ring's room under the
  // chips, as it counts rows, however far the grid has placed rows it never made.
  const int firstW = int(std::find_if(titles.begin(), titles.end(), [](const QString& t) { return t.startsWith('W'); }) -
                         titles.begin());
  QVERIFY(firstW > 150 * columns);
  QMetaObject::invokeMethod(find(QStringLiteral("alphaJumpBar")), "jumpTo", Q_ARG(QVariant, 23));
  QTRY_COMPARE(ctl->currentVisibleIndex(), firstW);
  QTRY_VERIFY(!ctl->isJumping());
  settleFrames();
  QQuickItem* jumped = cardNamed(firstW);
  QVERIFY(jumped);
  const double landed = jumped->mapToItem(tab, QPointF(0, 0)).y();
  QVERIFY2(qAbs(landed - 72) <= 1, qPrintable(QString::number(landed)));
  QCOMPARE(ctl->currentVisibleIndex(), firstW);
  // Back to the top: the rows given back to the first items show them; the keys go on from the
  // focused card, which comes back into view.
  grid->setProperty("contentY", 0.0);
  settleFrames();
  QTRY_VERIFY(checkShown());
  ++focusedIndex;
  key(Qt::Key_Right);
  QTRY_VERIFY2(focused(QStringLiteral("browseCard_%1").arg(focusedIndex)), qPrintable(focusChain()));
  settleFrames();
  QTRY_VERIFY(checkShown());
  const QPointF at = cardNamed(focusedIndex)->mapToItem(grid, QPointF(0, 0));
  QVERIFY2(at.y() >= 0 && at.y() < grid->height(), qPrintable(QString::number(at.y())));
  // Pictured in both themes, dark first (the other tests start in light).
  for (const char* theme : {"dark", "light"}) {
    setThemeMode(view_.get(), QString::fromLatin1(theme));
    QTRY_VERIFY_WITH_TIMEOUT(settledPicture(view_.get()), 20000);
    saveArtifact(view_.get(), QStringLiteral("grid_cards_given_on_") + QString::fromLatin1(theme));
  }
}

// The Browse tab grouped by folders, by keys (or gamepad): Down from the chips into the tree (never into the grid hidden under it), the rows reached and opened and
// closed in place, Up back to the chips. A row clicked is then the keys' row.
void TestLibrariesViews::folderViewByKeys_data() {
  QTest::addColumn<bool>("gamepad");
  QTest::newRow("keys") << false;
  QTest::newRow("gamepad") << true;
}

void TestLibrariesViews::folderViewByKeys() {
  QFETCH(bool, gamepad);
  view_->resize(1280, 720);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  LibraryBrowseTabState* ctl = openBrowse(state, servers_->showLibrary());
  QVERIFY(ctl);
  settleFrames();
  if (gamepad) startPad();
  // The grid was shown and focused before the grouping changes under the chips.
  find(QStringLiteral("groupingChip"))->forceActiveFocus();
  send(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("browseCard_0")));
  send(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("groupingChip")));
  ctl->applyGrouping(QStringLiteral("folders"));
  QTRY_VERIFY(find(QStringLiteral("folderRow_2")));
  // The grid's first page for the grouping came meanwhile: its cards stay out of reach.
  QTRY_VERIFY(!ctl->isLoading());
  settleFrames();

  send(Qt::Key_Down);
  QTRY_VERIFY2(focusedFolderRow() == QLatin1String("folderRow_0"), qPrintable(focusChain()));
  send(Qt::Key_Return);  // the first folder opens in place
  QTRY_VERIFY(find(QStringLiteral("folderRow_0-1")));
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_0"));
  send(Qt::Key_Down);
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_0-0"));
  send(Qt::Key_Return);  // a sub-folder (empty) opens under it; the keys stay on it
  QTRY_COMPARE(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).size(), 3);
  settleFrames();
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_0-0"));
  send(Qt::Key_Up);
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_0"));
  send(Qt::Key_Return);  // closed again
  QTRY_VERIFY(!find(QStringLiteral("folderRow_0-1")));
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_0"));
  send(Qt::Key_Up);
  QTRY_VERIFY(focused(QStringLiteral("groupingChip")));
  // Down from the tab bar goes into the tree as well.
  send(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_1")));
  send(Qt::Key_Down);
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_0"));
  for (QQuickItem* item = view_->activeFocusItem(); item; item = item->parentItem())
    QVERIFY2(!item->objectName().startsWith(QStringLiteral("browseCard_")), qPrintable(item->objectName()));
  for (const auto& request : servers_->second().requests())
    QVERIFY2(!request.path().startsWith(QStringLiteral("/library/metadata/")), qPrintable(request.path()));
  if (gamepad) return;

  // The pointer opens the second folder; the keys then go on from its row.
  input().setMode(InputMode::pointer);
  const int asked = int(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).size());
  clickOn(find(QStringLiteral("folderRow_1")));
  QTRY_COMPARE(servers_->requestsTo(QStringLiteral("/library/sections/3/folder")).size(), asked + 1);
  settleFrames();
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedFolderRow(), QStringLiteral("folderRow_2"));
}

// The gamepad's shoulder buttons step the Libraries tabs only while that screen is shown: a
// page over it (as another tab of the main screen) leaves them alone.
void TestLibrariesViews::shouldersStepOnlyTheShownScreen() {
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->tabs()->setCurrentIndex(1);
  startPad();
  QQuickItem* screen = find(QStringLiteral("librariesScreen"));
  AppNavigator::instance().pushNamedFromQml(AppNavigator::kFirstRoute);
  QTRY_VERIFY(!screen->isVisible());
  for (GamepadButton button : {GamepadButton::rightShoulder, GamepadButton::leftShoulder, GamepadButton::leftShoulder}) {
    pad_->handleButton(button, true);
    pad_->handleButton(button, false);
  }
  QCoreApplication::sendPostedEvents();
  QCOMPARE(state->tabs()->currentIndex(), 1);
  QVERIFY(AppNavigator::instance().pop());
  QTRY_VERIFY(screen->isVisible());
  pad_->handleButton(GamepadButton::rightShoulder, true);
  pad_->handleButton(GamepadButton::rightShoulder, false);
  QTRY_COMPARE(state->tabs()->currentIndex(), 2);
}

// A tab chip clicked shows its tab with the focus in it, also when the keys had left the
// focus on the chips.
void TestLibrariesViews::clickedChipPutsTheFocusIntoItsTab() {
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  state->tabs()->setCurrentIndex(3);
  QQuickItem* playlists = nullptr;
  QTRY_VERIFY((playlists = find(QStringLiteral("library_playlistsTab"))) && playlists->isVisible());
  QTRY_VERIFY(findItem(playlists, QStringLiteral("gridCard_0")));
  QTRY_VERIFY(focused(QStringLiteral("gridCard_0")));
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_3")));
  QVERIFY(state->tabs()->isTabBarFocused());
  input().setMode(InputMode::pointer);
  clickOn(find(QStringLiteral("tabChip_2")));
  QTRY_COMPARE(state->tabs()->currentIndex(), 2);
  QTRY_VERIFY(focused(QStringLiteral("library_collectionsTab")) && focused(QStringLiteral("gridCard_0")));
  // The chip of the tab shown: the focus goes into it too.
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("tabChip_2")));
  clickOn(find(QStringLiteral("tabChip_2")));
  QTRY_VERIFY(focused(QStringLiteral("library_collectionsTab")) && focused(QStringLiteral("gridCard_0")));
}

void TestLibrariesViews::letterJumpLeavesTheFocus_data() {
  QTest::addColumn<bool>("list");
  QTest::addColumn<bool>("pointer");
  QTest::newRow("grid, keys") << false << false;
  QTest::newRow("grid, pointer") << false << true;
  QTest::newRow("list, keys") << true << false;
  QTest::newRow("list, pointer") << true << true;
}

// The alphabet bar, 48 px below the tab's top, beside the grid or the list (whose cards end
// where it starts): Right from a card reaches it (along the row in the grid, at once in the
// list), a letter is chosen by keys or clicked. The jump moves the bar's marker; the grid
// scrolls the letter's first row up under the chips, the list stays. The focus stays where it
// was: on the bar, or on the card when the letter was clicked. Left from the bar goes into the
// grid at the letter's card, its row staying put; in the list back to the card it left.
void TestLibrariesViews::letterJumpLeavesTheFocus() {
  QFETCH(bool, list);
  QFETCH(bool, pointer);
  SettingsProvider* settings = MainAppState::instance().settingsProvider();
  if (list) wait(settings->setViewMode(ViewMode::list));
  const auto gridAgain = qScopeGuard([settings] { wait(settings->setViewMode(ViewMode::grid)); });
  view_->resize(1280, 720);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  LibraryBrowseTabState* ctl = openBrowse(state, servers_->movieLibrary());
  QVERIFY(ctl);
  QQuickItem* tab = find(QStringLiteral("libraryBrowseTab"));
  QQuickItem* bar = find(QStringLiteral("alphaJumpBar"));
  QTRY_VERIFY(bar->isVisible());
  QCOMPARE(bar->mapToItem(tab, QPointF(0, 0)).y(), 48.0);
  QQuickItem* content = find(list ? QStringLiteral("browseList") : QStringLiteral("browseGrid"));
  QVERIFY(content);
  find(QStringLiteral("groupingChip"))->forceActiveFocus();
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("browseCard_0")));
  settleFrames();
  QQuickItem* first = find(QStringLiteral("browseCard_0"));
  QVERIFY(first->mapToItem(tab, QPointF(first->width(), 0)).x() <= bar->mapToItem(tab, QPointF(0, 0)).x());

  const int cStart = int(servers_->movieTitles().indexOf(QRegularExpression(QStringLiteral("C.*"))));
  QVERIFY(cStart > 20);
  const double top = content->property("contentY").toDouble();
  if (pointer) {
    input().setMode(InputMode::pointer);
    clickOn(findItem(bar, QStringLiteral("letter_C")));
  } else {
    int rights = 0;
    for (; rights < 12 && !bar->hasActiveFocus(); ++rights) {
      const QQuickItem* before = view_->activeFocusItem();
      key(Qt::Key_Right);
      QTRY_VERIFY2(view_->activeFocusItem() != before, qPrintable(QString::number(rights)));
    }
    QVERIFY(bar->hasActiveFocus());
    if (list) QCOMPARE(rights, 1);
    for (int i = 0; i < 26 && bar->property("focusedLetter").toInt() < 3; ++i) key(Qt::Key_Down);  // "#", A, B, C
    QCOMPARE(bar->property("focusedLetter").toInt(), 3);
    key(Qt::Key_Return);
  }
  QTRY_COMPARE(ctl->currentVisibleIndex(), cStart);
  QTRY_VERIFY(!ctl->isJumping());
  settleFrames();
  const double landed = content->property("contentY").toDouble();
  if (list) {
    QCOMPARE(landed, top);
  } else {
    QQuickItem* card = find(QStringLiteral("browseCard_%1").arg(cStart));
    QVERIFY(card && card->isVisible());
    const double y = card->mapToItem(tab, QPointF(0, 0)).y();
    QVERIFY2(y >= 60 && y - card->height() < 60, qPrintable(QString::number(y)));
  }
  if (pointer) {
    QVERIFY2(focused(QStringLiteral("browseCard_0")), qPrintable(focusChain()));
    return;
  }
  QVERIFY2(bar->hasActiveFocus(), qPrintable(focusChain()));
  saveArtifact(view_.get(), list ? QStringLiteral("list_jumped") : QStringLiteral("grid_jumped"));

  key(Qt::Key_Left);
  QTRY_VERIFY2(focused(QStringLiteral("browseCard_%1").arg(list ? 0 : cStart)), qPrintable(focusChain()));
  settleFrames();
  // Where the jump put it (within a pixel's rounding: a late frame may snap it by half a pixel).
  const double after = content->property("contentY").toDouble();
  QVERIFY2(qAbs(after - landed) < 1, qPrintable(QStringLiteral("%1 against %2").arg(after).arg(landed)));
  // The marker stays on "C" as the grid moves on from where the jump put it (a page coming in,
  // a nudge): the row the jump brought up is the first row.
  content->setProperty("contentY", landed + 1);
  QTRY_COMPARE(bar->property("currentLetter").toInt(), 3);
}

// Pull to refresh by pointer on the tabs and the folder tree: the content dragged past its top
// and let go, or two wheel notches upwards at the top, loads again; one notch does not.
void TestLibrariesViews::pullPastTheTopRefreshes_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("drag");
  QTest::newRow("recommended, wheel") << 0 << "recommendedRow_0" << "/hubs/sections/2" << false;
  QTest::newRow("collections, drag") << 2 << "gridCard_0" << "/library/sections/2/collections" << true;
  QTest::newRow("playlists, wheel") << 3 << "gridCard_0" << "/playlists" << false;
  QTest::newRow("folders, drag") << 1 << "folderRow_0" << "/library/sections/3/folder" << true;
  QTest::newRow("folders, wheel") << 1 << "folderRow_0" << "/library/sections/3/folder" << false;
}

void TestLibrariesViews::pullPastTheTopRefreshes() {
  QFETCH(int, tab);
  QFETCH(QString, content);
  QFETCH(QString, path);
  QFETCH(bool, drag);
  view_->resize(1280, 720);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  if (tab == 1) {
    LibraryBrowseTabState* ctl = openBrowse(state, servers_->showLibrary());
    QVERIFY(ctl);
    ctl->applyGrouping(QStringLiteral("folders"));
  } else {
    state->loadLibraryByKey(servers_->movieLibrary().globalKey());
    QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
    state->tabs()->setCurrentIndex(tab);
  }
  // The item within the tab shown (Collections and Playlists both have a "gridCard_0").
  const QString tabs[] = {QStringLiteral("libraryRecommendedTab"), QStringLiteral("libraryBrowseTab"),
                          QStringLiteral("library_collectionsTab"), QStringLiteral("library_playlistsTab")};
  const auto inTab = [&] { QQuickItem* shown = find(tabs[tab]); return shown ? findItem(shown, content) : nullptr; };
  QQuickItem* item = nullptr;
  QTRY_VERIFY((item = inTab()) && item->isVisible());
  QTRY_COMPARE(servers_->requestsTo(path).size(), 1);
  settleFrames();
  input().setMode(InputMode::pointer);
  const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  const auto wheel = [&] {
    QWheelEvent event(at, view_->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view_.get(), &event);
  };
  if (drag) {
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, at);
    for (int dy = 10; dy <= 300; dy += 10) QTest::mouseMove(view_.get(), at + QPoint(0, dy), 16);
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, at + QPoint(0, 300), 16);
  } else {
    wheel();
    QVERIFY(LibraryServers::flush());
    QCOMPARE(servers_->requestsTo(path).size(), 1);
    // Two more at once: with the first they make the turn, or, when the flush outlasted the
    // pause that ends a turn, they make one alone; either way one refresh, the third notch spent.
    wheel();
    wheel();
  }
  QTRY_COMPARE(servers_->requestsTo(path).size(), 2);
  QTRY_VERIFY((item = inTab()) && item->isVisible());
  QVERIFY(LibraryServers::flush());
  QCOMPARE(servers_->requestsTo(path).size(), 2);
}

// The app bar's refresh button loads the shown tab again, whichever tab it is.
void TestLibrariesViews::refreshButtonReloadsTheTab_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("path");
  QTest::newRow("recommended") << 0 << "/hubs/sections/2";
  QTest::newRow("collections") << 2 << "/library/sections/2/collections";
  QTest::newRow("playlists") << 3 << "/playlists";
}

void TestLibrariesViews::refreshButtonReloadsTheTab() {
  QFETCH(int, tab);
  QFETCH(QString, path);
  view_->resize(1280, 720);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  state->tabs()->setCurrentIndex(tab);
  QTRY_COMPARE(servers_->requestsTo(path).size(), 1);
  settleFrames();
  QQuickItem* button = find(QStringLiteral("refreshLibrariesButton"));
  QVERIFY(button && button->isVisible());
  input().setMode(InputMode::pointer);
  clickOn(button);
  QTRY_COMPARE(servers_->requestsTo(path).size(), 2);
}

#include "test_libraries_views.moc"
