// The home page of many rows in a real window: only the rows near the view have their cards
// made at first; walking down by keys makes each row's cards as it comes near and shows its
// remembered card, and the rows left far above let theirs go. A carousel that comes later leaves the
// focus where the user took it.
#include <QImage>
#include <QQmlEngine>
#include <cmath>
#include <QQuickItem>
#include <QPointer>
#include <QQuickView>
#include <QTest>

#include "focus/focus_memory.h"
#include "focus/input_mode_tracker.h"
#include "screens/home/home_screen.h"
#include "main/main_app_state.h"
#include "server_farm.h"
#include "manual_clock.h"
#include "signin_test_util.h"
#include "utils/image_provider.h"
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

// The focused card's ring, drawn over the card's edge, leaves its title whole: on the title's
// line the columns just inside the ring are the page's colour, and the letters come after.
void TestHomeRows::focusedCardTitleIsClearOfItsRing() {
  // By keys into the first row, as a user gets there from wherever an earlier case left the
  // focus: down from the screen, or up from a lower row.
  InputModeTracker& input = MainAppState::instance().inputModeTracker();
  int below = -1;
  for (int r = 0; r < kRows; ++r)
    if (focusIsIn(rowName(r))) below = r;
  if (below < 0) QTest::keyClick(view_.get(), Qt::Key_Down);
  for (int r = below; r > 0; --r) {
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QTRY_VERIFY(focusIsIn(rowName(r - 1)));
  }
  QTRY_VERIFY(focusIsIn(rowName(0)));
  QTRY_COMPARE(cardCount(0), 3);
  input.setMode(InputMode::keyboard);

  // The row's remembered card (the first, unless an earlier walk left another).
  QQuickItem* card = findItem(row(0), QStringLiteral("hubCard_%1").arg(row(0)->property("focusedIndex").toInt()));
  QVERIFY(card);
  QQuickItem* title = findItem(card, QStringLiteral("cardTitle"));
  QVERIFY(title);
  // The page has scrolled the row into view (from wherever an earlier case left it).
  QTRY_VERIFY2(card->mapToScene(QPointF(0, 0)).y() >= 0 &&
                   title->mapToScene(QPointF(0, title->height())).y() <= view_->height(),
               qPrintable(QStringLiteral("card %1 at %2, title bottom %3").arg(card->objectName()).arg(card->mapToScene(QPointF(0, 0)).y()).arg(title->mapToScene(QPointF(0, title->height())).y())));
  QQuickItem* ring = nullptr;
  for (QQuickItem* up = card->parentItem(); up && !ring; up = up->parentItem())
    for (QQuickItem* child : up->childItems())
      if (child->objectName() == QLatin1String("focusDecoration")) ring = child;
  QVERIFY(ring);
  // The ring is drawn and the card has grown to its focused size; the page has stopped.
  QObject* pen = ring->property("border").value<QObject*>();
  QVERIFY(pen);
  QTRY_COMPARE(pen->property("color").value<QColor>().alpha(), 255);
  QTRY_VERIFY(qFuzzyCompare(ring->parentItem()->scale(), 1.02));
  QQuickItem* page = findInWindow(view_.get(), QStringLiteral("homePage"));
  QTRY_VERIFY(!page->property("moving").toBool());

  const qreal scale = ring->parentItem()->scale();
  const QRectF ringArea = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
  const qreal inner = ringArea.left() + pen->property("width").toReal() * scale;
  const QRectF titleArea = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
  QVERIFY2(titleArea.left() >= inner + 2, qPrintable(QString("title at %1, ring inside %2").arg(titleArea.left()).arg(inner)));
  QVERIFY(titleArea.right() <= ringArea.right() - pen->property("width").toReal() * scale - 2);

  const QImage shot = view_->grabWindow();
  const qreal dpr = view_->devicePixelRatio();
  const auto pixel = [&](qreal x, qreal y) { return shot.pixelColor(QPointF(x * dpr, y * dpr).toPoint()); };
  const QColor page_ = pixel(ringArea.center().x(), ringArea.bottom() - 8 * scale);  // under the texts: no ink
  const auto ink = [&](int column) {
    for (qreal y = titleArea.top() + titleArea.height() * 0.2; y < titleArea.bottom() - titleArea.height() * 0.2; y += 0.5) {
      const QColor c = pixel(column + 0.5, y);
      if (qAbs(c.red() - page_.red()) + qAbs(c.green() - page_.green()) + qAbs(c.blue() - page_.blue()) > 60) return true;
    }
    return false;
  };
  const int first = int(std::ceil(inner));
  for (int column = first + 1; column <= first + 2; ++column)
    QVERIFY2(!ink(column), qPrintable(QString("ink at column %1, just inside the ring").arg(column)));
  bool letters = false;
  for (int column = first + 3; column < int(titleArea.left() + 20) && !letters; ++column) letters = ink(column);
  QVERIFY2(letters, "the title's first letter is not drawn");
  saveArtifact(view_.get(), QStringLiteral("home-focused-card"));
  input.setMode(InputMode::pointer);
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

QTEST_MAIN(TestHomeRows)
#include "test_home_rows.moc"
