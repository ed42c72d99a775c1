// The home page of many rows in a real window: only the rows near the view have their cards
// made at first; walking down by keys makes each row's cards as it comes near and shows its
// remembered card, and the rows left far above let theirs go. A carousel that comes later leaves the
// focus where the user took it.
#include <QImage>
#include <QQmlEngine>
#include <cmath>
#include <functional>
#include <QQuickItem>
#include <QPointer>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

#include "focus/focus_memory.h"
#include "focused_card_check.h"
#include "focus/input_mode_tracker.h"
#include "screens/home/home_screen.h"
#include "main/main_app_state.h"
#include "server_farm.h"
#include "manual_clock.h"
#include "signin_test_util.h"
#include "widgets/image_provider.h"
#include "wait_task.h"

using testing_support::FakePlexServer;

namespace {

constexpr int kRows = 8;
constexpr int kLastRowItems = 20;

const QByteArray kHomeQml = R"(
import QtQuick
import Orbel
FocusScope {
    focus: true
    HomeScreen {
        objectName: "home"
        anchors.fill: parent
        focus: true
    }
}
)";

QString rowName(int row) { return QStringLiteral("homeRow_/hubs/sections/1/home.rows.%1").arg(row); }

void collectCards(QQuickItem* item, QList<QQuickItem*>& cards) {
  if (item->objectName().startsWith(QLatin1String("hubCard_"))) cards << item;
  for (QQuickItem* child : item->childItems()) collectCards(child, cards);
}

}  // namespace

class TestHomeRows : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cardsAreMadeAsRowsComeNear();
  void aLateCarouselLeavesTheFocusWhereItIs();
  void rowsStayInViewWhenTheCarouselGoes();
  void focusedCardTitleIsClearOfItsRing();
  void quickKeysLeaveTheFocusedRowInView();

 public slots:
  // Called as the page scrolls (a string connection: the page's type is not public).
  void pageScrolled() {
    if (onScroll_) onScroll_();
  }

 private:
  QQuickItem* row(int index) const { return findInWindow(view_.get(), rowName(index)); }
  HomeScreenState* home() const {
    QQuickItem* item = findInWindow(view_.get(), QStringLiteral("home"));
    return item ? qobject_cast<HomeScreenState*>(item->property("controller").value<QObject*>()) : nullptr;
  }
  int cardCount(int index) const {
    QList<QQuickItem*> cards;
    if (QQuickItem* r = row(index)) collectCards(r, cards);
    return int(cards.size());
  }
  bool focusIsIn(const QString& name) const {
    for (QQuickItem* item = view_->activeFocusItem(); item; item = item->parentItem())
      if (item->objectName() == name) return true;
    return false;
  }

  std::unique_ptr<ServerFarm> farm_;
  std::unique_ptr<QQuickView> view_;
  // The home's clock: its refresh gate opens when a case moves it.
  testing_support::ManualClock clock_;
  std::function<void()> onScroll_;
};

void TestHomeRows::initTestCase() {
  MainAppState::start();
  farm_ = std::make_unique<ServerFarm>(1);
  FakePlexServer& server = farm_->fake(0);
  // Nothing in progress (no carousel): the rows start under the app bar.
  server.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", nlohmann::json::array()}}));
  nlohmann::json hubs = nlohmann::json::array();
  for (int h = 0; h < kRows; ++h) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < (h == kRows - 1 ? kLastRowItems : 3); ++i)
      items.push_back(FakePlexServer::movie(QString::number(100 * h + i), QStringLiteral("Movie %1-%2").arg(h).arg(i)));
    hubs.push_back(FakePlexServer::hub(QStringLiteral("home.rows.%1").arg(h), QStringLiteral("Row %1").arg(h), "movie",
                                       items));
  }
  server.route("GET", "/hubs", FakePlexServer::container({{"Hub", hubs}}));
  QCOMPARE(wait(MainAppState::instance().serverManager().connectToAllServers(farm_->servers(), QStringLiteral("rows"))), 1);

  view_ = showView(kHomeQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  view_->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(view_.get()));
  QTRY_VERIFY_WITH_TIMEOUT(row(kRows - 1), 20000);
  QVERIFY(home());
  home()->setClock(&clock_);
}

void TestHomeRows::init() {
  // Nothing in progress, so no carousel: every case starts with the rows under the app bar,
  // whatever an earlier one left.
  farm_->fake(0).route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", nlohmann::json::array()}}));
  if (!home()->showHero()) return;
  clock_.advance(std::chrono::seconds(6));
  wait(home()->refreshContinueWatching());
  QTRY_VERIFY(!findInWindow(view_.get(), QStringLiteral("heroCarousel")));
  // The rows laid out again without it before any key.
  QVERIFY(nextFrame(view_.get()));
}

void TestHomeRows::cardsAreMadeAsRowsComeNear() {
  // The first rows have their cards; the last, far below the view, has none yet.
  QTRY_COMPARE(cardCount(0), 3);
  QCOMPARE(cardCount(kRows - 1), 0);
  HubFocusMemory::setForHub(QStringLiteral("/hubs/sections/1/home.rows.%1").arg(kRows - 1), 15);

  // Down from the screen: the first row; then down row by row to the last.
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(focusIsIn(rowName(0)));
  for (int r = 1; r < kRows; ++r) {
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTRY_VERIFY(focusIsIn(rowName(r)));
    QTRY_VERIFY(cardCount(r) > 0);
  }

  // The last row shows its remembered card, scrolled into its list.
  QQuickItem* list = findItem(row(kRows - 1), QStringLiteral("hubList"));
  QVERIFY(list);
  QTRY_VERIFY(findItem(row(kRows - 1), QStringLiteral("hubCard_15")));
  QQuickItem* card = findItem(row(kRows - 1), QStringLiteral("hubCard_15"));
  const QRectF listArea = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  // Across the list (the focused card is drawn a little larger than its slot).
  QTRY_VERIFY(card->mapToScene(QPointF(0, 0)).x() >= listArea.left() &&
              card->mapToScene(QPointF(card->width(), 0)).x() <= listArea.right());
  // The rows left far above have let their cards go; back up, the first row has them again.
  QTRY_COMPARE(cardCount(0), 0);
  for (int r = kRows - 2; r >= 0; --r) {
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QTRY_VERIFY(focusIsIn(rowName(r)));
  }
  QTRY_COMPARE(cardCount(0), 3);
}

// The focused card's ring is drawn whole, below the app bar, and leaves its title whole: on the
// title's line the columns just inside the ring are the page's colour, and the letters come
// after. Walked by keys as a user does: down past the second row, then up row by row (the page
// scrolls each focused row back under the app bar).
void TestHomeRows::focusedCardTitleIsClearOfItsRing() {
  InputModeTracker& input = MainAppState::instance().inputModeTracker();
  input.setMode(InputMode::keyboard);
  const auto cleanup = qScopeGuard([&] { input.setMode(InputMode::pointer); });
  int at = -1;
  for (int r = 0; r < kRows; ++r)
    if (focusIsIn(rowName(r))) at = r;
  for (; at < 2; ++at) {
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTRY_VERIFY(focusIsIn(rowName(at + 1)));
  }
  for (; at > 0; --at) {
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QTRY_VERIFY(focusIsIn(rowName(at - 1)));
    if (at - 1 > 1) continue;
    const int r = at - 1;
    QTRY_VERIFY(cardCount(r) > 0);
    // The row's remembered card (the first, unless an earlier walk left another).
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = findItem(row(r), QStringLiteral("hubCard_%1").arg(row(r)->property("focusedIndex").toInt()))));
    QQuickItem* title = findItem(card, QStringLiteral("cardTitle"));
    QVERIFY(title);
    QQuickItem* ring = focusRingOf(card);
    QVERIFY(ring);
    // The ring is drawn and the card has grown to its focused size.
    QObject* pen = ring->property("border").value<QObject*>();
    QVERIFY(pen);
    QTRY_COMPARE(pen->property("color").value<QColor>().alpha(), 255);
    QTRY_VERIFY(qFuzzyCompare(ring->parentItem()->scale(), 1.02));
    // The page's scroll toward the row has begun (a busy machine can draw frames alike before
    // it starts): the ring is in the window. At rest then: the scroll is an animation, not a
    // flick, so two frames alike tell.
    QQuickItem* page = findInWindow(view_.get(), QStringLiteral("homePage"));
    QTRY_VERIFY2(ring->mapRectToScene(ring->boundingRect()).top() >= 0,
                 qPrintable(QStringLiteral("row %1: ring at %2, page at %3 of %4, row at %5")
                                .arg(r)
                                .arg(ring->mapRectToScene(ring->boundingRect()).top())
                                .arg(page->property("contentY").toReal())
                                .arg(page->property("contentHeight").toReal())
                                .arg(row(r)->mapToScene(QPointF(0, 0)).y())));
    QVERIFY(settledPicture(view_.get()));
    // Whole on every side (the row clips its cards; the app bar lies over the page) and the
    // title clear inside it.
    const QString faults = focusedCardFaults(view_.get(), card, title);
    saveArtifact(view_.get(), QStringLiteral("home-focused-card-row%1").arg(r));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("row %1: ").arg(r) + faults));
  }
}

// Something comes to Continue Watching after the user has moved into the rows: the carousel
// appears above them and the focus stays on the card.
void TestHomeRows::aLateCarouselLeavesTheFocusWhereItIs() {
  QTRY_VERIFY(row(1));
  QVERIFY(QMetaObject::invokeMethod(row(1), "requestFocusFromMemory"));
  QTRY_VERIFY(focusIsIn(rowName(1)));
  QPointer<QQuickItem> focusedCard = view_->activeFocusItem();
  farm_->fake(0).route("GET", "/library/onDeck",
                       FakePlexServer::container({{"Metadata", nlohmann::json::array({FakePlexServer::movie(
                                                                   QStringLiteral("900"), QStringLiteral("Late"))})}}));
  QVERIFY(home());
  clock_.advance(std::chrono::seconds(6));  // past the refresh gate
  wait(home()->refreshContinueWatching());
  QTRY_VERIFY(findInWindow(view_.get(), QStringLiteral("heroCarousel")));
  // A frame drawn with the carousel in place: the focus has settled.
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(focusedCard);
  QCOMPARE(view_->activeFocusItem(), focusedCard.data());
}

// The carousel goes while the focus is in a lower row, and a key moves it up to the first row
// in the same turn, before the rows are laid out again: the page scrolls to where the first
// row now is, not to where it was under the carousel.
void TestHomeRows::rowsStayInViewWhenTheCarouselGoes() {
  QTRY_VERIFY(row(1));
  farm_->fake(0).route("GET", "/library/onDeck",
                       FakePlexServer::container({{"Metadata", nlohmann::json::array({FakePlexServer::movie(
                                                                   QStringLiteral("900"), QStringLiteral("Late"))})}}));
  clock_.advance(std::chrono::seconds(6));
  wait(home()->refreshContinueWatching());
  QTRY_VERIFY(findInWindow(view_.get(), QStringLiteral("heroCarousel")));
  QVERIFY(QMetaObject::invokeMethod(row(1), "requestFocusFromMemory"));
  QTRY_VERIFY(focusIsIn(rowName(1)));
  QQuickItem* page = findInWindow(view_.get(), QStringLiteral("homePage"));
  QVERIFY(page);
  // Scrolled down to the second row, below the carousel.
  QTRY_VERIFY(page->property("contentY").toReal() > 200);

  farm_->fake(0).route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", nlohmann::json::array()}}));
  bool sent = false;
  const QMetaObject::Connection up = connect(home(), &HomeScreenState::changed, this, [&] {
    if (sent || home()->showHero()) return;
    sent = true;
    QTest::keyClick(view_.get(), Qt::Key_Up);
  });
  clock_.advance(std::chrono::seconds(6));
  wait(home()->refreshContinueWatching());
  disconnect(up);
  QVERIFY(sent);
  QTRY_VERIFY(focusIsIn(rowName(0)));
  QQuickItem* first = row(0);
  QTRY_VERIFY2(first->mapToScene(QPointF(0, 0)).y() >= 0 &&
                   first->mapToScene(QPointF(0, first->height())).y() <= view_->height(),
               qPrintable(QStringLiteral("first row at %1").arg(first->mapToScene(QPointF(0, 0)).y())));
}

// A key pressed while the page still scrolls toward the row below: up, at the first step of the
// scroll down, while the second row is still whole in view. The page ends with the focused row
// in view, not where the scroll toward the lower row was going.
void TestHomeRows::quickKeysLeaveTheFocusedRowInView() {
  QVERIFY(QMetaObject::invokeMethod(row(1), "requestFocusFromMemory"));
  QTRY_VERIFY(focusIsIn(rowName(1)));
  QQuickItem* page = findInWindow(view_.get(), QStringLiteral("homePage"));
  QVERIFY(page);
  QVERIFY(settledPicture(view_.get()));
  bool sent = false;
  onScroll_ = [&] {
    if (sent) return;
    sent = true;
    QTest::keyClick(view_.get(), Qt::Key_Up);
  };
  const QMetaObject::Connection up = connect(page, SIGNAL(contentYChanged()), this, SLOT(pageScrolled()));
  const auto cleanup = qScopeGuard([&] {
    disconnect(up);
    onScroll_ = nullptr;
  });
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QVERIFY(focusIsIn(rowName(2)) || sent);
  QTRY_VERIFY(sent);
  QVERIFY(focusIsIn(rowName(1)));
  QVERIFY(settledPicture(view_.get()));
  QQuickItem* second = row(1);
  QVERIFY2(second->mapToScene(QPointF(0, 0)).y() >= 0,
           qPrintable(QStringLiteral("second row at %1").arg(second->mapToScene(QPointF(0, 0)).y())));
}

QTEST_MAIN(TestHomeRows)
#include "test_home_rows.moc"
