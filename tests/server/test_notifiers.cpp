// The watch-state and library-refresh broadcasts: the events they build and how they reach
// listeners (later, in order, only while listening).
#include <QTest>
#include <optional>

#include "utils/library_refresh_notifier.h"
#include "utils/watch_state_notifier.h"
#include "test_classes.h"

namespace {
// Items the way records may carry them: plain texts or optional ones.
struct PlainItem {
  QString ratingKey;
  QString serverId;
  QString parentRatingKey;
  QString grandparentRatingKey;
};
// An absent id is std::nullopt here and an empty string in PlainItem. The notifier has to take
// both forms and build the same kind of event from either.
struct OptionalItem {
  QString ratingKey;
  std::optional<QString> serverId;
  std::optional<QString> parentRatingKey;
  std::optional<QString> grandparentRatingKey;
};
}  // namespace

// The notifiers are process-wide singletons, so subscriptions could outlast a test. Each test
// therefore ties its lambdas to a local QObject declared after the containers they fill. It is
// destroyed first, which ends the subscription before the captured references dangle.
class NotifierTest : public QObject {
  Q_OBJECT

 private slots:
  void eventsFromItems() {
    QList<WatchStateEvent> events;
    QObject listener;
    WatchStateNotifier::instance().listen(&listener, [&events](const WatchStateEvent& event) { events << event; });

    // Server and item id join as "srv:30", and the parents run from nearest to farthest: 20, then
    // 10.
    WatchStateNotifier::instance().notifyWatched(PlainItem{"30", "srv", "20", "10"}, true);
    // A missing server still leaves the colon, giving ":20", and a missing grandparent adds no
    // entry, so the parents are just "10".
    WatchStateNotifier::instance().notifyWatched(OptionalItem{"20", std::nullopt, "10", std::nullopt}, false);
    // Empty parent texts count as absent: the list must come out empty, not as two empty strings.
    WatchStateNotifier::instance().notifyProgress(PlainItem{"5", "srv", "", ""}, 1000, 2000);
    QVERIFY(events.isEmpty());  // delivered in a later turn
    // Runs the event loop until all three have arrived. It returns from the test on failure, so
    // the indexed reads below stay in range.
    QTRY_COMPARE(events.size(), 3);

    QCOMPARE(events[0].changeType, WatchStateChangeType::watched);
    QCOMPARE(events[0].globalKey, QStringLiteral("srv:30"));
    QCOMPARE(events[0].parents, QStringList({"20", "10"}));
    QCOMPARE(events[0].toString(), QStringLiteral("WatchStateEvent(WatchStateChangeType.watched, srv:30, parents: [20, 10])"));
    QCOMPARE(events[1].changeType, WatchStateChangeType::unwatched);
    QCOMPARE(events[1].globalKey, QStringLiteral(":20"));
    QCOMPARE(events[1].parents, QStringList({"10"}));
    QCOMPARE(events[2].changeType, WatchStateChangeType::progressUpdate);
    QCOMPARE(events[2].parents, QStringList());
    QCOMPARE(events[2].toString(), QStringLiteral("WatchStateEvent(WatchStateChangeType.progressUpdate, srv:5, parents: [])"));
  }

  void affects() {
    // makeEvent only builds the value. Nothing is broadcast, so no listener or event loop is
    // needed.
    const WatchStateEvent episode =
        WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "30", "srv", {"20", "10"});
    QVERIFY(episode.affectsItem("30"));
    QVERIFY(episode.affectsItem("20"));
    QVERIFY(episode.affectsItem("10"));
    QVERIFY(!episode.affectsItem("40"));
    // Matching goes by the bare rating key, so the global form with the server prefix does not
    // match.
    QVERIFY(!episode.affectsItem("srv:30"));
    QVERIFY(episode.affectsAnyOf({"99", "10"}));
    QVERIFY(!episode.affectsAnyOf({"99"}));
    QVERIFY(!episode.affectsAnyOf({}));
  }

  void onlyListenersPresentAtSendTimeHearAnEvent() {
    QList<QString> early;
    QList<QString> late;
    QObject earlyListener;
    QObject lateListener;
    WatchStateNotifier::instance().listen(&earlyListener, [&early](const WatchStateEvent& e) { early << e.ratingKey; });
    // Queued while only earlyListener is attached. lateListener joins before the event loop runs,
    // yet must not get "1": who hears an event is settled when it is sent, not when it is
    // delivered.
    WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "1", "s", {}));
    WatchStateNotifier::instance().listen(&lateListener, [&late](const WatchStateEvent& e) { late << e.ratingKey; });
    WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "2", "s", {}));
    QTRY_COMPARE(early, QList<QString>({"1", "2"}));
    QTRY_COMPARE(late, QList<QString>({"2"}));

    // A listener that is gone hears nothing more.
    {
      QObject gone;
      // This lambda also writes to late, so a delivery to the destroyed object would show up below
      // as a second "3".
      WatchStateNotifier::instance().listen(&gone, [&late](const WatchStateEvent& e) { late << e.ratingKey; });
    }
    WatchStateNotifier::instance().notify(WatchStateNotifier::makeEvent(WatchStateChangeType::watched, "3", "s", {}));
    QTRY_COMPARE(early.size(), 3);
    QCOMPARE(late, QList<QString>({"2", "3"}));
  }

  void libraryRefresh() {
    auto& notifier = LibraryRefreshNotifier::instance();
    QObject listener;
    int collections = 0;
    int playlists = 0;
    QList<LibraryRefreshType> all;
    // The first argument picks the stream by member pointer. The two narrow streams carry no
    // value, while the general one passes the type.
    notifier.listen(&LibraryRefreshNotifier::collectionsStream, &listener, [&collections] { ++collections; });
    notifier.listen(&LibraryRefreshNotifier::playlistsStream, &listener, [&playlists] { ++playlists; });
    notifier.listen(&LibraryRefreshNotifier::stream, &listener, [&all](LibraryRefreshType type) { all << type; });

    // The same type is sent twice with another in between, to show that repeats are neither merged
    // nor reordered: three events in all, two of them for playlists.
    notifier.notifyPlaylistsChanged();
    notifier.notifyCollectionsChanged();
    notifier.notifyPlaylistsChanged();
    QCOMPARE(all.size(), 0);
    QTRY_COMPARE(all.size(), 3);
    QCOMPARE(all, QList<LibraryRefreshType>({LibraryRefreshType::playlists, LibraryRefreshType::collections,
                                             LibraryRefreshType::playlists}));
    // Compared without waiting: by the time the general stream has delivered its third event, the
    // narrow ones must have fired too.
    QCOMPARE(collections, 1);
    QCOMPARE(playlists, 2);
    QCOMPARE(libraryRefreshTypeText(LibraryRefreshType::collections), QStringLiteral("LibraryRefreshType.collections"));
  }
};

int runNotifierTests(int argc, char** argv) {
  NotifierTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_notifiers.moc"
