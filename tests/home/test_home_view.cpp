// The home tab in a real window over two fake servers (serving artwork) and the fake TMDB:
// the carousel takes focus and the arrows walk carousel, rows and app bar; the account menu
// opens from the keyboard with "Logout" alone for a single-user account; left edges lead to
// the side rail; the item menu opens on carousel pages and cards by keys and pointer and its
// watch mark goes to the card's own server; screenshots in light, dark and OLED at 1280x720
// and 1920x1080; the page scrolled under the app bar in English, German and Chinese, the rows
// the home names itself (the trending row too) in that language; signing out from the account
// menu.
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <functional>
#include <map>

#include "discovery_fixture.h"
#include "fake_tmdb_server.h"
#include "home_fixture.h"
#include "next_frame.h"
#include "i18n/locale_settings.h"
#include "main/theme_scope.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "main/route_names.h"
#include "providers/theme_provider.h"
#include "services/connectivity_monitor.h"
#include "services/multi_server_manager.h"
#include "services/storage_service.h"
#include "signin_test_util.h"
#include "i18n/translations.h"
#include "widgets/image_provider.h"
#include "utils/snackbar_helper.h"
#include "manual_clock.h"
#include "wait_task.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;

namespace {

// An item by name, each item visited once (the visual tree, where popups live too).
QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find(child, name)) return found;
  return nullptr;
}

const QByteArray kHomeQml = R"(
import QtQuick
import Orbel
FocusScope {
    id: root
    focus: true
    property int sidebarRequests: 0
    HomeScreen {
        objectName: "home"
        anchors.fill: parent
        focus: true
        onLeftEdge: function() { root.sidebarRequests += 1 }
    }
    NoticeHost {
        objectName: "noticeHost"
        anchors.fill: parent
    }
}
)";

}  // namespace

class TestHomeView : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  // One path, as a user would take it: keys, then the looks, then signing out.
  void keysScreenshotsThenSignOut();
  void cleanupTestCase();

 private:
  QQuickItem* focused() const { return view_->activeFocusItem(); }
  bool focusIsIn(const QString& name) const {
    for (QQuickItem* item = focused(); item; item = item->parentItem())
      if (item->objectName() == name) return true;
    return false;
  }
  void key(int k) { QTest::keyClick(view_.get(), Qt::Key(k)); }
  void keysWalkTheHome();
  void carouselBuildsThePageInView();
  void farCarouselLetsItsArtworkGo();
  void itemMenuOnCardsAndCarousel();
  // The item menu's panel and its entries (ids), while it is open.
  QObject* menuPanel() const { return view_->rootObject()->findChild<QObject*>(QStringLiteral("mediaMenuPanel")); }
  // The dialog showing now, if any (dialogs belong to the window's content).
  QObject* shownDialog() const {
    for (QObject* o : view_->contentItem()->findChildren<QObject*>())
      if (o->inherits("QQuickDialog") && o->property("visible").toBool()) return o;
    return nullptr;
  }
  QStringList menuEntries() const;
  void screenshots();
  void scrolledInEachLanguage();
  void carouselFollowsAContinueWatchingRefresh();
  void unreachableServerLine();
  void signOutFromTheMenu();

  ServerFarm* farm_ = nullptr;
  testing_support::FakeTmdbServer tmdbFake_;
  std::unique_ptr<TmdbService> tmdb_;
  std::unique_ptr<QQuickView> view_;
  HomeScreenState* home_ = nullptr;
  testing_support::ManualClock clock_;
};

void TestHomeView::initTestCase() {
  // The servers are loopback fakes: online whatever the machine's own network state.
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  MainAppState::start();
  farm_ = new ServerFarm(2);
  HomeFixture::serveServerA(farm_->fake(0));
  HomeFixture::serveServerB(farm_->fake(1));
  for (int i = 0; i < 2; ++i) farm_->fake(i).route("GET", "/photo/:/transcode", HomeFixture::artwork);
  QVERIFY(tmdbFake_.start());
  tmdbFake_.setTrending("movie", 1, nlohmann::json{{"page", 1}, {"results", nlohmann::json::array({{{"id", 11}}, {{"id", 12}}, {{"id", 13}}, {{"id", 14}}})}});
  tmdb_ = std::make_unique<TmdbService>(QStringLiteral("tmdb-test-key"),
                                        TmdbEndpoints{tmdbFake_.apiBaseUrl(), tmdbFake_.imageBaseUrl()});
  // The root's manager, so the views find the servers' clients.
  QCOMPARE(wait(MainAppState::instance().serverManager().connectToAllServers(farm_->servers(), QStringLiteral("home-view"))), 2);

  view_ = showView(kHomeQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  view_->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(view_.get()));
  auto* homeItem = findItem(view_->rootObject(), QStringLiteral("home"));
  QVERIFY(homeItem);
  home_ = qobject_cast<HomeScreenState*>(homeItem->property("controller").value<QObject*>());
  QVERIFY(home_);
  home_->setTmdbService(tmdb_.get());
  // The carousel moves only when a test moves the clock: no page (and no item of it) is
  // replaced while a test looks at it, and a slow load leaves it on its first page.
  home_->setClock(&clock_);
  home_->fullRefresh();
  QTRY_VERIFY_WITH_TIMEOUT(home_->trendingMovies().size() == 4, 20000);
  QTRY_VERIFY(home_->showHero());
}

void TestHomeView::keysWalkTheHome() {
  // The carousel takes focus when it is first shown.
  QTRY_VERIFY(focusIsIn("heroCarousel"));
  key(Qt::Key_Right);
  QTRY_COMPARE(home_->hero()->currentIndex(), 1);
  key(Qt::Key_Left);
  QTRY_COMPARE(home_->hero()->currentIndex(), 0);
  // Left on the first page: the side rail.
  key(Qt::Key_Left);
  QCOMPARE(view_->rootObject()->property("sidebarRequests").toInt(), 1);

  // Down: Continue Watching, then the next rows in order; up walks back to the carousel.
  key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("homeRow_continue_watching"));
  key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("homeRow_/hubs/sections/1/home.movies.recent"));
  key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("homeRow__trending_movies_"));
  key(Qt::Key_Left);
  QCOMPARE(view_->rootObject()->property("sidebarRequests").toInt(), 2);
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  QTRY_VERIFY(focusIsIn("homeRow_continue_watching"));
  key(Qt::Key_Up);
  QTRY_VERIFY(focusIsIn("heroCarousel"));

  // Up: the app bar's refresh; its row of three; up and right at the end keep focus.
  key(Qt::Key_Up);
  QTRY_VERIFY(focusIsIn("homeRefreshButton"));
  key(Qt::Key_Up);
  QVERIFY(focusIsIn("homeRefreshButton"));
  key(Qt::Key_Right);
  QTRY_VERIFY(focusIsIn("homeWatchTogetherButton"));
  // The button opens the watch-together page (this window has no page stack, so nothing is
  // pushed here); the notice for a missing page is not shown.
  QVERIFY(AppNavigator::instance().hasRoute(Routes::kWatchTogether));
  key(Qt::Key_Return);
  auto* notices = qobject_cast<SnackBarHost*>(find(view_->contentItem(), QStringLiteral("noticeHost")));
  QVERIFY(notices);
  QVERIFY(nextFrame(view_.get()));  // the press handled and drawn
  QVERIFY(notices->message() != t().discover().watchTogetherUnavailable());
  QVERIFY(focusIsIn("homeWatchTogetherButton"));
  key(Qt::Key_Right);
  QTRY_VERIFY(focusIsIn("homeUserButton"));
  key(Qt::Key_Right);
  QVERIFY(focusIsIn("homeUserButton"));
  // The account menu: one user, so "Logout" alone.
  key(Qt::Key_Return);
  QQuickItem* logout = find(view_->contentItem(), QStringLiteral("logoutItem"));
  QVERIFY(logout);
  QTRY_VERIFY(logout->isVisible());
  QObject* menu = view_->rootObject()->findChild<QObject*>(QStringLiteral("accountMenu"));
  QVERIFY(menu);
  QCOMPARE(menu->property("count").toInt(), 1);
  saveArtifact(view_.get(), QStringLiteral("home-account-menu"));
  // In the dark theme the panel is the theme's dark surface, so its light text reads.
  const QString themeBefore = MainAppState::instance().themeProvider()->themeModeName();
  setThemeMode(view_.get(), QStringLiteral("dark"));
  const QPointF panelPoint = logout->mapToScene(QPointF(logout->width() - 8, 4));
  QTRY_VERIFY(qGray(view_->grabWindow().pixel(panelPoint.toPoint() * view_->devicePixelRatio())) < 90);
  saveArtifact(view_.get(), QStringLiteral("home-account-menu-dark"));
  setThemeMode(view_.get(), themeBefore);
  key(Qt::Key_Escape);
  QTRY_VERIFY(!logout->isVisible());
  // Down from the app bar: the carousel.
  QTRY_VERIFY(focusIsIn("homeUserButton"));
  key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("heroCarousel"));
}

QStringList TestHomeView::menuEntries() const {
  QStringList ids;
  auto* menu = view_->rootObject()->findChild<QObject*>(QStringLiteral("homeItemMenu"));
  auto* state = menu ? menu->property("menuState").value<QObject*>() : nullptr;
  if (!state) return ids;
  for (const QVariant& entry : state->property("popupEntries").toList()) ids << entry.toMap().value("id").toString();
  return ids;
}

// Only the carousel page in view is built. In the last second before an auto-advance the next
// page's backdrop loads unseen, and the page that slides in shows that same image.
void TestHomeView::carouselBuildsThePageInView() {
  const auto backdrops = [this] {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String("heroBackdrop")) found << item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(view_->contentItem());
    return found;
  };
  // What the carousel shows (a loaded image, a slide) can take far longer than QTRY's 5 s in a
  // sanitized build on a busy machine: the waits follow it with a generous bound.
  constexpr int shownWithin = 30000;
  QTRY_COMPARE_WITH_TIMEOUT(backdrops().size(), 1, shownWithin);
  QQuickItem* next = find(view_->contentItem(), QStringLiteral("heroNextBackdrop"));
  QVERIFY(next);
  QCOMPARE(next->property("source").toString(), QString());

  // The period starts again on a clock the test moves.
  HeroCarouselState* hero = home_->hero();
  const int from = hero->currentIndex();
  home_->setClock(&clock_);
  hero->pageChanged(from);
  clock_.advance(std::chrono::milliseconds(6800));
  QCOMPARE(next->property("source").toString(), QString());
  clock_.advance(std::chrono::milliseconds(400));
  QTRY_COMPARE_WITH_TIMEOUT(next->property("shown").toString(), QStringLiteral("image"), shownWithin);
  const QString preloaded = next->property("source").toString();
  QVERIFY(!preloaded.isEmpty());
  clock_.advance(std::chrono::milliseconds(800));
  QTRY_COMPARE_WITH_TIMEOUT(hero->currentIndex(), (from + 1) % hero->count(), shownWithin);
  QTRY_COMPARE_WITH_TIMEOUT(backdrops().size(), 1, shownWithin);
  QCOMPARE(backdrops().first()->property("source").toString(), preloaded);
  QCOMPARE(next->property("source").toString(), QString());

  // Back to the page it was on.
  QMetaObject::invokeMethod(find(view_->contentItem(), QStringLiteral("heroCarousel")), "movePage", Q_ARG(QVariant, from),
                            Q_ARG(QVariant, 0));
  QTRY_COMPARE_WITH_TIMEOUT(hero->currentIndex(), from, shownWithin);
}

// Scrolled far down the page, the carousel lets go of its backdrop (and its texture); it keeps it
// between near and far, and shows the same image again once it is near. A long scroll step
// changes both flags at once, in either order.
void TestHomeView::farCarouselLetsItsArtworkGo() {
  QQuickItem* carousel = find(view_->contentItem(), QStringLiteral("heroCarousel"));
  QVERIFY(carousel);
  // The backdrop of the current page (a page sliding out may still be built beside it).
  const auto current = [&] {
    QQuickItem* pages = find(carousel, QStringLiteral("heroPages"));
    auto* page = pages ? pages->property("currentItem").value<QQuickItem*>() : nullptr;
    return page ? find(page, QStringLiteral("heroBackdrop")) : nullptr;
  };
  const auto backdrop = [&](const char* property) {
    QQuickItem* item = current();
    return item ? item->property(property) : QVariant();
  };
  const auto imageStatus = [&] {
    QQuickItem* item = current();
    QQuickItem* image = item ? find(item, QStringLiteral("artworkImage")) : nullptr;
    return image ? image->property("status").toInt() : -1;
  };
  QTRY_COMPARE_WITH_TIMEOUT(backdrop("shown").toString(), QStringLiteral("image"), 30000);
  const QString source = backdrop("source").toString();
  QVERIFY(!source.isEmpty());
  const auto restore = qScopeGuard([&] {
    carousel->setProperty("farFromView", false);
    carousel->setProperty("nearView", true);
  });
  for (const bool farFirst : {true, false}) {
    if (farFirst) {
      carousel->setProperty("farFromView", true);
      QCOMPARE(backdrop("source").toString(), source);
      carousel->setProperty("nearView", false);
    } else {
      carousel->setProperty("nearView", false);
      QCOMPARE(backdrop("source").toString(), source);
      carousel->setProperty("farFromView", true);
    }
    QCOMPARE(backdrop("source").toString(), QString());
    QCOMPARE(imageStatus(), 0);  // Image.Null: nothing held
    // Coming back: still let go until near, then the same image again.
    carousel->setProperty("farFromView", false);
    QCOMPARE(backdrop("source").toString(), QString());
    carousel->setProperty("nearView", true);
    QCOMPARE(backdrop("source").toString(), source);
    QTRY_COMPARE_WITH_TIMEOUT(backdrop("shown").toString(), QStringLiteral("image"), 30000);
  }
}

void TestHomeView::itemMenuOnCardsAndCarousel() {
  QVERIFY(menuPanel());
  // The menu key on the carousel: the shown item's menu, Continue Watching's entries included;
  // back closes it and the carousel keeps the keys.
  QTRY_VERIFY(focusIsIn("heroCarousel"));
  key(Qt::Key_Menu);
  QTRY_VERIFY(menuPanel()->property("opened").toBool());
  QVERIFY(menuEntries().contains("remove_from_continue_watching"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(!menuPanel()->property("visible").toBool());
  QTRY_VERIFY(focusIsIn("heroCarousel"));

  // Server B's card of Continue Watching, by keys: marked watched on server B, then fetched
  // again from server B alone; the row keeps the focus.
  FakePlexServer& a = farm_->fake(0);
  FakePlexServer& b = farm_->fake(1);
  a.clearRequests();
  b.clearRequests();
  key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("homeRow_continue_watching"));
  key(Qt::Key_Right);
  key(Qt::Key_Menu);
  QTRY_VERIFY(menuPanel()->property("opened").toBool());
  const int watch = int(menuEntries().indexOf("watch"));
  QVERIFY2(watch >= 0, qPrintable(menuEntries().join(',')));
  QTRY_VERIFY(focusIsIn("menuEntry_" + menuEntries().first()));
  for (int i = 0; i < watch; ++i) key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("menuEntry_watch"));
  key(Qt::Key_Return);
  QTRY_COMPARE(b.requestsTo("/:/scrobble").size(), 1);
  QCOMPARE(b.requestsTo("/:/scrobble").first().query().queryItemValue("key"), QStringLiteral("100"));
  QTRY_VERIFY(!b.requestsTo("/library/metadata/100").isEmpty());
  QVERIFY(a.requestsTo("/:/scrobble").isEmpty());
  QVERIFY(a.requestsTo("/library/metadata/100").isEmpty());
  QTRY_VERIFY(focusIsIn("homeRow_continue_watching"));

  // By pointer: a right click on a card opens its menu where the pointer is.
  QQuickItem* row = find(view_->contentItem(), QStringLiteral("homeRow_continue_watching"));
  QQuickItem* card = row ? find(row, QStringLiteral("hubCard_0")) : nullptr;
  QVERIFY(card);
  const QPoint click = card->mapToScene(QPointF(12, 40)).toPoint();
  QTest::mouseClick(view_.get(), Qt::RightButton, {}, click);
  QTRY_VERIFY(menuPanel()->property("opened").toBool());
  QCOMPARE(menuPanel()->property("x").toInt(), click.x());
  saveArtifact(view_.get(), QStringLiteral("home-item-menu"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(!menuPanel()->property("visible").toBool());
  key(Qt::Key_Up);
  QTRY_VERIFY(focusIsIn("heroCarousel"));
}

void TestHomeView::screenshots() {
  for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("oled")}) {
    setThemeMode(view_.get(), theme);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
      view_->resize(size);
      // The picture at the new size: a frame drawn after the root took it.
      QTRY_COMPARE(view_->contentItem()->size(), QSizeF(size));
      QVERIFY(nextFrame(view_.get()));
      QPointer<QQuickItem> backdrop = find(view_->contentItem(), QStringLiteral("heroBackdrop"));
      QVERIFY(backdrop);
      QTRY_COMPARE_WITH_TIMEOUT(backdrop ? backdrop->property("shown").toString() : QString(), QStringLiteral("image"),
                                10000);
      QTRY_VERIFY(backdrop && backdrop->opacity() == 1.0);
      QTRY_COMPARE(view_->grabWindow().size(), size * view_->devicePixelRatio());
      saveArtifact(view_.get(), QStringLiteral("home-%1-%2x%3").arg(theme).arg(size.width()).arg(size.height()));
    }
  }
}

// The page scrolled until the carousel's pause toggle lies under the app bar, with the first row
// just below it, in English, German and Chinese, both themes and sizes: the bar is solid and
// drawn over the toggle, and the home's own texts are the language's, whole.
void TestHomeView::scrolledInEachLanguage() {
  QQuickItem* page = find(view_->contentItem(), QStringLiteral("homePage"));
  QQuickItem* appBar = find(view_->contentItem(), QStringLiteral("homeAppBar"));
  QQuickItem* toggle = find(view_->contentItem(), QStringLiteral("heroPauseToggle"));
  QVERIFY(page && appBar && toggle);
  auto* theme = view_->engine()->singletonInstance<ThemeScope*>(qmlTypeId("Orbel", 1, 0, "Theme"));
  QVERIFY(theme);
  const auto restore = qScopeGuard([&] {
    wait(LocaleSettings::instance().setLocale(AppLocale::en));
    setThemeMode(view_.get(), QStringLiteral("light"));
    view_->resize(1280, 720);
    page->setProperty("contentY", 0);
  });
  // The rows the home names itself, as a native speaker reads them.
  const std::map<AppLocale, QStringList> ownRows{
      {AppLocale::en, {QStringLiteral("Continue Watching"), QStringLiteral("Top 10 Trending Movies")}},
      {AppLocale::de, {QStringLiteral("Weiterschauen"), QStringLiteral("Top 10 Filme im Trend")}},
      {AppLocale::zh, {QStringLiteral("继续观看"), QStringLiteral("十大热门电影")}}};
  for (const AppLocale locale : {AppLocale::en, AppLocale::de, AppLocale::zh}) {
    wait(LocaleSettings::instance().setLocale(locale));
    // They follow the switch at once, without a reload.
    QStringList titles;
    for (const HomeRow& row : home_->rows()->rows()) titles << row.hub.title;
    for (const QString& own : ownRows.at(locale)) QVERIFY2(titles.contains(own), qPrintable(titles.join(" | ")));
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
      setThemeMode(view_.get(), mode);
      for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1 %2 %3").arg(languageCode(locale), mode).arg(size.width());
        view_->resize(size);
        QTRY_COMPARE(view_->contentItem()->size(), QSizeF(size));
        page->setProperty("contentY", 0);
        // The toggle's middle at the middle of the bar.
        const qreal toggleTop = toggle->mapToScene(QPointF(0, 0)).y();
        page->setProperty("contentY", toggleTop + toggle->height() / 2 - appBar->height() / 2);
        QTRY_COMPARE(appBar->property("solid").toReal(), 1.0);
        QVERIFY(nextFrame(view_.get()));
        const QPointF middle = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
        QVERIFY2(qAbs(middle.y() - appBar->height() / 2) < 1, qPrintable(tag));
        const QImage picture = view_->grabWindow();
        QCOMPARE(picture.pixelColor((middle * view_->devicePixelRatio()).toPoint()), theme->background());

        QQuickItem* title = find(view_->contentItem(), QStringLiteral("homeTitle"));
        QCOMPARE(title->property("text").toString(), t().discover().title());
        QVERIFY2(!title->property("truncated").toBool(), qPrintable(tag));
        for (QQuickItem* heading : view_->contentItem()->findChildren<QQuickItem*>(QStringLiteral("hubTitle")))
          if (heading->isVisible())
            QVERIFY2(!heading->property("truncated").toBool(), qPrintable(heading->property("text").toString()));
        saveArtifact(view_.get(), QStringLiteral("home-scrolled-%1-%2-%3x%4")
                                      .arg(languageCode(locale), mode)
                                      .arg(size.width())
                                      .arg(size.height()));
      }
    }
  }
}

void TestHomeView::signOutFromTheMenu() {
  StorageService& store = *wait(StorageService::getInstance());
  wait(store.savePlexToken(QStringLiteral("account-token")));
  const auto openLogoutDialog = [this] {
    key(Qt::Key_Up);
    QTRY_VERIFY(focusIsIn("homeRefreshButton"));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    QTRY_VERIFY(focusIsIn("homeUserButton"));
    key(Qt::Key_Return);
    QQuickItem* logout = find(view_->contentItem(), QStringLiteral("logoutItem"));
    QTRY_VERIFY(logout && logout->isVisible());
    key(Qt::Key_Return);
    QTRY_VERIFY(find(view_->contentItem(), QStringLiteral("logoutButton")));
  };
  // Cancel: nothing happens. The picture waits for the finished dialog: its opening over (it
  // fades and grows in) and the dialog standing still.
  openLogoutDialog();
  QObject* dialog = nullptr;
  QTRY_VERIFY((dialog = shownDialog()) && dialog->property("opened").toBool());
  QVERIFY(dialog->property("opacity").toReal() == 1 && dialog->property("scale").toReal() == 1);
  auto* card = dialog->property("background").value<QQuickItem*>();
  QVERIFY(card);
  QVERIFY(settledPicture(view_.get(), card->mapRectToScene(QRectF(0, 0, card->width(), card->height()))));
  saveArtifact(view_.get(), QStringLiteral("home-logout-dialog"));
  key(Qt::Key_Return);
  QTRY_VERIFY(!find(view_->contentItem(), QStringLiteral("logoutButton")));
  QCOMPARE(store.getPlexToken(), std::optional<QString>("account-token"));
  QCOMPARE(MainAppState::instance().serverManager().onlineServerIds().size(), 2);

  // Logout: no token is kept and every connection is gone.
  key(Qt::Key_Down);
  QTRY_VERIFY(focusIsIn("heroCarousel"));
  openLogoutDialog();
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  QTRY_VERIFY(MainAppState::instance().serverManager().onlineServerIds().isEmpty());
  QVERIFY(!store.getPlexToken());
}

namespace {
// Qt's warnings about binding loops of the home's own views while a step runs (every message
// goes on to the handler before).
QStringList bindingLoops;
QtMessageHandler previousHandler = nullptr;
void noteBindingLoops(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("Binding loop")) &&
      (message.contains(QLatin1String("HomeScreen.qml")) || message.contains(QLatin1String("HeroCarousel.qml"))))
    bindingLoops << message;
  if (previousHandler) previousHandler(type, context, message);
}
}  // namespace

// Continue Watching refreshed while the carousel stands on a later page: with fewer pages than
// that it goes back to the first; with more pages it stays where it stood. No binding loop.
void TestHomeView::carouselFollowsAContinueWatchingRefresh() {
  bindingLoops.clear();
  previousHandler = qInstallMessageHandler(noteBindingLoops);
  FakePlexServer& a = farm_->fake(0);
  FakePlexServer& b = farm_->fake(1);
  HeroCarouselState* hero = home_->hero();
  // Only the refreshes move the pages here.
  hero->pauseAutoScroll();
  const auto restore = qScopeGuard([&] {
    qInstallMessageHandler(previousHandler);
    HomeFixture::serveServerA(a);
    HomeFixture::serveServerB(b);
    hero->resumeAutoScroll();
  });
  QQuickItem* pages = find(view_->contentItem(), QStringLiteral("heroPages"));
  QVERIFY(pages);
  const int before = hero->count();
  QCOMPARE(before, 3);
  const auto standOn = [&](int page) {
    pages->setProperty("currentIndex", page);
    QTRY_COMPARE(hero->currentIndex(), page);
  };
  const auto refresh = [&](int expected) {
    clock_.advance(std::chrono::milliseconds(HomeScreenState::kOnDeckRefreshGapMs + 1));
    home_->startRefreshContinueWatching();
    QTRY_COMPARE(hero->count(), expected);
    QTRY_COMPARE(pages->property("count").toInt(), expected);
    QVERIFY(nextFrame(view_.get()));
  };
  standOn(2);
  a.route("GET", "/library/onDeck", FakePlexServer::container({{"Metadata", nlohmann::json::array()}}));
  refresh(1);
  QCOMPARE(hero->currentIndex(), 0);
  QCOMPARE(pages->property("currentIndex").toInt(), 0);

  HomeFixture::serveServerA(a);
  refresh(3);
  standOn(1);
  b.route("GET", "/library/onDeck",
          FakePlexServer::container({{"Metadata", nlohmann::json::array({HomeFixture::movie("100", "Bravo Movie", 13, 250),
                                                                          HomeFixture::movie("104", "Bravo Two", 14, 100)})}}));
  refresh(4);
  QCOMPARE(hero->currentIndex(), 1);
  QCOMPARE(pages->property("currentIndex").toInt(), 1);
  HomeFixture::serveServerB(b);
  refresh(3);
  QVERIFY2(bindingLoops.isEmpty(), qPrintable(bindingLoops.join('\n')));
}

// A server that does not answer is named above the rows, on lines of their own: the line is
// laid out once, without a binding loop on its height, and goes when the server is back.
void TestHomeView::unreachableServerLine() {
  bindingLoops.clear();
  previousHandler = qInstallMessageHandler(noteBindingLoops);
  const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
  QQuickItem* line = find(view_->contentItem(), QStringLiteral("homeUnreachable"));
  QVERIFY(line);
  FakePlexServer& b = farm_->fake(1);
  b.answerAll(500);
  home_->fullRefresh();
  QTRY_VERIFY(line->isVisible());
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(line->height() > 16);
  QVERIFY2(line->property("text").toString().startsWith(QStringLiteral("Server B: ")), qPrintable(line->property("text").toString()));
  saveArtifact(view_.get(), QStringLiteral("home-unreachable-server"));
  b.serve();
  home_->fullRefresh();
  QTRY_VERIFY(!line->isVisible());
  QVERIFY2(bindingLoops.isEmpty(), qPrintable(bindingLoops.join('\n')));
}

void TestHomeView::keysScreenshotsThenSignOut() {
  keysWalkTheHome();
  if (QTest::currentTestFailed()) return;
  carouselBuildsThePageInView();
  if (QTest::currentTestFailed()) return;
  farCarouselLetsItsArtworkGo();
  if (QTest::currentTestFailed()) return;
  itemMenuOnCardsAndCarousel();
  if (QTest::currentTestFailed()) return;
  screenshots();
  if (QTest::currentTestFailed()) return;
  scrolledInEachLanguage();
  if (QTest::currentTestFailed()) return;
  carouselFollowsAContinueWatchingRefresh();
  if (QTest::currentTestFailed()) return;
  unreachableServerLine();
  if (QTest::currentTestFailed()) return;
  signOutFromTheMenu();
}

void TestHomeView::cleanupTestCase() {
  view_.reset();
  MainAppState::instance().serverManager().disconnectAll();
  delete farm_;
}

QTEST_MAIN(TestHomeView)
#include "test_home_view.moc"
