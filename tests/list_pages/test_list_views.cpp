// The list pages in a real window over the navigator, against the fake server, driven by keys
// and by the pointer: the collection page's focus and its deletion, the playlist reordered by
// keys and by dragging a handle, the hub page's sort picker; screenshots of each page in light
// and dark at two window sizes.
#include "focus/input_mode_tracker.h"
#include "list_fixture.h"
#include "next_frame.h"
#include "main/app_navigator.h"
#include "main/route_names.h"
#include "screens/lists/collection_detail_screen.h"
#include "screens/lists/hub_detail_screen.h"
#include "screens/lists/playlist_detail_screen.h"
#include "services/gamepad_service.h"
#include "signin_test_util.h"
#include "widgets/image_provider.h"
#include "test_classes.h"

#include <QQmlEngine>

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <optional>

using testing_support::FakePlexServer;

namespace {

InputModeTracker& input() { return MainAppState::instance().inputModeTracker(); }

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

}  // namespace

class TestListViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void collectionPageByKeysThenDeleted();
  void collectionWithoutSectionCannotBeDeleted();
  void playlistReorderedByKeysAndByPointer();
  void hubPageSortedByKeys_data();
  void hubPageSortedByKeys();
  void hubPageGridMakesCardsInView();
  void screenshots_data();
  void screenshots();

 private:
  QQuickItem* push(const QString& route, const QVariantMap& args, const QString& pageName);
  void key(int key) { QTest::keyClick(view_.get(), Qt::Key(key)); }
  // Lets work queued for after the next frames run (focus after a load): two frames, then what
  // they posted to this thread.
  void settleFrames() {
    QVERIFY(nextFrame(view_.get()));
    QVERIFY(nextFrame(view_.get()));
    QCoreApplication::sendPostedEvents();
  }
  std::unique_ptr<ListServer> server_;
  std::unique_ptr<QQuickView> view_;
};

void TestListViews::initTestCase() {
  AppNavigator& nav = AppNavigator::instance();
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  // The pages these open are stood in for by plain items.
  nav.registerRoute(Routes::kMediaDetail, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  // No player here: opening it fails quietly, the page stays.
  nav.registerRoute(Routes::kVideoPlayer, QStringLiteral("NoPlayerInThisTest"), QStringLiteral("QtQuick"));
}

void TestListViews::init() {
  server_ = std::make_unique<ListServer>();
  QVERIFY(server_->connect());
  view_ = showView(kShellQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  input().setMode(InputMode::pointer);
}

void TestListViews::cleanup() {
  AppNavigator::instance().resetTo();
  view_.reset();
  ListServer::disconnect();
  server_.reset();
  input().setMode(InputMode::pointer);
}

QQuickItem* TestListViews::push(const QString& route, const QVariantMap& args, const QString& pageName) {
  AppNavigator::instance().pushNamed(route, args);
  QQuickItem* page = nullptr;
  (void)QTest::qWaitFor([&] { return (page = findInWindow(view_.get(), pageName)) != nullptr; },
                        testing_support::scaledWaitMs(5000));
  return page;
}

void TestListViews::collectionPageByKeysThenDeleted() {
  // Keys: after the load in keyboard mode the first card has focus.
  input().setMode(InputMode::keyboard);
  auto result = startTask(AppNavigator::instance().pushNamed(
      Routes::kCollectionDetail, {{QStringLiteral("item"), QVariant::fromValue(server_->collection())}}));
  QQuickItem* page = nullptr;
  QTRY_VERIFY((page = findInWindow(view_.get(), "collectionDetailScreen")) != nullptr);
  auto* state = qobject_cast<CollectionDetailScreenState*>(page->property("controller").value<QObject*>());
  QVERIFY(state);
  QTRY_VERIFY(findInWindow(view_.get(), "gridItem_2"));
  QCOMPARE(text(findInWindow(view_.get(), "pageTitle")), QStringLiteral("Heist Films"));
  QTRY_VERIFY(findInWindow(view_.get(), "gridItem_0")->hasActiveFocus());
  settleFrames();

  // Right along the row, back to the app bar.
  key(Qt::Key_Right);
  QTRY_VERIFY(findInWindow(view_.get(), "gridItem_1")->hasActiveFocus());
  key(Qt::Key_Escape);
  QTRY_VERIFY(findInWindow(view_.get(), "appBarButton_0")->hasActiveFocus());
  QVERIFY(state->isAppBarFocused());
  QCOMPARE(AppNavigator::instance().currentRouteName(), Routes::kCollectionDetail);
  // Down returns to the card that had focus.
  key(Qt::Key_Down);
  QTRY_VERIFY(findInWindow(view_.get(), "gridItem_1")->hasActiveFocus());
  key(Qt::Key_Up);
  QTRY_VERIFY(findInWindow(view_.get(), "appBarButton_0")->hasActiveFocus());

  // Play asks for a play queue of the collection (the player itself is not part of this test).
  key(Qt::Key_Return);
  QTRY_COMPARE(server_->fake().requestsTo(QStringLiteral("/playQueues")).size(), 1);
  const auto queues = server_->fake().requestsTo(QStringLiteral("/playQueues"));
  QVERIFY(queues[0].query().queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded)
              .endsWith(QStringLiteral("/library/collections/c1")));
  QCOMPARE(queues[0].query().queryItemValue(QStringLiteral("shuffle")), QStringLiteral("0"));
  QCOMPARE(AppNavigator::instance().currentRouteName(), Routes::kCollectionDetail);

  // Delete: a server that refuses keeps the page open with a notice; once it accepts, the
  // page closes with true.
  auto confirmDeletion = [&] {
    findInWindow(view_.get(), "appBarButton_0")->forceActiveFocus();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    QCOMPARE(state->focusedAppBarButton(), 2);
    key(Qt::Key_Return);
    QQuickItem* confirm = nullptr;
    QTRY_VERIFY((confirm = findInWindow(view_.get(), "deleteButton")) != nullptr);
    QCOMPARE(text(findInWindow(view_.get(), "dialogMessage")),
             QStringLiteral("Are you sure you want to delete \"Heist Films\"? This action cannot be undone."));
    click(view_.get(), confirm);
  };
  // Escape answers the confirmation with Cancel, and only that: the page stays (its release
  // is not a back of the page's own).
  findInWindow(view_.get(), "appBarButton_0")->forceActiveFocus();
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  QTRY_VERIFY(findInWindow(view_.get(), "deleteButton"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(!findInWindow(view_.get(), "deleteButton") || !findInWindow(view_.get(), "deleteButton")->isVisible());
  QTRY_COMPARE(state->focusedAppBarButton(), 2);
  QCOMPARE(AppNavigator::instance().currentRouteName(), Routes::kCollectionDetail);
  QVERIFY(!result->done);

  server_->fake().route("DELETE", QStringLiteral("/library/collections/c1"), testing_support::HttpResponse::text("no", 404));
  confirmDeletion();
  QTRY_COMPARE(text(findInWindow(view_.get(), "snackBarText")), QStringLiteral("Failed to delete collection"));
  QVERIFY(!result->done);
  QCOMPARE(AppNavigator::instance().currentRouteName(), Routes::kCollectionDetail);
  server_->fake().route("DELETE", QStringLiteral("/library/collections/c1"), testing_support::HttpResponse::text("", 200));
  confirmDeletion();
  QTRY_VERIFY(result->done);
  QCOMPARE(result->value->toBool(), true);
  QCOMPARE(server_->fake().requestsTo(QStringLiteral("/library/collections/c1")).size(), 2);
  QTRY_COMPARE(text(findInWindow(view_.get(), "snackBarText")), QStringLiteral("Collection deleted"));
}

void TestListViews::collectionWithoutSectionCannotBeDeleted() {
  server_->setCollectionItems(0);
  QQuickItem* page = push(Routes::kCollectionDetail,
                          {{QStringLiteral("item"), QVariant::fromValue(server_->collection(std::nullopt))}},
                          QStringLiteral("collectionDetailScreen"));
  QVERIFY(page);
  QTRY_VERIFY(findInWindow(view_.get(), "emptyState") && findInWindow(view_.get(), "emptyState")->isVisible());
  // Only the delete button, at position 0.
  QTRY_VERIFY(findInWindow(view_.get(), "appBarButton_0"));
  QVERIFY(!findInWindow(view_.get(), "appBarButton_1"));
  findInWindow(view_.get(), "appBarButton_0")->forceActiveFocus();
  key(Qt::Key_Return);
  QTRY_COMPARE(text(findInWindow(view_.get(), "snackBarText")), QStringLiteral("Cannot delete: Unknown library section"));
  QVERIFY(!findInWindow(view_.get(), "deleteButton"));
  QVERIFY(server_->fake().requestsTo(QStringLiteral("/library/collections/c1")).isEmpty());
}

void TestListViews::playlistReorderedByKeysAndByPointer() {
  input().setMode(InputMode::keyboard);
  QQuickItem* page = push(Routes::kPlaylistDetail, {{QStringLiteral("playlist"), QVariant::fromValue(server_->playlist())}},
                          QStringLiteral("playlistDetailScreen"));
  QVERIFY(page);
  auto* state = qobject_cast<PlaylistDetailScreenState*>(page->property("controller").value<QObject*>());
  QTRY_VERIFY(findInWindow(view_.get(), "playlistRow_3"));
  // After the load the list holds focus with the cursor on row 0.
  QTRY_VERIFY(findInWindow(view_.get(), "playlistList")->hasActiveFocus());
  QTRY_VERIFY(findInWindow(view_.get(), "playlistRow_0")->property("isFocused").toBool());

  // Keys: the handle of row 0, two rows down, commit.
  for (int k : {Qt::Key_Left, Qt::Key_Return}) key(k);
  QVERIFY(findInWindow(view_.get(), "playlistRow_0")->property("isMoving").toBool());
  for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) key(k);
  wait(state->editsSettled());
  QCOMPARE(server_->playlistOrder(), (QList<qint64>{102, 103, 101, 104}));
  QTRY_COMPARE(text(findItem(findInWindow(view_.get(), "playlistRow_2"), "rowTitle")), QStringLiteral("Entry 1"));

  // Pointer: drag the handle of row 3 to the top.
  input().setMode(InputMode::pointer);
  QQuickItem* handle = findItem(findInWindow(view_.get(), "playlistRow_3"), "dragHandle");
  const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  QTest::mousePress(view_.get(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(view_.get(), from - QPoint(0, step * 60));
  QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, from - QPoint(0, 360));
  wait(state->editsSettled());
  QCOMPARE(server_->playlistOrder(), (QList<qint64>{104, 102, 103, 101}));
  QTRY_COMPARE(text(findItem(findInWindow(view_.get(), "playlistRow_0"), "rowTitle")), QStringLiteral("Entry 4"));

  // Back from the list goes to the app bar; back there closes the page.
  findInWindow(view_.get(), "playlistList")->forceActiveFocus();
  key(Qt::Key_Escape);
  QTRY_VERIFY(findInWindow(view_.get(), "appBarButton_0")->hasActiveFocus());
  key(Qt::Key_Escape);
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), AppNavigator::kFirstRoute);
}

void TestListViews::hubPageSortedByKeys_data() {
  QTest::addColumn<bool>("gamepad");
  QTest::newRow("keys") << false;
  QTest::newRow("gamepad") << true;
}

// The sort sheet by keys or by a gamepad (A for select, B for back, the d-pad for the arrows):
// select opens it on its options and picks one, back closes it with the focus back on the sort
// button, and the next back, one press, leaves the page.
void TestListViews::hubPageSortedByKeys() {
  QFETCH(bool, gamepad);
  const nlohmann::json items = nlohmann::json::array(
      {ListServer::movie(3, "Charlie"), ListServer::movie(1, "Alpha"), ListServer::movie(2, "Bravo")});
  QQuickItem* page = push(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(server_->hub(items, false))}},
                          QStringLiteral("hubDetailScreen"));
  QVERIFY(page);
  QTRY_VERIFY(findInWindow(view_.get(), "hubCard_2"));
  QCOMPARE(text(findItem(findInWindow(view_.get(), "hubCard_0"), "cardTitle")), QStringLiteral("Charlie"));
  std::optional<GamepadService> pad;
  if (gamepad) {
    // The pad's keys go to the window that has the keyboard.
    view_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    pad.emplace();
    pad->now = [] { return qint64(0); };
  }
  const auto send = [&](int k) {
    if (!pad) return key(k);
    static const QHash<int, GamepadButton> buttons{{Qt::Key_Return, GamepadButton::a}, {Qt::Key_Escape, GamepadButton::b},
                                                   {Qt::Key_Up, GamepadButton::dpadUp}, {Qt::Key_Down, GamepadButton::dpadDown}};
    pad->handleButton(buttons.value(k), true);
    pad->handleButton(buttons.value(k), false);
  };
  // Keys reach the sort button, never a card.
  QTRY_VERIFY(findInWindow(view_.get(), "sortButton")->hasActiveFocus());
  auto* state = qobject_cast<HubDetailScreenState*>(page->property("controller").value<QObject*>());
  QTRY_COMPARE(state->sortOptions().size(), 3);
  send(Qt::Key_Return);
  QTRY_VERIFY(findInWindow(view_.get(), "sortOptions") && findInWindow(view_.get(), "sortOptions")->hasActiveFocus());
  send(Qt::Key_Return);  // "Title", ascending; the sheet stays for the direction
  QTRY_COMPARE(text(findItem(findInWindow(view_.get(), "hubCard_0"), "cardTitle")), QStringLiteral("Alpha"));
  send(Qt::Key_Escape);
  QTRY_VERIFY(findInWindow(view_.get(), "sortButton")->hasActiveFocus());
  if (!gamepad) {
    for (int k : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Up}) key(k);
    QVERIFY(!findInWindow(view_.get(), "hubCard_0")->hasActiveFocus());
    findInWindow(view_.get(), "sortButton")->forceActiveFocus();
  }

  // Up from the first option reaches Clear; back closes the sheet, and the next back, one
  // press, leaves the page.
  send(Qt::Key_Return);
  QTRY_VERIFY(findInWindow(view_.get(), "sortOptions")->hasActiveFocus());
  send(Qt::Key_Up);
  QTRY_VERIFY(findInWindow(view_.get(), "sortClear")->hasActiveFocus());
  send(Qt::Key_Escape);
  QTRY_VERIFY(findInWindow(view_.get(), "sortButton")->hasActiveFocus());
  QCOMPARE(text(findItem(findInWindow(view_.get(), "hubCard_0"), "cardTitle")), QStringLiteral("Alpha"));
  send(Qt::Key_Escape);
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), AppNavigator::kFirstRoute);
}

namespace {
int countNamed(QQuickItem* root, const QString& prefix) {
  int n = root->objectName().startsWith(prefix) && root->isVisible() ? 1 : 0;
  for (QQuickItem* child : root->childItems()) n += countNamed(child, prefix);
  return n;
}
}  // namespace

// The hub page's grid makes its cards as they scroll into view, and sizes them by the rule that
// counts the page's padding: in a window 1000 wide at normal density a card is at most
// (1000 − 16) ÷ 6 = 164 wide, so the 984 between the margins of 8 hold 6 columns (the rule
// without the padding would allow 200, and 5 columns).
void TestListViews::hubPageGridMakesCardsInView() {
  view_->resize(1000, 720);
  QTRY_COMPARE(view_->rootObject()->width(), 1000.0);
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 150; ++i) items.push_back(ListServer::movie(100 + i, QStringLiteral("Hub Film %1").arg(i + 1)));
  QVERIFY(push(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(server_->hub(items, false))}},
               QStringLiteral("hubDetailScreen")));
  QTRY_VERIFY(findInWindow(view_.get(), "hubCard_0"));
  QQuickItem* grid = findInWindow(view_.get(), "hubGrid");
  QVERIFY(grid);
  QTRY_COMPARE(grid->width(), 1000.0);
  QCOMPARE(grid->property("cellWidth").toReal(), 164.0);
  QTRY_VERIFY(findInWindow(view_.get(), "hubCard_1"));
  QCOMPARE(findInWindow(view_.get(), "hubCard_1")->x() - findInWindow(view_.get(), "hubCard_0")->x(), 164.0);
  const int made = countNamed(view_->contentItem(), QStringLiteral("hubCard_"));
  QVERIFY2(made < 60, qPrintable(QString::number(made)));
  QVERIFY(!findInWindow(view_.get(), "hubCard_149"));
  // Scrolled to the end, the last cards are made.
  QMetaObject::invokeMethod(grid, "positionViewAtEnd");
  QTRY_VERIFY(findInWindow(view_.get(), "hubCard_149"));
  QVERIFY(countNamed(view_->contentItem(), QStringLiteral("hubCard_")) < 60);
}

void TestListViews::screenshots_data() {
  addThemeAndSizeRows();
}

void TestListViews::screenshots() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  view_->resize(size);
  setThemeMode(view_.get(), theme);
  input().setMode(InputMode::keyboard);
  const QString suffix = theme + QLatin1Char('_') + QString::number(size.width());
  server_->setCollectionItems(9);
  push(Routes::kCollectionDetail, {{QStringLiteral("item"), QVariant::fromValue(server_->collection())}},
       QStringLiteral("collectionDetailScreen"));
  QTRY_VERIFY(findInWindow(view_.get(), "gridItem_0") && findInWindow(view_.get(), "gridItem_0")->hasActiveFocus());
  saveArtifact(view_.get(), QStringLiteral("collection_") + suffix);
  AppNavigator::instance().pop();

  push(Routes::kPlaylistDetail, {{QStringLiteral("playlist"), QVariant::fromValue(server_->playlist())}},
       QStringLiteral("playlistDetailScreen"));
  QTRY_VERIFY(findInWindow(view_.get(), "playlistRow_0") &&
              findInWindow(view_.get(), "playlistRow_0")->property("isFocused").toBool());
  for (int k : {Qt::Key_Down, Qt::Key_Left, Qt::Key_Return}) key(k);
  QTRY_VERIFY(findInWindow(view_.get(), "playlistRow_1")->property("isMoving").toBool());
  saveArtifact(view_.get(), QStringLiteral("playlist_moving_") + suffix);
  key(Qt::Key_Escape);
  AppNavigator::instance().pop();

  push(Routes::kPlaylistDetail, {{QStringLiteral("playlist"), QVariant::fromValue(server_->playlist(true))}},
       QStringLiteral("playlistDetailScreen"));
  QTRY_VERIFY(findInWindow(view_.get(), "gridItem_0"));
  saveArtifact(view_.get(), QStringLiteral("playlist_smart_") + suffix);
  AppNavigator::instance().pop();

  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 12; ++i) items.push_back(ListServer::movie(30 + i, QStringLiteral("Hub Film %1").arg(i + 1)));
  server_->fake().route("GET", QStringLiteral("/hubs/sections/7/recent"), testing_support::HttpResponse::text("down", 503));
  push(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(server_->hub(items, true))}},
       QStringLiteral("hubDetailScreen"));
  QTRY_VERIFY(findInWindow(view_.get(), "errorState") && findInWindow(view_.get(), "errorState")->isVisible());
  QTRY_VERIFY(findInWindow(view_.get(), "hubCard_0"));
  // The error shows above the cards, in the window.
  const auto errorTop = [&] { return findInWindow(view_.get(), "errorState")->mapToScene(QPointF(0, 0)).y(); };
  QTRY_VERIFY2(errorTop() > 0 && errorTop() < findInWindow(view_.get(), "hubCard_0")->mapToScene(QPointF(0, 0)).y(),
               qPrintable(QString::number(errorTop())));
  saveArtifact(view_.get(), QStringLiteral("hub_error_kept_") + suffix);
  // The whole hub page without the error.
  AppNavigator::instance().pop();
  push(Routes::kHubDetail, {{QStringLiteral("hub"), QVariant::fromValue(server_->hub(items, false))}},
       QStringLiteral("hubDetailScreen"));
  QTRY_VERIFY(findInWindow(view_.get(), "hubCard_0"));
  saveArtifact(view_.get(), QStringLiteral("hub_page_") + suffix);
  AppNavigator::instance().pop();
  setThemeMode(view_.get(), QStringLiteral("light"));
}

int runListViewTests(int argc, char** argv) {
  TestListViews test;
  return test_classes::run(test, argc, argv);
}

#include "test_list_views.moc"
