// The behaviour-carrying screen capabilities: following the watch-state broadcast for the
// keys a screen shows, and refetching one item into a screen's lists from its own server.
#include <QTest>
#include <nlohmann/json.hpp>

#include "mixins/item_updatable.h"
#include "mixins/watch_state_aware.h"
#include "operations_fixture.h"
#include "providers/provider_extensions.h"
#include "wait_task.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using nlohmann::json;

namespace {

// Q_INTERFACES is what lets qobject_cast find the mixin on a plain QObject pointer. The public
// fields let a test change what is shown while the screen is already listening.
class WatchingScreen : public QObject, public WatchStateAware {
  Q_OBJECT
  Q_INTERFACES(WatchStateAware)
 public:
  QSet<QString> keys;
  bool shown = true;
  // Rating keys in order of arrival with repeats kept, so an event delivered twice would show.
  QStringList heard;

  QSet<QString> watchedRatingKeys() const override { return keys; }
  void onWatchStateChanged(const WatchStateEvent& event) override { heard << event.ratingKey; }
  // The screen passes itself as the QObject that the updates belong to, which matters when it is
  // destroyed while listening.
  void start() { startWatchStateUpdates(this); }
  void stop() { stopWatchStateUpdates(); }

 protected:
  bool watchStateScreenShown() const override { return shown; }
};

// Stands in for a screen with lists: the test supplies the client lookup, and the lists are one
// flat list of items.
class UpdatingScreen : public QObject, public ItemUpdatable {
  Q_OBJECT
  Q_INTERFACES(ItemUpdatable)
 public:
  // Must be set before updateItem runs, since calling an empty std::function throws.
  std::function<std::shared_ptr<PlexClient>(const QString&)> clientFor;
  QList<PlexMetadata> items;
  QStringList askedServers;

 protected:
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override {
    // Noted before the lookup, so a lookup that throws or returns null is still recorded.
    askedServers << serverId;
    return clientFor(serverId);
  }
  // Rating keys are unique only within one server, so an entry is replaced only when the server
  // matches too. With no match the list stays as it is.
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override {
    for (PlexMetadata& entry : items)
      if (entry.ratingKey == ratingKey && entry.serverId == item.serverId) entry = item;
  }
};

// The event carries the item's own key and, for an episode, the keys of its season and show. It is
// only posted here; a test must call deliver before checking what was heard.
void send(const QString& key, const QStringList& parents = {}) {
  WatchStateNotifier::instance().notify(
      WatchStateNotifier::makeEvent(WatchStateChangeType::watched, key, QStringLiteral("srv"), parents));
}

// Events arrive in a later turn of the loop, posted to it: one pass delivers them all.
void deliver() { QCoreApplication::processEvents(); }

}  // namespace

class ScreenCapabilitiesTest : public QObject, public OperationsFixture {
  Q_OBJECT

 private slots:
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  void watchStateEventsReachTheScreenForTheKeysItShows() {
    WatchingScreen screen;
    screen.keys = {QStringLiteral("10"), QStringLiteral("show-1")};
    QVERIFY(qobject_cast<WatchStateAware*>(&screen));
    // This event is still undelivered when start runs, yet it must not be heard: what counts is
    // who listened at the time of sending.
    send(QStringLiteral("10"));  // before listening: never heard
    screen.start();
    send(QStringLiteral("10"));
    send(QStringLiteral("99"));                                           // another item
    // ep-5 is not among the keys, but its parent show-1 is. The screen hears the episode's key,
    // not the show's.
    send(QStringLiteral("ep-5"), {QStringLiteral("season-2"), QStringLiteral("show-1")});  // a child of a shown show
    deliver();
    QCOMPARE(screen.heard, QStringList({QStringLiteral("10"), QStringLiteral("ep-5")}));

    // The keys are read anew for every event.
    screen.heard.clear();
    // The screen is not restarted after the change, so a copy of the keys taken at start would
    // miss this event.
    screen.keys = {QStringLiteral("99")};
    send(QStringLiteral("99"));
    deliver();
    QCOMPARE(screen.heard, QStringList({QStringLiteral("99")}));
  }

  void aHiddenStoppedOrDestroyedScreenHearsNothing() {
    WatchingScreen screen;
    screen.keys = {QStringLiteral("10")};
    screen.start();
    screen.start();  // a second start replaces the first: one event is heard once
    send(QStringLiteral("10"));
    deliver();
    QCOMPARE(screen.heard, QStringList({QStringLiteral("10")}));

    screen.heard.clear();
    screen.shown = false;
    send(QStringLiteral("10"));
    deliver();
    QVERIFY(screen.heard.isEmpty());

    // Shown again before stopping, so the silence that follows can only come from stop.
    screen.shown = true;
    screen.stop();
    send(QStringLiteral("10"));
    deliver();
    QVERIFY(screen.heard.isEmpty());

    // Destroyed with an event on its way: nothing runs on the dead screen.
    auto* gone = new WatchingScreen;
    gone->keys = {QStringLiteral("10")};
    gone->start();
    send(QStringLiteral("10"));
    delete gone;
    deliver();
  }

  void anItemIsRefetchedFromItsOwnServerIntoTheLists() {
    json fresh = FakePlexServer::movie("7", "Seven (fresh)");
    fresh["viewCount"] = 1;
    server().addItem(fresh);
    std::shared_ptr<PlexClient> c = client();
    UpdatingScreen screen;
    // Any other server id gets a null client, so asking the wrong server would leave the old title
    // in place and fail the test.
    screen.clientFor = [&](const QString& serverId) { return serverId == serverId_ ? c : nullptr; };
    PlexMetadata mine;
    mine.ratingKey = QStringLiteral("7");
    mine.title = QStringLiteral("Seven");
    mine.serverId = serverId_;
    PlexMetadata other = mine;  // the same rating key on another server stays as it is
    other.serverId = QStringLiteral("srv-2");
    // The entry from the other server comes first, so a match on the rating key alone would change
    // it and be noticed.
    screen.items = {other, mine};

    QVERIFY(settle(screen.updateItem(QStringLiteral("7"), serverId_)).ok());
    QCOMPARE(screen.askedServers, QStringList({serverId_}));
    QCOMPARE(screen.items.at(1).title, QStringLiteral("Seven (fresh)"));
    QCOMPARE(screen.items.at(0).title, QStringLiteral("Seven"));
  }

  void anyFailureKeepsTheOldEntrySilently() {
    std::shared_ptr<PlexClient> c = client();
    PlexMetadata old;
    old.ratingKey = QStringLiteral("8");
    old.title = QStringLiteral("Eight");
    old.serverId = serverId_;

    // No client, a thrown "no client", a server error, a missing item.
    const QList<std::function<std::shared_ptr<PlexClient>(const QString&)>> lookups = {
        [](const QString&) { return std::shared_ptr<PlexClient>(); },
        [](const QString&) -> std::shared_ptr<PlexClient> { throw NoClientAvailableError(); },
        [&](const QString&) { return c; },
    };
    // Only the third lookup gets as far as this route; the first two end without a usable client.
    server().route("GET", "/library/metadata/8", FakePlexServer::container(), 500);
    for (const auto& lookup : lookups) {
      // A new screen for each lookup, so one failure cannot affect the next.
      UpdatingScreen screen;
      screen.clientFor = lookup;
      screen.items = {old};
      const auto outcome = settle(screen.updateItem(QStringLiteral("8"), serverId_));
      // The task itself ends well: the failure does not reach the caller, who therefore needs no
      // error handling.
      QVERIFY(outcome.ok());
      QCOMPARE(screen.items.at(0).title, QStringLiteral("Eight"));
    }
  }

  void aScreenGoneDuringTheRequestIsLeftAlone() {
    std::shared_ptr<PlexClient> c = client();
    auto* screen = new UpdatingScreen;
    // The lookup holds the client by reference, so the client outlives the screen that is deleted
    // below.
    screen->clientFor = [&](const QString&) { return c; };
    PlexMetadata old;
    old.ratingKey = QStringLiteral("9");
    screen->items = {old};
    // The screen goes while the server is answering.
    server().route("GET", "/library/metadata/{id}", [&](const testing_support::HttpRequest&, const QStringList&) {
      // The handler holds the pointer by reference, so setting it to null is visible to the check
      // at the end. Whatever runs after the reply must not touch the screen.
      delete screen;
      screen = nullptr;
      return FakePlexServer::json(FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("9", "Nine")})}}));
    });
    // The task is created through the screen and then outlives it, so it has to notice that the
    // screen is gone before updating its list.
    QVERIFY(settle(screen->updateItem(QStringLiteral("9"))).ok());
    // Proves that the handler ran. Without this check the test would also pass if no request had
    // been made.
    QVERIFY(!screen);
  }

 private:
  const QString serverId_ = QString::fromLatin1(OperationsFixture::serverId);
};

int runScreenCapabilitiesTests(int argc, char** argv) {
  ScreenCapabilitiesTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_screen_capabilities.moc"
