// The home page of many rows in a real window: only the rows near the view have their cards
// made at first; walking down by keys makes each row's cards as it comes near and shows its
// remembered card, and the rows left above keep theirs. A carousel that comes later leaves the
// focus where the user took it.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "focus/focus_memory.h"
#include "screens/home/home_screen.h"
#include "main/main_app_state.h"
#include "server_farm.h"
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
  void cardsAreMadeAsRowsComeNear();
  void aLateCarouselLeavesTheFocusWhereItIs();

 private:
  QQuickItem* row(int index) const { return findInWindow(view_.get(), rowName(index)); }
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
  // The rows left above keep their cards.
  QCOMPARE(cardCount(0), 3);
}

// Something comes to Continue Watching after the user has moved into the rows: the carousel
// appears above them and the focus stays on the card.
void TestHomeRows::aLateCarouselLeavesTheFocusWhereItIs() {
  QTRY_VERIFY(focusIsIn(rowName(kRows - 1)));
  QQuickItem* focusedCard = view_->activeFocusItem();
  farm_->fake(0).route("GET", "/library/onDeck",
                       FakePlexServer::container({{"Metadata", nlohmann::json::array({FakePlexServer::movie(
                                                                   QStringLiteral("900"), QStringLiteral("Late"))})}}));
  auto* home = qobject_cast<HomeScreenState*>(
      findInWindow(view_.get(), QStringLiteral("home"))->property("controller").value<QObject*>());
  QVERIFY(home);
  wait(home->refreshContinueWatching());
  QTRY_VERIFY(findInWindow(view_.get(), QStringLiteral("heroCarousel")));
  QCoreApplication::processEvents();
  QCOMPARE(view_->activeFocusItem(), focusedCard);
}

QTEST_MAIN(TestHomeRows)
#include "test_home_rows.moc"
