// The end of the keychain thread, against the gnome-keyring on the private session bus: a
// credential still being written when the application ends (a sign-in finishing as the window
// closes) is waited for and kept, and a job asked for afterwards ends at once instead of waiting
// for a thread that is gone. Its own program, as the thread ends for good.
#include "services/credential_store.h"
#include "services/keychain_thread.h"

#include "wait_task.h"

#include <QTest>
#include <QUuid>

class TestKeychainEnd : public QObject {
  Q_OBJECT
 private slots:
  void writeInFlightWhenTheThreadStops() {
    const QString service = QStringLiteral("orbel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    CredentialStore store(service);
    QCOMPARE(wait(store.read("plex_token")), std::nullopt);  // the bus has answered: jobs start at once
    QVERIFY2(!store.isSessionOnly(), "the test keyring is not reachable");
    auto writing = store.write("plex_token", "written-at-the-end");
    KeychainThread::instance().stop();
    wait(std::move(writing));
    // The keyring took it: a write that never ran would have left the store in session-only mode.
    QVERIFY(!store.isSessionOnly());

    QCOMPARE(wait(store.read("plex_token")), std::nullopt);
    QVERIFY(store.isSessionOnly());
  }
};

QTEST_GUILESS_MAIN(TestKeychainEnd)
#include "test_keychain_end.moc"
