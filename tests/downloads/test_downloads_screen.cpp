// The Downloads tab in a real window over the real download holder, a database file and a fake
// server on loopback: movies and a show in every state, driven by keys, by pointer and by
// gamepad (the chips, expanding the show, the row buttons reaching the holder, back to the
// chips, the shoulder buttons, the grids of what is downloaded); resume without a client does
// nothing; the deletion dialog's lines; screenshots of each tab in light and dark at two sizes.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>
#include <nlohmann/json.hpp>

#include "focus/input_mode_tracker.h"
#include "i18n/locale_settings.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "next_frame.h"
#include "providers/download_provider.h"
#include "providers/multi_server_provider.h"
#include "providers/offline_watch_provider.h"
#include "screens/downloads/downloads_screen.h"
#include "server_farm.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/gamepad_service.h"
#include "services/offline_watch_sync_service.h"
#include "services/settings_service.h"
#include "signin_test_util.h"
#include "widgets/image_provider.h"
#include "posted_work.h"
#include "wait_task.h"
#include "widgets/download_tree_model.h"
#include "widgets/media_menu/item_downloads.h"
#include "widgets/media_menu/media_context_menu.h"
#include "widgets/media_menu/media_menu_entries.h"

using nlohmann::json;
using testing_support::FakePlexServer;

namespace {
const QString kRoute = QStringLiteral("/downloads_under_test");
InputModeTracker& input() { return MainAppState::instance().inputModeTracker(); }
}  // namespace

class TestDownloadsScreen : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void byKeysPointerAndGamepad();
  void keysTypedAtOnceReachTheContent();
  void resumeWithoutAClientDoesNothing();
  void offlineMenuOffersWhatWorksOffline();
  void gridCardsFollowOfflineMarksAndNameServers();
  void emptyTabsSayWhy();
  void deletionDialogLines_data();
  void deletionDialogLines();
  void screenshots_data();
  void screenshots();

 private:
  // Movies done, running (40 %), failed, paused and cancelled; a show whose first season has
  // one episode done and one queued, and whose second season has one done.
  void storeEveryState();
  void storeRecord(const QString& server, json item);
  void storeRow(const QString& server, const json& item, DownloadStatus status);
  DownloadsScreenState* open();
  QQuickItem* find(const QString& name) { return findInWindow(view_.get(), name); }
  bool focused(const QString& name) {
    QQuickItem* item = find(name);
    return item && item->hasActiveFocus();
  }
  void key(int k) { QTest::keyClick(view_.get(), Qt::Key(k)); }
  // Whether the row's button `action` ("pause", "deleteAll", ...) holds the focus.
  // A tooltip showing `text`: a text drawn inside a popup of the window's overlay.
  bool toolTipShown(const QString& text) const {
    const std::function<bool(QQuickItem*, bool)> seek = [&](QQuickItem* item, bool inPopup) {
      inPopup = inPopup || QByteArray(item->metaObject()->className()).contains("Popup");
      if (inPopup && item->property("text").toString() == text) return true;
      for (QQuickItem* child : item->childItems())
        if (child->isVisible() && child->opacity() > 0 && seek(child, inPopup)) return true;
      return false;
    };
    return seek(view_->contentItem(), false);
  }
  bool buttonFocused(const QString& rowKey, const QString& action) {
    QQuickItem* row = find(QStringLiteral("downloadRow_") + rowKey);
    QQuickItem* button = row ? findItem(row, QStringLiteral("downloadAction_") + action) : nullptr;
    return button && button->hasActiveFocus();
  }
  QString key(const QString& ratingKey) const { return ServerFarm::id(0) + QLatin1Char(':') + ratingKey; }
  DownloadStatus statusOf(const QString& ratingKey) const {
    return provider_->downloads().value(key(ratingKey)).status;
  }
  QStringList rowKeys() const;

  std::unique_ptr<ServerFarm> farm_;
  ConnectivityMonitor connectivity_;
  std::unique_ptr<DownloadManagerService> manager_;
  std::unique_ptr<DownloadProvider> provider_;
  std::unique_ptr<MultiServerProvider> servers_;
  std::unique_ptr<QQuickView> view_;
  DownloadsScreenState* screen_ = nullptr;
};

void TestDownloadsScreen::initTestCase() {
  AppNavigator& nav = AppNavigator::instance();
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  nav.registerRoute(kRoute, QStringLiteral("DownloadsScreen"));
}

void TestDownloadsScreen::init() {
  farm_ = std::make_unique<ServerFarm>(1);
  QCOMPARE(farm_->connect(), 1);
  // Transfers stay held: the manager's worker sees mobile data under the Wi-Fi-only rule, while
  // the holder's own check (the process's monitor) sees ethernet. This test looks at the view.
  wait(wait(SettingsService::getInstance())->setDownloadOnWifiOnly(true));
  ConnectivityMonitor::instance()->setKinds({QStringLiteral("ethernet")});
  connectivity_.setKinds({QStringLiteral("mobile")});
  manager_ = std::make_unique<DownloadManagerService>(*farm_->env().database, DownloadStorageService::instance());
  manager_->setConnectivity(&connectivity_);
  servers_ = std::make_unique<MultiServerProvider>(&farm_->manager(), &farm_->aggregation());
  view_ = showView(kShellQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  input().setMode(InputMode::keyboard);
}

void TestDownloadsScreen::cleanup() {
  if (manager_) QTRY_VERIFY_WITH_TIMEOUT(!manager_->isProcessing(), 20000);
  AppNavigator::instance().resetTo();
  view_.reset();
  screen_ = nullptr;
  provider_.reset();
  servers_.reset();
  manager_.reset();
  farm_.reset();
  wait(wait(SettingsService::getInstance())->setDownloadOnWifiOnly(false));
  input().setMode(InputMode::pointer);
}

void TestDownloadsScreen::storeRecord(const QString& server, json item) {
  const QString ratingKey = QString::fromStdString(item["ratingKey"].get<std::string>());
  QVERIFY(wait(PlexApiCache::instance().put(server, QStringLiteral("/library/metadata/") + ratingKey,
                                            FakePlexServer::container({{"Metadata", json::array({item})}}))));
}

void TestDownloadsScreen::storeRow(const QString& server, const json& item, DownloadStatus status) {
  storeRecord(server, item);
  const QString ratingKey = QString::fromStdString(item["ratingKey"].get<std::string>());
  const QString type = QString::fromStdString(item["type"].get<std::string>());
  DownloadedMediaCompanion row =
      DownloadedMediaCompanion::insert(server, ratingKey, server + ":" + ratingKey, type, qint64(status));
  if (item.contains("parentRatingKey"))
    row.parentRatingKey = QString::fromStdString(item["parentRatingKey"].get<std::string>());
  if (status == DownloadStatus::completed) row.progress = 100;
  if (item.contains("grandparentRatingKey"))
    row.grandparentRatingKey = QString::fromStdString(item["grandparentRatingKey"].get<std::string>());
  farm_->env().database->downloadedMedia().insert(row);
}

void TestDownloadsScreen::storeEveryState() {
  const QString server = ServerFarm::id(0);
  using S = DownloadStatus;
  storeRow(server, FakePlexServer::movie("11", "Arrival"), S::completed);
  storeRow(server, FakePlexServer::movie("12", "Blade Runner"), S::queued);  // running below
  storeRow(server, FakePlexServer::movie("13", "Cube"), S::failed);
  storeRow(server, FakePlexServer::movie("14", "Dune"), S::paused);
  storeRow(server, FakePlexServer::movie("15", "Heat"), S::cancelled);
  storeRecord(server, FakePlexServer::show("100", "The Long Road"));
  const auto episode = [](const char* key, const char* season, int seasonNumber, int number, const char* title) {
    json e = FakePlexServer::episode(key, season, "100", number);
    e["title"] = title;
    e["parentIndex"] = seasonNumber;
    e["parentTitle"] = "Season " + std::to_string(seasonNumber);
    e["grandparentTitle"] = "The Long Road";
    return e;
  };
  storeRow(server, episode("101", "110", 1, 1, "Departure"), S::completed);
  storeRow(server, episode("102", "110", 1, 2, "Crossing"), S::queued);
  storeRow(server, episode("201", "120", 2, 1, "Arrival at Dawn"), S::completed);
}

DownloadsScreenState* TestDownloadsScreen::open() {
  provider_ = std::make_unique<DownloadProvider>(*manager_, nullptr, farm_->env().prefs.get());
  if (!QTest::qWaitFor([this] { return provider_->isLoaded(); }, testing_support::scaledWaitMs(10000))) return nullptr;
  // The manager's event of a running transfer.
  DownloadProgress running;
  running.globalKey = key(QStringLiteral("12"));
  running.status = DownloadStatus::downloading;
  running.progress = 40;
  running.speed = 2.5 * 1024 * 1024;
  running.currentFile = QStringLiteral("video");
  emit manager_->progressChanged(running);
  AppNavigator::instance().pushNamed(kRoute, {});
  QQuickItem* page = nullptr;
  if (!QTest::qWaitFor([&] { return (page = find(QStringLiteral("downloadsScreen"))) != nullptr; },
                       testing_support::scaledWaitMs(5000)))
    return nullptr;
  screen_ = qobject_cast<DownloadsScreenState*>(page->property("controller").value<QObject*>());
  if (!screen_) return nullptr;
  screen_->setHolders(provider_.get(), servers_.get());
  // What the main screen does when the tab is chosen.
  screen_->focusActiveTabIfReady();
  return screen_;
}

QStringList TestDownloadsScreen::rowKeys() const {
  QStringList keys;
  for (const DownloadTreeRow& row : screen_->treeModel()->rows()) keys << row.node->key;
  return keys;
}

void TestDownloadsScreen::byKeysPointerAndGamepad() {
  storeEveryState();
  QVERIFY(open());
  const QString show = ServerFarm::id(0) + QStringLiteral(":100");
  // Movies by state (running, queued, paused, completed, failed, cancelled), then the show.
  QTRY_COMPARE(rowKeys(), (QStringList{key("12"), key("14"), key("11"), key("13"), key("15"), show}));

  // Keys: the Manage chip holds the focus; Down moves into the tree's first row.
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  // Down and Back before the tree is drawn again: once it is, the chip still holds the focus.
  key(Qt::Key_Down);
  key(Qt::Key_Escape);
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + key("12")));
  QVERIFY(find(QStringLiteral("downloadRow_") + key("12")));
  // Tab goes from the completed movie's row to its one button, Delete, and then passes over the
  // row's empty button place.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + key("11")));
  key(Qt::Key_Tab);
  QTRY_VERIFY(buttonFocused(key("11"), "delete"));
  key(Qt::Key_Tab);
  QTRY_VERIFY(view_->activeFocusItem() && view_->activeFocusItem()->isVisible() &&
              view_->activeFocusItem()->objectName() != QLatin1String("downloadAction_"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + key("12")));
  // Down to the show; Enter opens it (its seasons follow), Right reaches its buttons.
  for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + show));
  key(Qt::Key_Return);
  QTRY_COMPARE(rowKeys().size(), 8);
  QCOMPARE(rowKeys().mid(6), (QStringList{show + ":110", show + ":120"}));
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + show));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + show + ":110"));
  key(Qt::Key_Return);
  QTRY_COMPARE(rowKeys().size(), 10);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + show + ":110"));
  // The season's buttons: Pause all, Delete all. Pause all pauses its queued episode only.
  const QString season = show + ":110";
  key(Qt::Key_Right);
  QTRY_VERIFY(buttonFocused(season, "pauseAll"));
  key(Qt::Key_Right);
  QTRY_VERIFY(buttonFocused(season, "deleteAll"));
  key(Qt::Key_Left);
  QTRY_VERIFY(buttonFocused(season, "pauseAll"));
  key(Qt::Key_Return);
  QTRY_COMPARE(statusOf(QStringLiteral("102")), DownloadStatus::paused);
  QCOMPARE(statusOf(QStringLiteral("101")), DownloadStatus::completed);
  // The season is now paused: its first button is Resume all, and it holds the focus.
  QTRY_VERIFY(buttonFocused(season, "resumeAll"));
  // Back from a row or button goes to the chips; Down comes back into the tree.
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + key("12")));
  // The running movie: Pause then, on the paused row, Resume.
  key(Qt::Key_Right);
  QTRY_VERIFY(buttonFocused(key("12"), "pause"));
  key(Qt::Key_Return);
  QTRY_COMPARE(statusOf(QStringLiteral("12")), DownloadStatus::paused);
  QTRY_VERIFY(buttonFocused(key("12"), "resume"));
  // Running again, its second button focused: a pause takes that place away, and the focus
  // goes to the one button left.
  DownloadProgress running;
  running.globalKey = key(QStringLiteral("12"));
  running.status = DownloadStatus::downloading;
  running.progress = 50;
  emit manager_->progressChanged(running);
  QTRY_VERIFY(buttonFocused(key("12"), "pause"));
  key(Qt::Key_Right);
  QTRY_VERIFY(buttonFocused(key("12"), "cancel"));
  running.status = DownloadStatus::paused;
  emit manager_->progressChanged(running);
  QTRY_VERIFY(buttonFocused(key("12"), "resume"));

  // Pointer: a click on the show row closes it; a click on the cancelled movie's Delete button
  // removes it with its record.
  input().setMode(InputMode::pointer);
  QQuickItem* showRow = find(QStringLiteral("downloadRowBody_") + show);
  QVERIFY(showRow);
  click(view_.get(), showRow);
  QTRY_COMPARE(rowKeys().size(), 6);
  QQuickItem* cancelled = find(QStringLiteral("downloadRow_") + key("15"));
  QVERIFY(cancelled);
  QQuickItem* remove = findItem(cancelled, QStringLiteral("downloadAction_delete"));
  QVERIFY(remove);
  // The pointer over a button lights it (the one highlight of the list moves to it) and its
  // row; off the list, nothing stays lit.
  QQuickItem* highlight = find(QStringLiteral("downloadButtonHighlight"));
  QVERIFY(highlight);
  QTest::mouseMove(view_.get(), remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
  QTRY_VERIFY(highlight->parentItem() == remove && highlight->isVisible());
  QTRY_VERIFY(find(QStringLiteral("downloadTreeView"))->property("hoveredRow").value<QQuickItem*>() == cancelled);
  QTest::mouseMove(view_.get(), QPoint(view_->width() / 2, 2));
  QTRY_VERIFY(!highlight->isVisible());
  click(view_.get(), remove);
  QTRY_VERIFY(!rowKeys().contains(key("15")));
  QVERIFY(farm_->env().database->downloadedMedia().select(QStringLiteral("WHERE global_key = ?"), {key("15")}).isEmpty());

  // Gamepad: B to the chips, the right shoulder to TV Shows, A (Enter) into its grid, whose one
  // card is the show with completed episodes; B back, the shoulder to Movies: the two movies
  // with their files (Arrival only: the rest are not completed).
  input().setMode(InputMode::keyboard);
  GamepadService gamepad;
  gamepad.deliverKey = [this](int k, QEvent::Type type) {
    QKeyEvent event(type, k, Qt::NoModifier);
    QCoreApplication::sendEvent(view_.get(), &event);
  };
  const auto press = [&](GamepadButton button) {
    gamepad.handleButton(button, true);
    gamepad.handleButton(button, false);
  };
  find(QStringLiteral("downloadRowBody_") + key("12"))->forceActiveFocus();
  press(GamepadButton::b);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  press(GamepadButton::rightShoulder);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_1")));
  QCOMPARE(screen_->showsModel()->rowCount(), 1);
  press(GamepadButton::a);
  QTRY_VERIFY(focused(QStringLiteral("downloadsCard_0")));
  // X opens the card's menu (made on first use); B closes it, then goes to the chips.
  press(GamepadButton::x);
  const auto menuOpen = [this] {
    QObject* menu = find(QStringLiteral("downloadsMenu"))->property("item").value<QObject*>();
    return menu && menu->property("isMenuOpen").toBool();
  };
  QTRY_VERIFY(menuOpen());
  press(GamepadButton::b);
  QTRY_VERIFY(!menuOpen());
  QTRY_VERIFY(focused(QStringLiteral("downloadsCard_0")));
  press(GamepadButton::b);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_1")));
  press(GamepadButton::rightShoulder);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_2")));
  QCOMPARE(screen_->moviesModel()->rowCount(), 1);
  // Right on the last chip stays; Left steps back.
  press(GamepadButton::dpadRight);
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(focused(QStringLiteral("downloadsChip_2")));
  press(GamepadButton::dpadLeft);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_1")));
}

void TestDownloadsScreen::keysTypedAtOnceReachTheContent() {
  // Down from a chip and the next key, typed with no frame between them: the next key goes to
  // the content that Down entered (Right to the first row's buttons, not to the next chip), and
  // a menu opened at once keeps its focus once the content has drawn.
  storeEveryState();
  QVERIFY(open());
  QTRY_COMPARE(rowKeys().size(), 6);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  QQuickItem* row = find(QStringLiteral("downloadRow_") + key("12"));
  QVERIFY(row);
  QQuickItem* focusedItem = view_->activeFocusItem();
  QVERIFY(focusedItem && focusedItem->objectName().startsWith(QLatin1String("downloadAction_")));
  QVERIFY(row->isAncestorOf(focusedItem));
  QVERIFY(find(QStringLiteral("downloadsChip_0"))->property("selected").toBool());

  // The Movies grid: Down then the menu key at once open the card's menu, which keeps the focus
  // after the next frames.
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_2")));
  QQuickItem* movies = find(QStringLiteral("downloadsMovies"));
  QTRY_VERIFY(movies && findItem(movies, QStringLiteral("downloadsCard_0")));
  key(Qt::Key_Down);
  QVERIFY(findItem(movies, QStringLiteral("downloadsCard_0"))->hasActiveFocus());
  key(Qt::Key_Menu);
  MediaContextMenuState* menu = nullptr;
  QTRY_VERIFY([&] {
    QObject* item = find(QStringLiteral("downloadsMenu"))->property("item").value<QObject*>();
    menu = item ? qobject_cast<MediaContextMenuState*>(item->property("menuState").value<QObject*>()) : nullptr;
    return menu && menu->popupOpen();
  }());
  for (int i = 0; i < 3; ++i) QVERIFY(nextFrame(view_.get()));
  QVERIFY(!findItem(movies, QStringLiteral("downloadsCard_0"))->hasActiveFocus());
  key(Qt::Key_Escape);
  QTRY_VERIFY(!menu->isMenuOpen());
}

void TestDownloadsScreen::resumeWithoutAClientDoesNothing() {
  // A paused movie of a server the manager holds no client for.
  storeRow(QStringLiteral("srv-gone"), FakePlexServer::movie("31", "Elsewhere"), DownloadStatus::paused);
  QVERIFY(open());
  QTRY_COMPARE(screen_->treeModel()->count(), 1);
  screen_->treeModel()->trigger(0, QStringLiteral("resume"));
  QVERIFY(postedWorkDone());
  QCOMPARE(provider_->downloads().value(QStringLiteral("srv-gone:31")).status, DownloadStatus::paused);
  QVERIFY(!manager_->isProcessing());
}

void TestDownloadsScreen::offlineMenuOffersWhatWorksOffline() {
  // The Movies chip, its card (the completed movie), the menu key: online its menu offers the
  // server's actions, each drawn in the panel; offline (the program knows no client of its
  // server here, as after an offline start) only the mark, focused; Enter takes it and the focus
  // comes back to the card.
  storeEveryState();
  QVERIFY(open());
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_2")));
  // (Each grid names its first card alike.)
  const auto cardFocused = [this] {
    QQuickItem* movies = find(QStringLiteral("downloadsMovies"));
    QQuickItem* card = movies ? findItem(movies, QStringLiteral("downloadsCard_0")) : nullptr;
    return card && card->hasActiveFocus();
  };
  key(Qt::Key_Down);
  QTRY_VERIFY(cardFocused());
  MediaContextMenuState* menu = nullptr;
  const auto openedWith = [&](bool offline) {
    QStringList shown;
    key(Qt::Key_Menu);
    if (!QTest::qWaitFor(
            [&] {
              QObject* item = find(QStringLiteral("downloadsMenu"))->property("item").value<QObject*>();
              menu =
                  item ? qobject_cast<MediaContextMenuState*>(item->property("menuState").value<QObject*>()) : nullptr;
              return menu && menu->popupOpen();
            },
            testing_support::scaledWaitMs(5000)))
      return QStringList{QStringLiteral("no menu")};
    const QVariant mode = menu->property("offlineUnderTest");
    if (!mode.isValid() || mode.toBool() != offline) {
      // The first menu is made on first use: closed, told the mode, opened again.
      key(Qt::Key_Escape);
      if (!QTest::qWaitFor([&] { return !menu->isMenuOpen(); }, testing_support::scaledWaitMs(5000)))
        return QStringList{QStringLiteral("not closed")};
      menu->setOfflineCheck([offline] { return offline; });
      menu->setProperty("offlineUnderTest", offline);
      if (!QTest::qWaitFor([&] { return cardFocused(); }, testing_support::scaledWaitMs(5000))) return QStringList{};
      key(Qt::Key_Menu);
      if (!QTest::qWaitFor([&] { return menu->popupOpen(); }, testing_support::scaledWaitMs(5000)))
        return QStringList{QStringLiteral("no menu")};
    }
    // The popup's rows are made after it opens: read them once every one is drawn (or the wait ends).
    const auto read = [&] {
      shown.clear();
      bool all = true;
      for (const QVariant& entry : menu->popupEntries()) {
        const QString id = entry.toMap().value(QStringLiteral("id")).toString();
        QQuickItem* drawn = find(QStringLiteral("menuEntry_") + id);
        const bool isDrawn = drawn && drawn->isVisible();
        all = all && isDrawn;
        shown << (isDrawn ? id : id + QStringLiteral(" (not drawn)"));
      }
      return all;
    };
    (void)QTest::qWaitFor(read, testing_support::scaledWaitMs(5000));  // the comparison says what was drawn
    return shown;
  };
  QCOMPARE(openedWith(false).join(','), QStringLiteral("watch,fileinfo,download,add_to,delete_media"));
  key(Qt::Key_Escape);
  QTRY_VERIFY(!menu->isMenuOpen());
  QTRY_VERIFY(cardFocused());
  QCOMPARE(openedWith(true).join(','), QStringLiteral("watch"));
  QTRY_VERIFY(find(QStringLiteral("menuEntry_watch"))->hasActiveFocus());
  key(Qt::Key_Return);
  QTRY_VERIFY(!menu->isMenuOpen());
  QTRY_VERIFY(cardFocused());
}

void TestDownloadsScreen::gridCardsFollowOfflineMarksAndNameServers() {
  // The same movie downloaded from this server and from one the program no longer knows by
  // name: each card names its server (the unknown one by its id), a title held once names
  // none. A mark made offline shows on its card at once, both ways, and the card's menu then
  // offers the other mark.
  storeRow(ServerFarm::id(0), FakePlexServer::movie("11", "Arrival"), DownloadStatus::completed);
  storeRow(QStringLiteral("srvZ"), FakePlexServer::movie("11", "Arrival"), DownloadStatus::completed);
  storeRow(ServerFarm::id(0), FakePlexServer::movie("13", "Cube"), DownloadStatus::completed);
  QVERIFY(open());
  OfflineWatchSyncService sync(*farm_->env().database, farm_->manager());
  OfflineWatchProvider marks(*provider_, sync);
  screen_->setHolders(provider_.get(), servers_.get(), &marks);
  MediaItemModel* movies = screen_->moviesModel();
  const auto heldMovies = [&] {
    QStringList keys;
    for (const auto& [key, p] : provider_->downloads()) keys << key + "=" + QString::number(int(p.status));
    return keys.join(", ");
  };
  QTRY_VERIFY2(movies->rowCount() == 3, qPrintable(heldMovies()));
  const auto cardOf = [&](const QString& key) {
    for (int i = 0; i < movies->rowCount(); ++i) {
      const MediaCardItem item = movies->item(i);
      if (std::get<PlexMetadata>(item).globalKey() == key) return movies->card(i);
    }
    return QVariantMap();
  };
  const QString here = key(QStringLiteral("11")), gone = QStringLiteral("srvZ:11");
  QCOMPARE(cardOf(here).value(QStringLiteral("detailLine")).toString(), QStringLiteral("2020 • ") + ServerFarm::name(0));
  QCOMPARE(cardOf(gone).value(QStringLiteral("detailLine")).toString(), QStringLiteral("2020 • srvZ"));
  QVERIFY(cardOf(key(QStringLiteral("13"))).value(QStringLiteral("serverName")).isNull());
  // The Manage list's rows name them alike.
  QStringList titles;
  for (int row = 0; row < screen_->treeModel()->count(); ++row)
    titles << screen_->treeModel()->data(screen_->treeModel()->index(row), DownloadTreeModel::TitleRole).toString();
  QVERIFY2(titles.contains(QStringLiteral("Arrival • ") + ServerFarm::name(0)) &&
               titles.contains(QStringLiteral("Arrival • srvZ")),
           qPrintable(titles.join(" | ")));

  // The Movies grid shown: the marks drawn on its cards.
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_2")));
  const auto marksDrawn = [this] {
    int drawn = 0;
    const std::function<void(QQuickItem*)> seek = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String("watchedMark") && item->isVisible()) ++drawn;
      for (QQuickItem* child : item->childItems()) seek(child);
    };
    if (QQuickItem* grid = find(QStringLiteral("downloadsMovies"))) seek(grid);
    return drawn;
  };
  QVERIFY(!cardOf(here).value(QStringLiteral("watched")).toBool());
  QCOMPARE(marksDrawn(), 0);
  // The focused card stays the same item through the mark (its menu gives the focus back to
  // it after the mark), so the keys go on from it.
  key(Qt::Key_Down);
  QQuickItem* grid = find(QStringLiteral("downloadsMovies"));
  QPointer<QQuickItem> card;
  QTRY_VERIFY((card = findItem(grid, QStringLiteral("downloadsCard_0"))) && card->hasActiveFocus());
  wait(marks.markAsWatched(QStringLiteral("11"), ServerFarm::id(0)));
  QTRY_VERIFY(cardOf(here).value(QStringLiteral("watched")).toBool());
  QTRY_COMPARE(marksDrawn(), 1);
  QVERIFY2(card && card->hasActiveFocus(), "the focused card was made anew");
  // Only that server's copy.
  QVERIFY(!cardOf(gone).value(QStringLiteral("watched")).toBool());
  for (int i = 0; i < movies->rowCount(); ++i)
    if (std::get<PlexMetadata>(movies->item(i)).globalKey() == here)
      QVERIFY(isMenuItemWatched(std::get<PlexMetadata>(movies->item(i))));
  wait(marks.markAsUnwatched(QStringLiteral("11"), ServerFarm::id(0)));
  QTRY_VERIFY(!cardOf(here).value(QStringLiteral("watched")).toBool());
  QTRY_COMPARE(marksDrawn(), 0);
  screen_->setHolders(provider_.get(), servers_.get());
}

void TestDownloadsScreen::emptyTabsSayWhy() {
  // Nothing held: the tree's own line.
  QVERIFY(open());
  QTRY_VERIFY(find(QStringLiteral("downloadTreeEmpty"))->isVisible());
  QCOMPARE(find(QStringLiteral("downloadTreeEmpty"))->property("text").toString(), QStringLiteral("No downloads"));
  AppNavigator::instance().resetTo();
  // Only a queued movie: Manage lists it, the two grids say there is nothing downloaded yet.
  storeRow(ServerFarm::id(0), FakePlexServer::movie("41", "Waiting"), DownloadStatus::queued);
  QVERIFY(open());
  QTRY_COMPARE(screen_->treeModel()->count(), 1);
  QVERIFY(!find(QStringLiteral("downloadTreeEmpty"))->isVisible());
  key(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_1")));
  QQuickItem* shows = find(QStringLiteral("downloadsShows"));
  QVERIFY(shows);
  QQuickItem* empty = findItem(shows, QStringLiteral("downloadsEmpty"));
  QTRY_VERIFY(empty && empty->isVisible());
}

void TestDownloadsScreen::deletionDialogLines_data() {
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("total");
  QTest::addColumn<double>("fraction");
  QTest::addColumn<int>("percent");
  QTest::addColumn<QString>("operation");
  QTest::newRow("2 of 4") << 2 << 4 << 0.5 << 50 << "Deleting episode 2 of 4";
  QTest::newRow("none to delete") << 0 << 0 << 0.0 << 0 << "";
  QTest::newRow("1 of 3") << 1 << 3 << 1.0 / 3 << 33 << "";
}

void TestDownloadsScreen::deletionDialogLines() {
  QFETCH(int, current);
  QFETCH(int, total);
  QFETCH(double, fraction);
  QFETCH(int, percent);
  QFETCH(QString, operation);
  DeletionProgress progress{QStringLiteral("srvA:120"), QStringLiteral("Season 2"), current, total, std::nullopt};
  if (!operation.isEmpty()) progress.currentOperation = operation;
  const QVariantMap view = deletionProgressView(progress);
  QCOMPARE(view.value("fraction").toDouble(), fraction);
  QCOMPARE(view.value("percent").toInt(), percent);
  QCOMPARE(view.value("operation").toString(), operation);
  const QString english =
      QStringLiteral("Deleting Season 2... (%1 of %2)").arg(current).arg(total);
  // English: the line once; another language: its own line and the English one under it.
  QCOMPARE(view.value("text").toString(), english);
  QCOMPARE(view.value("englishText").toString(), QString());
  wait(LocaleSettings::instance().setLocale(AppLocale::de));
  const QVariantMap german = deletionProgressView(progress);
  wait(LocaleSettings::instance().setLocale(AppLocale::en));
  QCOMPARE(german.value("englishText").toString(), english);
  QVERIFY(german.value("text").toString() != english);
}

void TestDownloadsScreen::screenshots_data() { addThemeAndSizeRows(); }

void TestDownloadsScreen::screenshots() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  view_->resize(size);
  setThemeMode(view_.get(), theme);
  const QString suffix = theme + QLatin1Char('_') + QString::number(size.width());
  storeEveryState();
  QVERIFY(open());
  QTRY_COMPARE(screen_->treeModel()->count(), 6);
  // The show and its first season open, the focus on the running movie's Pause button.
  screen_->treeModel()->toggleExpansion(5);
  screen_->treeModel()->toggleExpansion(6);
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadRowBody_") + key("12")));
  key(Qt::Key_Right);
  QTRY_VERIFY(buttonFocused(key("12"), "pause"));
  // The focused button's tooltip, after its delay.
  const QString tip = screen_->treeModel()->actionTooltip(QStringLiteral("pause"));
  QVERIFY(!tip.isEmpty());
  QTRY_VERIFY(toolTipShown(tip));
  QVERIFY(settledPicture(view_.get()));
  saveArtifact(view_.get(), QStringLiteral("downloads_manage_") + suffix);
  key(Qt::Key_Escape);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_0")));
  key(Qt::Key_Right);
  key(Qt::Key_Down);
  QTRY_VERIFY(focused(QStringLiteral("downloadsCard_0")));
  QVERIFY(settledPicture(view_.get()));
  saveArtifact(view_.get(), QStringLiteral("downloads_shows_") + suffix);
  key(Qt::Key_Escape);
  key(Qt::Key_Right);
  QTRY_VERIFY(focused(QStringLiteral("downloadsChip_2")));
  QVERIFY(settledPicture(view_.get()));
  saveArtifact(view_.get(), QStringLiteral("downloads_movies_") + suffix);
  setThemeMode(view_.get(), QStringLiteral("light"));
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestDownloadsScreen test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_downloads_screen.moc"
